// The multi-partition map v2.1 ("Qualcomm Multiple Partition v2.1", "QMP
// v2.1 Enhance") and its copy "Braxlow Q520 0.4": their IDs, their
// partition settings and the fixture their tests share.
#ifndef TESTS_SCHEMES_MULTIPARTITION_V21_MAP_FIXTURES_H
#define TESTS_SCHEMES_MULTIPARTITION_V21_MAP_FIXTURES_H

#include <string>
#include <vector>

#include "sim/SimHost.h"
#include "tests/kit/MapSchemeTest.h"
#include "tests/kit/QmpSettings.h"

namespace qmp_test {

const u32 kV21 = 0x73;
const u32 kEnhance = 0x10A;
const u32 kBraxlow = 0xB6;
// One block of the image in bytes: 64 pages of 2048 + 64.
const u32 kBlockBytes = 64 * 2112;

// "QMP Max Partitions" = the partitions given, numbered from 0.
inline void V21Set(sim::SimHost& host, u32 offsetBlocks, const std::vector<Part>& parts)
{
    host.feature_set("QMP Max Partitions", static_cast<u32>(parts.size()));
    host.feature_set("QMP Data Offset", offsetBlocks * kBlockBytes);
    for (u32 i = 0; i < parts.size(); ++i) {
        const std::string base = "QMP Partition " + std::to_string(i) + " ";
        host.feature_set(base + "Start", parts[i].start);
        host.feature_set(base + "End", parts[i].end);
        host.feature_set(base + "Length", parts[i].length);
    }
}

class V21MapTest : public MapSchemeTest {};

}  // namespace qmp_test

#endif
