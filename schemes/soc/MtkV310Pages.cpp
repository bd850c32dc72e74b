/*
 * Writes placement fields into image pages and turns a finished page into 528-byte sectors with
 * their parity. The builders patch single fields in the byte order of bus width W through the Put
 * helpers. MtkV310GeneratedPage must run after them, because the parity covers the bytes they
 * change. It rearranges the page with ConvertFormat, then encodes sector by sector. MakeRemarkPage
 * stands apart and fills a page that is already in sector layout.
 */
#include "schemes/soc/MtkV310Pages.h"

#include <cstring>

#include "bbm/BitReverse.h"
#include "bbm/PageLayout.h"
#include "schemes/soc/Mx51Bch.h"

namespace {

const u32 SECTOR_BYTES = 528;
const u32 SECTOR_DATA = 512;
const u32 SECTOR_SPARE = 16;
const u32 SECTOR_COVERED = SECTOR_DATA + 8;  // data and the spare bytes the code covers
const u32 SPACE_WORDS = 68;
const u32 NONE = 0xFFFFFFFF;

bool IsB(const MtkV310Image& im)
{
    return (im.flags & MtkV310Image::FLAG_B_IMAGE) != 0;
}

// The image is the U-Image (only an index the scheme accepted names one).
bool IsU(s32 uImageIdx, u32 c)
{
    return uImageIdx >= 0 && static_cast<u32>(uImageIdx) == c;
}

}  // namespace

bool MtkV310PutU32(u8* page, u32 off, u32 value, u32 W)
{
    if (W != 1 && W != 2)
        return false;
    // Taking k ^ 1 visits the bytes in the order 1, 0, 3, 2. The value 0x11223344 is stored as 44
    // 33 22 11 for W = 1 and as 33 44 11 22 for W = 2.
    for (u32 k = 0; k < 4; ++k)
        page[off + (W == 2 ? k ^ 1 : k)] = static_cast<u8>(value >> (8 * k));
    return true;
}

u32 MtkV310GetU32(const u8* page, u32 off, u32 W)
{
    if (W != 1 && W != 2)
        return 0;
    u32 v = 0;
    for (u32 k = 0; k < 4; ++k)
        v |= static_cast<u32>(page[off + (W == 2 ? k ^ 1 : k)]) << (8 * k);
    return v;
}

bool MtkV310PutU16(u8* page, u32 off, u16 value, u32 W)
{
    if (W != 1 && W != 2)
        return false;
    page[off + (W == 2 ? 1 : 0)] = static_cast<u8>(value);
    page[off + (W == 2 ? 0 : 1)] = static_cast<u8>(value >> 8);
    return true;
}

u32 MtkV310Sectors(u32 main, u32 spare)
{
    if (main == 0 || main % SECTOR_DATA != 0)
        return 0;
    const u32 sectors = main / SECTOR_DATA;
    // A page of 2048 + 64 bytes gives 4 sectors; with 63 spare bytes only 3 would have a full
    // spare part, so the answer is 0.
    return spare / SECTOR_SPARE < sectors ? 0 : sectors;
}

bool MtkV310PagesFit(u32 main, u32 bootCount, u32 codeCount)
{
    // The last boot-layout field ends at 20k + 16, the last list field at
    // 16i + 44 (k, i the highest index written).
    const bool bootFits = bootCount < 2 || 20ull * (bootCount - 1) + 16 <= main;
    // Counts below 2 write no range entry, and testing that first keeps count - 1 from wrapping at
    // 0. A 2048-byte main area takes up to 126 code images.
    const bool listFits = codeCount < 2 || 16ull * (codeCount - 1) + 44 <= main;
    return main >= 4 * SPACE_WORDS && bootFits && listFits;
}

bool MakeBRLYTPage(u8* page, u32 main, u32 W, u32 bootStartPage, u32 bootEndPage,
                   const MtkV310Range* bootRanges, u32 bootCount)
{
    if (!MtkV310PagesFit(main, bootCount, 0) || (W != 1 && W != 2))
        return false;
    MtkV310PutU32(page, 12, bootStartPage, W);
    MtkV310PutU32(page, 16, bootEndPage, W);
    for (u32 k = 1; k < bootCount; ++k) {
        MtkV310PutU32(page, 20 * k + 8, bootRanges[k].startPage, W);
        MtkV310PutU32(page, 20 * k + 12, bootRanges[k].endPage, W);
    }
    return true;
}

void MakeCBRPage(u8* page, u32 W, u32 codeStartPos)
{
    MtkV310PutU32(page, 64, codeStartPos, W);
}

bool MakeListPage(u8* page, u32 main, u32 W, u32 codeStartPos, u32 codeEndPos,
                  const MtkV310Image* codeImages, const MtkV310Range* codeRanges, u32 codeCount,
                  s32 uImageIdx)
{
    if (!MtkV310PagesFit(main, 0, codeCount) || (W != 1 && W != 2))
        return false;
    MtkV310PutU32(page, 20, codeStartPos - 1, W);
    MtkV310PutU32(page, 24, codeStartPos, W);
    MtkV310PutU32(page, 28, codeEndPos, W);
    const u32 n = codeCount > 0 && IsB(codeImages[codeCount - 1]) ? codeCount - 1 : codeCount;
    for (u32 i = 1; i < n; ++i) {
        // The entries are not packed: a skipped image leaves its slot as the image has it, and the
        // next one still goes to its own offset.
        if (IsU(uImageIdx, i))
            continue;
        MtkV310PutU32(page, 16 * i + 36, codeRanges[i].startPage, W);
        MtkV310PutU32(page, 16 * i + 40, codeRanges[i].endPage, W);
    }
    return true;
}

void MakeSpacePage(u8* page, u32 W, u32 P, const MtkV310Image* codeImages,
                   const MtkV310Range* codeRanges, u32 codeCount, s32 uImageIdx)
{
    if ((W != 1 && W != 2) || P == 0)
        return;
    auto word = [&](u32 w, u32 v) { MtkV310PutU32(page, 4 * w, v, W); };
    for (u32 j = 0; j < 20; ++j) {
        const u32 c = j + 1;
        if (c >= codeCount || IsB(codeImages[c]) || IsU(uImageIdx, c))
            continue;
        // The triples leave words 32 to 35 free for the two special images: j = 9 ends at word 31
        // and j = 10 starts at word 36. The last, j = 19, ends at word 65, below the sum.
        const u32 w = (j < 10 ? 2 : 6) + 3 * j;
        const u32 first = codeRanges[c].startPage / P;
        const u32 lastUsed = codeRanges[c].lastUsedPage / P;
        word(w, first);
        word(w + 1, lastUsed);
        // A start page of 640 with 64 pages per block is block 10; a reserved length of 8 then
        // ends at block 17.
        word(w + 2, codeImages[c].len != 0 ? first + codeImages[c].len - 1 : lastUsed);
    }
    const bool hasU = uImageIdx >= 0 && static_cast<u32>(uImageIdx) < codeCount;
    word(32, hasU ? codeRanges[uImageIdx].startPage / P : NONE);
    word(33, hasU ? codeRanges[uImageIdx].lastUsedPage / P : NONE);
    const bool hasB = codeCount > 0 && IsB(codeImages[codeCount - 1]);
    word(34, hasB ? codeRanges[codeCount - 1].startPage / P : NONE);
    word(35, hasB ? codeRanges[codeCount - 1].lastUsedPage / P : NONE);
    u32 sum = 0;
    // The sum comes after all other words are in place, since it also covers those left from the
    // image. A field added later must be written above this loop.
    for (u32 w = 0; w + 1 < SPACE_WORDS; ++w)
        sum += MtkV310GetU32(page, 4 * w, W);
    word(SPACE_WORDS - 1, sum);
}

bool MakeMappingTablePage(u8* page, u32 main, u32 W, u32 pageInBlock, const MtkV310Image& image,
                          const u32* blkPos, u32 blkCount)
{
    if ((image.flags & (MtkV310Image::FLAG_MAP_TABLE | MtkV310Image::FLAG_ROTATED)) == 0)
        return false;
    if (W != 1 && W != 2)
        return false;
    const bool fromPage1 = (image.flags & MtkV310Image::FLAG_MAP_PAGE1) != 0;
    if (fromPage1 && pageInBlock == 0)
        return false;
    const u64 t = fromPage1 ? pageInBlock - 1 : pageInBlock;
    const u64 n = main / 4;
    // With 2048 main bytes n is 512, so an image of 600 blocks fills table 0 with 512 entries and
    // table 1 with 88; table 2 would start at 1024 and is refused.
    if (n == 0 || t * n >= image.count)
        return false;
    const u64 end = t * n + n < image.count ? t * n + n : image.count;
    for (u64 e = t * n; e < end; ++e) {
        // The table lists the image's blocks after its first; an image that
        // ends at the device's last block would read one entry past the map.
        const u64 blk = u64(image.start) + 1 + e;
        const u32 pos = blk < blkCount ? blkPos[blk] : NONE;
        MtkV310PutU32(page, static_cast<u32>(4 * (e - t * n)), pos, W);
    }
    return true;
}

bool ConvertFormat(const u8* page, u8* out, u32 main, u32 spare)
{
    const u32 sectors = MtkV310Sectors(main, spare);
    if (sectors == 0)
        return false;
    for (u32 i = 0; i < sectors; ++i) {
        std::memcpy(out + SECTOR_BYTES * i, page + SECTOR_DATA * i, SECTOR_DATA);
        std::memcpy(out + SECTOR_BYTES * i + SECTOR_DATA, page + main + SECTOR_SPARE * i,
                    SECTOR_SPARE);
    }
    // This cannot go below zero, because MtkV310Sectors has already required 16 spare bytes per
    // sector.
    const u32 rest = spare - SECTOR_SPARE * sectors;
    std::memcpy(out + SECTOR_BYTES * sectors, page + main + SECTOR_SPARE * sectors, rest);
    return true;
}

void make_ecc_512_4bit_v31(u8* sector)
{
    // The encoder reads its message most significant bit first; this code's
    // bit stream runs least significant bit first through every byte, for
    // the message and the parity alike.
    u8 msg[SECTOR_COVERED];
    for (u32 i = 0; i < SECTOR_COVERED; ++i)
        msg[i] = BitReverse8(sector[i]);
    u8 ecc[BchEncoder::MAX_PARITY_BYTES];
    Bch13T4().Encode(msg, SECTOR_COVERED, ecc);
    for (u32 i = 0; i < 6; ++i)
        sector[SECTOR_COVERED + i] = BitReverse8(ecc[i]);
    // The 52 parity bits fill six bytes and half of a seventh. The encoder leaves that half in the
    // high nibble, and the bit reversal moves it to the low one, so the sector's own high nibble
    // can be kept.
    sector[SECTOR_COVERED + 6] =
        static_cast<u8>((sector[SECTOR_COVERED + 6] & 0xF0) | (BitReverse8(ecc[6]) & 0x0F));
}

bool MtkV310GeneratedPage(const u8* page, u8* out, u32 main, u32 spare, u32 W)
{
    if (!ConvertFormat(page, out, main, spare))
        return false;
    const u32 sectors = main / SECTOR_DATA;
    // The parity must be computed over the bytes in device order, so the pairs are exchanged
    // before encoding. The second exchange puts data and parity back into buffer order together.
    PageSwap16(out, main + spare, W);
    for (u32 i = 0; i < sectors; ++i)
        make_ecc_512_4bit_v31(out + SECTOR_BYTES * i);
    PageSwap16(out, main + spare, W);
    return true;
}

bool MakeRemarkPage(u8* out, u32 pageBytes, u32 W, u32 pageInBlock, const char* text, u16 bi)
{
    std::memset(out, 0xFF, pageBytes);
    if (W != 1 && W != 2)
        return false;
    if (pageInBlock != 0)
        return true;
    if (text != nullptr) {
        const size_t len = std::strlen(text);
        std::memcpy(out, text, len < pageBytes ? len : pageBytes);
    }
    // Written after the text, so a remark longer than 512 bytes loses its bytes 512 and 513 to bi.
    if (pageBytes >= SECTOR_DATA + 2)
        MtkV310PutU16(out, SECTOR_DATA, bi, W);
    return true;
}
