#include "schemes/samsung/SamsungSectorEcc.h"

#include <cstring>

#include "bbm/EccGen.h"
#include "bbm/HammingCore.h"
#include "bbm/PageLayout.h"
#include "schemes/ftl/FsCodecs.h"

namespace {
const PageField kHiffsFields[] = {
    {0, 4, FIELD_LE, 1, 0},   {4, 4, FIELD_LE, 1, 0},
    {8, 4, FIELD_LE, 1, 0},   {12, 4, FIELD_LE, kHiffsMapEntries, 4},
    {492, 4, FIELD_LE, 4, 4}, {508, 4, FIELD_LE, 1, 0},
};
const PageLayout kHiffsSector = {kHiffsFields, 6, nullptr, PAGE_SWAP_NONE};
}  // namespace

void PiaGetECC(const u8* data, u8 ecc[4])
{
    EccHamming512(data, ecc);
    // LP(0,0) XOR LP(0,1) is the parity of the whole sector.
    const u32 odd = (ecc[0] ^ ecc[0] >> 1) & 1u;
    for (int i = 0; i < 3; ++i)
        ecc[i] = static_cast<u8>(~ecc[i]);
    ecc[3] = odd ? 0xA0 : 0xF0;
}

void ECC_GenM(u8 ecc[3], const u8* x, int /*flag*/)
{
    static const u16 kLayout[3][8] = {
        {HammingLP(4, 1), HammingLP(4, 0), HammingLP(3, 1), HammingLP(3, 0), HammingLP(2, 1),
         HammingLP(2, 0), HammingLP(1, 0), HammingLP(1, 1)},
        {HammingLP(8, 1), HammingLP(8, 0), HammingLP(7, 1), HammingLP(7, 0), HammingLP(6, 1),
         HammingLP(6, 0), HammingLP(5, 1), HammingLP(5, 0)},
        {HammingLP(0, 0), HammingLP(0, 1), HammingCP({4, 5, 6, 7}), HammingCP({0, 1, 2, 3}),
         HammingCP({2, 3, 6, 7}), HammingCP({0, 1, 4, 5}), HammingCP({1, 3, 5, 7}),
         HammingCP({0, 2, 4, 6})},
    };
    const HammingSums sums = HammingSumsOf(x, 512);
    for (int i = 0; i < 3; ++i)
        ecc[i] = static_cast<u8>(~HammingByte(sums, kLayout[i]));
}

const BchEncoder& PocketMoryBch()
{
    // Roots alpha^0 .. alpha^7: m1 m3 m5 m7 and the factor x + 1.
    static const BchEncoder code(13, 0x201B, 4, 0);
    return code;
}

void enc_reg(u32 length, const u8* data, u8 parity[7])
{
    PocketMoryBch().Encode(data, length, parity);
}

void enc_mult(u8 f, u8 t[7])
{
    // A one-byte message leaves exactly T(f) in the register.
    PocketMoryBch().Encode(&f, 1, t);
}

int MakeSpareData(const u8* main, u32 main_bytes, u8* spare, u32 spare_bytes, u8 variant)
{
    const u32 sectors = main_bytes == 2048 ? 4 : main_bytes == 4096 ? 8 : 0;
    // The sector parities start at spare byte 16 (4 sectors) or 24 (8).
    const u32 first = sectors == 4 ? 16 : 24;
    const u32 own = first + 8 * sectors;  // the spare's own parity, then its copy
    if (spare_bytes < (sectors ? own + 16 : 4))
        return -1;
    spare[0] = 0xFF;
    spare[1] = 0x00;
    spare[2] = 0xFF;
    spare[3] = 0xFF;
    if (sectors == 0)
        return 0;
    u8 work[512];
    std::memset(work, 0xFF, sizeof work);
    if (variant == 1)
        work[4] = 0x00;
    for (u32 k = 0; k < sectors; ++k) {
        enc_reg(512, main + 512 * k, &work[first - 4 + 8 * k]);
        work[first + 3 + 8 * k] = 0x00;
    }
    std::memcpy(spare + 4, work, own - 4);
    enc_reg(512, work, spare + own);
    spare[own + 7] = 0x00;
    std::memcpy(spare + own + 8, spare + own, 8);
    return 0;
}

void HiffsMapSectorWrite(u8* sec, u32 bytes, u32 seq, u32 page, const u32 entries[kHiffsMapEntries])
{
    PageLayoutWrite(kHiffsSector, sec, bytes, 1, [&](u32 f, u32 i) {
        return f == 0 ? 0x5DB3C70Eu : f == 1 ? seq : f == 2 ? page : f == 3 ? entries[i] : 0u;
    });
    PageFieldPut(sec, kHiffsFields[5], 0, HiFFSMapChecksum(sec));
}
