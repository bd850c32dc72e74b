// "Multiple Parition Skip for MLC": the Ostrum map that, in a program run,
// leaves every page whose image bytes are all 0xFF erased instead of
// programming it (an MLC page may be programmed only once).
#include "platform/Runtime.h"
#include "schemes/multipartition/QmpPartitionMap.h"

namespace {
const int kOpProgram = 3;  // the host's current-operation code of a program run
}

class BBMgr_SkipMPF_MLC : public QmpPartitionMap {
    BB_SCHEME(BBMgr_SkipMPF_MLC, QmpPartitionMap, 0x99);

public:
    void Initialize() override
    {
        GapSchemeSetUp();
        MarkArrayBuild(64);
    }
    void PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM],
                     ImagePageInfo& img) override;

protected:
    const char* ShortOfBlocksText() const override { return DUT_SHORT_TEXT; }
};

void BBMgr_SkipMPF_MLC::PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM],
                                    ImagePageInfo& img)
{
    QmpPartitionMap::PageDataGet(blk, page, mode, data, img);
    const int* op = m_api_p->CurrentOpGet();
    if (op == nullptr || *op != kOpProgram)
        return;
    // Every socket that gets the page gets the same image bytes.
    const u8* d = nullptr;
    for (int s = 0; s < MAX_SOCKET_NUM && d == nullptr; ++s)
        d = data[s];
    if (d == nullptr)
        return;
    // The page's words counted as bytes: the whole page on an x8 device and
    // its first half on an x16 one, as the other MLC skip schemes compare.
    const u32 n = m_page_size + m_spare_sz_words;
    for (u32 k = 0; k < n; ++k) {
        if (d[k] != 0xFF)
            return;
    }
    for (int s = 0; s < MAX_SOCKET_NUM; ++s)
        data[s] = nullptr;
    dbgprintf("Page Skip on Blk = %d, Page = %d\n", static_cast<int>(blk), static_cast<int>(page));
}
