// What the table schemes check of their table blocks once the maps are
// made: no image block may share a block with a table copy, which would
// overwrite it.
#ifndef SCHEMES_TABLE_TABLE_BLOCKS_H
#define SCHEMES_TABLE_TABLE_BLOCKS_H

#include "bbm/BadBlockMgr.h"
#include "bbm/SchemeKit.h"

// Socket s fails (event-log line "Device failed due to data block %d on
// table block %d: skt:%d" and MisCompare READ, address 0, data 1) at the
// first logical block below `tables_from` whose block is one of the n table
// blocks. true = it clashed; *none_left is set when the host has no socket
// left.
bool TableBlockClashFail(BadBlockMgr& mgr, const SocketBlockMap& map, u32 s, u32 tables_from,
                         const u32* tables, u32 n, bool* none_left);

#endif
