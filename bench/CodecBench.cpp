#include "bench/CodecBench.h"

#include <chrono>
#include <cstring>
#include <vector>

#include "bbm/BchEcc.h"
#include "bbm/Crc32.h"
#include "bbm/EccGen.h"
#include "bbm/HammingCore.h"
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
    // The engines' word-wise forms against the byte-wise ones they replaced
    // (for Hamming the sums alone, which are all of the work).
    r.push_back(Time("bch13-bytewise", 512, sectors,
                     [](const u8* d, u8* out) { Bch13T8().EncodeBytewise(d, 512, out); }));
    r.push_back(
        Time("hamming512", 512, sectors, [](const u8* d, u8* out) { EccHamming512(d, out); }));
    r.push_back(Time("hamming512-bytewise", 512, sectors, [](const u8* d, u8* out) {
        const HammingSums s = HammingSumsOfBytewise(d, 512);
        Put32(out, s.odd_index_xor ^ s.column_xor);
    }));
    r.push_back(
        Time("pocketmory_bch", 512, sectors, [](const u8* d, u8* out) { enc_reg(512, d, out); }));
    r.push_back(Time("icera_bch", 528, sectors,
                     [](const u8* d, u8* out) { IceraFragmentBch(d, 528, out); }));
    r.push_back(Time("ubi_bch14", 521, sectors, [](const u8* d, u8* out) {
        nand_calculate_ecc_BRCM_bch(d, out, 14, 4224, 4168, 4, 521, 7);
    }));
    r.push_back(Time("zepfs_rs", 528, sectors, [](const u8* d, u8* out) {
        u8 sector[528];
        shm_gen_ecc520(d, sector);
        for (int i = 0; i < 8; ++i)
            out[i] = sector[520 + i];
    }));
    r.push_back(
        Time("crc32", 512, sectors, [](const u8* d, u8* out) { Put32(out, Crc32(d, 512)); }));
    r.push_back(Time("effs_crc", 512, sectors,
                     [](const u8* d, u8* out) { CalculateECC_Page63_CRC32(out, d, 512); }));
    r.push_back(Time("effs_ecc", 512, sectors,
                     [](const u8* d, u8* out) { CalculateECC_SpareArea(out, d, 512); }));
    r.push_back(Time("pia_ecc", 512, sectors, [](const u8* d, u8* out) { PiaGetECC(d, out); }));
    r.push_back(Time("ecc_genm", 512, sectors, [](const u8* d, u8* out) { ECC_GenM(out, d, 0); }));
    r.push_back(
        Time("adi_xsr_ecc", 512, sectors, [](const u8* d, u8* out) { AdiXsrGetECC(d, out, 1); }));
    r.push_back(Time("dcl_ecc", 512, sectors, [](const u8* d, u8* out) { DclSectorEcc(d, out); }));
    r.push_back(
        Time("nand_sw_ecc", 512, sectors, [](const u8* d, u8* out) { SwEccSectorBytes(d, out); }));
    r.push_back(Time("hamming_3byte", 512, sectors,
                     [](const u8* d, u8* out) { ECC_Hamming_3BYTE(d, out, 1); }));
    r.push_back(Time("monahans_6byte", 512, sectors,
                     [](const u8* d, u8* out) { ECC_Monahans_6BYTE(d, out, 1); }));
    r.push_back(Time("icera_ecc2", 528, sectors,
                     [](const u8* d, u8* out) { Put32(out, mphalnand_ECCCalculate(d, 528)); }));
    r.push_back(Time("checksum_i4", 512, sectors,
                     [](const u8* d, u8* out) { Put32(out, CalculateChecksumI4(d, 512)); }));
    r.push_back(Time("hiffs_checksum", 512, sectors,
                     [](const u8* d, u8* out) { Put32(out, HiFFSMapChecksum(d)); }));
    return r;
}

void CodecBenchPrint(const CodecBenchResult& r, std::FILE* out)
{
    std::fprintf(out, "bench codec=%s bytes=%llu host_s=%.4f\n", r.name,
                 static_cast<unsigned long long>(r.bytes), r.host_s);
}

namespace {

// Our own generator for the random data: the check must not depend on the
// library's.
struct XorShift {
    u32 x = 0x9E3779B9u;
    u8 next()
    {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        return static_cast<u8>(x >> 24);
    }
};

// EccHamming512's bytes a byte at a time: an odd byte flips LP(2k + bit k
// of its index) for k = 0..8, a one bit in column j CP(2c + bit c of j).
void Hamming512Bytewise(const u8* d, u8 out[3])
{
    u32 lp = 0;  // bit n = LP(n)
    u8 column = 0;
    for (u32 i = 0; i < 512; ++i) {
        column ^= d[i];
        if (Parity8(d[i]))
            for (u32 k = 0; k < 9; ++k)
                lp ^= 1u << (2 * k + ((i >> k) & 1u));
    }
    u32 cp = 0;  // bit n = CP(n)
    for (u32 j = 0; j < 8; ++j)
        if ((column >> j) & 1u)
            for (u32 c = 0; c < 3; ++c)
                cp ^= 1u << (2 * c + ((j >> c) & 1u));
    out[0] = static_cast<u8>(lp);
    out[1] = static_cast<u8>(lp >> 8);
    out[2] = static_cast<u8>(cp << 2 | lp >> 16);
}

}  // namespace

bool CodecBenchAgree(u64 sectors, std::FILE* out)
{
    struct Code {
        const char* name;
        BchEncoder enc;
    };
    // The engine's codes and sizes around them: registers of one to eight
    // words, parities that end inside a byte.
    static const Code codes[] = {
        {"bch13t8", BchEncoder(13, 0x201B, 8)},    {"bch13t4", BchEncoder(13, 0x201B, 4)},
        {"bch14t8", BchEncoder(14, 0x402B, 8)},    {"bch15t8", BchEncoder(15, 0x8003, 8)},
        {"bch9t4", BchEncoder(9, 0x211, 4)},       {"bch10t4", BchEncoder(10, 0x409, 4)},
        {"bch16t16", BchEncoder(16, 0x1100B, 16)},
    };
    XorShift rng;
    std::vector<u8> msg(2048);
    bool all = true;
    auto line = [&](const char* name, bool agree) {
        std::fprintf(out, "bench check=%s sectors=%llu agree=%s\n", name,
                     static_cast<unsigned long long>(sectors), agree ? "yes" : "no");
        all = all && agree;
    };
    for (const Code& c : codes) {
        bool agree = true;
        for (u64 n = 0; n < sectors; ++n) {
            // Lengths that are and are not whole words.
            const u32 len = static_cast<u32>(509 + n % 7);
            for (u32 k = 0; k < len; ++k)
                msg[k] = rng.next();
            u8 a[BchEncoder::MAX_PARITY_BYTES], b[BchEncoder::MAX_PARITY_BYTES];
            c.enc.Encode(msg.data(), len, a);
            c.enc.EncodeBytewise(msg.data(), len, b);
            agree = agree && std::memcmp(a, b, c.enc.ParityBytes()) == 0;
        }
        line(c.name, agree);
    }
    // The Hamming sums over whole 512-byte blocks, 64-byte groups, single
    // bytes and mixes of them, and the sector code made from them.
    bool agree = true;
    const u32 lens[] = {512, 520, 528, 2048, 256, 63, 1, 1100, 3};
    for (u64 n = 0; n < sectors; ++n) {
        const u32 len = lens[n % 9];
        for (u32 k = 0; k < len; ++k)
            msg[k] = rng.next();
        const HammingSums a = HammingSumsOf(msg.data(), len),
                          b = HammingSumsOfBytewise(msg.data(), len);
        agree = agree && a.odd_index_xor == b.odd_index_xor && a.column_xor == b.column_xor;
        if (len == 512) {
            u8 x[3], y[3];
            EccHamming512(msg.data(), x);
            Hamming512Bytewise(msg.data(), y);
            agree = agree && std::memcmp(x, y, 3) == 0;
        }
    }
    line("hamming", agree);
    return all;
}
