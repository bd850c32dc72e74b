// Skip within partitions: the image's blocks of each partition go onto the
// good blocks counted from that partition's first block, so a bad block
// never pushes data into the next partition.
//
// PartitionBlocksMap is the one walk that every partition scheme builds its
// per-socket block maps with; PartitionMapScheme holds those maps for the
// partition templates; SmpPartitionSkip is the template of the schemes
// whose partitions the job gives in pages ("SMP Partition N Start/End/Length").
#ifndef SCHEMES_SKIP_SMP_PARTITION_SKIP_H
#define SCHEMES_SKIP_SMP_PARTITION_SKIP_H

#include "bbm/BBMgr_Skip.h"
#include "bbm/BadBlockMgr.h"
#include "bbm/SchemeKit.h"
#include "nand_types.h"

// Map entry of a logical block that has no physical block on that socket.
constexpr u32 PARTITION_NO_BLOCK = SocketBlockMap::NO_BLOCK;

// One partition of socket s's map: logical blocks logFirst..logLast get the
// good blocks (not listed bad on s) counted from physStart, in order. Blocks from pairFirst to
// pairLast (an even count; empty when pairFirst > pairLast) are placed two at
// a time on two neighbouring good blocks. A logical block whose good block
// would lie beyond physEnd gets PARTITION_NO_BLOCK: a partition never
// overflows into the blocks after it.
void PartitionBlocksMap(const BadBlockMgr& mgr, u32 s, u32 physStart, u32 physEnd, u32 logFirst,
                        u32 logLast, SocketBlockMap& map, u32 pairFirst = 1, u32 pairLast = 0);
// The same walk for a scheme whose bad blocks are counted in a numbering of
// its own: bad(m) tells whether block m of that numbering is bad on socket s.
template <class IsBad>
void PartitionBlocksWalk(const IsBad& bad, u32 s, u32 physStart, u32 physEnd, u32 logFirst,
                         u32 logLast, SocketBlockMap& map, u32 pairFirst = 1, u32 pairLast = 0)
{
    u32 m = physStart;
    for (u32 k = logFirst; k <= logLast; ++k) {
        if (k >= pairFirst && k < pairLast && k < logLast) {
            // A pair with a bad block costs both of its blocks.
            while (m <= physEnd && (bad(m) || bad(m + 1)))
                m += 2;
            const bool fits = m < physEnd;
            map.Set(s, k, fits ? m : PARTITION_NO_BLOCK);
            map.Set(s, k + 1, fits ? m + 1 : PARTITION_NO_BLOCK);
            if (fits)
                m += 2;
            ++k;
        } else {
            while (m <= physEnd && bad(m))
                ++m;
            map.Set(s, k, m <= physEnd ? m : PARTITION_NO_BLOCK);
            if (m <= physEnd)
                ++m;
        }
    }
}

// Leaves out the page of every socket whose map gives blk no block inside
// the device of `blocks` blocks (per-socket mode from then on).
void PartitionNoBlockPagesDrop(const SocketBlockMap& map, u32 blocks, u32 blk,
                               BadBlockMgr::DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM]);
// Socket s gets no buffer for the page; the others keep theirs (per-socket
// mode from then on).
void SocketPageDrop(u32 s, BadBlockMgr::DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM]);

// The maps of a partition template over Base: every device block is a
// logical block, placed on each socket by that socket's map, which MapBlocks
// rebuilds from the bad-block lists after every bad-block reading.
template <class Base>
class PartitionMapScheme : public Base {
public:
    using Base::Base;
    using Base::BlockNumTranslate;

    // Table lookup in the maps of the last bad-block reading.
    void BlockNumTranslate(u32 blk, u32 phys[MAX_SOCKET_NUM]) override
    {
        // The maps hold m_dev_blocks entries; a larger block has none.
        if (blk >= this->m_dev_blocks) {
            this->SchemeError(ERR_BLOCK_RANGE, __LINE__, nullptr);
            return;
        }
        m_blk_map.Lookup(blk, phys);
    }
    // Every device block is a logical block.
    u32 NumBlocksProgGet() override { return this->m_dev_blocks; }
    // The image data; a socket whose map gives the block no place gets none.
    void PageDataGet(u32 blk, u32 page, BadBlockMgr::DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM],
                     ImagePageInfo& img) override
    {
        BadBlockMgr::PageDataGet(blk, page, mode, data, img);
        PartitionNoBlockPagesDrop(m_blk_map, this->m_dev_blocks, blk, mode, data);
    }
    // The base checks; when they leave sockets, the maps are rebuilt.
    // true = no socket is left.
    bool BadBlocksReadNotify() override
    {
        if (BadBlockMgr::BadBlocksReadNotify())
            return true;
        return MapBlocks();
    }

    SocketBlockMap m_blk_map;

protected:
    // The four socket maps, each with no block for any logical block yet.
    void MapsAlloc() { m_blk_map.Alloc(*this, this->m_dev_blocks, __LINE__); }
    // Every socket's map from its bad blocks: each socket with a map and a
    // bad-block list has its map emptied and made anew by SocketMap.
    // true = no socket is left.
    virtual bool MapBlocks()
    {
        bool noneLeft = false;
        for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
            if (m_blk_map.Table(s) == nullptr || this->m_bad_blk_table[s] == nullptr)
                continue;
            m_blk_map.Clear(s);
            if (SocketMap(s))
                noneLeft = true;
        }
        return noneLeft;
    }
    // Socket s's map, empty until now. true = no socket is left.
    virtual bool SocketMap(u32 s) = 0;
};

// The partition template. Derived schemes choose their steps of Initialize
// and name their source file and table size.
class SmpPartitionSkip : public PartitionMapScheme<BBMgr_Skip> {
public:
    enum : u32 { SMP_PARTITIONS_MAX = 28 };
    enum : u32 { SMP_BBMARK_ENTRIES = 64 };

    using PartitionMapScheme::PartitionMapScheme;

    u32 m_part_start[SMP_PARTITIONS_MAX] = {};
    u32 m_part_end[SMP_PARTITIONS_MAX] = {};   // inclusive
    u32 m_part_len[SMP_PARTITIONS_MAX] = {};   // blocks that receive data
    u32 m_part_span[SMP_PARTITIONS_MAX] = {};
    u32 m_part_bad_cnt[MAX_SOCKET_NUM][SMP_PARTITIONS_MAX] = {};
    u32 m_part_num = 0;
    SpecialMarkArray m_bbmark_codes;
    u32 m_part_tail[SMP_PARTITIONS_MAX] = {};

protected:
    // Partitions the scheme's setting tables hold.
    virtual u32 PartitionsMax() const = 0;
    // Builds socket s's map of partition j.
    virtual void PartitionWalk(u32 s, u32 j);

    // "SMP Partition Number" and each partition's Start, End and Length,
    // converted to blocks and checked. With bootLen the first partition's
    // Length is read but the scheme replaces it, so it is not checked.
    void PartitionsRead(bool bootLen = false);
    // Takes the unused end of partitions `first` and later out of the program
    // selection.
    void TailsDeselect(u32 first);
    // Takes every block outside the partitions out of the program selection.
    void OutsideDeselect();
    // The special bad-block mark array, once per object.
    void MarkArrayBuild();
    // Socket s's map from its current bad-block list; a partition with more
    // bad blocks than its unused end fails that socket. true = no socket is
    // left.
    bool SocketMap(u32 s) override;
};

#endif
