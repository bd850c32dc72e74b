/*
 * Models the processor's registers as a bus device, plus a flag for the external-interrupt enable
 * bit. Bus accesses arrive in read and write, which treat the registers as big-endian and pick out
 * bytes; reg_get and reg_set bypass the bus and take whole words from the same fields under the
 * same mutex. board_set does the mapping, so it must run before the registers answer on the bus.
 * The timer stores nothing: its count is worked out from simulated time.
 */
#include "platform/Mpc850.h"

#include <atomic>
#include <mutex>
#include <stdexcept>

#include "platform/RegisterBus.h"
#include "platform/SimClock.h"

namespace mpc850 {

namespace {

constexpr u32 MAP_SIZE = 0x1000;
constexpr u32 BR_VALID = 0x1;
constexpr u32 OR_ADDRESS_MASK = 0xFFF00000;  // 1 MB banks

// MSR as the module finds it: EE set, machine check and recoverable bits.
constexpr u32 MSR_BASE = 0x1002;

std::atomic<bool> g_ee{true};

// The part of the internal memory map the system touches: the memory
// controller's chip-select registers of banks 0 and 3 and timer 1's counter.
class InternalRegisters : public platform::BusDevice {
public:
    u32 read(RegAddr addr, unsigned width) override {
        u32 off = addr - IMMR_VALUE;
        // Tested first because reg() knows no timer offset. The count is cut to 16 bits, so at
        // 65,537 microseconds it reads 1; a one-byte read at 0x99C gives its upper byte.
        if (off >= OFF_TCN1 && off + width <= OFF_TCN1 + 2) {
            u32 tcn = static_cast<u16>(simclock::now_ns() / TCN1_TICK_NS);
            return extract(tcn, 2, off - OFF_TCN1, width, addr, false);
        }
        std::lock_guard<std::mutex> lock(m_mutex);
        u32* r = reg(off & ~3u);
        if (r == nullptr || (off & 3u) + width > 4) throw platform::BusFault(addr, width, false);
        return extract(*r, 4, off & 3u, width, addr, false);
    }

    void write(RegAddr addr, unsigned width, u32 value) override {
        u32 off = addr - IMMR_VALUE;
        if (off >= OFF_TCN1 && off + width <= OFF_TCN1 + 2) return;  // free running
        std::lock_guard<std::mutex> lock(m_mutex);
        u32* r = reg(off & ~3u);
        unsigned byte = off & 3u;
        if (r == nullptr || byte + width > 4) throw platform::BusFault(addr, width, true);
        // Byte 0 is the most significant. A one-byte write at offset 0x101 has byte 1, so shift 16
        // and mask 0x00FF0000, and the other 24 bits stay. Width 4 has its own mask because
        // shifting a 32-bit value by 32 is undefined.
        unsigned shift = (4 - byte - width) * 8;
        u32 mask = (width == 4 ? 0xFFFFFFFFu : ((1u << (width * 8)) - 1)) << shift;
        *r = (*r & ~mask) | ((value << shift) & mask);
    }

    u32 get(u32 offset) {
        std::lock_guard<std::mutex> lock(m_mutex);
        u32* r = reg(offset);
        if (r == nullptr) throw std::invalid_argument("mpc850: no register at this offset");
        return *r;
    }

    void set(u32 offset, u32 value) {
        std::lock_guard<std::mutex> lock(m_mutex);
        u32* r = reg(offset);
        if (r == nullptr) throw std::invalid_argument("mpc850: no register at this offset");
        *r = value;
    }

private:
    // The `width` bytes at byte `byte` of a big-endian register `size` bytes wide.
    static u32 extract(u32 value, unsigned size, unsigned byte, unsigned width, RegAddr addr,
                       bool wr) {
        if (width != 1 && width != 2 && width != 4) throw platform::BusFault(addr, width, wr);
        unsigned shift = (size - byte - width) * 8;
        u32 v = value >> shift;
        return width == 4 ? v : v & ((1u << (width * 8)) - 1);
    }

    u32* reg(u32 offset) {
        switch (offset) {
        case OFF_BR0: return &m_br0;
        case OFF_OR0: return &m_or0;
        case OFF_BR3: return &m_br3;
        case OFF_OR3: return &m_or3;
        default: return nullptr;
        }
    }

    std::mutex m_mutex;
    u32 m_br0 = 0, m_or0 = 0, m_br3 = 0, m_or3 = 0;
};

InternalRegisters& internal() {
    static InternalRegisters r;
    return r;
}

}  // namespace

u32 immr() { return IMMR_VALUE; }

u32 ee_disable() {
    // The result carries the earlier state, so calls nest: the outer one gets 0x9002, an inner one
    // 0x1002, and restoring the inner value leaves the bit clear.
    bool was = g_ee.exchange(false);
    return MSR_BASE | (was ? MSR_EE : 0);
}

void ee_restore(u32 saved) { g_ee.store((saved & MSR_EE) != 0); }

bool ee_enabled() { return g_ee.load(); }

void board_set(FpgaChipSelect cs, u32 wait_states) {
    if (wait_states > 15) throw std::invalid_argument("mpc850: wait states above 15");
    InternalRegisters& r = internal();
    u32 fpga_br = FPGA_BASE | BR_VALID;
    // Three wait states give 0xFFF00030; the limit of 15 keeps the count within its four bits.
    u32 fpga_or = OR_ADDRESS_MASK | (wait_states << 4);
    r.set(OFF_BR0, cs == FpgaChipSelect::CS0 ? fpga_br : 0);
    r.set(OFF_OR0, cs == FpgaChipSelect::CS0 ? fpga_or : 0);
    r.set(OFF_BR3, cs == FpgaChipSelect::CS3 ? fpga_br : 0);
    r.set(OFF_OR3, cs == FpgaChipSelect::CS3 ? fpga_or : 0);
    // Unmapping first keeps repeated calls from piling up ranges for the same device.
    platform::bus().unmap(&r);
    platform::bus().map(IMMR_VALUE, MAP_SIZE, &r);
}

u32 reg_get(u32 offset) { return internal().get(offset); }

void reg_set(u32 offset, u32 value) { internal().set(offset, value); }

}  // namespace mpc850
