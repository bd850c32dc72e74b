// "Skip MPF DRVT" (0xED) in whole jobs on the simulated programmer: the
// partition placement, block 0 on itself, and its first four pages holding
// each device's table page (three copies) and status page with their
// CRC-16 and BCH parity, the parity checked by long division by the
// published generator and the CRC by a table-driven form of its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "tests/kit/FlashBbtReference.h"
#include "tests/kit/GeometryJob.h"
#include "tests/kit/QmpSettings.h"

namespace {

using engine_test::ExpectReports;
using kit_test::Bytes;

constexpr u32 kDrvt = 0xED;

// CRC-16, polynomial 0x8005, start 0x4F4E, most significant bit first, by
// a 256-entry table.
u16 Crc16(const u8* d, size_t n)
{
    static u16 table[256];
    if (table[1] == 0) {
        for (u32 i = 0; i < 256; ++i) {
            u32 c = i << 8;
            for (int k = 0; k < 8; ++k)
                c = (c & 0x8000u) ? (c << 1) ^ 0x8005u : c << 1;
            table[i] = static_cast<u16>(c);
        }
    }
    u16 crc = 0x4F4E;
    for (size_t i = 0; i < n; ++i)
        crc = static_cast<u16>(crc << 8 ^ table[(crc >> 8 ^ d[i]) & 0xFF]);
    return crc;
}

// The BCH (m = 13, t = 8) parity of 512 bytes: long division by x^104 plus
// the published generator bytes, the remainder big-endian.
Bytes Bch8Parity(const u8* d)
{
    const Bytes low = ref::Hex("15 F9 14 E0 7B 0C 13 87 41 C5 C4 FB 23");
    std::vector<u8> gen(105, 0);
    for (u32 k = 0; k < 104; ++k)
        gen[k] = static_cast<u8>((low[12 - k / 8] >> (k % 8)) & 1u);
    gen[104] = 1;
    const std::vector<u8> r = ref::DivideBits(gen, ref::BitsOf(Bytes(d, d + 512), true));
    Bytes out(13, 0);
    for (u32 k = 0; k < 104; ++k)
        if (r[k])
            out[12 - k / 8] = static_cast<u8>(out[12 - k / 8] | 1u << (k % 8));
    return out;
}

void ParityPut(Bytes& p)
{
    for (u32 i = 0; i < 4; ++i) {
        const Bytes e = Bch8Parity(&p[512 * i]);
        std::copy(e.begin(), e.end(), p.begin() + 2048 + 4 + 14 * i);
    }
}

Bytes TablePage(const std::vector<u32>& bad)
{
    Bytes p(2112, 0xFF);
    const Bytes sig = ref::Hex("BA DD B1 0C");
    std::copy(sig.begin(), sig.end(), p.begin());
    p[4] = static_cast<u8>(bad.size() >> 8);
    p[5] = static_cast<u8>(bad.size());
    size_t at = 6;
    for (u32 b : bad) {
        p[at++] = static_cast<u8>(b >> 8);
        p[at++] = static_cast<u8>(b);
    }
    const u16 crc = Crc16(p.data(), at);
    p[at] = static_cast<u8>(crc);
    p[at + 1] = static_cast<u8>(crc >> 8);
    ParityPut(p);
    return p;
}

Bytes StatPage(u32 n)
{
    Bytes p(2112, 0xFF);
    const Bytes head = ref::Hex("53 54 41 54 00 00 00 01 00 01 00 00 00 00 00 00");
    std::copy(head.begin(), head.end(), p.begin());
    p[5] = static_cast<u8>(n);
    std::fill(p.begin() + 1266, p.begin() + 1270, 0x00);
    const u16 crc = Crc16(p.data(), 2020);
    p[2020] = static_cast<u8>(crc);
    p[2021] = static_cast<u8>(crc >> 8);
    ParityPut(p);
    return p;
}

class DrvtJob : public kit_test::GeometryJob {
protected:
    void SetUp() override
    {
        GeometryJob::SetUp();
        host().work_space_set(16896);
        // Block 0 lies in no partition.
        qmp_test::PartitionsSet(host(), {{1, 9, 6}, {10, 19, 4}});
        for (u32 n = 1; n <= 16; ++n)
            host().feature_set("QMP Partition " + std::to_string(n) + " Attribute", 7);
    }
};

TEST_F(DrvtJob, TableAndStatusPagesInBlock0PerDevice)
{
    const kit_test::BadLists bad = {{{}, {5, 700}, {2, 3, 12}, {11}}};
    factory_bad(bad);
    power_up(kDrvt);
    EXPECT_TRUE(host().miscompares().empty());
    window_make(0, 14);
    EXPECT_EQ(program(), OP_PASS);
    EXPECT_EQ(verify(), OP_PASS);
    EXPECT_TRUE(breaches().empty()) << breaches().front();
    for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
        SCOPED_TRACE(testing::Message() << "DUT " << i);
        for (u32 pg : {0u, 1u, 2u})
            EXPECT_EQ(dev_page(i, 0, pg), TablePage(bad[i])) << "page " << pg;
        EXPECT_EQ(dev_page(i, 0, 3), StatPage(static_cast<u32>(bad[i].size())));
        EXPECT_EQ(dev_page(i, 0, 4), window_page(0, 4));
    }
    // The worked examples.
    const Bytes none = dev_page(0, 0, 0), two = dev_page(1, 0, 0), stat = dev_page(0, 0, 3);
    EXPECT_EQ(Bytes(none.begin(), none.begin() + 9), ref::Hex("BA DD B1 0C 00 00 34 F7 FF"));
    EXPECT_EQ(Bytes(two.begin(), two.begin() + 12),
              ref::Hex("BA DD B1 0C 00 02 00 05 02 BC 87 20"));
    EXPECT_EQ(Bytes(stat.begin() + 2020, stat.begin() + 2022), ref::Hex("B8 1F"));
    // Partition placement: DUT 2 skips 2 and 3, DUT 3 skips 11.
    EXPECT_EQ(dev_page(2, 4, 0), window_page(2, 0));
    EXPECT_EQ(dev_page(3, 12, 0), window_page(11, 0));
    EXPECT_EQ(dev_page(2, 13, 0), window_page(12, 0));
}

TEST_F(DrvtJob, RefusalsAtInitialize)
{
    host().work_space_set(16895);
    try {
        start(kDrvt);
        ADD_FAILURE() << "no error report";
    } catch (const sim::HostError& e) {
        EXPECT_EQ(e.code, 545u);
        EXPECT_EQ(e.message, "Work Space not large enough, check Database !!!");
        EXPECT_EQ(e.file, "BBMgr_Skip_MPF_DRVT");
    }
}

TEST_F(DrvtJob, SmallPagesAreRefused)
{
    geometry_use(kit_test::Geometry("Small512"));
    try {
        start(kDrvt);
        ADD_FAILURE() << "no error report";
    } catch (const sim::HostError& e) {
        EXPECT_EQ(e.code, 552u);
        EXPECT_EQ(e.message, "The table and status pages need a 2048-byte main area.");
    }
}

}  // namespace
