// "MTK QRB/TX4/DN7 Style V310": the image carries its own layout, an IM
// file (header, boot table, image table, control info with the physical
// block list, file-system region headers and FS maps). Each socket's logical
// blocks are placed around its bad blocks: logical block 0 is a dummy block
// on the last good block carrying the remark page, boot image 0 on the first
// good blocks, the other boot images and the code images through the
// physical block list, the file-system regions through their FS maps (a bad
// spare entry replaced from its group, with two u16 values patched into the
// region data). Every page goes out in the controller's 528-byte sector
// layout; the pages the scheme writes get a fresh 4-bit BCH code. With bad
// block detection on, a device this scheme programmed is recognised by the
// remark page of its highest block that is not bad.
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "bbm/SchemeKit.h"
#include "platform/Runtime.h"
#include "schemes/multipartition/BBMgr_Qualcomm.h"
#include "schemes/soc/MtkPlacement.h"
#include "schemes/soc/MtkV310Pages.h"

namespace {
const u32 kNone = SocketBlockMap::NO_BLOCK;
const char kImError[] = "IM File Error.\n";
const char kNotEnough[] = "Not enough blocks on SKT %d \n";

u32 Le16(const u8* p)
{
    return p[0] | static_cast<u32>(p[1]) << 8;
}
u32 Le32(const u8* p)
{
    return Le16(p) | Le16(p + 2) << 16;
}

}  // namespace

class BBMgr_MTK_QRB_V310 : public BBMgr_Qualcomm {
    BB_SCHEME(BBMgr_MTK_QRB_V310, BBMgr_Qualcomm, 0xE8);

public:
    using tImage = MtkV310Image;
    using ImageRange = MtkV310Range;

    void Initialize() override;
    void BlockNumTranslate(u32 blk, u32 phys[MAX_SOCKET_NUM]) override;
    u32 NumBlocksProgGet() override { return m_dev_blocks - m_blk_bad_max; }
    u32 NumBlocksReadGet() override { return NumBlocksProgGet(); }
    void PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM],
                     ImagePageInfo& img) override;
    void NewDevicesNotify() override;
    bool BadBlocksReadNotify() override;
    int BB_QueryStyle() override { return BBMARK_PAGECHECK; }
    int BB_MarkQueryPage(int i, int blk, int& page, u16* compdata, u16* compmask) override;
    u16 BB_MarkAnalyzePageResult(int i, int blk, u16* compresult) override;
    int BB_MarkGetNumPages(int) override { return 2; }
    bool BB_GetBadBlockInfo(u8* info) override;

private:
    static constexpr u32 kHeaderBytes = 48;
    static constexpr u32 kBiOffset = 512;

    // One file-system image's region (one per image).
    struct FsRegion {
        u32 first;   // the image's first logical block (the header block)
        u32 blocks;  // the image's logical blocks
        u32 data;    // first data block
        u32 words[12];
        u32 dataBlocks, dataPages;  // Dr, Dp
        std::vector<u32> map;       // the FS map
        u32 G() const { return words[1]; }
        u32 M() const { return words[2]; }
        u32 S() const { return words[3]; }
        u32 Bytes() const { return words[7]; }
    };

    // Image bytes from the host: with mainOnly gathered from main areas
    // only; with swap16 on a 16-bit bus every byte pair exchanged into the
    // device's order, in which every IM-file field is little-endian.
    bool GetImageData(u64 offset, u8* buf, u32 len, bool mainOnly, bool swap16);
    void ReadHeader();
    void ReadTable(u32 offset, u32 count, std::vector<tImage>& out);
    void ReadCtrlInfo(u32 offset);
    void CheckImages();
    void InitCodeData();
    void InitFSData();
    bool ReadRegion(u32 hdrBlk, FsRegion& r);
    void EnableBlocks(u32 first, u32 end, int on);
    u64 PageOffset(u32 blk, u32 page) const
    {
        return (static_cast<u64>(blk) * m_pages_per_blk + page) * m_page_sz_bytes;
    }
    void SettingsRead();

    // Placement, per socket; false = the socket cannot be served (its line
    // already written into `line`, empty for none).
    bool MakeLastGoodBlockTable(u32 s);
    bool MakeBootRemapTable(u32 s, char* line);
    bool MakeCodeRemapTable(u32 s, char* line);
    bool MakeFSRemapTable(u32 s, char* line);
    bool BadBlockOverNum(u32 s, const tImage& im, char* line);
    void Take(u32 s, u32 b) { m_usedBlk[s][b] = 1; }
    bool Taken(u32 s, u32 b) const { return b >= m_dev_blocks || m_usedBlk[s][b] != 0; }
    void NotEnough(u32 s, char* line) const
    {
        std::snprintf(line, 64, kNotEnough, static_cast<int>(SocketNumChange(s + 1)));
    }

    // The generated page of socket s into m_sectorBuf[s]; false = the
    // image page goes out as it is.
    bool PageBuild(u32 s, u32 blk, u32 page, const u8* image);
    const FsRegion* RegionOf(u32 blk, u32& index) const;

    u16 m_goodBi[2] = {0xFFFF, 0x1234};
    std::vector<u8> m_markCmp[2];
    bool m_bbInfoFailed = false;
    std::vector<char> m_remarkPattern;
    SocketBlockMap m_blkMap, m_blkPos, m_fsDataBytes;
    SocketPageBuffers m_usedBlk;  // per socket, per block: 1 = bad or taken
    SocketPageBuffers m_sectorBuf;
    std::vector<u8> m_pageBuf;  // the working copy of an image page
    std::vector<u8> m_shared;   // the page every socket gets, in sector layout
    u8 m_imHeader[kHeaderBytes] = {};
    std::vector<tImage> m_bootImages, m_images;
    u32 m_codeImageCnt = 0, m_fsImageCnt = 0;
    s32 m_uImageIdx = -1;
    std::vector<u32> m_phyBlkIdx;  // the control info's list
    std::vector<ImageRange> m_bootRange[MAX_SOCKET_NUM], m_codeRange[MAX_SOCKET_NUM];
    u32 m_bootStartPage[MAX_SOCKET_NUM] = {}, m_bootEndPage[MAX_SOCKET_NUM] = {};
    u32 m_codeStartPos[MAX_SOCKET_NUM] = {}, m_codeEndPos[MAX_SOCKET_NUM] = {};
    std::vector<FsRegion> m_fsRegions;  // one per file-system image
    std::vector<std::unique_ptr<SocketPageBuffers>> m_fsRegionBuf;
};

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
    const u32 nBoot = Le16(m_imHeader + 44), nImages = Le16(m_imHeader + 46);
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
    ReadTable(Le32(m_imHeader + 32), Le16(m_imHeader + 44), m_bootImages);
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
        const u32 n = table == m_bootImages.data() ? Le16(m_imHeader + 44) : m_codeImageCnt;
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

// ---- placement ----

bool BBMgr_MTK_QRB_V310::BadBlockOverNum(u32 s, const tImage& im, char* line)
{
    if (im.len == 0)
        return true;
    u32 n = 0;
    for (u32 b = im.start; b < im.start + im.count; ++b)
        n += Taken(s, b) ? 1 : 0;
    if (n <= im.len)
        return true;
    NotEnough(s, line);
    return false;
}

bool BBMgr_MTK_QRB_V310::MakeLastGoodBlockTable(u32 s)
{
    for (u32 b = m_dev_blocks; b-- > 0;)
        if (!Taken(s, b)) {
            Take(s, b);
            m_blkMap.Set(s, 0, b);
            return true;
        }
    return false;
}

bool BBMgr_MTK_QRB_V310::MakeBootRemapTable(u32 s, char* line)
{
    const u32 P = m_pages_per_blk;
    const u32 n = Le16(m_imHeader + 44);
    const u32 size = static_cast<u32>(m_phyBlkIdx.size());
    m_bootRange[s].assign(n == 0 ? 1 : n, ImageRange{0, 0, 0});
    m_bootStartPage[s] = m_bootEndPage[s] = 0;
    u32 j = 0;
    for (u32 i = 0; i < n; ++i) {
        const tImage& im = m_bootImages[i];
        if (!BadBlockOverNum(s, im, line))
            return false;
        for (u32 k = im.start; k < im.start + im.count; ++k) {
            u32 b = 0;
            if (i == 0) {
                while (j < m_dev_blocks && Taken(s, j))
                    ++j;
                if (j >= m_dev_blocks)
                    return NotEnough(s, line), false;
                b = j;
            } else {
                while (j < size && Taken(s, m_phyBlkIdx[j]))
                    ++j;
                if (j >= size)
                    return NotEnough(s, line), false;
                b = m_phyBlkIdx[j];
            }
            Take(s, b);
            m_blkMap.Set(s, k, b);
            m_blkPos.Set(s, k, j);
            ++j;
        }
        if (i == 0 && im.count > 0) {
            const u32 lastBlk = m_blkMap.Get(s, im.start + im.count - 1);
            for (u32 e = 0; e < size; ++e)
                if (m_phyBlkIdx[e] == lastBlk) {
                    j = e + 1;
                    break;
                }
        }
        ImageRange& r = m_bootRange[s][i];
        r.startPage = i == 0 ? im.start * P : m_blkPos.Get(s, im.start) * P;
        r.lastUsedPage = j * P - 1;
        r.endPage = im.len != 0 ? r.startPage + im.len * P : j * P;
        j = r.endPage / P;
    }
    if (n >= 2)
        m_bootStartPage[s] = m_bootRange[s][1].startPage;
    if (n >= 1)
        m_bootEndPage[s] = m_bootRange[s][n - 1].endPage;
    return true;
}

bool BBMgr_MTK_QRB_V310::MakeCodeRemapTable(u32 s, char* line)
{
    const u32 P = m_pages_per_blk;
    const u32 size = static_cast<u32>(m_phyBlkIdx.size());
    m_codeRange[s].assign(m_codeImageCnt == 0 ? 1 : m_codeImageCnt, ImageRange{0, 0, 0});
    u32 i = m_bootEndPage[s] / P;
    m_codeStartPos[s] = i;
    m_codeEndPos[s] = 0;
    u32 r = m_codeImageCnt > 0 ? i + m_images[0].count : i;
    for (u32 c = 0; c < m_codeImageCnt; ++c) {
        const tImage& im = m_images[c];
        if (!BadBlockOverNum(s, im, line))
            return false;
        for (u32 k = im.start; k < im.start + im.count; ++k) {
            if (c != 0)
                while (i < size && Taken(s, m_phyBlkIdx[i]))
                    ++i;
            if (i >= size)
                return NotEnough(s, line), false;
            u32 b = m_phyBlkIdx[i];
            if (c == 0 && Taken(s, b)) {
                while (r < size && Taken(s, m_phyBlkIdx[r]))
                    ++r;
                if (r >= size)
                    return NotEnough(s, line), false;
                b = m_phyBlkIdx[r++];
            }
            Take(s, b);
            m_blkMap.Set(s, k, b);
            m_blkPos.Set(s, k, i);
            ++i;
        }
        if ((im.flags & tImage::FLAG_ROTATED) && im.count > 1) {
            // The last block placed ends up first.
            for (u32 k = im.start + 1; k < im.start + im.count; ++k) {
                const u32 m = m_blkMap.Get(s, k), p = m_blkPos.Get(s, k);
                m_blkMap.Set(s, k, m_blkMap.Get(s, im.start));
                m_blkPos.Set(s, k, m_blkPos.Get(s, im.start));
                m_blkMap.Set(s, im.start, m);
                m_blkPos.Set(s, im.start, p);
            }
        }
        ImageRange& range = m_codeRange[s][c];
        if (c == 0) {
            range.startPage = m_codeStartPos[s] * P;
            i = r;
        } else {
            range.startPage = m_codeRange[s][c - 1].endPage + 1;
        }
        range.lastUsedPage = i * P - 1;
        range.endPage = im.len != 0 ? range.startPage + im.len * P - 1 : i * P - 1;
        i = (range.endPage + 1) / P;
    }
    if (m_codeImageCnt > 0)
        m_codeEndPos[s] = m_images[0].len != 0 ? m_codeStartPos[s] + m_images[0].len - 1
                                               : m_codeRange[s][0].endPage / P;
    return true;
}

bool BBMgr_MTK_QRB_V310::MakeFSRemapTable(u32 s, char* line)
{
    const u32 main = m_mainarea_sz_bytes, P = m_pages_per_blk;
    for (u32 f = 0; f < m_fsRegions.size(); ++f) {
        const FsRegion& rg = m_fsRegions[f];
        u8* buf = (*m_fsRegionBuf[f])[s];
        if (buf != nullptr && !GetImageData(PageOffset(rg.data, 0), buf,
                                            rg.dataPages * m_page_sz_bytes, false, false))
            return false;
        u32 cursor[256];
        for (u32& c : cursor)
            c = rg.words[5];
        bool replaced = false;
        // A u16 at region data byte a (rounded down to even), in the
        // device's byte order.
        auto patch = [&](u32 a, u32 v) {
            a &= ~1u;
            if (!MtkV310PutU16(buf + (a / main) * m_page_sz_bytes, a % main, static_cast<u16>(v),
                               m_dev_word_size))
                SchemeError(ERR_GENERAL, __LINE__, "Unsupported data width.\n");
        };
        for (u32 k = 0; k < rg.S(); ++k) {
            const u32 t = rg.map[k], group = t & 0xFF;
            const u32 lb = rg.data + rg.dataBlocks + k;
            if (!Taken(s, t >> 8)) {
                m_blkMap.Set(s, lb, t >> 8);
                continue;
            }
            u32& cur = cursor[group];
            while (cur < rg.M() && ((rg.map[cur] & 0xFF) != group || Taken(s, rg.map[cur] >> 8)))
                ++cur;
            if (cur >= rg.M())
                return NotEnough(s, line), false;
            m_blkMap.Set(s, lb, rg.map[cur] >> 8);
            patch(2 * k, cur / rg.G());
            patch(rg.Bytes() - 16 + 2 * group, cur / rg.G() + 1);
            ++cur;
            replaced = true;
        }
        if (replaced) {
            const u32 blockData = P * main;
            for (u32 d = 0; d < rg.dataBlocks; ++d) {
                const u32 left = rg.Bytes() - d * blockData;
                m_fsDataBytes.Set(s, rg.data + d, left < blockData ? left : blockData);
            }
        }
        // The data blocks from the top of the FS map down to the data
        // pool's cursor.
        u32 e = rg.M();
        for (u32 d = 0; d < rg.dataBlocks; ++d) {
            while (e > cursor[0] && ((rg.map[e - 1] & 0xFF) != 0 || Taken(s, rg.map[e - 1] >> 8)))
                --e;
            if (e <= cursor[0])
                return NotEnough(s, line), false;
            --e;
            m_blkMap.Set(s, rg.data + d, rg.map[e] >> 8);
        }
    }
    return true;
}

bool BBMgr_MTK_QRB_V310::BadBlocksReadNotify()
{
    if (BBMgr_Qualcomm::BadBlocksReadNotify())
        return true;
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        // A socket the host has taken out of the job (its bad blocks did
        // not pass the checks above) is placed no further.
        if (m_blkMap.Table(s) == nullptr || m_usedBlk[s] == nullptr ||
            m_api_p->SktStateGet(static_cast<u16>(SocketNumChange(s + 1))) != 1)
            continue;
        for (u32 b = 0; b < m_dev_blocks; ++b) {
            m_fsDataBytes.Set(s, b, 0);
            if (IsListedBad(s, b))
                Take(s, b);
        }
        char line[112] = {};
        // A socket that fails is reported once and placed no further.
        const bool ok = MakeLastGoodBlockTable(s) && MakeBootRemapTable(s, line) &&
                        MakeCodeRemapTable(s, line) && MakeFSRemapTable(s, line) &&
                        MtkPlacementOk(*this, s, m_blkMap, line, sizeof line);
        if (!ok && SocketFailReport(s, line[0] ? line : nullptr))
            return true;
    }
    return false;
}

// ---- pages ----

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
    const u32 nBoot = Le16(m_imHeader + 44);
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
