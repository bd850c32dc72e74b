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

void Programmer::socket_empty(int dut) {
    m_fpga.socket_attach(dut, nullptr);
    m_dev[dut & 3].reset();
}

void Programmer::socket_fill(int dut, const NandParams& params) {
    m_dev[dut & 3].reset(new NandDevice(params));
    m_dev[dut & 3]->write_protect(m_wp_low);
    if (!m_power) m_dev[dut & 3]->power(false);
    m_fpga.socket_attach(dut, m_dev[dut & 3].get());
}

void Programmer::write_protect_pin(bool low) {
    m_wp_low = low;
    for (auto& d : m_dev)
        if (d) d->write_protect(low);
}

void Programmer::power(bool on) {
    if (on == m_power) return;
    m_power = on;
    for (auto& d : m_dev)
        if (d) d->power(on);
}

NandCounters Programmer::counters() const {
    NandCounters sum;
    for (const auto& d : m_dev) {
        if (!d) continue;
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
    for (auto& d : m_dev)
        if (d) d->counters_reset();
}

}  // namespace sim
