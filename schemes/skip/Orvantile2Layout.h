// The fixed flash layout of the Orvantile2 product family, shared by its two
// schemes (the first layout with three 398-block copies, the later one with
// a copy per language).
//
// The device is cut into fixed ranges, each skip-translated from its first
// block and clamped to its last. Small dynamic regions of consecutive good
// blocks sit near block 65. A management page (signature, byte addresses of
// the regions, the bad-block list, ECC) goes into page 0 of logical blocks 0
// and 65. Image blocks that hold tables of flash byte addresses are kept per
// socket in the host work space and rewritten to where the addressed blocks
// land on that socket. Logical blocks 82-192 (88-128 in the later layout)
// all translate to one block, and a range's overflow is clamped onto its
// last block: the program map keeps one of them, and a socket that would
// hold two logical blocks of the map on one block fails.
#ifndef SCHEMES_SKIP_ORVANTILE2_LAYOUT_H
#define SCHEMES_SKIP_ORVANTILE2_LAYOUT_H

#include <vector>

#include "bbm/BBMgr_Skip.h"
#include "bbm/SchemeKit.h"
#include "nand_types.h"

// The hooks every layout fills in (see below), declared after `protected:`
// for the layout's source to define.
#define ORVANTILE2_LAYOUT_HOOKS                                                    \
    bool LayoutPrepare() override;                                                 \
    void WorkSetsBuild(std::vector<WorkSet>& sets, std::vector<Relocation>& moves, \
                       u32& work_blocks) const override;                           \
    void ConstantSlotsStore(u32 socket) override;                                  \
    void SlotsCompute(u32 socket) override;                                        \
    u32 Translate(u32 socket, u32 blk) const override

class BBMgr_Orvantile2Layout : public BBMgr_Skip {
public:
    using BBMgr_Skip::BBMgr_Skip;
    using BBMgr_Skip::BlockNumTranslate;

    // BlockNumTranslate: per socket, the range rule of the layout; error 40
    // beyond the device. Every device block is a logical block.
    BB_MAP_OPERATIONS;
    void NewDevicesNotify() override;
    bool BadBlocksReadNotify() override;

    // Slot 0-99 at 10 + 4 * slot, 100-199 at 128 + 4 * (slot - 100), from
    // 200 on the bad-block list at 256 + 4 * (slot mod 200).
    void Store_Address_Into_Managment_Block(u32 socket, u32 slot, u32 block);
    // half 0: bytes 124-127, half 1: bytes 252-255.
    void Store_ECC_Into_Managment_Block(u32 socket, u32 half, u32 ecc);
    // The first block at or above x not listed bad on the socket.
    u32 Search_Valid_Block(u32 socket, u32 x) const;
    // The first run of n blocks from x none of which is listed bad.
    u32 Assign_Dynamic_Region(u32 socket, u32 x, u32 n) const;

    enum { MAX_REGIONS = 10, MAX_COPIES = 6 };

    SocketPageBuffers m_mgmt_page_p;
    u32 m_region_start[MAX_SOCKET_NUM][MAX_REGIONS] = {};
    u32 m_copy_pair[MAX_SOCKET_NUM][MAX_COPIES][2] = {};
    u32 m_lang_cnt = 0;
    u8* m_work_p = nullptr;
    u32 m_main_bytes = 0;
    u32 m_spare_bytes = 0;
    u32 m_page_bytes = 0;

protected:
    // An image block kept in the work space: the master at work block
    // `master`, socket s's copy at copy0 + stride * s.
    struct WorkSet {
        u32 image_blk;
        u32 master;
        u32 copy0;
        u32 stride;
    };
    // An address table and the block that receives its words' ECC (indexes
    // into the work sets); region < 0: each address follows the translation
    // of its block; else all addresses move to that region's start + 2.
    struct Relocation {
        u32 table;
        u32 ecc;
        int region;
    };

    // What the two layouts fill in.
    // Reads the layout's settings and refuses a device it cannot exist on.
    virtual bool LayoutPrepare() = 0;
    // Work sets, relocations and the number of work blocks they use.
    virtual void WorkSetsBuild(std::vector<WorkSet>& sets, std::vector<Relocation>& moves,
                               u32& work_blocks) const = 0;
    virtual void ConstantSlotsStore(u32 socket) = 0;
    // Regions, copy pairs and their slots.
    virtual void SlotsCompute(u32 socket) = 0;
    // The physical block of logical blk (below the device's blocks).
    virtual u32 Translate(u32 socket, u32 blk) const = 0;

    // Fails each socket on which two logical blocks of the program map share
    // a block or one lands on a listed bad block; true when none is left.
    bool PlacementCheck();

    // The work sets of one 398-block copy from image block `base` (its
    // blocks + 0..3, + 68, + 69 at work blocks master + 0..5, socket s's
    // copies at master + 6 (s + 1) + 0..5) and its three address tables.
    static void CopyGroupAdd(std::vector<WorkSet>& sets, std::vector<Relocation>& moves, u32 base,
                             u32 master);

    // Base of copy m in the copy rule: the copies start at `base`.
    u32 BlockBytes() const { return m_main_bytes * m_pages_per_blk; }
    // The skip rule on one socket from `start`, first candidate `blk`,
    // clamped to `last`.
    u32 SkipIn(u32 socket, u32 blk, u32 start, u32 last) const;
    // The copy rule for logical blk of the copy area from `base`.
    u32 CopyTranslate(u32 socket, u32 blk, u32 base) const;
    // Slots 100 + 6m .. 105 + 6m and m_copy_pair for copies 0 .. count - 1.
    void CopySlotsCompute(u32 socket, u32 base, u32 count);

private:
    u8* WorkBlock(u32 n) const { return m_work_p + static_cast<size_t>(n) * m_page_bytes * m_pages_per_blk; }
    void Relocate(const Relocation& r);

    std::vector<WorkSet> m_sets;
    std::vector<Relocation> m_moves;
};

#endif
