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
#ifndef SCHEMES_SOC_BBMGR_MTK_QRB_V310_H
#define SCHEMES_SOC_BBMGR_MTK_QRB_V310_H

#include <memory>
#include <vector>

#include "bbm/SchemeKit.h"
#include "schemes/multipartition/BBMgr_Qualcomm.h"
#include "schemes/soc/MtkV310Pages.h"

class BBMgr_MTK_QRB_V310 : public BBMgr_Qualcomm {
public:
    using BBMgr_Qualcomm::BBMgr_Qualcomm;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);
    ~BBMgr_MTK_QRB_V310() override;

    using tImage = MtkV310Image;
    using ImageRange = MtkV310Range;

    BB_MAP_OPERATIONS;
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
    // The IM header's count of boot images.
    u32 BootCount() const { return m_imHeader[44] | static_cast<u32>(m_imHeader[45]) << 8; }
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
    // The socket's report that its blocks ran out, into line.
    void NotEnough(u32 s, char* line) const;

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

#endif
