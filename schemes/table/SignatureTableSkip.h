// SignatureTableSkip: skip placement with the first good block of every
// device given to one extra logical block, the table block, each of whose
// pages names the device's bad blocks after a text signature: the Quillaby
// Mode4 and Mode5 layouts. A "device blocks offset" moves the image up the
// device and leaves the table out.
#ifndef SCHEMES_TABLE_SIGNATURE_TABLE_SKIP_H
#define SCHEMES_TABLE_SIGNATURE_TABLE_SKIP_H

#include "bbm/BBMgr_Skip.h"
#include "bbm/SchemeKit.h"

class SignatureTableSkip : public BBMgr_Skip {
public:
    using BBMgr_Skip::BBMgr_Skip;
    using BBMgr_Skip::BlockNumTranslate;

    void Initialize() override;
    // Image blocks that fit, plus the table block without an offset.
    u32 NumBlocksProgGet() override;
    // The table block is not read back.
    u32 NumBlocksReadGet() override;
    // The table block on skip position 0, image block a on position a +
    // offset + 1. A socket the base check or the fit check failed does not
    // stop the others.
    void BlockNumTranslate(u32 blk, u32 phys[MAX_SOCKET_NUM]) override;
    void PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM],
                     ImagePageInfo& img) override;
    // The base checks, then every live socket whose good blocks cannot hold
    // the last position fails alone; then the table pages. true = no socket
    // is left.
    bool BadBlocksReadNotify() override;

    static const char* const m_spec_func_offset;
    u32 m_blk_offset = 0;

protected:
    // 13 characters.
    virtual const char* Signature() const = 0;
    // Bytes of the count field (1 or 2), each followed by two 0x00 bytes.
    virtual u32 CountBytes() const = 0;
    // Whether the table block joins both selection maps at Initialize.
    virtual bool TableSelected() const { return false; }

private:
    u32 ImageBlocks();
    bool HasTable() const { return m_blk_offset == 0; }
    void TablePageBuild(u32 s, u8* p);

    SocketPageBuffers m_table_pages;
};

#endif
