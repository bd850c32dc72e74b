// The strict multi-partition maps ("MPF IECC", "MPF - Davinci"): their IDs
// and the fixtures their tests share, through the scheme interface and in
// whole jobs on the simulated programmer.
#ifndef TESTS_SCHEMES_MULTIPARTITION_STRICT_MAP_FIXTURES_H
#define TESTS_SCHEMES_MULTIPARTITION_STRICT_MAP_FIXTURES_H

#include <string>
#include <vector>

#include "tests/kit/MapJob.h"
#include "tests/kit/MapSchemeTest.h"

namespace qmp_test {

const u32 kIecc = 0x101;
const u32 kDaVinci = 0x11C;

class StrictMapTest : public MapSchemeTest {
protected:
    std::vector<std::string> LogFrom(size_t first) const
    {
        return std::vector<std::string>(host.event_log().begin() + static_cast<long>(first),
                                        host.event_log().end());
    }
};

class StrictMapJob : public MapJob {};

}  // namespace qmp_test

#endif
