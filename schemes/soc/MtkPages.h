// The pages every MTK layout writes, once: the sector codes and the two
// spare-area versions the MTK boot ROM and flash driver check, and the page
// formats (boot page block list, partition block tables, partition list
// pages, FOTA header, space page, pattern page).
//
// Every builder works on a page buffer that already holds the image page of
// that logical block (main bytes, then spare bytes): a format writes only
// its own fields, so every byte it does not name keeps the image's content.
// All multi-byte fields are little-endian whatever the processor.
#ifndef SCHEMES_SOC_MTK_PAGES_H
#define SCHEMES_SOC_MTK_PAGES_H

#include "nand_types.h"

// ---- sector codes ----
// GetECCVal: the two 12-bit parities of a 512-byte sector (P the XOR of the
// bit addresses of the one bits, P' that of their complements): P' low byte,
// P' high nibble, P low byte, P high nibble.
void MtkGetECCVal(const u8* sector, u8 out[4]);
// make_ecc_256_ECC2: 3 bytes of 256 data bytes, big-endian
// ((~P' & 0x7FF) << 12 | (~P & 0x7FF)).
void MtkEcc256Ver2(const u8* data, u8 out[3]);
// make_ecc_8_ECC2: 2 bytes of 8 spare bytes: ~P' & 0x7F, ~P & 0x7F.
void MtkEcc8Ver2(const u8* data, u8 out[2]);

// ---- spare areas ----
enum MTK_SPARE_FORM_E : u8 {
    MTK_SPARE_ORDINARY = 0,  // the pages that carry data or tables
    MTK_SPARE_PATTERN = 1    // pattern and mapping-table pages (version 2: the spare-ECC form)
};

struct MtkSpareRule {
    u32 version;          // 2 = version 2, anything else version 1
    bool four_sectors;    // the 2048-byte page form (4 sectors), else one sector
    u32 pattern_sectors;  // sectors the pattern form codes on a four-sector page
    bool pattern_value;   // version 1: the pattern form carries its u32 value
};

// The smallest spare area the rule's form needs (0: the main area is too
// small for a sector).
u32 MtkSpareBytesNeeded(const MtkSpareRule& rule, u32 mainBytes);

// Rewrites the spare area of page (mainBytes + spareBytes) by the rule; the
// caller has checked the geometry with MtkSpareBytesNeeded.
void MtkSpareWrite(const MtkSpareRule& rule, u8* page, u32 mainBytes, u32 spareBytes,
                   MTK_SPARE_FORM_E form, u32 value);

// ---- page formats ----
// The start of every generated page: the buffer (bufBytes) filled with 0xFF
// and the image page (main and spare, imageBytes) copied over it.
void MtkPageOverlay(u8* buf, u32 bufBytes, const u8* image, u32 imageBytes);

// Boot page block list: eight copies of a 64-byte record, six u16 at record
// offset 50 (blocks[j - 1] for j = 1..6).
void MtkBootPageWrite(u8* page, const u16 blocks[6]);

// Table tags of a partition in the list pages.
enum MTK_TAG_E : u8 {
    MTK_TAG_NONE = 0,  // the image's four bytes stay
    MTK_TAG_ENFB = 1,
    MTK_TAG_RESB = 2
};

// Partition list page, layout A: for e = 0..9 the u32 values[e] at 8 + 8e
// and the tag at 12 + 8e, then the count at 88, `countBytes` (2 or 4) wide.
void MtkListPageAWrite(u8* page, const u32 values[10], const u8 tags[10], u32 count,
                       u32 countBytes);

// Partition list page, layout B: ten 16-byte entries (value at 8, tag at 12)
// and the u32 count at 160. keep[e] leaves entry e wholly as image data.
void MtkListPageBWrite(u8* page, const u32 values[10], const u8 tags[10], const bool keep[10],
                       u32 count);

// The FOTA super block header: the 31 characters of its name at offset 0.
void MtkFotaHeaderWrite(u8* page);

// Space page: the count at 4, fourteen 12-byte entries from 8 with the
// 16-byte insert before the eleventh, 76 zero bytes, and at 268 the sum of
// the 67 u32 words before it. entries[e][0..2] are the three values of entry
// e (all zero for a partition past the code partitions).
void MtkSpacePageWrite(u8* page, u32 count, const u32 entries[14][3], const u8 insert[16]);

// Partition block table page p: values[k] at 4k for k < entries (the caller
// counts them: min(main / 4, size - p x main / 4)).
void MtkTablePageWrite(u8* page, const u32* values, u32 entries);

// Pattern page: the u32 value at offsets 64 and 320.
void MtkPatternPageWrite(u8* page, u32 value);

#endif
