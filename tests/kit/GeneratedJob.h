// Jobs of the generating skip schemes on the simulated programmer, and the
// checks they share: a generated page on each device, byte for byte.
#ifndef TESTS_KIT_GENERATED_JOB_H
#define TESTS_KIT_GENERATED_JOB_H

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "tests/kit/SchemeJob.h"

namespace generated_test {

using Bytes = std::vector<u8>;
typedef std::array<std::vector<u32>, MAX_SOCKET_NUM> Lists;

inline void PutLe32(u8* p, u32 v)
{
    for (int k = 0; k < 4; ++k)
        p[k] = static_cast<u8>(v >> (8 * k));
}
inline u32 GetLe32(const u8* p)
{
    return static_cast<u32>(p[0]) | static_cast<u32>(p[1]) << 8 | static_cast<u32>(p[2]) << 16 |
           static_cast<u32>(p[3]) << 24;
}

class GeneratedJob : public skip_test::SchemeJob {
protected:
    // An image window of logical blocks first .. first + count - 1 alone,
    // each page as image_make gives it.
    void window_make(u32 first, u32 count) {
        image_make(first + count);
        m_image.erase(m_image.begin(), m_image.begin() + static_cast<long>(first) * kPages * kPageBytes);
        m_first = first;
        m_window.beg_data_p = m_image.data();
        m_window.end_data_p = m_image.data() + m_image.size() - 1;
        m_window.img_offset_lo = first * kPages * kPageBytes;
        m_window.beg_blk = first;
        m_window.num_blks = count;
    }
    Bytes window_page(u32 blk, u32 pg) const {
        auto at = m_image.begin() + (static_cast<long>(blk - m_first) * kPages + pg) * kPageBytes;
        return Bytes(at, at + kPageBytes);
    }
    u8* window_page_p(u32 blk, u32 pg) {
        return &m_image[(static_cast<size_t>(blk - m_first) * kPages + pg) * kPageBytes];
    }
    u32 m_first = 0;

    // Every page of logical block `lb` on DUT i at physical block `pb` holds
    // the image page, except the pages `generated` answers for.
    template <class Generated>
    void ExpectBlock(int i, u32 lb, u32 pb, Generated generated) {
        for (u32 pg = 0; pg < kPages; ++pg) {
            SCOPED_TRACE(testing::Message() << "DUT " << i << " logical " << lb << " block " << pb
                                            << " page " << pg);
            Bytes want;
            if (!generated(lb, pg, want))
                want = window_page(lb, pg);
            ASSERT_EQ(page(i, pb, pg), want);
        }
    }
};

}  // namespace generated_test

#endif
