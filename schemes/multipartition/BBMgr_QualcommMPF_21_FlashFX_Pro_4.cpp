#include <cstdio>
#include <cstring>

#include "bbm/SchemeKit.h"
#include "platform/Runtime.h"
#include "schemes/multipartition/BBMgr_QualcommMPF_21_FX4.h"
#include "schemes/skip/SmpPartitionSkip.h"

BB_SCHEME_SOURCE(BBMgr_QualcommMPF_21_FX4, 0x117);

namespace {
const int kV21Id = 0x73;
}  // namespace

const u8 BBMgr_QualcommMPF_21_FX4::FX_HEADER_SPARE_TAG[8] = {0xFF, 0xFF, 0x8A, 0x0C,
                                                             0x13, 0x0F, 0xBB, 0xBB};

u32 BBMgr_QualcommMPF_21_FX4::FxBlocks()
{
    return m_fx_mgr_p != nullptr ? m_fx_mgr_p->NumBlocksProgGet() : 0;
}

bool BBMgr_QualcommMPF_21_FX4::FxCompositeStart(BadBlockMgr& c, const char* name, u16 line)
{
    dbgprintf("%s::Initialize () m_dev_word_size = #%dByte\n", name,
              static_cast<int>(c.m_dev_word_size));
    c.BadBlockMgr::Initialize();
    if (c.m_mainarea_sz_bytes == 2048)
        return true;
    c.SchemeError(ERR_GENERAL, line, "Only 2048 page devices supportted by this BBM now");
    return false;
}

void BBMgr_QualcommMPF_21_FX4::Initialize()
{
    if (!FxCompositeStart(*this, "BBMgr_QualcommMPF_21_FX4", __LINE__))
        return;
    u32 parts = 0;
    if (!RequiredSettingGet("QMP Max Partitions", &parts, __LINE__))
        return;
    if (parts == 0) {
        SchemeError(ERR_GENERAL, __LINE__, "Image Error: Number of Partitions set to 0.");
        return;
    }
    char name[48];
    std::snprintf(name, sizeof name, "QMP Partition %u Start", static_cast<unsigned>(parts - 1));
    if (!RequiredSettingGet(name, &m_FXstartBlock, __LINE__) ||
        !RequiredSettingGet("QMP Data Offset", &m_data_offset, __LINE__))
        return;
    const u32 unit = m_pages_per_blk * (m_page_size + m_spare_sz_words);
    m_data_offset_blks = unit != 0 ? m_data_offset / unit : 0;
    // The FlashFX area is addressed from the image's first block on: an
    // offset would move its image blocks away from the block-map blocks.
    if (m_data_offset != 0) {
        SchemeError(ERR_GENERAL, __LINE__, "Invalid setting for \"QMP Data Offset\"");
        return;
    }
    char text[80];
    std::snprintf(text, sizeof text, "Invalid setting for \"%s\"", name);
    // The area starts inside the image and the device, with a block for
    // each of its two block-map blocks at least.
    if (m_FXstartBlock >= m_img_blocks || m_FXstartBlock + 2 > m_dev_blocks) {
        SchemeError(ERR_GENERAL, __LINE__, text);
        return;
    }
    std::snprintf(text, sizeof text, "m_FXstartBlock= #%d \n", static_cast<int>(m_FXstartBlock));
    m_api_p->EvtLogPost(text);
    dbgprintf("m_dev_blocks= %d\n", static_cast<int>(m_dev_blocks));

    if (m_qmp_mgr_p == nullptr) {
        BB_SCHEME_PARAMS p = PartRecord(m_dev_blocks, m_img_blocks);
        m_qmp_mgr_p = PartConstruct(&p, kV21Id, __LINE__);
    }
    if (m_fx_mgr_p == nullptr) {
        BB_SCHEME_PARAMS p =
            PartRecord(m_dev_blocks - m_FXstartBlock, m_img_blocks - m_FXstartBlock);
        m_fx_mgr_p = PartConstruct(&p, FX41_ID, __LINE__);
    }
    if (m_qmp_mgr_p == nullptr) {
        SchemeError(ERR_GENERAL, __LINE__, "QualcommMPF V2.1 not contructed");
        return;
    }
    if (m_fx_mgr_p == nullptr) {
        SchemeError(ERR_GENERAL, __LINE__, "FX41 not contructed");
        return;
    }
    // The FlashFX scheme edits the host's selection in its own numbering,
    // which names blocks of the device's start: it goes first, and the v2.1
    // scheme's selection, which sets every block outside its image data,
    // puts those blocks right again.
    m_fx_mgr_p->Initialize();
    m_fx_mgr_p->NewImageDataNotify();
    m_qmp_mgr_p->Initialize();
    m_qmp_mgr_p->NewImageDataNotify();
    const u32 n = FxBlocks();
    if (n < 2 || n > m_dev_blocks - m_FXstartBlock) {
        std::snprintf(text, sizeof text, "Invalid setting for \"%s\"", name);
        SchemeError(ERR_GENERAL, __LINE__, text);
        return;
    }
    m_api_p->BlockSelectSet(1, m_FXstartBlock + n - 2, 1);
    m_api_p->BlockSelectSet(1, m_FXstartBlock + n - 1, 1);
    m_api_p->BlockSelectCommit();
}

u32 BBMgr_QualcommMPF_21_FX4::NumBlocksProgGet()
{
    u32 n = FxBlocks() + m_FXstartBlock;
    if (m_dev_blocks < n)
        n = m_dev_blocks;
    if (m_img_blocks < n)
        n = m_img_blocks;
    return n;
}

void BBMgr_QualcommMPF_21_FX4::BlockNumTranslate(u32 blk, u32 phys[MAX_SOCKET_NUM])
{
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s)
        phys[s] = blk;
    if (m_qmp_mgr_p == nullptr || m_fx_mgr_p == nullptr)
        return;
    if (blk < m_FXstartBlock + m_data_offset_blks) {
        m_qmp_mgr_p->BlockNumTranslate(blk, phys);
        return;
    }
    if (blk >= m_dev_blocks) {
        SchemeError(ERR_GENERAL, __LINE__, "BlockNumTranslate() blk over range!");
        return;
    }
    AreaTranslate(blk, phys);
    if (blk >= m_FXstartBlock + FxBlocks() - 2)
        dbgprintf("BlockNumTranslate blk = %d translated_block_nums[0] = %d\n",
                  static_cast<int>(blk), static_cast<int>(phys[0]));
}

void BBMgr_QualcommMPF_21_FX4::AreaTranslate(u32 blk, u32 phys[MAX_SOCKET_NUM])
{
    const u32 n = FxBlocks();
    u32 b = blk;
    if (b < m_FXstartBlock + n - 2)
        b -= m_data_offset_blks;
    m_fx_mgr_p->BlockNumTranslate(b - m_FXstartBlock, phys);
    // A socket the FlashFX scheme gives no block keeps none: moved by the
    // area's start it would name a block below the area.
    const u32 area = m_dev_blocks - m_FXstartBlock;
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s)
        phys[s] = phys[s] < area ? phys[s] + m_FXstartBlock : SocketBlockMap::NO_BLOCK;
}

void BBMgr_QualcommMPF_21_FX4::PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode,
                                           u8* data[MAX_SOCKET_NUM], ImagePageInfo& img)
{
    if (!PartsPageStart(blk, page, mode, data, img, __LINE__))
        return;
    if (m_qmp_mgr_p == nullptr || m_fx_mgr_p == nullptr)
        return;
    if (blk < m_FXstartBlock + m_data_offset_blks) {
        m_qmp_mgr_p->PageDataGet(blk, page, mode, data, img);
        return;
    }
    // The area's blocks, the block-map blocks' pages after page 0 among
    // them, carry the image's data where the FlashFX scheme places them; the
    // v2.1 map places none of the area's blocks and would leave those pages
    // out.
    const u32 n = FxBlocks();
    if (blk < m_FXstartBlock + n - 2 || page != 0) {
        u32 phys[MAX_SOCKET_NUM];
        AreaTranslate(blk, phys);
        for (u32 s = 0; s < MAX_SOCKET_NUM; ++s)
            if (phys[s] == SocketBlockMap::NO_BLOCK)
                SocketPageDrop(s, mode, data);
        return;
    }
    FxMapPageGet(*m_fx_mgr_p, blk - m_FXstartBlock, m_mainarea_sz_bytes, mode, data, img);
}

void BBMgr_QualcommMPF_21_FX4::FxMapPageGet(BadBlockMgr& fx, u32 areaBlk, u32 mainBytes,
                                            DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM],
                                            ImagePageInfo& img)
{
    fx.PageDataGet(areaBlk, 0, mode, data, img);
    // The block-map pages are the FlashFX scheme's own buffers, one per
    // socket; a gang answer would be the host's image, which stays as it is.
    if (mode != DATA_MODE_PER_DUT)
        return;
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s)
        if (data[s] != nullptr)
            std::memcpy(data[s] + mainBytes, FX_HEADER_SPARE_TAG, sizeof FX_HEADER_SPARE_TAG);
}

int BBMgr_QualcommMPF_21_FX4::ReportBadBlock(u16 dutMask, u32 blk)
{
    const int r = BadBlockMgr::ReportBadBlock(dutMask, blk);
    if (r != 0 || m_qmp_mgr_p == nullptr || m_fx_mgr_p == nullptr)
        return r;
    if (blk < m_FXstartBlock)
        return m_qmp_mgr_p->ReportBadBlock(dutMask, blk);
    if (blk < m_dev_blocks)
        return m_fx_mgr_p->ReportBadBlock(dutMask, blk - m_FXstartBlock);
    return 0;
}

void BBMgr_QualcommMPF_21_FX4::NewDevicesNotify()
{
    BadBlockMgr::NewDevicesNotify();
    if (m_qmp_mgr_p != nullptr)
        m_qmp_mgr_p->NewDevicesNotify();
    if (m_fx_mgr_p != nullptr)
        m_fx_mgr_p->NewDevicesNotify();
}

bool BBMgr_QualcommMPF_21_FX4::BadBlocksReadNotify()
{
    if (BadBlockMgr::BadBlocksReadNotify())
        return true;
    if (m_qmp_mgr_p != nullptr && m_qmp_mgr_p->BadBlocksReadNotify())
        return true;
    return m_fx_mgr_p != nullptr && m_fx_mgr_p->BadBlocksReadNotify();
}

BBMgr_QualcommMPF_21_FX4::~BBMgr_QualcommMPF_21_FX4()
{
    SchemeDtorLine("BBMgr_QualcommMPF_21_FX4");
    if (m_fx_mgr_p != nullptr) {
        m_fx_mgr_p->DeleteObj();
        m_fx_mgr_p = nullptr;
    }
    if (m_qmp_mgr_p != nullptr) {
        m_qmp_mgr_p->DeleteObj();
        m_qmp_mgr_p = nullptr;
    }
}
