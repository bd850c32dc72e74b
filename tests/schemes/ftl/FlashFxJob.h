// The fixtures of the FlashFX jobs split over the schemes' files: the
// block-map jobs with what each socket should hold, and the 3.3 header
// schemes' settings checks.
#ifndef TESTS_SCHEMES_FTL_FLASHFX_JOB_H
#define TESTS_SCHEMES_FTL_FLASHFX_JOB_H

#include <array>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "tests/schemes/ftl/FlashFxPages.h"

namespace flashfx_test {

const u32 kFree = 0xFFFFFFFFu, kBad = 0x7FFFFFFEu, kBmp = 0x7FFFFFFFu, kRepl = 0x80000000u;

// What one socket should hold: the lower block of its block-map pair, the
// replaced image blocks and the map entries that are not free.
struct SocketLayout {
    u32 lower;
    std::map<u32, u32> replaced;
    std::map<u32, u32> entries;
};
typedef std::array<SocketLayout, MAX_SOCKET_NUM> Layouts;
typedef std::vector<std::pair<std::string, u32>> Settings;

class FlashFxJob : public FlashFxJobBase {
protected:
    void settings(const Settings& s)
    {
        for (const auto& kv : s)
            host().feature_set(kv.first, kv.second);
    }
    void ImageWindow(u32 first, u32 count, const Layouts& at, u8 live = 0xF)
    {
        ImageWindowOn(
            first, count, [&](int i, u32 lb) { return Landing(at[i].replaced, lb); }, live);
    }
    // Program and verify the two block-map blocks (logical bmp, bmp + 1);
    // page 0 of each copy is `pages(i, copy)`, every other page all 0xFF.
    void BmpWindow(u32 bmp, const Layouts& at, const std::function<Bytes(int, u32)>& pages,
                   u8 live = 0xF)
    {
        window_make(bmp, 2);
        ASSERT_EQ(program(), 0);
        ASSERT_EQ(verify(), 0);
        const Bytes blank(geo().page_bytes(), 0xFF);
        for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
            if (!(live & 1u << i))
                continue;
            for (u32 copy = 0; copy < 2; ++copy) {
                SCOPED_TRACE(testing::Message() << "DUT " << i << " copy " << copy);
                EXPECT_EQ(dev_page(i, at[i].lower + copy, 0), pages(i, copy));
                for (u32 pg : {1u, 30u, geo().pages_per_block - 1})
                    EXPECT_EQ(dev_page(i, at[i].lower + copy, pg), blank) << "page " << pg;
            }
        }
    }
    // The reserve blocks from `from` up that hold neither a copy nor a
    // replacement stay erased; bad ones stay as they came.
    void ReserveUntouched(int i, u32 from, const SocketLayout& at)
    {
        std::set<u32> used = {at.lower, at.lower + 1};
        for (const auto& r : at.replaced)
            used.insert(r.second);
        for (u32 b = from; b < geo().blocks; ++b) {
            if (!used.count(b) && !dev(i).factory_bad_blocks().count(b)) {
                EXPECT_TRUE(dev(i).page_erased(b, 0)) << "DUT " << i << " reserve block " << b;
            }
        }
    }
};

// 1000 has six ones, 17 (128 KiB blocks) two, 24 two: each parity bit set.
const BmpFields kHeader1024 = {0x800003E8u, 0x8011u, 0x8018u};

class HeaderSettings : public kit_test::GeometryJob {};

}  // namespace flashfx_test

#endif
