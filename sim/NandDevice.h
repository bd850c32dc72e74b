// A simulated NAND flash device as the programmer's FPGA sees it on one
// socket: command, address and data cycles in, data and ready/busy out.
// Contents are kept as raw pages (data followed by spare). Busy times run on
// the simulated clock: an operation finishes when the clock has passed its
// end, which is checked at every cycle.
#ifndef SIM_NAND_DEVICE_H
#define SIM_NAND_DEVICE_H

#include <map>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "nand_types.h"

namespace sim {

struct NandGeometry {
    u32 blocks = 1024;
    u32 pages_per_block = 64;
    u32 page_words = 2048;  // main area, bus words
    u32 spare_words = 64;   // spare area, bus words
    u8 bus_width = 8;       // 8 or 16

    u32 word_bytes() const { return bus_width / 8u; }
    u32 main_bytes() const { return page_words * word_bytes(); }
    u32 spare_bytes() const { return spare_words * word_bytes(); }
    u32 page_bytes() const { return main_bytes() + spare_bytes(); }
    u32 pages() const { return blocks * pages_per_block; }
    bool small_page() const { return main_bytes() <= 512; }
    u32 col_cycles() const { return small_page() ? 1u : 2u; }
    u32 row_cycles() const;  // bytes needed for the row address
};

// Busy times, in simulated nanoseconds.
struct NandTiming {
    u64 read_ns = 25000;
    u64 program_ns = 200000;
    u64 erase_ns = 2000000;
    u64 reset_ns = 5000;
    u64 reset_abort_ns = 500000;  // reset while a program or erase runs
};

struct NandParams {
    NandGeometry geo;
    NandTiming timing;
    std::vector<u8> id = h27u1g8f2btr_id();  // READ ID bytes, repeated past the end
    // OTP area: the command cycles that enter it (none = no OTP area), the
    // number of OTP pages, and a command that leaves it (0 = only reset).
    std::vector<u8> otp_entry;
    u32 otp_pages = 0;
    u8 otp_exit = 0;

    static NandParams H27U1G8F2BTR() { return NandParams(); }
    static std::vector<u8> h27u1g8f2btr_id();
};

// Status byte bits.
enum : u8 { NAND_STATUS_FAIL = 0x01, NAND_STATUS_READY = 0x40, NAND_STATUS_NOT_PROTECTED = 0x80 };

// What a socket's device does wrong; tests set these freely. Blocks and
// pages are device (physical) numbers.
struct NandFaults {
    std::set<u32> program_fail_blocks;                // every program there fails
    std::set<std::pair<u32, u32>> program_fail_pages;  // {block, page}
    std::set<u32> erase_fail_blocks;
    // Block -> N: the Nth program or erase of that block (1 = the first) and
    // every later one fail: the block goes bad during the job.
    std::map<u32, u32> bad_from_op;
    // Programs that report pass but leave the page as it was.
    std::set<u32> no_stick_blocks;
    std::set<std::pair<u32, u32>> no_stick_pages;
    // Bits flipped in the main area each time a page is read into the
    // device's register: for every page, or for given pages.
    u32 read_flips = 0;
    std::map<std::pair<u32, u32>, u32> read_flips_pages;
    // From now on busy for ever: nothing, not even a reset, ends it.
    bool stuck_busy = false;
};

struct NandCounters {
    u64 commands = 0;
    u64 page_reads = 0;  // page loads into the data register (0x30)
    u64 programs = 0;    // confirmed programs (0x10), including failed ones
    u64 erases = 0;      // confirmed erases (0xD0)
    u64 resets = 0;
    u64 id_reads = 0;
    u64 status_reads = 0;
    u64 ignored_busy = 0;  // cycles dropped because the device was busy
    u64 protected_ops = 0;  // programs/erases refused under write protect
    u64 data_in = 0;     // data cycles written
    u64 data_out = 0;    // data cycles read
};

class NandDevice {
public:
    explicit NandDevice(const NandParams& params = NandParams::H27U1G8F2BTR());

    const NandParams& params() const { return m_params; }
    const NandGeometry& geometry() const { return m_params.geo; }
    void id_set(const std::vector<u8>& id)
    {
        m_params.id = id;
        ++m_touches;
    }
    NandTiming& timing()
    {
        ++m_touches;
        return m_params.timing;
    }

    // --- bus side: one cycle each, on a selected device ---
    void command(u8 cmd);
    void address(u8 byte);
    void write_data(u16 value);  // low byte on an 8-bit bus
    u16 read_data();             // zero-extended on an 8-bit bus
    // `words` data cycles in a row with the clock standing still, as the
    // FPGA's state machine clocks a page: the same as that many write_data
    // or read_data calls, with each word as `word_bytes` big-endian bytes
    // (a 1-byte word is the low byte of the bus value).
    void write_data_words(const u8* data, u32 words, u32 word_bytes);
    void read_data_words(u8* out, u32 words, u32 word_bytes);
    bool ready();                // the ready/busy line
    u64 busy_until();            // 0 when ready; ~0 when stuck
    void write_protect(bool asserted)
    {
        m_wp = asserted;
        ++m_touches;
    }
    // Power off loses the volatile state (mode, registers, busy); power on
    // comes up ready in read mode.
    void power(bool on);
    bool powered() const { return m_powered; }
    // Status polls: while the device shows its status, until when a data
    // read answers what the last one did (~0: for ever; 0: reads move on),
    // barring a change from outside the bus, which moves touches(). A read
    // answered so is counted with status_reread().
    u64 status_stable_until() const;
    void status_reread() { ++m_count.data_out; }
    u32 touches() const { return m_touches; }

    // --- inspection, not through the bus ---
    std::vector<u8> page(u32 block, u32 page);  // data + spare
    void page_set(u32 block, u32 page, const std::vector<u8>& raw);
    bool page_erased(u32 block, u32 page);
    std::vector<u8> otp_page(u32 page);
    void otp_page_set(u32 page, const std::vector<u8>& raw);
    bool in_otp_mode() const { return m_otp; }
    // Whole contents as raw pages, block 0 page 0 first.
    std::vector<u8> dump();
    // One block's raw pages as the device holds them, or null while the
    // block is erased (valid until the next cycle or inspection).
    const u8* block_contents(u32 block);
    void load(const std::vector<u8>& raw);  // shorter input leaves the rest erased
    void erase_all();

    // Factory bad blocks: a non-0xFF byte at spare byte 0 of pages 0 and 1,
    // or a given pattern of {page, spare byte, value}.
    struct MarkByte {
        u32 page;
        u32 spare_byte;
        u8 value;
    };
    void mark_bad(u32 block);
    void mark_bad(u32 block, const std::vector<MarkByte>& pattern);
    const std::set<u32>& factory_bad_blocks() const { return m_factory_bad; }
    // Blocks whose default mark bytes (spare byte `offset` of pages 0 and 1)
    // are not 0xFF now.
    std::vector<u32> marked_bad_blocks(u32 offset = 0);

    NandFaults& faults()
    {
        ++m_touches;
        return m_faults;
    }
    const NandCounters& counters() const { return m_count; }
    void counters_reset() { m_count = NandCounters(); }
    // Operations of each kind done on one block (program + erase).
    u32 block_ops(u32 block) const;
    // Where the read flips of a page land: {main-area byte, bit}, distinct
    // bytes, the same on every read.
    std::vector<std::pair<u32, u8>> flip_positions(u32 block, u32 page, u32 count) const;

private:
    enum class Mode { IDLE, READ_SETUP, READ_OUT, PROG_SETUP, PROG_DATA, ERASE_SETUP, ID_SETUP, ID_OUT, STATUS };
    enum class Pending { NONE, READ, PROGRAM, ERASE, RESET };

    void sync();
    void start_busy(u64 ns, Pending what);
    void start_read();
    void finish_pending();
    u8* block_data(u32 block, bool create);
    u8* page_ptr(u32 row, bool create);
    void load_register(u32 row);
    void do_program();
    void do_erase();
    bool op_fails(u32 block, u32 page, bool erase);
    u32 row_block(u32 row) const { return row / m_params.geo.pages_per_block; }
    u32 row_page(u32 row) const { return row % m_params.geo.pages_per_block; }
    u32 row_of_addr() const;
    u8 status() const;

    NandParams m_params;
    NandFaults m_faults;
    NandCounters m_count;
    // Every block's pages in one region, reserved whole and filled in by
    // the blocks written (large pages where the system has them: a full
    // device is 138 MB). Where the address space cannot hold the region (a
    // 32-bit host with a large test geometry), each written block gets its
    // own allocation instead.
    class Storage {
    public:
        explicit Storage(size_t bytes) : m_bytes(bytes) {}
        ~Storage();
        Storage(const Storage&) = delete;
        Storage& operator=(const Storage&) = delete;
        // The n bytes of one block at offset.
        u8* at(size_t offset, size_t n);

    private:
        size_t m_bytes;
        u8* m_base = nullptr;
        bool m_mapped = false;
        bool m_per_block = false;
        std::vector<std::unique_ptr<u8[]>> m_blocks;
    };
    Storage m_store;
    std::vector<u8*> m_blocks;  // into m_store; null = erased
    std::vector<std::vector<u8>> m_otp_pages;
    std::vector<u8> m_reg;  // page register (data + spare)
    std::set<u32> m_factory_bad;
    std::map<u32, u32> m_block_ops;

    Mode m_mode = Mode::IDLE;
    Mode m_before_status = Mode::IDLE;
    Pending m_pending = Pending::NONE;
    u64 m_busy_until = 0;
    bool m_wp = false;
    bool m_powered = true;
    bool m_fail = false;
    bool m_otp = false;
    bool m_otp_op = false;  // the pending operation works on the OTP area
    size_t m_otp_match = 0;
    u8 m_addr[8] = {};
    u32 m_addr_count = 0;
    u32 m_area = 0;     // small page: start of the area the pointer command chose
    u32 m_col = 0;      // latched column, bytes
    u32 m_ptr = 0;      // data pointer, bytes
    u32 m_row = 0;      // latched row
    u32 m_id_ptr = 0;
    bool m_no_stick = false;
    u32 m_touches = 0;  // changes made other than by bus cycles
};

}  // namespace sim

#endif
