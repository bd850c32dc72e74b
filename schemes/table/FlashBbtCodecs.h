// The flash bad-block table and the codes that protect its pages.
//
// The table gives every block two bits (block b in byte b / 4 at bits
// 2 (b mod 4) and 2 (b mod 4) + 1; 11 good, 00 bad) and is found by a
// four-character signature, "Bbt0" for the main copy and "1tbB" for the
// mirror. Controllers store its page in sectors that interleave main and
// spare bytes; the sector codes are the Reed-Solomon code over GF(2^9) of
// the 528-byte sectors and the BCH code with m = 13, t = 4 of the 520-byte
// sectors, both on the shared engines.
#ifndef SCHEMES_TABLE_FLASH_BBT_CODECS_H
#define SCHEMES_TABLE_FLASH_BBT_CODECS_H

#include "nand_types.h"

// ---- the two-bit table ----

// Bytes that cover `blocks` blocks, rounded up.
inline u32 FlashBbtBytes(u32 blocks)
{
    return (blocks + 3) / 4;
}
// The byte masks that clear block 4k, 4k + 1, 4k + 2, 4k + 3.
extern const u8 FLASH_BBT_CLEAR_MASK[4];
extern const char FLASH_BBT_MAIN_SIG[4];    // "Bbt0"
extern const char FLASH_BBT_MIRROR_SIG[4];  // "1tbB"
enum : u8 { FLASH_BBT_VERSION = 0x01 };

// Both bits of block blk cleared (the table is `bytes` long; a block beyond
// it is ignored).
void FlashBbtMarkBad(u8* table, u32 bytes, u32 blk);
// Only 00 counts as bad; the other codes are never written.
bool FlashBbtBlockBad(const u8* table, u32 blk);
// 1 = the four bytes are "Bbt0", 2 = "1tbB", 0 = neither.
int FlashBbtSignature(const u8* at);

// A page the engine read for a table scheme (one bus word per entry) back
// to the bytes that were programmed: the low byte of each word on an 8-bit
// bus, each word's high byte first on a 16-bit bus.
void TablePageFromWords(const u16* words, u32 n_words, u32 word_bytes, u8* page);

// ---- sector order ----

// A page built main area first and spare area after, re-ordered for the
// controller: `sectors` sectors of `data_len` main bytes, each followed by
// `spare_chunk` spare bytes (sector i takes spare bytes spare_chunk * i ...),
// then the spare bytes the sectors did not take. page is main_bytes +
// spare_bytes long; false, with the page untouched, when the sectors do not
// fit it.
bool SectorOrderFromLogical(u8* page, u32 main_bytes, u32 spare_bytes, u32 sectors, u32 data_len,
                            u32 spare_chunk);
// The inverse: a page read in sector order back to main then spare.
bool SectorOrderToLogical(u8* page, u32 main_bytes, u32 spare_bytes, u32 sectors, u32 data_len,
                          u32 spare_chunk);

// ---- Reed-Solomon over GF(2^9), x^9 + x^4 + 1, roots alpha^1 .. alpha^8 ----

enum : u32 {
    RS9_SECTOR_BYTES = 519,  // 512 data bytes and spare bytes 0..6
    RS9_CODE_BYTES = 9
};

// The nine code bytes of one 528-byte sector: its first 519 bytes inverted,
// read as a bit stream lowest bit first and cut into 462 nine-bit symbols
// (the last with only 3 bits), the eight parity symbols packed the same way
// and inverted. An erased sector is its own codeword. With full_last_symbol
// the last symbol also takes the low 6 bits of sector byte 519 (inverted),
// as one controller does; sector must then hold 520 bytes.
void Rs9SectorCode(const u8* sector, u8 code[RS9_CODE_BYTES], bool full_last_symbol = false);
// The table page's interface: data holds the 519 bytes; the code goes to
// out[7..15], out[0..6] untouched. Returns 0.
int calc_ecc(const u8* data, u8* out);
// Packs the 2t (t = 4) parity symbols, parity[k] the coefficient of x^k,
// into (2t * 9) / 4 = 9 bytes stored inverted at buf[519..527] when flag is
// 0. Returns 0; -1 for another t.
int calc_spare(int flag, int t, u32* parity, u8* buf);

// A table page built main area first (main_bytes a multiple of 512, 16
// spare bytes per sector) in the controller's sector order with each
// 528-byte sector's code in its last nine bytes: the code covers the
// sector's 512 main bytes and its spare bytes 0..6. false, with the page
// untouched, when the spare area cannot give every sector 16 bytes.
bool Rs9PageCode(u8* page, u32 main_bytes, u32 spare_bytes);
// The code of sector i of a page already in sector order, over its first
// 519 bytes, into its bytes 519..527.
void Rs9SectorRecode(u8* page, u32 i);

// ---- BCH over GF(2^13), x^13 + x^11 + x^10 + x^9 + x^7 + x^4 + 1, t = 4 ----

// 52 parity bits of 512 bytes (bit 7 of byte 0 the highest coefficient),
// as the 64-bit big-endian number r << 12 in code[0..7]. Returns 0; -1
// without writing for another len or codelen (512 and 8).
int BCH_4bits_m13(const u8* data, u8* code, int len, int codelen);

#endif
