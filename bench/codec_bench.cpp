// Runs the codec benchmarks over a full device of sectors (or the number of
// sectors given) and prints one line per codec.
#include <cstdlib>

#include "bench/CodecBench.h"

int main(int argc, char** argv)
{
    const u64 sectors = argc > 1 ? std::strtoull(argv[1], nullptr, 0) : kCodecBenchDeviceSectors;
    CodecBenchPrint(CodecBenchBch13(sectors));
    return 0;
}
