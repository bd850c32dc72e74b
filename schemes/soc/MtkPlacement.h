// The block placements the MTK layouts share, per socket: the skip rule
// from a lower limit, the chaining of partitions through their reserves,
// the walk that fills 256-block file-system regions from the image's fill
// positions, and the final check that no two logical blocks share a block.
// Each answers whether the socket can be served; the caller reports it.
#ifndef SCHEMES_SOC_MTK_PLACEMENT_H
#define SCHEMES_SOC_MTK_PLACEMENT_H

#include <cstddef>

#include "bbm/BadBlockMgr.h"
#include "bbm/SchemeKit.h"

// How a page goes out: per socket when the scheme generates it or a socket
// has no block for it (that socket then gets null, the others the image
// page data[0] points to); false = the image page for every socket.
bool MtkPageMode(const SocketBlockMap& map, u32 blk, bool generated, u8* data[MAX_SOCKET_NUM],
                 BadBlockMgr::DATA_MODE_E& mode);

// The skip rule for socket s: candidate cand with the lower limit lo (the
// (cand - lo + 1)-th good block from lo); NO_BLOCK past the device.
u32 MtkSkipFrom(const BadBlockMgr& m, u32 s, u32 cand, u32 lo);

// The highest physical block socket s's map gives a logical block below
// end, in top; false when none of them has one.
bool MtkHighestBlock(const SocketBlockMap& map, u32 s, u32 end, u32& top);

// Partitions first .. end - 1 chained: partition i takes, in order, the good
// blocks from its predecessor's first block + reserve (maxBlocks), or from
// the block after the predecessor's last block without one. Blocks between
// them are left unmapped. Answers the partition that ran out of blocks, or
// -1.
int MtkChain(const BadBlockMgr& m, u32 s, SocketBlockMap& map, const u32* start, const u32* size,
             const u32* maxBlocks, u32 first, u32 end);

// The file-system regions: region k spans physical blocks phys + 256k ..
// + 255 and carries at most 244 file-system blocks less its bad blocks; its
// pattern block (logical patternBase + k) is its first good block. Block l
// (logical logical + l) goes to the region its fill position chooses.
struct MtkRegionArea {
    u32 phys;     // first physical block of region 0
    u32 logical;  // first file-system logical block
    u32 blocks;   // file-system logical blocks
    u32 regions;
    u32 patternBase;  // logical block of region 0's pattern block
    const u32* fill;  // fill position per file-system block (non-decreasing)
    bool quiet;       // no debug lines
};
static constexpr u32 kMtkRegionBlocks = 256;
static constexpr u32 kMtkRegionCapacity = 244;

// Fills the map and badInRegion (per region, socket s). false with the
// socket's report line when a region has no pattern block or a block does
// not fit its region.
bool MtkRegionsPlace(const BadBlockMgr& m, u32 s, const MtkRegionArea& a, SocketBlockMap& map,
                     SocketBlockMap& badInRegion, char* line, size_t lineBytes);

// No two logical blocks on one physical block, none on a block listed bad
// on socket s. false with the report line.
bool MtkPlacementOk(const BadBlockMgr& m, u32 s, const SocketBlockMap& map, char* line,
                    size_t lineBytes);

#endif
