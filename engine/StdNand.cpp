// The engine object: construction in the pool and the small operations of
// the two views; the job set-up is in StdNandInitialize.
#include "engine/StdNand.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

#include "frame/LM_Phapi.h"
#include "hw/NANDHardwareAPI.h"
#include "platform/Runtime.h"

// Shared by every engine object in the module. The constructor leaves it alone, so a veto set for
// one engine still holds for the next; ModuleStaticsReset clears it.
u8 bDisable_VQ = 0;

// Entry 0 holds the code for the first spare word, and BBMARK_END at index 6 closes the pattern.
// Entries behind the end code are zero. ModuleStaticsReset rebuilds this same content by index, so
// a change here must be made there too.
u16 default_BBmark_16bitsmallpage[BBMARK_16BIT_SMALLPAGE_LEN] = {
    BBMARK_W16_OR, 0, 0, 0, 0, 0, BBMARK_END, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0,             0, 0, 0, 0, 0, 0,          0, 0, 0, 0, 0, 0, 0, 0, 0};

u32 StdNand::s_lastCheckedBlk = 0;

// Puts each module-wide variable defined above back to its initial value. A new static that
// carries state from one job to the next needs a line here as well, or it would survive a reload
// inside one process.
void StdNand::ModuleStaticsReset()
{
    bDisable_VQ = 0;
    s_lastCheckedBlk = 0;
    // The pattern as loaded: the whole first spare word, then the end code.
    for (u16& c : default_BBmark_16bitsmallpage)
        c = 0;
    default_BBmark_16bitsmallpage[0] = BBMARK_W16_OR;
    default_BBmark_16bitsmallpage[6] = BBMARK_END;
}

namespace {

// Source tag handed over with each error report, next to the line number.
const char* const kFile = "stdnand";

// Adapters that switch chip enable through the FPGA's control register
// (legacy pin mode). J207 is one: with its strobe pins the standard pin mode
// has no routing.
const u32 kCEToggleAdapters[] = {ADAPTER_J207};

// True when code is one of the n entries of list, where n counts entries, not bytes. Zero entries
// are skipped, so a zero can fill an unused place in a list and an adapter number of 0 never
// matches.
bool AdapterIn(u32 code, const u32* list, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i)
        if (list[i] != 0 && list[i] == code)
            return true;
    return false;
}

}  // namespace

// This form and the next two only fill in nulls for what the device lacks and pass on to the full
// form below. There the 32-bit limits widen to 64 bits without changing value.
StdNand* StdNand::CreateObj(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sectors,
                            StdNandParamsPins* params, u32 dieAvailBeg, u32 dieImgBeg,
                            u32 dieAvailEnd, u32 dieImgEnd, u32 devAvailSize, bool use8BitMark)
{
    return CreateObj(parms, pins, sectors, nullptr, nullptr, ALGO_TYPE_ENGINE, params, dieAvailBeg,
                     dieImgBeg, dieAvailEnd, dieImgEnd, devAvailSize, use8BitMark, nullptr,
                     nullptr);
}

StdNand* StdNand::CreateObj(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sectors,
                            StdNandParamsPins* params, u32 dieAvailBeg, u32 dieImgBeg,
                            u32 dieAvailEnd, u32 dieImgEnd, u32 devAvailSize, bool use8BitMark,
                            NAND_OTP_Info* otp)
{
    return CreateObj(parms, pins, sectors, nullptr, nullptr, ALGO_TYPE_ENGINE, params, dieAvailBeg,
                     dieImgBeg, dieAvailEnd, dieImgEnd, devAvailSize, use8BitMark, otp, nullptr);
}

StdNand* StdNand::CreateObj(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sectors,
                            StdNandParamsPins* params, u32 dieAvailBeg, u32 dieImgBeg,
                            u32 dieAvailEnd, u32 dieImgEnd, u32 devAvailSize, bool use8BitMark,
                            NAND_OTP_Info* otp, NandDieInfo* dies)
{
    return CreateObj(parms, pins, sectors, nullptr, nullptr, ALGO_TYPE_ENGINE, params, dieAvailBeg,
                     dieImgBeg, dieAvailEnd, dieImgEnd, devAvailSize, use8BitMark, otp, dies);
}

StdNand* StdNand::CreateObj(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sectors,
                            DEVSECTORGROUPS* groups, DEVPARMS_64* parms64, ALGO_TYPE_E type,
                            StdNandParamsPins* params, u64 dieAvailBeg, u64 dieImgBeg,
                            u64 dieAvailEnd, u64 dieImgEnd, u64 devAvailSize, bool use8BitMark,
                            NAND_OTP_Info* otp, NandDieInfo* dies)
{
    // Both records are dereferenced on the way into the constructor, so they are checked before a
    // buffer is taken. A null sectors is allowed: SectorRange then uses the groups.
    if (!parms || !params)
        return nullptr;
    void* where = LM_Phapi::AlignedBufGet(sizeof(StdNand));
    if (!where)
        return nullptr;
    // The object is constructed inside the pool buffer. Ending its life therefore takes an
    // explicit destructor call and then AlignedBufFree, as the older form below does, rather than
    // a plain delete.
    return new (where)
        StdNand(parms, pins, sectors, groups, parms64, type, *params, dieAvailBeg, dieImgBeg,
                dieAvailEnd, dieImgEnd, devAvailSize, use8BitMark, otp, dies);
}

StdNand* StdNand::CreateObj(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sectors,
                            StdNandParams* params, u32 dieAvailBeg, u32 dieImgBeg, u32 dieAvailEnd,
                            u32 dieImgEnd, u32 devAvailSize, bool use8BitMark)
{
    if (!parms || !params)
        return nullptr;
    void* where = LM_Phapi::AlignedBufGet(sizeof(StdNand));
    if (!where)
        return nullptr;
    StdNand* e;
    try {
        e = new (where) StdNand(parms, pins, sectors, params, dieAvailBeg, dieImgBeg, dieAvailEnd,
                                dieImgEnd, devAvailSize, use8BitMark);
    } catch (...) {
        // The report of a wrong adapter unwinds past the pool: give the
        // buffer back so the pool stays last in, first out.
        LM_Phapi::AlignedBufFree(where);
        // Passed on so that the report still reaches its handler. No destructor call belongs here:
        // when the older constructor's own body throws, the constructor it delegated to has
        // already finished, and the language destroys the object before this handler runs.
        throw;
    }
    if (!e->m_bCEToggleAdapter) {
        // The report came back (no host yet): nothing may run on pins the
        // adapter cannot route.
        e->~StdNand();
        // The buffer goes back only after the destructor, which still reads the members stored in
        // it and frees the heap arrays made by CtorInit.
        LM_Phapi::AlignedBufFree(where);
        return nullptr;
    }
    return e;
}

namespace {

// The older record with the standard pins filled in.
StdNandParamsPins WithStandardPins(const StdNandParams& p)
{
    // Fields are copied one by one, so a field added to both records needs a line here too, or the
    // older form would lose it.
    StdNandParamsPins q;
    q.DevBlocks = p.DevBlocks;
    q.UserBlocks = p.UserBlocks;
    q.PagesPerBlock = p.PagesPerBlock;
    q.BlkBadMax = p.BlkBadMax;
    q.PageMainSize = p.PageMainSize;
    q.PageSpareSize = p.PageSpareSize;
    q.AleStyle = p.AleStyle;
    q.read_timeout = p.read_timeout;
    q.reset_timeout = p.reset_timeout;
    // The same six pins that the J207 device definition names in its own record.
    q.pinWE = PIN_A6;
    q.pinOE = PIN_A7;
    q.pinALE = PIN_A5;
    q.pinCLE = PIN_A4;
    q.pinCE = PIN_CE;
    // The main constructor accepts no other value than PIN_A9 here on adapter J207.
    q.pinSE = PIN_A9;
    q.BBSchemeSFName = p.BBSchemeSFName;
    q.SectorOffset = p.SectorOffset;
    q.SmWaitStates = p.SmWaitStates;
    return q;
}

}  // namespace

// This form and the next two dereference params while delegating, so it must not be null; unlike
// CreateObj they make no check of their own.
StdNand::StdNand(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sectors, StdNandParamsPins* params,
                 u32 dieAvailBeg, u32 dieImgBeg, u32 dieAvailEnd, u32 dieImgEnd, u32 devAvailSize,
                 bool use8BitMark)
    : StdNand(parms, pins, sectors, nullptr, nullptr, ALGO_TYPE_ENGINE, *params, dieAvailBeg,
              dieImgBeg, dieAvailEnd, dieImgEnd, devAvailSize, use8BitMark, nullptr, nullptr)
{}

StdNand::StdNand(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sectors, StdNandParamsPins* params,
                 u32 dieAvailBeg, u32 dieImgBeg, u32 dieAvailEnd, u32 dieImgEnd, u32 devAvailSize,
                 bool use8BitMark, NAND_OTP_Info* otp)
    : StdNand(parms, pins, sectors, nullptr, nullptr, ALGO_TYPE_ENGINE, *params, dieAvailBeg,
              dieImgBeg, dieAvailEnd, dieImgEnd, devAvailSize, use8BitMark, otp, nullptr)
{}

StdNand::StdNand(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sectors, StdNandParamsPins* params,
                 u32 dieAvailBeg, u32 dieImgBeg, u32 dieAvailEnd, u32 dieImgEnd, u32 devAvailSize,
                 bool use8BitMark, NAND_OTP_Info* otp, NandDieInfo* dies)
    : StdNand(parms, pins, sectors, nullptr, nullptr, ALGO_TYPE_ENGINE, *params, dieAvailBeg,
              dieImgBeg, dieAvailEnd, dieImgEnd, devAvailSize, use8BitMark, otp, dies)
{}

// The record made by WithStandardPins is a temporary that lives only until the delegated
// constructor returns. This works because that constructor copies the values and keeps no
// reference to the record.
StdNand::StdNand(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sectors, StdNandParams* params,
                 u32 dieAvailBeg, u32 dieImgBeg, u32 dieAvailEnd, u32 dieImgEnd, u32 devAvailSize,
                 bool use8BitMark)
    : StdNand(parms, pins, sectors, nullptr, nullptr, ALGO_TYPE_ENGINE, WithStandardPins(*params),
              dieAvailBeg, dieImgBeg, dieAvailEnd, dieImgEnd, devAvailSize, use8BitMark, nullptr,
              nullptr)
{
    // The flag is set by CtorInit inside the delegated constructor, so it can be tested only here,
    // in the body. ExceptionThrow may also return, which is why CreateObj looks at the flag again.
    if (!m_bCEToggleAdapter)
        LM_Phapi::ExceptionThrow(ERR_LAYOUT, __LINE__, kFile,
                                 "Obsolete ctor used; please use Parameterset with Pins");
}

// All other constructors end up here. The values in params are copied, but groups, parms64, otp
// and dies are kept as pointers, so the device definition must outlive the engine. parms must not
// be null, since the initialiser list already reads its data width.
StdNand::StdNand(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sectors, DEVSECTORGROUPS* groups,
                 DEVPARMS_64* parms64, ALGO_TYPE_E type, const StdNandParamsPins& params,
                 u64 dieAvailBeg, u64 dieImgBeg, u64 dieAvailEnd, u64 dieImgEnd, u64 devAvailSize,
                 bool use8BitMark, NAND_OTP_Info* otp, NandDieInfo* dies)
    : FlashAlg64(parms, pins, sectors, type),
      m_bb_mgr_p(nullptr),
      m_hw_p(nullptr),
      m_AleStyle(params.AleStyle),
      m_DevBlocks(params.DevBlocks),
      m_UserBlocks(params.UserBlocks),
      m_BlkBadMax(params.BlkBadMax),
      m_dieAvailBeg(dieAvailBeg),
      m_dieImgBeg(dieImgBeg),
      m_devAvailSize(devAvailSize),
      m_dieAvailEnd(dieAvailEnd),
      m_dieImgEnd(dieImgEnd),
      m_SectorOffset(params.SectorOffset),
      m_vqStreamPos(~0ull),
      m_otpInfo_p(otp),
      m_PagesPerBlock(params.PagesPerBlock),
      m_PageMainSize(params.PageMainSize),
      m_PageSpareSize(params.PageSpareSize),
      m_PageWords(0),
      m_PageBytes(0),
      m_read_timeout(params.read_timeout),
      m_reset_timeout(params.reset_timeout),
      m_smWaitStates(params.SmWaitStates),
      m_errBitsInForce(0),
      m_errBitsPerPage(0),
      m_blkErrBudget{~0u, ~0u, ~0u, ~0u},
      m_pinCE(params.pinCE),
      m_pinWE(params.pinWE),
      m_pinOE(params.pinOE),
      m_pinALE(params.pinALE),
      m_pinCLE(params.pinCLE),
      m_pinSE(params.pinSE),
      m_bbSchemeSFName(params.BBSchemeSFName),
      m_BBMarkDefMask(0),
      m_readyBit(0x40),
      m_DataWidth(parms->data_width),
      m_BadBlkmarkOffset(0),
      m_BBMarkCompMask(0),
      m_verifyStep(1),
      m_bUse8BitBadBlockMarking(use8BitMark ? 1 : 0),
      m_bCEToggleAdapter(0),
      m_bCheckBBMarkInData(1),
      m_bSchemeReady(0),
      m_bVerifyAfterProg(0),
      m_bResetBeforeProgram(0),
      m_bResetBeforeRead(0),
      m_bForceOTPBlankCheck(0),
      m_bReadRan(0),
      m_bProgPassDone(0),
      m_PrimaryBadBlockInfo_p(nullptr),
      m_SecondaryBadBlockInfo_p(nullptr),
      m_readBackReg_p{0, 0, 0, 0},
      m_blocksToMarkResult(2),
      m_markCounts_p(nullptr),
      m_markLists_p(nullptr),
      m_ffPage_p(nullptr),
      m_markPages(0),
      m_savedBadBlockInfo_p(nullptr),
      m_engineDisabledDuts(0),
      m_dieInfo_p(dies),
      m_firstCallFlags(0xFF),
      m_bbHandlingType(0),
      m_bFill00ToInitialBB(0),
      m_pPageFreeStatus(nullptr),
      m_pBlockLastFreeSpaceBgnPage(nullptr),
      m_bSkipFreePages(0),
      m_bSkipLastFreeSpace(0),
      m_uSdelayBusyPoll(0),
      m_bbMarkStyle(0),
      m_bbDetection(0),
      m_preProgBuf_p(nullptr),
      m_chipECC(0xF0),
      m_bHardwareECC(0),
      m_bNoSafetyIDCheck(0),
      m_extraIdCount(0),
      m_extraIds{},
      m_oneDie{},
      m_dieCount(1),
      m_markPageCount(0),
      m_byteOrderOpt(0),
      m_sktDataReg{0, 0, 0, 0},
      m_sktEnableReg(0),
      m_legacyReg(0),
      m_outsideDuts(0),
      m_progPending(false),
      m_progPendingBlk(0),
      m_progPendingPage(0)
{
    m_devSectorGroups_p = groups;
    m_devParms64_p = parms64;
    // Runs after the initialiser list because it derives its settings from members set there: data
    // width, page sizes and the 8-bit mark choice.
    CtorInit();
    if (m_devParms_p->adapter_num == ADAPTER_J207 && m_pinSE != PIN_A9)
        LM_Phapi::ExceptionThrow(ERR_LAYOUT, __LINE__, kFile, "m_pinSE must be A9 on adapter J207");
}

// Derives the mark position, reset flags, adapter kind and page sizes from the device definition.
// It must run once per object, since a second run would drop the two mark arrays without freeing
// them.
void StdNand::CtorInit()
{
    dbgprintf("StdNand CtorInit\n");
    m_algoType |= ALGO_TYPE_POOL_FLAG;

    // The pointers in this group must start as null, because the destructor frees each one that is
    // not.
    m_bbHandlingType = 0;
    m_bFill00ToInitialBB = 0;
    m_pPageFreeStatus = nullptr;
    m_pBlockLastFreeSpaceBgnPage = nullptr;
    m_bbMarkStyle = 0;
    m_bbDetection = 0;
    m_preProgBuf_p = nullptr;
    m_chipECC = 0xF0;
    m_bNoSafetyIDCheck = 0;

    // Bit 15 says that the device definition gives its own mark offset, held in the low 15 bits.
    // The J207 definition has 0x8000, so the offset is 0x8000 & 0x7FFF = 0 instead of the 8-bit
    // default of 5. Without bit 15 the field is ignored, whatever its other bits say.
    u32 pos = m_devParms_p->bbmark_pos;
    if (pos & 0x8000) {
        // The mask depends on the data width alone, here and in the default cases below: 0xFF00
        // for 8 bits, otherwise 0. Only the offset differs between the cases.
        m_BBMarkDefMask = m_DataWidth == 8 ? 0xFF00 : 0;
        m_BadBlkmarkOffset = pos & 0x7FFF;
    } else if (m_DataWidth == 8) {
        m_BBMarkDefMask = 0xFF00;
        m_BadBlkmarkOffset = 5;
    } else if (m_bUse8BitBadBlockMarking) {
        m_BBMarkDefMask = 0;
        m_BadBlkmarkOffset = 2;
    } else {
        m_BBMarkDefMask = 0;
        m_BadBlkmarkOffset = 0;
    }

    m_bResetBeforeProgram = (m_devParms_p->reset_flags & RESET_BEFORE_PROGRAM) ? 1 : 0;
    m_bResetBeforeRead = (m_devParms_p->reset_flags & RESET_BEFORE_READ) ? 1 : 0;
    // Must be settled before the constructor returns, since the older constructor and its
    // CreateObj refuse the engine when this is 0. The sizeof quotient gives the number of list
    // entries, so adapters can be added to the list without a change here.
    m_bCEToggleAdapter = AdapterIn(m_devParms_p->adapter_num, kCEToggleAdapters,
                                   sizeof kCEToggleAdapters / sizeof kCEToggleAdapters[0])
                             ? 1
                             : 0;

    m_PrimaryBadBlockInfo_p = nullptr;
    m_SecondaryBadBlockInfo_p = nullptr;
    m_errBitsInForce = 0;
    m_errBitsPerPage = 0;
    // The empty parentheses zero both arrays, so each socket starts with a count of 0 and a null
    // list. They come from new[] and not from the host interface, so the destructor releases them
    // with delete[].
    m_markCounts_p = new s32[MAX_SOCKET_NUM]();
    m_markLists_p = new u32*[MAX_SOCKET_NUM]();

    // Sizes in the device record are in bus words. With 2048 + 64 on an 8-bit bus, a page is 2112
    // words and 2112 bytes; with 1024 + 32 on a 16-bit bus it would be 1056 words and 2112 bytes.
    m_PageWords = m_PageMainSize + m_PageSpareSize;
    m_PageBytes = m_PageWords * (m_DataWidth / 8);
    m_bReadRan = 0;
    m_savedBadBlockInfo_p = nullptr;
    m_uSdelayBusyPoll = 0;
    m_extraIdCount = 0;
}

// Must also cope with an engine that was never initialised, as when the older CreateObj form gives
// up, so each pointer is tested or may be null.
StdNand::~StdNand()
{
    dbgprintf("StdNand dtor\n");
    if (m_hw_p) {
        m_hw_p->DeleteObj();
        m_hw_p = nullptr;
    }
    if (m_bb_mgr_p) {
        m_bb_mgr_p->DeleteObj();
        m_bb_mgr_p = nullptr;
    }
    // These buffers go back through the interface's Free. An engine destroyed straight after
    // construction may have no interface, but then all six pointers are still null.
    FlashProgAPI* api = m_flashApi_p;
    if (api) {
        if (m_PrimaryBadBlockInfo_p)
            api->Free(m_PrimaryBadBlockInfo_p);
        if (m_SecondaryBadBlockInfo_p)
            api->Free(m_SecondaryBadBlockInfo_p);
        if (m_ffPage_p)
            api->Free(m_ffPage_p);
        if (m_pPageFreeStatus)
            api->Free(m_pPageFreeStatus);
        if (m_pBlockLastFreeSpaceBgnPage)
            api->Free(m_pBlockLastFreeSpaceBgnPage);
        if (m_preProgBuf_p)
            api->Free(m_preProgBuf_p);
    }
    // delete[] accepts null, so no test is needed. Whatever is stored in m_savedBadBlockInfo_p
    // must come from new[], unlike the buffers above.
    delete[] m_markCounts_p;
    delete[] m_markLists_p;
    delete[] m_savedBadBlockInfo_p;
}

AlgorithmTypes::ALGO_TYPE_E StdNand::AlgoTypeGet()
{
    // Only the low 16 bits are answered; any bits above them in m_algoType stay inside the engine.
    return static_cast<ALGO_TYPE_E>(m_algoType & 0xFFFF);
}

void StdNand::Fail(u32 code, u16 line, const char* text)
{
    ExcErrorMsg(code, line, kFile, text);
}

bool StdNand::Failed(u32 code, u16 line, const char* text)
{
    Fail(code, line, text);
    return false;
}

void StdNand::EvtLog(const char* format, ...)
{
    char text[512];
    va_list ap;
    va_start(ap, format);
    // Longer text is cut to 511 characters and the closing zero.
    std::vsnprintf(text, sizeof text, format, ap);
    va_end(ap);
    // Without a host interface the event is dropped silently, so logging is possible at any time
    // in the engine's life.
    if (m_flashApi_p)
        m_flashApi_p->EvtLogPost(text);
}

u32 StdNand::DieCount() const
{
    // The constructor sets this to 1, so a caller gets a usable count even before a die table is
    // set up.
    return m_dieCount;
}

bool StdNand::SectorRange(u32 sector, u64& addr, u64& size) const
{
    addr = size = 0;
    // A sector table takes precedence: when there is one, a sector number beyond it fails at once
    // and the groups are not tried.
    if (m_devSectors_p) {
        if (sector >= m_devParms_p->num_sectors)
            return false;
        addr = m_devSectors_p[sector].beg_addr;
        // end_addr is the last address inside the sector, hence the + 1. Sector 1 of the J207
        // table runs from 0x21000 to 0x41FFF, which gives 0x21000 bytes. Widening first keeps a
        // sector of a full 4 GiB from coming out as size 0.
        size =
            static_cast<u64>(m_devSectors_p[sector].end_addr) - m_devSectors_p[sector].beg_addr + 1;
        return true;
    }
    const DEVSECTORGROUPS* g = m_devSectorGroups_p;
    if (!g)
        return false;
    u64 first = 0;  // first sector of group k
    // A group with a count or size of 0 ends the table, so every group table needs such a closing
    // entry. The limit on k only bounds the walk.
    for (u32 k = 0; k < 0x0FFFFFFF && g[k].count && g[k].size; ++k) {
        if (sector < first + g[k].count) {
            // Example: with a first group of 4 sectors and a second of 0x2000-byte sectors, sector
            // 6 is reached with first = 4, so it lies 2 * 0x2000 = 0x4000 above the second group's
            // start. The 64-bit product keeps offsets beyond 4 GiB from wrapping.
            addr = g[k].start + (sector - first) * static_cast<u64>(g[k].size);
            size = g[k].size;
            return true;
        }
        first += g[k].count;
    }
    return false;
}

u32 StdNand::ActiveMask() const
{
    // One bit per socket; the mask keeps the four sockets the engine can gang.
    return LM_Phapi::ActiveDUTMaskGet() & 0xF;
}

bool StdNand::IsSupported(ALG_SUPPORT_QUERY_E query, void** out)
{
    // Cleared for every query, so a caller never reads a stale pointer; no query here returns an
    // object through it.
    if (out)
        *out = nullptr;
    if (query == ALG_SUPPORT_IMAGE_PAGING)
        return true;
    if (query == ALG_SUPPORT_FAST_PV) {
        // The hardware layer is null after construction, and the answer depends on it. Asking too
        // early is therefore reported as an error and not just answered with no.
        if (!m_hw_p) {
            Fail(ERR_LAYOUT, __LINE__, nullptr);
            return false;
        }
        // Both must agree: the hardware has to offer the mode, and no job may have ruled it out
        // for this module.
        return m_hw_p->IsVQSupported() && !bDisable_VQ;
    }
    return false;
}

// Changes no protection on the device. It selects die 0 and returns 0 whatever SwitchToDie
// answers; VerifySecProt and ReadSecProt do the same.
int StdNand::Protect()
{
    dbgprintf("StdNand::Protect()\n");
    SwitchToDie(0, nullptr);
    return 0;
}

int StdNand::VerifySecProt()
{
    SwitchToDie(0, nullptr);
    return 0;
}

int StdNand::ReadSecProt()
{
    SwitchToDie(0, nullptr);
    return 0;
}

u8 StdNand::QueryExpOnChipECCState(int blk)
{
    // Without a scheme the state starts from 0. The scheme's answer is cut to 8 bits.
    u8 state = static_cast<u8>(m_bb_mgr_p ? m_bb_mgr_p->QueryExpOnChipECCState(blk) : 0);
    // Sets the low four bits on top of the scheme's answer and leaves the high four as they were:
    // 0x30 becomes 0x3F, and without a scheme the result is 0x0F.
    if (m_bHardwareECC)
        state |= 0x0F;
    return state;
}
