// "Marvell Multiple Partition style": the multi-partition map of
// "Qualcomm Multiple Partition style" under the settings "MMP Partition N
// Start/End/Length", with a fixed mark pattern: spare bytes 0 and 90 (x16:
// spare words 0 and 45), as far as the device's spare area reaches.
#include "schemes/multipartition/QmpPartitionMap.h"

class MarvellMPF : public QmpPartitionMap {
    BB_SCHEME(MarvellMPF, QmpPartitionMap, 0x11B);

public:
    void Initialize() override
    {
        GapSchemeSetUp(true, "MMP");
        if (m_bbmark_codes.Built() || !BusWidthCheck(__LINE__))
            return;
        const bool x8 = m_dev_word_size == 1;
        const u16 code = x8 ? BBMARK_LO8_AND : BBMARK_W16_AND;
        const MarkCode table[] = {{0, code}, {x8 ? 90u : 45u, code}};
        m_bbmark_codes.Build(*this, x8 ? 225 : 113, table, 2, __LINE__);
    }
};
