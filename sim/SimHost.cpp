/*
 * Plays the host for a module under test: it answers the programming interface from state that
 * tests set up, and keeps calls, errors and miscompares for them to read back. Pin, supply and
 * delay calls are passed on to the attached Programmer and the simulated clock. Three masks
 * (present, failed, switched off) decide which sockets are in the job, and changes to them are
 * mirrored into the FPGA's DUT register once that is attached. Block selections are edited in a
 * pending copy and take effect on commit.
 */
#include "sim/SimHost.h"

#include <cstdlib>
#include <cstring>
#include <utility>

#include "platform/RegisterBus.h"
#include "platform/SimClock.h"
#include "sim/FpgaMap.h"
#include "sim/Programmer.h"

namespace sim {

namespace {

// Bits 12 to 15 of the DUT register are the enable bits, one per DUT: mask 0x5 becomes 0x5000.
constexpr u16 DUT_ENABLE_SHIFT = 12;

std::string call_text(const char* name, std::initializer_list<long long> args) {
    std::string s = name;
    s += '(';
    bool first = true;
    for (long long a : args) {
        if (!first) s += ',';
        s += std::to_string(a);
        first = false;
    }
    s += ')';
    return s;
}

// A null text is written as <null>, because building a std::string from a null pointer is
// undefined.
std::string call_text(const char* name, const char* text) {
    return std::string(name) + "(" + (text ? text : "<null>") + ")";
}

// Socket number 1-4 to DUT index 0-3; -1 for anything else.
int dut_of_socket(long long socket) {
    // The range is checked on the wide value before the cast, so a huge number cannot wrap into a
    // valid socket. With four sockets, socket 1 is DUT 3 and socket 4 is DUT 0.
    if (socket < 1 || socket > MAX_SOCKET_NUM) return -1;
    return MAX_SOCKET_NUM - static_cast<int>(socket);
}

}  // namespace

std::string HostError::text() const {
    std::string s = "error " + std::to_string(code) + " at " + file + " line " +
                    std::to_string(line);
    if (has_message) s += ": " + message;
    return s;
}

// Until a test says otherwise, every block is selected in both maps and the work space is zeroed.
SimHost::SimHost() : m_work_space(DEFAULT_WORK_SPACE, 0) {
    block_maps_reset(DEFAULT_BLOCKS, true);
}

// Gives back whatever the module took with Malloc and did not free; Free removes its entries, so
// nothing is freed twice.
SimHost::~SimHost() {
    for (auto& a : m_allocs) std::free(a.first);
}

// --- configuration ---

void SimHost::feature_set(const std::string& name, u32 value) {
    // A name lives in one table only, so after this SFStringGet no longer finds it.
    m_strings.erase(name);
    m_numbers[name] = value;
}

void SimHost::feature_string_set(const std::string& name, const std::string& value) {
    m_numbers.erase(name);
    // Kept as a char vector with its own terminator because SFStringGet hands out a writable char
    // pointer into it. Setting or erasing the name ends that pointer's life.
    std::vector<char> text(value.begin(), value.end());
    text.push_back('\0');
    m_strings[name] = std::move(text);
}

void SimHost::feature_erase(const std::string& name) {
    m_numbers.erase(name);
    m_strings.erase(name);
}

void SimHost::features_clear() {
    m_numbers.clear();
    m_strings.clear();
}

void SimHost::image_set(std::vector<u8> bytes)
{
    m_image.assign(std::move(bytes));
}

void SimHost::image_set(std::shared_ptr<const ImageSource> source, u64 span)
{
    m_image.assign(std::move(source), span);
}

void SimHost::job_info_set(int which, const std::string& text) { m_job_info[which] = text; }

void SimHost::option_flag_set(int which, int value) { m_option_flags[which] = value; }

// This may move the buffer, so a pointer got earlier from WorkSpaceGet must not be used
// afterwards.
void SimHost::work_space_set(u32 bytes) { m_work_space.assign(bytes, 0); }

void SimHost::pin_supported_set(PIN_NAME_E pin, bool supported) {
    if (supported)
        m_unsupported_pins.erase(pin);
    else
        m_unsupported_pins.insert(pin);
}

// The next n calls of Malloc are let through and later ones answer null until malloc_allow(); n =
// 0 refuses the very next one.
void SimHost::malloc_refuse_after(u32 n) {
    m_refusing = true;
    m_alloc_budget = n;
}

void SimHost::malloc_allow() { m_refusing = false; }

// Starts the job afresh: earlier failures and switched-off sockets are forgotten before the
// register is written.
void SimHost::sockets_set(u8 dut_mask) {
    m_present = dut_mask & 0xF;
    m_failed = 0;
    m_switched_off = 0;
    dut_register_apply();
}

// Attaching writes the current mask at once. Detaching leaves the register as it stands, since
// dut_register_change then returns early.
void SimHost::dut_register_attach(bool on) {
    m_dut_register = on;
    dut_register_apply();
}

// Attaching writes the DUT register over the bus, which the Programmer's constructor has already
// mapped. The supply levels are not applied here: the devices keep their power state until the
// next supply call.
void SimHost::programmer_attach(Programmer* prog) {
    m_prog = prog;
    m_stream.fpga_attach(prog ? &prog->fpga() : nullptr);
    if (prog) {
        prog->fpga().stream_source(&m_stream);
        dut_register_attach(true);
    }
}

// The pending copy starts equal to the selected one, so a commit with no edits in between changes
// nothing.
void SimHost::block_maps_reset(u32 blocks, bool selected) {
    for (int m = 0; m < 2; ++m) {
        m_selected[m].assign(blocks, selected);
        m_pending[m] = m_selected[m];
    }
}

// With polls = 2 the first two calls of SysEvtChk answer 0, and the third and later ones answer 1
// until stop_clear().
void SimHost::stop_after(u32 polls) {
    m_stop_armed = true;
    m_stop_after = polls;
}

void SimHost::stop_clear() { m_stop_armed = false; }

// --- read-back ---

u8 SimHost::enabled_dut_mask() const { return m_present & ~m_failed & ~m_switched_off & 0xF; }

bool SimHost::block_selected(int map, u32 block) const {
    if (map < 0 || map > 1 || block >= m_selected[map].size()) return false;
    return m_selected[map][block];
}

bool SimHost::block_pending(int map, u32 block) const {
    if (map < 0 || map > 1 || block >= m_pending[map].size()) return false;
    return m_pending[map][block];
}

u64 SimHost::bytes_live() const {
    u64 n = 0;
    for (const auto& a : m_allocs) n += a.second;
    return n;
}

u16 SimHost::supply_level(int which) const {
    return (which >= 0 && which < 3) ? m_supply[which] : 0;
}

int SimHost::pin_level(PIN_NAME_E pin) const {
    auto it = m_pin_levels.find(pin);
    return it == m_pin_levels.end() ? -1 : it->second;
}

void SimHost::record(const std::string& call) { m_calls.push_back(call); }

// For calls that can come in great numbers, such as polls and delays; they enter the log only when
// m_trace_all is set.
void SimHost::record_frequent(const std::string& call) {
    if (m_trace_all) m_calls.push_back(call);
}

// The real host keeps the FPGA's enabled-DUT bits in step with its socket
// states; the module reads them back as its active-socket mask. Only the
// bits of sockets whose state changes are touched: the module itself narrows
// the mask for single-socket work.
void SimHost::dut_register_apply() {
    dut_register_change(0xF, enabled_dut_mask());
}

// Rewrites just the enable bits named in `duts` and keeps the rest of the register. For duts = 0x4
// and on = 0xB, bits is 0x4000 and set is 0, so only bit 14 is cleared.
void SimHost::dut_register_change(u8 duts, u8 on) {
    if (!m_dut_register || !duts) return;
    const u16 bits = static_cast<u16>((duts & 0xF) << DUT_ENABLE_SHIFT);
    const u16 set = static_cast<u16>((on & duts & 0xF) << DUT_ENABLE_SHIFT);
    u16 reg = platform::reg_read16(fpga_map::DUT);
    platform::reg_write16(fpga_map::DUT, static_cast<u16>((reg & ~bits) | set));
}

// The devices are powered while any supply is up.
void SimHost::supplies_apply() {
    if (m_prog) m_prog->power(m_supply[0] != 0 || m_supply[1] != 0 || m_supply[2] != 0);
}

// --- the host programming interface, in table order ---

void SimHost::SupplyASet(u16 level, int flag) {
    // The level must be stored before supplies_apply(), which looks at all three supplies:
    // dropping one to 0 leaves the devices powered while another is up.
    m_supply[0] = level;
    record(call_text("SupplyASet", {level, flag}));
    supplies_apply();
}

void SimHost::SupplyBSet(u16 level, int flag) {
    m_supply[1] = level;
    record(call_text("SupplyBSet", {level, flag}));
    supplies_apply();
}

void SimHost::SupplyCSet(u16 level, int flag) {
    m_supply[2] = level;
    record(call_text("SupplyCSet", {level, flag}));
    supplies_apply();
}

void SimHost::PinLevelSet(PIN_NAME_E pin, PIN_LEVEL_E level, int a, int b) {
    m_pin_levels[pin] = static_cast<int>(level);
    record(call_text("PinLevelSet", {pin, level, a, b}));
    // The chip-enable pin goes out twice, as chip enable here and as an ordinary pin level below,
    // where extra dies have their own pins.
    if (m_prog && pin == PIN_CE) m_prog->chip_enable_pin(level == PIN_LOW);
    if (m_prog)
        m_prog->pin_level(pin, level == PIN_LOW);
    if (m_prog && pin == PIN_WP) m_prog->write_protect_pin(level == PIN_LOW);
}

int SimHost::SysEvtChk() {
    ++m_polls;
    record_frequent("SysEvtChk()");
    if (!m_stop_armed) return 0;
    // The count runs down once per poll and then stays at 0, so the stop request persists.
    if (m_stop_after > 0) {
        --m_stop_after;
        return 0;
    }
    return 1;
}

void SimHost::PinTypeSet(PIN_NAME_E pin, int type, int level) {
    record(call_text("PinTypeSet", {pin, type, level}));
}

// No real time passes. Moving the simulated clock is what lets a device's busy time run out.
void SimHost::DelayUS(u32 us) {
    record_frequent(call_text("DelayUS", {us}));
    simclock::advance_us(us);
}

void SimHost::DelayMS(u32 ms) {
    record_frequent(call_text("DelayMS", {ms}));
    simclock::advance_ms(ms);
}

u32 SimHost::SktBaseAddrGet() {
    record("SktBaseAddrGet()");
    return fpga_map::SKT_DATA0;
}

u32 SimHost::GangSktBaseAddrGet() {
    record("GangSktBaseAddrGet()");
    return fpga_map::GANG_PORT;
}

u32 SimHost::CompareAddrGet() {
    record("CompareAddrGet()");
    return fpga_map::COMPARE;
}

u32 SimHost::CompareMaskAddrGet() {
    record("CompareMaskAddrGet()");
    return fpga_map::COMPARE_MASK;
}

const char* SimHost::JobInfoStringGet(int which) {
    record(call_text("JobInfoStringGet", {which}));
    // Each string stays where it is until the same one is asked again.
    std::string& answer = m_job_info_answers[which];
    // A text set by the test wins, even for 18, which otherwise answers the image's size in
    // decimal. Anything else unset gives an empty string, not null.
    auto it = m_job_info.find(which);
    if (it != m_job_info.end())
        answer = it->second;
    else if (which == 18)
        answer = std::to_string(m_image.size());
    else
        answer.clear();
    return answer.c_str();
}

int SimHost::OptionFlagGet(int which) {
    record(call_text("OptionFlagGet", {which}));
    auto it = m_option_flags.find(which);
    return it == m_option_flags.end() ? 0 : it->second;
}

u32 SimHost::SingleSktBaseAddrGet() {
    record("SingleSktBaseAddrGet()");
    return fpga_map::SINGLE_PORT;
}

void SimHost::NandCtrlPinsSet(int width, PIN_NAME_E we, PIN_NAME_E oe, PIN_NAME_E ale,
                              PIN_NAME_E cle) {
    record(call_text("NandCtrlPinsSet", {width, we, oe, ale, cle}));
}

bool SimHost::MisCompare(AlgorithmTypes::DEV_OP_E op, u8 dutMask, u32 address, u16 data) {
    // Only sockets still in the job count as dropped: with all present, failed 0x1 and dutMask
    // 0x3, dropped is 0x2 and m_failed becomes 0x3.
    u8 dropped = dutMask & m_present & ~m_failed & 0xF;
    m_failed |= dropped;
    dut_register_change(dropped, 0);
    // socket_left() is read after m_failed is updated, so the record and the answer both include
    // this failure.
    m_miscompares.push_back({op, dutMask, address, data, dropped, socket_left()});
    return socket_left();
}

// Answers from the committed map; edits by BlockSelectSet do not show here before
// BlockSelectCommit.
bool SimHost::BlockSelectedGet(int map, u32 block) {
    record_frequent(call_text("BlockSelectedGet", {map, block}));
    return block_selected(map, block);
}

void SimHost::BlockSelectSet(int map, u32 block, int on) {
    record_frequent(call_text("BlockSelectSet", {map, block, on}));
    if (map < 0 || map > 1 || block >= m_pending[map].size()) return;
    m_pending[map][block] = on != 0;
}

void SimHost::AccessTimeSet(int t) {
    m_access_time = t;
    record(call_text("AccessTimeSet", {t}));
}

void* SimHost::Malloc(u32 size) {
    record_frequent(call_text("Malloc", {size}));
    if (m_refusing) {
        if (m_alloc_budget == 0) {
            ++m_alloc_refused;
            return nullptr;
        }
        --m_alloc_budget;
    }
    // A request for 0 bytes gets one real byte, so it yields a pointer that Free recognises;
    // bytes_live() still counts it as 0.
    void* p = std::malloc(size ? size : 1);
    if (!p) {
        ++m_alloc_refused;
        return nullptr;
    }
    // A fixed fill makes a module that reads memory before writing it see the same bytes on every
    // run.
    std::memset(p, MALLOC_FILL, size ? size : 1);
    m_allocs[p] = size;
    ++m_alloc_total;
    return p;
}

void SimHost::Free(void* p) {
    record_frequent("Free()");
    if (!p) return;
    auto it = m_allocs.find(p);
    // A pointer that is not in the table is counted and left alone, since std::free on it would be
    // undefined. Freeing the same block twice in a row ends up here.
    if (it == m_allocs.end()) {
        ++m_bad_frees;
        return;
    }
    std::free(p);
    m_allocs.erase(it);
}

bool SimHost::SFValueGet(const char* name, u32* value) {
    record(call_text("SFValueGet", name));
    if (!name) return false;
    auto it = m_numbers.find(name);
    if (it == m_numbers.end()) return false;
    // `value` may be null, which makes the call a plain test for the name; a name that is not
    // found leaves it untouched.
    if (value) *value = it->second;
    return true;
}

bool SimHost::SFStringGet(const char* name, char** value) {
    record(call_text("SFStringGet", name));
    if (!name) return false;
    auto it = m_strings.find(name);
    if (it == m_strings.end()) return false;
    if (value) *value = it->second.data();
    return true;
}

void SimHost::EvtLogPost(const char* line) { m_event_log.push_back(line ? line : ""); }

bool SimHost::IsPinSupported(PIN_NAME_E pin) {
    record(call_text("IsPinSupported", {pin}));
    return m_unsupported_pins.count(pin) == 0;
}

void SimHost::ExceptionThrow(u32 code, u16 line, const char* file, const char* message) {
    // The texts are copied and null ones become empty; has_message keeps a null message apart from
    // an empty one. The error is stored before the throw, so tests find it even if the module
    // catches it. This call never returns.
    HostError e{code, line, file ? file : "", message ? message : "", message != nullptr};
    m_errors.push_back(e);
    throw e;
}

// A socket the host took out of the job (a failure report) stays out: the
// module may switch only the sockets still in the job off and on again.
void SimHost::SktStateSet(int state, int socket) {
    record(call_text("SktStateSet", {state, socket}));
    int dut = dut_of_socket(socket);
    if (dut < 0) return;
    u8 bit = static_cast<u8>(1u << dut);
    if (state == SKT_STATE_OFF)
        m_switched_off |= bit;
    else if (state == SKT_STATE_ON)
        m_switched_off &= static_cast<u8>(~bit);
    else
        return;
    // Goes through the full mask rather than `state`: for a failed socket, switching on still
    // writes a 0 bit.
    dut_register_change(bit, enabled_dut_mask());
}

int* SimHost::CurrentOpGet() {
    record_frequent("CurrentOpGet()");
    // The module gets the address of the member itself, so what it writes there is what later
    // calls see.
    return &m_current_op;
}

int SimHost::SktStateGet(u16 socket) {
    record_frequent(call_text("SktStateGet", {socket}));
    int dut = dut_of_socket(socket);
    // A number outside the sockets answers a plain 0 instead of failing.
    if (dut < 0) return 0;
    return (enabled_dut_mask() >> dut) & 1 ? SKT_STATE_ON : SKT_STATE_OFF;
}

u32 SimHost::WorkSpaceGet(void** space) {
    record("WorkSpaceGet()");
    if (space) *space = m_work_space.empty() ? nullptr : m_work_space.data();
    return static_cast<u32>(m_work_space.size());
}

u32 SimHost::ImageBufGet(u32 offset, void** buffer, u32 length) {
    record_frequent(call_text("ImageBufGet", {offset, length}));
    // Here the caller brings the memory: *buffer must already point to room for `length` bytes,
    // unlike WorkSpaceGet, which fills the pointer in. The result is the count copy_out reports.
    if (!buffer || !*buffer)
        return 0;
    return static_cast<u32>(m_image.copy_out(offset, *buffer, length));
}

void SimHost::SktAccessModeSet(int mode) {
    m_access_mode = mode;
    record(call_text("SktAccessModeSet", {mode}));
}

u32 SimHost::HwRegAddrGet(int selector) {
    record(call_text("HwRegAddrGet", {selector}));
    return fpga_map::hw_reg_addr(selector);
}

void SimHost::ScanDoneSet(int done) {
    m_scan_done = done;
    record(call_text("ScanDoneSet", {done}));
}

void SimHost::PowerStateSet(int on) {
    m_power_state = on;
    record(call_text("PowerStateSet", {on}));
}

void SimHost::BlockSelectCommit() {
    record("BlockSelectCommit()");
    // Copied, not swapped, so later edits build on the selection just committed.
    for (int m = 0; m < 2; ++m) m_selected[m] = m_pending[m];
    ++m_commits;
}

int SimHost::JobTypeGet() {
    record("JobTypeGet()");
    return m_job_type;
}

// The mass-storage stream: 1 query (status {0, 1} and the position in *a),
// 2 advance (the pass consumed the stream up to *a), 3 seek (to *a).
int SimHost::MassStorageCtl(int cmd, u32 args[2], u64* a, u64* b) {
    record_frequent(call_text("MassStorageCtl", {cmd}));
    // All three commands need a programmer, `args` and `a`, although only the query writes to
    // `args`; `b` may be null.
    if (!m_prog || !args || !a) return 0;
    switch (cmd) {
    case 1:
        args[0] = 0;
        args[1] = 1;
        *a = m_stream.query();
        if (b) *b = 0;
        return 1;
    case 2: return m_stream.advance(*a) ? 1 : 0;
    case 3: return m_stream.seek(*a) ? 1 : 0;
    default: return 0;
    }
}

}  // namespace sim
