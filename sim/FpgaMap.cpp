/*
 * Turns a selector number into the bus address at which the simulated FPGA answers, or 0 for a
 * number with no register.
 */
#include "sim/FpgaMap.h"

namespace sim {
namespace fpga_map {

RegAddr hw_reg_addr(int selector) {
    switch (selector) {
    case 0:
    case 1:
    case 2:
    case 3:
        return SKT_DATA0 + 2 * static_cast<u32>(selector);
    case 4:
        return CONTROL;
    case 5:
        return SKT_MODE;
    case 6:
        return DUT;
    case 7:
        return SKT_ENABLE;
    case 8:
        return OSC_CTRL;
    case 9:
        return SEL9;
    case 12:
        return FPGA_VERSION;
    case 13:
    case 14:
    case 15:
    case 16:
        // Four 16-bit ports two bytes apart, so selector 15 gives READBACK0 + 4.
        return READBACK0 + 2 * static_cast<u32>(selector - 13);
    case 21:
        return OSC_FREQ;
    case 26:
        return ADDR_MODE;
    default:
        return 0;
    }
}

}  // namespace fpga_map
}  // namespace sim
