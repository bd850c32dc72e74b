// The pages the V310 scheme hands out: the remark page of the dummy block,
// the boot layout, CBR, list, space and mapping-table pages and the patched
// file-system region data per socket, every page in the controller's sector
// layout.
#include "schemes/soc/BBMgr_MTK_QRB_V310.h"

#include <cstring>

#include "platform/Runtime.h"

namespace {
const u32 kNone = SocketBlockMap::NO_BLOCK;
}  // namespace

const BBMgr_MTK_QRB_V310::FsRegion* BBMgr_MTK_QRB_V310::RegionOf(u32 blk, u32& index) const
{
    for (u32 f = 0; f < m_fsRegions.size(); ++f) {
        const FsRegion& r = m_fsRegions[f];
        if (r.first < blk && blk - r.first < r.blocks && blk >= r.data &&
            blk - r.data < r.dataBlocks) {
            index = f;
            return &r;
        }
    }
    return nullptr;
}

bool BBMgr_MTK_QRB_V310::PageBuild(u32 s, u32 blk, u32 page, const u8* image)
{
    const u32 main = m_mainarea_sz_bytes, W = m_dev_word_size, P = m_pages_per_blk;
    const u32 nBoot = BootCount();
    u8* buf = m_pageBuf.data();
    bool generated = false;
    auto fresh = [&]() { std::memcpy(buf, image, m_page_sz_bytes); };
    if (nBoot > 0 && m_bootImages[0].count != 0 && blk == m_bootImages[0].start && page == 1) {
        fresh();
        generated = MakeBRLYTPage(buf, main, W, m_bootStartPage[s], m_bootEndPage[s],
                                  m_bootRange[s].data(), nBoot);
    } else if (m_codeImageCnt > 0 && m_images[0].count != 0 && blk == m_images[0].start) {
        fresh();
        if (page == 0) {
            MakeCBRPage(buf, W, m_codeStartPos[s]);
            generated = true;
        } else if (page == 2) {
            generated =
                MakeListPage(buf, main, W, m_codeStartPos[s], m_codeEndPos[s], m_images.data(),
                             m_codeRange[s].data(), m_codeImageCnt, m_uImageIdx);
        } else if (page == 3) {
            MakeSpacePage(buf, W, P, m_images.data(), m_codeRange[s].data(), m_codeImageCnt,
                          m_uImageIdx);
            generated = true;
        }
    }
    for (u32 c = 1; c < m_codeImageCnt; ++c) {
        const tImage& im = m_images[c];
        if (blk != im.start || !(im.flags & (tImage::FLAG_MAP_TABLE | tImage::FLAG_ROTATED)))
            continue;
        fresh();
        generated = MakeMappingTablePage(buf, main, W, page, im, m_blkPos.Table(s), m_dev_blocks);
    }
    const u32 served = m_fsDataBytes.Get(s, blk);
    if (served != 0 && served != kNone && page < (served + main - 1) / main) {
        u32 f = 0;
        const FsRegion* r = RegionOf(blk, f);
        const u8* from = r != nullptr ? (*m_fsRegionBuf[f])[s] : nullptr;
        const u64 at = (static_cast<u64>(blk - (r ? r->data : 0)) * P + page);
        if (from == nullptr || at >= r->dataPages) {
            SchemeError(ERR_GENERAL, __LINE__, "Algo logic error!.\n");
            return false;
        }
        dbgprintf("PageDataGet disk %d region %d\n", static_cast<int>(s), static_cast<int>(f));
        std::memcpy(buf, from + at * m_page_sz_bytes, m_page_sz_bytes);
        generated = true;
    }
    if (!generated)
        return false;
    return MtkV310GeneratedPage(buf, m_sectorBuf[s], main, m_spare_sz_bytes, W);
}

void BBMgr_MTK_QRB_V310::PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM],
                                     ImagePageInfo& img)
{
    BBMgr_Qualcomm::PageDataGet(blk, page, mode, data, img);
    const u8* image = data[0];
    if (image == nullptr)
        return;
    u32 phys[MAX_SOCKET_NUM];
    m_blkMap.Lookup(blk, phys);
    u8* shared = m_shared.data();
    bool own[MAX_SOCKET_NUM] = {};
    bool perSocket = false;
    if (blk == 0) {
        // The dummy block: the remark page, the same for every socket.
        if (!MakeRemarkPage(shared, m_page_sz_bytes, m_dev_word_size, page,
                            m_remarkPattern.empty() ? "" : m_remarkPattern.data(), m_goodBi[1]))
            SchemeError(ERR_GENERAL, __LINE__, "Unsupported data width");
    } else {
        for (u32 s = 0; s < MAX_SOCKET_NUM; ++s)
            own[s] = phys[s] != kNone && PageBuild(s, blk, page, image);
        ConvertFormat(image, shared, m_mainarea_sz_bytes, m_spare_sz_bytes);
    }
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        perSocket = perSocket || own[s] || phys[s] == kNone;
        data[s] = phys[s] == kNone ? nullptr : own[s] ? m_sectorBuf[s] : shared;
    }
    mode = perSocket ? DATA_MODE_PER_DUT : DATA_MODE_GANG;
    if (!perSocket)
        for (u32 s = 0; s < MAX_SOCKET_NUM; ++s)
            data[s] = shared;
}
