// The job set-up that every Initialize performs: the bad-block arrays, the
// hardware, the scheme, the job's settings, the die table and the rules of
// the fast mode.
#include <cstdio>
#include <cstring>

#include "engine/StdNand.h"
#include "frame/LM_Phapi.h"
#include "hw/NANDHardwareAPI.h"
#include "platform/Runtime.h"

namespace {

const char* const kFile = "stdnand";

// Small-page 16-bit pattern codes follow the compare mask: whole word, low
// byte or high byte.
u16 MaskedMarkCode(u16 code, u16 mask)
{
    bool odd = (code & 1) != 0;
    if (mask == 0)
        return odd ? BBMARK_W16_AND : BBMARK_W16_OR;
    if (mask == 0xFF00)
        return odd ? BBMARK_LO8_AND : BBMARK_LO8_OR;
    if (mask == 0x00FF)
        return odd ? BBMARK_HI8_AND : BBMARK_HI8_OR;
    return code;
}

}  // namespace

// A job's set-up, in the order the host relies on: memory, host addresses
// and hardware first, then the scheme (built once for the module's life),
// then the job's settings, the die table and the fast-mode rules. A step
// that reports an error ends the set-up there.
void StdNand::Initialize()
{
    dbgprintf("*******StdNand was built at %s*******************\n", __DATE__ " " __TIME__);
    FlashProgAPI* api = m_flashApi_p;
    if (!api) {
        LM_Phapi::ExceptionThrow(ERR_GENERAL, __LINE__, kFile, "Initialization failed");
        return;
    }
    if (!InitBadBlockArrays(api))
        return;
    FlashAlg64::Initialize();
    if (!InitHardware(api))
        return;
    InitMarkSettings(api);
    InitFpgaAndPins();
    if (!InitScheme(api))
        return;
    if (!InitJobSettings(api) || !InitVerifySettings(api) || !InitFreePageSettings(api) ||
        !InitDetectionSettings(api))
        return;
    if (!InitDieTable() || !InitPreProgBuffer(api))
        return;
    InitFastModeRules(api);
    InitExtraIds(api);
}

bool StdNand::InitBadBlockArrays(FlashProgAPI* api)
{
    if (!m_PrimaryBadBlockInfo_p) {
        m_PrimaryBadBlockInfo_p = static_cast<u8*>(api->Malloc(m_DevBlocks));
        if (!m_PrimaryBadBlockInfo_p)
            return Failed(ERR_GENERAL, __LINE__, "No enough memory m_PrimaryBadBlockInfo_p");
        std::memset(m_PrimaryBadBlockInfo_p, 0, m_DevBlocks);
    }
    if (!m_SecondaryBadBlockInfo_p) {
        m_SecondaryBadBlockInfo_p = static_cast<u8*>(api->Malloc(m_DevBlocks));
        if (!m_SecondaryBadBlockInfo_p)
            return Failed(ERR_GENERAL, __LINE__, "No enough memory m_SecondaryBadBlockInfo_p");
        std::memset(m_SecondaryBadBlockInfo_p, 0, m_DevBlocks);
    }
    return true;
}

// The hardware object is made once; its set-up is redone every job since the
// host may hand other register addresses.
bool StdNand::InitHardware(FlashProgAPI* api)
{
    if (!m_hw_p)
        m_hw_p = NANDHardwareAPI::CreateObj();
    if (!m_hw_p || m_hw_p->Initialize(api, m_bCEToggleAdapter != 0) != 0)
        return Failed(ERR_LAYOUT, __LINE__, "NandAPI initialize failed");
    return true;
}

// The mark settings change the engine only when given, so a later job
// without them keeps the last job's values.
void StdNand::InitMarkSettings(FlashProgAPI* api)
{
    u32 v = 0;
    if (api->SFValueGet("BB: max allowed", &v) && v < m_DevBlocks)
        m_BlkBadMax = v;

    bool smallPage16 = m_DataWidth == 16 && m_PageMainSize < 1024;
    v = 0;
    if (api->SFValueGet("BB: mark position", &v) && v < m_PageSpareSize) {
        m_BadBlkmarkOffset = v;
        if (smallPage16) {
            for (u32 i = 0; i < 32; ++i)
                default_BBmark_16bitsmallpage[i] = 0;
            default_BBmark_16bitsmallpage[32] = BBMARK_END;
            if (v < 32)
                default_BBmark_16bitsmallpage[v] = BBMARK_W16_OR;
        }
    }

    m_BBMarkCompMask = m_BBMarkDefMask;
    v = 0;
    if (api->SFValueGet("BB: mark mask", &v) && v != 0xFFFF && m_DataWidth > 8 &&
        !m_bUse8BitBadBlockMarking) {
        m_BBMarkCompMask = static_cast<u16>(v);
        if (smallPage16) {
            for (u32 i = 0; i < BBMARK_16BIT_SMALLPAGE_LEN; ++i) {
                u16 c = default_BBmark_16bitsmallpage[i];
                if (c >= BBMARK_W16_AND && c <= BBMARK_HI8_OR)
                    default_BBmark_16bitsmallpage[i] = MaskedMarkCode(c, m_BBMarkCompMask);
            }
        }
    }

    dbgprintf("m_BlkBadMax = #%d, m_BadBlkmarkOffset = #%d, m_BBMarkCompMask = 0x%X\n",
              static_cast<int>(m_BlkBadMax), static_cast<int>(m_BadBlkmarkOffset),
              static_cast<unsigned>(m_BBMarkCompMask));
    u32 n = (m_devParms_p->reset_flags >> RESET_POLL_DELAY_SHIFT) & RESET_POLL_DELAY_MASK;
    m_uSdelayBusyPoll = n ? 50 * ((1u << n) - 1) : 0;
    dbgprintf("m_uSdelayBusyPoll = #%d(uS)\n", static_cast<int>(m_uSdelayBusyPoll));
}

void StdNand::InitFpgaAndPins()
{
    if (m_hw_p->SpeedUpInstalled()) {
        NAND_API_PARMS parms;
        InitAPIParams(&parms);
        m_hw_p->SetFPGADefaults();
        m_hw_p->SM_InitNandParameters(&parms);
    }
    m_hw_p->InitPins(m_pinCE, m_pinWE, m_pinOE, m_pinALE, m_pinCLE);
}

// The scheme is built by the first job only and then lives for the module's
// life; later jobs neither rebuild nor re-initialise it.
bool StdNand::InitScheme(FlashProgAPI* api)
{
    BadBlockMgr::GetAllBBSchemes();

    if (!m_bb_mgr_p) {
        BadBlockMgr::BB_SCHEME_PARAMS rec;
        rec.dev_blocks = m_DevBlocks;
        rec.img_blocks = m_UserBlocks;
        rec.pages_per_blk = m_PagesPerBlock;
        rec.blk_bad_max = m_BlkBadMax;
        rec.page_size = m_PageMainSize;
        rec.spare_size = m_PageSpareSize;
        rec.api_p = api;
        rec.bus_width = m_devParms_p->data_width;
        rec.die_avail_beg = m_dieAvailBeg;
        rec.die_img_beg = m_dieImgBeg;
        rec.die_avail_end = m_dieAvailEnd;
        rec.die_img_end = m_dieImgEnd;
        rec.dev_avail_size = m_devAvailSize;
        m_bb_mgr_p = BadBlockMgr::Construct(&rec, m_bbSchemeSFName);
        if (m_bb_mgr_p) {
            u32 off = m_bb_mgr_p->GetBadBlockMarkOffset();
            if (off)
                m_BadBlkmarkOffset = off & 0xFF;
            m_bb_mgr_p->Initialize();
            m_bb_mgr_p->NewImageDataNotify();
            m_bSchemeReady = 1;
        }
    }
    if (!m_bSchemeReady)
        return Failed(ERR_GENERAL, __LINE__, "Initialization failed");
    return true;
}

bool StdNand::InitJobSettings(FlashProgAPI* api)
{
    api->JobInfoStringGet(19);

    u32 v = 1;
    api->SFValueGet("Check BB Marker In DataFile", &v);
    m_bCheckBBMarkInData = v ? 1 : 0;

    v = 0;
    api->SFValueGet("Error bits allowed in one page", &v);
    m_errBitsInForce = m_errBitsPerPage = v;
    EvtLog("Error bits allowed in one page=%d", static_cast<int>(v));
    if (v > 16)
        return Failed(ERR_GENERAL, __LINE__,
                      "Error bits allowed in one page exceeds maximum of 16");

    v = 0;
    api->SFValueGet("Force OTP Blank Check", &v);
    m_bForceOTPBlankCheck = v ? 1 : 0;
    if (v)
        dbgprintf("Force OTP Blank Check Enabled \n");

    v = 1;
    api->SFValueGet("Bad block handling type", &v);
    m_bbHandlingType = v;
    if (v == 0)
        dbgprintf("Erase Bad Blocks will be allowed in EraseFullDevice as None BBM selected.\n");

    v = 0;
    api->SFValueGet("Fill00 to Initial BB", &v);
    m_bFill00ToInitialBB = 0;
    if (v) {
        if (api->JobTypeGet() != 1)
            return Failed(ERR_GENERAL, __LINE__,
                          "\"Fill00 to Initial BB\" can only be used in Program Job");
        m_bFill00ToInitialBB = 1;
        dbgprintf(
            "For intial bad blocks, Fill main area of the pages which exist BB mark to "
            "0x00\n");
    }

    for (int i = 0; i < MAX_SOCKET_NUM; ++i)
        m_readBackReg_p[i] = api->HwRegAddrGet(13 + i);
    // The per-socket data path of one-buffer-per-socket pages.
    for (int i = 0; i < MAX_SOCKET_NUM; ++i)
        m_sktDataReg[i] = api->HwRegAddrGet(i);
    m_sktEnableReg = api->HwRegAddrGet(7);
    m_legacyReg = api->HwRegAddrGet(26);
    m_readyBit = 0x40;
    if (m_devParms_p->nand_flags & NAND_CUSTOM_READY) {
        m_readyBit = static_cast<u16>(
            1u << ((m_devParms_p->nand_flags >> NAND_READY_BIT_SHIFT) & NAND_READY_BIT_MASK));
        dbgprintf("Ready Bit status is 0x%X\n", static_cast<unsigned>(m_readyBit));
    }
    return true;
}

bool StdNand::InitVerifySettings(FlashProgAPI* api)
{
    static const char* const kVerifyAfter = "Verify After Programming";
    u32 v = m_bVerifyAfterProg;
    api->SFValueGet(kVerifyAfter, &v);
    EvtLog("%s=%d", kVerifyAfter, static_cast<int>(v));
    if (v > 1) {
        char text[80];
        std::snprintf(text, sizeof text, "Unexpected setting for %s", kVerifyAfter);
        return Failed(ERR_GENERAL, __LINE__, text);
    }
    m_bVerifyAfterProg = static_cast<u8>(v);

    // The level is a percentage of each block's pages; without the setting
    // every page is covered.
    static const char* const kVerifyLevel = "Verify Level";
    v = 100;
    bool found = api->SFValueGet(kVerifyLevel, &v);
    if (found) {
        EvtLog("%s=%d", kVerifyLevel, static_cast<int>(v));
        switch (v) {
        case 100:
            m_verifyStep = 1;
            break;
        case 50:
            m_verifyStep = 2;
            break;
        case 25:
            m_verifyStep = 4;
            break;
        case 10:
            m_verifyStep = 10;
            break;
        default: {
            char text[80];
            std::snprintf(text, sizeof text, "Unexpected setting for %s", kVerifyLevel);
            return Failed(ERR_GENERAL, __LINE__, text);
        }
        }
    } else {
        m_verifyStep = 1;
    }

    if (!m_ffPage_p) {
        m_ffPage_p = static_cast<u8*>(api->Malloc(m_PageBytes));
        if (!m_ffPage_p)
            return Failed(ERR_GENERAL, __LINE__, "No enough memory m_ffPage_p");
    }
    std::memset(m_ffPage_p, 0xFF, m_PageBytes);
    return true;
}

bool StdNand::InitFreePageSettings(FlashProgAPI* api)
{
    u32 v = 0;
    api->SFValueGet("Skip Free Pages", &v);
    m_bSkipFreePages = v ? 1 : 0;
    v = 0;
    api->SFValueGet("Skip Last Free Space", &v);
    m_bSkipLastFreeSpace = v ? 1 : 0;
    if (m_bSkipFreePages || m_bSkipLastFreeSpace) {
        if (m_bSkipFreePages)
            dbgprintf(
                "Within a block, Free Pages which is filled with all 0xFF will skip "
                "programming\n");
        if (m_bSkipLastFreeSpace)
            dbgprintf(
                "Within a block, The last Free spaces which all pages are filled with all "
                "0xFF will skip programming\n");
        // One bit per image page, rounded up to whole bytes.
        u32 bitmapBytes = (m_UserBlocks * m_PagesPerBlock + 7) / 8;
        if (!m_pPageFreeStatus) {
            m_pPageFreeStatus = static_cast<u8*>(api->Malloc(bitmapBytes));
            if (!m_pPageFreeStatus)
                return Failed(ERR_GENERAL, __LINE__, "No enough space for m_pPageFreeStatus");
        }
        if (!m_pBlockLastFreeSpaceBgnPage) {
            m_pBlockLastFreeSpaceBgnPage = static_cast<u16*>(api->Malloc(m_UserBlocks * 2));
            if (!m_pBlockLastFreeSpaceBgnPage)
                return Failed(ERR_GENERAL, __LINE__,
                              "No enough space for m_pBlockLastFreeSpaceBgnPage");
        }
        std::memset(m_pPageFreeStatus, 0, bitmapBytes);
        std::memset(m_pBlockLastFreeSpaceBgnPage, 0xFF, m_UserBlocks * 2);
    }
    return true;
}

bool StdNand::InitDetectionSettings(FlashProgAPI* api)
{
    u32 v = 0;
    api->SFValueGet("bad block detection", &v);
    m_bbDetection = v;
    m_bbMarkStyle = BBMARK_DEFAULT;
    if (v) {
        m_bbMarkStyle = static_cast<u32>(m_bb_mgr_p->BB_QueryStyle());
        EvtLog(
            "WARNNING! Use BBM specified BB mark style, this should normally only be for "
            "RE-PROGRAMMING!\n");
        EvtLog("Please NOT put on programmed chips and blank chips together!\n");
        switch (m_bbMarkStyle) {
        case BBMARK_TABLE:
            EvtLog("BBM Use BBMARK_TABLE BB mark style\n");
            break;
        case BBMARK_PAGECHECK:
            EvtLog("BBM Use BBMARK_PAGECHECK BB mark style\n");
            break;
        case BBMARK_DEFAULT:
            EvtLog("BBM Use BBMARK_DEFAULT BB mark style\n");
            break;
        default:
            return Failed(ERR_GENERAL, __LINE__, "Error: Unknown BB MARK STYLE");
        }
    }

    v = 0;
    api->SFValueGet("forcely close safety ID check", &v);
    m_bNoSafetyIDCheck = v ? 1 : 0;
    if (v)
        EvtLog(
            "safety ID check(what is designed to make sure the chip is properly working while "
            "detect BB) had been forcely closed, NOT recommend!\n");

    v = 0;
    api->SFValueGet("Hardware ECC", &v);
    m_bHardwareECC = v == 1 ? 1 : 0;
    return true;
}

bool StdNand::InitDieTable()
{
    u32 dies = ((m_devParms_p->ctrl_flags >> CTRL_DIES_SHIFT) & CTRL_DIES_MASK) + 1;
    if (m_dieInfo_p && m_dieInfo_p != &m_oneDie) {
        m_dieCount = dies;
    } else {
        if (dies > 1)
            return Failed(ERR_GENERAL, __LINE__, "Error: No die info while die numbers > 1");
        m_oneDie.die_dev_id = m_devParms_p->dev_id;
        m_oneDie.die_ce_pin = m_pinCE;
        m_oneDie.die_first_blk = 0;
        m_oneDie.die_last_blk = m_DevBlocks - 1;
        m_dieInfo_p = &m_oneDie;
        m_dieCount = 1;
    }
    dbgprintf("bad block detection is #%d\n", static_cast<int>(m_bbDetection));
    dbgprintf("StdNand::Initialize DieNumber = #%d\n", static_cast<int>(m_dieCount));
    if (m_devParms_p->ctrl_flags & SUBTRACT_STARTBLK)
        dbgprintf("SUBTRACT_STARTBLK for die block translate = true\n");
    if (m_devParms_p->ctrl_flags & CTRL_FORCE_STD_MODE)
        dbgprintf("Force HVAII to use std mode\n");
    if (m_PageBytes % 4)
        dbgprintf("Warnning, pagesize = #%dB not 4bytes aligned!\n", static_cast<int>(m_PageBytes));
    if (m_bb_mgr_p->BBMDisturbBlankCheck())
        dbgprintf(
            "BBMDisturbBlankCheck return true, Please note it might not work properly "
            "while multi-die supportted!\n");
    return true;
}

bool StdNand::InitPreProgBuffer(FlashProgAPI* api)
{
    int pre = m_bb_mgr_p->GetNumBlocksPreProg();
    if (pre > 0) {
        if (m_preProgBuf_p)
            api->Free(m_preProgBuf_p);
        m_preProgBuf_p = static_cast<u8*>(api->Malloc(static_cast<u32>(pre) + 5));
        if (!m_preProgBuf_p)
            return Failed(ERR_GENERAL, __LINE__, "No enough memory m_preProgBuf_p");
        std::memset(m_preProgBuf_p, 0, static_cast<u32>(pre) + 5);
        dbgprintf("#%d blocks needs to be pre-programmed!\n", pre);
    }
    return true;
}

// Each rule that rules the fast mode out turns it off for the rest of the
// module's life.
void StdNand::InitFastModeRules(FlashProgAPI* api)
{
    EvtLog("While an addressed error report, The address is formatted as:\n");
    EvtLog("BITS[31~12] == block index, BITS[11 ~ 0] == page index with in the block\n");

    if (m_bSkipFreePages || m_bSkipLastFreeSpace) {
        bDisable_VQ = 1;
        EvtLog("Disable VQ as Skip Free Pages enabled.\n");
    }
    u32 progBlocks = m_bb_mgr_p->NumBlocksProgGet();
    for (u32 b = 0; b < progBlocks; ++b) {
        if (api->BlockSelectedGet(1, static_cast<u32>(b + m_SectorOffset)) &&
            QueryExpOnChipECCState(static_cast<int>(b))) {
            bDisable_VQ = 1;
            EvtLog("Disable VQ as On-Chip ECC enabled.\n");
            break;
        }
    }
    if (m_dieCount > 1) {
        bDisable_VQ = 1;
        EvtLog("Disable VQ as Multi-Dies not supported yet\n");
    }
    u32 v = 0;
    if (api->SFValueGet("Disable Velocore", &v) && v) {
        bDisable_VQ = 1;
        EvtLog("Disable VQ as special feature disabled it\n");
    }
    if (IsSupported(ALG_SUPPORT_FAST_PV, nullptr)) {
        EvtLog("WARNNING: Velocore can't fully support checking BB mark within data file\n");
        EvtLog("Velocore can be disabled via speical feature [Disable Velocore]\n");
    }
}

void StdNand::InitExtraIds(FlashProgAPI* api)
{
    u32 v = 0;
    if (api->SFValueGet("extra ID: check extra IDs", &v) && v >= 1 && v <= 10) {
        m_extraIdCount = v;
        char text[256];
        int len = std::snprintf(text, sizeof text, "check #%d extra IDs: ", static_cast<int>(v));
        for (u32 i = 1; i <= m_extraIdCount; ++i) {
            char name[40];
            std::snprintf(name, sizeof name, "extra ID: %dth ID value", static_cast<int>(i));
            u32 id = 0xFFFF;
            api->SFValueGet(name, &id);
            m_extraIds[i - 1] = static_cast<u16>(id);
            if (len >= 0 && static_cast<u32>(len) < sizeof text)
                len += std::snprintf(text + len, sizeof text - len, "_0x%X",
                                     static_cast<unsigned>(m_extraIds[i - 1]));
        }
        EvtLog("%s", text);
    }
}
