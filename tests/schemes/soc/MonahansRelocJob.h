// The PXA3xx relocation-table family's job fixture: the table page a socket
// should get, the boot ROM's check bytes over it, and the check of where a
// logical block's pages landed.
#ifndef TESTS_SCHEMES_SOC_MONAHANS_RELOC_JOB_H
#define TESTS_SCHEMES_SOC_MONAHANS_RELOC_JOB_H

#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

#include "schemes/soc/Monahans_BCH.h"
#include "tests/kit/GeometryJob.h"

namespace reloc_test {

using kit_test::BadLists;
using kit_test::Bytes;

const u32 kMonahans = 0x6C, kAtmel = 0xC9, kInternal = 0xE6, kInternalV2 = 0xE9, kBch = 0xF8,
          kBootRom = 0xE1;
const u32 kNone = 0xFFFF;

typedef std::vector<std::pair<u32, u32>> Entries;  // (bad block, replacement)

// The table page a socket should get: the image page with 'N' 'R', the
// count and the entries in the first 4R + 4 bytes (16-bit fields, the bus
// word carrying the value on x16), 0xFF after the entries.
inline Bytes TablePage(Bytes page, u32 reserve, const Entries& entries, bool x16)
{
    std::memset(page.data(), 0xFF, 4 * reserve + 4);
    auto put = [&](u32 at, u32 v) {
        page[at + (x16 ? 1 : 0)] = static_cast<u8>(v);
        page[at + (x16 ? 0 : 1)] = static_cast<u8>(v >> 8);
    };
    put(0, 0x524E);
    put(2, static_cast<u32>(entries.size()));
    for (size_t j = 0; j < entries.size(); ++j) {
        put(static_cast<u32>(4 + 4 * j), entries[j].first);
        put(static_cast<u32>(6 + 4 * j), entries[j].second);
    }
    return page;
}

// The boot ROM's check bytes, last first; on x16 computed over the bytes as
// the boot ROM reads the words (swapInput) or as they stand.
inline void BootRom(Bytes& p, bool x16, bool swap_input)
{
    Bytes in(p.begin(), p.begin() + 2080);
    if (x16 && swap_input)
        for (u32 k = 0; k < 2080; k += 2)
            std::swap(in[k], in[k + 1]);
    u8 c[30];
    CalBootRomEcc(in.data(), c);
    for (u32 k = 0; k < 30; ++k)
        p[2048 + 32 + (x16 ? k ^ 1 : k)] = c[29 - k];
}

class RelocationJob : public kit_test::GeometryJob {
protected:
    // Every page of logical block lb of the window on physical block pb of
    // DUT i, block 0's table page and (forced) erased pages aside.
    void ExpectBlock(int i, u32 lb, u32 pb, bool force_ff = false)
    {
        const u32 ppb = geo().pages_per_block;
        for (u32 pg = 0; pg < ppb; ++pg) {
            if (lb == 0 && pg == ppb - 1)
                continue;
            if (lb == 0 && force_ff && pg + 24 >= ppb) {
                EXPECT_TRUE(dev(i).page_erased(pb, pg)) << "DUT " << i << " page " << pg;
                continue;
            }
            ASSERT_EQ(dev_page(i, pb, pg), window_page(lb, pg))
                << "DUT " << i << " logical " << lb << " on " << pb << " page " << pg;
        }
    }
};

}  // namespace reloc_test

#endif
