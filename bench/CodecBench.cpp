#include "bench/CodecBench.h"

#include <chrono>
#include <vector>

#include "bbm/BchEcc.h"
#include "bbm/Crc32.h"
#include "schemes/ftl/FlashFxCodecs.h"
#include "schemes/ftl/FsCodecs.h"
#include "schemes/samsung/SamsungSectorEcc.h"
#include "schemes/soc/MonahansEcc.h"

namespace {
// Keeps the encoding loop from being optimised away.
volatile u32 g_sink;

// A few dozen distinct blocks, cycled, so the data is not all alike
// without the set-up costing more than the encoding.
const u32 kDistinct = 61;

// encode(block, out) over `blocks` blocks of block_bytes each.
template <typename Encode>
CodecBenchResult Time(const char* name, u32 block_bytes, u64 blocks, Encode encode)
{
    std::vector<u8> data(kDistinct * block_bytes);
    for (size_t k = 0; k < data.size(); ++k)
        data[k] = static_cast<u8>(k * 131 + (k >> 9) * 7);
    u8 out[16] = {};
    u32 sink = 0;
    const auto t0 = std::chrono::steady_clock::now();
    for (u64 n = 0; n < blocks; ++n) {
        encode(&data[(n % kDistinct) * block_bytes], out);
        sink += out[n % 8];
    }
    const auto t1 = std::chrono::steady_clock::now();
    g_sink = sink;
    return {name, blocks * block_bytes, std::chrono::duration<double>(t1 - t0).count()};
}

void Put32(u8* out, u32 v)
{
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<u8>(v >> (8 * i));
}

}  // namespace

CodecBenchResult CodecBenchBch13(u64 sectors)
{
    return Time("bch13", 512, sectors, [](const u8* d, u8* out) { bch_ecc(d, 512, out, 13, 8); });
}

std::vector<CodecBenchResult> CodecBenchAll(u64 sectors)
{
    std::vector<CodecBenchResult> r;
    r.push_back(CodecBenchBch13(sectors));
    r.push_back(Time("pocketmory_bch", 512, sectors, [](const u8* d, u8* out) { enc_reg(512, d, out); }));
    r.push_back(Time("icera_bch", 528, sectors, [](const u8* d, u8* out) { IceraFragmentBch(d, 528, out); }));
    r.push_back(Time("ubi_bch14", 521, sectors, [](const u8* d, u8* out) {
        nand_calculate_ecc_BRCM_bch(d, out, 14, 4224, 4168, 4, 521, 7);
    }));
    r.push_back(Time("zepfs_rs", 528, sectors, [](const u8* d, u8* out) {
        u8 sector[528];
        shm_gen_ecc520(d, sector);
        for (int i = 0; i < 8; ++i)
            out[i] = sector[520 + i];
    }));
    r.push_back(Time("crc32", 512, sectors, [](const u8* d, u8* out) { Put32(out, Crc32(d, 512)); }));
    r.push_back(Time("effs_crc", 512, sectors, [](const u8* d, u8* out) { CalculateECC_Page63_CRC32(out, d, 512); }));
    r.push_back(Time("effs_ecc", 512, sectors, [](const u8* d, u8* out) { CalculateECC_SpareArea(out, d, 512); }));
    r.push_back(Time("pia_ecc", 512, sectors, [](const u8* d, u8* out) { PiaGetECC(d, out); }));
    r.push_back(Time("ecc_genm", 512, sectors, [](const u8* d, u8* out) { ECC_GenM(out, d, 0); }));
    r.push_back(Time("adi_xsr_ecc", 512, sectors, [](const u8* d, u8* out) { AdiXsrGetECC(d, out, 1); }));
    r.push_back(Time("dcl_ecc", 512, sectors, [](const u8* d, u8* out) { DclSectorEcc(d, out); }));
    r.push_back(Time("nand_sw_ecc", 512, sectors, [](const u8* d, u8* out) { SwEccSectorBytes(d, out); }));
    r.push_back(Time("hamming_3byte", 512, sectors, [](const u8* d, u8* out) { ECC_Hamming_3BYTE(d, out, 1); }));
    r.push_back(Time("monahans_6byte", 512, sectors, [](const u8* d, u8* out) { ECC_Monahans_6BYTE(d, out, 1); }));
    r.push_back(Time("icera_ecc2", 528, sectors, [](const u8* d, u8* out) { Put32(out, mphalnand_ECCCalculate(d, 528)); }));
    r.push_back(Time("checksum_i4", 512, sectors, [](const u8* d, u8* out) { Put32(out, CalculateChecksumI4(d, 512)); }));
    r.push_back(Time("hiffs_checksum", 512, sectors, [](const u8* d, u8* out) { Put32(out, HiFFSMapChecksum(d)); }));
    return r;
}

void CodecBenchPrint(const CodecBenchResult& r, std::FILE* out)
{
    std::fprintf(out, "bench codec=%s bytes=%llu host_s=%.3f\n", r.name, static_cast<unsigned long long>(r.bytes),
                 r.host_s);
}
