// The ICERA baseband layout, told once for both of its schemes: H header
// copies in blocks 0 .. H-1 (page 0 a header page, page 1 the socket's
// bad-block bitmap), K boot-code copies of B blocks with a reserve of spare
// blocks behind them, then up to five file-system partitions, each skipping
// bad blocks from its own start and tolerating the bad blocks up to the next
// partition. The bitmap pages are read back as the bad-block table when the
// engine is asked to detect bad blocks. The two schemes differ in the spare
// ECC of the generated pages and in the header's last field.
#ifndef SCHEMES_FTL_ICERA_HEADER_SCHEME_H
#define SCHEMES_FTL_ICERA_HEADER_SCHEME_H

#include "bbm/BadBlockMgr.h"
#include "bbm/SchemeKit.h"

class IceraHeaderScheme : public BadBlockMgr {
public:
    using BadBlockMgr::BadBlockMgr;
    ~IceraHeaderScheme() override;

    static constexpr u32 kParts = 5;

    BB_MAP_OPERATIONS;
    bool BadBlocksReadNotify() override;
    bool BBMDisturbBlankCheck() override { return m_dwMaxBBallowedWithinHeaderArea != 0; }
    int BB_QueryStyle() override { return BBMARK_TABLE; }
    int BB_InitialHandleBBMark() override;
    int BB_TableQueryPage(int i, int& blk, int& page) override;
    int BB_TableAnalyzeResult(int i, u16** pages) override;
    int BB_TableGetNumPages() override { return static_cast<int>(m_dwNumHeaderCpy); }
    bool BB_GetBadBlockInfo(u8* info) override;

    // The partition in use whose data blocks hold blk, -1 when none does.
    int FindFSPartition(int blk) const;

    u32 m_dwRBAStart = 0, m_dwRBASize = 0, m_dwUBAStart = 0, m_dwUsableBlocks = 0;
    int m_iLastTablePage = -1;
    u8* m_BadBlockInfo_p = nullptr;
    u32 m_dwNumHeaderCpy = 4;
    u32 m_dwMaxBBallowedWithinHeaderArea = 0;
    u32 m_dwBootCodeBlocks = 1;
    u32 m_dwBootCodeCopies = 4;
    u32 m_dwImageFSStartBlock = 16;
    u32 m_dwFSPartStart[kParts] = {};
    u32 m_dwFSPartDataBlocks[kParts] = {};
    s32 m_dwFSPartMaxBB[kParts] = {};
    u32 m_dwBootReserveBlocks = 0;
    SocketPageBuffers m_HeaderPage_p, m_BitmapPage_p, m_EccPage_p;

protected:
    // The spare ECC of a generated page in memory byte order, in place.
    virtual void EccStage(u8* page) = 0;
    // The header fields of this scheme (the 4-bit scheme records one more).
    virtual u32 HeaderFieldCount() const = 0;
    // The ECC check of a bitmap page read back, in memory byte order;
    // `work` is a page buffer to spend.
    bool EccCheck(const u8* page, u8* work);

    u32 PageBytes() const { return m_mainarea_sz_bytes + m_spare_sz_bytes; }

private:
    // The smaller of image blocks and device blocks less the bad-block
    // allowance.
    u32 Placed() const;
    bool InUse(u32 m) const;
    void HeaderPageBuild(u32 blk, const u8* image);
    void BitmapPageBuild();
};

#endif
