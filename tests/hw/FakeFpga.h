// A small stand-in FPGA for the hardware layer's tests: plain big-endian RAM
// over the FPGA window and the fast-mode register block, with just enough
// behaviour to answer the layer's reads (gang-port compares against a byte
// stream per socket, self-clearing run starts, a scripted run status) and
// knobs to break it (stuck register bits). Every access can be logged.
#ifndef TESTS_HW_FAKE_FPGA_H
#define TESTS_HW_FAKE_FPGA_H

#include <deque>
#include <map>
#include <vector>

#include "nand_types.h"
#include "platform/RegisterBus.h"
#include "sim/FpgaMap.h"

namespace hwtest {

struct Access {
    RegAddr addr;
    unsigned width;
    u32 value;
    bool write;
};

class FakeFpga : public platform::BusDevice {
public:
    static constexpr RegAddr B = sim::fpga_map::BASE;
    static constexpr RegAddr SM_CTRL = B + 0x80;
    static constexpr RegAddr SM_CONFIG = B + 0x84;
    static constexpr RegAddr SM_COUNT = B + 0x88;
    static constexpr RegAddr SM_COMP_Q = B + 0x8C;
    static constexpr RegAddr SWITCH_MASK0 = B + 0x90;
    static constexpr RegAddr STROBE_ROUTE = B + 0xA0;
    static constexpr RegAddr BITERR_SUM = B + 0xA4;
    static constexpr RegAddr EXT_PINS = B + 0xA8;
    static constexpr RegAddr SM_BUSYWAIT = B + 0xAC;
    static constexpr RegAddr SM_START_ADDR = B + 0xB0;
    static constexpr RegAddr MS_BUF_ADDR = B + 0x250;
    static constexpr RegAddr BRAM1 = B + 0x10000;
    static constexpr RegAddr ADDR_SET = B + 0x12000;
    static constexpr RegAddr BRAM3 = B + 0x14000;
    static constexpr RegAddr BITERR_RECORDS = B + 0x16000;
    static constexpr RegAddr VQ_BRAM = B + 0x18000;
    static constexpr RegAddr MS_BLOCK = 0xFA800000;
    static constexpr u32 MS_BLOCK_SIZE = 0x30000;
    static constexpr RegAddr MS_CTRL = 0xFA800218;
    static constexpr RegAddr VQ_COUNT_A = 0xFA800228;
    static constexpr RegAddr VQ_COUNT_B = 0xFA800240;
    static constexpr RegAddr VQ_WINDOW = 0xFA824000;

    FakeFpga();
    ~FakeFpga() override;

    void version_set(u16 version, u8 revision);

    // Raw register / RAM contents, without going through the bus.
    u32 peek32(RegAddr a) const;
    u16 peek16(RegAddr a) const;
    void poke32(RegAddr a, u32 v);
    void poke16(RegAddr a, u16 v);

    // Reads at `a` come back ANDed with `keep` and ORed with `set`: stuck
    // bits at 0 or at 1.
    void stuck_set(RegAddr a, u32 keep, u32 set = 0) { m_stuck[a] = Stuck{keep, set}; }
    void stuck_clear(RegAddr a) { m_stuck.erase(a); }

    // What each socket drives in its next read cycles; an empty stream reads
    // as the compare value (no difference).
    std::deque<u16> socket_data[4];

    // Status (bits 0-7) and compare queue a run leaves behind.
    u32 run_status = 0;
    u32 run_queue = 0;
    bool stay_busy = false;

    bool logging = false;
    std::vector<Access> log;
    std::vector<Access> writes_to(RegAddr a) const;
    bool touched(RegAddr lo, RegAddr hi) const;  // any logged access in [lo, hi)

    u32 read(RegAddr addr, unsigned width) override;
    void write(RegAddr addr, unsigned width, u32 value) override;

private:
    u8* at(RegAddr a);
    const u8* at(RegAddr a) const;
    u32 raw_read(RegAddr a, unsigned width) const;
    void raw_write(RegAddr a, unsigned width, u32 v);

    std::vector<u8> m_fpga;
    std::vector<u8> m_ms;
    struct Stuck {
        u32 keep, set;
    };
    std::map<RegAddr, Stuck> m_stuck;
};

}  // namespace hwtest

#endif
