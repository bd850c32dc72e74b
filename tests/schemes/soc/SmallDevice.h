// The device the i.MX table jobs run on: 64 blocks of 8 pages of
// 2048 + 64 bytes, so a whole image with its table blocks stays small.
#ifndef TESTS_SCHEMES_SOC_SMALL_DEVICE_H
#define TESTS_SCHEMES_SOC_SMALL_DEVICE_H

#include "tests/kit/GeometryJob.h"

namespace imx_test {

const kit_test::TestGeometry kImx64 = {"Imx64", 8, 2048, 64, 8, 64, 6, 2, NAND_READ_CONFIRM};

}  // namespace imx_test

#endif
