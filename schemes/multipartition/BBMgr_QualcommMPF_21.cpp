/*
 * Maps a configurable number of partitions whose image data begins a whole number of blocks into
 * the image. Two numberings run side by side: a logical block is the partition's block plus the
 * data offset, while the physical block carries no offset. Initialize reads and checks the
 * settings, clears the selection outside the data, and sets up the maps and the mark array.
 * MapBlocks later fills one map per socket from its bad-block list, using DataRangeSkip for
 * partitions that skip.
 */
#include "schemes/multipartition/BBMgr_QualcommMPF_21.h"

#include <cstdio>
#include <new>

#include "schemes/skip/SmpPartitionSkip.h"

BB_SCHEME_SOURCE(BBMgr_QualcommMPF_21, 0x73);

BBMgr_QualcommMPF_21::~BBMgr_QualcommMPF_21()
{
    SchemeDtorLine("BBMgr_QualcommMPF_21");
}

void QmpV21Map::Initialize()
{
    BadBlockMgr::Initialize();
    RequiredSettingGet("QMP Max Partitions", &m_part_num, __LINE__);
    if (m_part_num == 0) {
        SchemeError(ERR_GENERAL, __LINE__, "Image Error: Number of Partitions set to 0.");
        return;
    }
    // The count sizes the partition arrays; a used partition needs a block
    // of its own.
    if (m_part_num > m_dev_blocks) {
        SchemeError(ERR_GENERAL, __LINE__, "Invalid setting for \"QMP Max Partitions\"");
        return;
    }
    if (!RequiredSettingGet("QMP Data Offset", &m_data_offset, __LINE__))
        return;
    if (!PartitionArraysAlloc())
        return;
    // One block's size in the image, spare included: 64 pages of 2048 + 64 words make 135168, so
    // an offset of 270336 is 2 blocks. The zero test comes first because the remainder would
    // otherwise divide by zero.
    const u32 unit = m_pages_per_blk * (m_page_size + m_spare_sz_words);
    if (unit == 0 || m_data_offset % unit != 0) {
        SchemeError(ERR_GENERAL, __LINE__,
                    "This algorithm only supports data beginning at a block offset.");
        return;
    }
    m_data_offset_blks = m_data_offset / unit;
    PartitionsReadV21();
    SelectionV21();
    MapsAlloc();
    MarkArrayV21();
}

bool QmpV21Map::PartitionArraysAlloc()
{
    std::unique_ptr<u32[]>* arrays[] = {&m_v21_start,      &m_v21_end,        &m_v21_len,
                                        &m_v21_span,       &m_v21_bad_cnt[0], &m_v21_bad_cnt[1],
                                        &m_v21_bad_cnt[2], &m_v21_bad_cnt[3]};
    for (std::unique_ptr<u32[]>* a : arrays) {
        // The trailing parentheses zero the array, and reset releases one left from an earlier
        // call. The nothrow form returns null on failure, which the next test depends on.
        a->reset(new (std::nothrow) u32[m_part_num]());
        if (*a == nullptr) {
            SchemeError(ERR_GENERAL, __LINE__, "No memory for the partition table");
            return false;
        }
    }
    return true;
}

void QmpV21Map::PartitionsReadV21()
{
    char name[48];
    char text[80];
    for (u32 i = 0; i < m_part_num; ++i) {
        const char* what[3] = {"Start", "End", "Length"};
        u32* to[3] = {&m_v21_start[i], &m_v21_end[i], &m_v21_len[i]};
        for (int n = 0; n < 3; ++n) {
            // Partition numbers in these setting names count from 0.
            std::snprintf(name, sizeof name, "QMP Partition %u %s", static_cast<unsigned>(i),
                          what[n]);
            if (!RequiredSettingGet(name, to[n], __LINE__))
                return;
        }
        // Both ends are inclusive, so Start 10 and End 19 span 10 blocks. An End before Start
        // wraps here and is rejected below for a used partition.
        m_v21_span[i] = m_v21_end[i] - m_v21_start[i] + 1;
        const bool used = IsV21PartitionUsed(i);
        // An End equal to the block count, or a used partition without one,
        // lies beyond the device too.
        if ((m_v21_end[i] >= m_dev_blocks && m_v21_end[i] != QMP_UNUSED) ||
            (used && m_v21_end[i] == QMP_UNUSED)) {
            SchemeError(ERR_GENERAL, __LINE__, "Partition End Address exceeds device size.");
            return;
        }
        if (!used)
            continue;
        // Two partitions sharing a block would put two logical blocks on it.
        const char* bad = nullptr;
        if (m_v21_end[i] < m_v21_start[i])
            bad = "End";
        // Comparing with earlier partitions only is enough, since each pair comes up once. Ranges
        // 10..19 and 19..30 collide on block 19.
        for (u32 j = 0; j < i && bad == nullptr; ++j)
            if (IsV21PartitionUsed(j) && m_v21_start[i] <= m_v21_end[j] &&
                m_v21_start[j] <= m_v21_end[i])
                bad = "Start";
        if (bad != nullptr) {
            std::snprintf(text, sizeof text, "Invalid setting for \"QMP Partition %u %s\"",
                          static_cast<unsigned>(i), bad);
            SchemeError(ERR_GENERAL, __LINE__, text);
            return;
        }
    }
}

// Only clears selection entries, so a data block keeps whatever selection it had before.
void QmpV21Map::SelectionV21()
{
    const u32 d = m_data_offset_blks;
    for (u32 b = 0; b < d && b < m_dev_blocks; ++b)
        m_api_p->BlockSelectSet(1, b, 0);
    for (u32 b = 0; b < m_dev_blocks; ++b) {
        bool data = false;
        // An unused partition selects nothing.
        for (u32 i = 0; i < m_part_num && !data && b >= d; ++i)
            data = IsV21PartitionUsed(i) && b - d >= m_v21_start[i] &&
                   b - d - m_v21_start[i] < m_v21_len[i];
        if (!data)
            m_api_p->BlockSelectSet(1, b, 0);
    }
    m_api_p->BlockSelectCommit();
}

void QmpV21Map::MarkArrayV21()
{
    const u32 entries = 64;
    // An array that is already built is kept as it is.
    if (m_bbmark_codes.Built())
        return;
    const u32 q = m_page_size == 512 && m_dev_word_size == 1 ? 5 : 0;
    // The default position also serves as the start value of the setting, so without one an x8
    // device has both table entries at the same place.
    u32 r = q;
    m_api_p->SFValueGet("BB Mark position", &r);
    if (!BusWidthCheck(__LINE__))
        return;
    const u32 at = m_dev_word_size == 1 ? r : MarkWordOfPosition(r);
    // The position indexes the array, whose last entry must stay the end
    // code.
    if (at >= entries - 1) {
        SchemeError(ERR_GENERAL, __LINE__, "Invalid setting for \"BB Mark position\"");
        return;
    }
    const u16 code = m_dev_word_size == 1 ? BBMARK_LO8_AND : BBMARK_W16_AND;
    const MarkCode table[2] = {{q, code}, {at, code}};
    m_bbmark_codes.Build(*this, entries, table, 2, __LINE__);
}

// Walks the partition's good blocks in order. With Start 10, End 19, offset 2 and block 11 bad,
// logical blocks 12, 13, 14 get 10, 12, 13. Once m has passed End it stays there, and the
// remaining data blocks are entered as PARTITION_NO_BLOCK.
void QmpV21Map::DataRangeSkip(u32 s, u32 i)
{
    const u32 first = m_v21_start[i] + m_data_offset_blks;
    u32 m = m_v21_start[i];
    for (u32 n = 0; n < m_v21_len[i] && first + n < m_dev_blocks; ++n) {
        while (m <= m_v21_end[i] && IsListedBad(s, m))
            ++m;
        m_blk_map.Set(s, first + n, m <= m_v21_end[i] ? m : PARTITION_NO_BLOCK);
        if (m <= m_v21_end[i])
            ++m;
    }
}

// Returns true when a failure report says that no socket is left.
bool QmpV21Map::MapBlocks()
{
    bool noneLeft = false;
    const u32 d = m_data_offset_blks;
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        // The partition arrays are still null if Initialize stopped before allocating them.
        if (m_blk_map.Table(s) == nullptr || m_bad_blk_table[s] == nullptr ||
            m_v21_start == nullptr)
            continue;
        m_blk_map.Clear(s);
        const int skt = static_cast<int>(SocketNumChange(s + 1));
        for (u32 i = 0; i < m_part_num; ++i) {
            // Reset first, so that a repeated run carries no old count; an in-place partition
            // stays at 0.
            m_v21_bad_cnt[s][i] = 0;
            if (!IsV21PartitionUsed(i))
                continue;
            if (i == 0 && FirstPartitionInPlace()) {
                // In place: a bad block's logical block is not programmed on
                // this socket.
                const u32 first = m_v21_start[0] + d;
                // Nothing shifts here: with Start 0, offset 2 and block 3 bad, logical block 5
                // gets no entry and block 6 still goes to 4.
                for (u32 n = 0; n < m_v21_len[0] && first + n < m_dev_blocks; ++n) {
                    const u32 phys = m_v21_start[0] + n;
                    if (phys <= m_v21_end[0] && !IsListedBad(s, phys))
                        m_blk_map.Set(s, first + n, phys);
                }
                // Data blocks beyond End have no block on any socket.
                if (m_v21_len[0] > m_v21_span[0] && PartitionShortReport(s, 0, ShortOfBlocksText()))
                    noneLeft = true;
                continue;
            }
            const u32 bad = ListedBadCount(s, m_v21_start[i], m_v21_end[i]);
            m_v21_bad_cnt[s][i] = bad;
            // Signed: a Length beyond the span leaves data blocks without a
            // block on every socket.
            const bool shortOf =
                static_cast<s64>(bad) - (static_cast<s64>(m_v21_span[i]) - m_v21_len[i]) > 0;
            if (shortOf && PartitionShortReport(s, i, ShortOfBlocksText()))
                noneLeft = true;
            if (Block7Checked() && IsListedBad(s, 7)) {
                char text[40];
                std::snprintf(text, sizeof text, "Block#7 is bad on DUT%d \n", skt);
                if (SocketFailReport(s, text))
                    noneLeft = true;
            }
            // Also runs for a socket just reported short, whose unplaced data blocks then get the
            // no-block entry.
            DataRangeSkip(s, i);
        }
    }
    return noneLeft;
}
