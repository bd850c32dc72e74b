// "Qualcomm V2.1 FlashFXPro 4": a composite of two registered schemes. The
// multi-partition map v2.1 (0x73) handles the device; the FlashFX Pro 4.1
// scheme (0xD2) handles the last partition, the FlashFX area, as a device
// of its own that starts at that partition's first block. Block numbers
// pass to the FlashFX scheme relative to the area. The area ends with two
// block-map blocks, of which page 0 comes from the FlashFX scheme with the
// block-map spare tag; their other pages, like the area's image blocks,
// carry the image's data.
#ifndef SCHEMES_MULTIPARTITION_BBMGR_QUALCOMMMPF_21_FX4_H
#define SCHEMES_MULTIPARTITION_BBMGR_QUALCOMMMPF_21_FX4_H

#include "bbm/BadBlockMgr.h"

class BBMgr_QualcommMPF_21_FX4 : public BadBlockMgr {
public:
    using BadBlockMgr::BadBlockMgr;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);

    BB_MAP_OPERATIONS;
    int ReportBadBlock(u16 dutMask, u32 blk) override;
    void NewDevicesNotify() override;
    bool BadBlocksReadNotify() override;
    // The inner schemes go first, the FlashFX scheme before the v2.1 one
    // (the pool gives back its latest allocation first).
    ~BBMgr_QualcommMPF_21_FX4() override;

    // The scheme of the FlashFX area, "Datalight FlashFX Pro 4.1".
    static const int FX41_ID = 0xD2;
    // The spare tag of the FlashFX block-map pages.
    static const u8 FX_HEADER_SPARE_TAG[8];
    // What every composite with a FlashFX 4.1 area does first: its trace
    // line, the base Initialize and the refusal of any main area but 2048
    // bytes (553 at the caller's line). false = refused.
    static bool FxCompositeStart(BadBlockMgr& c, const char* name, u16 line);
    // Page 0 of a block-map block of a FlashFX area (area block areaBlk)
    // from the area's scheme fx; its own buffers, one per socket, get the
    // spare tag behind their main area of mainBytes. The tagging of every
    // composite with a FlashFX 4.1 area.
    static void FxMapPageGet(BadBlockMgr& fx, u32 areaBlk, u32 mainBytes, DATA_MODE_E& mode,
                             u8* data[MAX_SOCKET_NUM], ImagePageInfo& img);

    BadBlockMgr* m_qmp_mgr_p = nullptr;
    BadBlockMgr* m_fx_mgr_p = nullptr;
    u32 m_FXstartBlock = 0;
    u32 m_data_offset = 0;
    u32 m_data_offset_blks = 0;

private:
    // The FlashFX scheme's block count: its image blocks and the two
    // block-map blocks.
    u32 FxBlocks();
    // Block blk of the area as the FlashFX scheme places it on each socket,
    // in device numbers (NO_BLOCK where it places none).
    void AreaTranslate(u32 blk, u32 phys[MAX_SOCKET_NUM]);
};

#endif
