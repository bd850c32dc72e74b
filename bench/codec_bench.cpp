// Runs the codec benchmarks over a full device of sectors (or the number of
// sectors given) and prints one line per codec.
#include <cstdlib>

#include "bench/CodecBench.h"

int main(int argc, char** argv)
{
    const u64 sectors = argc > 1 ? std::strtoull(argv[1], nullptr, 0) : kCodecBenchDeviceSectors;
    for (const CodecBenchResult& r : CodecBenchAll(sectors))
        CodecBenchPrint(r);
    return 0;
}
