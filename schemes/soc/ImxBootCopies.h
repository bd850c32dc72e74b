// The i.MX skip schemes with boot-block copies: the image with the skip
// rule, and four copies of the boot block (its first page a table of block
// numbers the boot code uses) on the last four good blocks of every socket,
// the numbers rewritten per socket with the blocks the skip rule chose
// there. The i.MX31 and i.MX51 layouts differ in their page format, their
// header fields, the code of the changed sectors and the selection.
#ifndef SCHEMES_SOC_IMX_BOOT_COPIES_H
#define SCHEMES_SOC_IMX_BOOT_COPIES_H

#include "bbm/SchemeKit.h"
#include "nand_types.h"
#include "schemes/soc/SkipMapScheme.h"

class ImxBootCopies : public SkipMapScheme {
public:
    using SkipMapScheme::SkipMapScheme;

    enum : u32 { RECORDS = 16, RECORD_UNUSED = 255, COPIES = 4 };

    ~ImxBootCopies() override;
    void PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM],
                     ImagePageInfo& img) override;
    bool BadBlocksReadNotify() override;

    u32 m_rec_type[RECORDS] = {};
    u32 m_rec_block[RECORDS] = {};

protected:
    // The boot block's first pages as the image holds them: area bytes from
    // logical block D - 4 into a buffer of the scheme's own, the signature
    // checked and the records read. false after an error report.
    bool BootPagesRead(u32 areaBytes, u16 line);
    // Raw byte of a data offset of the boot page.
    virtual u32 RawOffset(u32 dataOffset) const = 0;
    // The layout's own fields and sector codes in socket s's copy, after
    // the records and the fields at 52 and 68 have been rewritten.
    virtual void CopyComplete(u32 s, u8* copy) = 0;
    // A wrong signature's report; the default is error 40 alone.
    virtual void SignatureWrong(u16 line);
    // Pages of the boot block handed out from the copies.
    u32 CopyPages() const { return m_area_bytes / m_page_sz_bytes; }
    // The program selection of the layout, then commit.
    virtual void SelectionEdit() = 0;
    // Pages of block blk that the layout generates besides the copies
    // (per-socket pointers into data); false = image data.
    virtual bool OwnPage(u32, u32, u8* [MAX_SOCKET_NUM]) { return false; }

    u32 Get32(const u8* p, u32 at) const;
    void Put32(u8* p, u32 at, u32 v) const;
    bool m_socket_ok[MAX_SOCKET_NUM] = {};

private:
    u8* m_image_area = nullptr;
    SocketPageBuffers m_copy;
    u32 m_area_bytes = 0;
};

#endif
