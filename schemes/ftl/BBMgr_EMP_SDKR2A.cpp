// "EMP File System for SDKR2A": the plain skip placement, with the two
// blocks the EMP file system keeps at the start of the device (block 0, its
// MBBS block, and block 1, its IFBS block) required good on every socket,
// and the file system's bad-block mark (spare words 0, 1 and 5 all marked)
// described by a mark array. Every page comes from the image.
#include <cstdio>

#include "bbm/BBMgr_Skip.h"
#include "bbm/SchemeKit.h"

namespace {
const MarkCode kMarks[] = {
    {0, BBMARK_LO8_AND}, {1, BBMARK_LO8_AND}, {5, BBMARK_LO8_AND}, {6, BBMARK_END}};
const u32 kMarkEntries = 9;  // 18 bytes
}  // namespace

class BBMgr_EMP_SDKR2A : public BBMgr_Skip {
    BB_SCHEME(BBMgr_EMP_SDKR2A, BBMgr_Skip, 0x92);

public:
    void Initialize() override
    {
        BadBlockMgr::Initialize();
        if (m_dev_word_size != 1 && m_dev_word_size != 2) {
            SchemeError(ERR_GENERAL, __LINE__, "device\tdata width specified niether 16\tnor\t8!?");
            return;
        }
        m_SpecialBBmark_p.Build(*this, kMarkEntries, kMarks, sizeof kMarks / sizeof kMarks[0],
                                __LINE__);
    }
    bool BadBlocksReadNotify() override
    {
        if (BadBlockMgr::BadBlocksReadNotify())
            return true;
        bool noneLeft = false;
        for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
            for (u32 e = 0; e < m_bad_blk_listed[s]; ++e) {
                const u32 b = m_bad_blk_table[s][e].blk_num;
                if (b > 1)
                    continue;
                char text[48];
                std::snprintf(
                    text, sizeof text,
                    b == 0 ? "\tMBBS block of DUT%d\tis bad\n" : "\tIFBS block of DUT%d\tis bad\n",
                    static_cast<int>(s + 1));
                m_api_p->EvtLogPost(text);
                if (!m_api_p->MisCompare(AlgorithmTypes::READ, static_cast<u8>(1u << s), 0, 0))
                    noneLeft = true;
            }
        }
        return noneLeft;
    }
    bool HasSpecialBBmark() override { return true; }
    u16* GetSpecialBBmark() override { return m_SpecialBBmark_p.Codes(); }

    SpecialMarkArray m_SpecialBBmark_p;
};
