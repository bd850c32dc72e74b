// "MTK QRB/TX4/DN7 Style V306": the QRB layout with a second special code
// image in format 1, the B-Image (attribute bit 7, the last code partition
// only) besides the U-Image (bit 4, then allowed before a last B-Image):
// both leave the list and space pages and fill the space page's insert.
// Remap records start empty at every new set of devices, and the ex-header
// is written into each ex-header page's own image bytes. It writes none of
// the QRB scheme's debug lines.
#include <cstring>

#include "schemes/soc/BBMgr_MTK_QRB.h"

class BBMgr_MTK_QRB_V306 : public BBMgr_MTK_QRB {
    BB_SCHEME_OWN_DTOR(BBMgr_MTK_QRB_V306, BBMgr_MTK_QRB, 0xB9);

public:
    // No debug line of its own, the destructor's included.
    ~BBMgr_MTK_QRB_V306() override {}

    void NewDevicesNotify() override
    {
        BBMgr_MTK_QRB::NewDevicesNotify();
        if (Fmd5()) {
            for (auto& r : m_remaps)
                r.clear();
        }
    }

    int m_uimage = -1;

protected:
    bool Quiet() const override { return true; }
    bool ClearsRemapsInMapping() const override { return false; }
    bool LastIsB() const
    {
        const u32 n = m_num_code_partitions;
        return n > 0 && IsCode(n - 1) && (m_attr[n - 1] & 0x80);
    }
    void CodeImagesCheck() override
    {
        m_uimage = -1;
        for (u32 i = 0; i + 1 < m_num_code_partitions; ++i) {
            if (m_attr[i] & 0x80) {
                SchemeError(ERR_GENERAL, __LINE__, "B-Image is not the last code image");
                return;
            }
            if (m_attr[i] & 0x10) {
                if (!LastIsB()) {
                    SchemeError(ERR_GENERAL, __LINE__, "U-Image is not the last code image");
                    return;
                }
                m_uimage = static_cast<int>(i);
            }
        }
    }
    u32 ListOut() const override
    {
        return Format() == 1 && LastIsB() ? m_num_code_partitions - 1 : kParts;
    }
    u32 UImage() const override
    {
        return Format() == 1 && m_uimage > 0 ? static_cast<u32>(m_uimage) : kParts;
    }
    void InsertFill(u32 s, u8 insert[16]) const override
    {
        std::memset(insert, 0xFF, 16);
        if (UImage() != kParts)
            EndsPut(s, UImage(), insert);
        if (LastIsB())
            EndsPut(s, m_num_code_partitions - 1, insert + 8);
    }
    // The page's own image bytes take the fields; a header that crosses the
    // page end is completed in a work buffer and only this page's part is
    // copied back.
    void ExHeaderPageWrite(u32 s, u32 page, u8* buf) override
    {
        const u32 main = m_mainarea_sz_bytes;
        const u32 first = m_ex_addr / main;
        const u32 off = m_ex_addr % main;
        const u32 inFirst = main - off < 128 ? main - off : 128;
        u8 work[128];
        std::memset(work, 0xFF, sizeof work);
        if (page == first)
            std::memcpy(work, buf + off, inFirst);
        else
            std::memcpy(work + inFirst, buf, 128 - inFirst);
        ExHeaderFields(s, work);
        if (page == first)
            std::memcpy(buf + off, work, inFirst);
        else
            std::memcpy(buf, work + inFirst, 128 - inFirst);
    }
};
