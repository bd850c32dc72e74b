// Runs the codec benchmarks over a full device of sectors (or the number of
// sectors given), prints one line per codec, and checks the word-wise forms
// against the byte-wise ones on random sectors.
#include <cstdlib>

#include "bench/CodecBench.h"

int main(int argc, char** argv)
{
    const u64 sectors = argc > 1 ? std::strtoull(argv[1], nullptr, 0) : kCodecBenchDeviceSectors;
    for (const CodecBenchResult& r : CodecBenchAll(sectors))
        CodecBenchPrint(r);
    return CodecBenchAgree() ? 0 : 1;
}
