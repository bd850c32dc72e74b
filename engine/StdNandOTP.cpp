// The OTP area of devices that have one: each OTP page is an extra image
// sector, programmed, verified, read and blank-checked after the main array.
#include "engine/StdNand.h"
#include "frame/LM_Phapi.h"
#include "hw/NANDHardwareAPI.h"
#include "platform/RegisterBus.h"
#include "platform/Runtime.h"

namespace {

enum OtpKind { OTP_PROGRAM = 0, OTP_READ = 1, OTP_VERIFY = 2, OTP_BLANK = 3 };

}  // namespace

int StdNand::ProgramOTP(ImagePageInfo& img)
{
    return OtpRun(OTP_PROGRAM, &img);
}

int StdNand::ReadOTP(ImagePageInfo& img)
{
    return OtpRun(OTP_READ, &img);
}

int StdNand::VerifyOTP(ImagePageInfo& img)
{
    return OtpRun(OTP_VERIFY, &img);
}

int StdNand::BlankCheckOTP()
{
    dbgprintf("StdNand::BlankCheckOTP()\n");
    int result = OtpRun(OTP_BLANK, nullptr);
    dbgprintf("StdNand::BlankCheck()  BlankCheck OTP pages finished\n");
    return result;
}

int StdNand::OtpRun(int kind, ImagePageInfo* img)
{
    const NAND_OTP_Info* otp = m_otpInfo_p;
    if (!otp || otp->otpCount <= 0 || !otp->otpRecords)
        return 0;
    FlashProgAPI* api = m_flashApi_p;
    const int resetFail = kind == OTP_PROGRAM ? OP_PROG_FAIL : OP_READ_FAIL;
    const u32 wordBytes = m_DataWidth / 8;
    bool firstRead = true;
    int result = 0;
    for (s32 i = 0; i < otp->otpCount && result == 0; ++i) {
        const NAND_OTP_Record& rec = otp->otpRecords[i];
        u64 secAddr = 0, secSize = 0;
        if (!SectorRange(rec.sector, secAddr, secSize))
            continue;
        bool take;
        if (kind == OTP_BLANK)
            take = m_bForceOTPBlankCheck || api->BlockSelectedGet(1, rec.sector);
        else
            take = rec.sector >= img->beg_blk && rec.sector < img->beg_blk + img->num_blks &&
                   api->BlockSelectedGet(1, rec.sector);
        if (!take)
            continue;
        if (kind == OTP_PROGRAM)
            dbgprintf("StdNand::ProgramOTP() sector #%d\n", static_cast<int>(i));
        else if (kind == OTP_READ)
            dbgprintf("StdNand::ReadOTP() sector #%d\n", static_cast<int>(i));
        else if (kind == OTP_VERIFY)
            dbgprintf("StdNand_MT29FOTP::VerifyOTP() sector #%d\n", static_cast<int>(i));

        u32 words = static_cast<u32>(secSize);
        u8* data = nullptr;
        if (img) {
            // The record's place in the window; one that does not lie wholly
            // inside it is left alone.
            u64 first = 0, firstSize = 0;
            if (!SectorRange(img->beg_blk, first, firstSize))
                SectorRange(0, first, firstSize);
            u64 pos = (secAddr - first) * wordBytes;
            u64 room = static_cast<u64>(img->end_data_p - img->beg_data_p) + 1;
            if (secAddr < first || !img->beg_data_p || pos + u64(words) * wordBytes > room)
                continue;
            data = img->beg_data_p + pos;
        }
        u32 phys[MAX_SOCKET_NUM], die[MAX_SOCKET_NUM];
        BlockNumTranslate(rec.block, nullptr, phys, die);
        u32 addr = DeviceAddrCompute(phys[0], rec.page);
        for (u32 d = 0; d < m_dieCount && result == 0; ++d) {
            if (!CheckDieExist(d, die) || !SwitchToDie(d, die))
                continue;
            CeLow();
            if (ResetDie()) {
                result = resetFail;
                break;
            }
            if (kind == OTP_READ && firstRead) {
                api->DelayUS(50000);
                firstRead = false;
            }
            CeLow();
            for (u32 k = 0; k < otp->otpEntryLen && k < sizeof otp->otpEntryCmds; ++k)
                CmdCycle(otp->otpEntryCmds[k]);
            CmdCycle(kind == OTP_PROGRAM ? 0x80 : 0x00);
            if (m_devParms_p->nand_flags & NAND_CE_TOGGLE_CMD)
                CePulse();
            AddrCyclesWrite(phys, rec.page, rec.column, false);
            if (kind != OTP_PROGRAM) {
                if (otp->otpFlags & OTP_FLAG_CONFIRM)
                    CmdCycle(otp->otpConfirmCmd);
                CeLow();
                api->DelayMS(5);
            }
            CeLow();
            if (kind == OTP_PROGRAM) {
                PageProgramGang(data, words);
                if (otp->otpFlags & OTP_FLAG_EXIT)
                    CmdCycle(otp->otpExitCmd);
                CeLow();
                api->DelayMS(5);
            } else if (kind == OTP_READ) {
                RegAddr port = m_hw_p->SingleSktPortAddrGet();
                for (u32 j = 0; j < words; ++j) {
                    u16 v = platform::reg_read16(port);
                    if (m_DataWidth == 16) {
                        data[2 * j] = static_cast<u8>(v >> 8);
                        data[2 * j + 1] = static_cast<u8>(v);
                    } else {
                        data[j] = static_cast<u8>(v);
                    }
                }
            } else {
                CompareMaskSet(m_BBMarkDefMask);
                if (kind == OTP_BLANK)
                    CompareDataSet(0xFFFF);
                for (u32 j = 0; j < words && result == 0; ++j) {
                    u16 expect = 0xFFFF;
                    if (kind == OTP_VERIFY) {
                        expect = m_DataWidth == 16
                                     ? static_cast<u16>(data[2 * j] << 8 | data[2 * j + 1])
                                     : data[j];
                        CompareDataSet(expect);
                    }
                    u16 mask = GangRead() & 0xF;
                    // The address names block and page; column and word
                    // index would spill into the page field.
                    if (mask && !MisCompare(kind == OTP_VERIFY ? VERIFY : BLANKCHECK,
                                            static_cast<u8>(mask), addr, expect))
                        result = kind == OTP_VERIFY ? OP_VERIFY_FAIL : OP_BLANK_FAIL;
                }
            }
        }
    }
    return result;
}
