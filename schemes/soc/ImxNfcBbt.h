// The i.MX NAND flash controller's bad-block table: the Hamming codes of
// its header, the table page and the strict partition map it stands on.
//
// The table page carries, in its main area, each socket's two-bit table
// (FlashBbtCodecs: 00 = bad) over the first T = main words / 4 bytes, then
// the signature ("Bbt0" or "1tbB"), version 0x01 and 0xFF at byte T, the
// code of bytes 0..511 at T + 6..T + 8 and the code of the signature's
// first three bytes at T + 9..T + 10, least significant byte first.
#ifndef SCHEMES_SOC_IMX_NFC_BBT_H
#define SCHEMES_SOC_IMX_NFC_BBT_H

#include <memory>

#include "schemes/multipartition/StrictPartitionMap.h"

// bits[k] = bit k of c (k = 0..7), bits[8] = the XOR of the eight.
void parity_code(u8 c, u8 bits[9]);
// The inverted line-and-column code of a 512-byte block: bits 0..15 the
// line parities LP(t, 0), LP(t, 1) of index bits t = 1..8, bits 16..21 the
// column parities CP0..CP5, bits 22 and 23 LP(0, 0) and LP(0, 1).
u32 make_ecc_512byte(const u8* data);
// The same code of three bytes: bit 0 LP(1, 0), bit 1 LP(1, 1), bits 2..7
// CP0..CP5, bit 8 LP(0, 0), bit 9 LP(0, 1).
u32 make_ecc_3byte(const u8* data);
// A sector's five code bytes: the code of the 512 bytes at data, then that
// of the three at cover, each value least significant byte first.
void ImxSectorCodeWrite(const u8* data, const u8* cover, u8 code[5]);

class ImxNfcBbtMap : public StrictPartitionMap {
public:
    using StrictPartitionMap::StrictPartitionMap;

    void Initialize() override;
    bool BadBlocksReadNotify() override;
    void PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM],
                     ImagePageInfo& img) override;
    int BB_InitialHandleBBMark() override;
    int BB_TableQueryPage(int i, int& blk, int& page) override;
    int BB_TableGetNumPages() override { return 4; }
    int BB_TableAnalyzeResult(int i, u16** pages) override;
    bool BB_GetBadBlockInfo(u8* info) override;

    // Read back: the page index of the last table found in this scan (-1
    // none), the block each socket found one in (0 none), and per block the
    // sockets whose tables mark it bad.
    int m_bbt_found_idx = -1;
    u32 m_bbt_found_blk[MAX_SOCKET_NUM] = {};
    std::unique_ptr<u8[]> m_bad_map;
    SocketPageBuffers m_page_buf;
    u32 m_alg_debug = 0;

protected:
    const char* BlockSettingName() const override { return "Debug Messages in Eventlog"; }
    u32 BlockSettingDefault() const override { return 0; }
    // The two %s of the build line.
    virtual const char* BannerFormat() const = 0;
    // Socket s's table page for the table in logical block blk (signature
    // sig) into its page buffer, over the bytes already there.
    void TablePageBuild(u32 s, const char* sig);
    // The read-back accepts this header for socket s.
    virtual bool HeaderAccepted(u32 s, const u8* at) const;
    // Table blocks placed outside the partitions, after the partitions are
    // mapped; true = no socket is left.
    virtual bool TableBlocksMap() { return false; }
    u32 TableBytes() const { return m_page_size / 4; }

    // Read back: socket s's page as the engine read it (one bus word per
    // entry) into its page buffer; false when the socket has none.
    bool TablePageRead(u32 s, const u16* words);
    // Where the header and table byte j lie in a page read back.
    virtual u32 HeaderOffset() const { return TableBytes(); }
    virtual u32 TableByteOffset(u32 j) const { return j; }
    // Socket s's page read from block blk (page index i) when its header is
    // accepted: the blocks its table marks bad go to m_bad_map, a mark on
    // its own block to OwnBlockMarked. false = no table there.
    bool TableTake(u32 s, u32 blk, int i);
    // Socket s's table block in the last partition p, written in place:
    // its highest good block above Start takes logical block D - 1. The
    // socket fails when there is none or when it is one of the image
    // blocks imageFirst .. imageEnd - 1 (other than D - 1 itself). true,
    // as InPlaceMap.
    bool TableBlockInPlaceMap(u32 s, u32 p, u32 imageFirst, u32 imageEnd);
    // Before page index i of a scan is read: its log line and the debug
    // setting read again; after socket s's page of block blk was read
    // (nothing unless a scheme writes a line).
    virtual void TableScanStep(int i);
    virtual void PageReadLog(u32 /*s*/, u32 /*blk*/, int /*i*/, u16 /*active*/) {}
    // The line of a table found on socket s.
    virtual void TableFoundLog(u32 s, u32 blk, int i);
    // The table of socket s read from block blk marks blk itself (table
    // byte j): by the debug setting, logical block D - 1 leaves or joins
    // the erase and program selections.
    virtual void OwnBlockMarked(u32 s, u32 blk, int i, u32 j);
    // That rule at the debug level `debug` (0: nothing, 1: out, above:
    // in), its line with `where` after the page index.
    void OwnBlockSelect(u32 debug, u32 s, u32 blk, int i, const char* where);
    // The event-log line, then logical block D - 1 into (enable) or out of
    // the erase and program selections; committed.
    void TableBlockSelect(bool enable, const char* line);
    // The table block, logical D - 1, as the one block programmed before
    // the image (i = 0): its blocks in blk and the line of `format` (%d
    // the block); -1 for any other i.
    int TableBlockPreProg(u32 i, u32* blk, const char* format);
};

#endif
