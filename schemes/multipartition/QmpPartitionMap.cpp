#include "schemes/multipartition/QmpPartitionMap.h"

#include <cstdio>

#include "schemes/skip/SmpPartitionSkip.h"

namespace {

// "<prefix> Partition <p + 1> <what>"
void QmpSettingName(char* out, size_t size, const char* prefix, u32 p, const char* what)
{
    std::snprintf(out, size, "%s Partition %u %s", prefix, static_cast<unsigned>(p + 1), what);
}

}  // namespace

bool QmpPartitionMap::HasSpecialBBmark()
{
    return m_bbmark_codes.Built();
}

u16* QmpPartitionMap::GetSpecialBBmark()
{
    return m_bbmark_codes.Codes();
}

const char* const QmpPartitionMap::SKT_SHORT_TEXT =
    "Not enough blocks in partition %d on SKT %d \n";
const char* const QmpPartitionMap::DUT_SHORT_TEXT = "Not enough blocks in partition %d on DUT%d \n";

const char* QmpPartitionMap::ShortOfBlocksText() const
{
    return SKT_SHORT_TEXT;
}

void QmpPartitionMap::PartitionSettingError(u16 line, const char* prefix, u32 p, const char* what)
{
    char name[48];
    char text[80];
    QmpSettingName(name, sizeof name, prefix, p, what);
    std::snprintf(text, sizeof text, "Invalid setting for \"%s\"", name);
    SchemeError(ERR_GENERAL, line, text);
}

bool QmpPartitionMap::BusWidthCheck(u16 line)
{
    if (m_dev_word_size == 1 || m_dev_word_size == 2)
        return true;
    SchemeError(ERR_GENERAL, line, "device data width specified niether 16 nor 8!?");
    return false;
}

void QmpPartitionMap::GapSchemeSetUp(bool lastToDeviceEnd, const char* prefix)
{
    BadBlockMgr::Initialize();
    PartitionsRead(prefix);
    PartitionsCheck(false, prefix);
    GapsDeselect(lastToDeviceEnd);
    MapsAlloc();
}

void QmpPartitionMap::PartitionsRead(const char* prefix)
{
    for (u32 p = 0; p < QMP_PARTITIONS; ++p) {
        if (!PartitionRead(p, prefix))
            return;
        // An End equal to the block count lies beyond the device as well.
        if (m_part_end[p] >= m_dev_blocks && m_part_end[p] != QMP_UNUSED) {
            SchemeError(ERR_GENERAL, __LINE__, "Partition End Address exceeds device size.");
            return;
        }
    }
}

bool QmpPartitionMap::PartitionRead(u32 p, const char* prefix)
{
    char name[48];
    QmpSettingName(name, sizeof name, prefix, p, "Start");
    if (!RequiredSettingGet(name, &m_part_start[p], __LINE__))
        return false;
    QmpSettingName(name, sizeof name, prefix, p, "End");
    if (!RequiredSettingGet(name, &m_part_end[p], __LINE__))
        return false;
    QmpSettingName(name, sizeof name, prefix, p, "Length");
    if (!RequiredSettingGet(name, &m_part_len[p], __LINE__))
        return false;
    m_part_span[p] = m_part_end[p] - m_part_start[p] + 1;
    return true;
}

void QmpPartitionMap::PartitionsCheck(bool holesAllowed, const char* prefix)
{
    bool unusedSeen = false;
    bool previous = false;
    u32 previousEnd = 0;
    for (u32 p = 0; p < QMP_PARTITIONS; ++p) {
        if (!IsPartitionUsed(p)) {
            unusedSeen = true;
            continue;
        }
        const char* bad = nullptr;
        if ((unusedSeen && !holesAllowed) || (previous && m_part_start[p] <= previousEnd))
            bad = "Start";
        else if (m_part_end[p] < m_part_start[p])
            bad = "End";
        else if (m_part_len[p] > m_part_span[p])
            bad = "Length";
        if (bad != nullptr) {
            PartitionSettingError(__LINE__, prefix, p, bad);
            return;
        }
        previous = true;
        previousEnd = m_part_end[p];
    }
}

void QmpPartitionMap::GapsDeselect(bool lastToDeviceEnd)
{
    const u32 last = QMP_PARTITIONS - 1;
    for (u32 p = QMP_PARTITIONS; p-- > 0;) {
        u32 gap = 0;
        u32 base = 0;
        if (!IsPartitionUsed(p)) {
            // After the last used partition: everything behind its image.
            if (p > 0 && IsPartitionUsed(p - 1)) {
                gap = m_dev_blocks - m_part_start[p - 1] - m_part_len[p - 1];
                base = m_dev_blocks;
            }
        } else if (p == 0) {
            gap = m_part_start[0];
            base = m_part_start[0];
        } else {
            const u32 imageEnd = m_part_start[p] + m_part_len[p];
            if (p == last && lastToDeviceEnd) {
                for (u32 b = m_dev_blocks; b-- > imageEnd;)
                    m_api_p->BlockSelectSet(1, b, 0);
            }
            // The checks of the table keep the partitions ascending, so the
            // gap cannot be negative.
            gap = m_part_start[p] - m_part_start[p - 1] - m_part_len[p - 1];
            base = m_part_start[p];
        }
        m_part_gap[p] = gap;
        for (u32 i = 1; i <= gap; ++i)
            m_api_p->BlockSelectSet(1, base - i, 0);
    }
    m_api_p->BlockSelectCommit();
}

void QmpPartitionMap::ImageBlocksSelect()
{
    for (u32 b = 0; b < m_dev_blocks; ++b)
        m_api_p->BlockSelectSet(1, b, 0);
    for (u32 p = 0; p < QMP_PARTITIONS; ++p) {
        if (!IsPartitionUsed(p))
            continue;
        for (u32 n = 0; n < m_part_len[p]; ++n)
            m_api_p->BlockSelectSet(1, m_part_start[p] + n, 1);
    }
    m_api_p->BlockSelectCommit();
}

void QmpPartitionMap::NonImageBlocksDeselect()
{
    for (u32 b = 0; b < m_dev_blocks; ++b) {
        bool image = false;
        for (u32 p = 0; p < QMP_PARTITIONS && !image; ++p)
            image =
                IsPartitionUsed(p) && b >= m_part_start[p] && b - m_part_start[p] < m_part_len[p];
        if (!image)
            m_api_p->BlockSelectSet(1, b, 0);
    }
    m_api_p->BlockSelectCommit();
}

u32 QmpPartitionMap::MarkEntriesFromSpare()
{
    const u32 mainBytes = m_dev_word_size * m_page_size;
    if (mainBytes != 512 && mainBytes != 2048 && mainBytes != 4096 && mainBytes != 8192) {
        SchemeError(ERR_GENERAL, __LINE__, "Page Size is not supported");
        return 0;
    }
    return m_dev_word_size * m_spare_sz_words;
}

void QmpPartitionMap::MarkArrayBuild(u32 entries)
{
    SettingsMarkArrayBuild(*this, m_bbmark_codes, entries);
}

void QmpPartitionMap::MarkArrayWords0And5()
{
    if (m_bbmark_codes.Built() || !BusWidthCheck(__LINE__))
        return;
    const u16 code = m_dev_word_size == 1 ? BBMARK_LO8_AND : BBMARK_W16_AND;
    const MarkCode table[] = {{0, code}, {5, code}, {6, BBMARK_END}};
    m_bbmark_codes.Build(*this, 9, table, 3, __LINE__);
}

void QmpPartitionMap::NfcMarkArrayBuild(SpecialMarkArray& codes)
{
    if (codes.Built() || !BusWidthCheck(__LINE__))
        return;
    const MarkCode x8[] = {
        {0, BBMARK_LO8_AND}, {53, BBMARK_LO8_AND}, {54, BBMARK_END}, {63, BBMARK_SKIP}};
    const MarkCode x16[] = {
        {0, BBMARK_W16_AND}, {5, BBMARK_W16_AND}, {6, BBMARK_END}, {63, BBMARK_SKIP}};
    codes.Build(*this, 64, m_dev_word_size == 1 ? x8 : x16, 4, __LINE__);
}

bool QmpPartitionMap::MapBad(u32 s, u32 b) const
{
    return IsListedBad(s, b);
}

u32 QmpPartitionMap::MapBadCount(u32 s, u32 first, u32 last) const
{
    return ListedBadCount(s, first, last);
}

bool QmpPartitionMap::PartitionShortReport(u32 s, u32 p, const char* format)
{
    char text[96];
    std::snprintf(text, sizeof text, format, static_cast<int>(p),
                  static_cast<int>(SocketNumChange(s + 1)));
    return SocketFailReport(s, text);
}

bool QmpPartitionMap::SelectedBlockUnplaced(u32 s, u32 p) const
{
    for (u32 k = m_part_start[p]; k <= m_part_end[p] && k < m_dev_blocks; ++k)
        if (m_blk_map.Get(s, k) == SocketBlockMap::NO_BLOCK && m_api_p->BlockSelectedGet(1, k))
            return true;
    return false;
}

void QmpPartitionMap::BadCountsClear(u32 s)
{
    for (u32 p = 0; p < QMP_PARTITIONS; ++p)
        m_part_bad_cnt[s][p] = 0;
}

bool QmpPartitionMap::SocketMap(u32 s)
{
    bool noneLeft = false;
    BadCountsClear(s);
    for (u32 p = 0; p < QMP_PARTITIONS; ++p) {
        if (!IsPartitionUsed(p))
            continue;
        const u32 bad = MapBadCount(s, m_part_start[p], m_part_end[p]);
        m_part_bad_cnt[s][p] = bad;
        if (bad > m_part_span[p] - m_part_len[p]) {
            if (PartitionShortReport(s, p, ShortOfBlocksText()))
                noneLeft = true;
        }
        // The walk never leaves the partition: a logical block that finds no
        // good block before End gets none rather than the next partition's
        // block.
        PartitionBlocksWalk([this, s](u32 b) { return MapBad(s, b); }, s, m_part_start[p],
                            m_part_end[p], m_part_start[p], m_part_end[p], m_blk_map);
    }
    return noneLeft;
}
