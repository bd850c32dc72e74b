// "RBAVYX14": the fixed reserved-area layout of a 1024-block device with one
// table copy, kept in physical block 0. The user area starts at block 1
// (logical block b lands on block b + 1 or its replacement), the reserve
// runs from block 960 to the device end, and the table page is laid out in
// 528-byte units, each 512 data bytes, 6 bytes 0xFF and the unit's
// Reed-Solomon code. Words are little-endian.
#include <cstdio>
#include <cstring>

#include "bbm/PageLayout.h"
#include "bbm/SchemeKit.h"
#include "schemes/skip/ByteOrder.h"
#include "schemes/table/RbaReedSolomon.h"
#include "schemes/table/ReservedArea.h"

namespace {
const u32 kSignature = 0x8192A5A6;
const u32 kData = 512;
const u32 kUnit = 528;
const u32 kFilled = 6;  // 0xFF bytes after each unit's data, covered by its code
}  // namespace

class BBMgrRBAVYX14 : public RbaFixedTableScheme {
    BB_SCHEME(BBMgrRBAVYX14, RbaFixedTableScheme, 0x115);

public:
    void Initialize() override;
    u32 NumBlocksProgGet() override { return m_usBBTAreaStart + 1; }

    void MapBlocks() override;
    void BMPBufferGenerate() override;

    u32 m_usBBTAreaStart = 959;
    u32 m_usBBTBlk = 959;

protected:
    // Block 0 is judged by the table's own check in MapBlocks.
    bool ReadChecks() override { return BadBlocksCheck(true); }
    bool TableBlock(u32 blk) const override { return blk == m_usBBTBlk; }
    void BankPageMake(u8* page) override
    {
        UnitsBlank(page);
        PageSectorsCode(UnitFill(), page, PAGE_ALL_SECTORS);
    }

private:
    u32 Units() const { return (m_mainarea_sz_bytes + kData - 1) / kData; }
    SectorEccFill UnitFill() const
    {
        return {Units(),         0,     kUnit, kData,          kData, kUnit, kFilled,
                kData + kFilled, kUnit, 10,    RbaRs10UnitCode};
    }
    // Every unit: 512 bytes 0x00, 16 bytes 0xFF.
    void UnitsBlank(u8* page) const;
};

void BBMgrRBAVYX14::Initialize()
{
    m_layout_ok = false;
    m_usRBAStart = 960;
    m_usUBAStartNo = 1;
    m_usRBABlkAmount = m_dev_blocks - m_usRBAStart;
    if (!RbaInitialize(*this, m_usRBAStart, m_usRBABlkAmount, m_usUBAStartNo, __LINE__))
        return;
    if (m_dev_word_size != 1 && m_dev_word_size != 2) {
        SchemeError(ERR_GENERAL, __LINE__, "device data width specified niether 16 nor 8!?");
        return;
    }
    // Each 512-byte sector takes a whole unit of the page, and the longest
    // table must fit the units' data parts.
    if (m_page_buf_sz_bytes < Units() * kUnit) {
        SchemeError(ERR_LAYOUT, __LINE__, "Unsupported page geometry");
        return;
    }
    if (!FixedBuffersAlloc(Units() * kData, "No enough space for malloc m_PBankpage.", __LINE__))
        return;
    m_api_p->BlockSelectSet(1, m_usBBTBlk, 1);
    m_api_p->BlockSelectCommit();
    for (u32 b = m_usRBAStart; b < m_dev_blocks; ++b)
        m_api_p->BlockSelectSet(1, b, 0);
    m_api_p->BlockSelectCommit();
    m_layout_ok = true;
}

void BBMgrRBAVYX14::UnitsBlank(u8* page) const
{
    std::memset(page, 0xFF, m_page_buf_sz_bytes);
    for (u32 u = 0; u < Units(); ++u)
        std::memset(page + kUnit * u, 0x00, kData);
}

void BBMgrRBAVYX14::MapBlocks()
{
    // Logical b lands on b + 1, or on the replacement of b + 1.
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        UserAreaMap(s, kSignature, m_usRBAStart - 1);
        dwBlockMap.Set(s, m_usBBTBlk, 0);
    }
}

void BBMgrRBAVYX14::BMPBufferGenerate()
{
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        const BadBlkTable* list = m_bad_blk_table[s];
        const u32 n = ListedBadCount(s, 0, m_usRBAStart - 1);
        // The stream (header, the entries below the reserve, zeros to the
        // length of the whole list) runs through the units' data parts; its
        // words are 4-aligned, so none is cut by a unit's end.
        u8* page = m_bbt_page_p[s];
        UnitsBlank(page);
        auto at = [&](u32 d) { return page + d + (kUnit - kData) * (d / kData); };
        for (u32 i = 0; i < RbaTableWords(n); ++i)
            PutLe32(at(4 * i), RbaTableWord(m_stBadBlkInfo[s], list, i));
        PageSectorsCode(UnitFill(), page, PAGE_ALL_SECTORS);
    }
}
