// The code partition and EFS area layouts ("Qualcomm MSM6100 EFS style",
// "Qualcomm MSM6280 EFS style", "Qualcomm MSM EFS Skip") through the scheme
// interface: their IDs, their settings and the fixture their tests share.
#ifndef TESTS_SCHEMES_MULTIPARTITION_EFS_AREA_FIXTURES_H
#define TESTS_SCHEMES_MULTIPARTITION_EFS_AREA_FIXTURES_H

#include "sim/SimHost.h"
#include "tests/kit/MapSchemeTest.h"

namespace qmp_test {

const u32 k6100 = 0x9;
const u32 k6280 = 0x38;
const u32 kSkipEfs = 0x2B;

inline void EfsSet(sim::SimHost& host, u32 code, u32 imgStart, u32 devStart)
{
    host.feature_set("EFS: Boot/Code Partition Size", code);
    host.feature_set("EFS: Image Start block", imgStart);
    host.feature_set("EFS: Device Start block", devStart);
}

class EfsAreaTest : public MapSchemeTest {};

}  // namespace qmp_test

#endif
