// "Infinion Multiple Partitions style": the multi-partition map read from
// the "IMP Partition N Start/End/Length" settings, with a fixed mark array
// of spare word 0 and the two words before its end code, used on pages
// above 512 words only.
#include "schemes/multipartition/QmpPartitionMap.h"

namespace {
const u32 kEntries = 55;
}

class BBMgr_InfinionMPF : public QmpPartitionMap {
    BB_SCHEME(BBMgr_InfinionMPF, QmpPartitionMap, 0x88);

public:
    void Initialize() override;
    bool HasSpecialBBmark() override { return m_page_size > 512; }

protected:
    const char* ShortOfBlocksText() const override { return DUT_SHORT_TEXT; }
};

void BBMgr_InfinionMPF::Initialize()
{
    GapSchemeSetUp(true, "IMP");
    if (m_bbmark_codes.Built() || !BusWidthCheck(__LINE__))
        return;
    // x8: spare bytes 0, 52 and 53; x16: spare words 0, 26 and 27.
    const u32 end = m_dev_word_size == 1 ? 54 : 28;
    const u16 code = m_dev_word_size == 1 ? BBMARK_LO8_AND : BBMARK_W16_AND;
    const MarkCode table[] = {{0, code}, {end - 2, code}, {end - 1, code}, {end, BBMARK_END}};
    m_bbmark_codes.Build(*this, kEntries, table, 4, __LINE__);
}
