// The Datalight FlashFX 3.3 reserved-area layout and the base of its
// variants: the image one to one, a reserve at the top of the device whose
// blocks replace the bad data blocks from the top down, and per socket one
// "dBBM5.00" remap header, protected by a CRC-32, in one of two header
// blocks at the top. The header travels in a logical block near the end of
// the image that the data file leaves empty.
#ifndef SCHEMES_FTL_BBMGR_DATALIGHT_V33_H
#define SCHEMES_FTL_BBMGR_DATALIGHT_V33_H

#include "bbm/BadBlockMgr.h"
#include "bbm/PageLayout.h"
#include "bbm/SchemeKit.h"
#include "nand_types.h"

class BBMgrDatalight_v33 : public BadBlockMgr {
public:
    using BadBlockMgr::BadBlockMgr;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);
    ~BBMgrDatalight_v33() override;
    void Constructed() override;

    BB_MAP_OPERATIONS;
    bool BadBlocksReadNotify() override;
    void NewImageDataNotify() override {}

    // Builds the header of every socket that has its blocks; 0.
    virtual int BMPBufferGenerate();

    u32 m_hdr_bytes = 0;
    SocketPageBuffers m_hdr_buf;   // H bytes of header, then 0xFF for a page's slice
    SocketPageBuffers m_page_buf;  // the header page handed out
    u32 m_ReservedAreaBlocks = 0;
    u32 m_serial_number = 0;
    u32 m_HeaderPhyBlock[MAX_SOCKET_NUM] = {};
    u32 m_HeaderPhyBlockNext[MAX_SOCKET_NUM] = {};
    // Sockets served by the latest reading; the others' blocks translate
    // to none.
    bool m_mapped[MAX_SOCKET_NUM] = {};

protected:
    // What the variants change: the reserve per 1024 blocks, which logical
    // block carries the header (image blocks minus this), and whether the
    // header page goes to the upper header block (naming the lower one) or
    // the other way round.
    u32 m_reserve_per_1024 = 24;
    u32 m_header_from_end = 2;
    bool m_header_in_upper = false;
    // How a variant's spare bytes go into each header page on a 16-bit bus:
    // PAGE_SWAP_AFTER, written in memory byte order and the page swapped
    // once; PAGE_SWAP_AROUND, the page swapped to memory order first,
    // written and swapped back.
    PAGE_SWAP_E m_header_swap = PAGE_SWAP_NONE;
    // A variant's spare bytes of a header page; none by default.
    virtual void HeaderSpareWrite(u8* page) const;
    // A variant's tag in the header spare area has a place in 512- and
    // 2048-byte pages only: any other is error `code` with `text` at `line`,
    // and false.
    bool TagPageSizeCheck(u32 code, const char* text, u16 line);
    // The line-and-column code of every sector of a header page, 3 spare
    // bytes a sector from spare byte `from` on.
    void SectorCodesWrite(u8* page, u32 from) const;

    u32 HeaderLogBlock() const { return m_img_blocks - m_header_from_end; }
    bool IsHeaderPage(u32 blk, u32 page) const
    {
        return blk == HeaderLogBlock() && page <= m_hdr_bytes / m_mainarea_sz_bytes;
    }
    // The reserve line: blocks at or above it belong to the reserve.
    u32 ReserveLine() const { return m_dev_blocks - m_blk_bad_max; }
    // The reserve, "BB: max allowed", the header sizes and buffers, the
    // selection and the notes, up to the point where a variant reads its
    // own settings.
    void ReserveInitialize(u16 line);
    // The socket's image page with the header slice of that page over its
    // main area, in the socket's page buffer; null for a socket without a
    // header.
    u8* HeaderPageMake(u32 s, u32 page, const u8* imagePage);
};

#endif
