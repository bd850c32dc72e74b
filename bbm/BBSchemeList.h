// The scheme list: every scheme the module knows, in registration order.
//
// This table is the one place that fixes the registry's order (the order of
// the listing and of the search by ID). Scheme files register themselves from
// static initialisers, which run in whatever order the linker chose; the
// registry files each one under its row here.
#ifndef BBM_BB_SCHEME_LIST_H
#define BBM_BB_SCHEME_LIST_H

#include "nand_types.h"

struct BBSchemeListEntry {
    const char* name;  // registered (display) name; several schemes share one
    int id;            // unique ID, the value of "Bad block handling type"
    const char* file;  // source file of the registration
};

// Constant-initialised, so it can be read from any static initialiser.
extern const BBSchemeListEntry g_BBSchemeList[];
extern const int g_BBSchemeListCount;

// Row of the scheme with this ID, or -1 when the list has none.
int BBSchemeListRow(int id);

#endif
