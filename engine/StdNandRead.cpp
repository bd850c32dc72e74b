// Read of the host's read socket into the image window, and the blocks a
// scheme wants programmed and verified before the image.
#include <cstdlib>
#include <cstring>

#include "engine/StdNand.h"
#include "frame/LM_Phapi.h"
#include "hw/NANDHardwareAPI.h"
#include "platform/RegisterBus.h"
#include "platform/Runtime.h"

int StdNand::Read(ImagePageInfo& img)
{
    if (!m_bSchemeReady || !m_hw_p) {
        Fail(ERR_GENERAL, __LINE__, "Initialization failed");
        return OP_READ_FAIL;
    }
    FlashProgAPI* api = m_flashApi_p;
    u32 end = img.beg_blk + img.num_blks;
    u32 n = m_bb_mgr_p->NumBlocksReadGet();
    if (n < end)
        end = n;
    dbgprintf("StdNand::Read()  blk %d to %d\n", static_cast<int>(img.beg_blk),
              static_cast<int>(end) - 1);
    m_bReadRan = 1;
    SwitchToDie(0, nullptr);
    CeLow();
    RegAddr port = m_hw_p->SingleSktPortAddrGet();
    int result = 0;
    for (u32 b = img.beg_blk; b < end && result == 0; ++b) {
        if (api->SysEvtChk()) {
            result = OP_ABORTED;
            break;
        }
        u32 phys[MAX_SOCKET_NUM] = {0, 0, 0, 0};
        u32 dieBlk[MAX_SOCKET_NUM], die[MAX_SOCKET_NUM];
        BlockNumTranslate(b, phys, dieBlk, die);
        // The data phase reads the read socket alone, so only the die that
        // holds its block is read; a pass over another socket's die would
        // overwrite the window with the read socket's other die.
        u16 readDut = 1;
        LM_Phapi::ActiveReadDUTGet(&readDut);
        const u32 readDie = die[(readDut - 1) & 3];
        for (u32 d = 0; d < m_dieCount && result == 0; ++d) {
            if (d != readDie || !CheckDieExist(d, die) || !SwitchToDie(d, die))
                continue;
            for (u32 p = 0; p < m_PagesPerBlock && result == 0; ++p) {
                u32 words = m_bb_mgr_p->NumWordsReadPerPageGet(b, p);
                u8* dst = nullptr;
                m_bb_mgr_p->PageDataGetRead(b, p, dst, img);
                if (!dst)
                    continue;
                api->SktAccessModeSet(1);
                if (ReadPageCommand(b, dieBlk, p)) {
                    result = OP_READ_FAIL;
                    break;
                }
                api->SktAccessModeSet(2);
                for (u32 k = 0; k < words; ++k) {
                    u16 v = platform::reg_read16(port);
                    if (m_DataWidth == 16) {
                        dst[2 * k] = static_cast<u8>(v >> 8);
                        dst[2 * k + 1] = static_cast<u8>(v);
                    } else {
                        dst[k] = static_cast<u8>(v);
                    }
                }
            }
        }
    }
    if (result == 0 && m_otpInfo_p)
        result = ReadOTP(img);
    api->SktAccessModeSet(1);
    if (ResetDevice())
        result = OP_READ_FAIL;
    api->SktAccessModeSet(2);
    if (result == 0)
        m_bb_mgr_p->NewImageDataNotify();
    return result;
}

int StdNand::PreProgVeriBlocks()
{
    int n = m_bb_mgr_p->GetNumBlocksPreProg();
    if (n <= 0)
        return 0;
    FlashProgAPI* api = m_flashApi_p;
    dbgprintf("STDNAND::PreProgVeriBlocks()\n");
    SwitchToDie(0, nullptr);
    const char* sizeText = api->JobInfoStringGet(18);
    u64 imageSize = sizeText ? std::strtoull(sizeText, nullptr, 10) : 0;
    u32 blockBytes = m_PageBytes * m_PagesPerBlock;
    u8* buffer = static_cast<u8*>(api->Malloc(blockBytes));
    if (!buffer) {
        Fail(ERR_GENERAL, __LINE__, "No Enough Memory!");
        return OP_PROG_FAIL;
    }
    ImagePageInfo window;
    std::memset(&window, 0, sizeof window);
    window.beg_data_p = buffer;
    window.end_data_p = buffer + blockBytes;
    window.num_blks = 1;
    window.stream_offset = ~0ull;

    int result = 0;
    for (int i = 0; i < m_bb_mgr_p->GetNumBlocksPreProg() && result == 0; ++i) {
        u32 phys[MAX_SOCKET_NUM] = {0, 0, 0, 0};
        u32 e = static_cast<u32>(m_bb_mgr_p->GetPreProgBlock(static_cast<u32>(i), phys));
        EvtLog("PreProgVeriBlocks() LogicBlock %d, ImageSize 0x%X", static_cast<int>(e),
               static_cast<unsigned>(imageSize));
        u64 addr = 0, size = 0;
        SectorRange(e, addr, size);
        if (addr + size > imageSize) {
            std::memset(buffer, 0xFF, blockBytes);
        } else {
            if (!api->BlockSelectedGet(1, e))
                continue;
            u32 got = api->ImageBufGet(static_cast<u32>(addr * (m_DataWidth / 8)),
                                       reinterpret_cast<void**>(&buffer), blockBytes);
            if (got < blockBytes) {
                api->Free(window.beg_data_p);
                Fail(ERR_LAYOUT, __LINE__, "ImageBufGet Failed");
                return OP_PROG_FAIL;
            }
            // Map edits only take effect when committed; uncommitted, the
            // pass would program the block a second time.
            api->BlockSelectSet(1, e, 0);
            api->BlockSelectCommit();
            if (m_preProgBuf_p)
                m_preProgBuf_p[i] = 1;
        }
        if (api->SysEvtChk()) {
            result = OP_ABORTED;
            break;
        }
        window.beg_blk = e;
        window.img_offset_lo = e * blockBytes;
        u32 dieBlk[MAX_SOCKET_NUM], die[MAX_SOCKET_NUM];
        BlockNumTranslate(0xFFFFFFFF, phys, dieBlk, die);
        m_outsideDuts = BlocksOutsideDevice(phys, e);
        SetChipECC(QueryExpOnChipECCState(static_cast<int>(e)));
        for (u32 d = 0; d < m_dieCount && result == 0; ++d) {
            if (!CheckDieExist(d, die) || !SwitchToDie(d, die))
                continue;
            if (ProgramBlock_Std(window, e, dieBlk))
                result = OP_PROG_FAIL;
            else if (VerifyBlock_Std(window, e, dieBlk))
                result = OP_VERIFY_FAIL;
        }
        m_outsideDuts = 0;
    }
    api->Free(window.beg_data_p);
    if (result)
        return result;
    result = ProgStatusCheck();
    if (result)
        return result;
    SwitchToDie(0, nullptr);
    if (ResetDevice())
        return OP_PROG_FAIL;
    CeLow();
    return 0;
}

