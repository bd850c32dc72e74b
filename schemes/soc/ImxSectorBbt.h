// The bad-block table of the i.MX25 and i.MX35 NAND flash controllers,
// which store a page as 528-byte sectors: 512 data bytes, then 16 spare
// bytes, the last nine of them the sector's Reed-Solomon code over GF(2^9)
// (FlashBbtCodecs).
//
// The table page: table byte j (FlashBbtCodecs' two-bit table) in the data
// part of sector j / 512, at byte j + 16 (j / 512); the signature ("Bbt0"
// for the main copy in logical block D - 1, "1tbB" for the mirror in
// D - 2), version 0x01 and 0xFF, 0xFF in spare bytes 0..6 of sector 0
// (bytes 512..518), its code at 519..527; every other byte 0xFF. The code
// of the empty signature sector is known beforehand, so each page built
// first checks the code against it. A page read back is a table when
// "Bbt0", 0x01, 0xFF stand at 512; the mirror is not read back.
#ifndef SCHEMES_SOC_IMX_SECTOR_BBT_H
#define SCHEMES_SOC_IMX_SECTOR_BBT_H

#include <memory>

#include "schemes/soc/ImxNfcBbt.h"
#include "schemes/table/FlashBbtCodecs.h"

class ImxSectorBbtMap : public ImxNfcBbtMap {
public:
    using ImxNfcBbtMap::ImxNfcBbtMap;

    enum : u32 { SECTOR = 528, SECTOR_DATA = 512, SIG_AT = 512, CODE_AT = 519 };

protected:
    // The page must hold `sectors` whole sectors and the device's table
    // their data parts; otherwise error 552. false = refused.
    bool SectorGeometryCheck(u32 sectors, u16 line);
    // Page buffers, the bad map and the erased page, once; no memory is
    // error 553 "Malloc is not successful.".
    bool SectorBuffersAlloc(u16 line);
    // The program selection: none of the device but the image blocks of
    // the used partitions before the last, and `count` blocks of the last
    // from `first`; committed.
    void SectorSelectionBuild(u32 first, u32 count);

    // Socket s's table page, main copy or mirror, into its page buffer; the
    // signature sector's code checked first (error 552 when it differs).
    void SectorTablePageBuild(u32 s, bool main);
    // The sectors that get their code and the code of one sector.
    virtual u32 CodedSectors() const = 0;
    virtual void SectorCode(const u8* sector, u8 code[RS9_CODE_BYTES]) const = 0;

    // Debug lines of the page build (tbl = D - logical block); none unless
    // the scheme writes them.
    virtual void SanityLog(const u8*) {}
    virtual void BadBlockAddedLog(u32 /*s*/, u32 /*tbl*/, u32 /*b*/, u32 /*at*/, u8 /*now*/) {}
    virtual void SectorCodeLog(u32 /*k*/, const u8*) {}

    u32 HeaderOffset() const override { return SIG_AT; }
    u32 TableByteOffset(u32 j) const override { return j + 16 * (j / SECTOR_DATA); }

    // A page of 0xFF for the pages of the table blocks that are not the
    // table.
    std::unique_ptr<u8[]> m_erased;
};

#endif
