// The fixture of the GBBM layout tests: a scheme built on its own with the
// layout given, over the GBBM 2.2 settings and one partition.
#ifndef TESTS_SCHEMES_SAMSUNG_GBBM_LAYOUT_H
#define TESTS_SCHEMES_SAMSUNG_GBBM_LAYOUT_H

#include <gtest/gtest.h>

#include "schemes/samsung/GbbmScheme.h"
#include "tests/bbm/SchemeFixture.h"
#include "tests/schemes/samsung/GbbmReference.h"

namespace gbbm_test {

class GbbmLayout : public bbm_test::SchemeTest {
protected:
    GbbmLayout()
    {
        Gbbm22Set(host, {{1, 2, 3, 4}}, 2112);
        host.feature_set("Partition Table Format start size", 0);
    }
    GbbmScheme* make(u32 id, const Layout& l, u32 img_blocks = 1024)
    {
        LayoutSet(host, l);
        BadBlockMgr::BB_SCHEME_PARAMS p = params();
        p.img_blocks = img_blocks;
        return static_cast<GbbmScheme*>(build(id, p));
    }
};

}  // namespace gbbm_test

#endif
