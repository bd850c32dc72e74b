// The Reed-Solomon code of the reserved-area tables: GF(2^10) on
// x^10 + x^3 + 1, generator (x + alpha)(x + alpha^2)..(x + alpha^8), over a
// 528-byte unit (512 data bytes, 6 spare bytes, 10 code bytes).
#ifndef SCHEMES_TABLE_RBA_REED_SOLOMON_H
#define SCHEMES_TABLE_RBA_REED_SOLOMON_H

#include "bbm/ReedSolomon.h"
#include "nand_types.h"

const ReedSolomon& RbaReedSolomon();

// spare[6..15] = the code of data[0..511] and spare[0..5]. The bytes are
// read as 259 little-endian 16-bit words, each giving two symbols high byte
// first, the first symbol the highest power; the eight parity symbols,
// highest power first and each most significant bit first, form an 80-bit
// string cut into five 16-bit words, each stored low byte first.
void RbaRs10Code(const u8* data, u8* spare);

// The same over one 528-byte unit: the form a page's sector fill calls
// (in = 518 bytes of data and spare, code = the 10 code bytes).
void RbaRs10UnitCode(const u8* in, u32 len, u8* code);

// The same code over a 512-byte sector alone, packed lowest power first:
// code[0..9] = the parity symbols c0 .. c7 of data[0..511] (data byte 0 the
// highest power), each symbol's 10 bits lowest first, as one 80-bit stream
// whose bit 8m + n is bit n of code byte m.
void Rs10SectorCodeLsbFirst(const u8* data, u8* code);

#endif
