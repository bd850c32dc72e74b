// A multi-partition scheme driven through the scheme interface alone: its
// translation, the host's selection and the socket reports it made.
#ifndef TESTS_KIT_MAP_SCHEME_TEST_H
#define TESTS_KIT_MAP_SCHEME_TEST_H

#include <gtest/gtest.h>

#include <vector>

#include "bbm/SchemeKit.h"
#include "tests/bbm/SchemeFixture.h"

namespace qmp_test {

const u32 NO = SocketBlockMap::NO_BLOCK;

// Where the scheme puts a logical block on one socket.
inline u32 Phys(BadBlockMgr* s, u32 logical, int socket)
{
    u32 phys[MAX_SOCKET_NUM] = {};
    s->BlockNumTranslate(logical, phys);
    return phys[socket];
}

class MapSchemeTest : public bbm_test::SchemeTest {
protected:
    bool Selected(u32 b, int map = sim::SimHost::SELECT_MAP_PROGRAM) const
    {
        return host.block_selected(map, b);
    }
    // The scheme built with the job's settings: Initialize refuses with
    // error 553 and `text`, or (text null) runs through.
    void InitializeExpect(u32 id, const char* text)
    {
        BadBlockMgr::BB_SCHEME_PARAMS p = params();
        InitializeExpect(id, p, text);
    }
    void InitializeExpect(u32 id, BadBlockMgr::BB_SCHEME_PARAMS& p, const char* text)
    {
        BadBlockMgr* s = build(id, p, false);
        if (text != nullptr)
            bbm_test::ExpectHostError([s] { s->Initialize(); }, 553, text);
        else
            s->Initialize();
        release();
    }
};

// One failure report per mask, in order: operation READ, address 0, data 1.
inline void ExpectFailReports(const std::vector<sim::MisCompareReport>& got,
                              const std::vector<u8>& masks)
{
    ASSERT_EQ(got.size(), masks.size());
    for (size_t k = 0; k < masks.size(); ++k) {
        EXPECT_EQ(got[k].op, AlgorithmTypes::READ) << k;
        EXPECT_EQ(got[k].dut_mask, masks[k]) << k;
        EXPECT_EQ(got[k].address, 0u) << k;
        EXPECT_EQ(got[k].data, 1u) << k;
    }
}

}  // namespace qmp_test

#endif
