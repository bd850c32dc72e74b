// "Skip bad blocks MLC3": skip placement; in a program job every page whose
// image data is all 0xFF stays erased instead of being programmed.
#include <cstring>
#include <new>

#include "platform/Runtime.h"
#include "schemes/skip/MlcSkip.h"

namespace {
const char* const kFile = "BBMgr_Skip_MLC3";
const int kOpProgram = 3;  // the host's current-operation code of a program run
}

class BBMgr_Skip_MLC3 : public MlcSkip {
public:
    BBMgr_Skip_MLC3(u32 dev_blocks, u32 img_blocks, u32 pages_per_blk, u32 blk_bad_max,
                    u32 page_size, u32 spare_size, FlashProgAPI* api_p, u8 bus_width,
                    u64 die_avail_beg, u64 die_img_beg, u64 die_avail_end, u64 die_img_end,
                    u64 dev_avail_size, u32 bbmark_offset)
        : MlcSkip(dev_blocks, img_blocks, pages_per_blk, blk_bad_max, page_size, spare_size,
                  api_p, bus_width, die_avail_beg, die_img_beg, die_avail_end, die_img_end,
                  dev_avail_size, bbmark_offset),
          m_blank_page(new (std::nothrow) u8[BlankBytes()])
    {
        if (m_blank_page != nullptr)
            std::memset(m_blank_page, 0xFF, BlankBytes());
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p)
    {
        return ConstructScheme<BBMgr_Skip_MLC3>(p);
    }

    void Initialize() override
    {
        BadBlockMgr::Initialize();
        if (m_blank_page == nullptr)
            SchemeError(553, __LINE__, "No memory for the blank page");
    }
    ~BBMgr_Skip_MLC3() override
    {
        dbgprintf("BBMgr_Skip_MLC3: dtor\n");
        delete[] m_blank_page;
        m_blank_page = nullptr;
    }

    u8* m_blank_page;

protected:
    const char* SchemeFile() const override { return kFile; }

    // Bytes compared: the page's words counted as bytes, so the whole page
    // on an x8 device and its first half on an x16 device.
    u32 BlankBytes() const { return m_page_size + m_spare_sz_words; }

    bool PageLeftOut(u32 blk, u32 page, const u8* data) override
    {
        const int* op = m_api_p->CurrentOpGet();
        if (op == nullptr || *op != kOpProgram || data == nullptr || m_blank_page == nullptr)
            return false;
        if (std::memcmp(data, m_blank_page, BlankBytes()) != 0)
            return false;
        dbgprintf("Page Skip on Blk = %d, Page = %d\n", static_cast<int>(blk),
                  static_cast<int>(page));
        return true;
    }
};

BB_SCHEME_REGISTRATION("Skip bad blocks MLC3", kFile, 0x8B, BBMgr_Skip_MLC3::Construct)
