// "Datalight FlashFX Pro 3.3": the FlashFX 3.3 layout (BBMgr_Datalight_v33.h)
// with the header in logical block image blocks - 2, written to the lower
// header block; the header page's spare area is the data file's own.
#include "schemes/ftl/BBMgr_Datalight_v33.h"

#include <cstdio>
#include <cstring>

#include "bbm/Crc32.h"
#include "bbm/PageLayout.h"
#include "frame/LM_Phapi.h"
#include "platform/Runtime.h"
#include "schemes/ftl/FlashFxCodecs.h"

BB_SCHEME_SOURCE(BBMgrDatalight_v33, 0xCE);

namespace {
const u32 kFixedBytes = 48;
const u32 kCrcAt = 44;
const u32 kKindHeader = 0x10000000u;

enum HeaderField : u32 {
    H_SIG_LO,
    H_SIG_HI,
    H_SERIAL,
    H_TWELVE,
    H_PAGES,
    H_SHIFT,
    H_ZERO19,
    H_RESERVE16,
    H_ZERO22,
    H_FIRST,
    H_RESERVE,
    H_ONE,
    H_NAMED,
    H_ZERO39,
    H_ZERO40,
    H_CRC,
    H_SLOTS,
    H_FIELDS
};
const PageField kHeaderFields[H_FIELDS] = {
    {0, 4, FIELD_LE, 1, 0},      {4, 4, FIELD_LE, 1, 0},         {8, 4, FIELD_LE, 1, 0},
    {12, 4, FIELD_LE, 1, 0},     {16, 2, FIELD_LE, 1, 0},        {18, 1, FIELD_LE, 1, 0},
    {19, 1, FIELD_LE, 1, 0},     {20, 2, FIELD_LE, 1, 0},        {22, 2, FIELD_LE, 1, 0},
    {24, 4, FIELD_LE, 1, 0},     {28, 4, FIELD_LE, 1, 0},        {32, 4, FIELD_LE, 1, 0},
    {36, 3, FIELD_LE, 1, 0},     {39, 1, FIELD_LE, 1, 0},        {40, 4, FIELD_LE, 1, 0},
    {kCrcAt, 4, FIELD_LE, 1, 0}, {kCrcAt + 4, 4, FIELD_LE, 0, 4}};
// "dBBM5.00" as two little-endian words.
const u32 kSigLo = 0x4D424264u;
const u32 kSigHi = 0x30302E35u;
}  // namespace

void BBMgrDatalight_v33::Constructed()
{
    BadBlockMgr::Constructed();
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        m_HeaderPhyBlock[s] = m_dev_blocks - 2;
        m_HeaderPhyBlockNext[s] = m_dev_blocks - 1;
    }
}

BBMgrDatalight_v33::~BBMgrDatalight_v33()
{
    SchemeDtorLine("BBMgrDatalight_v33");
}

void BBMgrDatalight_v33::Initialize()
{
    ReserveInitialize(__LINE__);
}

void BBMgrDatalight_v33::ReserveInitialize(u16 line)
{
    m_blk_bad_max = (m_dev_blocks * m_reserve_per_1024) >> 10;
    u32 v = 0;
    if (m_api_p->SFValueGet("BB: max allowed", &v) && v < m_dev_blocks)
        m_blk_bad_max = v;
    m_ReservedAreaBlocks = m_blk_bad_max + 2;
    dbgprintf("m_blk_bad_max = 0x%X m_ReservedAreaBlocks = 0x%X\n",
              static_cast<unsigned>(m_blk_bad_max), static_cast<unsigned>(m_ReservedAreaBlocks));
    m_serial_number = 0;
    m_api_p->SFValueGet("Serial Number", &m_serial_number);
    dbgprintf("Serial Number = 0x%X\n", static_cast<unsigned>(m_serial_number));
    BadBlockMgr::Initialize();
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s)
        m_mapped[s] = false;
    // The header names R reserve blocks counted down from the device's end,
    // and its logical block lies inside the image.
    if (m_ReservedAreaBlocks > m_dev_blocks || m_img_blocks < m_header_from_end ||
        m_img_blocks > m_dev_blocks) {
        SchemeError(ERR_GENERAL, line, "Invalid setting for \"BB: max allowed\"");
        return;
    }
    m_hdr_bytes = kFixedBytes + 4 * m_ReservedAreaBlocks;
    if (!m_hdr_buf.Alloc(*this, m_hdr_bytes + m_page_buf_sz_bytes, line,
                         "NO enough memory gotten\n") ||
        !m_page_buf.Alloc(*this, m_page_buf_sz_bytes, line, "NO enough memory gotten\n"))
        return;
    char text[256];
    const u32 hdrLog = HeaderLogBlock();
    if (m_img_blocks < m_dev_blocks) {
        std::snprintf(text, sizeof text,
                      "WARNNING!!!!Only #%d blocks had been supported by the algo while this chips "
                      "has #%d blocks, Please note the block#%dth within your data file have to be "
                      "empty, otherwise this BBM CANNOT work properly!\n",
                      static_cast<int>(m_img_blocks), static_cast<int>(m_dev_blocks),
                      static_cast<int>(hdrLog));
        m_api_p->EvtLogPost(text);
    }
    std::snprintf(text, sizeof text,
                  "Please note the blocks from #%d to #%d of data file will be truncated as this "
                  "is bad block reserved area!\n",
                  static_cast<int>(ReserveLine()), static_cast<int>(m_dev_blocks - 1));
    m_api_p->EvtLogPost(text);
    for (u32 i = 0; i < m_blk_bad_max; ++i) {
        const u32 f = m_dev_blocks - 1 - i;
        if (f < m_img_blocks && f != hdrLog)
            m_api_p->BlockSelectSet(1, f, 0);
    }
    m_api_p->BlockSelectSet(1, hdrLog, 1);
    m_api_p->BlockSelectCommit();
    m_api_p->EvtLogPost("Please NOTE that LOAD FROM MASTER with this BBM might cannot work!\n");
}

bool BBMgrDatalight_v33::BadBlocksReadNotify()
{
    if (BadBlockMgr::BadBlocksReadNotify())
        return true;
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s)
        m_mapped[s] = false;
    const u32 line = ReserveLine();
    char text[96];
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        const char* failed = nullptr;
        u32 u = m_dev_blocks - 1;
        while (failed == nullptr && IsListedBad(s, u)) {
            if (--u <= line)
                failed = "FAILED to found m_HeaderPhyBlockNext at dut%d";
        }
        u32 l = u - 1;
        while (failed == nullptr && IsListedBad(s, l)) {
            if (--l < line)
                failed = "FAILED to found m_HeaderPhyBlock at dut%d";
        }
        if (failed == nullptr) {
            m_HeaderPhyBlockNext[s] = u;
            m_HeaderPhyBlock[s] = l;
        }
        // Replacements from the top down, below the header blocks; a bad
        // reserve block names itself.
        BadBlkTable* list = m_bad_blk_table[s];
        s64 c = m_dev_blocks;
        for (u32 e = 0; failed == nullptr && e < m_bad_blk_listed[s]; ++e) {
            const u32 b = list[e].blk_num;
            if (b >= line) {
                list[e].replace_blk = b;
                continue;
            }
            --c;
            while (c >= line && (c == u || c == l || IsListedBad(s, static_cast<u32>(c))))
                --c;
            if (c < line) {
                failed = "No free reserve block for the bad blocks at dut%d";
                break;
            }
            list[e].replace_blk = static_cast<u32>(c);
        }
        if (failed == nullptr) {
            m_mapped[s] = true;
            continue;
        }
        std::snprintf(text, sizeof text, failed, static_cast<int>(s));
        if (SocketFailReport(s, text))
            return true;
    }
    return BMPBufferGenerate() != 0;
}

int BBMgrDatalight_v33::BMPBufferGenerate()
{
    const u32 R = m_ReservedAreaBlocks;
    u32 shift = 1;
    while ((1u << shift) < m_mainarea_sz_bytes)
        ++shift;
    u32* slots = static_cast<u32*>(m_api_p->Malloc(4 * (R + 1)));
    if (slots == nullptr) {
        SchemeError(ERR_GENERAL, __LINE__, "NO enough memory gotten\n");
        return 0;
    }
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        if (!m_mapped[s])
            continue;
        u8* hdr = m_hdr_buf[s];
        if (hdr == nullptr) {
            m_api_p->Free(slots);
            SchemeError(ERR_GENERAL, __LINE__, "NO enough memory gotten\n");
            return 0;
        }
        // slots[k - 1] describes block device blocks - k.
        for (u32 k = 0; k < R; ++k)
            slots[k] = 0xFFFFFFFFu;
        const BadBlkTable* list = m_bad_blk_table[s];
        for (u32 e = 0; e < m_bad_blk_listed[s]; ++e)
            slots[m_dev_blocks - list[e].replace_blk - 1] = list[e].blk_num & 0x0FFFFFFFu;
        for (const u32 b : {m_HeaderPhyBlock[s], m_HeaderPhyBlockNext[s]})
            slots[m_dev_blocks - b - 1] = kKindHeader | b;
        const u32 named = m_header_in_upper ? m_HeaderPhyBlock[s] : m_HeaderPhyBlockNext[s];
        const auto value = [&](u32 f, u32 e) -> u32 {
            switch (f) {
            case H_SIG_LO:
                return kSigLo;
            case H_SIG_HI:
                return kSigHi;
            case H_SERIAL:
                return m_serial_number;
            case H_TWELVE:
                return 12;
            case H_PAGES:
                return m_pages_per_blk;
            case H_SHIFT:
                return shift;
            case H_RESERVE16:
            case H_RESERVE:
                return R;
            case H_FIRST:
                return m_dev_blocks - R;
            case H_ONE:
                return 1;
            case H_NAMED:
                return named & 0xFFFFFFu;
            case H_SLOTS:
                return slots[e];
            default:
                return 0;
            }
        };
        PageRowLayoutWrite(kHeaderFields, H_SLOTS, R, PAGE_SWAP_NONE, hdr, m_hdr_bytes,
                           m_dev_word_size, value);
        PageFieldPut(hdr, kHeaderFields[H_CRC], 0, Crc32(hdr, m_hdr_bytes));
        PageSwap16(hdr, m_hdr_bytes, m_dev_word_size);
    }
    m_api_p->Free(slots);
    return 0;
}

u32 BBMgrDatalight_v33::NumBlocksProgGet()
{
    return m_img_blocks;
}

void BBMgrDatalight_v33::BlockNumTranslate(u32 blk, u32 phys[MAX_SOCKET_NUM])
{
    const bool header = blk == HeaderLogBlock();
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        if (!m_mapped[s])
            phys[s] = SocketBlockMap::NO_BLOCK;
        else if (header)
            phys[s] = m_header_in_upper ? m_HeaderPhyBlockNext[s] : m_HeaderPhyBlock[s];
        else {
            phys[s] = blk;
            for (u32 e = 0; e < m_bad_blk_listed[s]; ++e) {
                if (m_bad_blk_table[s][e].blk_num == blk) {
                    phys[s] = m_bad_blk_table[s][e].replace_blk;
                    break;
                }
            }
        }
    }
    if (header)
        dbgprintf("HEADER was programmed to phical block for [0~3]: #%d, #%d, #%d, #%d\n",
                  static_cast<int>(phys[0]), static_cast<int>(phys[1]), static_cast<int>(phys[2]),
                  static_cast<int>(phys[3]));
}

u8* BBMgrDatalight_v33::HeaderPageMake(u32 s, u32 page, const u8* imagePage)
{
    if (s >= MAX_SOCKET_NUM || !m_mapped[s] || imagePage == nullptr)
        return nullptr;
    u8* buf = m_page_buf[s];
    if (buf == nullptr)
        return nullptr;
    std::memcpy(buf, imagePage, m_page_buf_sz_bytes);
    std::memcpy(buf, m_hdr_buf[s] + page * m_mainarea_sz_bytes, m_mainarea_sz_bytes);
    return buf;
}

void BBMgrDatalight_v33::PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM],
                                     ImagePageInfo& img)
{
    BadBlockMgr::PageDataGet(blk, page, mode, data, img);
    if (!IsHeaderPage(blk, page))
        return;
    const u8* image = data[0];
    mode = DATA_MODE_PER_DUT;
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        data[s] = HeaderPageMake(s, page, image);
        if (data[s] == nullptr)
            continue;
        if (m_header_swap == PAGE_SWAP_AROUND)
            PageSwap16(data[s], m_page_buf_sz_bytes, m_dev_word_size);
        HeaderSpareWrite(data[s]);
        if (m_header_swap != PAGE_SWAP_NONE)
            PageSwap16(data[s], m_page_buf_sz_bytes, m_dev_word_size);
    }
}

void BBMgrDatalight_v33::HeaderSpareWrite(u8*) const
{}

bool BBMgrDatalight_v33::TagPageSizeCheck(u32 code, const char* text, u16 line)
{
    if (m_mainarea_sz_bytes == 512 || m_mainarea_sz_bytes == 2048)
        return true;
    SchemeError(code, line, text);
    return false;
}

void BBMgrDatalight_v33::SectorCodesWrite(u8* page, u32 from) const
{
    u8* const spare = page + m_mainarea_sz_bytes;
    for (u32 k = 0; k < m_mainarea_sz_bytes / 512; ++k)
        SwEccSectorBytes(page + 512 * k, spare + from + 3 * k);
}
