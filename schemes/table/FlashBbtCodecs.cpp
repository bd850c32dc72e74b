/*
 * Marks and reads bad blocks in a two-bit table, turns bus words back into bytes, and puts sector
 * codes into table pages. Both sector-order functions run one move routine in opposite directions.
 * Rs9PageCode reorders a page first and then codes each sector in place, because the code covers
 * spare bytes that must already follow their main bytes. Rs9SectorCode and calc_spare split the
 * Reed-Solomon work into computing the parity and packing it. The code engines are function-local
 * constants, built on first use and then shared.
 */
#include "schemes/table/FlashBbtCodecs.h"

#include <cstring>
#include <vector>

#include "bbm/BchEcc.h"
#include "bbm/ReedSolomon.h"

const u8 FLASH_BBT_CLEAR_MASK[4] = {0xFC, 0xF3, 0xCF, 0x3F};
const char FLASH_BBT_MAIN_SIG[4] = {'B', 'b', 't', '0'};
const char FLASH_BBT_MIRROR_SIG[4] = {'1', 't', 'b', 'B'};

// The mask can only clear bits, so marking a block twice is harmless. Block 5 lies in byte 1 and
// takes mask 0xF3, which clears bits 2 and 3.
void FlashBbtMarkBad(u8* table, u32 bytes, u32 blk)
{
    if (blk / 4 < bytes)
        table[blk / 4] &= FLASH_BBT_CLEAR_MASK[blk % 4];
}

// Unlike FlashBbtMarkBad, this takes no table length, so the caller must keep blk inside the
// table.
bool FlashBbtBlockBad(const u8* table, u32 blk)
{
    return ((table[blk / 4] >> (2 * (blk % 4))) & 3u) == 0;
}

int FlashBbtSignature(const u8* at)
{
    if (std::memcmp(at, FLASH_BBT_MAIN_SIG, 4) == 0)
        return 1;
    if (std::memcmp(at, FLASH_BBT_MIRROR_SIG, 4) == 0)
        return 2;
    return 0;
}

void TablePageFromWords(const u16* words, u32 n_words, u32 word_bytes, u8* page)
{
    for (u32 k = 0; k < n_words; ++k) {
        if (word_bytes == 2) {
            page[2 * k] = static_cast<u8>(words[k] >> 8);
            page[2 * k + 1] = static_cast<u8>(words[k]);
        } else {
            page[k] = static_cast<u8>(words[k]);
        }
    }
}

namespace {

bool SectorsFit(u32 main_bytes, u32 spare_bytes, u32 sectors, u32 data_len, u32 spare_chunk)
{
    // The main area must be used up exactly, while spare bytes may be left over. The 64-bit
    // products keep a large sector count from wrapping into a false match.
    return sectors > 0 && static_cast<u64>(sectors) * data_len == main_bytes &&
           static_cast<u64>(sectors) * spare_chunk <= spare_bytes;
}

// Moves every byte of the page between the two orders: `to_sectors` picks
// the direction. false, with the page untouched, when the sectors do not
// fit it.
bool SectorOrderMove(u8* page, u32 main_bytes, u32 spare_bytes, u32 sectors, u32 data_len,
                     u32 spare_chunk, bool to_sectors)
{
    if (!SectorsFit(main_bytes, spare_bytes, sectors, data_len, spare_chunk))
        return false;
    // Source and target ranges overlap within the page, so the moves read from a full copy.
    const std::vector<u8> copy(page, page + main_bytes + spare_bytes);
    const u32 step = data_len + spare_chunk;
    auto move = [&](u32 logical, u32 ordered, u32 n) {
        if (to_sectors)
            std::memcpy(page + ordered, copy.data() + logical, n);
        else
            std::memcpy(page + logical, copy.data() + ordered, n);
    };
    // With a 2048 + 64 page in four sectors of 512 + 16, sector 1 moves its main bytes between 512
    // and 528, and its spare bytes between 2064 and 1040.
    for (u32 i = 0; i < sectors; ++i) {
        move(i * data_len, i * step, data_len);
        move(main_bytes + i * spare_chunk, i * step + data_len, spare_chunk);
    }
    // Since main_bytes equals sectors * data_len, the leftover spare bytes have the same offset in
    // both orders.
    const u32 taken = sectors * spare_chunk;
    move(main_bytes + taken, sectors * step, spare_bytes - taken);
    return true;
}

const ReedSolomon& Rs9()
{
    static const ReedSolomon code(9, 0x211, 1, 8);
    return code;
}

const BchEncoder& Bch13T4()
{
    static const BchEncoder code(13, 0x2E91, 4);
    return code;
}

enum : u32 { RS9_SYMBOLS = 462, RS9_PARITY = 8 };

}  // namespace

bool SectorOrderFromLogical(u8* page, u32 main_bytes, u32 spare_bytes, u32 sectors, u32 data_len,
                            u32 spare_chunk)
{
    return SectorOrderMove(page, main_bytes, spare_bytes, sectors, data_len, spare_chunk, true);
}

bool SectorOrderToLogical(u8* page, u32 main_bytes, u32 spare_bytes, u32 sectors, u32 data_len,
                          u32 spare_chunk)
{
    return SectorOrderMove(page, main_bytes, spare_bytes, sectors, data_len, spare_chunk, false);
}

void Rs9SectorCode(const u8* sector, u8 code[RS9_CODE_BYTES], bool full_last_symbol)
{
    // Stream bit k is bit k % 8 of inverted byte k / 8; the last symbol
    // reaches into byte 519 only when asked to.
    const u32 stream_bits = RS9_SECTOR_BYTES * 8 + (full_last_symbol ? 6 : 0);
    u16 msg[RS9_SYMBOLS];
    // 462 symbols need 4158 bits but 519 bytes give only 4152, so the last symbol has three real
    // bits and six zeros. The bound is tested before the byte is read, which keeps sector[519]
    // untouched unless full_last_symbol is set.
    for (u32 j = 0; j < RS9_SYMBOLS; ++j) {
        u16 sym = 0;
        for (u32 n = 0; n < 9; ++n) {
            const u32 k = 9 * j + n;
            if (k < stream_bits && ((~sector[k / 8] >> (k % 8)) & 1u))
                sym = static_cast<u16>(sym | 1u << n);
        }
        msg[j] = sym;
    }
    u16 parity[RS9_PARITY];  // coefficients of x^7 down to x^0
    Rs9().Encode(msg, RS9_SYMBOLS, parity);
    u32 regs[RS9_PARITY];
    // Reversed so that regs[k] is the coefficient of x^k, the order calc_spare expects.
    for (u32 k = 0; k < RS9_PARITY; ++k)
        regs[k] = parity[RS9_PARITY - 1 - k];
    // calc_spare writes at offset 519, so the scratch buffer spans a whole 528-byte sector
    // although only its tail is used.
    u8 buf[RS9_SECTOR_BYTES + RS9_CODE_BYTES];
    calc_spare(0, 4, regs, buf);
    std::memcpy(code, buf + RS9_SECTOR_BYTES, RS9_CODE_BYTES);
}

bool Rs9PageCode(u8* page, u32 main_bytes, u32 spare_bytes)
{
    // A main area that is zero or no multiple of 512 fails the fit check in the reordering.
    const u32 sectors = main_bytes / 512;
    if (!SectorOrderFromLogical(page, main_bytes, spare_bytes, sectors, 512, 16))
        return false;
    for (u32 i = 0; i < sectors; ++i)
        Rs9SectorRecode(page, i);
    return true;
}

// The code is not part of its own input, so a sector can be coded again after its first 519 bytes
// change.
void Rs9SectorRecode(u8* page, u32 i)
{
    u8* sector = page + 528 * i;
    Rs9SectorCode(sector, sector + RS9_SECTOR_BYTES);
}

int calc_ecc(const u8* data, u8* out)
{
    Rs9SectorCode(data, out + 7);
    return 0;
}

int calc_spare(int flag, int t, u32* parity, u8* buf)
{
    if (t != 4)
        return -1;
    // The stream holds R7 first, each symbol lowest bit first.
    u8 bytes[RS9_CODE_BYTES] = {};
    // Eight nine-bit symbols fill the nine bytes exactly. Bit 0 of parity[6] is stream bit 9,
    // which lands in bit 1 of byte 1.
    for (u32 k = 0; k < RS9_PARITY; ++k) {
        const u32 sym = parity[RS9_PARITY - 1 - k];
        for (u32 n = 0; n < 9; ++n) {
            const u32 bit = 9 * k + n;
            if ((sym >> n) & 1u)
                bytes[bit / 8] = static_cast<u8>(bytes[bit / 8] | 1u << (bit % 8));
        }
    }
    if (flag == 0)
        for (u32 m = 0; m < RS9_CODE_BYTES; ++m)
            buf[RS9_SECTOR_BYTES + m] = static_cast<u8>(~bytes[m]);
    return 0;
}

int BCH_4bits_m13(const u8* data, u8* code, int len, int codelen)
{
    const BchEncoder& bch = Bch13T4();
    if (len != 512 || codelen != 8 || bch.ParityBytes() != 7)
        return -1;
    bch.Encode(data, 512, code);
    // The 52 parity bits end within the seventh byte, and this zero completes the eight-byte
    // field.
    code[7] = 0;
    return 0;
}
