// The programmer FPGA as the controller sees it on the register bus: the
// control, data, compare and per-socket registers that turn processor
// accesses into NAND bus cycles on up to four sockets, the page state
// machine with its buffers and address sets, the fast-mode page RAM with
// its mass-storage loader, and the identification registers.
//
// Register layout: sim/FpgaMap.h. All values are big-endian on the bus.
#ifndef SIM_FPGA_H
#define SIM_FPGA_H

#include <map>
#include <memory>
#include <vector>

#include "nand_types.h"
#include "platform/RegisterBus.h"
#include "sim/NandDevice.h"

namespace sim {

// Where the mass-storage loader takes the image stream from (the host's
// mass storage). Reads continue at the stream's own position.
class StreamSource {
public:
    virtual ~StreamSource() {}
    // Copies up to n bytes of the stream to dst; returns how many there were.
    virtual u32 stream_read(u8* dst, u32 n) = 0;
};

struct FpgaTiming {
    u64 nand_cycle_ns = 50;        // one bus cycle driven by the FPGA
    // The state machine gives up on a socket still busy this long after a
    // command: well above a program or read, well below the 10 ms in which
    // the compare result is collected.
    u64 sm_dut_timeout_ns = 5000000;
    u64 ms_sector_ns = 10000;     // loader time per 512-byte sector
};

// Version register contents of the kinds the system knows.
struct FpgaKind {
    u16 version;
    u8 revision;
    static FpgaKind standard() { return {0x0010, 0}; }
    static FpgaKind nandx16() { return {0xF019, 0}; }
    static FpgaKind accelerated(u16 version = 0xF116, u8 revision = 6) { return {version, revision}; }
    static FpgaKind fast(u8 level = 2) { return {0xF112, level}; }
};

class Fpga : public platform::BusDevice {
public:
    Fpga();
    ~Fpga() override;
    Fpga(const Fpga&) = delete;
    Fpga& operator=(const Fpga&) = delete;

    // --- board set-up ---
    void kind_set(FpgaKind k) { m_kind = k; }
    FpgaKind kind() const { return m_kind; }
    bool has_state_machine() const;
    bool is_fast() const { return m_kind.version == 0xF112; }
    bool has_record_queue() const { return m_kind.version == 0xF116; }
    void socket_attach(int dut, NandDevice* dev);  // null = empty socket
    NandDevice* socket(int dut) const { return m_dev[dut & 3]; }
    FpgaTiming& timing() { return m_timing; }

    // Pins the host drives (through its pin operations), not the FPGA's.
    void chip_enable_pin(bool low)
    {
        m_ce_pin_low = low;
        m_poll.valid = false;
    }
    bool chip_enable_pin() const { return m_ce_pin_low; }

    // A device of several dies: die 0 is the attached device, on the
    // socket's own chip enable; each further die sits behind a chip-enable
    // pin of its own, which the host drives for all sockets at once. A
    // cycle goes to every selected die; a read of several selected dies
    // gives what their outputs make together (the AND of them).
    void die_attach(int dut, NandDevice* die, u32 ce_pin);
    void dies_clear(int dut) { m_dies[dut & 3].clear(); }
    // The level of a host-driven pin (all start high).
    void pin_level(u32 pin, bool low);
    bool pin_low(u32 pin) const;

    // --- bus side ---
    u32 read(RegAddr addr, unsigned width) override;
    void write(RegAddr addr, unsigned width, u32 value) override;
    // Runs of gang writes, compare-then-read pairs and buffer writes, while
    // no event of the FPGA falls inside and every socket taking part is a
    // ready device; polls of the state machine and loader between events.
    u32 run(platform::BusRun& r, u32 n, u64 access_ns) override;
    u64 read_stable_until(RegAddr addr, unsigned width) override;

    // --- mass storage (for the simulated host) ---
    void stream_source(StreamSource* s) { m_stream = s; }
    // Writes bytes into the page RAM at a byte address (wrapping), as the
    // mass-storage side does when it fills a half ahead of a pass.
    void page_ram_fill(u32 byte_addr, const u8* data, u32 n);
    void page_ram_half_set(int half);  // bit 14 of the loader control
    // Error flags (0x800, 0x1000, 0x2000) that the next load ends with.
    void loader_error_inject(u32 flags) { m_ms_inject = flags & 0x3800; }

    // --- faults ---
    // A byte of the register space that reads with `mask` bits forced to
    // `value` (registers and buffer RAM alike).
    void stuck_bits(RegAddr byte_addr, u8 mask, u8 value);
    void stuck_clear() { m_stuck.clear(); }

    // --- inspection ---
    u32 state_machine_runs() const { return m_sm_runs; }
    u32 loads() const { return m_ms_loads; }
    u8 page_ram_byte(u32 byte_addr) const { return m_vq_ram[byte_addr % RAM_SIZE]; }
    bool oscillator_on() const;
    u8 oscillator_code() const;
    u16 dut_register() const { return m_dut; }

private:
    static constexpr u32 RAM_SIZE = 0x4800;

    struct Run;
    struct Die {
        NandDevice* dev;
        u32 ce_pin;
    };
    bool selected(int dut) const;
    // The die a state-machine run talks to: the first selected one; null
    // for an empty socket.
    NandDevice* run_device(int dut, bool& any) const;
    u16 enabled_mask() const { return static_cast<u16>((m_dut >> 12) & 0xF); }
    bool is_cle() const;
    bool is_ale() const;
    void cycle_write(int dut, u16 value);
    u16 cycle_read(int dut);
    void gang_write(u16 value);
    u16 gang_read();
    u16 swap(int dut, u16 v) const;

    u32 read_any(RegAddr addr, unsigned width);
    u32 reg_read(RegAddr a, unsigned w);
    void reg_write(RegAddr a, unsigned w, u32 v);
    bool plain_find(RegAddr a, unsigned w, RegAddr& base, unsigned& fw) const;
    u32 plain_get(RegAddr base) const;
    void plain_set(RegAddr base, u32 v);
    u8* ram_at(RegAddr a, unsigned w);
    u32 apply_stuck(RegAddr a, unsigned w, u32 v) const;

    u32 sm_ctrl_read() const;
    void sm_control_write(u32 v);
    void sm_start(int kind);
    void sm_step();
    u32 end_status() const;
    void sm_reset();
    void sm_buffer_copy(u8* dst, u32 n) const;
    void events();
    void due_update();
    void ms_control_write(u32 v);
    void ms_step();
    bool run_sockets_ready(u16 duts);
    u32 run_gang_write(const platform::BusRun& r, u32 n);
    u32 run_compare(platform::BusRun& r, u32 n);

    FpgaKind m_kind = FpgaKind::standard();
    FpgaTiming m_timing;
    NandDevice* m_dev[4] = {nullptr, nullptr, nullptr, nullptr};
    std::vector<Die> m_dies[4];   // further dies
    std::vector<u32> m_low_pins;  // host-driven pins held low
    bool m_ce_pin_low = false;

    // Plain registers.
    u32 m_control = 0;
    u16 m_compare = 0;
    u16 m_compare_mask = 0;
    u16 m_skt_data[4] = {0, 0, 0, 0};
    u16 m_skt_enable = 0;
    u16 m_skt_mode = 0;
    u16 m_dut = 0;
    u16 m_scope = 0;
    u32 m_osc_ctrl = 0;
    u32 m_osc_freq = 0;
    u16 m_sel9 = 0;
    u16 m_readback[4] = {0, 0, 0, 0};
    u16 m_addr_mode = 0;

    // State machine.
    u32 m_sm_ctrl = 0;  // bit 17 and the reset bit as written
    u32 m_sm_status = 0;
    u32 m_sm_config = 0;
    u32 m_sm_count = 0;
    u32 m_sm_comp_q = 0;
    u32 m_sm_switch[3] = {0, 0, 0};
    u32 m_sm_strobe = 0;
    u32 m_sm_biterr = 0;
    u32 m_sm_ext_pins = 0;
    u32 m_sm_busywait = 0;
    u32 m_sm_start_addr = 0;
    std::vector<u8> m_bram1, m_bram3, m_addr_sets, m_vq_ram;
    std::vector<u32> m_records;
    u32 m_sm_runs = 0;
    // The run in progress: its phases are played as the clock passes them.
    std::unique_ptr<Run> m_run;
    u64 m_run_end_ns = 0;
    bool m_run_failed = false;  // a program run whose status showed FAIL
    std::vector<u8> m_got[4];   // what each socket gave back in a compare
    // The next time sm_step or ms_step has something to do.
    u64 m_due_ns = ~static_cast<u64>(0);

    // Mass storage.
    StreamSource* m_stream = nullptr;
    u32 m_ms_ctrl = 0;
    u32 m_ms_addr = 0;  // byte address of the next load
    u32 m_ms_inject = 0;
    u64 m_ms_done_ns = 0;
    u32 m_ms_loads = 0;
    u32 m_vq_count[2] = {0, 0};
    std::map<RegAddr, std::pair<u8, u8>> m_stuck;
    std::vector<u8> m_run_bytes;  // a run's words as bus bytes, or a socket's

    // The last gang read, while every socket it read shows its status and
    // nothing but time can change what it gives: a read before `until`
    // answers alike (counted on the devices as the read it is).
    struct PollMemo {
        bool valid = false;
        u64 until = 0;
        u16 value = 0;
        u16 duts = 0;  // sockets whose devices were read
        u32 touches[4] = {0, 0, 0, 0};
    };
    PollMemo m_poll;
    void poll_note(u16 value);
    bool poll_repeat(u16& value);
};

}  // namespace sim

#endif
