// The Qualcomm multiple-partition placement for devices whose factory
// bad-block mark lies in the main area of given pages. The engine reads
// those pages of every block (the page-check style) and the scheme judges
// the mark bytes per socket.
#include <cstdio>
#include <cstring>
#include <new>

#include "platform/Runtime.h"
#include "schemes/multipartition/BBMgr_QualcommMPF.h"

class BBMgr_QMP_spBBM : public BBMgr_QualcommMPF {
    BB_SCHEME_OWN_DTOR(BBMgr_QMP_spBBM, BBMgr_QualcommMPF, 0xDB);

public:
    void Constructed() override
    {
        BBMgr_QualcommMPF::Constructed();
        dbgprintf("BBMgr_QMP_spBBM construct\n");
    }
    void Initialize() override;
    int BB_QueryStyle() override { return BBMARK_PAGECHECK; }
    int BB_InitialHandleBBMark() override;
    int BB_MarkQueryPage(int i, int blk, int& page, u16* compdata, u16* compmask) override;
    u16 BB_MarkAnalyzePageResult(int i, int blk, u16* compresult) override;
    int BB_MarkGetNumPages(int) override { return m_bbm_num_pages; }
    bool BB_GetBadBlockInfo(u8* info) override;
    ~BBMgr_QMP_spBBM() override;

    u8* m_BBTable = nullptr;  // per block: bit i = socket i found the mark bad
    u16 m_bbm_first_page = 0;
    u16 m_bbm_num_pages = 2;
    u16 m_bbm_main_pos = 0;  // bus words
    u16 m_bbm_main_bytes = static_cast<u16>(m_dev_word_size);
};

void BBMgr_QMP_spBBM::Initialize()
{
    dbgprintf("BBMgr_QMP_spBBM Initialize()\n");
    BBMgr_QualcommMPF::Initialize();
    if (m_BBTable == nullptr) {
        m_BBTable = new (std::nothrow) u8[m_dev_blocks];
        if (m_BBTable == nullptr) {
            SchemeError(ERR_GENERAL, __LINE__, "Not Enough Available Memory., NULL == m_BBTable\n");
            return;
        }
        std::memset(m_BBTable, 0, m_dev_blocks);
    }

    // A value is taken only when it leaves the mark inside the block and
    // the main area; 0 pages or bytes would read no mark at all.
    u32 v = 0;
    if (m_api_p->SFValueGet("BBM location Page within Block", &v) && v < m_pages_per_blk)
        m_bbm_first_page = static_cast<u16>(v);
    if (m_api_p->SFValueGet("BBM location Pages", &v) && v != 0 &&
        m_pages_per_blk - m_bbm_first_page >= v)
        m_bbm_num_pages = static_cast<u16>(v);
    // The default page count may not fit behind a late first page.
    if (m_bbm_first_page + m_bbm_num_pages > m_pages_per_blk)
        m_bbm_num_pages = static_cast<u16>(m_pages_per_blk - m_bbm_first_page);
    if (m_api_p->SFValueGet("BBM location in Main Area", &v) && v < m_mainarea_sz_words)
        m_bbm_main_pos = static_cast<u16>(v);
    if (m_api_p->SFValueGet("BBM bytes in Main Area", &v) && v != 0 &&
        m_dev_word_size * (m_mainarea_sz_words - m_bbm_main_pos) >= v)
        m_bbm_main_bytes = static_cast<u16>(v);

    char text[120];
    m_api_p->EvtLogPost("If use the BBM's own BBM detection, then:\n");
    std::snprintf(text, sizeof text,
                  "BB location in Main Area: #%d(byte or word, depends on device, 0 based), takes "
                  "#%d bytes\n",
                  m_bbm_main_pos, m_bbm_main_bytes);
    m_api_p->EvtLogPost(text);
    std::snprintf(text, sizeof text, "In page #%d to #%d, (0 based) of each block\n",
                  m_bbm_first_page, m_bbm_first_page + m_bbm_num_pages - 1);
    m_api_p->EvtLogPost(text);
    m_api_p->EvtLogPost("----------------------------------------------\n");
}

int BBMgr_QMP_spBBM::BB_InitialHandleBBMark()
{
    if (m_BBTable != nullptr)
        std::memset(m_BBTable, 0, m_dev_blocks);
    return 1;
}

int BBMgr_QMP_spBBM::BB_MarkQueryPage(int i, int, int& page, u16* compdata, u16* compmask)
{
    page = i + m_bbm_first_page;
    for (u32 k = 0; k < m_page_size; ++k) {
        compdata[k] = 0xFFFF;  // a good mark reads all ones
        compmask[k] = 0xFFFF;  // not compared
    }
    if (m_dev_word_size == 1) {
        for (u32 t = 0; t < m_bbm_main_bytes; ++t)
            compmask[m_bbm_main_pos + t] = 0xFF00;
    } else if (m_dev_word_size == 2) {
        for (u32 t = 0; t < m_bbm_main_bytes; t += 2)
            compmask[m_bbm_main_pos + t / 2] = t + 1 < m_bbm_main_bytes ? 0x0000 : 0xFF00;
    } else {
        SchemeError(ERR_GENERAL, __LINE__, "DEVICE WIDTH not supported!\n");
    }
    return 1;
}

u16 BBMgr_QMP_spBBM::BB_MarkAnalyzePageResult(int, int blk, u16* compresult)
{
    u16 r = 0;
    if (m_dev_word_size == 1) {
        for (u32 t = 0; t < m_bbm_main_bytes; ++t)
            r |= compresult[m_bbm_main_pos + t];
    } else if (m_dev_word_size == 2) {
        for (u32 t = 0; t < m_bbm_main_bytes; t += 2)
            r |= compresult[m_bbm_main_pos + t / 2];
    } else {
        SchemeError(ERR_GENERAL, __LINE__, "DEVICE WIDTH not supported!\n");
    }
    r &= 0x0F;
    if (m_BBTable != nullptr && static_cast<u32>(blk) < m_dev_blocks)
        m_BBTable[blk] |= static_cast<u8>(r);
    return r;
}

bool BBMgr_QMP_spBBM::BB_GetBadBlockInfo(u8* info)
{
    if (m_BBTable != nullptr)
        std::memcpy(info, m_BBTable, m_dev_blocks);
    return true;
}

BBMgr_QMP_spBBM::~BBMgr_QMP_spBBM()
{
    dbgprintf("BBMgr_QMP_spBBM Destruct()\n");
    delete[] m_BBTable;
    m_BBTable = nullptr;
}
