#include "bench/CodecBench.h"

#include <chrono>
#include <vector>

#include "bbm/BchEcc.h"

namespace {
// Keeps the encoding loop from being optimised away.
volatile u32 g_sink;
}  // namespace

CodecBenchResult CodecBenchBch13(u64 sectors)
{
    // A few dozen distinct sectors, cycled, so the data is not all alike
    // without the set-up costing more than the encoding.
    const u32 kDistinct = 61;
    std::vector<u8> data(kDistinct * 512);
    for (size_t k = 0; k < data.size(); ++k)
        data[k] = static_cast<u8>(k * 131 + (k >> 9) * 7);

    u8 ecc[13];
    u32 sink = 0;
    const auto t0 = std::chrono::steady_clock::now();
    for (u64 n = 0; n < sectors; ++n) {
        bch_ecc(&data[(n % kDistinct) * 512], 512, ecc, 13, 8);
        sink += ecc[n % 13];
    }
    const auto t1 = std::chrono::steady_clock::now();
    g_sink = sink;
    return {sectors * 512, std::chrono::duration<double>(t1 - t0).count()};
}

void CodecBenchPrint(const CodecBenchResult& r, std::FILE* out)
{
    std::fprintf(out, "bench codec=bch13 bytes=%llu host_s=%.3f\n",
                 static_cast<unsigned long long>(r.bytes), r.host_s);
}
