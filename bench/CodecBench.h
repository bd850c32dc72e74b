// Throughput of the spare-area codecs, for `nandjob bench`.
#ifndef BENCH_CODEC_BENCH_H
#define BENCH_CODEC_BENCH_H

#include <cstdio>

#include "nand_types.h"

struct CodecBenchResult {
    u64 bytes;      // data bytes encoded
    double host_s;  // host seconds it took
};

// Sectors of a whole H27U1G8F2BTR: 1024 blocks x 64 pages x 4 x 512 bytes.
constexpr u64 kCodecBenchDeviceSectors = 1024ull * 64 * 4;

// bch_ecc over `sectors` 512-byte sectors of varied data.
CodecBenchResult CodecBenchBch13(u64 sectors = kCodecBenchDeviceSectors);

// "bench codec=bch13 bytes=N host_s=H" and a line feed.
void CodecBenchPrint(const CodecBenchResult& r, std::FILE* out = stdout);

#endif
