// The programmer hardware as the NAND engine sees it: the FPGA between the
// controller and up to four sockets, its pins, the bus cycles it turns
// register accesses into, the page state machine, the fast-mode page RAM with
// its mass-storage loader, and the FPGA self-tests.
//
// Every register is reached through the register bus (platform/RegisterBus.h)
// at an address learnt from the host or fixed by the hardware; nothing here
// makes a pointer out of a register address.
#ifndef HW_NAND_HARDWARE_API_H
#define HW_NAND_HARDWARE_API_H

#include "AlgorithmTypes.h"
#include "ProgAPI.h"
#include "nand_types.h"

// State-machine set-up, filled by the engine.
struct NAND_API_PARMS {
    u32 PageSize;         // page + spare, in bus words
    u32 NumAddrBytes;     // 3, 4 or 5
    u32 DataBusWidth;     // 8 or 16
    u32 WaitStates;       // 0-7
    u8 TwoByteReadCmd;    // 1: read is 0x00, address, 0x30
    u32 uSdelayBusyPoll;  // delay before the busy poll, microseconds
};

// Control-register bit that drives address line A(pin - 160); 0 for a pin
// that is no address line.
u32 GetAdxRegValue(PIN_NAME_E pin);

class NANDHardwareAPI {
public:
    // The object lives in the aligned pool; DeleteObj restores the hardware
    // defaults and hands the block back.
    static NANDHardwareAPI* CreateObj();
    void DeleteObj();

    NANDHardwareAPI();
    virtual ~NANDHardwareAPI();

    // 1 when api is null (nothing else done), else 0.
    int Initialize(FlashProgAPI* api, bool legacy);

    bool SpeedUpInstalled() const { return m_bSpeedUp; }
    bool IsVQSupported() const { return m_vqLevel >= 2; }
    bool IsDUTSpecificCESupported() const { return m_bSpeedUp && m_fpgaRevision >= 5; }

    // Pins.
    void PinSet(PIN_NAME_E pin, PIN_LEVEL_E level);
    void InitPins(PIN_NAME_E ce, PIN_NAME_E we, PIN_NAME_E oe, PIN_NAME_E ale, PIN_NAME_E cle);
    void ExtPinSet(PIN_NAME_E pin, PIN_LEVEL_E level, u8 dutMask);
    void ExtPinEnable(bool on);
    void SetDataPins(u16 value, bool drive);

    // Bus cycles to every enabled socket.
    void SetCLE(bool on);
    void SetALE(bool on);
    void AddrWriteSet(u16* bytes);  // bytes[4]: one address cycle, socket i gets bytes[i]
    void DataWriteBuff8(u8* buf, u32 n);
    void DataWriteBuff16(u16* buf, u32 n);

    // Compares against the gang read; bit i of the result = socket i differs.
    u16 DataCompareBuff8(u8* buf, u32 n);
    u16 DataCompareBuff16(u16* buf, u32 n);
    // Counting forms: a socket fails once more than `allowed` bits differ;
    // out[i] (when out is given) = index where socket i went over | count << 24.
    u16 DataCompareBuff8(u8* buf, u32 n, int allowed, u32* out);
    u16 DataCompareBuff16(u16* buf, u32 n, int allowed, u32* out);

    void RestoreHWDefaults();

    // Passes the report to the host; does not return while a host is set.
    void ExceptionThrow(u32 code, u16 line, const char* file, const char* text);

    // Page state machine.
    int SM_InitNandParameters(NAND_API_PARMS* p);
    void SetFPGADefaults();
    void SM_Clear();
    void SM_SetSwitchMask(int bramMux, int dataInput);
    void SM_ResetSwitchMask();
    void VQ_DataInputSel(int input);
    void VQ_SetBRAM_Mux(int mux);
    void SM_SetNandAddr(u32* addr, bool second);  // addr[5]
    void SM_SetInterleavedVerify(bool on);
    void CopyData2BRAM(u8* src, bool second, u32 n);
    void SM_DataWriteBuff8(u32 count, bool second);
    int SM_DataCompareBuff8(u32 count, bool second, bool modeA);
    u8 SM_ProgData_GetResult();
    u8 SM_VerData_GetResult();
    // counts: 16 sectors x 4 sockets; mainBytes: main area of a page in bytes.
    u32 GetBitErrStatus(u8 (*counts)[4], u16 mainBytes);

    // Fast-mode page RAM and mass-storage stream.
    void SD_MassStorageWaitDone();
    void SD_MassStorageLoad(int sectors);
    void SD_MassStorageLoad(bool half);
    void SD_MassStorageSetNumPages(int n);
    void VQ_MassStorageSetBRAMAddr(u32 byteAddr);
    void VQ_MassStorageSetAddrWrapMode(int on);
    int VQ_MassStorageGetCurrentBRAMBuffer();
    void VQ_StartOp(AlgorithmTypes::DEV_OP_E op, u32 count, u32 byteAddr, bool modeA,
                    bool setCounts, bool second);
    void VQ_CopyBRAMBuffer(u8* dst, u32 nBytes, u32 byteAddr, bool setCounts);
    void VQ_Reset();

    // Self-tests (run by Initialize on speed-up hardware).
    void FPGARegisterTest();
    void FPGATest_BRAM();

    // What the engine reads back.
    RegAddr GangPortAddrGet() const { return m_gangPort; }
    RegAddr SingleSktPortAddrGet() const { return m_singleSktPort; }
    RegAddr ControlAddrGet() const { return m_ctrlReg; }
    u32 AleBitGet() const { return m_aleBit; }
    u32 CleBitGet() const { return m_cleBit; }
    u16 FPGAVersionGet() const { return m_fpgaVersion; }
    u8 FPGARevisionGet() const { return m_fpgaRevision; }
    u8 VQLevelGet() const { return m_vqLevel; }
    u8 DataBusWidthGet() const { return m_dataBusWidth; }
    bool LegacyModeGet() const { return m_bLegacy; }
    bool HasBitErrRecordQueue() const { return m_fpgaVersion == FPGA_ACCEL_ERRBITS; }
    u8 ErrBitsAllowedPerSectorGet() const { return m_errBitsAllowedPerSector; }
    u8 SectorStructGet() const { return m_sectorStruct; }
    // Socket i's count in a bit-error summary: a byte per socket on the FPGA
    // with the record queue, a nibble per socket (socket 0 in bits 0-3) on
    // the others; the simulated FPGA writes the same layout. A full field
    // may stand for more errors than it holds: it reads ERR_COUNT_FULL,
    // which is over every allowance.
    static constexpr u32 ERR_COUNT_FULL = 0xFF;
    u32 BitErrCount(u32 summary, int i) const
    {
        const u32 field = HasBitErrRecordQueue() ? 0xFF : 0xF;
        const u32 shift = HasBitErrRecordQueue() ? 8 * i : 4 * i;
        const u32 n = (summary >> shift) & field;
        return n == field ? ERR_COUNT_FULL : n;
    }

    // FPGA versions with a set-up of their own.
    static constexpr u16 FPGA_STD_MIN = 8;
    static constexpr u16 FPGA_STD_MAX = 0xFFF;
    static constexpr u16 FPGA_NANDX16_TSOP = 0xF019;
    static constexpr u16 FPGA_ACCEL_A = 0xF110;
    static constexpr u16 FPGA_ACCEL_B = 0xF111;
    static constexpr u16 FPGA_VQ = 0xF112;
    static constexpr u16 FPGA_ACCEL_ERRBITS = 0xF116;

    // Fixed registers of the fast-mode FPGA.
    static constexpr RegAddr MS_CTRL_REG = 0xFA800218;
    static constexpr RegAddr VQ_COUNT_REG_A = 0xFA800228;
    static constexpr RegAddr VQ_COUNT_REG_B = 0xFA800240;
    static constexpr RegAddr VQ_BRAM_WINDOW = 0xFA824000;
    static constexpr u32 VQ_BRAM_SIZE = 0x4800;

private:
    NANDHardwareAPI(const NANDHardwareAPI&) = delete;
    NANDHardwareAPI& operator=(const NANDHardwareAPI&) = delete;

    void RegisterMapSet();
    void VersionApply(u32 versionReg);
    void Fail(u32 code, u16 line, const char* text);  // through the host
    void SetBits32(RegAddr a, u32 bits);
    void ClearBits32(RegAddr a, u32 bits);
    void SetBits16(RegAddr a, u16 bits);
    void ClearBits16(RegAddr a, u16 bits);
    void RunLoad(u32 count, bool second);
    u8 RunResultWait(u32 polls, const char* who);
    bool MassStorageBusy();
    RegAddr SecondBufferGet() const;
    template <typename T>
    u16 CompareCounting(const T* buf, u32 n, int allowed, u32* out, u16 bitsMask);

    // Ports and host-selected registers.
    RegAddr m_singleSktPort;
    RegAddr m_gangPort;
    RegAddr m_compareReg;
    RegAddr m_ctrlReg;           // selector 4, 32 bits
    RegAddr m_sktDataReg[4];     // selectors 0-3, 16 bits
    RegAddr m_readBackReg[4];    // selectors 13-16, 16 bits
    RegAddr m_sktEnableReg;      // selector 7, 16 bits
    RegAddr m_legacyReg;         // selector 26, 16 bits
    RegAddr m_sel21Reg;          // 16 bits
    RegAddr m_sel8Reg;           // 32 bits
    RegAddr m_sel9Reg;           // 16 bits
    RegAddr m_sktModeReg;        // selector 5, 16 bits

    // State machine, buffers, bit errors and mass storage (all 32 bits).
    RegAddr m_SM_CTRL_REG;
    RegAddr m_SM_CONFIG_REG;
    RegAddr m_SM_COUNT_REG;
    RegAddr m_SM_COMP_Q_REG;
    RegAddr m_SM_SWITCH_MASK_REG[3];
    RegAddr m_strobeRouteReg;
    RegAddr m_bitErrSumReg;
    RegAddr m_extPinReg;
    RegAddr m_SM_BUSYWAIT_REG;
    RegAddr m_SM_START_ADDR_REG;
    RegAddr m_msBufAddrReg;
    RegAddr m_FPGA_BRAM_p;
    RegAddr m_addrSetReg;
    RegAddr m_FPGA_BRAM3_p;
    RegAddr m_bitErrRecReg;

    // Prepared for the state machine.
    u32 m_switchMask[3];
    u32 m_secondBufOffset;
    u32 m_secondBufAddr;

    u32 m_aleBit;
    u32 m_cleBit;

    FlashProgAPI* m_api;

    PIN_NAME_E m_pinCE;
    PIN_NAME_E m_pinWE;
    PIN_NAME_E m_pinOE;
    PIN_NAME_E m_pinALE;
    PIN_NAME_E m_pinCLE;

    u16 m_fpgaVersion;
    u8 m_fpgaRevision;
    u8 m_vqLevel;
    u8 m_dataBusWidth;
    bool m_bLegacy;
    bool m_bSpeedUp;
    u8 m_errBitsAllowedPerSector;
    u8 m_sectorStruct;

    // Register-test patterns; they advance with every round for the life of
    // the module, so no two tests write the same values.
    static u16 s_regTestPattern[11];
};

#endif
