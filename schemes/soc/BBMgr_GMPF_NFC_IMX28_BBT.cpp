// "Generic MPF NFC IMX28 BBT": up to 16 partitions for an i.MX28 system. The
// first two (the boot ROM's search areas) are programmed in place whatever
// their bad blocks, the others skip bad blocks inside the partition. Below
// the kernel block lies the boot area: the image's FCB in block 0, checked,
// and from block 4 the DBBT, completed per socket with its bad blocks. A
// device programmed before gives its bad blocks back from its DBBT.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "bbm/PageLayout.h"
#include "bbm/SchemeKit.h"
#include "frame/LM_Phapi.h"
#include "platform/Runtime.h"
#include "schemes/multipartition/QmpPartitionMap.h"
#include "schemes/skip/ByteOrder.h"
#include "schemes/skip/SmpPartitionSkip.h"
#include "schemes/soc/Imx28Boot.h"

namespace {
const u32 kDbbtFirstBlock = 4;
const u32 kScanPages = 25;  // pages 0 to 4 of blocks 4 to 8
const u32 kMarkEntries = 64;
const u8 kDbbtPrint[4] = {'D', 'B', 'B', 'T'};
}  // namespace

// Two paths share the bad-block lists. For programming, BadBlocksReadNotify turns each socket's
// list into a block map, which BlockNumTranslate reads and PageDataGet uses to drop pages without
// a usable block. For read-back, BB_TableQueryPage names the pages to fetch, BB_TableAnalyzeResult
// collects what they hold in m_bad_map, and BB_GetBadBlockInfo hands it out.
class BBMgr_GMPF_NFC_IMX28_BBT : public QmpPartitionMap {
    BB_SCHEME_OWN_DTOR(BBMgr_GMPF_NFC_IMX28_BBT, QmpPartitionMap, 0x119);

public:
    ~BBMgr_GMPF_NFC_IMX28_BBT() override
    {
        SchemeDtorLine("BBMgr_GMPF_NFC_IMX28_BBT");
        if (m_bad_map != nullptr)
            m_api_p->Free(m_bad_map);
        m_bad_map = nullptr;
    }

    void Initialize() override;
    void BlockNumTranslate(u32 blk, u32 phys[MAX_SOCKET_NUM]) override;
    void PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM],
                     ImagePageInfo& img) override;
    bool BadBlocksReadNotify() override;
    int GetNumBlocksPreProg() override { return 0; }
    bool BBMDisturbBlankCheck() override { return true; }
    int BB_QueryStyle() override { return BBMARK_TABLE; }
    // Has to run before a scan: it clears the state that BB_TableAnalyzeResult builds up from page
    // to page and BB_GetBadBlockInfo reads at the end.
    int BB_InitialHandleBBMark() override;
    int BB_TableQueryPage(int i, int& blk, int& page) override;
    int BB_TableAnalyzeResult(int i, u16** pages) override;
    int BB_TableGetNumPages() override { return kScanPages; }
    bool BB_GetBadBlockInfo(u8* info) override;

private:
    void Log(const char* format, ...);
    bool PartitionsCheckHere();
    void MarkArrayMake();
    bool MapBlocksHere();
    void TablesLog();
    void FcbCheck(u32 blk, u32 page, const u8* p);
    void DbbtPages(u32 blk, u32 page, u8* data[MAX_SOCKET_NUM]);
    void TableUnusable(u32 s);

    u32 m_bbt_enabled = 0;
    u32 m_kernel_blk = 8;
    u32 m_debug = 1;
    u32 m_num_partitions = 0;
    SocketPageBuffers m_page_buf;
    // One byte per device block, owned by this object; bit s is set when socket s's table lists
    // the block, so 0x05 means sockets 0 and 2.
    u8* m_bad_map = nullptr;
    // Read-back: headers seen (-1 = none on any socket), per socket whether
    // its header and its table were taken and the header's count.
    int m_dbbt_found = -1;
    bool m_header_seen[MAX_SOCKET_NUM] = {};
    bool m_table_taken[MAX_SOCKET_NUM] = {};
    bool m_unusable[MAX_SOCKET_NUM] = {};
    u32 m_dbbt_count[MAX_SOCKET_NUM] = {};
    bool m_dbbt_logged = false;
};

void BBMgr_GMPF_NFC_IMX28_BBT::Log(const char* format, ...)
{
    char text[160];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    m_api_p->EvtLogPost(text);
}

void BBMgr_GMPF_NFC_IMX28_BBT::Initialize()
{
    u32 v = 0;
    m_bbt_enabled = m_api_p->SFValueGet("BBT Enabled", &v) && v != 0 ? 1 : 0;
    m_debug = 1;
    m_api_p->SFValueGet("Debug Messages in Eventlog", &m_debug);
    m_kernel_blk = 8;
    m_api_p->SFValueGet("Kernel Block #", &m_kernel_blk);
    Log("BBMgr_GMPF_NFC_IMX28_BBT was built on %s %s    Kernel Start:%d %x dbg:%d", __DATE__,
        __TIME__, static_cast<int>(m_kernel_blk), static_cast<unsigned>(m_kernel_blk),
        static_cast<int>(m_debug));
    BadBlockMgr::Initialize();

    if (!m_page_buf.Alloc(*this, m_page_buf_sz_bytes, __LINE__, "Malloc is not successful."))
        return;
    if (m_bad_map == nullptr) {
        m_bad_map = static_cast<u8*>(m_api_p->Malloc(m_dev_blocks));
        if (m_bad_map == nullptr) {
            SchemeError(ERR_GENERAL, __LINE__, "Malloc is not successful.");
            return;
        }
        std::memset(m_bad_map, 0, m_dev_blocks);
    }

    PartitionsRead();
    if (!PartitionsCheckHere())
        return;
    m_num_partitions = 0;
    for (u32 p = 0; p < QMP_PARTITIONS; ++p)
        if (IsPartitionUsed(p))
            m_num_partitions = p + 1;

    for (u32 b = 0; b < m_dev_blocks; ++b)
        m_api_p->BlockSelectSet(1, b, 0);
    // With m_bbt_enabled at 1 this takes every partition, with 0 all but the last: for three
    // partitions p runs to 2 or to 1. Having p + 1 on the left avoids a subtraction that would
    // wrap when there are no partitions.
    for (u32 p = 0; p + 1 < m_num_partitions + m_bbt_enabled; ++p)
        for (u32 n = 0; n < m_part_len[p]; ++n)
            m_api_p->BlockSelectSet(1, m_part_start[p] + n, 1);
    if (m_bbt_enabled == 0 && m_num_partitions > 0) {
        const u32 last = m_num_partitions - 1;
        // The last partition is filled from its End downward: End 199 with Length 10 selects
        // blocks 190 to 199.
        for (u32 n = 0; n < m_part_len[last]; ++n)
            m_api_p->BlockSelectSet(1, m_part_end[last] - n, 1);
    }
    m_api_p->BlockSelectCommit();

    if (!m_blk_map.Alloc(*this, m_dev_blocks, __LINE__))
        return;
    MarkArrayMake();
}

// The partitions in setting order: each End within the device, each Start
// at or before its End, each Length within its partition, each Start after
// the End before it (so the used ones come first, without holes).
bool BBMgr_GMPF_NFC_IMX28_BBT::PartitionsCheckHere()
{
    for (u32 p = 0; p < QMP_PARTITIONS; ++p) {
        if (m_part_end[p] == QMP_UNUSED) {
            // A used partition must say where it ends.
            if (IsPartitionUsed(p)) {
                SchemeError(ERR_GENERAL, __LINE__, "Partition End Address exceeds device size.");
                return false;
            }
            continue;
        }
        // Start and End are compared before the span is used, because a span means nothing when
        // End lies before Start.
        const char* text = nullptr;
        if (m_part_end[p] < m_part_start[p])
            text = "Partition Start address exceeds end address.";
        else if (m_part_span[p] < m_part_len[p])
            text = "Partition length exceeds partition size.";
        else if (p > 0 && m_part_start[p] <= m_part_end[p - 1])
            text = "Partition overlap.";
        if (text != nullptr) {
            SchemeError(ERR_GENERAL, __LINE__, text);
            return false;
        }
    }
    return true;
}

void BBMgr_GMPF_NFC_IMX28_BBT::MarkArrayMake()
{
    if (m_bbmark_codes.Built())
        return;
    MarkSettings m;
    if (!MarkSettingsRead(*this, kMarkEntries, m, "device data width specified nither 16 nor 8!?"))
        return;
    const bool small = m_mainarea_sz_bytes == 512;
    const u16 code = MarkCodeOf(*this, m);
    // Room for the largest case, a 16-bit small page with a valid offset setting: entries for 0, 5
    // and m.offset.
    MarkCode table[3];
    u32 n = 0;
    if (m_dev_word_size == 1) {
        // An 8-bit device's small page has its factory mark in spare byte 5 only.
        table[n++] = {small ? 5u : 0u, code};
    } else {
        table[n++] = {0, code};
        if (small)
            table[n++] = {5, code};
    }
    if (m.valid != 0)
        table[n++] = {m.offset, code};
    m_bbmark_codes.Build(*this, kMarkEntries, table, n, __LINE__);
}

void BBMgr_GMPF_NFC_IMX28_BBT::BlockNumTranslate(u32 blk, u32 phys[MAX_SOCKET_NUM])
{
    if (blk >= m_dev_blocks) {
        SchemeError(ERR_LAYOUT, __LINE__, "Wrong Block # Passed In");
        return;
    }
    m_blk_map.Lookup(blk, phys);
}

// Builds each socket's map in two layers: an identity map, then a skip walk over partition 2 and
// later. It also records the bad counts that TablesLog prints. The result is true when a failure
// report says no socket is left, but the other sockets are still finished.
bool BBMgr_GMPF_NFC_IMX28_BBT::MapBlocksHere()
{
    bool noneLeft = false;
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        u32* map = m_blk_map.Table(s);
        if (map == nullptr)
            continue;
        // Identity serves the in-place partitions and every block outside the partitions; the walk
        // below overwrites the rest. It also wipes the map of an earlier reading.
        for (u32 b = 0; b < m_dev_blocks; ++b)
            map[b] = b;
        for (u32 p = 0; p < QMP_PARTITIONS; ++p) {
            m_part_bad_cnt[s][p] = 0;
            if (!IsPartitionUsed(p))
                continue;
            const u32 bad = ListedBadCount(s, m_part_start[p], m_part_end[p]);
            m_part_bad_cnt[s][p] = bad;
            // An in-place partition fails only when it has no good block, a skipping one when its
            // bad blocks outnumber its spare ones. With span 10 and Length 8, the first kind fails
            // at 10 bad blocks, the second at 3.
            const bool inPlace = p < 2;
            const bool shortOf =
                inPlace ? bad >= m_part_span[p] : bad > m_part_span[p] - m_part_len[p];
            if (shortOf) {
                Log(inPlace ? "Not enough good blocks in partition %d on DUT%d \n"
                            : "Not enough blocks in partition %d on DUT%d \n",
                    static_cast<int>(p), static_cast<int>(SocketNumChange(s + 1)));
                if (SocketFailReport(s, nullptr))
                    noneLeft = true;
            }
            if (!inPlace) {
                // The walk stays inside the partition: a logical block that
                // finds no good block before End gets none. The last
                // partition selected from its End down ("BBT Enabled" 0)
                // then leaves its top image blocks without one.
                PartitionBlocksMap(*this, s, m_part_start[p], m_part_end[p], m_part_start[p],
                                   m_part_end[p], m_blk_map);
                // The count alone is not enough when the top blocks are selected. With "BBT
                // Enabled" 0, Start 20, End 29 and Length 8 select 22 to 29; a single bad block 20
                // is within the two spares, yet the walk puts 28 on 29 and has nothing for 29.
                // Testing shortOf first avoids reporting a socket twice for one partition.
                if (!shortOf && SelectedBlockUnplaced(s, p) &&
                    PartitionShortReport(s, p, DUT_SHORT_TEXT))
                    noneLeft = true;
                continue;
            }
            if (m_debug == 0)
                continue;
            // Only the first two partitions get here, where the map is still the identity, so LogB
            // and Map2 show the same number.
            for (u32 j = 0; j < m_bad_blk_listed[s]; ++j) {
                const u32 b = m_bad_blk_table[s][j].blk_num;
                if (b >= m_part_start[p] && b <= m_part_end[p])
                    Log("BB found & ignored for Skt: %d P: %d i:%d LogB:%5d Map2:%5d EndP:%5d",
                        static_cast<int>(SocketNumChange(s + 1)), static_cast<int>(p),
                        static_cast<int>(j), static_cast<int>(b), static_cast<int>(map[b]),
                        static_cast<int>(m_part_end[p]));
            }
        }
    }
    return noneLeft;
}

void BBMgr_GMPF_NFC_IMX28_BBT::TablesLog()
{
    const u8 active = LM_Phapi::ActiveDUTMaskGet();
    for (u32 s = MAX_SOCKET_NUM; s-- > 0;) {
        if (!(active & (1u << s)))
            continue;
        for (u32 p = 0; p < m_num_partitions; ++p) {
            if (p == 0)
                Log("Skt P StartB EndB Size BB");
            if (IsPartitionUsed(p))
                Log("%3X %1X %4d %4d %4d %4d", static_cast<unsigned>(SocketNumChange(s + 1)),
                    static_cast<unsigned>(p), static_cast<int>(m_part_start[p]),
                    static_cast<int>(m_part_end[p]), static_cast<int>(m_part_len[p]),
                    static_cast<int>(m_part_bad_cnt[s][p]));
        }
    }
    for (u32 s = MAX_SOCKET_NUM; s-- > 0;) {
        for (u32 j = 0; j < m_bad_blk_listed[s]; ++j) {
            const u32 b = m_bad_blk_table[s][j].blk_num;
            const u32 to = m_blk_map.Get(s, b);
            // The walk never places data on a bad block, so a bad block that still maps to itself
            // lies in an in-place partition or outside all partitions; it is shown only at debug
            // level 2 and up.
            if (to != b)
                Log("SKT:%d, Blocks mapped %d --> %d", static_cast<int>(SocketNumChange(s + 1)),
                    static_cast<int>(b), static_cast<int>(to));
            else if (m_debug >= 2)
                Log("SKT:%d, Blocks mapped %d --> Not used",
                    static_cast<int>(SocketNumChange(s + 1)), static_cast<int>(b));
        }
    }
}

bool BBMgr_GMPF_NFC_IMX28_BBT::BadBlocksReadNotify()
{
    if (BadBlockMgr::BadBlocksReadNotify())
        return true;
    m_dbbt_logged = false;
    const bool noneLeft = MapBlocksHere();
    TablesLog();
    return noneLeft;
}

// Verifies the FCB in the image's page and changes nothing in it. The stored checksum is compared
// first; a match is taken to mean that an FCB is present, and from then on a wrong parity byte is
// a scheme error. The caller ensures a main area of at least 1036 bytes.
void BBMgr_GMPF_NFC_IMX28_BBT::FcbCheck(u32 blk, u32 page, const u8* p)
{
    // An image whose FCB checksum does not match carries no FCB to check.
    const u32 sum = Imx28CheckSum(p + IMX28_SUM_FROM, IMX28_SUM_BYTES);
    u8 c[4];
    PutLe32(c, sum);
    if (std::memcmp(c, p + IMX28_CHECKSUM_AT, 4) != 0)
        return;
    Log("FCB  Blk:%d P:%d S:%x ChkSum32: %X%X%X%X recalculated & matched image.",
        static_cast<int>(blk), static_cast<int>(page), static_cast<unsigned>(m_page_buf_sz_bytes),
        c[0], c[1], c[2], c[3]);
    for (u32 i = 0; i < IMX28_PARITY_BYTES; ++i) {
        // Each data byte has its own parity byte at the same index, and the first mismatch ends
        // the check.
        const u8 want = Imx28Parity(p[IMX28_PARITY_DATA_AT + i]);
        if (want != p[IMX28_PARITY_AT + i]) {
            Log("FCB  Blk:%d P:%d S:%x ECC: %X <-> %X does not match image!", static_cast<int>(blk),
                static_cast<int>(page), static_cast<unsigned>(m_page_buf_sz_bytes),
                p[IMX28_PARITY_AT + i], want);
            SchemeError(ERR_LAYOUT, __LINE__, "FCB ECC error in Image!");
            return;
        }
    }
    Log("FCB  Blk:%d P:%d S:%x ECC: recalculated & Verified with image.", static_cast<int>(blk),
        static_cast<int>(page), static_cast<unsigned>(m_page_buf_sz_bytes));
}

// Gives each active socket its own copy of the image page, completed from that socket's bad list.
// Needs data[0] set and the page buffers allocated, both tested by PageDataGet. A page 0 without
// the DBBT print keeps the image's fields as they are.
void BBMgr_GMPF_NFC_IMX28_BBT::DbbtPages(u32 blk, u32 page, u8* data[MAX_SOCKET_NUM])
{
    // Kept aside before the loop: data[0] may be replaced in the first pass, and the other sockets
    // would then start from socket 0's table.
    const u8* image = data[0];
    const u8 active = LM_Phapi::ActiveDUTMaskGet();
    const bool header = std::memcmp(image + 16, kDbbtPrint, 4) == 0;
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        if (!(active & (1u << s)))
            continue;
        u8* buf = m_page_buf[s];
        std::memcpy(buf, image, m_page_buf_sz_bytes);
        const u32 n = m_bad_blk_listed[s];
        if (page == 4) {
            PutLe32(buf + 4, n);
            // Entry j fills bytes 8 + 4j to 11 + 4j, so the bound stops at the last one that fits
            // the main area: j = 509 for 2048 bytes, as 12 + 4 * 509 = 2048.
            for (u32 j = 0; j < n && 12 + 4 * j <= m_mainarea_sz_bytes; ++j)
                PutLe32(buf + 8 + 4 * j, m_bad_blk_table[s][j].blk_num);
        } else if (header) {
            PutLe32(buf + 24, n);
            PutLe32(buf + 28, n * m_pages_per_blk);
            Imx28ControlBlockSeal(buf);
            if (!m_dbbt_logged) {
                m_dbbt_logged = true;
                Log("DBBT Blk:%d P:%d S:%x Chksum32: %X%X%X%X added to image.",
                    static_cast<int>(blk), static_cast<int>(page),
                    static_cast<unsigned>(m_page_buf_sz_bytes), buf[12], buf[13], buf[14], buf[15]);
            }
        }
        // The fields reach a 16-bit device in its byte order.
        if (m_dev_word_size == 2)
            PageSwap16(buf, m_page_buf_sz_bytes, 2);
        data[s] = buf;
    }
}

void BBMgr_GMPF_NFC_IMX28_BBT::PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode,
                                           u8* data[MAX_SOCKET_NUM], ImagePageInfo& img)
{
    BadBlockMgr::PageDataGet(blk, page, mode, data, img);
    mode = DATA_MODE_GANG;
    if (blk < m_kernel_blk && data[0] != nullptr) {
        if (blk == 0 && page == 0 && m_mainarea_sz_bytes >= 1036)
            FcbCheck(blk, page, data[0]);
        // With the default kernel block 8 this covers pages 0 and 4 of blocks 4 to 7, so each of
        // these blocks can carry a copy.
        if (blk >= kDbbtFirstBlock && (page == 0 || page == 4) && m_mainarea_sz_bytes >= 1036 &&
            m_page_buf.Ready()) {
            mode = DATA_MODE_PER_DUT;
            DbbtPages(blk, page, data);
        }
        // The boot area is programmed in place: no socket writes a page on
        // a block it lists bad.
        for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
            // Must follow DbbtPages, which sets data[s] for every active socket and would bring
            // back a page dropped here.
            if (!IsListedBad(s, blk))
                continue;
            mode = DATA_MODE_PER_DUT;
            data[s] = nullptr;
            if (m_debug != 0 && page == 0)
                Log("PageDataGet-Device bad block igored DUT %x block: %x",
                    static_cast<unsigned>(SocketNumChange(s + 1)), static_cast<unsigned>(blk));
        }
    }
    PartitionNoBlockPagesDrop(m_blk_map, m_dev_blocks, blk, mode, data);
    // The in-place partitions may reach past the boot area; there as well a
    // socket writes nothing on a block it lists bad.
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        // A block without a place was dealt with by the call above. With kernel block 8 and
        // partition 1 covering blocks 8 to 20, for example, a bad block 10 is not seen by the
        // boot-area loop and is dropped here.
        const u32 phys = m_blk_map.Get(s, blk);
        if (phys < m_dev_blocks && IsListedBad(s, phys))
            SocketPageDrop(s, mode, data);
    }
}

int BBMgr_GMPF_NFC_IMX28_BBT::BB_InitialHandleBBMark()
{
    m_dbbt_found = -1;
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        m_dbbt_count[s] = 0;
        m_header_seen[s] = false;
        m_table_taken[s] = false;
        m_unusable[s] = false;
    }
    if (m_bad_map != nullptr)
        std::memset(m_bad_map, 0, m_dev_blocks);
    return 1;
}

int BBMgr_GMPF_NFC_IMX28_BBT::BB_TableQueryPage(int i, int& blk, int& page)
{
    if (i < 0 || i >= static_cast<int>(kScanPages))
        return 0;
    // Five pages per block: i = 7 is page 2 of block 5, and the last index, 24, is page 4 of block
    // 8.
    page = i % 5;
    blk = static_cast<int>(kDbbtFirstBlock) + i / 5;
    if (m_debug >= 3)
        Log("HTableQuery  pI, bchkI, pchkI  %d %d %d", i, blk, page);
    return 1;
}

// A socket whose table cannot be trusted gives no bad blocks from flash.
void BBMgr_GMPF_NFC_IMX28_BBT::TableUnusable(u32 s)
{
    // The header count goes down only if this socket had raised it; when no other socket has a
    // header it is back at -1, and BB_GetBadBlockInfo then finds no table.
    if (m_header_seen[s] && m_dbbt_found >= 0)
        --m_dbbt_found;
    m_header_seen[s] = false;
    m_table_taken[s] = false;
    m_unusable[s] = true;
    m_dbbt_count[s] = 0;
    // Entries of the rejected table may already be marked, so this socket's bit is cleared in
    // every block while the other sockets' bits stay.
    for (u32 b = 0; b < m_dev_blocks; ++b)
        m_bad_map[b] &= static_cast<u8>(~(1u << s));
}

// Each socket passes through two stages over successive calls: first a page with the DBBT print
// gives the bad-block count, then a later page with the same count gives the block numbers.
// Sockets advance independently, so one may wait for its table while another still seeks its
// header. The result stays 1 even after every table is taken.
int BBMgr_GMPF_NFC_IMX28_BBT::BB_TableAnalyzeResult(int i, u16** pages)
{
    if (i < 0 || i >= static_cast<int>(kScanPages) || m_bad_map == nullptr || !m_page_buf.Ready())
        return 0;
    const u8 active = LM_Phapi::ActiveDUTMaskGet();
    const u32 words = m_page_size + m_spare_sz_words;
    if (m_debug != 0 && i == 0)
        Log("Searching DBBT pageindex:#%d MaxBlk#:%d Psize:%X", i, static_cast<int>(kScanPages),
            static_cast<unsigned>(m_page_size));
    if (m_debug > 2 && i < 10)
        Log("Searching DBBT pageindex:#%d MaxBlk#:%x Psize:%X", i,
            static_cast<unsigned>(m_dev_blocks), static_cast<unsigned>(m_page_size));
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        if (!(active & (1u << s)) || pages[s] == nullptr || m_unusable[s] || m_table_taken[s])
            continue;
        // The engine hands one 16-bit value per bus word: back to the
        // device's bytes, in memory order.
        u8* buf = m_page_buf[s];
        for (u32 k = 0; k < words; ++k) {
            const u16 w = pages[s][k];
            // The low byte comes first in memory: the word 0x4244 becomes 0x44, 0x42, the start of
            // the DBBT print.
            if (m_dev_word_size == 2) {
                buf[2 * k] = static_cast<u8>(w);
                buf[2 * k + 1] = static_cast<u8>(w >> 8);
            } else {
                buf[k] = static_cast<u8>(w);
            }
        }
        const u32 dut = SocketNumChange(s + 1);
        if (m_debug > 1)
            Log("Dut:%d Indx:%d, p_size:%x Active_dut:%x dut:%x, Adr:%x data: %x %x %x %x",
                static_cast<int>(dut), i, static_cast<unsigned>(m_page_size),
                static_cast<unsigned>(active), static_cast<unsigned>(s), 16u, buf[16], buf[17],
                buf[18], buf[19]);
        if (!m_header_seen[s]) {
            if (std::memcmp(buf + 16, kDbbtPrint, 4) == 0) {
                m_header_seen[s] = true;
                m_dbbt_count[s] = buf[24];
                ++m_dbbt_found;
                if (m_debug != 0 && i < 5)
                    Log("DBBT-Signature found-      Dut:%d  indx:%d  Adr: %x BB Countt: %x",
                        static_cast<int>(dut), i, 24u, buf[24]);
            }
            // The header page is never read as a table as well; the search for the table starts
            // with the next page.
            continue;
        }
        if (m_debug > 1)
            Log("Searching DBBT table-      Dut %d  indx: %d  count: %x adr:0x0 BB Count: %x %x %x "
                "%x ",
                static_cast<int>(dut), i, static_cast<unsigned>(m_dbbt_count[s]), buf[4], buf[5],
                buf[6], buf[7]);
        if (buf[4] != m_dbbt_count[s])
            continue;
        const u32 n = m_dbbt_count[s];
        // The list starts at byte 8 with four bytes per block: in a 512-byte main area 126 entries
        // fit exactly, 127 do not.
        if (8 + 4 * n > m_mainarea_sz_bytes) {
            TableUnusable(s);
            continue;
        }
        Log("DBBT-Table found in Dut: %d  indx: %d  BB Count: %x", static_cast<int>(dut), i,
            static_cast<unsigned>(n));
        m_table_taken[s] = true;
        for (u32 j = 0; j < n; ++j) {
            // Low byte first: 0x2C and 0x01 give 44 + 256 = block 300.
            const u32 b = buf[8 + 4 * j] + 256u * buf[9 + 4 * j];
            if (m_debug > 1)
                Log("  Tables here: DUT:  %x %x BB-cnt %d   BB-Blk#: %d %d",
                    static_cast<unsigned>(dut), static_cast<unsigned>(j), static_cast<int>(n),
                    buf[8 + 4 * j], buf[9 + 4 * j]);
            // A block beyond the device: the table is not this device's.
            if (b >= m_dev_blocks) {
                TableUnusable(s);
                break;
            }
            m_bad_map[b] |= static_cast<u8>(1u << s);
        }
    }
    return 1;
}

// Closes the scan: info must have room for m_dev_blocks bytes and gets the format of m_bad_map,
// one socket mask per block. A false return leaves it untouched.
bool BBMgr_GMPF_NFC_IMX28_BBT::BB_GetBadBlockInfo(u8* info)
{
    if (info == nullptr || m_bad_map == nullptr)
        return false;
    const u8 active = LM_Phapi::ActiveDUTMaskGet();
    // A header without its table counts as no table.
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s)
        if ((active & (1u << s)) && m_header_seen[s] && !m_table_taken[s])
            TableUnusable(s);
    // This comes before the mixed-device report so that a set of devices that are all fresh is not
    // failed.
    if (m_dbbt_found < 0)
        return false;
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        // Once one socket has a table, an active one without is failed, which includes a socket
        // whose table was rejected.
        if (!(active & (1u << s)) || m_header_seen[s])
            continue;
        Log("Fresh and Reprogram devices are mixed  skt:%x badDUT:%x %x",
            static_cast<unsigned>(SocketNumChange(s + 1)), static_cast<unsigned>(1u << s),
            static_cast<unsigned>(m_dbbt_found));
        m_api_p->MisCompare(AlgorithmTypes::READ, static_cast<u8>(1u << s), 0x4242, 1);
    }
    std::memcpy(info, m_bad_map, m_dev_blocks);
    return true;
}
