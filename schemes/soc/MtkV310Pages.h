// The pages the V310 layout hands out: the fields it writes into image pages
// (boot layout, CBR, list, space and mapping-table pages), the remark page
// of the dummy block, the controller's 528-byte sector layout and its 4-bit
// BCH code.
//
// Everything here is a free function on plain values: the scheme passes its
// geometry, ranges and positions in; nothing is kept between calls.
//
// Device byte order. On an 8-bit bus (W = 1) a page buffer is the byte
// sequence the device stores. On a 16-bit bus (W = 2) the engine's page
// buffers hold every bus word with its two bytes exchanged against that
// sequence, so a field that must read little-endian on the device is stored
// pair-swapped in the buffer. Field offsets are offsets in the page buffer
// as the image holds it (main area, then spare area), before the sector
// conversion; a builder writes only its own fields, every other byte keeps
// the image's content.
#ifndef SCHEMES_SOC_MTK_V310_PAGES_H
#define SCHEMES_SOC_MTK_V310_PAGES_H

#include "nand_types.h"

// One entry of the boot table or the image table (four u32: start, count,
// flags, len).
struct MtkV310Image {
    enum : u32 {
        FLAG_MAP_TABLE = 0x01,  // the first block carries mapping-table pages
        FLAG_FS = 0x04,         // a file-system image (it and all after it)
        FLAG_U_IMAGE = 0x10,    // U-Image (only before a last B-Image)
        FLAG_MAP_PAGE1 = 0x20,  // the mapping-table pages begin at page 1
        FLAG_ROTATED = 0x40,    // rotated placement; also carries mapping-table pages
        FLAG_B_IMAGE = 0x80     // B-Image (only the last code image)
    };

    u32 start;  // first logical block
    u32 count;  // logical blocks
    u32 flags;
    u32 len;  // reserved length in blocks, 0 = none
};

// Where one boot or code image lies on a socket, in pages (list position x
// pages per block).
struct MtkV310Range {
    u32 startPage;
    u32 endPage;  // boot: first page after the region; code: last page of the region
    u32 lastUsedPage;
};

// ---- device-order fields ----
// A u32 little-endian in device order at page[off]: W = 1 four bytes, low
// byte first; W = 2 the low half in the first bus word and the high half in
// the second, each word pair-swapped in the buffer. false, nothing written,
// for any other W.
bool MtkV310PutU32(u8* page, u32 off, u32 value, u32 W);
// The u32 such a field holds (0 for any other W).
u32 MtkV310GetU32(const u8* page, u32 off, u32 W);
// A u16 little-endian in device order at page[off] (W = 2: off must be even,
// the caller rounds it down). false, nothing written, for any other W.
bool MtkV310PutU16(u8* page, u32 off, u16 value, u32 W);

// ---- geometry ----
// Sectors of the 528-byte layout a page of main + spare bytes splits into
// (main / 512); 0 when main is not a multiple of 512 or the spare area has
// fewer than 16 bytes per sector: such a device cannot take this layout.
u32 MtkV310Sectors(u32 main, u32 spare);

// Whether the boot-layout and list pages of bootCount boot images and
// codeCount code images fit a main area of `main` bytes (the builders
// refuse what does not). The space page, whose entries stop at code image
// 20, needs 272 bytes whatever the counts.
bool MtkV310PagesFit(u32 main, u32 bootCount, u32 codeCount);

// ---- page builders (page: the image page, main + spare bytes) ----
// Boot-layout page (page 1 of boot image 0's first block): at 12 the start
// page of boot image 1, at 16 the end page of the last boot image, and for
// k = 1 .. bootCount - 1 range k's start page at 20k + 8 and its end page at
// 20k + 12. false, page untouched, when the fields pass the main area.
bool MakeBRLYTPage(u8* page, u32 main, u32 W, u32 bootStartPage, u32 bootEndPage,
                   const MtkV310Range* bootRanges, u32 bootCount);

// CBR page (page 0 of code image 0's first block): codeStartPos at 64.
void MakeCBRPage(u8* page, u32 W, u32 codeStartPos);

// List page (page 2 of that block): codeStartPos - 1 at 20, codeStartPos at
// 24, codeEndPos at 28; for i = 1 .. n - 1 (n the code images, one less when
// the last is a B-Image) range i's start page at 16i + 36 and end page at
// 16i + 40, except the U-Image (uImageIdx, -1 none), whose bytes stay.
// false, page untouched, when the fields pass the main area.
bool MakeListPage(u8* page, u32 main, u32 W, u32 codeStartPos, u32 codeEndPos,
                  const MtkV310Image* codeImages, const MtkV310Range* codeRanges, u32 codeCount,
                  s32 uImageIdx);

// Space page (page 3 of that block), 68 u32 words: a block triple per code
// image c = 1 .. 20 (c below codeCount, neither B- nor U-Image) at words
// 2 + 3j (j = c - 1 < 10) or 6 + 3j (j >= 10); the U-Image's start and last
// used block at 32, 33 and a last B-Image's at 34, 35 (0xFFFFFFFF each
// without one); at word 67 the sum modulo 2^32 of words 0 to 66 as they then
// stand. P: pages per block.
void MakeSpacePage(u8* page, u32 W, u32 P, const MtkV310Image* codeImages,
                   const MtkV310Range* codeRanges, u32 codeCount, s32 uImageIdx);

// Mapping-table page `pageInBlock` of a code image's first block: with
// FLAG_MAP_TABLE or FLAG_ROTATED, table t = pageInBlock (pageInBlock - 1
// with FLAG_MAP_PAGE1, page 0 then stays image data) holds from word 0 the
// list positions blkPos[start + 1 + e] for e = t x n .. min(t x n + n,
// count) - 1, n = main / 4. blkPos has blkCount entries (the device's
// blocks); a block past them reads 0xFFFFFFFF (none). Returns whether the
// page is generated: false, page untouched, when the image carries no
// table, for page 0 with FLAG_MAP_PAGE1, or when t x n >= count.
bool MakeMappingTablePage(u8* page, u32 main, u32 W, u32 pageInBlock, const MtkV310Image& image,
                          const u32* blkPos, u32 blkCount);

// ---- sector layout and code ----
// The page (main + spare bytes) in sector layout into out (same size):
// sector i is main bytes 512i .. 512i + 511 followed by spare bytes 16i ..
// 16i + 15; spare bytes past the sectors follow the last sector unchanged.
// false, out untouched, when MtkV310Sectors is 0.
bool ConvertFormat(const u8* page, u8* out, u32 main, u32 spare);

// The 4-bit BCH code of one 528-byte sector, in place: bytes 0-519 (data
// and spare bytes 0-7), each least significant bit first, are the message;
// the 52 parity bits follow in the same bit order in bytes 520-525 and the
// low nibble of 526. The high nibble of 526 and byte 527 keep their values.
void make_ecc_512_4bit_v31(u8* sector);

// A generated page (its fields already written into page) for the engine:
// sector layout into out, on a 16-bit bus every byte pair exchanged to the
// device's sequence, the code of every sector, and the pairs exchanged back.
// false, out untouched, when MtkV310Sectors is 0.
bool MtkV310GeneratedPage(const u8* page, u8* out, u32 main, u32 spare, u32 W);

// The remark page of the dummy block, on a page already in sector layout
// (pageBytes long): the whole page 0xFF; on page 0 of the block the remark
// text (no terminating zero, cut at the page's end) from byte 0 and then bi
// little-endian in device order at byte 512, the first spare byte of sector
// 0. No code. false for a W other than 1 and 2 (the page is then all 0xFF).
bool MakeRemarkPage(u8* out, u32 pageBytes, u32 W, u32 pageInBlock, const char* text, u16 bi);

#endif
