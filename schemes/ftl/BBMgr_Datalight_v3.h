// The Datalight FlashFX 3.0 layout and the base of its variants: a reserved
// block area (RBA) at the top of the device, the image one to one below it,
// each bad image block replaced by an RBA block, and per socket two copies
// of a block-map page that tell the flash software what every RBA block
// holds. The variants change how the map is built, what the header fields
// count from and what the block-map page carries in its spare area.
#ifndef SCHEMES_FTL_BBMGR_DATALIGHT_V3_H
#define SCHEMES_FTL_BBMGR_DATALIGHT_V3_H

#include <functional>

#include "bbm/BadBlockMgr.h"
#include "bbm/SchemeKit.h"
#include "nand_types.h"

class BBMgrDatalight_v3 : public BadBlockMgr {
public:
    using BadBlockMgr::BadBlockMgr;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);
    ~BBMgrDatalight_v3() override;

    // Map entry values (entry k describes block device blocks - 1 - k).
    static constexpr u32 ENTRY_FREE = 0xFFFFFFFFu;
    static constexpr u32 ENTRY_BAD = 0x7FFFFFFEu;
    static constexpr u32 ENTRY_BMP = 0x7FFFFFFFu;
    static constexpr u32 ENTRY_REPLACES = 0x80000000u;
    static constexpr u32 HEADER_BYTES = 32;

    void Initialize() override;
    void BlockNumTranslate(u32 blk, u32 phys[MAX_SOCKET_NUM]) override;
    u32 NumBlocksProgGet() override { return m_bmp_log_blk + 2; }
    u32 NumBlocksReadGet() override { return m_bmp_log_blk; }
    u32 NumWordsProgPerPageGet(u32 blk, u32 page) override;
    u32 NumWordsReadPerPageGet(u32 blk, u32 page) override;
    void PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM],
                     ImagePageInfo& img) override;
    bool BadBlocksReadNotify() override;
    void NewImageDataNotify() override {}
    bool HasSpecialBBmark() override { return m_dev_word_size == 2; }
    u16* GetSpecialBBmark() override { return m_special_bbmark.Codes(); }

    // Builds every socket's map, replacements and both pages; true when a
    // failure report left no socket.
    virtual bool BMPBufferGenerate();
    // Fills socket s's map and its list's replacements; the upper block of
    // the block-map pair, or 0 (with the event-log line posted) when the
    // socket cannot be served.
    virtual u32 BlockMapGenerate(int socket, u32* map, bool from_top);

    u32 m_usRBAStartNo = 0;
    u32 m_usRBABlkAmount = 0;
    u32 m_usUBAStartNo = 0;
    u32 m_bmp_log_blk = 0;
    u32 m_bmp_buf_bytes = 0;
    SocketPageBuffers m_bmp_buf[2];  // copy 0 and copy 1 of each socket
    SocketPageBuffers m_ff_page;     // [0]: one all-0xFF page for every socket
    SpecialMarkArray m_special_bbmark;
    u32 m_bmp_phys_blk[MAX_SOCKET_NUM] = {};
    // Sockets whose map was built by the latest reading; the others are out
    // of the job and their blocks translate to none.
    bool m_mapped[MAX_SOCKET_NUM] = {};

protected:
    // A variant's spare bytes of a block-map page as it is handed out (the
    // socket's own copy, written again each time); none by default.
    virtual void BmpSpareWrite(u8* page) const;
    // Map entries of one page: (main-area bytes - 32) / 4.
    u32 MapEntries() const { return (m_mainarea_sz_bytes - HEADER_BYTES) / 4; }
    // Steps shared by the variants' Initialize: the listed counts cleared,
    // the page buffers, the RBA of m_blk_bad_max blocks at the top with its
    // checks, and the two block-map blocks selected (select false: left to
    // the caller, with BmpBlocksSelect).
    void LayoutInitialize(u16 line, bool select = true);
    void BmpBlocksSelect();
    // The mark array of a 16-bit device.
    void MarkArrayBuild();
    // "Max user data size = %d bytes".
    void UserSizePost();
    // The event-log line, then the READ failure report; noneLeft is set when
    // the host answers that no socket is left.
    void SocketFail(u32 s, const char* line, bool& noneLeft);
    // The two limit checks of the map (reserve and page capacity); true when
    // the socket failed one.
    bool LimitsCheck(u32 s, bool& noneLeft);
    // The block-size field: the block-size code with its parity bit.
    u32 BlockSizeField() const;
    // Both copies of socket s's page: the header with these three field
    // values (parity bits already in), the map, the spare area 0xFF, byte
    // pairs swapped on a 16-bit bus.
    void BmpPagesWrite(u32 s, u32 rbaStart, u32 blockSize, u32 rbaCount, const u32* map);
    // The sequential map of the variants: the pair below the top run of bad
    // blocks, then the replacements of the bad blocks from fsStart below the
    // RBA start, one after another downward (a bad block at the RBA start
    // takes a candidate but no entry). Replacement entries hold the
    // block (or, fsRelative, the block - fsStart with an odd-parity bit 31).
    // 0 (line posted) when the pair or a replacement would fall below the
    // RBA start, else the upper block of the pair.
    u32 SequentialMapBuild(u32 s, u32* map, u32 fsStart, bool fsRelative);
    // Every socket not skipped: the limit checks, its map from mapBuild
    // (the upper block of the pair, 0 = the socket cannot be served), both
    // pages with these header values; the sockets that fail are reported.
    // true when a report left no socket.
    bool PagesBuild(u32 rbaField, u32 countField, const bool* skip,
                    const std::function<u32(u32, u32*)>& mapBuild);
    // Socket s's map all free and its replacements cleared.
    void MapStart(u32 s, u32* map);
};

#endif
