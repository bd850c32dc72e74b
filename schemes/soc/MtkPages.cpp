/*
 * Computes the sector codes and writes the fields of the boot, list, space, table and pattern
 * pages into a caller's buffer. MtkPageOverlay lays down the image page first, then a format
 * function overwrites its own fields, and MtkSpareWrite comes after that, because its codes and
 * checksum cover what the page holds at that moment. The sector codes reach the page-layout helper
 * through small adapters with the signature it expects. Nothing here checks buffer sizes apart
 * from the overlay's clipped copy, so the caller must supply a page large enough for each format.
 */
#include "schemes/soc/MtkPages.h"

#include <cstring>

#include "bbm/EccGen.h"
#include "bbm/HammingCore.h"
#include "bbm/PageLayout.h"

namespace {

// "ENFB" and "RESB" as the little-endian words whose bytes spell them.
const u32 kTagEnfb = 0x42464E45u;
const u32 kTagResb = 0x42534552u;

// The bit-address parities of len bytes: P and P' with addresses masked to
// `mask` (the complement of an address is a XOR mask).
void AddressParities(const u8* data, u32 len, u32 mask, u32* p, u32* p_prime)
{
    const HammingSums sums = HammingSumsOf(data, len);
    // Complementing an address is a XOR with mask, and an even number of such masks cancels, so P'
    // differs from P only when the count of one bits is odd. A single one bit at address 5 under
    // mask 0x7F gives P = 0x05 and P' = 0x7A.
    const u32 a = HammingBitAddressXor(sums) & mask;
    *p = a;
    *p_prime = HammingTotalParity(sums) ? a ^ mask : a;
}

// The sector encoders the spare areas hand to the page-layout helper.
void GetEccValSector(const u8* in, u32, u8* code)
{
    MtkGetECCVal(in, code);
}

// Each half of the 512-byte sector has its own three-byte code, the first half's in front.
void Ecc2Sector(const u8* in, u32, u8* code)
{
    MtkEcc256Ver2(in, code);
    MtkEcc256Ver2(in + 256, code + 3);
}

void Ecc8Spare(const u8* in, u32, u8* code)
{
    MtkEcc8Ver2(in, code);
}

u32 TagValue(u8 tag, const u8* page, const PageField& f, u32 e)
{
    if (tag == MTK_TAG_ENFB)
        return kTagEnfb;
    if (tag == MTK_TAG_RESB)
        return kTagResb;
    // Any other tag returns the four bytes already on the page, so the caller's write puts them
    // back unchanged.
    return PageFieldGet(page, f, e);
}

}  // namespace

void MtkGetECCVal(const u8* sector, u8 out[4])
{
    u32 p = 0;
    u32 pp = 0;
    LineParityPair512(sector, &p, &pp);
    // Each 12-bit parity is split into a low byte and a nibble: P' = 0xABC gives 0xBC, 0x0A.
    // Unlike the version 2 codes, these are stored without inversion.
    out[0] = static_cast<u8>(pp);
    out[1] = static_cast<u8>(pp >> 8 & 0x0F);
    out[2] = static_cast<u8>(p);
    out[3] = static_cast<u8>(p >> 8 & 0x0F);
}

void MtkEcc256Ver2(const u8* data, u8 out[3])
{
    u32 p = 0;
    u32 pp = 0;
    AddressParities(data, 256, 0x7FF, &p, &pp);
    // 256 bytes hold 2048 bits, hence 11-bit addresses. All-0xFF data has both parities 0, so v is
    // 0x7FF7FF and the bytes are 7F F7 FF. Bits 11 and 23 stay 0.
    const u32 v = (~pp & 0x7FFu) << 12 | (~p & 0x7FFu);
    out[0] = static_cast<u8>(v >> 16);
    out[1] = static_cast<u8>(v >> 8);
    out[2] = static_cast<u8>(v);
}

void MtkEcc8Ver2(const u8* data, u8 out[2])
{
    u32 p = 0;
    u32 pp = 0;
    AddressParities(data, 8, 0x7F, &p, &pp);
    out[0] = static_cast<u8>(~pp & 0x7Fu);
    out[1] = static_cast<u8>(~p & 0x7Fu);
}

u32 MtkSpareBytesNeeded(const MtkSpareRule& rule, u32 mainBytes)
{
    const u32 sectors = rule.four_sectors ? 4 : 1;
    // Zero here means the page form is impossible, not that no spare is needed: a four-sector rule
    // on a 512-byte main area gets 0.
    if (mainBytes < 512 * sectors)
        return 0;
    // Version 1 puts its last code at 44 + 12 (ordinary) or 56 + 4
    // (pattern), version 2 at 16i + 14 + 2, and the checksum after them.
    return rule.four_sectors ? 64 : 16;
}

void MtkSpareWrite(const MtkSpareRule& rule, u8* page, u32 mainBytes, u32 spareBytes,
                   MTK_SPARE_FORM_E form, u32 value)
{
    u8* spare = page + mainBytes;
    const bool large = rule.four_sectors;
    const u32 sectors = large ? 4 : 1;
    // The rule's pattern count applies to four-sector pages alone and is capped at 4; a one-sector
    // page codes its single sector.
    const u32 patternSectors =
        large && rule.pattern_sectors < sectors ? rule.pattern_sectors : sectors;
    if (rule.version == 2) {
        // Six bytes per sector; the spare-ECC form adds two bytes over the
        // sector's first eight spare bytes. No checksum.
        const u32 coded = form == MTK_SPARE_PATTERN ? patternSectors : sectors;
        // Sector i's code goes to spare bytes 16i + 8 to 16i + 13.
        const SectorEccFill data = {coded, 0, 512, 512, 0, 0, 0, mainBytes + 8, 16, 6, Ecc2Sector};
        PageSectorsCode(data, page, PAGE_ALL_SECTORS);
        // The second code reads spare bytes 16i to 16i + 7 and lands at 16i + 14, so it neither
        // covers nor overwrites the data code just written.
        if (form == MTK_SPARE_PATTERN) {
            const SectorEccFill tags = {coded, mainBytes,      16, 8, 0,        0,
                                        0,     mainBytes + 14, 16, 2, Ecc8Spare};
            PageSectorsCode(tags, page, PAGE_ALL_SECTORS);
        }
        return;
    }
    if (form == MTK_SPARE_PATTERN) {
        // Four-sector pages have the value at spare bytes 4 to 7 and codes from 8, 16 apart; a
        // one-sector page has its code at 0 to 3 and the value at 12 to 15.
        const u32 codeOff = mainBytes + (large ? 8 : 0);
        const SectorEccFill ecc = {patternSectors, 0, 512, 512, 0, 0, 0, codeOff, 16, 4,
                                   GetEccValSector};
        PageSectorsCode(ecc, page, PAGE_ALL_SECTORS);
        if (rule.pattern_value) {
            const PageField f = {mainBytes + (large ? 4u : 12u), 4, FIELD_LE, 1, 0};
            PageFieldPut(page, f, 0, value);
        }
        return;
    }
    // Here the codes are packed four bytes apart: 44 to 59 on a four-sector page, 8 to 11 on a
    // one-sector page.
    const u32 codeOff = mainBytes + (large ? 44 : 8);
    const SectorEccFill ecc = {sectors, 0, 512, 512, 0, 0, 0, codeOff, 4, 4, GetEccValSector};
    PageSectorsCode(ecc, page, PAGE_ALL_SECTORS);
    // The little-endian u16 sum of every spare word but the last, in the last.
    u32 sum = 0;
    // Runs after the codes are in place because they are part of the sum. With 64 spare bytes the
    // last word added is at 60, and the low 16 bits of the sum go to 62 and 63.
    for (u32 i = 0; i + 3 < spareBytes; i += 2)
        sum += spare[i] | static_cast<u32>(spare[i + 1]) << 8;
    spare[spareBytes - 2] = static_cast<u8>(sum);
    spare[spareBytes - 1] = static_cast<u8>(sum >> 8);
}

void MtkBootPageWrite(u8* page, const u16 blocks[6])
{
    PageField fields[8];
    for (u32 k = 0; k < 8; ++k)
        fields[k] = {64 * k + 50, 2, FIELD_LE, 6, 2};
    // The last number of the last record ends at byte 509 (64 x 7 + 50 + 2 x 5 + 1), so the whole
    // list lies in the first 512 bytes.
    for (u32 k = 0; k < 8; ++k)
        for (u32 j = 0; j < 6; ++j)
            PageFieldPut(page, fields[k], j, blocks[j]);
}

void MtkPageOverlay(u8* buf, u32 bufBytes, const u8* image, u32 imageBytes)
{
    std::memset(buf, 0xFF, bufBytes);
    // Clipped to the buffer; when the image page is shorter, the tail keeps its 0xFF.
    std::memcpy(buf, image, imageBytes < bufBytes ? imageBytes : bufBytes);
}

void MtkListPageAWrite(u8* page, const u32 values[10], const u8 tags[10], u32 count, u32 countBytes)
{
    const PageField value = {8, 4, FIELD_LE, 10, 8};
    const PageField tag = {12, 4, FIELD_LE, 10, 8};
    // The tenth tag ends at byte 87, right before the count. A two-byte count leaves bytes 90 and
    // 91 to the image.
    const PageField num = {88, static_cast<u8>(countBytes == 2 ? 2 : 4), FIELD_LE, 1, 0};
    for (u32 e = 0; e < 10; ++e) {
        PageFieldPut(page, value, e, values[e]);
        PageFieldPut(page, tag, e, TagValue(tags[e], page, tag, e));
    }
    PageFieldPut(page, num, 0, count);
}

void MtkListPageBWrite(u8* page, const u32 values[10], const u8 tags[10], const bool keep[10],
                       u32 count)
{
    const PageField value = {8, 4, FIELD_LE, 10, 16};
    const PageField tag = {12, 4, FIELD_LE, 10, 16};
    const PageField num = {160, 4, FIELD_LE, 1, 0};
    for (u32 e = 0; e < 10; ++e) {
        // Skips value and tag alike, but the count below is written whatever is kept.
        if (keep[e])
            continue;
        PageFieldPut(page, value, e, values[e]);
        PageFieldPut(page, tag, e, TagValue(tags[e], page, tag, e));
    }
    PageFieldPut(page, num, 0, count);
}

void MtkFotaHeaderWrite(u8* page)
{
    static const char kName[] = "MTK_FOTA_SUPER_BLOCK_HEADER_V01";
    // The terminating zero is left out, so byte 31 keeps the image's content.
    std::memcpy(page, kName, sizeof kName - 1);
}

void MtkSpacePageWrite(u8* page, u32 count, const u32 entries[14][3], const u8 insert[16])
{
    const PageField num = {4, 4, FIELD_LE, 1, 0};
    const PageField before = {8, 4, FIELD_LE, 30, 4};   // entries 0-9, three words each
    const PageField gap = {128, 1, FIELD_LE, 16, 1};    // the insert before entry 10
    const PageField after = {144, 4, FIELD_LE, 12, 4};  // entries 10-13
    const PageField zero = {192, 4, FIELD_LE, 19, 4};
    const PageField sum = {268, 4, FIELD_LE, 1, 0};
    PageFieldPut(page, num, 0, count);
    for (u32 w = 0; w < 30; ++w)
        PageFieldPut(page, before, w, entries[w / 3][w % 3]);
    for (u32 b = 0; b < 16; ++b)
        PageFieldPut(page, gap, b, insert[b]);
    for (u32 w = 0; w < 12; ++w)
        PageFieldPut(page, after, w, entries[10 + w / 3][w % 3]);
    for (u32 w = 0; w < 19; ++w)
        PageFieldPut(page, zero, w, 0);
    // Must come after all other fields. Word 0 is not written here, so the image's first four
    // bytes count in the sum, which wraps at 32 bits.
    const PageField words = {0, 4, FIELD_LE, 67, 4};
    u32 total = 0;
    for (u32 w = 0; w < 67; ++w)
        total += PageFieldGet(page, words, w);
    PageFieldPut(page, sum, 0, total);
}

void MtkTablePageWrite(u8* page, const u32* values, u32 entries)
{
    const PageField f = {0, 4, FIELD_LE, entries, 4};
    // Words from `entries` on keep the image's content.
    for (u32 k = 0; k < entries; ++k)
        PageFieldPut(page, f, k, values[k]);
}

void MtkPatternPageWrite(u8* page, u32 value)
{
    const PageField at64 = {64, 4, FIELD_LE, 1, 0};
    const PageField at320 = {320, 4, FIELD_LE, 1, 0};
    PageFieldPut(page, at64, 0, value);
    PageFieldPut(page, at320, 0, value);
}
