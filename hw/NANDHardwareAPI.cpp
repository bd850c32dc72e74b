// The hardware object: set-up and FPGA identification, pins, command,
// address and data cycles, compares, and the hardware defaults.
#include "hw/NANDHardwareAPI.h"

#include <cstdint>
#include <cstdio>
#include <new>

#include "frame/LM_Phapi.h"
#include "hw/NANDHardwareRegs.h"
#include "platform/RegisterBus.h"
#include "platform/Runtime.h"

using platform::reg_read16;
using platform::reg_read32;
using platform::reg_write16;
using platform::reg_write32;
using namespace nandhw;

namespace {

const char* const kFile = "NANDHardwareAPI.cpp";

// Control-register bits of the legacy socket adapters.
constexpr u32 CTRL_CE_ALL = 0x0F;
// InitPins copies these two into m_cleBit and m_aleBit, so SetCLE and SetALE work unchanged on
// legacy adapters.
constexpr u32 CTRL_LEGACY_CLE = 0x10;
constexpr u32 CTRL_LEGACY_ALE = 0x20;
constexpr u32 CTRL_DATA_LATCH = 0x40;

constexpr u16 LEGACY_REG_ON = 0x100;
constexpr u16 SKT_MODE_EXT_PINS = 0x4000;

// Each v & (v - 1) clears the lowest set bit, so the loop runs once per set bit: 0x0B goes to
// 0x0A, 0x08 and 0, which gives 3.
u32 BitCount(u32 v) {
    u32 n = 0;
    for (; v != 0; v &= v - 1) ++n;
    return n;
}

}  // namespace

u16 NANDHardwareAPI::s_regTestPattern[11] = {0x1234, 0x0000, 0xFFFF, 0x5555, 0xAA55, 0x55AA,
                                             0x00FF, 0xFF00, 0xABCD, 0xDEAD, 0xBEEF};

// Pins 160 to 191 map to bits 0 to 31, so pin 178 gives 1 << 18 = 0x00040000. Other pins give 0,
// which InitPins takes as unsupported.
u32 GetAdxRegValue(PIN_NAME_E pin) {
    u32 p = static_cast<u32>(pin);
    if (p >= 160 && p <= 191) return 1u << (p - 160);
    return 0;
}

// The object lives in the shared pool, so it must be released with DeleteObj and not with delete.
// The pool is last in, first out: buffers taken after this one have to be freed before it. Returns
// null when the pool hands out no buffer.
NANDHardwareAPI* NANDHardwareAPI::CreateObj() {
    void* mem = LM_Phapi::AlignedBufGet(sizeof(NANDHardwareAPI));
    if (mem == nullptr) return nullptr;
    return new (mem) NANDHardwareAPI();
}

// The destructor still writes registers through RestoreHWDefaults, so it has to run before the
// memory is given back. The object must not be used afterwards.
void NANDHardwareAPI::DeleteObj() {
    this->~NANDHardwareAPI();
    LM_Phapi::AlignedBufFree(this);
}

// Touches no hardware. The null m_api marks the object as not initialised, which RestoreHWDefaults
// relies on. The default WE, OE, ALE and CLE pins are the ones InitPins demands for a legacy
// adapter.
NANDHardwareAPI::NANDHardwareAPI()
    : m_singleSktPort(0), m_gangPort(0), m_compareReg(0), m_ctrlReg(0), m_sktDataReg(),
      m_readBackReg(), m_sktEnableReg(0), m_legacyReg(0), m_sel21Reg(0), m_sel8Reg(0),
      m_sel9Reg(0), m_sktModeReg(0), m_SM_CTRL_REG(0), m_SM_CONFIG_REG(0), m_SM_COUNT_REG(0),
      m_SM_COMP_Q_REG(0), m_SM_SWITCH_MASK_REG(), m_strobeRouteReg(0), m_bitErrSumReg(0),
      m_extPinReg(0), m_SM_BUSYWAIT_REG(0), m_SM_START_ADDR_REG(0), m_msBufAddrReg(0),
      m_FPGA_BRAM_p(0), m_addrSetReg(0), m_FPGA_BRAM3_p(0), m_bitErrRecReg(0), m_switchMask(),
      m_secondBufOffset(0), m_secondBufAddr(0), m_aleBit(0), m_cleBit(0), m_api(nullptr),
      m_pinCE(PIN_CE), m_pinWE(PIN_A6), m_pinOE(PIN_A7), m_pinALE(PIN_A5), m_pinCLE(PIN_A4),
      m_fpgaVersion(12), m_fpgaRevision(0), m_vqLevel(0), m_dataBusWidth(8), m_bLegacy(false),
      m_bSpeedUp(false), m_errBitsAllowedPerSector(0), m_sectorStruct(0) {}

NANDHardwareAPI::~NANDHardwareAPI() { RestoreHWDefaults(); }

void NANDHardwareAPI::ExceptionThrow(u32 code, u16 line, const char* file, const char* text) {
    if (m_api != nullptr)
        m_api->ExceptionThrow(code, line, file, text);
    else
        LM_Phapi::ExceptionThrow(code, line, file, text);
}

// The report comes back when no host object takes it, so callers return right after Fail instead
// of relying on it to leave the method.
void NANDHardwareAPI::Fail(u32 code, u16 line, const char* text) {
    ExceptionThrow(code, line, kFile, text);
}

// These helpers read, change and write back, so the other bits of a shared register keep their
// values.
void NANDHardwareAPI::SetBits32(RegAddr a, u32 bits) { reg_write32(a, reg_read32(a) | bits); }
void NANDHardwareAPI::ClearBits32(RegAddr a, u32 bits) { reg_write32(a, reg_read32(a) & ~bits); }
void NANDHardwareAPI::SetBits16(RegAddr a, u16 bits) {
    reg_write16(a, static_cast<u16>(reg_read16(a) | bits));
}
void NANDHardwareAPI::ClearBits16(RegAddr a, u16 bits) {
    reg_write16(a, static_cast<u16>(reg_read16(a) & ~bits));
}

// Derives the register addresses from the 64 KB block that holds the control register: 0x12340010
// would give the base 0x12340000. m_ctrlReg and m_fpgaVersion must be set before, as the version
// decides where the two buffer memories lie.
void NANDHardwareAPI::RegisterMapSet() {
    const RegAddr b = m_ctrlReg & 0xFFFF0000u;
    m_SM_CTRL_REG = b + OFF_SM_CTRL;
    m_SM_CONFIG_REG = b + OFF_SM_CONFIG;
    m_SM_COUNT_REG = b + OFF_SM_COUNT;
    m_SM_COMP_Q_REG = b + OFF_SM_COMP_Q;
    for (u32 i = 0; i < 3; ++i) m_SM_SWITCH_MASK_REG[i] = b + OFF_SM_SWITCH_MASK0 + 4 * i;
    m_strobeRouteReg = b + OFF_STROBE_ROUTE;
    m_bitErrSumReg = b + OFF_BITERR_SUM;
    m_extPinReg = b + OFF_EXT_PINS;
    m_SM_BUSYWAIT_REG = b + OFF_SM_BUSYWAIT;
    m_SM_START_ADDR_REG = b + OFF_SM_START_ADDR;
    m_msBufAddrReg = b + OFF_MS_BUF_ADDR;
    m_addrSetReg = b + OFF_ADDR_SET;
    m_bitErrRecReg = b + OFF_BITERR_RECORDS;
    if (m_fpgaVersion == FPGA_VQ) {
        m_FPGA_BRAM_p = b + OFF_VQ_BRAM1;
        m_FPGA_BRAM3_p = b + OFF_VQ_BRAM3;
    } else {
        m_FPGA_BRAM_p = b + OFF_BRAM1;
        m_FPGA_BRAM3_p = b + OFF_BRAM3;
    }
}

void NANDHardwareAPI::VersionApply(u32 versionReg) {
    char text[128];
    const u16 ver = m_fpgaVersion;
    // The version register holds the version in its low 16 bits and the revision in its top byte:
    // 0x03000008 is version 8, revision 3.
    const u8 rev = static_cast<u8>(versionReg >> 24);

    if (ver < FPGA_STD_MIN) {
        std::snprintf(text, sizeof text,
                      "I expect to see a standard FPGA version 8 or higher, but this is version "
                      "0x%X\n",
                      ver);
        dbgprintf("%s", text);
        m_api->EvtLogPost(text);
        Fail(ERR_GENERAL, __LINE__, "wrong FPGA version");
        return;
    }
    if (ver <= FPGA_STD_MAX) {
        std::snprintf(text, sizeof text, "Using standard FPGA (0x%X)\n", ver);
    } else if (ver == FPGA_NANDX16_TSOP) {
        std::snprintf(text, sizeof text, "Using Nandx16 TSOP FPGA (0x%X)\n", ver);
    } else if (ver == FPGA_ACCEL_A || ver == FPGA_ACCEL_B || ver == FPGA_ACCEL_ERRBITS) {
        std::snprintf(text, sizeof text, "Using Nand accelerated FPGA (0x%X; revision %d)\n", ver,
                      rev);
        m_bSpeedUp = true;
    } else if (ver == FPGA_VQ) {
        std::snprintf(text, sizeof text, "Using Nand-VQ FPGA (0x%X; revision %d)\n", ver, rev);
        m_bSpeedUp = true;
        // For this FPGA the revision is kept as m_vqLevel and m_fpgaRevision becomes 0, so later
        // checks must look at the level.
        m_vqLevel = rev;
        m_fpgaRevision = 0;
    } else {
        // Leaves m_bSpeedUp false and skips the revision check below.
        return;  // a later FPGA: identified by the version line only
    }
    dbgprintf("%s", text);
    m_api->EvtLogPost(text);

    // The first two accelerated versions need revision 3 or higher and the VQ version needs level
    // 2 or higher. FPGA_ACCEL_ERRBITS has no minimum here.
    const bool obsolete = ((ver == FPGA_ACCEL_A || ver == FPGA_ACCEL_B) && rev < 3) ||
                          (ver == FPGA_VQ && m_vqLevel < 2);
    if (obsolete) {
        std::snprintf(text, sizeof text, "obsolete FPGA revision 0x%X", rev);
        dbgprintf("%s\n", text);
        ExcErrorMsg(ERR_ASSERT, __LINE__, kFile, text);
    }
}

// Returns 1 only when there is no host object and 0 at the end; other failures are reported
// through Fail or ExcErrorMsg. It may run again on the same object. InitPins needs the addresses
// and the m_bSpeedUp flag found here, so it has to come later.
int NANDHardwareAPI::Initialize(FlashProgAPI* api, bool legacy) {
    m_bLegacy = legacy;
    m_api = api;
    if (api == nullptr) return 1;

    m_singleSktPort = api->SingleSktBaseAddrGet();
    m_gangPort = api->GangSktBaseAddrGet();
    m_compareReg = api->CompareAddrGet();
    m_ctrlReg = api->HwRegAddrGet(4);
    // Data registers 0 to 3 and read-back registers 13 to 16 each form a set of four, indexed by
    // socket.
    for (int i = 0; i < 4; ++i) m_sktDataReg[i] = api->HwRegAddrGet(i);
    for (int i = 0; i < 4; ++i) m_readBackReg[i] = api->HwRegAddrGet(13 + i);
    m_sktEnableReg = api->HwRegAddrGet(7);
    m_legacyReg = api->HwRegAddrGet(26);
    m_sel21Reg = api->HwRegAddrGet(21);
    m_sel8Reg = api->HwRegAddrGet(8);
    m_sel9Reg = api->HwRegAddrGet(9);
    m_sktModeReg = api->HwRegAddrGet(5);

    // What an earlier initialisation learnt is found anew.
    m_bSpeedUp = false;
    m_vqLevel = 0;
    // The version has to be known before RegisterMapSet, which picks the buffer memory addresses
    // by it.
    const u32 versionReg = reg_read32(api->HwRegAddrGet(12));
    m_fpgaVersion = static_cast<u16>(versionReg);
    m_fpgaRevision = static_cast<u8>(versionReg >> 24);
    RegisterMapSet();

    char text[96];
    std::snprintf(text, sizeof text, "FPGA version (0x%X; revision %d)\n", m_fpgaVersion,
                  m_fpgaRevision);
    dbgprintf("%s", text);
    api->EvtLogPost(text);
    VersionApply(versionReg);

    LM_Phapi::SetFPGAAccessWS(-1);

    if (m_bSpeedUp) FPGARegisterTest();

    // Starts at 0, so error bit checking stays off if the host leaves the value unwritten. Only
    // the low byte is kept below, which limits the allowance to 0 to 255.
    u32 value = 0;
    api->SFValueGet("Error bits allowed per sector", &value);
    m_errBitsAllowedPerSector = static_cast<u8>(value);
    if (m_errBitsAllowedPerSector > 0 && !HasBitErrRecordQueue()) {
        // Cleared before the report, because Fail does not return when the host takes it, and the
        // allowance would otherwise stay in force.
        m_errBitsAllowedPerSector = 0;
        Fail(ERR_GENERAL, __LINE__,
             "!!!!!System or FPGA or 16bits can't support Error Bits for Sector, DISABLED "
             "IT!!!!!\n");
    }
    if (m_errBitsAllowedPerSector > 0)
        dbgprintf("ErrBitsAllowedPerSector = #%d \n", m_errBitsAllowedPerSector);
    else
        dbgprintf("Error Bits Checking for Sector Disabled\n");

    // Reset so that the allowance read above cannot pass for the sector structure.
    value = 0;
    api->SFValueGet("sector structure for error bits", &value);
    m_sectorStruct = static_cast<u8>(value);
    if (m_errBitsAllowedPerSector > 0) {
        if (m_sectorStruct == 0)
            dbgprintf("Sector Structre for Error Bits: 528B (continuous from main area to spare "
                      "area)\n");
        else if (m_sectorStruct == 1)
            dbgprintf("Sector Structre for Error Bits:  528B (512B of main area + 16 of spare "
                      "area)\n");
    }
    return 0;
}

// On a legacy adapter CE is driven by control register bits 0 to 3. Low clears only the bits of
// active DUTs, so a mask of 0x5 selects DUTs 0 and 2, while high sets all four and deselects every
// DUT. Other pins, and CE on other adapters, go through the host.
void NANDHardwareAPI::PinSet(PIN_NAME_E pin, PIN_LEVEL_E level) {
    if (m_bLegacy && pin == PIN_CE) {
        if (level == PIN_LOW)
            ClearBits32(m_ctrlReg, ActiveDUTMaskGet() & CTRL_CE_ALL);
        else if (level == PIN_HIGH)
            SetBits32(m_ctrlReg, CTRL_CE_ALL);
        else
            Fail(ERR_GENERAL, __LINE__, nullptr);
        return;
    }
    m_api->PinLevelSet(pin, level, 0, 0);
}

// Works out the ALE and CLE bits that SetALE and SetCLE use, and collects the switch masks and
// strobe routes for the chosen pins. Needs a successful Initialize. An unsupported pin is reported
// and ends the set-up early.
void NANDHardwareAPI::InitPins(PIN_NAME_E ce, PIN_NAME_E we, PIN_NAME_E oe, PIN_NAME_E ale,
                               PIN_NAME_E cle) {
    m_pinCE = ce;
    m_pinWE = we;
    m_pinOE = oe;
    m_pinALE = ale;
    m_pinCLE = cle;
    // The branches below only add bits to these masks and to the strobe route register, so
    // leftovers of an earlier call must go first. Entry 0 is not touched here.
    m_switchMask[1] = 0;
    m_switchMask[2] = 0;
    reg_write32(m_strobeRouteReg, 0);

    m_api->NandCtrlPinsSet(16, we, oe, ale, cle);

    if (m_bLegacy) {
        LM_Phapi::SetNandLegacyMode(true);
        // Bits 0 to 5 are set and bits 6 and 7 cleared, so the low byte becomes 0x3F and the rest
        // of the register is kept.
        reg_write32(m_sel8Reg, (reg_read32(m_sel8Reg) | 0x0F | 0x30) & ~0xC0u);
        ClearBits16(m_sel9Reg, 0x3);
        m_aleBit = CTRL_LEGACY_ALE;
        m_cleBit = CTRL_LEGACY_CLE;
        SetBits16(m_legacyReg, LEGACY_REG_ON);
        m_switchMask[1] = 0xF0;
        m_switchMask[2] = 0;
        // The legacy bits set above are fixed, so only the four matching pins are accepted. CE is
        // not checked.
        if (we != PIN_A6 || oe != PIN_A7 || ale != PIN_A5 || cle != PIN_A4) {
            Fail(ERR_ASSERT, __LINE__, nullptr);
            return;
        }
    } else {
        const u32 oeNum = static_cast<u32>(oe);
        const u32 weNum = static_cast<u32>(we);
        // Pins 5 and 9 are marked in mask 2. Pin 187 is marked in mask 1 at bit 187 - 160 = 27,
        // which is 0x08000000, and also needs a strobe route.
        if (oeNum == 5 || oeNum == 9) {
            m_switchMask[2] |= 1;
        } else if (oeNum == 187) {
            reg_write16(m_sel21Reg, static_cast<u16>((reg_read16(m_sel21Reg) & 0xF000) | 0x800));
            m_switchMask[1] |= 0x08000000;
            SetBits32(m_strobeRouteReg, 0x00400000);
        } else {
            Fail(ERR_NOT_IMPLEMENTED, __LINE__, "unsupported setting for OE pin");
            return;
        }
        if (weNum == 6 || weNum == 10) {
            m_switchMask[2] |= 2;
        } else if (weNum == 186) {
            // Must follow the OE step. If that left 0x3800, the mask 0xFC00 keeps its 0x800 and
            // the result is 0x3900. In the reverse order the OE mask 0xF000 would wipe out the
            // 0x100 set here.
            reg_write16(m_sel21Reg, static_cast<u16>((reg_read16(m_sel21Reg) & 0xFC00) | 0x100));
            m_switchMask[1] |= 0x04000000;
        } else {
            Fail(ERR_NOT_IMPLEMENTED, __LINE__, "unsupported setting for WE pin");
            return;
        }

        // Without the accelerated FPGA any pin from 160 to 191 will do for ALE and CLE.
        if (!m_bSpeedUp) {
            m_aleBit = GetAdxRegValue(ale);
            if (m_aleBit == 0) {
                Fail(ERR_NOT_IMPLEMENTED, __LINE__, "unsupported setting for ALE pin");
                return;
            }
            m_cleBit = GetAdxRegValue(cle);
            if (m_cleBit == 0) {
                Fail(ERR_NOT_IMPLEMENTED, __LINE__, "unsupported setting for CLE pin");
                return;
            }
        } else {
            // The accelerated FPGA takes only the pins listed. Their bits equal what
            // GetAdxRegValue gives, but some also need strobe routes, so a new pin needs both
            // entries.
            switch (static_cast<u32>(ale)) {
            case 178: m_aleBit = 0x00040000; break;
            case 188:
                m_aleBit = 0x10000000;
                SetBits32(m_strobeRouteReg, 0x02000000);
                break;
            case 190:
                m_aleBit = 0x40000000;
                SetBits32(m_strobeRouteReg, 0x20000000);
                break;
            default:
                Fail(ERR_NOT_IMPLEMENTED, __LINE__, "unsupported setting for ALE pin");
                return;
            }
            switch (static_cast<u32>(cle)) {
            case 177: m_cleBit = 0x00020000; break;
            case 189:
                m_cleBit = 0x20000000;
                SetBits32(m_strobeRouteReg, 0x0C000000);
                break;
            default:
                Fail(ERR_NOT_IMPLEMENTED, __LINE__, "unsupported setting for CLE pin");
                return;
            }
            // On the accelerated FPGA the ALE and CLE bits also belong to switch mask 1: ALE 178
            // with CLE 177 adds 0x00060000.
            m_switchMask[1] |= m_aleBit | m_cleBit;
        }
        // The pin types are set only after all pins have passed the checks above, except CE, which
        // has none.
        m_api->PinTypeSet(ale, 1, 0);
        m_api->PinTypeSet(cle, 1, 0);
        m_api->PinTypeSet(ce, 1, 1);
        m_api->PinTypeSet(we, 4, 1);
        m_api->PinTypeSet(oe, 4, 1);
    }
    // Both latch signals start low for either kind of adapter. This has to come last, when the two
    // bits are known.
    ClearBits32(m_ctrlReg, m_cleBit | m_aleBit);
}

// Each pin owns a group of four bits in the register, one per DUT, and only the DUTs in dutMask
// change. Pin 227 with mask 0x5 gives 0x5 << 8 = 0x500.
void NANDHardwareAPI::ExtPinSet(PIN_NAME_E pin, PIN_LEVEL_E level, u8 dutMask) {
    if (!IsDUTSpecificCESupported()) {
        ExcErrorMsg(ERR_ASSERT, __LINE__, kFile, "assert failed: IsDUTSpecificCESupported()==true");
        return;
    }
    unsigned shift;
    switch (static_cast<u32>(pin)) {
    case 225: shift = 0; break;
    case 226: shift = 4; break;
    case 227: shift = 8; break;
    case 228: shift = 12; break;
    // Pins 4 and 8 share one group, so setting one sets the other as well.
    case 4:
    case 8: shift = 16; break;
    case 26: shift = 20; break;
    default: Fail(ERR_BAD_ARG, __LINE__, nullptr); return;
    }
    const u32 bits = static_cast<u32>(dutMask & 0xF) << shift;
    if (level == PIN_LOW)
        ClearBits32(m_extPinReg, bits);
    else if (level == PIN_HIGH)
        SetBits32(m_extPinReg, bits);
    else
        Fail(ERR_BAD_ARG, __LINE__, nullptr);
}

void NANDHardwareAPI::ExtPinEnable(bool on) {
    if (!IsDUTSpecificCESupported()) {
        ExcErrorMsg(ERR_ASSERT, __LINE__, kFile, "assert failed: IsDUTSpecificCESupported()==true");
        return;
    }
    if (!on) {
        ClearBits16(m_sktModeReg, SKT_MODE_EXT_PINS);
        return;
    }
    // Socket-mode bits that say which pin groups the adapter switches per socket.
    static const struct {
        u16 mode;
        u32 pins;
    } kGroups[] = {{0x4, 0x000F0000}, {0x8, 0x0000000F},  {0x10, 0x000000F0},
                   {0x20, 0x00000F00}, {0x40, 0x0000F000}, {0x8000, 0x00F00000}};
    // Adds up the groups the adapter reports: a mode of 0x18 has bits 0x8 and 0x10 set and gives
    // 0x000000FF.
    const u16 mode = reg_read16(m_sktModeReg);
    u32 value = 0;
    for (const auto& g : kGroups)
        if (mode & g.mode) value |= g.pins;
    // The levels are loaded before the enable bit, so the pins of the reported groups are already
    // high when the register takes over. A set bit means high, as in ExtPinSet.
    reg_write32(m_extPinReg, value);
    SetBits16(m_sktModeReg, SKT_MODE_EXT_PINS);
}

// Has no effect unless the adapter is a legacy one. The latch bit in m_sel8Reg is set only around
// the access, while the one in the control register stays set on return.
void NANDHardwareAPI::SetDataPins(u16 value, bool drive) {
    if (!m_bLegacy) return;
    SetBits32(m_ctrlReg, CTRL_DATA_LATCH);
    SetBits32(m_sel8Reg, CTRL_DATA_LATCH);
    // Without drive, the read is made only for its bus cycle; its result and the value argument
    // are not used.
    if (drive)
        reg_write16(m_gangPort, value);
    else
        reg_read16(m_gangPort);
    ClearBits32(m_sel8Reg, CTRL_DATA_LATCH);
}

// Needs InitPins first: until then the bit is 0 and the register is written back unchanged. The
// same holds for SetALE.
void NANDHardwareAPI::SetCLE(bool on) {
    if (on)
        SetBits32(m_ctrlReg, m_cleBit);
    else
        ClearBits32(m_ctrlReg, m_cleBit);
}

void NANDHardwareAPI::SetALE(bool on) {
    if (on)
        SetBits32(m_ctrlReg, m_aleBit);
    else
        ClearBits32(m_ctrlReg, m_aleBit);
}

// Gives each socket its own address byte in a single cycle: the four bytes go into the socket data
// registers, then one gang write with ALE high serves all sockets. The array must hold four
// entries.
void NANDHardwareAPI::AddrWriteSet(u16* bytes) {
    for (int i = 0; i < 4; ++i) reg_write16(m_sktDataReg[i], bytes[i]);
    // All sockets are enabled just for this cycle, so the caller's setting is saved here and put
    // back afterwards.
    const u16 enable = reg_read16(m_sktEnableReg);
    reg_write16(m_sktEnableReg, 0xFFFF);
    SetALE(true);
    reg_write16(m_gangPort, 0);
    SetALE(false);
    reg_write16(m_sktEnableReg, enable);
    for (int i = 0; i < 4; ++i) reg_write16(m_sktDataReg[i], 0);
}

// The data and compare loops are the bus's run helpers: on the target a
// plain loop of the same accesses in the same order, one data cycle each.
void NANDHardwareAPI::DataWriteBuff8(u8* buf, u32 n)
{
    platform::bus().port_write8(m_gangPort, buf, n);
}

void NANDHardwareAPI::DataWriteBuff16(u16* buf, u32 n)
{
    platform::bus().port_write16(m_gangPort, buf, n);
}

u16 NANDHardwareAPI::DataCompareBuff8(u8* buf, u32 n) {
    return platform::bus().compare8(m_compareReg, m_gangPort, buf, n);
}

u16 NANDHardwareAPI::DataCompareBuff16(u16* buf, u32 n) {
    return platform::bus().compare16(m_compareReg, m_gangPort, buf, n);
}

// Writing the expected value and then reading the gang port gives one fail bit per socket. For a
// failing socket the wrong bits are counted and added up over the whole buffer. Returns the mask
// of sockets that exceed the allowance, not of all that had errors.
template <typename T>
u16 NANDHardwareAPI::CompareCounting(const T* buf, u32 n, int allowed, u32* out, u16 bitsMask) {
    // Callers never pass a negative allowance; one counts as none allowed.
    const u32 limit = allowed < 0 ? 0 : static_cast<u32>(allowed);
    u32 count[4] = {0, 0, 0, 0};
    u16 over = 0;
    // Runs through all n values even when every socket is over, so the number of data cycles does
    // not depend on the errors.
    for (u32 j = 0; j < n; ++j) {
        reg_write16(m_compareReg, buf[j]);
        const u16 fail = reg_read16(m_gangPort);
        for (int i = 0; i < 4; ++i) {
            // A socket already over is skipped, so its entry in out keeps the position where the
            // allowance was first exceeded.
            if (!(fail & (1u << i)) || (over & (1u << i))) continue;
            // The mask limits the count to the bus width: 0x00FF leaves out the upper byte of
            // 8-bit devices.
            const u16 diff =
                static_cast<u16>((reg_read16(m_readBackReg[i]) ^ reg_read16(m_compareReg)) &
                                 bitsMask);
            count[i] += BitCount(diff);
            if (count[i] > limit) {
                over |= static_cast<u16>(1u << i);
                // The index takes the low 24 bits and the count the top 8. With 1 bit allowed, 3
                // wrong bits at index 5 give 0x03000005. Entries of sockets within the allowance
                // are not written, so the caller must preset them.
                if (out != nullptr) out[i] = j | count[i] << 24;
            }
        }
    }
    return over;
}

u16 NANDHardwareAPI::DataCompareBuff8(u8* buf, u32 n, int allowed, u32* out) {
    return CompareCounting(buf, n, allowed, out, 0x00FF);
}

u16 NANDHardwareAPI::DataCompareBuff16(u16* buf, u32 n, int allowed, u32* out) {
    return CompareCounting(buf, n, allowed, out, 0xFFFF);
}

// Also run by the destructor. It takes back the legacy mode and the legacy register bit that
// InitPins may have set, whichever adapter is in use.
void NANDHardwareAPI::RestoreHWDefaults() {
    // Before the first initialisation there are no registers to restore.
    if (m_api == nullptr) return;
    LM_Phapi::SetNandLegacyMode(false);
    LM_Phapi::SetFPGAAccessWS(-1);
    m_api->AccessTimeSet(0);
    ClearBits16(m_legacyReg, LEGACY_REG_ON);
    // The state machine is reset only where Initialize found an FPGA that has the speed-up.
    if (m_bSpeedUp) {
        SM_ResetSwitchMask();
        SM_Clear();
    }
}
