// The controller's register bus: every register the system touches (FPGA,
// processor memory controller, timers) is reached through here, with 8-, 16-
// or 32-bit big-endian accesses at 32-bit addresses. On the target these are
// plain loads and stores; here they are routed to the simulated devices
// mapped at the address.
#ifndef PLATFORM_REGISTER_BUS_H
#define PLATFORM_REGISTER_BUS_H

#include <stdexcept>
#include <string>
#include <vector>

#include "nand_types.h"

namespace platform {

// A device on the bus. `width` is 1, 2 or 4 bytes; values are big-endian:
// a 16-bit read at A returns byte A in bits 8-15 and byte A+1 in bits 0-7.
class BusDevice {
public:
    virtual ~BusDevice() {}
    virtual u32 read(RegAddr addr, unsigned width) = 0;
    virtual void write(RegAddr addr, unsigned width, u32 value) = 0;
};

// An access that no device answers.
struct BusFault : std::runtime_error {
    BusFault(RegAddr a, unsigned w, bool wr);
    RegAddr addr;
    unsigned width;
    bool is_write;
};

class RegisterBus {
public:
    // Maps [base, base+size) to dev; later maps shadow earlier ones.
    void map(RegAddr base, u32 size, BusDevice* dev);
    void unmap(BusDevice* dev);
    void unmap_all();

    u8 read8(RegAddr a);
    u16 read16(RegAddr a);
    u32 read32(RegAddr a);
    void write8(RegAddr a, u8 v);
    void write16(RegAddr a, u16 v);
    void write32(RegAddr a, u32 v);

    // Access counters, for tests and benchmarks.
    u64 reads() const { return m_reads; }
    u64 writes() const { return m_writes; }
    void reset_counters() { m_reads = m_writes = 0; }

private:
    struct Range {
        RegAddr base;
        u32 size;
        BusDevice* dev;
        bool shadowed;  // a newer mapping overlaps part of it
    };
    void shadows_update();
    BusDevice* find(RegAddr a, unsigned w, bool wr);
    u32 access(RegAddr a, unsigned w, bool wr, u32 v);
    std::vector<Range> m_ranges;
    const Range* m_last = nullptr;
    u64 m_reads = 0;
    u64 m_writes = 0;
};

// The one bus of the board.
RegisterBus& bus();

inline u8 reg_read8(RegAddr a) { return bus().read8(a); }
inline u16 reg_read16(RegAddr a) { return bus().read16(a); }
inline u32 reg_read32(RegAddr a) { return bus().read32(a); }
inline void reg_write8(RegAddr a, u8 v) { bus().write8(a, v); }
inline void reg_write16(RegAddr a, u16 v) { bus().write16(a, v); }
inline void reg_write32(RegAddr a, u32 v) { bus().write32(a, v); }

}  // namespace platform

#endif
