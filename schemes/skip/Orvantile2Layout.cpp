#include "schemes/skip/Orvantile2Layout.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "frame/LM_Phapi.h"

#include "platform/Runtime.h"
#include "schemes/skip/ByteOrder.h"
#include "schemes/skip/SkipSectorEcc.h"

namespace {
const u32 kNoAddress = 0xFFFFFFFFu;
const char kSignature[] = "Orvantile2";
}  // namespace

void BBMgr_Orvantile2Layout::Initialize()
{
    m_main_bytes = m_mainarea_sz_bytes;
    m_spare_bytes = m_spare_sz_bytes;
    m_page_bytes = m_main_bytes + m_spare_bytes;
    // The bad-block list runs from byte 256 of the management page.
    if (m_page_bytes < 256 + 4 * (m_blk_bad_max + 1)) {
        SchemeError(552, __LINE__, "Unsupported page geometry");
        return;
    }
    if (!m_mgmt_page_p.Alloc(*this, m_page_bytes, __LINE__, "No memory for the management page"))
        return;
    if (!LayoutPrepare())
        return;

    u32 work_blocks = 0;
    m_sets.clear();
    m_moves.clear();
    WorkSetsBuild(m_sets, m_moves, work_blocks);
    void* space = nullptr;
    const u32 size = m_api_p->WorkSpaceGet(&space);
    const u64 need = static_cast<u64>(work_blocks) * m_page_bytes * m_pages_per_blk;
    if (space == nullptr || size < need) {
        SchemeError(545, __LINE__, "Work Space not large enough, check Database !!!");
        return;
    }
    m_work_p = static_cast<u8*>(space);
    const u32 block_bytes = m_page_bytes * m_pages_per_blk;
    for (const WorkSet& w : m_sets) {
        // Image bytes the image does not reach stay erased.
        void* dst = WorkBlock(w.master);
        std::memset(dst, 0xFF, block_bytes);
        m_api_p->ImageBufGet(w.image_blk * block_bytes, &dst, block_bytes);
    }

    m_api_p->BlockSelectSet(1, 65, 1);
    m_api_p->BlockSelectCommit();
    BadBlockMgr::Initialize();
}

void BBMgr_Orvantile2Layout::BlockNumTranslate(u32 blk, u32 phys[MAX_SOCKET_NUM])
{
    if (blk >= m_dev_blocks) {
        SchemeError(40, __LINE__, nullptr);
        return;
    }
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s)
        phys[s] = Translate(s, blk);
}

u32 BBMgr_Orvantile2Layout::NumBlocksProgGet()
{
    return m_dev_blocks;
}

void BBMgr_Orvantile2Layout::CopyGroupAdd(std::vector<WorkSet>& sets, std::vector<Relocation>& moves,
                                          u32 base, u32 master)
{
    static const u32 kCopyBlocks[6] = {0, 1, 2, 3, 68, 69};
    const u32 i = static_cast<u32>(sets.size());
    for (u32 k = 0; k < 6; ++k)
        sets.push_back({base + kCopyBlocks[k], master + k, master + 6 + k, 6});
    // Tables at + 0 and + 1 with their ECC words at + 2 and + 3, + 68 with + 69.
    moves.push_back({i + 0, i + 2, -1});
    moves.push_back({i + 1, i + 3, -1});
    moves.push_back({i + 4, i + 5, -1});
}

void BBMgr_Orvantile2Layout::NewDevicesNotify()
{
    BadBlockMgr::NewDevicesNotify();
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        if (m_mgmt_page_p[s] == nullptr)
            continue;
        std::memset(m_mgmt_page_p[s], 0xFF, m_page_bytes);
        std::memcpy(m_mgmt_page_p[s], kSignature, 10);
        ConstantSlotsStore(s);
    }
    if (m_work_p == nullptr)
        return;
    const u32 block_bytes = m_page_bytes * m_pages_per_blk;
    for (const WorkSet& w : m_sets)
        for (u32 s = 0; s < MAX_SOCKET_NUM; ++s)
            std::memcpy(WorkBlock(w.copy0 + w.stride * s), WorkBlock(w.master), block_bytes);
}

bool BBMgr_Orvantile2Layout::BadBlocksReadNotify()
{
    const bool none_left = BadBlockMgr::BadBlocksReadNotify();
    if (none_left)
        return none_left;
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        u8* page = m_mgmt_page_p[s];
        SlotsCompute(s);
        std::memset(page + 124, 0xFF, 4);
        Store_ECC_Into_Managment_Block(s, 0, tools_calculate_ecc(page, 128));
        std::memset(page + 252, 0xFF, 4);
        Store_ECC_Into_Managment_Block(s, 1, tools_calculate_ecc(page + 128, 128));
        for (u32 k = 0; k < m_bad_blk_listed[s]; ++k)
            Store_Address_Into_Managment_Block(s, 200 + k, m_bad_blk_table[s][k].blk_num);
    }
    if (m_work_p != nullptr) {
        for (const Relocation& r : m_moves)
            Relocate(r);
    }
    return PlacementCheck();
}

bool BBMgr_Orvantile2Layout::PlacementCheck()
{
    // The ranges clamp their overflow onto their last block, and some ranges
    // put every logical block on one: the layout leaves it to the program
    // map to keep one of them. A socket that would hold two selected
    // logical blocks on one block, or one on a block listed bad, fails.
    bool none_left = false;
    const u16 active = LM_Phapi::ActiveDUTMaskGet();
    std::vector<u8> used(m_dev_blocks);
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        if (!(active & (1u << s)))
            continue;
        std::fill(used.begin(), used.end(), 0);
        for (u32 b = 0; b < NumBlocksProgGet(); ++b) {
            if (!m_api_p->BlockSelectedGet(1, b))  // the program map
                continue;
            const u32 p = Translate(s, b);
            if (p < m_dev_blocks && !used[p] && !IsListedBad(s, p)) {
                used[p] = 1;
                continue;
            }
            char line[64];
            std::snprintf(line, sizeof line, "Block %d cannot take logical block %d on DUT%d\n",
                          static_cast<int>(p), static_cast<int>(b),
                          static_cast<int>(SocketNumChange(s + 1)));
            none_left = SocketFailReport(s, line) || none_left;
            break;
        }
    }
    return none_left;
}

void BBMgr_Orvantile2Layout::Relocate(const Relocation& r)
{
    const WorkSet& table = m_sets[r.table];
    const WorkSet& ecc = m_sets[r.ecc];
    const u8* master = WorkBlock(table.master);
    const u32 bb = BlockBytes();
    const u32 block_bytes = m_page_bytes * m_pages_per_blk;
    for (u32 o = 0; o + 4 <= block_bytes; o += 4) {
        const u32 word = GetBe32(master + o);
        if (word == kNoAddress)
            continue;
        const u32 c = word / bb;
        // An address beyond the device names no block of this layout.
        if (c >= m_dev_blocks)
            continue;
        u32 phys[MAX_SOCKET_NUM];
        if (r.region < 0) {
            BlockNumTranslate(c, phys);
        } else {
            for (u32 s = 0; s < MAX_SOCKET_NUM; ++s)
                phys[s] = m_region_start[s][r.region] + 2;
        }
        for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
            if (phys[s] == c)
                continue;
            const u32 moved = word + (phys[s] - c) * bb;
            u8 bytes[4];
            PutBe32(bytes, moved);
            std::memcpy(WorkBlock(table.copy0 + table.stride * s) + o, bytes, 4);
            PutBe32(WorkBlock(ecc.copy0 + ecc.stride * s) + o, tools_calculate_ecc(bytes, 4));
        }
    }
}

void BBMgr_Orvantile2Layout::PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode,
                                         u8* data[MAX_SOCKET_NUM], ImagePageInfo& img)
{
    if (page == 0 && (blk == 0 || blk == 65)) {
        mode = DATA_MODE_PER_DUT;
        for (u32 s = 0; s < MAX_SOCKET_NUM; ++s)
            data[s] = m_mgmt_page_p[s];
        return;
    }
    if (m_work_p != nullptr) {
        for (const WorkSet& w : m_sets) {
            if (w.image_blk != blk)
                continue;
            mode = DATA_MODE_PER_DUT;
            for (u32 s = 0; s < MAX_SOCKET_NUM; ++s)
                data[s] = WorkBlock(w.copy0 + w.stride * s) + static_cast<size_t>(page) * m_page_bytes;
            return;
        }
    }
    BadBlockMgr::PageDataGet(blk, page, mode, data, img);
}

void BBMgr_Orvantile2Layout::Store_Address_Into_Managment_Block(u32 socket, u32 slot, u32 block)
{
    u32 at;
    if (slot < 100)
        at = 10 + 4 * slot;
    else if (slot < 200)
        at = 128 + 4 * (slot - 100);
    else
        at = 256 + 4 * (slot % 200);
    if (at + 4 > m_page_bytes)
        return;
    PutBe32(m_mgmt_page_p[socket] + at, block * BlockBytes());
}

void BBMgr_Orvantile2Layout::Store_ECC_Into_Managment_Block(u32 socket, u32 half, u32 ecc)
{
    PutBe32(m_mgmt_page_p[socket] + (half == 0 ? 124 : 252), ecc);
}

u32 BBMgr_Orvantile2Layout::Search_Valid_Block(u32 socket, u32 x) const
{
    while (IsListedBad(socket, x))
        ++x;
    return x;
}

u32 BBMgr_Orvantile2Layout::Assign_Dynamic_Region(u32 socket, u32 x, u32 n) const
{
    u32 p = x;
    for (;;) {
        u32 next = p;
        for (u32 b = p; b < p + n; ++b)
            if (IsListedBad(socket, b))
                next = b + 1;
        if (next == p)
            return p;
        p = next;
    }
}

u32 BBMgr_Orvantile2Layout::SkipIn(u32 socket, u32 blk, u32 start, u32 last) const
{
    u32 phys[MAX_SOCKET_NUM];
    SkipRuleApply(blk, phys, start);
    return phys[socket] > last ? last : phys[socket];
}

u32 BBMgr_Orvantile2Layout::CopyTranslate(u32 socket, u32 blk, u32 base) const
{
    const u32 m = (blk - base) / 398, c = (blk - base) % 398, e = base + 398 * m;
    const u32 j0 = m_copy_pair[socket][m][0], j1 = m_copy_pair[socket][m][1];
    if (c < 2)
        return j0 + c;
    if (c < 4)
        return j1 + c - 2;
    if (c < 68)
        return SkipIn(socket, j1 + c - 2, j1 + 2, e + 67);
    return SkipIn(socket, blk, e + 68, e + 397);
}

void BBMgr_Orvantile2Layout::CopySlotsCompute(u32 s, u32 base, u32 count)
{
    for (u32 m = 0; m < count; ++m) {
        const u32 e = base + 398 * m;
        const u32 j0 = Assign_Dynamic_Region(s, e, 2);
        const u32 j1 = Assign_Dynamic_Region(s, j0 + 2, 2);
        m_copy_pair[s][m][0] = j0;
        m_copy_pair[s][m][1] = j1;
        const u32 g = Search_Valid_Block(s, e + 68);
        const u32 slot = 100 + 6 * m;
        Store_Address_Into_Managment_Block(s, slot, j0);
        Store_Address_Into_Managment_Block(s, slot + 1, j1);
        Store_Address_Into_Managment_Block(s, slot + 2, e + 68);
        Store_Address_Into_Managment_Block(s, slot + 3, g);
        Store_Address_Into_Managment_Block(s, slot + 4, Search_Valid_Block(s, g + 1));
        Store_Address_Into_Managment_Block(s, slot + 5, e + 398);
    }
}
