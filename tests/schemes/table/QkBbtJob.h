// The jobs of the QK table schemes: the 16-bit code and a socket's table
// pages by the format's definition, and the fixture that checks each
// device's main and mirror set.
#ifndef TESTS_SCHEMES_TABLE_QK_BBT_JOB_H
#define TESTS_SCHEMES_TABLE_QK_BBT_JOB_H

#include <gtest/gtest.h>

#include <vector>

#include "tests/kit/GeometryJob.h"
#include "tests/schemes/table/TableJob.h"

namespace qk_test {

using kit_test::Bytes;

// The 16-bit code of 256 bytes straight from its definition.
inline u16 CodeByDefinition(const u8* d)
{
    auto column = [&](std::initializer_list<int> bits) {
        u32 p = 0;
        for (u32 i = 0; i < 256; ++i)
            for (int b : bits)
                p ^= (d[i] >> b) & 1u;
        return p;
    };
    u32 c = column({1, 3, 5, 7}) | column({2, 3, 6, 7}) << 1 | column({4, 5, 6, 7}) << 2;
    for (u32 k = 0; k < 8; ++k) {
        u32 p = 0;
        for (u32 i = 0; i < 256; ++i)
            if ((i >> k) & 1u)
                for (int b = 0; b < 8; ++b)
                    p ^= (d[i] >> b) & 1u;
        c |= p << (3 + k);
    }
    c |= column({0, 2, 4, 6}) << 12 | column({0, 1, 4, 5}) << 13;
    u32 check = (c >> 13) & 1u;
    for (u32 k = 1; k <= 10; ++k)
        check ^= (c >> k) & 1u;
    return static_cast<u16>(c | check << 15);
}

// Page p of a socket's set (0 main header, 1 main map, 2 mirror header, 3
// mirror map) as the format gives it.
inline Bytes QkPage(const std::vector<u32>& bad, u32 p)
{
    Bytes page(2112, 0xFF);
    if (p % 2 == 0) {
        std::fill(page.begin(), page.begin() + 31, 0x00);
        const Bytes magic = ref::Hex("42 42 54 00");
        std::copy(magic.begin(), magic.end(), page.begin());
        page[8] = static_cast<u8>(p / 2);
        page[13] = 0x02;
        page[16] = static_cast<u8>(bad.size());
    } else {
        const Bytes t = table_test::TwoBitTable(bad, 256);
        std::copy(t.begin(), t.end(), page.begin());
    }
    for (u32 m = 0; m < 8; ++m) {
        const u16 c = CodeByDefinition(&page[256 * m]);
        page[2048 + 2 * m] = static_cast<u8>(c);
        page[2049 + 2 * m] = static_cast<u8>(c >> 8);
    }
    return page;
}

class QkBbtJob : public table_test::TableJob {
protected:
    void SetUp() override
    {
        GeometryJob::SetUp();
        host().work_space_set(33792);
    }
    // The factory mark of these devices' software: spare byte 48.
    void MarkBad48(const kit_test::BadLists& bad)
    {
        for (int i = 0; i < MAX_SOCKET_NUM; ++i)
            for (u32 b : bad[i])
                dev(i).mark_bad(b, {{0, 48, 0x00}, {1, 48, 0x00}});
    }
    // Pages 0 and 1 of the main and mirror blocks hold the set; page 2 on
    // holds the image of logical 1023 and 1022.
    void ExpectTables(int i, const std::vector<u32>& bad, u32 main, u32 mirror)
    {
        SCOPED_TRACE(testing::Message() << "DUT " << i);
        for (u32 p = 0; p < 4; ++p)
            EXPECT_EQ(dev_page(i, p < 2 ? main : mirror, p % 2), QkPage(bad, p)) << "page " << p;
        EXPECT_EQ(dev_page(i, main, 2), image_page(1023, 2));
        EXPECT_EQ(dev_page(i, mirror, 63), image_page(1022, 63));
    }
};

}  // namespace qk_test

#endif
