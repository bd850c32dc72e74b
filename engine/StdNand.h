// StdNand: the generic parallel-NAND programming engine, and the algorithm
// object the host drives. It gangs up to four sockets: commands and data go
// to every enabled socket at once, addresses carry one byte per socket in
// the same strobe, and a socket that fails is reported to the host and left
// behind while the others go on.
#ifndef ENGINE_STD_NAND_H
#define ENGINE_STD_NAND_H

#include <cstddef>

#include "DevParms.h"
#include "FlashAlg64"
#include "bbm/BadBlockMgr.h"
#include "nand_types.h"

class NANDHardwareAPI;
struct NAND_API_PARMS;

// One OTP page of a device: the image sector that holds its data, the
// logical block and page that address it, and its column.
struct NAND_OTP_Record {
    u32 sector;
    u32 block;
    u32 page;
    u32 column;
};

// A device's OTP area, reached by a vendor command sequence; part of the
// device definition.
struct NAND_OTP_Info {
    s32 otpCount;
    u8 otpEntryLen;
    u8 otpEntryCmds[14];
    u8 otpFlags;          // bit 0: confirm after the address; bit 1: exit after the data
    u8 otpConfirmCmd;
    u8 otpExitCmd;
    u8 otpReserved[14];
    const NAND_OTP_Record* otpRecords;
};
enum : u8 { OTP_FLAG_CONFIRM = 0x01, OTP_FLAG_EXIT = 0x02 };

// The fast combined program-and-verify mode is off for the rest of the
// module's life once a job's settings rule it out.
extern u8 bDisable_VQ;

// Mark pattern for 16-bit small-page devices: the whole first spare word.
// Initialize rewrites it when the job moves the mark or narrows its mask.
constexpr u32 BBMARK_16BIT_SMALLPAGE_LEN = 33;
extern u16 default_BBmark_16bitsmallpage[BBMARK_16BIT_SMALLPAGE_LEN];

class StdNand : public FlashAlg64 {
public:
    // Builds the engine in the module's aligned buffer pool; null when the
    // pool has no room. The forms differ in what the device definition
    // brings along.
    static StdNand* CreateObj(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sectors,
                              StdNandParamsPins* params, u32 dieAvailBeg, u32 dieImgBeg,
                              u32 dieAvailEnd, u32 dieImgEnd, u32 devAvailSize,
                              bool use8BitMark);
    // A device with an OTP area.
    static StdNand* CreateObj(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sectors,
                              StdNandParamsPins* params, u32 dieAvailBeg, u32 dieImgBeg,
                              u32 dieAvailEnd, u32 dieImgEnd, u32 devAvailSize,
                              bool use8BitMark, NAND_OTP_Info* otp);
    // A device of several dies (the OTP area may be null).
    static StdNand* CreateObj(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sectors,
                              StdNandParamsPins* params, u32 dieAvailBeg, u32 dieImgBeg,
                              u32 dieAvailEnd, u32 dieImgEnd, u32 devAvailSize, bool use8BitMark,
                              NAND_OTP_Info* otp, NandDieInfo* dies);
    // A 64-bit device description: sector groups (used where `sectors` is
    // null), 64-bit parameters, the algorithm kind, and limits beyond 4 GiB.
    static StdNand* CreateObj(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sectors,
                              DEVSECTORGROUPS* groups, DEVPARMS_64* parms64, ALGO_TYPE_E type,
                              StdNandParamsPins* params, u64 dieAvailBeg, u64 dieImgBeg,
                              u64 dieAvailEnd, u64 dieImgEnd, u64 devAvailSize, bool use8BitMark,
                              NAND_OTP_Info* otp, NandDieInfo* dies);
    // The older record without pins: only on a chip-enable-toggle adapter
    // (else error 552 and null).
    static StdNand* CreateObj(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sectors,
                              StdNandParams* params, u32 dieAvailBeg, u32 dieImgBeg,
                              u32 dieAvailEnd, u32 dieImgEnd, u32 devAvailSize, bool use8BitMark);

    StdNand(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sectors, StdNandParamsPins* params,
            u32 dieAvailBeg, u32 dieImgBeg, u32 dieAvailEnd, u32 dieImgEnd, u32 devAvailSize,
            bool use8BitMark);
    StdNand(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sectors, StdNandParamsPins* params,
            u32 dieAvailBeg, u32 dieImgBeg, u32 dieAvailEnd, u32 dieImgEnd, u32 devAvailSize,
            bool use8BitMark, NAND_OTP_Info* otp);
    StdNand(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sectors, StdNandParamsPins* params,
            u32 dieAvailBeg, u32 dieImgBeg, u32 dieAvailEnd, u32 dieImgEnd, u32 devAvailSize,
            bool use8BitMark, NAND_OTP_Info* otp, NandDieInfo* dies);
    StdNand(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sectors, DEVSECTORGROUPS* groups,
            DEVPARMS_64* parms64, ALGO_TYPE_E type, const StdNandParamsPins& params,
            u64 dieAvailBeg, u64 dieImgBeg, u64 dieAvailEnd, u64 dieImgEnd, u64 devAvailSize,
            bool use8BitMark, NAND_OTP_Info* otp, NandDieInfo* dies);
    // Reports 552 unless the adapter switches chip enable through the
    // control register.
    StdNand(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sectors, StdNandParams* params,
            u32 dieAvailBeg, u32 dieImgBeg, u32 dieAvailEnd, u32 dieImgEnd, u32 devAvailSize,
            bool use8BitMark);
    ~StdNand() override;

    StdNand(const StdNand&) = delete;
    StdNand& operator=(const StdNand&) = delete;

    // ---- algorithm view ----
    void Initialize() override;
    ALGO_TYPE_E AlgoTypeGet() override;
    void PowerUp() override;
    void PowerDown() override;
    bool IDCheck() override;
    int BlankCheck() override;
    int Erase() override;
    int Protect() override;

    // ---- image-paging view ----
    using FlashAlg64::Program;
    using FlashAlg64::Read;
    using FlashAlg64::Verify;
    int Program(ImagePageInfo& img) override;
    int Verify(ImagePageInfo& img) override;
    int VerifySecProt() override;
    int Read(ImagePageInfo& img) override;
    bool IsSupported(ALG_SUPPORT_QUERY_E query, void** out) override;
    int ReadSecProt() override;

    // ---- engine operations the device families may replace ----
    using FlashAlg64::EraseBlock;
    virtual int SetUpPrePowerUp();
    virtual int SetUpPostPowerUp();
    // Status of the last page program; 0 or OP_PROG_FAIL.
    virtual int ProgStatusCheck();
    virtual int GetProgResult(u32 blk, u32* phys, u32 page);
    virtual int EraseBlock(u32 blk, u32* phys, u32* die);
    virtual int ProgramBlock_Std(ImagePageInfo& img, u32 blk, u32* phys);
    virtual int ProgramBlock_SM(ImagePageInfo& img, u32 blk, u32* phys);
    virtual int VerifyBlock_Std(ImagePageInfo& img, u32 blk, u32* phys);
    virtual int VerifyBlock_SM(ImagePageInfo& img, u32 blk, u32* phys);
    virtual int PreProgVeriBlocks();
    virtual void PreProgVeriBlocksFlagRestore();
    virtual int BlankCheckOTP();
    virtual int ProgramOTP(ImagePageInfo& img);
    virtual int VerifyOTP(ImagePageInfo& img);
    virtual int ReadOTP(ImagePageInfo& img);
    // physBlk and die may be null; without physBlk nothing is translated.
    virtual int BlockNumTranslate(u32 blk, u32* physBlk, u32* dieBlk, u32* die);
    // true = the operation may go on (a socket is left).
    virtual bool MisCompare(DEV_OP_E op, u8 dutMask, u32 addr, u16 data);
    virtual bool CheckDieExist(u32 die, u32* dies);
    virtual bool SwitchToDie(u32 die, u32* dies);
    virtual int GetBBMarkPages(int blk);
    virtual int GetRealBBMarkPage(int blk, int j);

    // ---- program, verify, erase, blank check on the plain path ----
    int Program_Std(ImagePageInfo& img);
    int Verify_Std(ImagePageInfo& img);
    int EraseFullDevice();
    int EraseUsingBBM();
    int BlankCheck_Std();
    u8 CheckDutlife(BadBlockMgr::DATA_MODE_E mode, u8** data);
    int CheckBlockFreePages(ImagePageInfo& img, u32 blk);
    bool SkipPageAsFree(u32 blk, u32 page);
    int CheckPageFree(u8* data, u32 blk, u32 page, u16 words);
    void PageProgramSet(u8** data, u32 words);
    int PageVerifyGang(u32 blk, u32 page, u8* data, u32 words);
    int PageVerifySet(u32 blk, u32 page, u8** data, u32 words);
    u16 ProcessVerifyBitFail(u32 blk, u32 page, u16 mask, int* counts);
    // A page's words and data from the scheme, and the sockets that take it:
    // 0xF = every active socket, 0 = none, else the mask. Sockets in
    // m_outsideDuts never take it.
    u8 PageDataFetch(ImagePageInfo& img, u32 blk, u32 page, BadBlockMgr::DATA_MODE_E& mode,
                     u8** data, u32& words);
    // The blank check's own window; with a scheme that looks at the blocks
    // it gets a two-page buffer (returned in *buffer, null otherwise).
    // false = no memory (error reported).
    bool BlankCheckWindowInit(ImagePageInfo& window, u8** buffer);
    // Points the blank check's window at block b and answers which sockets
    // the scheme still gives its first page (as CheckDutlife, low nibble).
    u8 BlankCheckBlockLife(ImagePageInfo& window, u32 b);

    // ---- state-machine path ----
    int Program_SM(ImagePageInfo& img);
    int Verify_SM(ImagePageInfo& img);
    int BlankCheck_SM();

    // ---- fast combined program-and-verify path ----
    int PV_VQ(ImagePageInfo& img, DEV_OP_E op);
    int VQ_Seek(u64 pos, int& loadedUpTo, int& neededUpTo, int& spare, u32& pageAddr);
    int CreatePseudoImagePageInfo(ImagePageInfo& w, int blk, int page);
    void DestroyPseudoImagePageInfo(ImagePageInfo& w);

    // ---- addressing, sockets and waits ----
    static u32 DeviceAddrCompute(u32 blk, u32 page) { return blk << 12 | page; }
    void GenerateDevAddr(u32 physBlk[MAX_SOCKET_NUM], u32 page, u32 out[5]);
    // 0 done, 1 a time-out left no socket.
    int BlkAddSet(u8 cmd, bool repeat, u32 blk, u32 dieBlk[MAX_SOCKET_NUM], u32 page, int polls,
                  bool rowOnly);
    int BlkAddSet(u8 cmd, bool repeat, u32 blk, u32 page, int polls, bool rowOnly);
    int BusyWait(int polls, DEV_OP_E op, u32 addr, bool report);
    bool SetDutsState(u32 wanted);
    void DisableAllDutsExcept(int dut, bool off[MAX_SOCKET_NUM]);
    void EnableDutsExcept(int dut, bool off[MAX_SOCKET_NUM]);
    bool ResetDevice();
    bool ResetDie();
    // 0 programmed, 1 stopped by the host, 2 the address phase timed out.
    int PageProgramDut(int dut, u32 blk, u32 dieBlk[MAX_SOCKET_NUM], u32 page, u8* data,
                       u32 words);
    // The data phase of a page program, one buffer to every enabled socket.
    void PageProgramGang(u8* data, u32 words);
    void GetDutsValue(u16 out[MAX_SOCKET_NUM]);
    static int GetSocketEnumFromWord(u32 n) { return n <= 4 ? static_cast<int>(n) : 0; }
    // Sockets (active ones) whose block lies outside the device; such a
    // socket must be left out of the block rather than addressed, since the
    // row arithmetic would wrap onto another block.
    u8 BlocksOutsideDevice(const u32 physBlk[MAX_SOCKET_NUM], u32 blk);

    // ---- power-up, ID check, power-down ----
    void InitAPIParams(NAND_API_PARMS* parms);
    bool IDCheckLoop(int count);

    // ---- bad-block marks ----
    // 0 done, 1 failed.
    int BadBlockMemUpdate(u8* info);
    // The steps of BadBlockMemUpdate, one per mark-reading style.
    int BBMarkTableRead();
    int BBMarkPageCheck();
    int BBMarkSchemeResult(u8* info, bool& defaultScan);
    int BBMarkDefaultScan(u8* info);
    int BBMarkPageRead(u32 b, u32 dieBlk[MAX_SOCKET_NUM], u32 page, u32 column, u16 readMask,
                       u16* judge, u16& bad);
    void BBMarkZeroFill(u32 b, u16 badSet, int np);
    u16 SpecialBBmarkCompare(u16* codes);
    void CheckImageBadBlkmark(u32 words, u8** data, BadBlockMgr::DATA_MODE_E mode, u32 blk,
                              u32 page, u16* codes);
    void AddNewBadBlocksToTable(u8* info);
    bool IsBlockBad(u32 dut, u32 blk);

    // ---- writing into bad blocks ----
    void WriteNewBadBlocks();
    void FillBadBlock();
    void MarkBadBlock();
    void SetBadBlockMarks();

    // ---- small operations ----
    void SetChipECC(u8 state) { m_chipECC = state; }
    u8 QueryExpOnChipECCState(int blk);
    static u32 GetNum512bPages(u32 n) { return (n + 511) / 512; }

    // The engine's module-wide state (fast-mode veto, the free-page check's
    // last block, the 16-bit small-page mark pattern) as a fresh load has
    // it. The real loader starts every load with fresh statics; a loader
    // that reloads the module inside one process calls this first.
    static void ModuleStaticsReset();

    // What the host's last job left in the engine, for the host-side tools.
    BadBlockMgr* SchemeGet() const { return m_bb_mgr_p; }
    const u8* PrimaryBadBlockInfoGet() const { return m_PrimaryBadBlockInfo_p; }
    u32 DevBlocksGet() const { return m_DevBlocks; }

protected:
    // The fast path's pass runs as steps of its own (StdNand_VQ.cpp).
    friend class VqPass;

    void CtorInit();
    // The steps of Initialize; false = an error was reported, stop there.
    bool InitBadBlockArrays(FlashProgAPI* api);
    bool InitHardware(FlashProgAPI* api);
    void InitMarkSettings(FlashProgAPI* api);
    void InitFpgaAndPins();
    bool InitScheme(FlashProgAPI* api);
    bool InitJobSettings(FlashProgAPI* api);
    bool InitVerifySettings(FlashProgAPI* api);
    bool InitFreePageSettings(FlashProgAPI* api);
    bool InitDetectionSettings(FlashProgAPI* api);
    bool InitDieTable();
    bool InitPreProgBuffer(FlashProgAPI* api);
    void InitFastModeRules(FlashProgAPI* api);
    void InitExtraIds(FlashProgAPI* api);

    // The block whose free pages were found last; for the module's life.
    static u32 s_lastCheckedBlk;

    // Bus cycles to every enabled socket.
    void CmdCycle(u8 cmd);
    void CeHigh();
    void CeLow();
    void CePulse();  // high, then low
    // The waits of the engine are counted rounds, not timed.
    static void IdleLoop(u32 rounds);
    u16 GangRead();
    void GangWrite(u16 v);
    void CompareDataSet(u16 v);
    void CompareMaskSet(u16 v);
    u16 CompareMaskGet();
    // One address cycle, socket i gets bytes[i].
    void AddrCycle(u16 bytes[MAX_SOCKET_NUM]);
    // Address cycles of every socket from the first cycle on.
    void AddrCyclesWrite(u32 dieBlk[MAX_SOCKET_NUM], u32 page, u32 column, bool rowOnly);
    u32 AddrCycleCount() const;
    bool LargePage() const;

    // READ ID: mismatch masks of the two ID bytes. The second byte is
    // compared on every socket that passed the first.
    void ReadIdCommand();
    void ReadIdCompare(u16* firstBad, u16* secondBad);
    // The safety ID read of the mark scan; false = no socket left.
    bool SafetyIdRead(u32 blk);
    void SocketListAppend(char* text, u32 size, u16 mask);

    void ReportBadBlocksToScheme(bool withMarkList);
    // One OTP operation over the records: 0 program, 1 read, 2 verify,
    // 3 blank check.
    int OtpRun(int kind, ImagePageInfo* img);
    // The status poll of a program: 0 or the failing sockets.
    u16 ProgStatusPoll(bool delayFirst);
    // Reads page `page` into the devices' registers on every socket; 0 or 2.
    int ReadPageCommand(u32 blk, u32* phys, u32 page);
    bool PlainPath() const;
    // One page of the scheme-driven styles read up to its data phase.
    bool ReadPageForScheme(u32 blk, u32* dieBlk, u32 page, bool table);

    u32 DieCount() const;
    // Image address and size of image sector `sector`, from the sector table
    // or else the sector-group table; false (both 0) when neither has it.
    bool SectorRange(u32 sector, u64& addr, u64& size) const;

    // State-machine and fast paths (StdNand_SM.cpp, StdNand_VQ.cpp).
    // The image bad-block mark check of a page about to be programmed.
    void ImageBBMarkCheck(u32 words, u8** data, BadBlockMgr::DATA_MODE_E mode, u32 blk, u32 page);
    // A per-socket page programmed by the processor between state-machine
    // runs, its status checked (and read back when the runs verify); 0, 2 or 6.
    int SmProgramPerDut(u32 blk, u32* phys, u32 page, u8** data, u32 words, int dataInput);
    // A per-socket page read and compared by the processor; 0, 2 or 11.
    int SmVerifyPerDut(u32 blk, u32* phys, u32 page, u8** data, u32 words, int dataInput);
    // Collects the compare run of `page`; 0 or OP_VERIFY_FAIL.
    int SmVerifyCollect(u32 blk, u32 page, u32 logPage);
    u32 ActiveMask() const;

    void Fail(u32 code, u16 line, const char* text);
    bool Failed(u32 code, u16 line, const char* text);  // Fail, then false
    void EvtLog(const char* format, ...)
#if defined(__GNUC__)
        __attribute__((format(printf, 2, 3)))
#endif
        ;

    BadBlockMgr* m_bb_mgr_p;
    NANDHardwareAPI* m_hw_p;
    u32 m_AleStyle;
    u32 m_DevBlocks;
    u32 m_UserBlocks;
    u32 m_BlkBadMax;
    u64 m_dieAvailBeg;
    u64 m_dieImgBeg;
    u64 m_devAvailSize;
    u64 m_dieAvailEnd;
    u64 m_dieImgEnd;
    u64 m_SectorOffset;
    u64 m_vqStreamPos;
    NAND_OTP_Info* m_otpInfo_p;
    u32 m_PagesPerBlock;
    u32 m_PageMainSize;
    u32 m_PageSpareSize;
    u32 m_PageWords;
    u32 m_PageBytes;
    u32 m_read_timeout;
    u32 m_reset_timeout;
    u32 m_smWaitStates;
    u32 m_errBitsInForce;
    u32 m_errBitsPerPage;
    u32 m_blkErrBudget[MAX_SOCKET_NUM];
    PIN_NAME_E m_pinCE;
    PIN_NAME_E m_pinWE;
    PIN_NAME_E m_pinOE;
    PIN_NAME_E m_pinALE;
    PIN_NAME_E m_pinCLE;
    PIN_NAME_E m_pinSE;
    const char* m_bbSchemeSFName;
    u16 m_BBMarkDefMask;
    u16 m_readyBit;
    u8 m_DataWidth;
    u32 m_BadBlkmarkOffset;
    u16 m_BBMarkCompMask;
    u8 m_verifyStep;
    u8 m_bUse8BitBadBlockMarking;
    u8 m_bCEToggleAdapter;
    u8 m_bCheckBBMarkInData;
    u8 m_bSchemeReady;
    u8 m_bVerifyAfterProg;
    u8 m_bResetBeforeProgram;
    u8 m_bResetBeforeRead;
    u8 m_bForceOTPBlankCheck;
    u8 m_bReadRan;
    u8 m_bProgPassDone;
    u8* m_PrimaryBadBlockInfo_p;
    u8* m_SecondaryBadBlockInfo_p;
    RegAddr m_readBackReg_p[MAX_SOCKET_NUM];
    s32 m_blocksToMarkResult;
    s32* m_markCounts_p;
    u32** m_markLists_p;
    u8* m_ffPage_p;
    s32 m_markPages;
    u8* m_savedBadBlockInfo_p;
    u32 m_engineDisabledDuts;
    NandDieInfo* m_dieInfo_p;
    u8 m_firstCallFlags;
    u32 m_bbHandlingType;
    u8 m_bFill00ToInitialBB;
    u8* m_pPageFreeStatus;
    u16* m_pBlockLastFreeSpaceBgnPage;
    u8 m_bSkipFreePages;
    u8 m_bSkipLastFreeSpace;
    u32 m_uSdelayBusyPoll;
    u32 m_bbMarkStyle;
    u32 m_bbDetection;
    u8* m_preProgBuf_p;
    u8 m_chipECC;
    u8 m_bHardwareECC;
    u8 m_bNoSafetyIDCheck;
    u32 m_extraIdCount;
    u16 m_extraIds[10];

    // Engine bookkeeping beyond the records above.
    NandDieInfo m_oneDie;      // the one-die table built when the device has none
    u32 m_dieCount;
    int m_markPageCount;       // mark pages per block, 0 until first asked
    u8 m_byteOrderOpt;         // host option 8: byte order of 16-bit data
    RegAddr m_sktDataReg[MAX_SOCKET_NUM];  // per-socket data registers (selectors 0-3)
    RegAddr m_sktEnableReg;    // per-socket register enable (selector 7)
    RegAddr m_legacyReg;       // selector 26
    u8 m_outsideDuts;          // sockets whose block of the moment lies outside the device
    // The page programmed last, whose status the next check reads.
    bool m_progPending;
    u32 m_progPendingBlk;
    u32 m_progPendingPage;
};

#endif
