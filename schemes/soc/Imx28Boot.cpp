#include "schemes/soc/Imx28Boot.h"

u32 Imx28CheckSum(const u8* data, u32 count)
{
    u32 sum = 0;
    for (u32 k = 0; k < count; ++k)
        sum += data[k];
    return ~sum;
}

u8 Imx28Parity(u8 d)
{
    auto bit = [d](u32 k) { return static_cast<u32>(d >> k) & 1u; };
    const u32 p0 = bit(6) ^ bit(5) ^ bit(3) ^ bit(2);
    const u32 p1 = bit(7) ^ bit(5) ^ bit(4) ^ bit(2) ^ bit(1);
    const u32 p2 = bit(7) ^ bit(6) ^ bit(5) ^ bit(1) ^ bit(0);
    const u32 p3 = bit(7) ^ bit(4) ^ bit(3) ^ bit(0);
    const u32 p4 = bit(6) ^ bit(4) ^ bit(3) ^ bit(2) ^ bit(1) ^ bit(0);
    return static_cast<u8>(p0 | p1 << 1 | p2 << 2 | p3 << 3 | p4 << 4);
}

void Imx28ControlBlockSeal(u8* page)
{
    const u32 sum = Imx28CheckSum(page + IMX28_SUM_FROM, IMX28_SUM_BYTES);
    for (u32 k = 0; k < 4; ++k)
        page[IMX28_CHECKSUM_AT + k] = static_cast<u8>(sum >> (8 * k));
    for (u32 i = 0; i < IMX28_PARITY_BYTES; ++i)
        page[IMX28_PARITY_AT + i] = Imx28Parity(page[IMX28_PARITY_DATA_AT + i]);
}
