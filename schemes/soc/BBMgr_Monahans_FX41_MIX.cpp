// "Monahans_FX41_MIX": one device for two owners. The first M blocks are the
// PXA3xx boot code's, laid out by "Monahans BBM" over the whole device (its
// relocation table lists every bad block of the socket, its reserve is the
// top R blocks); the blocks from M up to the reserve are a FlashFX 4.1
// area laid out by "Datalight FlashFX Pro 4.1" as a device of its own whose
// block b is block b + M here. The block-map pages of the area carry the
// FlashFX spare tag.
#include <cstdio>

#include "bbm/BadBlockMgr.h"
#include "frame/LM_Phapi.h"
#include "platform/Runtime.h"
#include "schemes/multipartition/BBMgr_QualcommMPF_21_FX4.h"

namespace {
const int kMonahansId = 0x6C;
}  // namespace

class BBMgr_Monahans_FX41_MIX : public BadBlockMgr {
    BB_SCHEME_OWN_DTOR(BBMgr_Monahans_FX41_MIX, BadBlockMgr, 0xEC);

public:
    // The pool gives back its latest allocation first: the FlashFX scheme,
    // built second, goes first.
    ~BBMgr_Monahans_FX41_MIX() override
    {
        SchemeDtorLine("BBMgr_Monahans_FX41_MIX");
        if (m_fx41_bbm != nullptr)
            m_fx41_bbm->DeleteObj();
        m_fx41_bbm = nullptr;
        if (m_monahans_bbm != nullptr)
            m_monahans_bbm->DeleteObj();
        m_monahans_bbm = nullptr;
    }

    BB_MAP_OPERATIONS;
    int ReportBadBlock(u16 dutMask, u32 blk) override;
    void NewDevicesNotify() override;
    bool BadBlocksReadNotify() override;
    int QueryExpOnChipECCState(int blk) override
    {
        return static_cast<u32>(blk) < m_monahans_blks ? 0 : 15;
    }

    BadBlockMgr* m_monahans_bbm = nullptr;
    BadBlockMgr* m_fx41_bbm = nullptr;
    u32 m_monahans_blks = 6;
    u32 m_reserved_blks = 5;

private:
    u32 FxBlocks() const { return m_fx41_bbm != nullptr ? m_fx41_bbm->NumBlocksProgGet() : 0; }
    bool Ready() const { return m_monahans_bbm != nullptr && m_fx41_bbm != nullptr; }
};

void BBMgr_Monahans_FX41_MIX::Initialize()
{
    if (!BBMgr_QualcommMPF_21_FX4::FxCompositeStart(*this, "BBMgr_Monahans_FX41_MIX", __LINE__))
        return;
    m_monahans_blks = 6;
    m_api_p->SFValueGet("MONFX41_MIX: Monahans blocks", &m_monahans_blks);
    m_reserved_blks = m_monahans_blks - 1;
    m_api_p->SFValueGet("MON: Number of Reserved blocks", &m_reserved_blks);
    char line[160];
    std::snprintf(line, sizeof line,
                  "Monahans Managed Area takes #%d blocks(in the front of the chip) and reserved "
                  "#%d blocks for "
                  "BB(at the end of the chip)\n",
                  static_cast<int>(m_monahans_blks), static_cast<int>(m_reserved_blks));
    m_api_p->EvtLogPost(line);
    // The FlashFX area is what the image and the device leave after the
    // Monahans blocks and the reserve.
    const u64 front_and_reserve = static_cast<u64>(m_monahans_blks) + m_reserved_blks;
    if (m_img_blocks <= front_and_reserve || m_dev_blocks <= front_and_reserve) {
        SchemeError(ERR_GENERAL, __LINE__,
                    "Image blks do not exceed the Monahans and reserved blks");
        return;
    }
    if (m_monahans_bbm == nullptr) {
        BB_SCHEME_PARAMS p = PartRecord(m_dev_blocks, m_img_blocks);
        m_monahans_bbm = PartConstruct(&p, kMonahansId, __LINE__);
    }
    if (m_fx41_bbm == nullptr) {
        const u32 k = m_monahans_blks + m_reserved_blks;
        BB_SCHEME_PARAMS p = PartRecord(m_dev_blocks - k, m_img_blocks - k);
        m_fx41_bbm = PartConstruct(&p, BBMgr_QualcommMPF_21_FX4::FX41_ID, __LINE__);
    }
    if (m_monahans_bbm == nullptr) {
        SchemeError(ERR_GENERAL, __LINE__, "Monahans not contructed");
        return;
    }
    m_monahans_bbm->Initialize();
    m_monahans_bbm->NewImageDataNotify();
    if (m_fx41_bbm == nullptr) {
        SchemeError(ERR_GENERAL, __LINE__, "FX41 not contructed");
        return;
    }
    m_fx41_bbm->Initialize();
    m_fx41_bbm->NewImageDataNotify();
    const u32 maps = FxBlocks() + m_monahans_blks;
    if (maps >= 2) {
        m_api_p->BlockSelectSet(1, maps - 2, 1);
        m_api_p->BlockSelectSet(1, maps - 1, 1);
    }
    m_api_p->BlockSelectCommit();
}

u32 BBMgr_Monahans_FX41_MIX::NumBlocksProgGet()
{
    u32 n = FxBlocks() + m_monahans_blks;
    if (m_dev_blocks < n)
        n = m_dev_blocks;
    return m_img_blocks < n ? m_img_blocks : n;
}

void BBMgr_Monahans_FX41_MIX::BlockNumTranslate(u32 blk, u32 phys[MAX_SOCKET_NUM])
{
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s)
        phys[s] = blk;
    if (!Ready())
        return;
    if (blk < m_monahans_blks) {
        m_monahans_bbm->BlockNumTranslate(blk, phys);
        return;
    }
    if (static_cast<u64>(blk) + m_reserved_blks >= m_dev_blocks) {
        SchemeError(ERR_GENERAL, __LINE__, "BlockNumTranslate() blk over range!");
        return;
    }
    m_fx41_bbm->BlockNumTranslate(blk - m_monahans_blks, phys);
    // A socket the FlashFX scheme gives no block keeps none.
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s)
        if (phys[s] < m_dev_blocks)
            phys[s] += m_monahans_blks;
    if (blk + 2 >= FxBlocks() + m_monahans_blks)
        dbgprintf("BlockNumTranslate blk = %d translated_block_nums[0] = %d\n",
                  static_cast<int>(blk), static_cast<int>(phys[0]));
}

void BBMgr_Monahans_FX41_MIX::PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode,
                                          u8* data[MAX_SOCKET_NUM], ImagePageInfo& img)
{
    if (!PartsPageStart(blk, page, mode, data, img, __LINE__))
        return;
    if (!Ready())
        return;
    const u32 maps = FxBlocks() + m_monahans_blks;
    if (blk + 2 < maps || page != 0) {
        m_monahans_bbm->PageDataGet(blk, page, mode, data, img);
        return;
    }
    if (static_cast<u64>(blk) + m_reserved_blks >= m_dev_blocks) {
        SchemeError(ERR_GENERAL, __LINE__, "PageDataGet() block_num over range!");
        return;
    }
    BBMgr_QualcommMPF_21_FX4::FxMapPageGet(*m_fx41_bbm, blk - m_monahans_blks, m_mainarea_sz_bytes,
                                           mode, data, img);
}

int BBMgr_Monahans_FX41_MIX::ReportBadBlock(u16 dutMask, u32 blk)
{
    int r = BadBlockMgr::ReportBadBlock(dutMask, blk);
    if (r != 0 || !Ready())
        return r;
    r = m_monahans_bbm->ReportBadBlock(dutMask, blk);
    if (blk >= m_monahans_blks && static_cast<u64>(blk) + m_reserved_blks < m_dev_blocks)
        r = m_fx41_bbm->ReportBadBlock(dutMask, blk - m_monahans_blks);
    return r;
}

void BBMgr_Monahans_FX41_MIX::NewDevicesNotify()
{
    BadBlockMgr::NewDevicesNotify();
    if (!Ready())
        return;
    m_monahans_bbm->NewDevicesNotify();
    m_fx41_bbm->NewDevicesNotify();
}

bool BBMgr_Monahans_FX41_MIX::BadBlocksReadNotify()
{
    if (BadBlockMgr::BadBlocksReadNotify())
        return true;
    if (!Ready())
        return false;
    if (m_monahans_bbm->BadBlocksReadNotify())
        return true;
    return m_fx41_bbm->BadBlocksReadNotify();
}
