// The knob scheme: skip placement with the answers of knobs().
#include "tests/engine/KnobScheme.h"

#include <cstdio>

namespace hooks_test {

// One instance serves both the tests and the scheme, so a knob set after power-up still takes
// effect at the next query; KnobJob's SetUp puts the defaults back before each test.
Knobs& knobs()
{
    static Knobs k;
    return k;
}

namespace {

class KnobScheme : public BBMgr_Skip {
public:
    using BBMgr_Skip::BBMgr_Skip;
    using BBMgr_Skip::BlockNumTranslate;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return ConstructScheme<KnobScheme>(p); }

    bool FillBadBlocksWithZeros() override { return knobs().fill_zeros; }
    bool EraseBadBlockBeforeFillWithZeros() override { return knobs().erase_before_fill; }
    bool NeedBadBlockMarkPattern() override { return knobs().mark_pattern; }
    bool NeedBBMStyleErase() override { return knobs().scheme_erase; }
    bool BBMDisturbBlankCheck() override { return knobs().disturb; }
    int ErrorBitsAllowedPerSector(int blk) override
    {
        return Budgeted(blk) ? knobs().per_sector : -1;
    }
    int TotallyErrorBitsAllowedInBlock(int blk) override
    {
        return Budgeted(blk) ? knobs().per_block : -1;
    }
    // Logs the call before the base class handles it; mask 0x5 with block 3 is kept as "0x5:3".
    int ReportBadBlock(u16 mask, u32 blk) override
    {
        char text[32];
        std::snprintf(text, sizeof text, "0x%X:%u", static_cast<unsigned>(mask),
                      static_cast<unsigned>(blk));
        knobs().reports.push_back(text);
        return BBMgr_Skip::ReportBadBlock(mask, blk);
    }

    void PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM],
                     ImagePageInfo& img) override
    {
        // The base class picks the page first, so the knobs only alter its answer. If one block is
        // named by several knobs, the first match below wins.
        BBMgr_Skip::PageDataGet(blk, page, mode, data, img);
        const Knobs& k = knobs();
        const int b = static_cast<int>(blk);
        if (!data[0])
            return;
        if (b == k.gang_null_blk) {
            data[0] = nullptr;
        } else if (b == k.dut_null_blk) {
            // Every socket shares the one page, then null_dut loses its pointer, so null_dut must
            // be a valid socket index here.
            mode = DATA_MODE_PER_DUT;
            for (int i = 1; i < MAX_SOCKET_NUM; ++i)
                data[i] = data[0];
            data[k.null_dut] = nullptr;
        } else if (b == k.copy_blk) {
            // A member holds the copy because the pointer is used after this returns; the next
            // copied page overwrites it.
            m_copy.assign(data[0], data[0] + m_page_buf_sz_bytes);
            data[0] = m_copy.data();
        }
    }

private:
    // With budget_blk 2 only block 2 gets the allowances and others answer -1; a negative
    // budget_blk covers every block.
    static bool Budgeted(int blk) { return knobs().budget_blk < 0 || blk == knobs().budget_blk; }
    std::vector<u8> m_copy;
};

}  // namespace

BB_SCHEME_REGISTRATION("Knob test scheme", "KnobScheme", kKnobId, KnobScheme::Construct)

}  // namespace hooks_test
