// "Samsung PocketMory Filesystem": a device laid out as seven areas of
// blocks for the PocketMory flash file system. The gaps between the areas
// are not programmed; each logical block goes to the same block except in
// four areas (area 2 onto its good blocks, good block pairs in area 3,
// replacements from the reserve area 6 for bad blocks of areas 4 and 7, the
// first good context block of area 5); per socket a VFL context (bad-block
// count, replacement list, bitmap, context-block flags) goes into a context
// page and a flags page with BCH-coded spare bytes. Image pages that are
// all 0xFF are not programmed. A reserve or context block that takes
// another block's data has to be erased in the image, or that socket fails.
#include <cstdio>
#include <cstring>
#include <vector>

#include "bbm/SchemeKit.h"
#include "platform/Runtime.h"
#include "schemes/samsung/SamsungSectorEcc.h"

namespace {
const u32 kAreas = 7;
const u32 kCxtBytes = 2012;
const u32 kListEntries = 800;
const u32 kBitmapBytes = 256;
const u32 kFlags = 4;
const u32 kFlagsPage = 126;

void Put16(u8* p, u32 v)
{
    p[0] = static_cast<u8>(v);
    p[1] = static_cast<u8>(v >> 8);
}
void Put32(u8* p, u32 v)
{
    Put16(p, v);
    Put16(p + 2, v >> 16);
}
}  // namespace

class BBMgr_SAMSUNG_Pocketmory : public BadBlockMgr {
    BB_SCHEME_OWN_DTOR(BBMgr_SAMSUNG_Pocketmory, BadBlockMgr, 0x6F);

public:
    ~BBMgr_SAMSUNG_Pocketmory() override { SchemeDtorLine("BBMgr_SAMSUNG_Pocketmory"); }
    BB_MAP_OPERATIONS;
    bool BadBlocksReadNotify() override;

    // The VFL context of one socket, in the order of the context page.
    struct Context {
        u32 cxt_index;
        u32 count;
        u32 adjusted;
        u16 list[kListEntries];
        u8 bitmap[kBitmapBytes];
        u8 flags[kFlags];
    };

    u32 m_dwPad[kAreas] = {};
    u32 m_start[kAreas] = {}, m_end[kAreas] = {}, m_length[kAreas] = {}, m_option[kAreas] = {};
    u32 m_pair = 1;  // P
    SocketBlockMap m_map;
    SocketPageBuffers m_page;
    Context m_cxt[MAX_SOCKET_NUM] = {};

private:
    u32 Start(u32 n) const { return m_start[n - 1]; }
    u32 End(u32 n) const { return m_end[n - 1]; }
    u32 Length(u32 n) const { return m_length[n - 1]; }
    void SettingInvalid(const char* what, u32 n, u16 line);
    void LayoutCheck();
    void MakeVFLCxtLs(u32 s);
    // false when the socket's layout lands on a listed bad block.
    bool MapBlocks(u32 s, bool& noneLeft);
    void Fail(u32 s, const char* format, bool& noneLeft);
    bool ImageBlockBlank(u32 blk, u8* buf);
    bool PlacementResolve(u32 s, bool& noneLeft);
    void ContextPage(u32 s, u8* page) const;
};

void BBMgr_SAMSUNG_Pocketmory::BlockNumTranslate(u32 blk, u32 phys[MAX_SOCKET_NUM])
{
    m_map.Lookup(blk, phys);
}

u32 BBMgr_SAMSUNG_Pocketmory::NumBlocksProgGet()
{
    return m_img_blocks;
}

void BBMgr_SAMSUNG_Pocketmory::SettingInvalid(const char* what, u32 n, u16 line)
{
    char text[96];
    std::snprintf(text, sizeof text, "Invalid setting for \"PocketMory %d %s\"",
                  static_cast<int>(n), what);
    SchemeError(ERR_GENERAL, line, text);
}

// What the context and the maps index with the settings: ascending areas,
// the reserve and the context area within the context's lists, every used
// block inside the device and the bitmap.
void BBMgr_SAMSUNG_Pocketmory::LayoutCheck()
{
    const u32 D = m_dev_blocks;
    // One bank: the layouts of several banks do not agree between the maps
    // and the contexts.
    if ((m_option[0] >> 24) != 0) {
        SettingInvalid("Option", 1, __LINE__);
        return;
    }
    for (u32 n = 2; n <= 6; ++n) {
        if (static_cast<u64>(Start(n - 1)) + Length(n - 1) > Start(n)) {
            SettingInvalid("Start", n, __LINE__);
            return;
        }
    }
    if (Start(6) > Start(7) || Start(7) - Start(6) > kListEntries) {
        SettingInvalid("Start", 7, __LINE__);
        return;
    }
    if (Start(5) >= Start(6) || Start(6) - Start(5) > 2 * kFlags) {
        SettingInvalid("Start", 6, __LINE__);
        return;
    }
    if (End(7) >= D || End(7) >= 8 * 8 * kBitmapBytes ||
        static_cast<u64>(Start(7)) + Length(7) > static_cast<u64>(End(7)) + 1 ||
        Start(7) + Length(7) + 2 > D) {
        SettingInvalid("End", 7, __LINE__);
        return;
    }
    if (End(2) >= Start(3) || End(2) < Start(2) || Length(2) > End(2) - Start(2) + 1) {
        SettingInvalid("End", 2, __LINE__);
        return;
    }
    if (Start(4) + Length(4) + 2 > Start(5)) {
        SettingInvalid("Length", 4, __LINE__);
        return;
    }
    if (Start(3) + Length(3) + 2 > Start(4)) {
        SettingInvalid("Length", 3, __LINE__);
        return;
    }
    if (End(4) >= D || End(6) >= D || End(6) < Start(6)) {
        SettingInvalid("End", End(4) >= D ? 4 : 6, __LINE__);
        return;
    }
}

void BBMgr_SAMSUNG_Pocketmory::Initialize()
{
    dbgprintf("BBMgr_SAMSUNG_Pocketmory: Initialize\n");
    BadBlockMgr::Initialize();
    static const char* const kWhat[4] = {" Start", " End", " Length", " Option"};
    u32* const values[4] = {m_start, m_end, m_length, m_option};
    for (u32 n = 0; n < kAreas; ++n) {
        for (u32 w = 0; w < 4; ++w) {
            char name[40];
            std::snprintf(name, sizeof name, "PocketMory %d%s", static_cast<int>(n + 1), kWhat[w]);
            RequiredSettingGet(name, &values[w][n], __LINE__);
        }
        if (m_end[n] > m_dev_blocks && m_end[n] != 0xFFFFFFFFu) {
            SchemeError(ERR_GENERAL, __LINE__, "Partition End Address exceeds device size.");
            return;
        }
    }
    const u32 main = m_mainarea_sz_bytes;
    if (!((main == 2048 && m_spare_sz_bytes >= 64) || (main == 4096 && m_spare_sz_bytes >= 104))) {
        SchemeError(ERR_LAYOUT, __LINE__, "Unsupported page geometry");
        return;
    }
    LayoutCheck();
    m_pair = (m_option[0] >> 16 & 0xF) != 0 ? 2 : 1;
    dbgprintf("m_dwTotBankNum = %d\n", 1);
    for (u32 n = kAreas; n >= 1; --n) {
        u32 first = 0, last = 0;  // removed: first .. last - 1
        if (n == 1) {
            m_dwPad[0] = Start(1);
            last = Start(1);
        } else if (n <= 6) {
            m_dwPad[n - 1] = Start(n) - (Start(n - 1) + Length(n - 1));
            first = Start(n) - m_dwPad[n - 1];
            last = Start(n);
        } else {
            m_dwPad[6] = End(7) - (Start(7) + Length(7)) + 1;
            first = Start(7) + Length(7);
            last = End(7) + 1;
        }
        dbgprintf("dwBankCnt = %d, dwStart = %d, m_dwPad[%d] = %d\n", 0, 0, static_cast<int>(n - 1),
                  static_cast<int>(m_dwPad[n - 1]));
        for (u32 b = first; b < last; ++b)
            m_api_p->BlockSelectSet(1, b, 0);
        m_api_p->BlockSelectSet(1, Start(5), 1);
        m_api_p->BlockSelectSet(1, 0, 1);
    }
    m_api_p->BlockSelectCommit();
    if (!m_map.Alloc(*this, m_dev_blocks, __LINE__) ||
        !m_page.Alloc(*this, m_page_buf_sz_bytes, __LINE__))
        return;
}

void BBMgr_SAMSUNG_Pocketmory::MakeVFLCxtLs(u32 s)
{
    Context& v = m_cxt[s];
    std::memset(v.list, 0, sizeof v.list);
    std::memset(v.bitmap, 0xFF, sizeof v.bitmap);
    v.count = 0;
    v.cxt_index = 3;
    for (u32 l = Start(6); l < Start(7); ++l) {
        const bool bad = IsListedBad(s, l);
        v.count += bad;
        v.list[l - Start(6)] = bad ? 0xFFFF : 0;
    }
    u32 n = 0;
    auto listBad = [&](u32 m) {
        if (!IsListedBad(s, m))
            return;
        ++v.count;
        if (n < kListEntries)
            v.list[n++] = static_cast<u16>(m);
        v.bitmap[m / 64] &= static_cast<u8>(~(0x80u >> (m / 8 % 8)));
    };
    for (u32 m = Start(4); m < Start(5); ++m)
        listBad(m);
    for (u32 k = 0; k < kFlags; ++k)
        v.flags[k] = 0;
    for (u32 u = Start(5); u < Start(6); u += m_pair) {
        const bool bad = IsListedBad(s, u);
        v.flags[(u - Start(5)) / 2] = bad ? 1 : 0;
        v.count += bad;
    }
    for (u32 m = Start(7); m < m_dev_blocks; ++m)
        listBad(m);
    v.adjusted = m_pair == 2 ? v.count - v.count / 2 : v.count;
}

void BBMgr_SAMSUNG_Pocketmory::Fail(u32 s, const char* format, bool& noneLeft)
{
    char text[80];
    std::snprintf(text, sizeof text, format, static_cast<int>(SocketNumChange(s + 1)));
    if (SocketFailReport(s, text))
        noneLeft = true;
}

bool BBMgr_SAMSUNG_Pocketmory::MapBlocks(u32 s, bool& noneLeft)
{
    const Context& v = m_cxt[s];
    for (u32 k = 0; k < m_dev_blocks; ++k)
        m_map.Set(s, k, k);
    if (ListedBadCount(s, Start(2), End(2)) > End(2) - Start(2) - Length(2) + 1)
        Fail(s, "Not enough blocks in TOC on DUT%d \n", noneLeft);
    const u32 r = ListedBadCount(s, Start(4), End(4)) + ListedBadCount(s, Start(7), End(7));
    if (r > End(6) - Start(6))
        Fail(s, "Not enough blocks in VFS reserved area on DUT%d \n", noneLeft);
    // Area 2: its logical blocks in order onto its good blocks.
    u32 m = Start(2);
    for (u32 i = 0; i < Length(2); ++i, ++m) {
        while (m <= End(2) && IsListedBad(s, m))
            ++m;
        m_map.Set(s, Start(2) + i, m <= End(2) ? m : SocketBlockMap::NO_BLOCK);
    }
    // Area 3: good pairs packed from its start.
    u32 j = Start(3);
    for (u32 k = Start(3); k <= Start(3) + Length(3); k += 2) {
        if (!IsListedBad(s, k) && !IsListedBad(s, k + 1)) {
            m_map.Set(s, j, k);
            m_map.Set(s, j + 1, k + 1);
            j += 2;
        }
    }
    // Areas 4 and 7: a bad block goes to the reserve block of its entry in
    // the replacement list.
    bool landsBad = false;
    for (const u32 n : {4u, 7u}) {
        for (u32 x = Start(n); x <= Start(n) + Length(n) + 1; ++x) {
            // Pairs k, k + 1 for k = Start .. Start + Length.
            if (!IsListedBad(s, x) || (x - Start(n)) / 2 * 2 > Length(n))
                continue;
            u32 p = x;
            for (u32 u = 0; u < kListEntries; ++u) {
                if (v.list[u] == x) {
                    p = Start(6) + u;
                    break;
                }
            }
            landsBad = landsBad || IsListedBad(s, p);
            m_map.Set(s, x, p);
        }
    }
    // Area 5: the first good context block.
    u32 a = 0;
    while (a < kFlags && v.flags[a] != 0)
        ++a;
    if (a < kFlags) {
        m_cxt[s].cxt_index = (a + 3) % 4;
        m_map.Set(s, Start(5), Start(5) + a);
    }
    return !landsBad && !IsListedBad(s, m_map.Get(s, Start(5)));
}

// Every page of image block blk all 0xFF (or past the image's end), so
// that none of it is programmed. The blocks with generated pages never are.
bool BBMgr_SAMSUNG_Pocketmory::ImageBlockBlank(u32 blk, u8* buf)
{
    if (blk == Start(5) || (blk == 0 && m_pages_per_blk > kFlagsPage))
        return false;
    for (u32 pg = 0; pg < m_pages_per_blk; ++pg) {
        const u64 at = (static_cast<u64>(blk) * m_pages_per_blk + pg) * m_page_sz_bytes;
        if (at > 0xFFFFFFFFu)
            return false;
        void* p = buf;
        const u32 n = m_api_p->ImageBufGet(static_cast<u32>(at), &p, m_page_buf_sz_bytes);
        for (u32 k = 0; k < n; ++k)
            if (buf[k] != 0xFF)
                return false;
    }
    return true;
}

// The reserve blocks and the other context blocks are programmed from the
// image on their own numbers too, so a reserve block that replaces a bad
// block, or the context block taken after a bad first one, may also be the
// place of a programmed logical block, and a bad reserve block that of its
// own. Where that block's image is erased nothing of it is lost and it gets
// no block on this socket; otherwise the two would be programmed over each
// other, or the data would go to a bad block, and the socket fails.
bool BBMgr_SAMSUNG_Pocketmory::PlacementResolve(u32 s, bool& noneLeft)
{
    const u32 D = m_dev_blocks;
    const u32 count = m_img_blocks < D ? m_img_blocks : D;
    std::vector<u32> owner(D, SocketBlockMap::NO_BLOCK);
    for (u32 lb = 0; lb < count; ++lb) {
        const u32 p = m_map.Get(s, lb);
        if (p >= D || !m_api_p->BlockSelectedGet(1, lb))
            continue;
        const u32 other = owner[p];
        if (other == SocketBlockMap::NO_BLOCK && !IsListedBad(s, p)) {
            owner[p] = lb;
            continue;
        }
        // Of two on one block, the one that stayed on its own number gives
        // way first.
        const u32 first = other == p ? other : lb;
        const u32 second = first == lb ? other : lb;
        u32 dropped = SocketBlockMap::NO_BLOCK;
        if (ImageBlockBlank(first, m_page[s]))
            dropped = first;
        else if (second != SocketBlockMap::NO_BLOCK && ImageBlockBlank(second, m_page[s]))
            dropped = second;
        if (dropped != SocketBlockMap::NO_BLOCK) {
            m_map.Set(s, dropped, SocketBlockMap::NO_BLOCK);
            owner[p] = dropped == first ? second : first;
            continue;
        }
        char text[96];
        const int dut = static_cast<int>(SocketNumChange(s + 1));
        if (other == SocketBlockMap::NO_BLOCK)
            std::snprintf(text, sizeof text,
                          "Block %d of the image lands on bad block %d on DUT%d \n",
                          static_cast<int>(lb), static_cast<int>(p), dut);
        else
            std::snprintf(text, sizeof text,
                          "Blocks %d and %d of the image both land on block %d on DUT%d \n",
                          static_cast<int>(other), static_cast<int>(lb), static_cast<int>(p), dut);
        if (SocketFailReport(s, text))
            noneLeft = true;
        return false;
    }
    return true;
}

bool BBMgr_SAMSUNG_Pocketmory::BadBlocksReadNotify()
{
    if (BadBlockMgr::BadBlocksReadNotify())
        return true;
    bool noneLeft = false;
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        if (!IsListedBad(s, 0))
            continue;
        char text[80];
        std::snprintf(text, sizeof text, "System block is bad, %d bad block in socket %d \n", 0,
                      static_cast<int>(SocketNumChange(s + 1)));
        if (SocketFailReport(s, text))
            noneLeft = true;
    }
    if (noneLeft)
        return true;
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        MakeVFLCxtLs(s);
        if (!MapBlocks(s, noneLeft)) {
            Fail(s, "Context or reserve block is bad on DUT%d \n", noneLeft);
            m_map.Clear(s);
        } else if (!PlacementResolve(s, noneLeft)) {
            m_map.Clear(s);
        }
    }
    return noneLeft;
}

void BBMgr_SAMSUNG_Pocketmory::ContextPage(u32 s, u8* page) const
{
    const Context& v = m_cxt[s];
    std::memset(page, 0xFF, m_page_buf_sz_bytes);
    std::memset(page, 0x00, m_mainarea_sz_bytes);
    Put32(page, 0);
    for (u32 i = 0; i < 10; ++i)
        Put16(page + 4 + 2 * i, Start(7) / m_pair + i);
    std::memset(page + 24, 0xFF, 110);
    Put16(page + 134, 0);
    Put32(page + 136, 0xFFFFFFFFu);
    Put32(page + 140, v.cxt_index);
    Put16(page + 144, v.count);
    Put16(page + 146, 0);
    Put16(page + 148, 0);
    Put16(page + 150, v.adjusted);
    for (u32 i = 0; i < kListEntries; ++i)
        Put16(page + 152 + 2 * i, v.list[i]);
    std::memcpy(page + 1752, v.bitmap, kBitmapBytes);
    std::memcpy(page + 2008, v.flags, kFlags);
    MakeSpareData(page, m_mainarea_sz_bytes, page + m_mainarea_sz_bytes, m_spare_sz_bytes, 1);
}

void BBMgr_SAMSUNG_Pocketmory::PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode,
                                           u8* data[MAX_SOCKET_NUM], ImagePageInfo& img)
{
    const bool flags = blk == 0 && page == kFlagsPage;
    const bool context = blk == Start(5) && page == 0;
    if (flags || context) {
        mode = DATA_MODE_PER_DUT;
        for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
            u8* p = m_page[s];
            if (context) {
                ContextPage(s, p);
            } else {
                std::memset(p, 0xFF, m_page_buf_sz_bytes);
                std::memcpy(p, m_cxt[s].flags, kFlags);
                MakeSpareData(p, m_mainarea_sz_bytes, p + m_mainarea_sz_bytes, m_spare_sz_bytes, 0);
            }
            data[s] = p;
        }
        FailedSocketsNoPage(mode, data);
        return;
    }
    BadBlockMgr::PageDataGet(blk, page, mode, data, img);
    const u8* p = data[0];
    if (p == nullptr)
        return;
    for (u32 k = 0; k < m_page_buf_sz_bytes; ++k)
        if (p[k] != 0xFF)
            return;
    data[0] = nullptr;
}
