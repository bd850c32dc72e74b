// The V310 scheme's job set-up: the IM file read and checked (header, boot
// and image tables, control info, the file-system regions and their FS
// maps), the blocks selected for programming, and the recognition of a
// device this scheme programmed by the remark page of its highest good
// block. The placement per socket is in BBMgr_MTK_QRB_V310_Placement.cpp, the
// pages in BBMgr_MTK_QRB_V310_Pages.cpp.
#include "schemes/soc/BBMgr_MTK_QRB_V310.h"

#include <cstdio>
#include <cstring>

#include "platform/Runtime.h"

BB_SCHEME_SOURCE(BBMgr_MTK_QRB_V310, 0xE8);

namespace {
const u32 kNone = SocketBlockMap::NO_BLOCK;
const char kImError[] = "IM File Error.\n";

u32 Le16(const u8* p)
{
    return p[0] | static_cast<u32>(p[1]) << 8;
}
u32 Le32(const u8* p)
{
    return Le16(p) | Le16(p + 2) << 16;
}

}  // namespace

BBMgr_MTK_QRB_V310::~BBMgr_MTK_QRB_V310()
{
    SchemeDtorLine("BBMgr_MTK_QRB_V310");
}

bool BBMgr_MTK_QRB_V310::GetImageData(u64 offset, u8* buf, u32 len, bool mainOnly, bool swap16)
{
    const u64 total = static_cast<u64>(m_dev_blocks) * m_pages_per_blk * m_page_sz_bytes;
    if (offset >= total || buf == nullptr || len == 0) {
        dbgprintf("offset %d pbuf 0x%X size %d\n", static_cast<int>(offset),
                  static_cast<unsigned>(reinterpret_cast<uintptr_t>(buf) & 0xFFFFFFFFu),
                  static_cast<int>(len));
        SchemeError(ERR_GENERAL, __LINE__, "Invalid parameter for GetImageData.\n");
        return false;
    }
    const u32 main = m_mainarea_sz_bytes;
    u32 done = 0;
    u64 at = offset;
    while (done < len) {
        u32 n = len - done;
        if (mainOnly) {
            const u32 pos = static_cast<u32>(at % m_page_sz_bytes);
            const u32 left = pos < main ? main - pos : 0;
            if (left == 0) {
                at += m_page_sz_bytes - pos;
                continue;
            }
            n = n < left ? n : left;
        }
        void* dst = buf + done;
        if (at + n > 0xFFFFFFFFull || m_api_p->ImageBufGet(static_cast<u32>(at), &dst, n) != n) {
            SchemeError(ERR_GENERAL, __LINE__, "Size unmatch.\n");
            return false;
        }
        done += n;
        at += n;
        if (mainOnly && at % m_page_sz_bytes == main)
            at += m_page_sz_bytes - main;
    }
    // On a 16-bit bus the image holds each bus word as the page buffers do.
    if (swap16 && m_dev_word_size == 2)
        for (u32 k = 0; k + 1 < len; k += 2) {
            const u8 t = buf[k];
            buf[k] = buf[k + 1];
            buf[k + 1] = t;
        }
    return true;
}

void BBMgr_MTK_QRB_V310::EnableBlocks(u32 first, u32 end, int on)
{
    for (u32 b = first; b < end; ++b)
        m_api_p->BlockSelectSet(1, b, on);
}

void BBMgr_MTK_QRB_V310::SettingsRead()
{
    if (m_remarkPattern.empty()) {
        char* text = nullptr;
        const char* use = "REMARKED BLOCK";
        if (m_api_p->SFStringGet("MTK: Rmark pattern", &text) && text != nullptr)
            use = text;
        m_remarkPattern.assign(use, use + std::strlen(use) + 1);
    }
    u32 bi = m_goodBi[1];
    m_api_p->SFValueGet("MTK: Rmark pattern BI", &bi);
    m_goodBi[1] = static_cast<u16>(bi & 0xFFFF);
}

void BBMgr_MTK_QRB_V310::ReadHeader()
{
    if (!GetImageData(0, m_imHeader, kHeaderBytes, true, true))
        return;
    const u8* h = m_imHeader;
    const u32 feature = h[9] | static_cast<u32>(h[10]) << 8 | static_cast<u32>(h[11]) << 16;
    const u32 fdm = Le16(h + 12), ecc = Le16(h + 14), imex = Le32(h + 16);
    if (feature != 0 || fdm != 0x500 || ecc != 3 || imex != 1) {
        dbgprintf(
            "IM File is not supported. FeatureSet 0x%X FDMVer 0x%X ECCVer 0x%X IMEXVer "
            "0x%X\n",
            feature, fdm, ecc, imex);
        SchemeError(ERR_GENERAL, __LINE__, "IM File is not supported");
        return;
    }
    const u32 pageSize = Le16(h), blockSize = Le16(h + 2), ioWidth = h[8];
    if (pageSize != m_mainarea_sz_bytes ||
        blockSize != m_pages_per_blk * m_mainarea_sz_bytes / 1024 || ioWidth != m_dev_data_width) {
        dbgprintf("IM File is unmatch with device. blockSize 0x%X pageSize 0x%X ioWidth 0x%X\n",
                  blockSize, pageSize, ioWidth);
        SchemeError(ERR_GENERAL, __LINE__, "IM File is unmatch with device");
    }
}

void BBMgr_MTK_QRB_V310::ReadTable(u32 offset, u32 count, std::vector<tImage>& out)
{
    out.assign(count == 0 ? 1 : count, tImage{0, 0, 0, 0});
    if (count == 0)
        return;
    std::vector<u8> raw(16u * count);
    if (!GetImageData(offset, raw.data(), static_cast<u32>(raw.size()), true, true))
        return;
    for (u32 i = 0; i < count; ++i) {
        const u8* e = &raw[16u * i];
        out[i] = tImage{Le32(e), Le32(e + 4), Le32(e + 8), Le32(e + 12)};
    }
}

void BBMgr_MTK_QRB_V310::ReadCtrlInfo(u32 offset)
{
    u8 raw[4];
    if (!GetImageData(offset, raw, 4, true, true))
        return;
    const u32 size = Le32(raw);
    // Every entry names a block of its own.
    if (size > m_dev_blocks) {
        SchemeError(ERR_GENERAL, __LINE__, kImError);
        return;
    }
    m_phyBlkIdx.assign(size, 0);
    if (size == 0)
        return;
    std::vector<u8> list(4u * size);
    if (!GetImageData(static_cast<u64>(offset) + 4, list.data(), 4u * size, true, true))
        return;
    for (u32 n = 0; n < size; ++n) {
        m_phyBlkIdx[n] = Le32(&list[4u * n]);
        if (m_phyBlkIdx[n] >= m_dev_blocks) {
            SchemeError(ERR_GENERAL, __LINE__, kImError);
            return;
        }
    }
}

// Every image inside the device and clear of the dummy block; the pages
// that list them must hold them.
void BBMgr_MTK_QRB_V310::CheckImages()
{
    auto inside = [this](const tImage& im) {
        return im.count == 0 ||
               (im.start >= 1 && static_cast<u64>(im.start) + im.count <= m_dev_blocks &&
                im.len <= m_dev_blocks);
    };
    const u32 nBoot = BootCount(), nImages = Le16(m_imHeader + 46);
    for (u32 i = 0; i < nBoot; ++i)
        if (!inside(m_bootImages[i]))
            SchemeError(ERR_GENERAL, __LINE__, kImError);
    for (u32 i = 0; i < nImages; ++i)
        if (!inside(m_images[i]))
            SchemeError(ERR_GENERAL, __LINE__, kImError);
    if (!MtkV310PagesFit(m_mainarea_sz_bytes, nBoot, m_codeImageCnt))
        SchemeError(ERR_GENERAL, __LINE__, kImError);
}

void BBMgr_MTK_QRB_V310::InitCodeData()
{
    m_uImageIdx = -1;
    const u32 last = m_codeImageCnt - 1;
    for (u32 i = 0; i < m_codeImageCnt; ++i) {
        const u32 f = m_images[i].flags;
        if ((f & tImage::FLAG_B_IMAGE) && i != last) {
            SchemeError(ERR_GENERAL, __LINE__, "B-Image is not the last code image");
            return;
        }
        if (f & tImage::FLAG_U_IMAGE) {
            if (!(m_images[last].flags & tImage::FLAG_B_IMAGE)) {
                SchemeError(ERR_GENERAL, __LINE__, "U-Image is not the last code image");
                return;
            }
            m_uImageIdx = static_cast<s32>(i);
        }
    }
}

// The region header and FS map at page 0 of hdrBlk, each value checked
// against the device and the region's own buffer.
bool BBMgr_MTK_QRB_V310::ReadRegion(u32 hdrBlk, FsRegion& r)
{
    u8 raw[kHeaderBytes];
    if (!GetImageData(PageOffset(hdrBlk, 0), raw, kHeaderBytes, false, true))
        return false;
    for (u32 w = 0; w < 12; ++w)
        r.words[w] = Le32(raw + 4 * w);
    const u64 blockData = static_cast<u64>(m_pages_per_blk) * m_mainarea_sz_bytes;
    const u64 dr = (static_cast<u64>(r.Bytes()) + blockData - 1) / blockData;
    const u64 dp = (static_cast<u64>(r.Bytes()) + m_mainarea_sz_bytes - 1) / m_mainarea_sz_bytes;
    const u64 end = static_cast<u64>(hdrBlk) + r.words[0] + dr + r.S();
    if (r.G() < 1 || r.S() > r.M() || r.M() > m_dev_blocks ||
        end > static_cast<u64>(r.first) + r.blocks) {
        SchemeError(ERR_GENERAL, __LINE__, kImError);
        return false;
    }
    r.data = hdrBlk + r.words[0];
    r.dataBlocks = static_cast<u32>(dr);
    r.dataPages = static_cast<u32>(dp);
    r.map.assign(r.M(), 0);
    if (r.M() > 0) {
        std::vector<u8> map(4u * r.M());
        if (!GetImageData(PageOffset(hdrBlk, 0) + kHeaderBytes, map.data(), 4u * r.M(), false,
                          true))
            return false;
        for (u32 k = 0; k < r.M(); ++k)
            r.map[k] = Le32(&map[4u * k]);
    }
    const u64 dataBytes = dp * m_mainarea_sz_bytes;
    for (u32 k = 0; k < r.M(); ++k) {
        bool ok = (r.map[k] >> 8) < m_dev_blocks;
        if (k < r.S()) {
            // The two patch positions of a replaced spare entry.
            const u64 group = r.map[k] & 0xFF;
            ok = ok && 2ull * k + 2 <= dataBytes && r.Bytes() >= 16 &&
                 ((r.Bytes() - 16 + 2 * group) & ~1ull) + 2 <= dataBytes;
        }
        if (!ok) {
            SchemeError(ERR_GENERAL, __LINE__, kImError);
            return false;
        }
    }
    return true;
}

void BBMgr_MTK_QRB_V310::InitFSData()
{
    if (m_fsImageCnt == 0) {
        SchemeError(ERR_GENERAL, __LINE__, "There is no need to make FS.\n");
        return;
    }
    m_fsRegions.assign(m_fsImageCnt, FsRegion());
    m_fsRegionBuf.clear();
    for (u32 f = 0; f < m_fsImageCnt; ++f) {
        FsRegion& r = m_fsRegions[f];
        const tImage& im = m_images[m_codeImageCnt + f];
        r.first = im.start;
        r.blocks = im.count;
        if (!ReadRegion(im.start, r))
            return;
        // One region per image: a second one has no agreed place.
        const u32 end = r.data + r.dataBlocks + r.S();
        if (end < im.start + im.count) {
            SchemeError(ERR_GENERAL, __LINE__, kImError);
            return;
        }
        EnableBlocks(r.data, end, 1);
        m_fsRegionBuf.emplace_back(new SocketPageBuffers());
        const u64 bytes = static_cast<u64>(r.dataPages) * m_page_sz_bytes;
        if (bytes > 0xFFFFFFFFull) {
            SchemeError(ERR_GENERAL, __LINE__, kImError);
            return;
        }
        if (bytes > 0 && !m_fsRegionBuf.back()->Alloc(*this, static_cast<u32>(bytes), __LINE__,
                                                      "No memory for the region buffers"))
            return;
    }
}

void BBMgr_MTK_QRB_V310::Initialize()
{
    BBMgr_Qualcomm::Initialize();
    if (MtkV310Sectors(m_mainarea_sz_bytes, m_spare_sz_bytes) == 0) {
        SchemeError(ERR_LAYOUT, __LINE__, "Unsupported page geometry");
        return;
    }
    for (auto& m : m_markCmp)
        m.assign(m_dev_blocks, 0);
    EnableBlocks(0, NumBlocksProgGet(), 0);
    ReadHeader();
    ReadTable(Le32(m_imHeader + 32), BootCount(), m_bootImages);
    ReadTable(Le32(m_imHeader + 36), Le16(m_imHeader + 46), m_images);
    const u32 nImages = Le16(m_imHeader + 46);
    m_codeImageCnt = nImages;
    for (u32 i = 0; i < nImages; ++i)
        if (m_images[i].flags & tImage::FLAG_FS) {
            m_codeImageCnt = i;
            break;
        }
    m_fsImageCnt = nImages - m_codeImageCnt;
    ReadCtrlInfo(Le32(m_imHeader + 40));
    CheckImages();
    if (m_codeImageCnt > 0)
        InitCodeData();
    if (m_fsImageCnt > 0)
        InitFSData();
    if (!m_blkMap.Alloc(*this, m_dev_blocks, __LINE__) ||
        !m_blkPos.Alloc(*this, m_dev_blocks, __LINE__) ||
        !m_fsDataBytes.Alloc(*this, m_dev_blocks, __LINE__) ||
        !m_sectorBuf.Alloc(*this, m_page_buf_sz_bytes, __LINE__) ||
        !m_usedBlk.Alloc(*this, m_dev_blocks, __LINE__, "No memory for the block states", 0))
        return;
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s)
        for (u32 b = 0; b < m_dev_blocks; ++b)
            m_fsDataBytes.Set(s, b, 0);
    // The host's map shows its edits only once committed: whether block 0
    // is among the blocks selected here is known from the images.
    bool dummySelected = false;
    for (const tImage* table : {m_bootImages.data(), m_images.data()}) {
        const u32 n = table == m_bootImages.data() ? BootCount() : m_codeImageCnt;
        for (u32 i = 0; i < n; ++i) {
            EnableBlocks(table[i].start, table[i].start + table[i].count, 1);
            dummySelected = dummySelected || (table[i].start == 0 && table[i].count != 0);
        }
    }
    if (dummySelected) {
        SchemeError(ERR_GENERAL, __LINE__, "DummyBlk shouldn't be programmed!");
        return;
    }
    m_api_p->BlockSelectSet(1, 0, 1);
    m_api_p->BlockSelectCommit();
    m_pageBuf.assign(m_page_buf_sz_bytes, 0xFF);
    m_shared.assign(m_page_buf_sz_bytes, 0xFF);
    SettingsRead();
}

void BBMgr_MTK_QRB_V310::BlockNumTranslate(u32 blk, u32 phys[MAX_SOCKET_NUM])
{
    // A block no image maps has no place on the device: such a block gets
    // no page (the last device block may hold the dummy block).
    m_blkMap.Lookup(blk, phys);
    if (phys[0] == kNone)
        dbgprintf("unused %d blk has called\n", static_cast<int>(blk));
}

u32 BBMgr_MTK_QRB_V310::NumBlocksProgGet()
{
    return m_dev_blocks - m_blk_bad_max;
}

void BBMgr_MTK_QRB_V310::NewDevicesNotify()
{
    BBMgr_Qualcomm::NewDevicesNotify();
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        m_blkMap.Clear(s);
        m_blkPos.Clear(s);
        if (m_sectorBuf[s] != nullptr)
            std::memset(m_sectorBuf[s], 0xFF, m_sectorBuf.Bytes());
        if (m_usedBlk[s] != nullptr)
            std::memset(m_usedBlk[s], 0, m_dev_blocks);
    }
}

// ---- bad-block detection by page checks ----

int BBMgr_MTK_QRB_V310::BB_MarkQueryPage(int i, int, int& page, u16* compdata, u16* compmask)
{
    page = i / 2;
    const u16 v = m_goodBi[i % 2];
    for (u32 k = 0; k < m_page_sz_words; ++k)
        compmask[k] = 0xFFFF;
    if (m_dev_word_size == 1) {
        compdata[kBiOffset] = v & 0xFF;
        compdata[kBiOffset + 1] = v >> 8;
        compmask[kBiOffset] = compmask[kBiOffset + 1] = 0xFF00;
    } else if (m_dev_word_size == 2) {
        compdata[kBiOffset / 2] = v;
        compmask[kBiOffset / 2] = 0;
    } else {
        SchemeError(ERR_GENERAL, __LINE__, "Unsupported data width");
    }
    return 1;
}

u16 BBMgr_MTK_QRB_V310::BB_MarkAnalyzePageResult(int i, int blk, u16* result)
{
    if (blk < 0 || static_cast<u32>(blk) >= m_dev_blocks) {
        SchemeError(ERR_GENERAL, __LINE__, "Parament Error");
        return 0;
    }
    u16 mask = 0;
    if (m_dev_word_size == 1)
        mask = result[kBiOffset] & result[kBiOffset + 1];
    else if (m_dev_word_size == 2)
        mask = result[kBiOffset / 2];
    else
        SchemeError(ERR_GENERAL, __LINE__, "Unsupported data width");
    m_markCmp[i % 2][static_cast<u32>(blk)] = static_cast<u8>(mask);
    return static_cast<u8>(mask);
}

bool BBMgr_MTK_QRB_V310::BB_GetBadBlockInfo(u8* info)
{
    bool failed = false;
    for (u32 i = 0; i < MAX_SOCKET_NUM && !failed; ++i) {
        const u16 user = static_cast<u16>(SocketNumChange(i + 1));
        if (m_api_p->SktStateGet(user) != 1) {
            dbgprintf("Socket %d is not active !\n", static_cast<int>(user));
            continue;
        }
        const u8 bit = static_cast<u8>(1u << i);
        bool found = false;
        for (u32 b = m_dev_blocks; b-- > 0 && !failed && !found;) {
            if (!(m_markCmp[0][b] & bit))
                failed = true;  // an erased or unknown top block: not ours
            else if (!(m_markCmp[1][b] & bit)) {
                m_markCmp[0][b] &= static_cast<u8>(~bit);
                found = true;
            }
        }
        if (!found && !failed) {
            char line[96];
            std::snprintf(line, sizeof line,
                          "BBMgr_MTK_QRB_V310::BB_GetBadBlockInfo BI != 0xFFFF && BI != 0x1234 "
                          "on socket %d\n",
                          static_cast<int>(user));
            m_api_p->EvtLogPost(line);
        }
        failed = failed || !found;
    }
    if (!failed)
        std::memcpy(info, m_markCmp[0].data(), m_dev_blocks);
    m_bbInfoFailed = failed;
    return !failed;
}
