// "Skip HCC EFFS": the plain skip placement, with the last page of block 0
// replaced on each socket by the bad-block list page the HCC EFFS file
// system reads: signatures, a CRC over the list, the socket's own list and
// a position-XOR code in the spare area.

#include "bbm/BBMgr_Skip.h"
#include "bbm/PageLayout.h"
#include "bbm/SchemeKit.h"
#include "platform/Runtime.h"
#include "schemes/ftl/FsCodecs.h"

namespace {
// The page's offsets are the file system's, for a 2048-byte main area.
const u32 kMainBytes = 2048;
const u32 kSpareUsed = 12;
const u32 kCrcFrom = 8;

enum ListField : u32 { L_SIG, L_COUNT, L_BLOCKS, L_CRC, L_ECC, L_SIG2, L_FIELDS };
// The CRC and the code are computed once the rest stands: the layout
// writes neither.
const PageField kListFields[L_FIELDS] = {{0, 4, FIELD_LE, 1, 0},    {8, 2, FIELD_LE, 1, 0},
                                         {10, 2, FIELD_LE, 0, 2},   {4, 4, FIELD_LE, 0, 0},
                                         {2052, 4, FIELD_LE, 0, 0}, {2056, 4, FIELD_LE, 1, 0}};
// 42 23 1A BB and 53 74 98 78 as little-endian words.
const u32 kSignature = 0xBB1A2342u;
const u32 kSpareSignature = 0x78987453u;
}  // namespace

class BBMgr_Skip_HCC_EFFS : public BBMgr_Skip {
    BB_SCHEME(BBMgr_Skip_HCC_EFFS, BBMgr_Skip, 0xA6);

public:
    void Initialize() override
    {
        BadBlockMgr::Initialize();
        if (m_mainarea_sz_bytes != kMainBytes || m_spare_sz_bytes < kSpareUsed) {
            SchemeError(ERR_LAYOUT, __LINE__, "Unsupported page geometry");
            return;
        }
        m_ListPage_p.Alloc(*this, m_page_buf_sz_bytes, __LINE__);
    }
    void PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM],
                     ImagePageInfo& img) override
    {
        if (blk != 0 || page != m_pages_per_blk - 1) {
            BadBlockMgr::PageDataGet(blk, page, mode, data, img);
            return;
        }
        mode = DATA_MODE_PER_DUT;
        for (u32 s = 0; s < MAX_SOCKET_NUM; ++s)
            data[s] = m_ListPage_p[s];
    }
    // The pages are built whatever the base check found: a failed socket is
    // left out by the engine.
    bool BadBlocksReadNotify() override
    {
        const bool noneLeft = BadBlockMgr::BadBlocksReadNotify();
        for (u32 s = 0; s < MAX_SOCKET_NUM; ++s)
            ListPageBuild(s);
        return noneLeft;
    }

    SocketPageBuffers m_ListPage_p;

private:
    void ListPageBuild(u32 s)
    {
        u8* page = m_ListPage_p[s];
        if (page == nullptr)
            return;
        const u32 n = m_bad_blk_listed[s] <= m_blk_bad_max ? m_bad_blk_listed[s] : m_blk_bad_max;
        const auto value = [&](u32 f, u32 e) -> u32 {
            switch (f) {
            case L_SIG:
                return kSignature;
            case L_COUNT:
                return n;
            case L_BLOCKS:
                return m_bad_blk_table[s][e].blk_num & 0xFFFFu;
            default:
                return kSpareSignature;
            }
        };
        PageRowLayoutWrite(kListFields, L_BLOCKS, n, PAGE_SWAP_NONE, page, m_page_buf_sz_bytes,
                           m_dev_word_size, value);
        CalculateECC_Page63_CRC32(page + kListFields[L_CRC].offset, page + kCrcFrom,
                                  kMainBytes - kCrcFrom);
        CalculateECC_SpareArea(page + kListFields[L_ECC].offset, page, kMainBytes);
    }
};
