// "Zumbrel Bad Block Management": a phone layout of three fixed areas (boot
// and DMSS code from block 0, data 1 from block 384, data 2 from block
// 1024), each skipping the socket's bad blocks, and a ZEPFS system block in
// the first eight pages of block 0 that lists every skipped block in the
// table of its area. The system pages go out in four 528-byte sectors, each
// closed by a Reed-Solomon code.
#include <cstdio>
#include <cstring>

#include "bbm/BadBlockMgr.h"
#include "bbm/SchemeKit.h"
#include "frame/LM_Phapi.h"
#include "platform/Runtime.h"
#include "schemes/ftl/FsCodecs.h"
#include "schemes/skip/ByteOrder.h"

namespace {

const u32 kSysPages = 8;
const u32 kSysMain = 2048;
const u32 kSysPage = 2112;
const u32 kSector = 528;
const u32 kTableBytes = 2048;
// A 2048-byte table holds an 8-byte id, a 4-byte count, the entries and a closing 8-byte id: 12 +
// 4 x 507 = 2040, where the closing id starts.
const u32 kTableEntries = 507;
const u32 kTableAt[3] = {0x0A00, 0x1200, 0x1A00};

}  // namespace

// BadBlocksReadNotify builds a block map and eight finished system pages for each socket.
// BlockNumTranslate and PageDataGet then only read those buffers, so they depend on that step
// having run after Initialize allocated the map.
class BBMgr_ZumbrelQ7_Skip : public BadBlockMgr {
    BB_SCHEME(BBMgr_ZumbrelQ7_Skip, BadBlockMgr, 0x76);

public:
    static const char* const m_sBootDMSSSize;
    static const char* const m_sData1Size;
    static const char* const m_sData2Size;
    static const char* const m_nand_nfs_id;
    static const char* const m_ZEPFS_SYS_VER;

    BB_MAP_OPERATIONS;
    bool BadBlocksReadNotify() override;

    u32 m_dwArea1Start = 0, m_dwArea2Start = 0, m_dwArea2End = 0;
    u32 m_dwBootDMSSSize = 0, m_dwData1Size = 0, m_dwData2Size = 0;
    SocketBlockMap m_BlockMap_p;
    SocketPageBuffers m_SysImage_p, m_SysPages_p;
    // Points into m_SysImage_p at the socket being built. init_system_block sets it, and
    // fill_q7_system_parameters and add_bad_block write through it, so sockets must be built one
    // at a time.
    u8* m_CurSysImage_p = nullptr;

private:
    bool BMPBufferGenerate();
    void init_system_block(u32 s);
    void fill_q7_system_parameters();
    bool MapBlocks(u32 s);
    void gen_nand_system_block_image(u32 s);
    bool add_bad_block(u32 table, u32 block);
    static u32 getLogicalPartion(u32 block) { return block >= 1024 ? 2 : block >= 384 ? 1 : 0; }
    void Deselect(u32 first, u32 last);
};

const char* const BBMgr_ZumbrelQ7_Skip::m_sBootDMSSSize =
    "Zumbrel_Skip: Boot and DMSS Size (in blocks)";
const char* const BBMgr_ZumbrelQ7_Skip::m_sData1Size = "Zumbrel_Skip: Data 1 Size (in blocks)";
const char* const BBMgr_ZumbrelQ7_Skip::m_sData2Size = "Zumbrel_Skip: Data 2 Size (in blocks)";
const char* const BBMgr_ZumbrelQ7_Skip::m_nand_nfs_id = "ZEPFS1S0";
const char* const BBMgr_ZumbrelQ7_Skip::m_ZEPFS_SYS_VER = "ZEPFS_SYS_FAT_100S";

// Both ends are inclusive. An area at full size passes a first block above the last and changes
// nothing: a boot size of 384 gives the range 384 to 383.
void BBMgr_ZumbrelQ7_Skip::Deselect(u32 first, u32 last)
{
    for (u32 b = first; b <= last && b < m_dev_blocks; ++b)
        m_api_p->BlockSelectSet(1, b, 0);
}

// Every check returns before the map is allocated, the selection is changed or the base class is
// initialized, so a rejected setup leaves these untouched.
void BBMgr_ZumbrelQ7_Skip::Initialize()
{
    m_api_p->SFValueGet(m_sBootDMSSSize, &m_dwBootDMSSSize);
    m_api_p->SFValueGet(m_sData1Size, &m_dwData1Size);
    m_api_p->SFValueGet(m_sData2Size, &m_dwData2Size);
    if (m_dwBootDMSSSize > 384) {
        SchemeError(ERR_GENERAL, __LINE__, "Too many bytes in Boot and DMSS Code");
        return;
    }
    if (m_dwData1Size > 640) {
        SchemeError(ERR_GENERAL, __LINE__, "Data 1 Size too large");
        return;
    }
    if (m_dwData2Size > 1023) {
        SchemeError(ERR_GENERAL, __LINE__, "Data 2 Size too large");
        return;
    }
    // Block 0 holds the system block: a boot area without blocks leaves it
    // with no place.
    if (m_dwBootDMSSSize == 0) {
        SchemeError(ERR_GENERAL, __LINE__,
                    "Parameter out of range: Zumbrel_Skip: Boot and DMSS Size (in blocks)");
        return;
    }
    // The areas stand at fixed blocks up to 2047, the system pages are
    // 2048 + 64 bytes on an 8-bit bus.
    if (m_dev_blocks < 2048) {
        SchemeError(ERR_GENERAL, __LINE__, "Device too small for the Zumbrel layout");
        return;
    }
    // The system page buffers are built for exactly 2112 bytes a page, and PageDataGet hands them
    // out without converting them, so no other geometry can pass.
    if (m_dev_data_width != 8 || m_mainarea_sz_bytes != kSysMain ||
        m_mainarea_sz_bytes + m_spare_sz_bytes != kSysPage) {
        SchemeError(ERR_LAYOUT, __LINE__, "Unsupported page geometry");
        return;
    }

    m_dwArea1Start = 384;
    m_dwArea2Start = 1024;
    m_dwArea2End = 2047;
    if (!m_BlockMap_p.Alloc(*this, m_dev_blocks, __LINE__))
        return;

    Deselect(m_dwBootDMSSSize, m_dwArea1Start - 1);
    Deselect(m_dwArea1Start + m_dwData1Size, m_dwArea2Start - 1);
    Deselect(m_dwArea2Start + m_dwData2Size, m_dwArea2End - 1);
    // Block 0 carries the system pages, so it is selected whatever the selection was before. This
    // has to precede the commit.
    m_api_p->BlockSelectSet(1, 0, 1);
    m_api_p->BlockSelectCommit();

    BadBlockMgr::Initialize();
    dbgprintf("Initialize Function Out\n");
}

u32 BBMgr_ZumbrelQ7_Skip::NumBlocksProgGet()
{
    // Blocks that may be bad are held back as spares: 2048 blocks with at most 40 bad leave 2008.
    // The comparison keeps the unsigned subtraction from wrapping. MapBlocks uses the result as
    // the end of the third area.
    const u32 usable = m_dev_blocks > m_blk_bad_max ? m_dev_blocks - m_blk_bad_max : 0;
    return m_img_blocks < usable ? m_img_blocks : usable;
}

void BBMgr_ZumbrelQ7_Skip::BlockNumTranslate(u32 blk, u32 phys[MAX_SOCKET_NUM])
{
    // Logical blocks that MapBlocks did not reach, such as those between the end of an area's data
    // and the next area, come back as NO_BLOCK. On an active socket that is an error; on others it
    // is ignored.
    m_BlockMap_p.Lookup(blk, phys);
    // A socket that failed its mapping is out of the job.
    const u16 active = LM_Phapi::ActiveDUTMaskGet();
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        if ((active & (1u << s)) && phys[s] == SocketBlockMap::NO_BLOCK) {
            SchemeError(ERR_GENERAL, __LINE__,
                        "A bad block (unused) padding sector is being translated.");
            return;
        }
    }
}

void BBMgr_ZumbrelQ7_Skip::PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode,
                                       u8* data[MAX_SOCKET_NUM], ImagePageInfo& img)
{
    dbgprintf("PageDataGet Function Out BlockNum = %d, PageNum = %d\n", static_cast<int>(blk),
              static_cast<int>(page));
    BadBlockMgr::PageDataGet(blk, page, mode, data, img);
    // The base class has already filled in the image data. Only pages 0 to 7 of block 0 are
    // replaced, because their bad block tables differ from socket to socket.
    if (blk != 0 || page >= kSysPages || !m_SysPages_p.Ready())
        return;
    mode = DATA_MODE_PER_DUT;
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        // The pointer leads into this object's own buffer, so that buffer must stay allocated
        // while the caller uses the page.
        data[s] = m_SysPages_p[s] + page * kSysPage;
        dbgprintf("\n\n\n SKT num = %d\n\n", static_cast<int>(s));
        for (u32 row = 0; row < kSysPage; row += 16) {
            // A full row takes 10 characters for the offset and 48 for the bytes, 59 with the
            // terminator, so 64 are enough.
            char line[16 * 3 + 16];
            int at = std::snprintf(line, sizeof line, "%08X :", static_cast<unsigned>(row));
            for (u32 k = row; k < row + 16 && k < kSysPage; ++k)
                at += std::snprintf(line + at, sizeof line - static_cast<u32>(at), "%02X ",
                                    data[s][k]);
            dbgprintf("%s\n", line);
        }
    }
}

bool BBMgr_ZumbrelQ7_Skip::BadBlocksReadNotify()
{
    // A true result from the base class ends the job here, before any map or system page is built.
    if (BadBlockMgr::BadBlocksReadNotify())
        return true;
    return BMPBufferGenerate();
}

// true = no socket is left.
bool BBMgr_ZumbrelQ7_Skip::BMPBufferGenerate()
{
    if (!m_SysImage_p.Alloc(*this, kSysPages * kSysMain, __LINE__) ||
        !m_SysPages_p.Alloc(*this, kSysPages * kSysPage, __LINE__))
        return false;
    const u16 active = LM_Phapi::ActiveDUTMaskGet();
    bool none_left = false;
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        // The order matters. init_system_block selects the image and fills it with 0xFF, and
        // fill_q7_system_parameters then zeroes the table counts. Without that a count would read
        // 0xFFFFFFFF and add_bad_block would take the table for full. The pages are coded last,
        // once MapBlocks has entered the skipped blocks.
        init_system_block(s);
        fill_q7_system_parameters();
        const bool mapped = MapBlocks(s);
        gen_nand_system_block_image(s);
        // A socket whose bad blocks push an area past the next one's start
        // cannot hold the layout: it fails alone.
        if (!mapped && (active & (1u << s)) && SocketFailReport(s, nullptr))
            none_left = true;
    }
    return none_left;
}

void BBMgr_ZumbrelQ7_Skip::init_system_block(u32 s)
{
    std::memset(m_SysImage_p[s], 0xFF, kSysPages * kSysMain);
    std::memset(m_SysPages_p[s], 0xFF, kSysPages * kSysPage);
    m_CurSysImage_p = m_SysImage_p[s];
}

void BBMgr_ZumbrelQ7_Skip::fill_q7_system_parameters()
{
    u8* img = m_CurSysImage_p;
    std::memcpy(img, m_ZEPFS_SYS_VER, std::strlen(m_ZEPFS_SYS_VER) + 1);
    // The second copy, terminator included, opens the last 512 bytes of the 0x4000-byte image.
    std::memcpy(img + 0x3E00, m_ZEPFS_SYS_VER, std::strlen(m_ZEPFS_SYS_VER) + 1);
    static const u32 kFields[][2] = {
        {0x0200, 3},      {0x0204, 13},         {0x0208, 11},         {0x0210, 0x00010001},
        {0x0214, 16},     {0x0218, 0x17F0},     {0x02B4, 0x00010001}, {0x02B8, 0x1800},
        {0x02BC, 0x2800}, {0x0358, 0x00010001}, {0x035C, 0x4000},     {0x0360, 0x4000},
    };
    for (const auto& f : kFields)
        PutLe32(img + f[0], f[1]);
    for (u32 t = 0; t < 3; ++t) {
        u8* table = img + kTableAt[t];
        std::memcpy(table, m_nand_nfs_id, 8);
        PutLe32(table + 8, 0);
        std::memcpy(table + kTableBytes - 8, m_nand_nfs_id, 8);
    }
}

// Appends to the table of the current image and returns false, storing nothing, when it is full.
// The entry is the block number times 16: block 400 as the first entry of table 1 puts 6400 at
// 0x1200 + 12 and makes the count 1.
bool BBMgr_ZumbrelQ7_Skip::add_bad_block(u32 table, u32 block)
{
    dbgprintf("add_bad_block drive = %d, bad_block = %d\n", static_cast<int>(table),
              static_cast<int>(block));
    u8* t = m_CurSysImage_p + kTableAt[table];
    const u32 n = GetLe32(t + 8);
    if (n >= kTableEntries)
        return false;
    PutLe32(t + 12 + 4 * n, block * 16);
    PutLe32(t + 8, n + 1);
    return true;
}

// Gives each logical block of an area the next good physical block and enters the bad ones passed
// over. With a boot size of 3 and block 1 bad, logical 0, 1, 2 go to 0, 2, 3 and table 0 receives
// 16. Bad blocks behind the last one needed are not entered.
bool BBMgr_ZumbrelQ7_Skip::MapBlocks(u32 s)
{
    dbgprintf("MapBlocks Function In Socket Count = %d\n", static_cast<int>(s));
    m_BlockMap_p.Clear(s);
    const u32 N = NumBlocksProgGet();
    struct Area {
        u32 first, end, limit;  // logical blocks first .. end - 1; candidates up to limit
    };
    // The third area is mapped up to NumBlocksProgGet, not up to the configured Data 2 size.
    const Area areas[3] = {{0, m_dwBootDMSSSize, m_dwArea1Start},
                           {m_dwArea1Start, m_dwArea1Start + m_dwData1Size, m_dwArea2Start},
                           {m_dwArea2Start, N, m_dev_blocks}};
    const u16 active = LM_Phapi::ActiveDUTMaskGet();
    const int dut = static_cast<int>(SocketNumChange(s + 1));
    for (u32 a = 0; a < 3; ++a) {
        u32 cand = areas[a].first;
        bool full = false;
        for (u32 i = areas[a].first; i < areas[a].end; ++i) {
            while (cand < m_dev_blocks && IsListedBad(s, cand)) {
                if (!add_bad_block(a, cand))
                    full = true;
                ++cand;
            }
            // When the device runs out, the remaining logical blocks keep the cleared state, which
            // BlockNumTranslate reports.
            if (cand >= m_dev_blocks)
                break;
            m_BlockMap_p.Set(s, i, cand++);
        }
        if (full) {
            if (active & (1u << s)) {
                char text[96];
                std::snprintf(text, sizeof text, "Too many bad blocks for table %d on DUT%d",
                              static_cast<int>(a), dut);
                m_api_p->EvtLogPost(text);
            }
            return false;
        }
        // cand is one past the last block used, so equality still fits. A boot size of 384 with
        // one bad block among them ends at 385 and fails against 384.
        if (cand > areas[a].limit) {
            if (active & (1u << s))
                m_api_p->EvtLogPost("Device Block in block map exceeds device FS start.");
            return false;
        }
    }
    return true;
}

// Spreads the 2048 image bytes of each page over four 528-byte sectors, 512 in each, and leaves
// the rest 0xFF before the code is added.
void BBMgr_ZumbrelQ7_Skip::gen_nand_system_block_image(u32 s)
{
    const u8* img = m_SysImage_p[s];
    for (u32 p = 0; p < kSysPages; ++p) {
        u8 unit[kSysPage];
        std::memset(unit, 0xFF, sizeof unit);
        for (u32 k = 0; k < 4; ++k)
            std::memcpy(unit + kSector * k, img + kSysMain * p + 512 * k, 512);
        if (p < 2) {
            // Page offset 2048, the first spare byte, falls 464 bytes into the fourth sector and
            // would hold image bytes 2000 to 2003. In pages 0 and 1 these four move behind the
            // first sector's data, so the start of the spare area stays 0xFF.
            std::memcpy(unit + 512, img + kSysMain * p + 2000, 4);
            std::memset(unit + 2048, 0xFF, 4);
        }
        u8* out = m_SysPages_p[s] + kSysPage * p;
        for (u32 k = 0; k < 4; ++k)
            shm_gen_ecc520(unit + kSector * k, out + kSector * k);
    }
}
