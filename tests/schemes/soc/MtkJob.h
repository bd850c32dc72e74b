// The MTK jobs' fixture: partition settings, the image's block-map table,
// and the expected generated pages built from the reference codes.
#ifndef TESTS_SCHEMES_SOC_MTK_JOB_H
#define TESTS_SCHEMES_SOC_MTK_JOB_H

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/bbm/SchemeFixture.h"
#include "tests/kit/GeometryJob.h"
#include "tests/schemes/soc/MtkRef.h"

namespace mtk_test {

using mtk_ref::Bytes;
const u32 kNone = 0xFFFFFFFFu;

struct Part {
    u32 start, size, code, flag, max;
};

class MtkJob : public kit_test::GeometryJob {
protected:
    // All sixteen partitions' settings; the ones not given are unused.
    // `flagName` is "MFlag" or "MRFlag"; "Max blocks" only when withMax.
    void partitions(const std::vector<Part>& parts, const char* flagName, bool withMax)
    {
        for (u32 i = 0; i < 16; ++i) {
            const Part p = i < parts.size() ? parts[i] : Part{kNone, 0, 0, 0, 0};
            set(i, "Start", p.start);
            set(i, "Size", p.size);
            set(i, "CodeFlag", p.code);
            set(i, flagName, p.flag);
            if (withMax)
                set(i, "Max blocks", p.max);
        }
    }
    void set(u32 i, const char* what, u32 v)
    {
        char name[48];
        std::snprintf(name, sizeof name, "MTK Partition %u %s", i + 1, what);
        host().feature_set(name, v);
    }
    // The image of `blocks` blocks, the window over the first `window` of
    // them, and the fill positions at the start of block `tableBlk`.
    void image_with_table(u32 blocks, u32 window, u32 tableBlk, const std::vector<u32>& fill)
    {
        window_make(0, window);
        std::vector<u8> all = m_image;
        all.resize(static_cast<size_t>(blocks) * geo().block_bytes(), 0xFF);
        u8* t = &all[static_cast<size_t>(tableBlk) * geo().block_bytes()];
        for (size_t l = 0; l < fill.size(); ++l)
            mtk_ref::Le32(t + 4 * l, fill[l]);
        if (tableBlk < window)
            std::copy(t, t + 4 * fill.size(),
                      &m_image[static_cast<size_t>(tableBlk) * geo().block_bytes()]);
        host().image_set(all);
    }
    u32 main() const { return geo().main_bytes(); }
    // The next case of a table starts as a test does: the module unloaded,
    // no settings, erased devices, and the fixture's own SetUp again.
    void next_case()
    {
        TearDown();
        host().features_clear();
        SetUp();
        for (int i = 0; i < MAX_SOCKET_NUM; ++i)
            prog().socket_fill(i);
    }
    // Initialize with the scheme raises `code` with `message`; then the
    // next case.
    void refused(u32 scheme, u32 code, const char* message)
    {
        bbm_test::ExpectHostError([&] { start(scheme); }, code, message);
        next_case();
    }
};

inline u32 Le(const Bytes& p, u32 at, u32 n = 4)
{
    u32 v = 0;
    for (u32 k = 0; k < n; ++k)
        v |= static_cast<u32>(p[at + k]) << (8 * k);
    return v;
}

}  // namespace mtk_test

#endif
