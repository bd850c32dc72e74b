// The simulated host firmware's side of the programming interface: one
// FlashProgAPI object that tests and the job runner configure before they
// hand it to the module in signal 3, and read back afterwards.
//
// Sockets: the host numbers them 1-4; DUT index i (bit i of every socket
// mask) is socket 4 - i.
//
// Nothing here waits for real: the delays advance the simulated clock.
// The object is used from one thread at a time (the module's process during
// the handshake, the caller's afterwards); nothing is locked.
#ifndef SIM_SIM_HOST_H
#define SIM_SIM_HOST_H

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "ProgAPI.h"
#include "nand_types.h"
#include "sim/HostImage.h"
#include "sim/StreamSource.h"

namespace sim {

class Programmer;

// What the host's error report throws: the module's call is unwound to
// whoever called into it, as the real host unwinds the operation.
struct HostError {
    u32 code;
    u16 line;
    std::string file;
    std::string message;
    bool has_message;

    // "error 33 at include/FlashAlg line 12" with ": message" when there is one.
    std::string text() const;
};

// One socket-failure report as the module made it.
struct MisCompareReport {
    AlgorithmTypes::DEV_OP_E op;
    u8 dut_mask;   // as passed (bit i = DUT i)
    u32 address;
    u16 data;
    u8 dropped;    // DUTs this report took out of the job
    bool left;     // the answer: some socket is still in the job
};

class SimHost : public FlashProgAPI {
public:
    enum { SELECT_MAP_ERASE = 0, SELECT_MAP_PROGRAM = 1 };
    enum { SKT_STATE_ON = 1, SKT_STATE_OFF = 4 };
    static constexpr u32 DEFAULT_BLOCKS = 1024;
    static constexpr u32 DEFAULT_WORK_SPACE = 0x100000;
    // Host memory is handed out filled with this byte, never zeroed, so a
    // reader of memory it did not write sees something.
    static constexpr u8 MALLOC_FILL = 0xA5;

    SimHost();
    // Returns what the module left allocated: the host must outlive the
    // algorithm it was handed to (destroy it, or unload the module, first).
    ~SimHost() override;
    SimHost(const SimHost&) = delete;
    SimHost& operator=(const SimHost&) = delete;

    // --- configuration by tests and the job runner ---

    // Special features by name. A name holds a number or a string, not both:
    // setting one kind removes the other.
    void feature_set(const std::string& name, u32 value);
    void feature_string_set(const std::string& name, const std::string& value);
    void feature_erase(const std::string& name);
    void features_clear();

    // The user image: pages of data bytes followed by their spare bytes.
    // Job information string 18 follows its size unless set explicitly.
    void image_set(std::vector<u8> bytes);
    // The same from a source, read as the module reads it. The host's buffer
    // reaches `span` bytes, erased past the image, as the host firmware's
    // buffer covers the device's whole user area however short the data:
    // ImageBufGet answers up to the span.
    void image_set(std::shared_ptr<const ImageSource> source, u64 span);
    const HostImage& image() const { return m_image; }
    HostImage& image() { return m_image; }

    void job_info_set(int which, const std::string& text);
    void option_flag_set(int which, int value);  // unset flags answer 0
    void job_type_set(int type) { m_job_type = type; }  // 1 = program job (default)
    void current_op_set(int op) { m_current_op = op; }  // 3, 10, 13, ...; 0 at start
    void work_space_set(u32 bytes);
    void pin_supported_set(PIN_NAME_E pin, bool supported);  // all are by default

    // Host memory: after `n` more successful allocations every Malloc answers
    // null, until malloc_allow().
    void malloc_refuse_after(u32 n);
    void malloc_allow();

    // Sockets that hold a device and take part in the job (bit i = DUT i);
    // each starts on and not failed. Default: all four.
    void sockets_set(u8 dut_mask);
    // Mirror the socket states into the enabled-DUT bits (12-15) of the
    // FPGA's socket register over the register bus, as the real host does.
    // Only with a programmer on the bus. Attaching (and sockets_set) writes
    // all four bits; a later state change writes the bit of that socket only.
    void dut_register_attach(bool on);

    // The programmer whose pins and supplies this host drives: chip enable,
    // write protect and power follow PinLevelSet and the supply levels.
    // Also mirrors the socket states into its socket register.
    // Also feeds the FPGA's mass-storage loader from the image stream.
    void programmer_attach(Programmer* prog);

    // The mass-storage stream over the image (MassStorageCtl 1 query,
    // 2 advance, 3 seek); refused while no programmer is attached.
    ImageStream& stream() { return m_stream; }

    // Both block-selection maps: `blocks` entries, all with `selected`, no
    // edit pending. Default 1024 blocks, all selected.
    void block_maps_reset(u32 blocks, bool selected = true);

    // The stop request: the next `polls` polls of SysEvtChk answer 0, every
    // later one answers 1, until stop_clear().
    void stop_after(u32 polls);
    void stop_clear();

    // Record every host call in calls(), also the frequent ones (SysEvtChk,
    // delays, ImageBufGet, Malloc/Free, BlockSelectedGet/Set, SktStateGet,
    // CurrentOpGet, MassStorageCtl). Off by default; the others are always
    // recorded.
    void trace_all(bool on) { m_trace_all = on; }

    // --- what the module did ---

    // Host calls in order, e.g. "SupplyASet(330,1)", "HwRegAddrGet(6)",
    // "PinLevelSet(8,0,0,0)", "SFValueGet(Debug Messages in Eventlog)".
    const std::vector<std::string>& calls() const { return m_calls; }
    void calls_clear() { m_calls.clear(); }

    const std::vector<std::string>& event_log() const { return m_event_log; }
    void event_log_clear() { m_event_log.clear(); }

    // Every ExceptionThrow, also those the module caught.
    const std::vector<HostError>& errors() const { return m_errors; }

    const std::vector<MisCompareReport>& miscompares() const { return m_miscompares; }
    void miscompares_clear() { m_miscompares.clear(); }

    u8 present_dut_mask() const { return m_present; }
    u8 failed_dut_mask() const { return m_failed; }
    // In the job and switched on: what the socket register should show.
    u8 enabled_dut_mask() const;
    bool socket_left() const { return (m_present & ~m_failed & 0xF) != 0; }

    // The committed map (what BlockSelectedGet answers) and the edited one.
    bool block_selected(int map, u32 block) const;
    bool block_pending(int map, u32 block) const;
    u32 block_commits() const { return m_commits; }

    u32 allocations_live() const { return static_cast<u32>(m_allocs.size()); }
    u64 bytes_live() const;
    u32 allocations_total() const { return m_alloc_total; }
    u32 allocations_refused() const { return m_alloc_refused; }
    u32 bad_frees() const { return m_bad_frees; }  // Free of memory not ours

    u32 sys_evt_polls() const { return m_polls; }
    u16 supply_level(int which) const;  // 0 = A, 1 = B, 2 = C
    int power_state() const { return m_power_state; }
    int scan_done() const { return m_scan_done; }
    int access_mode() const { return m_access_mode; }
    int access_time() const { return m_access_time; }
    // Last level set for a pin; -1 when never set.
    int pin_level(PIN_NAME_E pin) const;

    // --- the host programming interface ---
    void SupplyASet(u16 level, int flag) override;
    void SupplyBSet(u16 level, int flag) override;
    void SupplyCSet(u16 level, int flag) override;
    void PinLevelSet(PIN_NAME_E pin, PIN_LEVEL_E level, int a, int b) override;
    int SysEvtChk() override;
    void PinTypeSet(PIN_NAME_E pin, int type, int level) override;
    void DelayUS(u32 us) override;
    void DelayMS(u32 ms) override;
    u32 SktBaseAddrGet() override;
    u32 GangSktBaseAddrGet() override;
    u32 CompareAddrGet() override;
    u32 CompareMaskAddrGet() override;
    const char* JobInfoStringGet(int which) override;
    int OptionFlagGet(int which) override;
    u32 SingleSktBaseAddrGet() override;
    void NandCtrlPinsSet(int width, PIN_NAME_E we, PIN_NAME_E oe, PIN_NAME_E ale,
                         PIN_NAME_E cle) override;
    bool MisCompare(AlgorithmTypes::DEV_OP_E op, u8 dutMask, u32 address, u16 data) override;
    bool BlockSelectedGet(int map, u32 block) override;
    void BlockSelectSet(int map, u32 block, int on) override;
    void AccessTimeSet(int t) override;
    void* Malloc(u32 size) override;
    void Free(void* p) override;
    bool SFValueGet(const char* name, u32* value) override;
    bool SFStringGet(const char* name, char** value) override;
    void EvtLogPost(const char* line) override;
    bool IsPinSupported(PIN_NAME_E pin) override;
    void ExceptionThrow(u32 code, u16 line, const char* file, const char* message) override;
    void SktStateSet(int state, int socket) override;
    int* CurrentOpGet() override;
    int SktStateGet(u16 socket) override;
    u32 WorkSpaceGet(void** space) override;
    u32 ImageBufGet(u32 offset, void** buffer, u32 length) override;
    void SktAccessModeSet(int mode) override;
    u32 HwRegAddrGet(int selector) override;
    void ScanDoneSet(int done) override;
    void PowerStateSet(int on) override;
    void BlockSelectCommit() override;
    int JobTypeGet() override;
    int MassStorageCtl(int cmd, u32 args[2], u64* a, u64* b) override;

private:
    void record(const std::string& call);
    void record_frequent(const std::string& call);
    void dut_register_apply();
    void dut_register_change(u8 duts, u8 on);
    void supplies_apply();

    std::map<std::string, u32> m_numbers;
    std::map<std::string, std::vector<char>> m_strings;  // NUL-terminated
    HostImage m_image;
    ImageStream m_stream{m_image};
    std::map<int, std::string> m_job_info;
    std::map<int, std::string> m_job_info_answers;
    std::map<int, int> m_option_flags;
    int m_job_type = 1;
    int m_current_op = 0;
    std::vector<u8> m_work_space;
    std::set<u32> m_unsupported_pins;

    std::map<void*, u32> m_allocs;
    u32 m_alloc_total = 0;
    u32 m_alloc_refused = 0;
    u32 m_bad_frees = 0;
    bool m_refusing = false;
    u32 m_alloc_budget = 0;  // successes left while m_refusing

    u8 m_present = 0xF;
    u8 m_failed = 0;
    u8 m_switched_off = 0;
    bool m_dut_register = false;
    Programmer* m_prog = nullptr;

    std::vector<bool> m_selected[2];  // committed
    std::vector<bool> m_pending[2];   // edited since the last commit
    u32 m_commits = 0;

    bool m_stop_armed = false;
    u32 m_stop_after = 0;
    u32 m_polls = 0;

    bool m_trace_all = false;
    std::vector<std::string> m_calls;
    std::vector<std::string> m_event_log;
    std::vector<HostError> m_errors;
    std::vector<MisCompareReport> m_miscompares;

    u16 m_supply[3] = {0, 0, 0};
    std::map<u32, int> m_pin_levels;
    int m_power_state = 0;
    int m_scan_done = -1;
    int m_access_mode = 0;
    int m_access_time = 0;
};

}  // namespace sim

#endif
