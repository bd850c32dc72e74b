// "Skip bad blocks MLC3": skip placement; in a program job every page whose
// image data is all 0xFF stays erased instead of being programmed.
#include <cstring>
#include <memory>
#include <new>

#include "platform/Runtime.h"
#include "schemes/skip/MlcSkip.h"

namespace {
const int kOpProgram = 3;  // the host's current-operation code of a program run
}

class BBMgr_Skip_MLC3 : public MlcSkip {
    BB_SCHEME(BBMgr_Skip_MLC3, MlcSkip, 0x8B);

public:
    void Constructed() override
    {
        MlcSkip::Constructed();
        m_blank_page.reset(new (std::nothrow) u8[BlankBytes()]);
        if (m_blank_page != nullptr)
            std::memset(m_blank_page.get(), 0xFF, BlankBytes());
    }

    void Initialize() override
    {
        BadBlockMgr::Initialize();
        if (m_blank_page == nullptr)
            SchemeError(553, __LINE__, "No memory for the blank page");
    }
    std::unique_ptr<u8[]> m_blank_page;

protected:
    // Bytes compared: the page's words counted as bytes, so the whole page
    // on an x8 device and its first half on an x16 device.
    u32 BlankBytes() const { return m_page_size + m_spare_sz_words; }

    bool PageLeftOut(u32 blk, u32 page, const u8* data) override
    {
        const int* op = m_api_p->CurrentOpGet();
        if (op == nullptr || *op != kOpProgram || data == nullptr || m_blank_page == nullptr)
            return false;
        if (std::memcmp(data, m_blank_page.get(), BlankBytes()) != 0)
            return false;
        dbgprintf("Page Skip on Blk = %d, Page = %d\n", static_cast<int>(blk),
                  static_cast<int>(page));
        return true;
    }
};
