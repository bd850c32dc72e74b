// What the reserved-block-area schemes share: the start of their Initialize
// with the layout checks of bbm/RbaLayout.h, the hand-out of replacement
// blocks from the top of a reserve downward, and one host buffer for a page
// that is the same on every socket.
#ifndef SCHEMES_TABLE_RESERVED_AREA_H
#define SCHEMES_TABLE_RESERVED_AREA_H

#include "bbm/BadBlockMgr.h"
#include "bbm/RbaLayout.h"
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

#endif
