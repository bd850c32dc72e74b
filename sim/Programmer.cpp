/*
 * Owns the simulated devices of four sockets and keeps the FPGA model wired to them. The
 * constructor fills the sockets and then maps the FPGA at its two bus windows, so register
 * accesses reach the devices through it. The FPGA is only handed raw pointers; ownership stays in
 * m_dev and m_extra. Write protect and power are shared by all sockets, so their last state is
 * kept here and given to devices that are added later.
 */
#include "sim/Programmer.h"

#include <stdexcept>

#include "platform/RegisterBus.h"
#include "sim/FpgaMap.h"

namespace sim {

Programmer::Programmer(const NandParams& params, FpgaKind kind) {
    m_fpga.kind_set(kind);
    for (int i = 0; i < 4; ++i) socket_fill(i, params);
    platform::bus().map(fpga_map::BASE, fpga_map::WINDOW, &m_fpga);
    platform::bus().map(fpga_map::FIXED_BASE, fpga_map::FIXED_WINDOW, &m_fpga);
}

Programmer::~Programmer() { platform::bus().unmap(&m_fpga); }

NandDevice& Programmer::dev(int dut) const {
    NandDevice* d = device(dut);
    if (!d) throw std::logic_error("sim::Programmer: socket of DUT " + std::to_string(dut) + " is empty");
    return *d;
}

// The FPGA is told to let go of the device and its further dies before they are destroyed, so it
// is not left holding their pointers.
void Programmer::socket_empty(int dut) {
    m_fpga.socket_attach(dut, nullptr);
    m_fpga.dies_clear(dut);
    m_extra[dut & 3].clear();
    m_dev[dut & 3].reset();
}

void Programmer::socket_fill(int dut, const NandParams& params) {
    m_fpga.dies_clear(dut);
    m_extra[dut & 3].clear();
    m_dev[dut & 3].reset(new NandDevice(params));
    // A new NandDevice starts powered and unprotected, so the current pin and power state must be
    // handed on before the FPGA gets it.
    m_dev[dut & 3]->write_protect(m_wp_low);
    if (!m_power) m_dev[dut & 3]->power(false);
    m_fpga.socket_attach(dut, m_dev[dut & 3].get());
}

void Programmer::die_add(int dut, const NandParams& params, u32 ce_pin)
{
    // Called for its check alone: it throws std::logic_error when the socket is empty, before
    // anything is changed.
    dev(dut);  // the socket must hold a device
    // The runs and skipped polls do not yet follow a die switch behind the
    // chip-enable pins: with a second die every access is made alone.
    platform::bus().bursts_set(false);
    m_extra[dut & 3].emplace_back(new NandDevice(params));
    NandDevice* d = m_extra[dut & 3].back().get();
    d->write_protect(m_wp_low);
    if (!m_power)
        d->power(false);
    m_fpga.die_attach(dut, d, ce_pin);
}

NandDevice& Programmer::die(int dut, int k) const
{
    if (k == 0)
        return dev(dut);
    if (k < 0 || k > static_cast<int>(m_extra[dut & 3].size()))
        throw std::logic_error("sim::Programmer: DUT " + std::to_string(dut) + " has no die " +
                               std::to_string(k));
    // Die 0 lives in m_dev, so die 1 is m_extra entry 0 and, with two extra dies, k = 3 throws.
    return *m_extra[dut & 3][k - 1];
}

std::vector<NandDevice*> Programmer::all_devices() const
{
    std::vector<NandDevice*> all;
    for (int i = 0; i < 4; ++i) {
        if (m_dev[i])
            all.push_back(m_dev[i].get());
        for (const auto& d : m_extra[i])
            all.push_back(d.get());
    }
    return all;
}

void Programmer::write_protect_pin(bool low) {
    m_wp_low = low;
    for (NandDevice* d : all_devices())
        d->write_protect(low);
}

void Programmer::power(bool on) {
    // SimHost calls this on every supply change; only a real change may reach the devices, since
    // switching them loses their volatile state.
    if (on == m_power) return;
    m_power = on;
    for (NandDevice* d : all_devices())
        d->power(on);
}

// A device that was replaced or removed takes its counts with it, so the sum covers only what is
// in the sockets now.
NandCounters Programmer::counters() const {
    NandCounters sum;
    for (const NandDevice* d : all_devices()) {
        const NandCounters& c = d->counters();
        sum.commands += c.commands;
        sum.page_reads += c.page_reads;
        sum.programs += c.programs;
        sum.erases += c.erases;
        sum.resets += c.resets;
        sum.id_reads += c.id_reads;
        sum.status_reads += c.status_reads;
        sum.ignored_busy += c.ignored_busy;
        sum.protected_ops += c.protected_ops;
        sum.data_in += c.data_in;
        sum.data_out += c.data_out;
    }
    return sum;
}

void Programmer::counters_reset() {
    for (NandDevice* d : all_devices())
        d->counters_reset();
}

}  // namespace sim
