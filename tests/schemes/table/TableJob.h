// The job fixture of the table schemes: an image window programmed and
// verified, then a window over the table blocks at the device end, the
// invariants held after each job.
#ifndef TESTS_SCHEMES_TABLE_TABLE_JOB_H
#define TESTS_SCHEMES_TABLE_TABLE_JOB_H

#include <gtest/gtest.h>

#include "tests/kit/FlashBbtReference.h"
#include "tests/kit/GeometryJob.h"

namespace table_test {

class TableJob : public kit_test::GeometryJob {
protected:
    // Image blocks 0 .. image_blocks - 1, then the device's last two blocks.
    void ProgramImageAndTables(u32 image_blocks)
    {
        window_make(0, image_blocks);
        JobPasses();
        window_make(geo().blocks - 2, 2);
        JobPasses();
    }
    void JobPasses()
    {
        EXPECT_EQ(program(), OP_PASS);
        EXPECT_EQ(verify(), OP_PASS);
        EXPECT_TRUE(breaches().empty()) << breaches().front();
    }
    Bytes image_page(u32 blk, u32 pg) const { return ImagePage(blk, pg); }
};

}  // namespace table_test

#endif
