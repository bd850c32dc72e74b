// Power-up with the supplies in the device's order, the ID checks, and
// power-down with the bad-block consistency check.
#include <cstdio>
#include <cstring>

#include "engine/StdNand.h"
#include "frame/LM_Phapi.h"
#include "hw/NANDHardwareAPI.h"
#include "platform/Ose.h"
#include "platform/Runtime.h"

namespace {

const PIN_NAME_E kPinA19 = static_cast<PIN_NAME_E>(179);

// Adapters whose A19 line is wired to something other than the device, so
// power-up must leave pin 179 alone. No adapter this module knows is one.
const u32 kKeepA19Adapters[] = {0};

bool AdapterKeepsA19(u32 adapter)
{
    for (u32 code : kKeepA19Adapters)
        if (code != 0 && code == adapter)
            return true;
    return false;
}

}  // namespace

void StdNand::InitAPIParams(NAND_API_PARMS* parms)
{
    std::memset(parms, 0, sizeof *parms);
    parms->PageSize = m_PageMainSize + m_PageSpareSize;
    parms->DataBusWidth = m_DataWidth;
    parms->WaitStates = m_smWaitStates;
    parms->TwoByteReadCmd = LargePage() ? 1 : 0;
    parms->uSdelayBusyPoll = m_uSdelayBusyPoll;
    parms->NumAddrBytes = AddrCycleCount();
    if (m_AleStyle > 7)
        Fail(ERR_LAYOUT, __LINE__, "m_AleStyle invalid");
}

void StdNand::PowerUp()
{
    dbgprintf("StdNand::PowerUp\n");
    if (!m_bSchemeReady || !m_hw_p)
        return Fail(ERR_GENERAL, __LINE__, "Initialization failed");
    SetUpPrePowerUp();
    FlashProgAPI* api = m_flashApi_p;
    if (m_devParms_p->ctrl_flags & CTRL_SUPPLY_C_FIRST) {
        api->SupplyCSet(m_devParms_p->supply_c, 0);
        api->SupplyASet(m_devParms_p->supply_a, 0);
    } else {
        api->SupplyASet(m_devParms_p->supply_a, 0);
        api->SupplyCSet(m_devParms_p->supply_c, 0);
    }
    api->SupplyBSet(m_devParms_p->supply_b, 1);
    SetUpPostPowerUp();
    m_vqStreamPos = ~0ull;
}

int StdNand::SetUpPrePowerUp()
{
    dbgprintf("StdNand::SetUpPrePowerUp\n");
    m_engineDisabledDuts = 0;
    m_firstCallFlags = 0xFF;
    m_chipECC = 0xF0;
    for (u32& budget : m_blkErrBudget)
        budget = ~0u;
    std::memset(m_PrimaryBadBlockInfo_p, 0, m_DevBlocks);
    std::memset(m_SecondaryBadBlockInfo_p, 0, m_DevBlocks);

    if (m_hw_p->SpeedUpInstalled()) {
        NAND_API_PARMS parms;
        InitAPIParams(&parms);
        m_hw_p->SetFPGADefaults();
        m_hw_p->SM_InitNandParameters(&parms);
    }
    m_hw_p->InitPins(m_pinCE, m_pinWE, m_pinOE, m_pinALE, m_pinCLE);

    FlashProgAPI* api = m_flashApi_p;
    if (api->IsPinSupported(m_pinSE))
        api->PinLevelSet(m_pinSE, PIN_LOW, 0, 0);
    api->PinLevelSet(PIN_WP, PIN_LOW, 0, 0);
    if (!AdapterKeepsA19(m_devParms_p->adapter_num))
        api->PinLevelSet(kPinA19, PIN_LOW, 0, 0);
    CeHigh();
    return 0;
}

int StdNand::SetUpPostPowerUp()
{
    dbgprintf("StdNand::SetUpPostPowerUp\n");
    IdleLoop(10000);
    FlashProgAPI* api = m_flashApi_p;
    SwitchToDie(0, nullptr);
    api->PinLevelSet(PIN_WP, PIN_HIGH, 0, 0);
    if (!AdapterKeepsA19(m_devParms_p->adapter_num))
        api->PinLevelSet(kPinA19, PIN_LOW, 0, 0);
    CeHigh();
    api->PowerStateSet(1);
    ose::delay(10);

    if (ResetDevice()) {
        Fail(ERR_GENERAL, __LINE__, "Unknown error calling ResetDie");
        return 1;
    }
    // Failing sockets are reported and dropped by the host on the way.
    if (!m_bNoSafetyIDCheck)
        IDCheckLoop(256);
    if (BadBlockMemUpdate(m_PrimaryBadBlockInfo_p)) {
        Fail(ERR_GENERAL, __LINE__, "Unknown error calling BadBlockMemUpdate");
        return 1;
    }
    ReportBadBlocksToScheme(true);
    if (ResetDevice()) {
        Fail(ERR_GENERAL, __LINE__, "Unknown error calling ResetDie");
        return 1;
    }
    PreProgVeriBlocksFlagRestore();
    return 0;
}

void StdNand::PreProgVeriBlocksFlagRestore()
{
    int n = m_bb_mgr_p->GetNumBlocksPreProg();
    bool edited = false;
    for (int i = 0; i < n && m_preProgBuf_p; ++i) {
        u32 scratch[MAX_SOCKET_NUM] = {0, 0, 0, 0};
        u32 e = static_cast<u32>(m_bb_mgr_p->GetPreProgBlock(static_cast<u32>(i), scratch));
        if (e < m_UserBlocks && m_preProgBuf_p[i]) {
            m_flashApi_p->BlockSelectSet(1, e, 1);
            m_preProgBuf_p[i] = 0;
            edited = true;
        }
    }
    if (edited)
        m_flashApi_p->BlockSelectCommit();
}

void StdNand::ReadIdCommand()
{
    CeLow();
    if (m_devParms_p->ctrl_flags & CTRL_REPEAT_CMD) {
        CmdCycle(0x90);
        m_hw_p->SetALE(true);
        GangWrite(0x00);
        m_hw_p->SetALE(false);
        CompareDataSet(m_devParms_p->mfr_id);
    }
    CmdCycle(0x90);
    m_hw_p->SetALE(true);
    GangWrite(0x00);
    m_hw_p->SetALE(false);
    CompareDataSet(m_devParms_p->mfr_id);
    CompareMaskSet(m_BBMarkDefMask);
}

void StdNand::ReadIdCompare(u16* firstBad, u16* secondBad)
{
    // Both ID bytes are read on every socket: a socket that fails the first
    // must not keep the others from having their second byte checked, and
    // the extra ID words that follow come in the device's own order.
    u16 active = static_cast<u16>(ActiveMask());
    *firstBad = GangRead() & active;
    CompareDataSet(m_devParms_p->dev_id);
    *secondBad = GangRead() & active & static_cast<u16>(~*firstBad);
}

void StdNand::SocketListAppend(char* text, u32 size, u16 mask)
{
    for (int i = MAX_SOCKET_NUM - 1; i >= 0; --i) {
        if (mask & (1u << i)) {
            std::size_t len = std::strlen(text);
            std::snprintf(text + len, size - len, "%d, ", MAX_SOCKET_NUM - i);
        }
    }
}

bool StdNand::IDCheck()
{
    dbgprintf("StdNand::IDCheck()\n");
    if (!m_bSchemeReady || !m_hw_p) {
        Fail(ERR_GENERAL, __LINE__, "Initialization failed");
        return false;
    }
    SwitchToDie(0, nullptr);
    bool ok = true;
    for (u32 die = 0; die < m_dieCount && ok; ++die) {
        SwitchToDie(die, nullptr);
        ReadIdCommand();
        u16 first, second;
        ReadIdCompare(&first, &second);
        if (first && !MisCompare(IDCHECK, static_cast<u8>(first), 0, m_devParms_p->mfr_id)) {
            ok = false;
            break;
        }
        if (second && !MisCompare(IDCHECK, static_cast<u8>(second), 0, m_devParms_p->dev_id))
            return false;
        for (u32 j = 0; j < m_extraIdCount; ++j) {
            CompareDataSet(m_extraIds[j]);
            u16 bad = GangRead() & static_cast<u16>(ActiveMask());
            if (bad && !MisCompare(IDCHECK, static_cast<u8>(bad), 0xED00 + j, m_extraIds[j]))
                return false;
        }
    }
    bool resetFailed = ResetDevice();
    return ok && !resetFailed;
}

bool StdNand::IDCheckLoop(int count)
{
    EvtLog("StdNand::IDCheckLoop: count = %d", count);
    SwitchToDie(0, nullptr);
    CompareMaskSet(m_BBMarkDefMask);
    bool stopped = false;
    for (u32 die = 0; die < m_dieCount && !stopped; ++die) {
        SwitchToDie(die, nullptr);
        for (int round = 0; round < count && !stopped; ++round) {
            CeLow();
            ReadIdCommand();
            m_hw_p->SetDataPins((round & 1) ? 0 : 0xFFFF, true);
            u16 bad[2];
            ReadIdCompare(&bad[0], &bad[1]);
            const u16 expected[2] = {m_devParms_p->mfr_id, m_devParms_p->dev_id};
            for (int k = 0; k < 2 && !stopped; ++k) {
                if (!bad[k])
                    continue;
                bool left = MisCompare(IDCHECK, static_cast<u8>(bad[k]), 0, expected[k]);
                char text[128] = "StdNand::IDCheckLoop(): failed on socket(s): ";
                SocketListAppend(text, sizeof text, bad[k]);
                EvtLog("%s", text);
                if (!left)
                    stopped = true;
            }
            if (!stopped && (m_devParms_p->reset_flags & RESET_AFTER_ID_LOOP) && ResetDie())
                stopped = true;
            CeHigh();
        }
    }
    if (stopped) {
        ResetDevice();
        return false;
    }
    CeHigh();
    return !ResetDevice();
}

void StdNand::PowerDown()
{
    dbgprintf("StdNand::PowerDown()\n");
    if (!m_bSchemeReady || !m_hw_p)
        return Fail(ERR_GENERAL, __LINE__, "Initialization failed");
    FlashProgAPI* api = m_flashApi_p;
    SwitchToDie(0, nullptr);
    ResetDevice();

    u8 failMask = 0;
    if (m_bCheckBBMarkInData && !api->SysEvtChk() &&
        BadBlockMemUpdate(m_SecondaryBadBlockInfo_p) == 0) {
        if (m_blocksToMarkResult == 1 || (m_blocksToMarkResult != 2 && m_bReadRan))
            AddNewBadBlocksToTable(m_SecondaryBadBlockInfo_p);
        m_bReadRan = 0;
        u8 active = static_cast<u8>(ActiveMask());
        for (u32 b = 0; b < m_DevBlocks; ++b) {
            u8 was = m_PrimaryBadBlockInfo_p[b];
            u8 now = m_SecondaryBadBlockInfo_p[b];
            u8 d = static_cast<u8>((was ^ now) & active);
            if (d) {
                EvtLog("Inconsistent Bad Block Info: Block %d was 0x%X, now it's 0x%X\n",
                       static_cast<int>(b), static_cast<unsigned>(was), static_cast<unsigned>(now));
                failMask |= d;
            }
        }
    }
    if (failMask)
        MisCompare(READ, failMask, 0, 0);

    std::memset(m_PrimaryBadBlockInfo_p, 0, m_DevBlocks);
    std::memset(m_SecondaryBadBlockInfo_p, 0, m_DevBlocks);
    delete[] m_savedBadBlockInfo_p;
    m_savedBadBlockInfo_p = nullptr;
    if (m_ffPage_p)
        std::memset(m_ffPage_p, 0xFF, m_PageBytes);
    m_bb_mgr_p->CleanUpGetBlocksToMarkBad(m_markCounts_p, m_markLists_p);

    CeHigh();
    api->PinLevelSet(PIN_WP, PIN_LOW, 0, 0);
    IdleLoop(1000);
    api->PowerStateSet(0);
    api->SupplyASet(0, 0);
    api->SupplyBSet(0, 0);
    api->SupplyCSet(0, 1);
    if (m_hw_p->SpeedUpInstalled())
        m_hw_p->VQ_Reset();
}
