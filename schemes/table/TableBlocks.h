// What the table schemes check of their table blocks once the maps are
// made: no image block may share a block with a table copy, which would
// overwrite it.
#ifndef SCHEMES_TABLE_TABLE_BLOCKS_H
#define SCHEMES_TABLE_TABLE_BLOCKS_H

#include "bbm/BadBlockMgr.h"
#include "bbm/SchemeKit.h"
#include "schemes/multipartition/QmpPartitionMap.h"

// The event-log line "Device failed due to data block %d on table block
// %d: skt:%d" and MisCompare READ, address 0, data 1 for socket s;
// *none_left is set when the host has no socket left.
void TableBlockClashReport(BadBlockMgr& mgr, u32 s, u32 lb, u32 pb, bool* none_left);

// Socket s fails at the first logical block below logical_end that carries
// image data (is_image(lb)) and lies on one of the n table blocks. true =
// it clashed.
template <class IsImage>
bool TableBlockClashFail(BadBlockMgr& mgr, const SocketBlockMap& map, u32 s, u32 logical_end,
                         const u32* tables, u32 n, bool* none_left, const IsImage& is_image)
{
    for (u32 lb = 0; lb < logical_end; ++lb) {
        const u32 pb = map.Get(s, lb);
        if (pb == SocketBlockMap::NO_BLOCK || !is_image(lb))
            continue;
        for (u32 k = 0; k < n; ++k) {
            if (pb == tables[k]) {
                TableBlockClashReport(mgr, s, lb, pb, none_left);
                return true;
            }
        }
    }
    return false;
}

// Whether logical block lb holds image data of a used partition.
bool PartitionImageBlock(const QmpPartitionMap& m, u32 lb);

#endif
