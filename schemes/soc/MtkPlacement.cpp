/*
 * Places logical blocks on the physical blocks of one socket, avoiding its bad blocks, and checks
 * the result. MtkChain lays partitions one after another, and MtkRegionsPlace spreads file-system
 * blocks over fixed-size regions; both record their choices in a SocketBlockMap. MtkPlacementOk
 * verifies such a map once it is filled, and MtkPageMode reads it when a page is requested.
 * Failures come back as a partition index, or as false with a message in the caller's line buffer
 * where one is passed.
 */
#include "schemes/soc/MtkPlacement.h"

#include <cstdio>
#include <vector>

#include "platform/Runtime.h"

namespace {
const u32 kNoBlock = SocketBlockMap::NO_BLOCK;

int Dut(u32 s)
{
    return static_cast<int>(BadBlockMgr::SocketNumChange(s + 1));
}
}  // namespace

bool MtkPageMode(const SocketBlockMap& map, u32 blk, bool generated, u8* data[MAX_SOCKET_NUM],
                 BadBlockMgr::DATA_MODE_E& mode)
{
    u32 phys[MAX_SOCKET_NUM];
    map.Lookup(blk, phys);
    bool perSocket = generated;
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s)
        perSocket = perSocket || phys[s] == kNoBlock;
    // Returning false leaves mode and data as they were, so one shared page still serves every
    // socket.
    if (!perSocket)
        return false;
    mode = BadBlockMgr::DATA_MODE_PER_DUT;
    u8* image = data[0];
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s)
        data[s] = phys[s] == kNoBlock ? nullptr : image;
    return true;
}

u32 MtkSkipFrom(const BadBlockMgr& m, u32 s, u32 cand, u32 lo)
{
    u32 phys[MAX_SOCKET_NUM];
    m.SkipRuleApply(cand, phys, lo);
    // A result outside the device becomes kNoBlock, which gives callers a single value to test.
    return phys[s] < m.m_dev_blocks ? phys[s] : kNoBlock;
}

bool MtkHighestBlock(const SocketBlockMap& map, u32 s, u32 end, u32& top)
{
    bool any = false;
    for (u32 b = 0; b < end; ++b) {
        const u32 p = map.Get(s, b);
        // `any` makes the first mapped block win whatever top held on entry; if none is mapped,
        // top stays untouched.
        if (p != kNoBlock && (!any || p > top)) {
            top = p;
            any = true;
        }
    }
    return any;
}

// Returns the index of the first partition that does not fit, or -1. first must be at least 1, and
// the partition before it must already be mapped, since each start derives from its predecessor.
// Blocks set before a failure stay in the map.
int MtkChain(const BadBlockMgr& m, u32 s, SocketBlockMap& map, const u32* start, const u32* size,
             const u32* maxBlocks, u32 first, u32 end)
{
    for (u32 i = first; i < end; ++i) {
        const u32 prev = i - 1;
        // A predecessor with a maximum keeps that many physical blocks from its first one: first
        // at 100 with maximum 20 starts the next at 120. Without a maximum the next starts after
        // its last block, so 107 gives 108.
        const bool reserve = maxBlocks[prev] != 0;
        const u32 from =
            reserve ? map.Get(s, start[prev]) : map.Get(s, start[prev] + size[prev] - 1);
        if (from == kNoBlock)
            return static_cast<int>(i);
        // The walk follows the bad list upward, a run of bad blocks at once.
        u64 p = static_cast<u64>(from) + (reserve ? maxBlocks[prev] : 1);
        for (u32 k = 0; k < size[i]; ++k) {
            // The range test comes first so that the bad list is asked about existing blocks only.
            // If 108 is bad, the walk settles on 109.
            while (p < m.m_dev_blocks && m.IsListedBad(s, static_cast<u32>(p)))
                ++p;
            if (p >= m.m_dev_blocks)
                return static_cast<int>(i);
            map.Set(s, start[i] + k, static_cast<u32>(p++));
        }
    }
    return -1;
}

bool MtkRegionsPlace(const BadBlockMgr& m, u32 s, const MtkRegionArea& a, SocketBlockMap& map,
                     SocketBlockMap& badInRegion, char* line, size_t lineBytes)
{
    std::vector<long long> capacity(a.regions);
    long long bad = 0;
    for (u32 k = 0; k < a.regions; ++k) {
        const u32 r = a.phys + kMtkRegionBlocks * k;
        const u32 n = m.ListedBadCount(s, r, r + kMtkRegionBlocks - 1);
        badInRegion.Set(s, k, n);
        if (!a.quiet)
            dbgprintf("m_BadBlksInRegion[%d][%d] = %d\n", static_cast<int>(s), static_cast<int>(k),
                      static_cast<int>(n));
        bad += n;
        // Capacity is cumulative: with 2 bad blocks in region 0 and 1 in region 1, the limits are
        // kMtkRegionCapacity - 2 and 2 x kMtkRegionCapacity - 3.
        capacity[k] = static_cast<long long>(kMtkRegionCapacity) * (k + 1) - bad;
        // Every region is opened by its first good block, whether or not
        // file-system blocks follow in it.
        const u32 pattern = MtkSkipFrom(m, s, r, r);
        if (pattern == kNoBlock || pattern >= r + kMtkRegionBlocks) {
            std::snprintf(line, lineBytes, "No pattern block for region %d on DUT%d\n",
                          static_cast<int>(k), Dut(s));
            return false;
        }
        if (!a.quiet)
            dbgprintf("Make Pattern blk %d ==> %d\n", static_cast<int>(k),
                      static_cast<int>(pattern));
        map.Set(s, a.patternBase + k, pattern);
    }
    u32 cur = 0;
    u32 count = 0;
    for (u32 l = 0; l < a.blocks; ++l) {
        u32 j = 0;
        // Picks the first region whose cumulative limit lies above the block's fill value. If none
        // does, j equals a.regions and the block is reported as not fitting.
        while (j < a.regions && static_cast<long long>(a.fill[l]) >= capacity[j])
            ++j;
        if (j > cur)
            count = 0;
        cur = j;
        u32 p = kNoBlock;
        if (j < a.regions) {
            const u32 r = a.phys + kMtkRegionBlocks * j;
            // Offset 0 of the region belongs to the pattern block, so file-system blocks begin at
            // offset 1. A result beyond the region's end is refused, not spilled into the next
            // region.
            p = MtkSkipFrom(m, s, r + count + 1, r);
            if (p != kNoBlock && p >= r + kMtkRegionBlocks)
                p = kNoBlock;
        }
        if (p == kNoBlock) {
            std::snprintf(line, lineBytes, "FS block %d does not fit in its region on DUT%d\n",
                          static_cast<int>(l), Dut(s));
            return false;
        }
        ++count;
        map.Set(s, a.logical + l, p);
    }
    return true;
}

bool MtkPlacementOk(const BadBlockMgr& m, u32 s, const SocketBlockMap& map, char* line,
                    size_t lineBytes)
{
    std::vector<u8> used(m.m_dev_blocks, 0);
    for (u32 b = 0; b < map.Blocks(); ++b) {
        const u32 p = map.Get(s, b);
        if (p == kNoBlock)
            continue;
        // The range test must stay first, as it guards the index into used. The other two reject a
        // physical block that is taken twice or listed bad.
        if (p >= m.m_dev_blocks || used[p] || m.IsListedBad(s, p)) {
            std::snprintf(line, lineBytes, "Block %d cannot take logical block %d on DUT%d\n",
                          static_cast<int>(p), static_cast<int>(b), Dut(s));
            return false;
        }
        used[p] = 1;
    }
    return true;
}
