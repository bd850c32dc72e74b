// The simulated programmer: the FPGA and the devices in its four sockets,
// mapped onto the register bus. Tests build one, put devices (or nothing)
// into the sockets, set faults, let the system run against the bus, and then
// look at what landed on each device.
//
// Sockets are addressed by DUT index 0-3 (bit i of every socket mask). The
// socket number a person sees is 4 - index; the *_at_socket forms take it.
#ifndef SIM_PROGRAMMER_H
#define SIM_PROGRAMMER_H

#include <memory>
#include <vector>

#include "nand_types.h"
#include "sim/Fpga.h"
#include "sim/NandDevice.h"

namespace sim {

class Programmer {
public:
    // Four devices of the given kind, mapped onto platform::bus().
    explicit Programmer(const NandParams& params = NandParams::H27U1G8F2BTR(),
                        FpgaKind kind = FpgaKind::standard());
    ~Programmer();  // unmaps
    Programmer(const Programmer&) = delete;
    Programmer& operator=(const Programmer&) = delete;

    static int dut_of_socket(int socket) { return 4 - socket; }
    static int socket_of_dut(int dut) { return 4 - dut; }

    Fpga& fpga() { return m_fpga; }
    // Null for an empty socket.
    NandDevice* device(int dut) const { return m_dev[dut & 3].get(); }
    NandDevice* device_at_socket(int socket) const { return device(dut_of_socket(socket)); }
    NandDevice& dev(int dut) const;  // must not be empty
    void socket_empty(int dut);
    void socket_fill(int dut, const NandParams& params = NandParams::H27U1G8F2BTR());
    // A further die for the device in a filled socket, behind the host pin
    // `ce_pin`; dies count from 1 (die 0 is device(dut)).
    void die_add(int dut, const NandParams& params, u32 ce_pin);
    NandDevice& die(int dut, int k) const;
    int dies(int dut) const
    {
        return device(dut) ? 1 + static_cast<int>(m_extra[dut & 3].size()) : 0;
    }

    // Pins the host drives.
    void chip_enable_pin(bool low) { m_fpga.chip_enable_pin(low); }
    void pin_level(u32 pin, bool low) { m_fpga.pin_level(pin, low); }
    void write_protect_pin(bool low);  // low = protected
    void power(bool on);
    bool powered() const { return m_power; }

    // Raw contents (pages of data + spare) and bad-block lists.
    std::vector<u8> dump(int dut) const { return dev(dut).dump(); }
    void load(int dut, const std::vector<u8>& raw) { dev(dut).load(raw); }
    std::vector<u32> bad_blocks(int dut) const { return dev(dut).marked_bad_blocks(); }

    // Operation counts summed over the occupied sockets, all dies.
    NandCounters counters() const;
    void counters_reset();

private:
    std::vector<NandDevice*> all_devices() const;  // every die of every socket

    Fpga m_fpga;
    std::unique_ptr<NandDevice> m_dev[4];
    std::vector<std::unique_ptr<NandDevice>> m_extra[4];  // further dies
    bool m_wp_low = false;
    bool m_power = true;
};

}  // namespace sim

#endif
