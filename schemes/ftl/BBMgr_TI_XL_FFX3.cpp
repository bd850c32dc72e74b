// "TI X-Loader and FFX3.0": two boot images, each skipping its bad blocks
// inside its own region and using the region's padding for them, then a
// FlashFX 3.0 file-system area up to the end of the device, whose block-map
// pages count blocks from the FS start and are built with the sequential
// map.
#include <cstdio>

#include "frame/LM_Phapi.h"
#include "schemes/ftl/BBMgr_Datalight_v3.h"
#include "schemes/ftl/FlashFxCodecs.h"

namespace {
const char* const kImg1Start = "TI Parition: 1st Image Start Block";
const char* const kImg2Start = "TI Partition: 2nd Image Start Block";
const char* const kFsStart = "TI Partition: FS Image Start Block";
const char* const kImg1Size = "TI Partition: 1st Image Code Size (blocks)";
const char* const kImg2Size = "TI Partition: 2nd Image Code Size (blocks)";
}  // namespace

class BBMgr_TI_XL_FFX3 : public BBMgrDatalight_v3 {
    BB_SCHEME(BBMgr_TI_XL_FFX3, BBMgrDatalight_v3, 0x8D);

public:
    void Initialize() override;
    void BlockNumTranslate(u32 blk, u32 phys[MAX_SOCKET_NUM]) override;
    bool BadBlocksReadNotify() override;
    bool BMPBufferGenerate() override;
    bool HasSpecialBBmark() override { return false; }
    u16* GetSpecialBBmark() override { return nullptr; }

    SocketBlockMap m_boot_map;
    u32 m_img1_pad = 0;
    u32 m_img2_pad = 0;
    u32 m_img1_start = 0;
    u32 m_img2_start = 53;
    u32 m_fs_start = 165;
    u32 m_img1_size = 52;
    u32 m_img2_size = 56;
    bool m_boot_failed[MAX_SOCKET_NUM] = {};

private:
    void SettingInvalid(const char* name, u16 line);
    // The FS area's reserve as its header counts it.
    u32 FsReserve() const { return ((m_dev_blocks - m_fs_start) * 3) >> 7; }
    // The skip walk of one region: logical blocks first .. first + count - 1
    // onto the good blocks from `first`, all below `end`; false when the
    // region's good blocks run out.
    bool RegionMap(u32 s, u32 first, u32 count, u32 end);
    void MapBlocks(bool& noneLeft);
};

void BBMgr_TI_XL_FFX3::SettingInvalid(const char* name, u16 line)
{
    char text[96];
    std::snprintf(text, sizeof text, "Invalid setting for \"%s\"", name);
    SchemeError(ERR_GENERAL, line, text);
}

void BBMgr_TI_XL_FFX3::Initialize()
{
    BadBlockMgr::Initialize();
    m_img1_start = 0;
    m_img2_start = 53;
    m_fs_start = 165;
    m_img1_size = 52;
    m_img2_size = 56;
    m_api_p->SFValueGet(kImg1Start, &m_img1_start);
    m_api_p->SFValueGet(kImg2Start, &m_img2_start);
    m_api_p->SFValueGet(kFsStart, &m_fs_start);
    m_api_p->SFValueGet(kImg1Size, &m_img1_size);
    m_api_p->SFValueGet(kImg2Size, &m_img2_size);
    char text[96];
    std::snprintf(text, sizeof text, "1st ptn, start at blk #%d, total #%d blks\n",
                  static_cast<int>(m_img1_start), static_cast<int>(m_img1_size));
    m_api_p->EvtLogPost(text);
    std::snprintf(text, sizeof text, "2nd ptn, start at blk #%d, total #%d blks\n",
                  static_cast<int>(m_img2_start), static_cast<int>(m_img2_size));
    m_api_p->EvtLogPost(text);
    std::snprintf(text, sizeof text, "FFX ptn, start at blk #%d\n", static_cast<int>(m_fs_start));
    m_api_p->EvtLogPost(text);
    if (!(m_img1_start < m_img2_start && m_img2_start < m_fs_start)) {
        SchemeError(ERR_GENERAL, __LINE__, "Image 1 followed by 2 then File System");
        return;
    }
    // An image larger than its region would run into the next one.
    if (m_img1_size > m_img2_start - m_img1_start) {
        SettingInvalid(kImg1Size, __LINE__);
        return;
    }
    if (m_img2_size > m_fs_start - m_img2_start) {
        SettingInvalid(kImg2Size, __LINE__);
        return;
    }
    m_img1_pad = m_img2_start - m_img1_start - m_img1_size;
    m_img2_pad = m_fs_start - m_img2_start - m_img2_size;
    LayoutInitialize(__LINE__, false);
    // The FS area holds at least one block below the reserve, and its header
    // names the reserve the layout keeps.
    if (m_fs_start >= m_bmp_log_blk || FsReserve() != m_usRBABlkAmount) {
        SettingInvalid(kFsStart, __LINE__);
        return;
    }
    if (!m_boot_map.Alloc(*this, m_dev_blocks, __LINE__))
        return;
    for (u32 b = m_img1_start + m_img1_size; b < m_img2_start; ++b)
        m_api_p->BlockSelectSet(1, b, 0);
    for (u32 b = m_img2_start + m_img2_size; b < m_fs_start; ++b)
        m_api_p->BlockSelectSet(1, b, 0);
    BmpBlocksSelect();
}

bool BBMgr_TI_XL_FFX3::RegionMap(u32 s, u32 first, u32 count, u32 end)
{
    u32 b = first;
    for (u32 k = 0; k < count; ++k, ++b) {
        while (b < end && IsListedBad(s, b))
            ++b;
        if (b >= end)
            return false;
        m_boot_map.Set(s, first + k, b);
    }
    return true;
}

void BBMgr_TI_XL_FFX3::MapBlocks(bool& noneLeft)
{
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        m_boot_map.Clear(s);
        if (m_boot_failed[s])
            continue;
        // The padding blocks get no block: they are never programmed.
        if (!RegionMap(s, 0, m_img1_start, m_img1_start) ||
            !RegionMap(s, m_img1_start, m_img1_size, m_img2_start) ||
            !RegionMap(s, m_img2_start, m_img2_size, m_fs_start)) {
            char text[96];
            std::snprintf(text, sizeof text, "Blocks before Image 1 run into Image 1 on DUT%d \n",
                          static_cast<int>(SocketNumChange(s + 1)));
            m_boot_failed[s] = true;
            SocketFail(s, text, noneLeft);
        }
    }
}

bool BBMgr_TI_XL_FFX3::BadBlocksReadNotify()
{
    if (BadBlockMgr::BadBlocksReadNotify())
        return true;
    bool noneLeft = false;
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        m_boot_failed[s] = false;
        m_mapped[s] = false;
        const u32 c1 = ListedBadCount(s, 0, m_img2_start - 1);
        const u32 c2 = ListedBadCount(s, m_img2_start, m_fs_start - 1);
        const char* format = nullptr;
        u32 need = 0;
        if (c1 > m_img1_pad) {
            format =
                "There are too many bad blocks in Image 1 on the device need:%d blocks of "
                "padding on DUT%d \n";
            need = c1;
        } else if (c2 > m_img2_pad) {
            format =
                "There are too many bad blocks in Image 2 on the device need:%d blocks of "
                "padding on DUT%d \n";
            need = c2;
        }
        if (format == nullptr)
            continue;
        char text[128];
        std::snprintf(text, sizeof text, format, static_cast<int>(need),
                      static_cast<int>(SocketNumChange(s + 1)));
        m_boot_failed[s] = true;
        SocketFail(s, text, noneLeft);
    }
    if (noneLeft)
        return true;
    MapBlocks(noneLeft);
    if (noneLeft)
        return true;
    return BMPBufferGenerate();
}

bool BBMgr_TI_XL_FFX3::BMPBufferGenerate()
{
    const u32 reserve = FsReserve();
    u32 rba = m_dev_blocks - m_fs_start - reserve;
    InsertParityBit(rba, 1, 31);
    u16 count = static_cast<u16>(reserve);
    InsertParityBit(count, 1, 15);
    return PagesBuild(rba, count, m_boot_failed, [this](u32 s, u32* map) {
        return SequentialMapBuild(s, map, m_fs_start, true);
    });
}

void BBMgr_TI_XL_FFX3::BlockNumTranslate(u32 blk, u32 phys[MAX_SOCKET_NUM])
{
    if (blk >= m_fs_start) {
        BBMgrDatalight_v3::BlockNumTranslate(blk, phys);
        return;
    }
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s)
        phys[s] = m_mapped[s] ? m_boot_map.Get(s, blk) : SocketBlockMap::NO_BLOCK;
}
