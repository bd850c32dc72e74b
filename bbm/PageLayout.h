// The page-layout helper: a page a scheme generates (a table, a header, a
// map) described as data and written by one routine.
//
// A layout lists the page's fields (where, how wide, which byte order, how
// many in a row), the sector code that covers them and the 16-bit-bus swap
// rule. PageLayoutWrite puts the values in, recomputes the code of every
// sector a written field touches (plus any the caller names) and applies the
// swap rule, so the bytes on flash follow from the description alone.
#ifndef BBM_PAGE_LAYOUT_H
#define BBM_PAGE_LAYOUT_H

#include <cstring>

#include "nand_types.h"

enum FIELD_ORDER_E : u8 {
    FIELD_LE = 0,  // least significant byte first
    FIELD_BE = 1   // most significant byte first
};

// One field, or a row of `count` equal fields `stride` bytes apart.
struct PageField {
    u32 offset;  // byte of the page buffer (main area, then spare)
    u8 width;    // bytes, 1 to 4
    u8 order;    // FIELD_ORDER_E
    u32 count;   // elements (1 for a single field; 0 = none)
    u32 stride;  // bytes from one element to the next
};

// The code of each sector: sector k's `data_len` bytes at data_off + k *
// data_step, followed by the `cover_len` spare bytes at cover_off + k *
// cover_step that the code also covers, go to `encode`, whose `code_len`
// code bytes land at code_off + k * code_step.
struct SectorEccFill {
    u32 sectors;
    u32 data_off, data_step, data_len;
    u32 cover_off, cover_step, cover_len;
    u32 code_off, code_step, code_len;
    void (*encode)(const u8* in, u32 len, u8* code);
};

// When the page's two bytes of every 16-bit word are exchanged on a 16-bit
// bus (word size 2; nothing happens on an 8-bit bus).
enum PAGE_SWAP_E : u8 {
    PAGE_SWAP_NONE = 0,   // the page goes out as built
    PAGE_SWAP_AFTER = 1,  // built in memory byte order, swapped before it goes out
    PAGE_SWAP_AROUND = 2  // the buffer (an image page) is swapped to memory order
                          // first, written, and swapped back
};

struct PageLayout {
    const PageField* fields;
    u32 field_count;
    const SectorEccFill* ecc;  // null = no sector code
    u8 swap;                   // PAGE_SWAP_E
};

// Field access in the field's byte order; element e of a row.
void PageFieldPut(u8* page, const PageField& f, u32 e, u32 value);
u32 PageFieldGet(const u8* page, const PageField& f, u32 e);

// Sectors (bit k = sector k) whose coded bytes a field of the layout touches.
u64 PageLayoutSectors(const PageLayout& layout);
// Every sector of the layout's code (0 without one).
u64 PageLayoutAllSectors(const PageLayout& layout);

// The layout's code of sectors whose bit is set, then nothing else.
void PageSectorsCode(const SectorEccFill& ecc, u8* page, u64 sectors);

// Exchanges the bytes of each 16-bit word of n bytes when word_size is 2.
void PageSwap16(u8* page, u32 n, u32 word_size);

// Writes the layout into page (bytes long): value(field, element) gives
// each value. The sectors coded are those a field touches and those of
// extraSectors (PAGE_ALL_SECTORS: every one). false, with the page untouched,
// when a field, a sector or a code lies outside the page.
template <class ValueFn>
bool PageLayoutWrite(const PageLayout& layout, u8* page, u32 bytes, u32 word_size, ValueFn value,
                     u64 extraSectors = 0);

constexpr u64 PAGE_ALL_SECTORS = ~u64(0);

// A page of fixed fields and one row as long as the device or socket makes
// it: the N fields of table without sector code, field `row` given `rows`
// elements, written as above over `bytes` of page erased to 0xFF first.
template <u32 N, class ValueFn>
bool PageRowLayoutWrite(const PageField (&table)[N], u32 row, u32 rows, u8 swap, u8* page,
                        u32 bytes, u32 word_size, ValueFn value);

// ---- implementation ----
bool PageLayoutFits(const PageLayout& layout, u32 bytes, u64 sectors);

template <class ValueFn>
bool PageLayoutWrite(const PageLayout& layout, u8* page, u32 bytes, u32 word_size, ValueFn value,
                     u64 extraSectors)
{
    const u64 sectors = (PageLayoutSectors(layout) | extraSectors) & PageLayoutAllSectors(layout);
    if (!PageLayoutFits(layout, bytes, sectors))
        return false;
    if (layout.swap == PAGE_SWAP_AROUND)
        PageSwap16(page, bytes, word_size);
    for (u32 i = 0; i < layout.field_count; ++i) {
        const PageField& f = layout.fields[i];
        for (u32 e = 0; e < f.count; ++e)
            PageFieldPut(page, f, e, value(i, e));
    }
    if (layout.ecc != nullptr)
        PageSectorsCode(*layout.ecc, page, sectors);
    if (layout.swap != PAGE_SWAP_NONE)
        PageSwap16(page, bytes, word_size);
    return true;
}

template <u32 N, class ValueFn>
bool PageRowLayoutWrite(const PageField (&table)[N], u32 row, u32 rows, u8 swap, u8* page,
                        u32 bytes, u32 word_size, ValueFn value)
{
    PageField fields[N];
    for (u32 i = 0; i < N; ++i)
        fields[i] = table[i];
    fields[row].count = rows;
    const PageLayout layout = {fields, N, nullptr, swap};
    std::memset(page, 0xFF, bytes);
    return PageLayoutWrite(layout, page, bytes, word_size, value);
}

#endif
