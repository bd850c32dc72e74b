// Throughput of the spare-area codecs, for `nandjob bench`.
#ifndef BENCH_CODEC_BENCH_H
#define BENCH_CODEC_BENCH_H

#include <cstdio>
#include <vector>

#include "nand_types.h"

struct CodecBenchResult {
    const char* name;  // the codec's name on the bench line
    u64 bytes;         // data bytes encoded
    double host_s;     // host seconds it took
};

// Sectors of a whole H27U1G8F2BTR: 1024 blocks x 64 pages x 4 x 512 bytes.
constexpr u64 kCodecBenchDeviceSectors = 1024ull * 64 * 4;

// bch_ecc over `sectors` 512-byte sectors of varied data.
CodecBenchResult CodecBenchBch13(u64 sectors = kCodecBenchDeviceSectors);

// Every codec over `sectors` blocks of its own size (512 bytes for most,
// 520, 521 or 528 for the codes over a sector with its spare bytes).
std::vector<CodecBenchResult> CodecBenchAll(u64 sectors = kCodecBenchDeviceSectors);

// "bench codec=NAME bytes=N host_s=H" and a line feed.
void CodecBenchPrint(const CodecBenchResult& r, std::FILE* out = stdout);

// The BCH engine's and the Hamming sums' (and the sector code made from
// them) word-wise and byte-wise forms on `sectors` random sectors:
// "bench check=NAME sectors=N agree=yes|no" per code; true when all agree.
bool CodecBenchAgree(u64 sectors = 10000, std::FILE* out = stdout);

#endif
