// The algorithm class frame: the base algorithm, the flash algorithm's
// not-implemented report, and the destruction of an algorithm object.
#include "ZelAlgorithm.h"

#include "FlashAlg"
#include "AlgImagePaging.h"
#include "frame/LM_Phapi.h"
#include "platform/Runtime.h"

ZelAlgorithm::ZelAlgorithm(DEVPARMS* parms, DEVPINS* pins)
    : ZelAlgorithm(parms, pins, ALGO_TYPE_BASE, PROG_API_BASE)
{
}

// No host object is known yet, so m_progApi_p stays null and the socket and compare addresses stay
// 0 until ProgApiPtrSet and then Initialize have run.
ZelAlgorithm::ZelAlgorithm(DEVPARMS* parms, DEVPINS* pins, ALGO_TYPE_E type,
                           PROG_API_TYPE_E apiType)
    : m_progApi_p(nullptr), m_devParms_p(parms), m_devPins_p(pins), m_algoType(type),
      m_apiType(apiType), m_sktAddr(), m_compareAddr(0), m_compareMaskAddr(0)
{
    dbgprintf("ZelAlgorithm Constructed\n");
}

// Gives null both when no host object is set and when the one set is no FlashProgAPI, so callers
// need only one test.
FlashProgAPI* ZelAlgorithm::FlashApiGet() const
{
    return dynamic_cast<FlashProgAPI*>(m_progApi_p);
}

void ZelAlgorithm::ProgApiPtrSet(ProgAPI* p)
{
    m_progApi_p = p;
    // The derived class's answer counts. A host object that is no
    // FlashProgAPI registers nothing.
    if (APITypeGet() == PROG_API_FLASH)
        LM_Phapi::LMRegisterAPI(dynamic_cast<FlashProgAPI*>(p));
}

// Without a FlashProgAPI the addresses keep the zeros of the constructor. Run it after
// ProgApiPtrSet.
void ZelAlgorithm::Initialize()
{
    FlashProgAPI* api = FlashApiGet();
    if (!api)
        return;
    const u32 sktBase = api->SktBaseAddrGet();
    for (SktAddr& a : m_sktAddr)
        a.sktBase = sktBase;
    const u32 gang = api->GangSktBaseAddrGet();
    for (SktAddr& a : m_sktAddr)
        a.gangPort = gang;
    m_compareAddr = api->CompareAddrGet();
    m_compareMaskAddr = api->CompareMaskAddrGet();
    dbgprintf("ZelAlgorithm Initialized\n");
}

DEVPARMS* ZelAlgorithm::GetDevParms() { return m_devParms_p; }

DEVPINS* ZelAlgorithm::GetDevPins() { return m_devPins_p; }

AlgorithmTypes::ALGO_TYPE_E ZelAlgorithm::AlgoTypeGet()
{
    return static_cast<ALGO_TYPE_E>(m_algoType);
}

PROG_API_TYPE_E ZelAlgorithm::APITypeGet() { return static_cast<PROG_API_TYPE_E>(m_apiType); }

void ZelAlgorithm::PowerUp()
{
    FlashProgAPI* api = FlashApiGet();
    if (!api || !m_devParms_p)
        return;
    api->SupplyASet(m_devParms_p->supply_a, 1);
    api->SupplyBSet(m_devParms_p->supply_b, 1);
    api->SupplyCSet(m_devParms_p->supply_c, 1);
}

// Needs no device parameters, unlike PowerUp, so the supplies can be set to 0 whenever a host
// object is there.
void ZelAlgorithm::PowerDown()
{
    FlashProgAPI* api = FlashApiGet();
    if (!api)
        return;
    api->SupplyASet(0, 1);
    api->SupplyBSet(0, 1);
    api->SupplyCSet(0, 1);
}

void ZelAlgorithm::AlgorithmDestruct(ZelAlgorithm* p)
{
    if (!p)
        return;
    // The mask drops the upper half of the type word, so flag bits there do not disturb the
    // choice: 0x10005 would still select case 5.
    switch (p->AlgoTypeGet() & 0xFFFF) {
    case 3:
    case 4:
        // These kinds declare their destructor after ProtectBlock, as FlashAlg.
        delete static_cast<FlashAlg*>(p);
        break;
    case 5:
    case 8:
    case 9: {
        // The complete object begins with its image-paging view.
        AlgImagePaging* obj = dynamic_cast<AlgImagePaging*>(p);
        if (!obj)
            break;
        // A pool object was not allocated with new, so its destructor is called by hand and the
        // memory goes back to the pool; delete would pass it to the wrong allocator. The flag is
        // read while the object still exists.
        if (p->m_algoType & ALGO_TYPE_POOL_FLAG) {
            dbgprintf("ZelAlg Destruct: manual delete from LM_Phapi buffer\n");
            obj->~AlgImagePaging();
            LM_Phapi::AlignedBufFree(obj);
        } else {
            delete obj;
        }
        break;
    }
    case 6:
        // This kind comes with or without the image-paging view, and the cast decides through
        // which class the object is deleted.
        if (AlgImagePaging* obj = dynamic_cast<AlgImagePaging*>(p))
            delete obj;
        else
            delete static_cast<FlashAlg*>(p);
        break;
    default:
        break;
    }
}

// With a host object the report does not return. Without one it can return, so callers must be
// ready to go on.
void FlashAlg::NotImplemented(u16 line, const char* file)
{
    if (m_flashApi_p)
        m_flashApi_p->ExceptionThrow(ERR_NOT_IMPLEMENTED, line, file, nullptr);
    else
        LM_Phapi::ExceptionThrow(ERR_NOT_IMPLEMENTED, line, file, nullptr);
}
