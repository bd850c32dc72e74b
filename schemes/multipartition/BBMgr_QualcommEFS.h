// The code partition and EFS area layouts of the Qualcomm family. The
// image holds a code partition (image blocks 0 .. code size - 1), an image
// padding and an EFS area from "EFS: Image Start block" on. The code
// partition is written from block 0 with each socket's bad blocks skipped;
// the EFS area from device block "EFS: Device Start block" on, skipping as
// well. The device blocks between the two are the code partition's reserve
// (the padding); the image's padding blocks are not programmed.
#ifndef SCHEMES_MULTIPARTITION_BBMGR_QUALCOMMEFS_H
#define SCHEMES_MULTIPARTITION_BBMGR_QUALCOMMEFS_H

#include "bbm/SchemeKit.h"
#include "schemes/multipartition/BBMgr_Qualcomm.h"

class EfsAreaMap : public BBMgr_Qualcomm {
public:
    using BBMgr_Qualcomm::BBMgr_Qualcomm;
    using BBMgr_Skip::BlockNumTranslate;

    void Initialize() override;
    bool BadBlocksReadNotify() override;
    // The map entry; an image padding block answers the entry of the block
    // before the EFS area.
    void BlockNumTranslate(u32 blk, u32 phys[MAX_SOCKET_NUM]) override;
    // A socket whose map gives the block no place gets no data for it.
    void PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM],
                     ImagePageInfo& img) override;

    u32 m_efs_img_start = 1023;
    u32 m_efs_dev_start = 1023;
    u32 m_efs_padding = 0;
    u32 m_code_size = 900;
    SocketBlockMap m_blk_map;

protected:
    // The scheme's test of socket s's bad blocks; false = it failed the
    // socket (line posted).
    virtual bool SocketCheck(u32 s);
    // The padding test: listed bad blocks up to the device start against
    // the padding.
    bool PaddingCheck(u32 s);
    // The image padding continues the code partition's walk.
    virtual bool PaddingMapped() const { return false; }
    // An event-log line naming socket s: "%d" the socket, or "%d" the
    // value and then the socket.
    void PostForSocket(const char* format, u32 s);
    void PostForSocket(const char* format, u32 value, u32 s);

private:
    // false = socket s's EFS area does not fit in the device.
    bool MapSocket(u32 s);
};

class BBMgr_QualcommEFS : public EfsAreaMap {
public:
    using EfsAreaMap::EfsAreaMap;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);
    ~BBMgr_QualcommEFS() override;

protected:
    bool SocketCheck(u32 s) override;
};

#endif
