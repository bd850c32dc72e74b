// The check that a socket a scheme or the base checks failed gets no page of
// its own: the devices cannot show it (the host drives no failed socket), but
// the engine checks every page it is handed, so a failed socket's page can
// stop the whole job.
#ifndef TESTS_SCHEMES_SAMSUNG_FAILED_SOCKET_PAGES_H
#define TESTS_SCHEMES_SAMSUNG_FAILED_SOCKET_PAGES_H

#include <gtest/gtest.h>

#include "bbm/BadBlockMgr.h"
#include "sim/SimHost.h"

namespace samsung_test {

// The generated page (blk, page), asked for as the engine asks for it, goes
// to every socket still in the job and to no failed one.
inline void ExpectNoPageForFailed(BadBlockMgr* scheme, const sim::SimHost& host,
                                  ImagePageInfo& window, u32 blk, u32 page)
{
    BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_GANG;
    u8* data[MAX_SOCKET_NUM] = {};
    scheme->PageDataGet(blk, page, mode, data, window);
    ASSERT_EQ(mode, BadBlockMgr::DATA_MODE_PER_DUT) << "block " << blk << " page " << page;
    const u8 failed = host.failed_dut_mask();
    ASSERT_NE(failed, 0);
    for (int s = 0; s < MAX_SOCKET_NUM; ++s)
        EXPECT_EQ(data[s] == nullptr, (failed >> s & 1) != 0)
            << "DUT " << s << ", block " << blk << " page " << page;
}

}  // namespace samsung_test

#endif
