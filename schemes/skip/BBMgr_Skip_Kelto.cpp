// "Skip Kelto": the placement of "Skip Bad Blocks", with up to 16 partitions
// that decide which image blocks are programmed, and a partition header in
// page 0 of logical block 0 that tells the target's software where nine
// named partitions lie on each socket. The header page carries a 13-byte BCH
// code per 512-byte sector in its spare area.
#include <cstdio>
#include <cstring>

#include "bbm/BBMgr_Skip.h"
#include "bbm/BchEcc.h"
#include "bbm/PageLayout.h"
#include "bbm/SchemeKit.h"
#include "frame/LM_Phapi.h"
#include "platform/Runtime.h"
#include "schemes/skip/ByteOrder.h"

namespace {
const u32 kParts = 16;
const u32 kUnused = 0xFFFFFFFFu;
const u32 kHeadBytes = 428;
const u32 kHeadEntries = 9;
const u32 kEntryBytes = 28;
const char* const kEntryNames[kHeadEntries] = {"boot1", "boot2", "ctrl",  "nvdata", "k0",
                                               "k1",    "root0", "root1", "KeltoFS"};

void Bch13Code(const u8* in, u32 len, u8* code)
{
    bch_ecc(in, static_cast<int>(len), code, 13, 8);
}
}  // namespace

class BBMgr_Skip_Kelto : public BBMgr_Skip {
    BB_SCHEME_OWN_DTOR(BBMgr_Skip_Kelto, BBMgr_Skip, 0x10B);

public:
    using BBMgr_Skip::BlockNumTranslate;

    void Initialize() override;
    u32 NumBlocksProgGet() override { return BBMgr_Skip::NumBlocksProgGet(); }
    u32 NumBlocksReadGet() override { return NumBlocksProgGet(); }
    void PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM],
                     ImagePageInfo& img) override;
    bool BadBlocksReadNotify() override;
    ~BBMgr_Skip_Kelto() override;

    int GenerateHead();

    u32 m_part_start[kParts] = {};
    u32 m_part_end[kParts] = {};
    u32 m_part_len[kParts] = {};
    SocketPageBuffers m_page_buf;
    u32 m_blocksize = 0;
    u32 m_part_gap[kParts] = {};
    u8* m_head_buf = nullptr;

private:
    bool Used(u32 i) const { return i < kParts && m_part_start[i] != kUnused; }
    u32 DataEnd(u32 i) const { return m_part_start[i] + m_part_len[i]; }
    void Deselect(u32 first, u32 count);
    void SettingError(const char* format, u32 n, u16 line);
    bool PartitionsCheck();
};

void BBMgr_Skip_Kelto::SettingError(const char* format, u32 n, u16 line)
{
    char text[96];
    std::snprintf(text, sizeof text, format, n);
    SchemeError(553, line, text);
}

// Partitions the selection walk and the header can stand on: 1 to 9 given
// (the header describes nine), no holes, each one's data inside the device
// and below the next Start.
bool BBMgr_Skip_Kelto::PartitionsCheck()
{
    for (u32 i = 0; i < kParts; ++i) {
        const u32 n = i + 1;
        if (!Used(i)) {
            if (i < kHeadEntries) {
                SettingError("Missing parameter: QMP Partition %d Start", n, __LINE__);
                return false;
            }
            for (u32 k = i + 1; k < kParts; ++k) {
                if (Used(k)) {
                    SettingError("Missing parameter: QMP Partition %d Start", n, __LINE__);
                    return false;
                }
            }
            break;
        }
        const bool endGiven = m_part_end[i] != kUnused;
        if (i < kHeadEntries && !endGiven) {
            SettingError("Missing parameter: QMP Partition %d End", n, __LINE__);
            return false;
        }
        const u64 end = static_cast<u64>(m_part_start[i]) + m_part_len[i];
        const u64 limit = Used(i + 1) ? m_part_start[i + 1] : m_dev_blocks;
        if (m_part_start[i] >= m_dev_blocks) {
            SettingError("Parameter out of range: QMP Partition %d Start", n, __LINE__);
            return false;
        }
        // The header translates End as a block of the device and counts its
        // entry's size up to it.
        if (endGiven && (m_part_end[i] < m_part_start[i] || m_part_end[i] >= m_dev_blocks)) {
            SettingError("Parameter out of range: QMP Partition %d End", n, __LINE__);
            return false;
        }
        if (end > limit) {
            SettingError("Parameter out of range: QMP Partition %d Length", n, __LINE__);
            return false;
        }
    }
    return true;
}

void BBMgr_Skip_Kelto::Deselect(u32 first, u32 count)
{
    for (u32 k = count; k > 0; --k)
        m_api_p->BlockSelectSet(1, first + k - 1, 0);
}

void BBMgr_Skip_Kelto::Initialize()
{
    BadBlockMgr::Initialize();

    // The header and its four sector codes fill a 2048-byte page with a
    // 64-byte spare area.
    if (m_mainarea_sz_bytes != 2048 || m_spare_sz_bytes < 64) {
        SchemeError(552, __LINE__, "Unsupported page geometry");
        return;
    }

    for (u32 i = 0; i < kParts; ++i) {
        char name[48];
        m_part_start[i] = kUnused;
        m_part_end[i] = kUnused;
        m_part_len[i] = 0;
        std::snprintf(name, sizeof name, "QMP Partition %d Start", static_cast<int>(i + 1));
        m_api_p->SFValueGet(name, &m_part_start[i]);
        std::snprintf(name, sizeof name, "QMP Partition %d End", static_cast<int>(i + 1));
        m_api_p->SFValueGet(name, &m_part_end[i]);
        std::snprintf(name, sizeof name, "QMP Partition %d Length", static_cast<int>(i + 1));
        m_api_p->SFValueGet(name, &m_part_len[i]);
    }
    if (!PartitionsCheck())
        return;

    // Only the data part of each partition stays selected.
    const u32 dev = m_dev_blocks;
    for (u32 n = kParts; n > 0; --n) {
        const u32 i = n - 1;
        u32 gap = 0;
        if (!Used(i)) {
            if (i > 0 && Used(i - 1)) {
                gap = dev - DataEnd(i - 1);
                Deselect(DataEnd(i - 1), gap);
            }
        } else {
            if (i == kParts - 1 && DataEnd(i) != dev)
                Deselect(DataEnd(i), dev - DataEnd(i));
            gap = i == 0 ? m_part_start[0] : m_part_start[i] - DataEnd(i - 1);
            Deselect(m_part_start[i] - gap, gap);
        }
        m_part_gap[i] = gap;
        m_api_p->BlockSelectCommit();
    }

    m_blocksize = m_pages_per_blk * m_mainarea_sz_bytes;
    dbgprintf("m_blocksize = 0x%X\n", m_blocksize);

    // Block 0 carries the header whatever the partitions say.
    m_api_p->BlockSelectSet(1, 0, 1);
    m_api_p->BlockSelectCommit();

    for (u32 j = 0; Used(j) && j + 1 < kParts; ++j) {
        if (Used(j + 1) && m_part_start[j + 1] != m_part_end[j] + 1) {
            char line[128];
            m_api_p->EvtLogPost("BBMgr_Skip_Kelto::Initialize===> Partition table check failed!");
            std::snprintf(line, sizeof line,
                          "Partition %d start %d not contiguous with Parition %d end %d\n",
                          static_cast<int>(j + 1), static_cast<int>(m_part_start[j + 1]),
                          static_cast<int>(j), static_cast<int>(m_part_end[j]));
            m_api_p->EvtLogPost(line);
            SchemeError(40, __LINE__, nullptr);
            return;
        }
    }

    if (m_head_buf == nullptr) {
        m_head_buf = static_cast<u8*>(m_api_p->Malloc(1812));
        if (m_head_buf == nullptr) {
            SchemeError(553, __LINE__, "Allocation of partition header failed.");
            return;
        }
        std::memset(m_head_buf, 0, MAX_SOCKET_NUM * kHeadBytes);
    }
    m_page_buf.Alloc(*this, m_page_buf_sz_bytes + 100, __LINE__,
                     "Allocation of partition header failed.");
}

bool BBMgr_Skip_Kelto::BadBlocksReadNotify()
{
    if (BadBlockMgr::BadBlocksReadNotify())
        return true;
    // The header runs up to the ninth partition's End; a socket whose bad
    // blocks push that End past the device cannot hold it. That socket
    // fails; the others go on.
    bool noneLeft = false;
    u32 phys[MAX_SOCKET_NUM];
    SkipRuleApply(m_part_end[kHeadEntries - 1], phys, 0);
    const u16 active = LM_Phapi::ActiveDUTMaskGet();
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        if ((active & (1u << s)) == 0 || phys[s] < m_dev_blocks)
            continue;
        char line[64];
        std::snprintf(line, sizeof line, "Not enough blocks in partition %d on DUT%d \n",
                      static_cast<int>(kHeadEntries - 1), static_cast<int>(SocketNumChange(s + 1)));
        m_api_p->EvtLogPost(line);
        if (!m_api_p->MisCompare(AlgorithmTypes::READ, static_cast<u8>(1u << s), 0, 1))
            noneLeft = true;
    }
    GenerateHead();
    return noneLeft;
}

int BBMgr_Skip_Kelto::GenerateHead()
{
    std::memset(m_head_buf, 0, MAX_SOCKET_NUM * kHeadBytes);
    const u32 B = m_blocksize;
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        u8* head = m_head_buf + kHeadBytes * s;
        PutLe32(head, 0xB005F1ADu);
        PutLe32(head + 4, kHeadEntries);
        u32 phys[MAX_SOCKET_NUM];
        u32 start = 0, size = 0;
        // The skip rule without its range check: a socket whose partitions
        // do not fit has failed and is not programmed.
        for (u32 j = 0; j < kHeadEntries; ++j) {
            u8* entry = head + 8 + kEntryBytes * j;
            SkipRuleApply(m_part_end[j], phys, 0);
            const u32 pe = phys[s];
            if (j == 0) {
                SkipRuleApply(m_part_start[0], phys, 0);
                start = B * phys[s];
                size = B * (pe - phys[s] + 1);
            } else {
                start += size;
                size = B * (pe - start / B + 1);
            }
            PutLe32(entry, start);
            PutLe32(entry + 4, B * m_part_len[j]);
            PutLe32(entry + 8, size);
            std::strncpy(reinterpret_cast<char*>(entry + 12), kEntryNames[j], 16);
        }
    }
    return 0;
}

void BBMgr_Skip_Kelto::PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM],
                                   ImagePageInfo& img)
{
    BadBlockMgr::PageDataGet(blk, page, mode, data, img);
    if (blk != 0 || page != 0)
        return;
    mode = DATA_MODE_PER_DUT;
    // The header page: the socket's header, the signature 85 19 in spare
    // bytes 1-2 and a 13-byte BCH code of each quarter's first 512 bytes at
    // byte 3 of its quarter of the spare area.
    const u32 M = m_mainarea_sz_bytes;
    const u32 S = m_spare_sz_bytes;
    const PageField fields[] = {{M + 1, 1, FIELD_LE, 1, 0}, {M + 2, 1, FIELD_LE, 1, 0}};
    const SectorEccFill ecc = {4, 0, M / 4, 512, 0, 0, 0, M + 3, S / 4, 13, Bch13Code};
    const PageLayout layout = {fields, 2, &ecc, PAGE_SWAP_NONE};
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        u8* buf = m_page_buf[s];
        std::memset(buf, 0xFF, m_page_buf_sz_bytes);
        std::memcpy(buf, m_head_buf + kHeadBytes * s, kHeadBytes);
        PageLayoutWrite(
            layout, buf, m_page_buf_sz_bytes, m_dev_word_size,
            [](u32 f, u32) -> u32 { return f == 0 ? 0x85 : 0x19; }, PAGE_ALL_SECTORS);
        data[s] = buf;
    }
}

// The target's own build writes its base's line here.
BBMgr_Skip_Kelto::~BBMgr_Skip_Kelto()
{
    if (m_head_buf != nullptr)
        m_api_p->Free(m_head_buf);
    m_head_buf = nullptr;
    SchemeDtorLine("BBMgr_Skip");
}
