// The fixed reserved-area layout: a user area from block 0, two table blocks
// at the start of a table area just below a reserved area that runs to the
// device end, bad user blocks replaced per socket from the device end
// downward, and a bad-block table page written into both table blocks with
// a BCH code (m = 14, t = 4) in the spare group of every 512-byte sector.
// The layout values are fixed per scheme, not taken from the device.
#ifndef SCHEMES_TABLE_BBMGR_RBA_VYX25_H
#define SCHEMES_TABLE_BBMGR_RBA_VYX25_H

#include "bbm/PageLayout.h"
#include "bbm/SchemeKit.h"
#include "schemes/table/ReservedArea.h"

// The spare group of every 512-byte sector of a table page: bytes 0-8 0xFF,
// bytes 9-15 the BCH code of the sector and those nine bytes.
SectorEccFill RbaBchSpareFill(u32 mainBytes);

class BBMgrRBAVYX25 : public RbaFixedTableScheme {
public:
    using RbaFixedTableScheme::RbaFixedTableScheme;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);
    ~BBMgrRBAVYX25() override;

    void Initialize() override;
    u32 NumBlocksProgGet() override { return m_usBBTAreaStart + 2; }

    void MapBlocks() override;
    void BMPBufferGenerate() override;
    void SetSpareAreaValues(u8* page);

    u32 m_usBBTAreaStart = 0;
    u32 m_usBBTBlk[2] = {};

protected:
    bool TableBlock(u32 blk) const override { return blk == m_usBBTBlk[0] || blk == m_usBBTBlk[1]; }
    void BankPageMake(u8* page) override;
    // Initialize on the layout of a reserved area from rbaStart and a table
    // area from bbtAreaStart.
    void LayoutInitialize(u32 rbaStart, u32 bbtAreaStart);
};

#endif
