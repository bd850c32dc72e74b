// A skip scheme that records the engine's notifications and answers
// GetBlocksToMarkBad as the test asks.
#include <cstdio>
#include <cstring>

#include "tests/engine/EngineJob.h"

namespace engine_test {

namespace {

class RecorderScheme : public BBMgr_Skip {
public:
    using BBMgr_Skip::BBMgr_Skip;
    using BBMgr_Skip::BlockNumTranslate;

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return ConstructScheme<RecorderScheme>(p); }

    int GetBlocksToMarkBad(int* counts, u32** lists, u8* page, int* pages) override {
        RecorderState& r = recorder();
        r.calls.push_back("GetBlocksToMarkBad");
        if (r.mark_answer == 2)
            return 2;
        for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
            m_lists[i] = r.mark_lists[i];
            counts[i] = static_cast<int>(m_lists[i].size());
            lists[i] = m_lists[i].empty() ? nullptr : m_lists[i].data();
        }
        page[m_mainarea_sz_bytes] = r.mark_byte;
        *pages = r.mark_pages;
        return r.mark_answer;
    }
    void CleanUpGetBlocksToMarkBad(int* counts, u32** lists) override {
        recorder().calls.push_back("CleanUpGetBlocksToMarkBad");
        for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
            counts[i] = 0;
            lists[i] = nullptr;
        }
    }
    void NewDevicesNotify() override {
        recorder().calls.push_back("NewDevicesNotify");
        BBMgr_Skip::NewDevicesNotify();
    }
    int ReportBadBlock(u16 mask, u32 blk) override {
        char text[48];
        std::snprintf(text, sizeof text, "ReportBadBlock(0x%X,%u)", static_cast<unsigned>(mask),
                      static_cast<unsigned>(blk));
        recorder().calls.push_back(text);
        return BBMgr_Skip::ReportBadBlock(mask, blk);
    }
    int ReportBackBadBlock(u8* info) override {
        recorder().calls.push_back("ReportBackBadBlock");
        return BBMgr_Skip::ReportBackBadBlock(info);
    }
    void PostBadBlockInfo() override {
        recorder().calls.push_back("PostBadBlockInfo");
        BBMgr_Skip::PostBadBlockInfo();
    }
    bool BadBlocksReadNotify() override {
        recorder().calls.push_back("BadBlocksReadNotify");
        return BBMgr_Skip::BadBlocksReadNotify();
    }

    void BlockNumTranslate(u32 blk, u32 phys[MAX_SOCKET_NUM]) override {
        BBMgr_Skip::BlockNumTranslate(blk, phys);
        const RecorderState& r = recorder();
        if (r.outside_dut >= 0 && blk == r.outside_blk)
            phys[r.outside_dut] = 0xFFFFFFFF;
    }
    void PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM],
                     ImagePageInfo& img) override {
        BBMgr_Skip::PageDataGet(blk, page, mode, data, img);
        const RecorderState& r = recorder();
        if (r.per_dut_blk < 0 || blk != static_cast<u32>(r.per_dut_blk) || !data[0])
            return;
        mode = DATA_MODE_PER_DUT;
        const u8* src = data[0];  // data[0] itself may be taken away below
        for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
            m_pages[i].assign(src, src + m_page_buf_sz_bytes);
            m_pages[i][0] = static_cast<u8>(0xD0 + i);
            data[i] = (i == r.null_dut && page == r.null_page) ? nullptr : m_pages[i].data();
        }
    }
    int GetNumBlocksPreProg() override { return static_cast<int>(recorder().preprog.size()); }
    int GetPreProgBlock(u32 i, u32* phys) override {
        const auto& e = recorder().preprog.at(i);
        for (int k = 0; k < MAX_SOCKET_NUM; ++k)
            phys[k] = e.phys[k];
        return static_cast<int>(e.logical);
    }
    bool NeedBBMStyleErase() override { return recorder().scheme_erase; }
    bool FillBadBlocksWithZeros() override { return recorder().fill_zeros; }
    bool EraseBadBlockBeforeFillWithZeros() override { return recorder().erase_before_fill; }
    bool BBMDisturbBlankCheck() override { return recorder().disturb_blank; }
    int ErrorBitsAllowedPerSector(int) override { return recorder().bits_per_sector; }
    int TotallyErrorBitsAllowedInBlock(int) override { return recorder().bits_per_block; }
    bool HasSpecialBBmark() override { return !recorder().special.empty(); }
    u16* GetSpecialBBmark() override {
        return recorder().special.empty() ? nullptr : recorder().special.data();
    }
    int BB_QueryStyle() override { return recorder().style; }
    int BB_TableGetNumPages() override { return 1; }
    int BB_TableQueryPage(int, int& blk, int& page) override {
        blk = static_cast<int>(recorder().table_blk);
        page = static_cast<int>(recorder().table_page);
        return 1;
    }
    int BB_TableAnalyzeResult(int, u16** pages) override {
        for (int i = 0; i < MAX_SOCKET_NUM; ++i)
            recorder().table_seen[i].assign(pages[i], pages[i] + 16);
        return 0;
    }
    int BB_MarkGetNumPages(int blk) override {
        return static_cast<u32>(blk) < recorder().check_blocks ? 1 : 0;
    }
    int BB_MarkQueryPage(int, int, int& page, u16* compdata, u16* compmask) override {
        page = 0;
        for (u32 k = 0; k < m_page_sz_words; ++k) {
            compdata[k] = 0xFFFF;
            compmask[k] = 0xFF00;
        }
        return 1;
    }
    u16 BB_MarkAnalyzePageResult(int, int blk, u16* results) override {
        RecorderState& r = recorder();
        if (r.check_seen.size() < m_dev_blocks)
            r.check_seen.assign(m_dev_blocks, 0);
        u8 bad = static_cast<u8>(results[m_mainarea_sz_words] & 0xF);
        r.check_seen[static_cast<u32>(blk)] = bad;
        return bad;  // the low byte counts a finding; the scan goes on
    }
    bool BB_GetBadBlockInfo(u8* info) override {
        if (recorder().style == BBMARK_PAGECHECK) {
            const std::vector<u8>& seen = recorder().check_seen;
            for (u32 b = 0; b < seen.size(); ++b)
                info[b] = seen[b];
            return true;
        }
        const std::vector<u8>& t = recorder().table_info;
        if (t.empty())
            return false;
        std::memcpy(info, t.data(), t.size());
        return true;
    }

private:
    std::vector<u32> m_lists[MAX_SOCKET_NUM];
    std::vector<u8> m_pages[MAX_SOCKET_NUM];
};

}  // namespace

BB_SCHEME_REGISTRATION("Engine test recorder", "RecorderScheme", kRecorderId,
                       RecorderScheme::Construct)

}  // namespace engine_test
