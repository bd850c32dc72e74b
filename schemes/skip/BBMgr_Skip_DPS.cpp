// "Skip with DPS": the image's last four logical blocks are DPS header blocks
// that land on the four highest good blocks of each device. Page 0 of each
// comes from the image and is patched per socket so that the block numbers
// it holds step over that socket's bad blocks; its sector codes are then
// computed again. Everything else is placed as by "Skip Bad Blocks".
#include <cstring>

#include "bbm/SchemeKit.h"
#include "schemes/skip/ByteOrder.h"
#include "schemes/skip/SkipSchemeBase.h"
#include "schemes/skip/SkipSectorEcc.h"

namespace {
const u32 kHeaderBlocks = 4;
const u32 kSector = 528;  // 512 data bytes, 16 spare bytes
const u32 kCodes = 56;
const u32 kTableEntries = 16;

// Page offset of data offset d in a page of 528-byte sectors.
u32 PageOffset(u32 d)
{
    return d + 16 * (d / 512);
}
}  // namespace

class BBMgr_Skip_DPS : public SkipSchemeBase {
    BB_SCHEME(BBMgr_Skip_DPS, SkipSchemeBase, 0x54);

public:
    using SkipSchemeBase::BlockNumTranslate;

    void Initialize() override;
    u32 NumBlocksReadGet() override { return NumBlocksProgGet() - kHeaderBlocks; }
    void PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM],
                     ImagePageInfo& img) override;
    bool HasSpecialBBmark() override { return true; }
    u16* GetSpecialBBmark() override { return m_bbmark_codes.Codes(); }
    void BlockNumTranslate(u32 blk, u32 phys[MAX_SOCKET_NUM], u32 start) override;

    SocketPageBuffers m_page_buf;
    SpecialMarkArray m_bbmark_codes;

protected:
private:
    void HeaderPatch(u32 s, const u8* image, u8* page);
};

void BBMgr_Skip_DPS::Initialize()
{
    BadBlockMgr::Initialize();
    if (!m_bbmark_codes.Built()) {
        if (m_dev_word_size != 1) {
            SchemeError(553, __LINE__, "device data width specified niether 16 nor 8!?");
            return;
        }
        static const MarkCode kMarks[] = {
            {0, BBMARK_LO8_AND}, {53, BBMARK_LO8_AND}, {54, BBMARK_END}, {55, BBMARK_SKIP}};
        if (!m_bbmark_codes.Build(*this, kCodes, kMarks, 4, __LINE__))
            return;
    }
    // The header page is four 528-byte sectors, and the header blocks are
    // the image's last four.
    if (m_page_buf_sz_bytes != 4 * kSector) {
        SchemeError(552, __LINE__, "Unsupported page geometry");
        return;
    }
    if (NumBlocksProgGet() < kHeaderBlocks) {
        SchemeError(552, __LINE__, "Image too small for the DPS header blocks");
        return;
    }
    m_page_buf.Alloc(*this, m_page_buf_sz_bytes, __LINE__, "Allocation of DPS Failed.");
}

void BBMgr_Skip_DPS::BlockNumTranslate(u32 blk, u32 phys[MAX_SOCKET_NUM], u32 start)
{
    const u32 P = NumBlocksProgGet();
    if (blk + kHeaderBlocks < P) {
        SkipTranslate(blk, phys, start);
        return;
    }
    if (blk >= P) {
        SchemeError(40, __LINE__, nullptr);
        return;
    }
    // The header blocks, in ascending order, on the four highest good blocks.
    const u32 k = P - blk;
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        u32 c = m_dev_blocks - k;
        for (u32 e = m_bad_blk_listed[s]; e > 0 && m_bad_blk_table[s][e - 1].blk_num >= c; --e)
            --c;
        phys[s] = c;
    }
}

void BBMgr_Skip_DPS::HeaderPatch(u32 s, const u8* image, u8* page)
{
    const BadBlkTable* list = m_bad_blk_table[s];
    const u32 n = m_bad_blk_listed[s];
    std::memcpy(page, image, m_page_buf_sz_bytes);

    u32 ref = GetLe32(page + 52);
    for (u32 e = 0; e < n && list[e].blk_num <= ref; ++e)
        ++ref;
    PutLe32(page + 52, ref);
    PutLe32(page + 68, n);

    u32 at[kTableEntries], entry[kTableEntries];
    for (u32 j = 0; j < kTableEntries - 1; ++j)
        at[j] = PageOffset(104 + 48 * j);
    at[kTableEntries - 1] = PageOffset(824);
    for (u32 j = 0; j < kTableEntries; ++j)
        entry[j] = GetLe32(page + at[j]);

    u32 run = 1;
    while (run < 14 && entry[run] > entry[run - 1])
        ++run;
    for (u32 e = 0; e < n; ++e) {
        for (u32 j = 0; j < run; ++j) {
            if (list[e].blk_num <= entry[j])
                ++entry[j];
        }
    }
    for (u32 e = n; e > 0; --e) {
        if (list[e - 1].blk_num >= entry[15])
            --entry[15];
    }
    for (u32 j = 0; j < run; ++j)
        PutLe32(page + at[j], entry[j]);
    PutLe32(page + at[15], entry[15]);

    for (u32 sec = 0; sec < 4; ++sec)
        make_ecc_256word(page + kSector * sec, page + kSector * sec + 518);
}

void BBMgr_Skip_DPS::PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM],
                                 ImagePageInfo& img)
{
    BadBlockMgr::PageDataGet(blk, page, mode, data, img);
    if (page != 0 || blk + kHeaderBlocks < NumBlocksProgGet())
        return;
    const u8* image = data[0];
    mode = DATA_MODE_PER_DUT;
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        HeaderPatch(s, image, m_page_buf[s]);
        data[s] = m_page_buf[s];
    }
}
