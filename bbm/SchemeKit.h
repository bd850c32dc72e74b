// The scheme kit's per-socket blocks: what many schemes own once per socket
// (a block map, a page buffer) and the special bad-block mark array. Each is
// a member of the scheme that uses it, takes its memory from the host and
// gives it back in its own destructor, so a shell's destructor line comes
// first and the base's last. Nothing is copied.
#ifndef BBM_SCHEME_KIT_H
#define BBM_SCHEME_KIT_H

#include "bbm/BadBlockMgr.h"
#include "frame/LM_Phapi.h"
#include "nand_types.h"

// Per-socket block map: one table per socket of one u32 per block, logical
// block to physical block, NO_BLOCK = no physical block on that socket.
class SocketBlockMap {
public:
    static constexpr u32 NO_BLOCK = 0xFFFFFFFFu;

    SocketBlockMap() = default;
    SocketBlockMap(const SocketBlockMap&) = delete;
    SocketBlockMap& operator=(const SocketBlockMap&) = delete;
    ~SocketBlockMap() { Release(); }

    // Makes the tables that are missing, `blocks` entries each, every entry
    // NO_BLOCK; kept tables stay as they are. No memory is error 553
    // "No memory for the block map" naming the owner's file; false then.
    bool Alloc(BadBlockMgr& owner, u32 blocks, u16 line);
    void Release();
    bool Ready() const;
    u32 Blocks() const { return m_blocks; }
    // Every entry of socket s back to NO_BLOCK.
    void Clear(u32 s);
    // NO_BLOCK for a block outside the table or a socket without one.
    u32 Get(u32 s, u32 logical) const;
    // Ignored outside the table.
    void Set(u32 s, u32 logical, u32 phys);
    // phys[s] = Get(s, logical) for every socket.
    void Lookup(u32 logical, u32 phys[MAX_SOCKET_NUM]) const;
    // Every socket's table cleared, then logical blocks 0..blocks - 1 on the
    // owner's skip rule from block 0 (NO_BLOCK where it runs off the device).
    void SkipRuleBuild(const BadBlockMgr& owner, u32 blocks);
    // Socket s's table (null until made), for walks that fill it in place.
    u32* Table(u32 s) const { return s < MAX_SOCKET_NUM ? m_map[s] : nullptr; }
    u32* const* Tables() const { return m_map; }

private:
    FlashProgAPI* m_api = nullptr;
    u32* m_map[MAX_SOCKET_NUM] = {};
    u32 m_blocks = 0;
};

// One page buffer per socket, for the pages a scheme generates per socket
// (DATA_MODE_PER_DUT).
class SocketPageBuffers {
public:
    SocketPageBuffers() = default;
    SocketPageBuffers(const SocketPageBuffers&) = delete;
    SocketPageBuffers& operator=(const SocketPageBuffers&) = delete;
    ~SocketPageBuffers() { Release(); }

    // Makes the missing buffers of `bytes` bytes each, filled with `fill`.
    // No memory is error 553 with `message` naming the owner's file; false
    // then.
    bool Alloc(BadBlockMgr& owner, u32 bytes, u16 line,
               const char* message = "No memory for the page buffers", u8 fill = 0xFF);
    void Release();
    bool Ready() const;
    u32 Bytes() const { return m_bytes; }
    u8* operator[](u32 s) const { return s < MAX_SOCKET_NUM ? m_buf[s] : nullptr; }

private:
    FlashProgAPI* m_api = nullptr;
    u8* m_buf[MAX_SOCKET_NUM] = {};
    u32 m_bytes = 0;
};

// One entry of a mark-array description: the code of one spare word.
struct MarkCode {
    u32 offset;  // spare bus word
    u16 code;    // BBMARK_CODE_E
};

// The special bad-block mark array (GetSpecialBBmark): built once from a
// small table, every other word BBMARK_SKIP and the last one BBMARK_END.
class SpecialMarkArray {
public:
    SpecialMarkArray() = default;
    SpecialMarkArray(const SpecialMarkArray&) = delete;
    SpecialMarkArray& operator=(const SpecialMarkArray&) = delete;
    ~SpecialMarkArray() { Release(); }

    // `entries` codes in host memory: every code BBMARK_SKIP, the last BBMARK_END, then the table's
    // codes in table order (a table entry may place the end code earlier, or overwrite the last
    // one). Offsets at or beyond `entries` are ignored. Nothing happens once built. No memory is
    // error 553 "No memory for the bad block mark array" naming the owner's file; false then.
    bool Build(BadBlockMgr& owner, u32 entries, const MarkCode* table, u32 count, u16 line);
    void Release();
    bool Built() const { return m_codes != nullptr; }
    u16* Codes() const { return m_codes; }
    u32 Entries() const { return m_entries; }

private:
    FlashProgAPI* m_api = nullptr;
    u16* m_codes = nullptr;
    u32 m_entries = 0;
};

// The mark settings: "Special BB Mark Valid", "Bad Block Marker Offset" and
// "Bad Block Mark Masks" (each 0 when not given).
struct MarkSettings {
    u32 valid = 0, offset = 0, masks = 0;
};
// The three mark settings, the bus width (553 widthText when neither 8 nor
// 16 bits) and the offset against an array of `entries` codes, whose last
// entry must stay the end code; false = reported.
bool MarkSettingsRead(BadBlockMgr& owner, u32 entries, MarkSettings& m, const char* widthText);
// The code of the mark words: the low byte on x8; on x16 the whole word, or
// with a valid special mark by "Bad Block Mark Masks" 1 or 2 the low or the
// high byte.
u16 MarkCodeOf(const BadBlockMgr& owner, const MarkSettings& m);
// The array of `entries` codes from the mark settings, once: spare word 0
// (and word 5 on 512-byte pages) and, with "Special BB Mark Valid", the word
// at "Bad Block Marker Offset" too, each with MarkCodeOf's code.
void SettingsMarkArrayBuild(BadBlockMgr& owner, SpecialMarkArray& codes, u32 entries);

// A socket that has failed gets no page of its own: with per-socket data,
// the entry of every socket the host no longer drives (a failure report
// dropped it, or it holds no device) becomes null. Gang data is left as it
// is.
void FailedSocketsNoPage(BadBlockMgr::DATA_MODE_E mode, u8* data[MAX_SOCKET_NUM]);

// A table page as the engine hands it to BB_TableAnalyzeResult (one 16-bit
// value per bus word) back into the bytes the device holds: on an 8-bit bus
// the low byte of each value, on a 16-bit bus (word_bytes 2) each word high
// byte first. `count` words give count x word_bytes bytes.
void TableWordsToBytes(const u16* words, u32 count, u32 word_bytes, u8* out);

#endif
