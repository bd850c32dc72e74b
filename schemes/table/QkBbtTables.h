// The QK style's mirrored table of every socket: a "BBT" header page and a
// two-bit map page in the last good block of the device (copy 0), the same
// pair in the good block below (copy 1), each page with eight 16-bit
// Hamming codes (one per 256 bytes) in spare bytes 0..15. The four pages of
// each socket live in the host's work space.
#ifndef SCHEMES_TABLE_QK_BBT_TABLES_H
#define SCHEMES_TABLE_QK_BBT_TABLES_H

#include "bbm/BadBlockMgr.h"
#include "bbm/SchemeKit.h"

// The 16-bit code of 256 bytes: column parities of the odd bit numbers in
// bits 0..2, line parities of the byte index in bits 3..10, column
// parities of the even bit numbers in bits 12..13, the parity of bits 1..10
// and 13 in bit 15.
u16 QkChunkCode(const u8* chunk);
// One code per 256 bytes of data into out (len / 256 codes); the callers
// pass 256.
void NAND_m_Ecc1Calculate(const u8* data, u16* out, u32 len);

class QkBbtTables {
public:
    enum : u32 { PAGES = 4, PAGE_BYTES = 2112, MAIN = 2048, WORK_SPACE = 4 * PAGES * PAGE_BYTES };

    // The host's work space; 545 "Work Space not large enough, check
    // Database !!!" when it holds fewer than WORK_SPACE bytes. false then.
    bool Attach(BadBlockMgr& mgr, u16 line);
    // Every socket's pages blank: header bytes 0..30 zero, the rest 0xFF.
    void Reset();
    // Socket s's four pages from its bad-block list.
    void Build(u32 s, const BadBlockMgr::BadBlkTable* list, u32 count, u32 blocks);
    // Page p (0 main header, 1 main map, 2 mirror header, 3 mirror map).
    u8* Page(u32 s, u32 p) const { return m_ws + (s * PAGES + p) * PAGE_BYTES; }
    bool Ready() const { return m_ws != nullptr; }
    // Pages 0 and 1 of the two table blocks: the socket's copy per socket
    // (none where the map gives the block no place). false for any other
    // page, which the scheme hands out itself.
    bool TablePage(const SocketBlockMap& map, u32 blocks, u32 blk, u32 page,
                   BadBlockMgr::DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM]) const;

    // Logical blocks blocks - 1 (main copy) and blocks - 2 (mirror) on the
    // highest good block and the good block below it; NO_BLOCK when the
    // walk runs off the device.
    static void TableBlocksPlace(const BadBlockMgr& mgr, u32 s, u32 blocks, u32 out[2]);

private:
    u8* m_ws = nullptr;
};

// The QK table's side of a scheme on any placement base: the 2048-word page
// the table is made for with the factory mark at spare byte 48, the two
// table blocks in the program map beside the work space, and every socket's
// pages blank again for new devices.
template <class Base>
class QkBbtScheme : public Base {
public:
    using Base::Base;

    void Constructed() override
    {
        Base::Constructed();
        if (this->m_page_size != 2048) {
            this->SchemeError(ERR_GENERAL, __LINE__, "Not supported NAND GEOMETRY ");
            return;
        }
        this->m_bbmark_offset = 48;
    }

    void NewDevicesNotify() override
    {
        Base::NewDevicesNotify();
        m_tables.Reset();
    }

protected:
    // The device's last two blocks into the program map, then the work
    // space.
    void TableBlocksSelect()
    {
        this->m_api_p->BlockSelectSet(1, this->m_dev_blocks - 1, 1);
        this->m_api_p->BlockSelectSet(1, this->m_dev_blocks - 2, 1);
        this->m_api_p->BlockSelectCommit();
        m_tables.Attach(*this, __LINE__);
    }

    QkBbtTables m_tables;
};

#endif
