// Jobs of the engine on the simulated programmer: the module loaded and
// handed the simulated host, four H27U1G8F2BTR devices in the sockets, and a
// recording scheme that tests can steer.
#ifndef TESTS_ENGINE_ENGINE_JOB_H
#define TESTS_ENGINE_ENGINE_JOB_H

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "FlashAlg"
#include "bbm/BBMgr_Skip.h"
#include "engine/StdNand.h"
#include "platform/Mpc850.h"
#include "platform/Runtime.h"
#include "sim/Bench.h"
#include "sim/Module.h"

namespace engine_test {

// ID of the recording scheme; outside the scheme list.
constexpr u32 kRecorderId = 0x7F0;

// What the recording scheme does and saw. One scheme lives per module load.
struct RecorderState {
    std::vector<std::string> calls;  // notifications in order
    // GetBlocksToMarkBad: the answer, the lists per DUT, the pages to write
    // and the byte put at spare byte 0 of the page written.
    int mark_answer = 2;
    std::array<std::vector<u32>, MAX_SOCKET_NUM> mark_lists;
    int mark_pages = 2;
    u8 mark_byte = 0x00;
    // Special mark array (empty = none).
    std::vector<u16> special;
    // Table style: the one table page, what each socket returned for it
    // (first words), and the per-block masks the scheme then answers.
    int style = 0;
    u32 table_blk = 0, table_page = 0;
    std::array<std::vector<u16>, MAX_SOCKET_NUM> table_seen;
    std::vector<u8> table_info;  // empty = BB_GetBadBlockInfo answers false
    // Page-check style: blocks below `check_blocks` have page 0 compared
    // with all-0xFF; the spare word 0 result is kept per block.
    u32 check_blocks = 0;
    std::vector<u8> check_seen;  // per block: the sockets whose mark word differed
    // Translation: logical block `outside_blk` has no physical block on
    // DUT `outside_dut` (0xFFFFFFFF); -1 = every block translates normally.
    int outside_dut = -1;
    u32 outside_blk = 0;
    bool scheme_erase = false;  // NeedBBMStyleErase
    // The answers later schemes give: FillBadBlocksWithZeros,
    // EraseBadBlockBeforeFillWithZeros, BBMDisturbBlankCheck, and the
    // bit-error allowances of verify (-1 = no limit).
    bool fill_zeros = false;
    bool erase_before_fill = false;
    bool disturb_blank = false;
    int bits_per_sector = -1;
    int bits_per_block = -1;
    // One buffer per socket for every page of logical block `per_dut_blk`
    // (-1 = none): DUT i gets the image page with byte 0 = 0xD0 + i; DUT
    // `null_dut` gets no buffer for page `null_page`.
    // Blocks to program before the image: logical block and the physical
    // block on each socket.
    struct PreProg {
        u32 logical;
        std::array<u32, MAX_SOCKET_NUM> phys;
    };
    std::vector<PreProg> preprog;
    int per_dut_blk = -1;
    int null_dut = -1;
    u32 null_page = 0;
    void clear() { *this = RecorderState(); }
};
inline RecorderState& recorder()
{
    static RecorderState state;
    return state;
}

// An OTP area entered with the command bytes `entry`, read with confirm
// 0x30 and left with 0x10 after a program, over `count` records.
inline NAND_OTP_Info OtpInfoMake(const std::vector<u8>& entry, const NAND_OTP_Record* records,
                                 s32 count)
{
    NAND_OTP_Info otp = {};
    otp.otpCount = count;
    otp.otpEntryLen = static_cast<u8>(entry.size());
    for (size_t k = 0; k < entry.size() && k < sizeof otp.otpEntryCmds; ++k)
        otp.otpEntryCmds[k] = entry[k];
    otp.otpFlags = OTP_FLAG_CONFIRM | OTP_FLAG_EXIT;
    otp.otpConfirmCmd = 0x30;
    otp.otpExitCmd = 0x10;
    otp.otpRecords = records;
    return otp;
}

// A socket-failure report the host should have received.
struct Report {
    AlgorithmTypes::DEV_OP_E op;
    u8 mask;
    u32 address;
    u16 data;
};

inline void ExpectReports(const std::vector<sim::MisCompareReport>& got,
                          const std::vector<Report>& want)
{
    ASSERT_EQ(got.size(), want.size());
    for (size_t k = 0; k < want.size(); ++k) {
        EXPECT_EQ(got[k].op, want[k].op) << "report " << k;
        EXPECT_EQ(got[k].dut_mask, want[k].mask) << "report " << k;
        EXPECT_EQ(got[k].address, want[k].address) << "report " << k;
        EXPECT_EQ(got[k].data, want[k].data) << "report " << k;
    }
}

class EngineJob : public sim::Bench {
protected:
    void SetUp() override {
        mpc850::board_set(mpc850::FpgaChipSelect::CS3, 2);
        rt::debug_clear();
        recorder().clear();
    }
    void TearDown() override {
        if (m_module.loaded()) {
            m_module.destroy();
            m_module.unload();
        }
    }

    // Loads the module with the host and runs Initialize with the scheme.
    void start(u32 scheme) {
        host().feature_set("Bad block handling type", scheme);
        m_alg = m_module.start(&host());
        ASSERT_NE(m_alg, nullptr);
        m_engine = static_cast<StdNand*>(m_module.flash_algorithm());
        m_alg->Initialize();
    }

    // Factory bad blocks per DUT.
    void factory_bad(const std::array<std::vector<u32>, MAX_SOCKET_NUM>& bad) {
        for (int i = 0; i < MAX_SOCKET_NUM; ++i)
            for (u32 b : bad[i])
                dev(i).mark_bad(b);
    }

    bool logged(const std::string& line) {
        for (const auto& l : host().event_log())
            if (l == line)
                return true;
        return false;
    }

    // Host calls recorded with the given prefix, in order.
    std::vector<std::string> calls_of(const std::string& prefix) {
        std::vector<std::string> out;
        for (const auto& c : host().calls())
            if (c.compare(0, prefix.size(), prefix) == 0)
                out.push_back(c);
        return out;
    }

    // An image of `blocks` blocks, every page different; the spare areas
    // are 0xFF except their last bytes, so no page carries a bad-block mark.
    void image_make(u32 blocks) {
        m_image.assign(static_cast<size_t>(blocks) * 64 * 2112, 0xFF);
        for (size_t q = 0; q < static_cast<size_t>(blocks) * 64; ++q) {
            u8* pg = &m_image[q * 2112];
            for (u32 k = 0; k < 2048; ++k)
                pg[k] = static_cast<u8>(q * 7 + k * 3 + (k >> 8));
            pg[2111] = static_cast<u8>(q);
        }
        host().image_set(m_image);
        m_window = ImagePageInfo();
        m_window.beg_data_p = m_image.data();
        m_window.end_data_p = m_image.data() + m_image.size() - 1;
        m_window.num_blks = blocks;
        m_window.stream_offset = ~0ull;
    }
    std::vector<u8> image_page(u32 blk, u32 pg) const {
        auto at = m_image.begin() + (static_cast<size_t>(blk) * 64 + pg) * 2112;
        return std::vector<u8>(at, at + 2112);
    }
    // Only these blocks selected in the host's map.
    void select_only(int map, const std::vector<u32>& blocks) {
        for (u32 b = 0; b < 1024; ++b)
            host().BlockSelectSet(map, b, 0);
        for (u32 b : blocks)
            host().BlockSelectSet(map, b, 1);
        host().BlockSelectCommit();
    }

    AlgImagePaging& paging() { return *m_module.image_paging(); }
    FlashAlg& flash() { return *m_module.flash_algorithm(); }

    std::vector<u8> m_image;
    ImagePageInfo m_window = {};
    sim::Module m_module;
    ZelAlgorithm* m_alg = nullptr;
    StdNand* m_engine = nullptr;
};

}  // namespace engine_test

#endif
