// What the reserved-block-area schemes share: the start of their Initialize
// with the layout checks of bbm/RbaLayout.h, the hand-out of replacement
// blocks from the top of a reserve downward, and one host buffer for a page
// that is the same on every socket.
#ifndef SCHEMES_TABLE_RESERVED_AREA_H
#define SCHEMES_TABLE_RESERVED_AREA_H

#include "bbm/BadBlockMgr.h"
#include "bbm/RbaLayout.h"
#include "bbm/SchemeKit.h"
#include "nand_types.h"

// The start of Initialize of the fixed reserved-area layouts: the layout
// lines to the event log, the layout checks (a reserve that starts at or
// beyond the device end is refused before its computed size has wrapped),
// the bad-block maximum cut to the reserve's size, then the base
// Initialize. true = the layout passed.
bool RbaInitialize(BadBlockMgr& owner, u32 rbaStart, u32 rbaSize, u32 ubaStart, u16 line);

// A table that lives in block 0 reports a bad block 0 of socket s itself;
// the host's answer is not used.
void RbaBlockZeroReport(BadBlockMgr& owner, u32 s);

// The hand-out of replacements from the top of a reserve downward, for one
// socket's ascending list: the entries below `take_below`, in list order,
// each get the next block from `top` down that the socket does not list;
// every listed block stepped over is counted. A new entry is served only
// while the next block is at least `walk_floor`; a block below `lowest` is
// never handed out. Entries at or above `take_below` keep their replacement.
struct TopDownWalk {
    u32 top;
    u32 walk_floor;
    u32 lowest;
    u32 take_below;
};
struct TopDownResult {
    u32 passed;    // listed blocks stepped over
    u32 assigned;  // entries served
    u32 next;      // the next block the walk would hand out
    // Every entry below `take_below` was served with a block no lower than
    // `lowest`.
    bool complete;
};
TopDownResult ReplaceFromTop(BadBlockMgr& owner, u32 s, const TopDownWalk& walk);

// A socket that this layout cannot serve: the line goes to the event log and
// the socket is reported to the host with `MisCompare` (operation READ, data
// `data`). true = the host answered that no socket is left.
bool RbaSocketFail(BadBlockMgr& owner, u32 s, const char* line, u16 data = 1);

// One buffer from the host, given back in the destructor.
class HostBuffer {
public:
    HostBuffer() = default;
    HostBuffer(const HostBuffer&) = delete;
    HostBuffer& operator=(const HostBuffer&) = delete;
    ~HostBuffer() { Release(); }

    // Makes the buffer when it is missing, `bytes` long, filled with `fill`;
    // a kept buffer stays as it is. No memory is error 553 with `message`
    // naming the owner's file; false then.
    bool Alloc(BadBlockMgr& owner, u32 bytes, u16 line, const char* message, u8 fill);
    void Release();
    bool Ready() const { return m_buf != nullptr; }
    u8* Data() const { return m_buf; }

private:
    FlashProgAPI* m_api = nullptr;
    u8* m_buf = nullptr;
};

// The table of the fixed layouts (RBAVYX14, RBAVYX22, RBAVYX25): a header
// of three words, then the block and the replacement of each entry below
// the reserve.
struct RBABBTHeader {
    u32 dwSignature;
    u32 dwBadBlkCnt;
    u32 dwReDirectBlkIdx;
};

// The replacements of socket s in a fixed layout: a bad block 0 reported,
// every entry's replacement cleared, then the entries below rbaStart served
// from the device's last block down to rbaStart. The header gets the
// signature and the block the walk would hand out next; its count is the
// layout's own.
TopDownResult RbaTableReplace(BadBlockMgr& owner, u32 s, u32 rbaStart, u32 signature,
                              RBABBTHeader& h);

// Word i of the table: the header's three words, then per entry its block
// and its replacement.
u32 RbaTableWord(const RBABBTHeader& h, const BadBlockMgr::BadBlkTable* list, u32 i);
enum : u32 { RBA_TABLE_HEADER_BYTES = 12, RBA_TABLE_ENTRY_BYTES = 8 };
// The words of a table of n entries.
inline u32 RbaTableWords(u32 n)
{
    return (RBA_TABLE_HEADER_BYTES + RBA_TABLE_ENTRY_BYTES * n) / 4;
}

// The frame of the reserved-area table schemes (RBAVYX14, RBAVYX25,
// TOVAREK): every socket's map and table page, rebuilt after every bad-block
// reading that leaves sockets once Initialize has passed the layout.
class RbaTableScheme : public BadBlockMgr {
public:
    using BadBlockMgr::BadBlockMgr;

    void BlockNumTranslate(u32 blk, u32 phys[MAX_SOCKET_NUM]) override
    {
        dwBlockMap.Lookup(blk, phys);
    }
    u32 NumBlocksReadGet() override { return NumBlocksProgGet(); }
    bool BadBlocksReadNotify() override;

    // Every socket's replacements and map, then its table page.
    virtual void MapBlocks() = 0;
    virtual void BMPBufferGenerate() = 0;

    u32 m_usRBAStart = 0;
    u32 m_usRBABlkAmount = 0;
    u32 m_usUBAStartNo = 0;
    SocketPageBuffers m_bbt_page_p;
    SocketBlockMap dwBlockMap;

protected:
    // The checks of the bad-block reading; true = no socket is left.
    virtual bool ReadChecks() { return BadBlockMgr::BadBlocksReadNotify(); }
    // The longest table, a header and one entry for each bad block a socket
    // may list, must fit `room` bytes of the table page; then the maps and
    // the table pages, filled with `fill`. false = reported.
    bool TableBuffersAlloc(u32 headerBytes, u32 entryBytes, u32 room, u8 fill, u16 line);

    bool m_layout_ok = false;
};

// The frame of the fixed layouts (RBAVYX14, RBAVYX22, RBAVYX25): logical
// block b on block b + m_usUBAStartNo or on that block's replacement from
// the reserve, and table blocks whose page 0 is each socket's own table
// page and every other page the one bank page for all.
class RbaFixedTableScheme : public RbaTableScheme {
public:
    using RbaTableScheme::RbaTableScheme;

    void PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM],
                     ImagePageInfo& img) override;

    RBABBTHeader m_stBadBlkInfo[MAX_SOCKET_NUM] = {};
    HostBuffer m_PBankpage;

protected:
    virtual bool TableBlock(u32 blk) const = 0;
    // The bank page as it is made, its bytes 0x00.
    virtual void BankPageMake(u8* page) = 0;
    // The maps and table pages for the longest table in `room` bytes of the
    // table page (TableBuffersAlloc), then the bank page when it is missing
    // (no memory for it is error 553 with `bankMessage`). false = reported.
    bool FixedBuffersAlloc(u32 room, const char* bankMessage, u16 line);
    // Socket s's replacements (RbaTableReplace with `signature`), the
    // table's count (the listed blocks 0..countLast and those the walk
    // stepped over) and its map of the user area; a bad user block the
    // reserve could not serve lands nowhere, and the socket fails.
    void UserAreaMap(u32 s, u32 signature, u32 countLast);
};

#endif
