// The ZUM boot-area schemes on their own, for the tests of the area and of
// each scheme's limits.
#ifndef TESTS_SCHEMES_TABLE_ZUM_SCHEME_H
#define TESTS_SCHEMES_TABLE_ZUM_SCHEME_H

#include "tests/bbm/SchemeFixture.h"

namespace zum_test {

const u32 kZum = 0x7F;
const u32 kZumConfig = 0xA9;

class ZumScheme : public bbm_test::SchemeTest {};

}  // namespace zum_test

#endif
