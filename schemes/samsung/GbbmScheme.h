// The Samsung GBBM family: the image in the user block area (UBA), a bad
// block there replaced by a good block of the reserved block area (RBA) at
// the device end, and after the image a few control-block slots whose
// blocks each socket picks at both ends of the RBA. The slots carry the
// partition-control pages the target's flash manager reads at boot: header
// pages naming a control block, a partition page, two block maps of the
// replaced blocks and, in GBBM 2.2, an EPIA page.
//
// GbbmScheme holds what every member shares: the layout settings and their
// checks, the replacement rule, the translation, the partition list and the
// page formats with their spare bytes. Gbbm2Scheme (3 slots: UPCB#1,
// UPCB#2, LPCB) and Gbbm22Scheme (6 slots: two blank blocks, the UPCB pair,
// the LPCB pair) add their page sets and placements. The sources:
// GbbmScheme.cpp (layout and partition list), GbbmRemap.cpp (replacement
// and translation), GbbmControlPages.cpp (the page formats), and one page
// set a file (Gbbm2PageSet.cpp, Gbbm22PageSet.cpp, PiaPageSet.cpp).
#ifndef SCHEMES_SAMSUNG_GBBM_SCHEME_H
#define SCHEMES_SAMSUNG_GBBM_SCHEME_H

#include "bbm/BadBlockMgr.h"
#include "bbm/SchemeKit.h"
#include "nand_types.h"

class GbbmScheme : public BadBlockMgr {
public:
    using BadBlockMgr::BadBlockMgr;

    static constexpr u32 kMaxSlots = 6;
    static constexpr u32 kKinds = 7;
    static constexpr u32 kPartMax = 31;
    static constexpr u32 kMapSectorEntries = 127;

    void BlockNumTranslate(u32 blk, u32 phys[MAX_SOCKET_NUM]) override;
    u32 NumBlocksProgGet() override { return m_usUBABlkAmount + m_slots; }
    u32 NumBlocksReadGet() override { return m_usUBABlkAmount; }
    u32 NumWordsProgPerPageGet(u32 blk, u32 page) override;
    u32 NumWordsReadPerPageGet(u32 blk, u32 page) override;
    // The base checks, then the control pages of every socket.
    bool BadBlocksReadNotify() override;
    void NewImageDataNotify() override {}
    // Error 40 for a block or page out of range, the image page of a block
    // below the first control slot, else the member's control page; a
    // failed socket gets no page.
    void PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM],
                     ImagePageInfo& img) override;

    // Every kind buffer of every socket from the current lists; true when a
    // socket-failure report left no socket.
    virtual bool PCBBufferGenerate() = 0;
    // The control-block table and the replacement of every listed bad
    // block, per socket; false.
    virtual bool CalculateReplacementBlks();

    // Where a listed bad block takes its replacement from.
    enum POOL_E : u8 {
        POOL_TOP = 0,     // the reserve's top, downward
        POOL_BOTTOM = 1,  // the reserve's bottom, upward
        POOL_SELF = 2,    // inside the reserve: its own number
        POOL_NONE = 3     // no replacement
    };
    virtual POOL_E Pool(u32 b) const;
    // A listed bad block belongs in the unlocked area's map (kind 3) or in
    // the map below it (kind 4).
    virtual bool InMap(bool unlockedArea, u32 b) const;

    // The partition list ("NumOfPartEntry" and "Partition N ID/Attribute/
    // Start/Length").
    struct PartInfoTable {
        u32 count;
        u32 ID[kPartMax];
        u32 Attribute[kPartMax];
        u32 Start[kPartMax];
        u32 Length[kPartMax];
    };

    // Layout.
    u32 m_slots = 3;
    u32 m_usRBAStartNo = 0;
    u32 m_usRBABlkAmount = 0;
    u32 m_usUBAStartNo = 0;
    u32 m_UnlockedAreaStartBlk = 0;
    u32 m_usUBABlkAmount = 0;
    // Per socket, the physical block of each control-block slot.
    u32 m_ctl_blk[MAX_SOCKET_NUM][kMaxSlots] = {};
    // Main plus spare bytes of one device page: the size of every page buffer.
    u32 m_pcb_buf_bytes = 0;
    PartInfoTable m_part = {};
    // The partitions the partition page carries, and its entries.
    u32 m_partition_num = 0;
    u32 m_stage[kPartMax][4] = {};

protected:
    // Page-layout steps of Initialize shared by the members, in their order:
    // "Unlocked area: Start block", then "RBA area: Number of blocks" for
    // m_blk_bad_max (a reserve larger than the device refused first) and the
    // base Initialize.
    bool LayoutSettingsBegin(u32* unlocked);
    // "RBA area: Start block", "RBA area: Number of blocks", "UBA area: Start
    // block" with their event-log lines.
    bool LayoutSettingsRba();
    // The unlocked start taken over, with its event-log line.
    void UnlockedStartSet(u32 unlocked);
    // The seven layout checks, then the UBA block count.
    bool LayoutCheck();
    // Blocks first .. first + count - 1 into both host maps, one commit.
    void ControlBlocksSelect(u32 first, u32 count);
    // The count-driven list ("NumOfPartEntry" first).
    bool InitializePartInfo();
    // The list read partition by partition up to the first one with a
    // setting missing; m_part.count = the partitions read.
    void PartitionsUntilMissing();
    // The partition page's entries: n partitions, Start and Length in
    // blocks when "Partition Table Format start size" is not 0.
    bool StagingFill(u32 stage[][4], u32 n);
    // m_partition_num: one more than the partitions read with a Start, but
    // never more than were read; a warning line when the two differ.
    void PartitionNumFromStarts();

    // The page buffers of `kinds` kinds per socket, the composition buffers,
    // the blank page and, when given, one sector buffer per socket.
    bool ControlBuffersAlloc(u32 kinds, SocketPageBuffers* sectors);
    // "Map table is too small ..." and the socket's failure report.
    void MapTooSmall(u32 s, bool* none_left);
    // Per socket: kinds 0 .. kinds - 1 back to 0xFF, then a socket with more
    // than `limit` listed bad blocks (or for which tooMany answers true)
    // failed, the others built by build(s). true = no socket left.
    template <class TooMany, class Build>
    bool EachSocketPages(u32 kinds, u32 limit, TooMany tooMany, Build build);
    // Page `page` of control slot `slot` (logical block m_usUBABlkAmount +
    // slot).
    virtual void ControlPageGet(u32 slot, u32 page, DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM],
                                ImagePageInfo& img) = 0;
    // The spare bytes of a built kind buffer by page size (512 words: the
    // 8-bit writer as kind spareKind, or bytes 5 and 21 0xFE on a 16-bit bus;
    // larger: the large-page pattern and LargeSpareCode), then the 16-bit
    // exchange when due.
    void KindFinish(u8* buf, u32 kind, u32 spareKind, u32 lastKind);
    // The sector code a member adds to a large page's kind at spare byte 8.
    virtual void LargeSpareCode(const u8*, u8*) {}
    // The 512-word placement of a UPCB#1 (upcb) or LPCB block: pages 0-1 the
    // header kind (16-bit bus: page 0, then the second kind or blank), pages
    // 2-3 the second kind (LPCB: kind 1; UPCB: blank) or the map, then the
    // map (16-bit bus: blank in data mode 0). A 16-bit page is the kind's
    // first sector twice with its spare.
    void SmallControlPage(bool upcb, u32 map, u32 page, DATA_MODE_E& mode,
                          u8* data[MAX_SOCKET_NUM]);

    // The page geometries a member supports: 552 with its text otherwise.
    bool PageGeometryCheck(bool large8, bool large16, bool small8, bool small16,
                           const char* largeText);

    // A socket's kind buffer (main, then spare).
    u8* Kind(u32 s, u32 k) const { return m_kind[k][s]; }
    u8* Spare(u8* buf) const { return buf + m_mainarea_sz_bytes; }
    bool Bus16() const { return m_dev_word_size == 2; }
    // The 16-bit exchange of a built page is due.
    bool SwapDue();

    // Header page: signature, 1, the block, zeros; the rest 0xFF.
    void HeaderPageBuild(u8* buf, const char* sig, u32 blk);
    // Partition page: signature, version 0x00011000, n, the n entries.
    void PartitionPageBuild(u8* buf, const char* sig, const u32 (*entries)[4], u32 n);
    // Block map of one region of socket s in `sectors` 512-byte sectors
    // (header, then bad block and replacement - RBA start per entry).
    // unlockedArea: the unlocked area, else the blocks below it.
    void MapBuild(u8* buf, u32 s, bool unlockedArea, u32 sectors, const u8 header[4]);
    // Entries of socket s's region.
    u32 MapEntries(u32 s, bool unlockedArea) const;
    // The 512-word, 8-bit bus spare writer.
    void SetSpareAreaValues(u8* main, u8* spare, u32 kind);
    // The 1024/2048-word spare writer; kinds 0 .. lastKind.
    void SetSpareAreaValuesLargeDW(u8* spare, u32 kind, u32 lastKind);

    // A composed large page of 2048 main bytes: base (an image page; null =
    // all 0xFF), then the given 512-byte sectors and 16-byte spare chunks
    // (chunk j at spare offset 16 j) over it; with ecc, bytes 8-10 of the
    // chunk of every given sector take its inverted 3-byte Hamming code.
    void Compose(u8* out, const u8* base, const u8* const sectors[4], const u8* const chunks[4],
                 bool ecc);
    // The shared blank page for every socket.
    void BlankGet(DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM], DATA_MODE_E want);
    // Each socket's own composed page, data mode 1: the sectors and chunks
    // fill(s, sec, chk) names over an all-0xFF page, composed as Compose
    // does, in the socket's composition buffer.
    template <class Fill>
    void ComposeEach(DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM], bool ecc, Fill fill);

    SocketPageBuffers m_own[kKinds];  // kind buffers not in the work space
    u8* m_kind[kKinds][MAX_SOCKET_NUM] = {};
    SocketPageBuffers m_comp;   // per socket composition buffer
    SocketPageBuffers m_blank;  // [0]: the shared blank page
};

template <class TooMany, class Build>
bool GbbmScheme::EachSocketPages(u32 kinds, u32 limit, TooMany tooMany, Build build)
{
    bool none_left = false;
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        if (Kind(s, 0) == nullptr)
            continue;
        for (u32 k = 0; k < kinds; ++k)
            for (u32 i = 0; i < m_pcb_buf_bytes; ++i)
                Kind(s, k)[i] = 0xFF;
        if (m_bad_blk_listed[s] > limit || tooMany(s)) {
            MapTooSmall(s, &none_left);
            continue;
        }
        build(s);
    }
    return none_left;
}

template <class Fill>
void GbbmScheme::ComposeEach(DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM], bool ecc, Fill fill)
{
    mode = DATA_MODE_PER_DUT;
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        const u8* sec[4] = {};
        const u8* chk[4] = {};
        fill(s, sec, chk);
        Compose(m_comp[s], nullptr, sec, chk, ecc);
        data[s] = m_comp[s];
    }
}

// GBBM 2: three slots (UPCB#1, UPCB#2, LPCB) and the 3-slot page set: kind
// 0 "ULOCKPCH" naming UPCB#2, kind 1 blank, kind 2 "LOCKPCHD" naming the
// LPCB, kinds 3 and 4 the one-sector block maps.
class Gbbm2Scheme : public GbbmScheme {
public:
    using GbbmScheme::GbbmScheme;
    void Initialize() override;
    bool PCBBufferGenerate() override;

protected:
    // The 512-word placement shared by both members, else the member's.
    void ControlPageGet(u32 slot, u32 page, DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM],
                        ImagePageInfo& img) override;
    // 2048-word pages on an 8-bit bus are placed (else "Under development.").
    virtual bool Large2048() const = 0;
    // A control page on pages larger than 512 words.
    virtual void LargeControlPage(u32 slot, u32 page, DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM],
                                  ImagePageInfo& img) = 0;
    // What the members read after the unlocked start (UPCB: LPCB location).
    virtual bool MoreSettings() { return true; }
    // Spare of 512-word pages on a 16-bit bus: the 8-bit writer (true) or
    // all 0xFF.
    virtual bool SmallSpareOn16() const { return false; }
    // The control blocks go into the host's selection.
    virtual bool SelectsControlBlocks() const { return true; }
    // 512-word placement shared by both members; "image" pages from
    // imagePage.
    void SmallPlacement(u32 slot, u32 page, DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM],
                        u8* imagePage);
    // A blank sector with the map header FE FC 01 00.
    const u8* MapHeaderSector();
    // Each socket's own buffer of a kind, data mode 1.
    void PerSocket(DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM], u32 kind);
    // The image page of logical block blk (the base placement).
    void ImagePage(u32 blk, u32 page, ImagePageInfo& img, u8** out);
    // Socket s's page 0 or 1 of a large control block into its composition
    // buffer: page 0 the header kind (UPCB pair: kind 0, LPCB: kind 2)
    // twice over base (null = all 0xFF), page 1 the map kind (3 or 4) twice
    // and the map header sector twice, each under the kind's spare chunk.
    void LargeControlCompose(u32 s, u32 slot, u32 page, const u8* base);
    SocketPageBuffers m_hdr;    // [0]: that sector
    SocketPageBuffers m_extra;  // [0]: an image page fetched from the host
};

// GBBM 2.2: six slots (two blank blocks, UPCB#1, UPCB#2, LPCB#1, LPCB#2) and
// the 6-slot page set with the partition page and the EPIA page.
class Gbbm22Scheme : public GbbmScheme {
public:
    using GbbmScheme::GbbmScheme;
    void Initialize() override;
    bool PCBBufferGenerate() override;

    u32 m_EPIAID = 0;
    u32 m_EPIASize = 0;
    u8 m_epia_info[512] = {};

protected:
    // The placement of the six slots.
    void ControlPageGet(u32 slot, u32 page, DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM],
                        ImagePageInfo& img) override;
};

// The page set with an XSR partition page on the 6-slot geometry: kind 0
// "ULOCKPCH" naming UPCB#2, kind 1 "XSRPARTI", kind 2 "LOCKPCHD", kinds 3
// and 4 the one-sector block maps; large pages carry a sector code in the
// first spare bytes of each kind. The partition list ends at the first
// partition whose settings are missing.
class PiaScheme : public GbbmScheme {
public:
    using GbbmScheme::GbbmScheme;
    void Initialize() override;
    u32 NumBlocksReadGet() override { return m_usUBABlkAmount + 6; }
    bool PCBBufferGenerate() override;

protected:
    // The slot whose block kind 2 names (LPCB#1 here).
    virtual u32 LpcbNamedSlot() const { return 4; }
    void LargeSpareCode(const u8* main, u8* spare) override;
    // The kind sectors 2 and 3 of page 1 of the UPCB#1 and LPCB#1 blocks
    // come from (none: the map's header over a blank sector).
    virtual bool SecondMapKind() const { return false; }
    void ControlPageGet(u32 slot, u32 page, DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM],
                        ImagePageInfo& img) override;
    void KindsBuild(u32 s, u32 kinds);
    SocketPageBuffers m_hsec;  // per socket: a blank sector with a map header
};

#endif
