// The PXA3xx relocation-table family: a reserve of blocks below block T at
// the top of the device, every image block in the physical block of its own
// number, each bad block's data in a replacement taken from the reserve, and
// per socket a relocation table in the last page of block 0 that lists
// every bad block with its replacement. The variants differ in the settings
// of the reserve and in the spare bytes of the table page.
#ifndef SCHEMES_SOC_MONAHANS_RELOC_H
#define SCHEMES_SOC_MONAHANS_RELOC_H

#include "bbm/BadBlockMgr.h"
#include "bbm/SchemeKit.h"
#include "nand_types.h"

class MonahansReloc : public BadBlockMgr {
public:
    using BadBlockMgr::BadBlockMgr;

    BB_MAP_OPERATIONS;
    bool BadBlocksReadNotify() override;

    // The table page's first 4R + 4 bytes: 'N' 'R', the count, then a
    // (bad block, replacement) pair per listed bad block, every field 16
    // bits little-endian in memory and exchanged on a 16-bit bus.
    static const u16 TABLE_MAGIC = 0x524E;
    static const u16 NO_REPLACEMENT = 0xFFFF;

    u32 m_reserved_blks = 16;  // R
    u32 m_reserve_top = 0;     // T: the reserve is [T - R, T)
    bool m_update_ecc = false;
    bool m_force_ff = false;     // pages ppb - 24 .. ppb - 2 of block 0 left erased
    bool m_reserve_down = true;  // replacements counted down from T - 1, else up from T - R
    SocketPageBuffers m_table_page;

    void Constructed() override;

protected:
    // Reads R and the variant's other settings; the checks of the reserve
    // against the device and the image follow in Initialize.
    virtual void SettingsRead() = 0;
    // The spare bytes of the finished table page when m_update_ecc is set.
    virtual void TableSpareCode(u8* page) = 0;
    // Whether that code fits the page geometry.
    virtual bool TableSpareFits() const = 0;
    // A bus other than 8 or 16 bits: an error report (else the table is left
    // out with a debug line).
    virtual bool OddWidthIsError() const { return false; }

    // R from its required setting, "Missed Special Feature" when missing,
    // "over range" above the device's blocks.
    bool ReserveCountRead(const char* name, u16 line);

    // The table-page codes of the family.
    u32 Sectors() const { return m_mainarea_sz_bytes / 512; }
    // A 6-byte code per 512-byte sector at spare offset 40 + 6j, its bytes
    // in pairs exchanged on a 16-bit bus unless keepOrder.
    void SixByteSpare(u8* page, void (*code)(const u8* sector, u8* ecc), bool keepOrder) const;
    bool SixByteSpareFits() const { return 40 + 6 * Sectors() <= m_spare_sz_bytes; }
    // Spare bytes 16j + 8 .. 16j + 15 of each sector j to 0xFF, for the
    // device's own code.
    void InternalEccSpare(u8* page) const;
    bool InternalEccSpareFits() const { return 16 * Sectors() <= m_spare_sz_bytes; }
    // The boot ROM's 30 check bytes over the main area and spare bytes 0 to
    // 31 into spare bytes 32 to 61, last byte first (in pairs exchanged on
    // a 16-bit bus); swapInput: computed over the page with the bytes of
    // every word exchanged.
    void BootRomSpare(u8* page, bool swapInput);
    bool BootRomSpareFits() const { return m_mainarea_sz_bytes == 2048 && m_spare_sz_bytes >= 64; }

private:
    u32 Replacement(u32 s, u32 n) const;
    void TableBuild(u32 s);
    bool m_table_ready[MAX_SOCKET_NUM] = {};
};

#endif
