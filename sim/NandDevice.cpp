/*
 * Simulates a NAND flash chip as seen from its bus: command, address and data cycles drive the
 * state machine in m_mode around one page register, m_reg. Reads, programs and erases first record
 * a pending operation and a finish time; the register fills or the array changes when a later call
 * runs sync past that time. A block gets memory when something is first stored in it, and a null
 * entry in m_blocks is an erased block. Failures are decided when an operation starts, bit flips
 * when the register is loaded. The inspection methods reach the array without bus cycles.
 */
#include "sim/NandDevice.h"

#include <new>

#include <algorithm>
#include <cstring>

#if defined(__linux__)
#include <sys/mman.h>
#endif

#include "platform/SimClock.h"

namespace sim {

namespace {

// The latest time a u64 can hold; stands for a state that the passing of time alone will not end.
constexpr u64 NEVER = ~static_cast<u64>(0);

// A fixed mixing function: flip positions must be the same on every read
// and on every machine.
u32 mix(u32 x) {
    x ^= x >> 16;
    x *= 0x7FEB352Du;
    x ^= x >> 15;
    x *= 0x846CA68Bu;
    x ^= x >> 16;
    return x;
}

// Programming clears bits, never sets them: dst &= src. In fixed blocks
// so that the compiler turns it into vector operations.
void and_into(u8* __restrict dst, const u8* __restrict src, size_t n) {
    // With n = 100 the first loop does three blocks, 96 bytes, and the second the last 4. The two
    // ranges must not overlap, as __restrict promises.
    size_t i = 0;
    for (; i + 32 <= n; i += 32)
        for (size_t k = 0; k < 32; ++k) dst[i + k] &= src[i + k];
    for (; i < n; ++i) dst[i] &= src[i];
}

}  // namespace

std::vector<u8> NandParams::h27u1g8f2btr_id() {
    static const u8 id[] = {0xAD, 0xF1, 0x80, 0x1D};
    return std::vector<u8>(id, id + sizeof id);
}

u32 NandGeometry::row_cycles() const {
    u32 rows = pages();
    // Counts the bytes needed for the highest row number: 65536 pages end at row 65535 and need 2,
    // 131072 pages end at 131071 and need 3. The test n < 4 comes first, so the shift stays below
    // 32.
    u32 n = 1;
    while (n < 4 && (rows - 1) >> (8 * n)) ++n;
    return n;
}

NandDevice::Storage::~Storage()
{
#if defined(__linux__)
    if (m_mapped) {
        munmap(m_base, m_bytes);
        return;
    }
#endif
    delete[] m_base;
}

// Hands out the memory for n bytes at offset. The first call decides for good between one area for
// the whole device and a buffer per block, so the two are not mixed. The contents are unspecified;
// block_data fills them.
u8* NandDevice::Storage::at(size_t offset, size_t n)
{
    if (m_per_block) {
        m_blocks.emplace_back(new u8[n]);
        return m_blocks.back().get();
    }
    if (!m_base) {
#if defined(__linux__)
        // Reserves address space for the whole device without committing memory; a page costs
        // memory only once it is touched, so a mostly erased device stays small.
        void* p = mmap(nullptr, m_bytes, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (p != MAP_FAILED) {
            m_base = static_cast<u8*>(p);
            m_mapped = true;
#if defined(MADV_HUGEPAGE)
            madvise(p, m_bytes, MADV_HUGEPAGE);  // only a hint
#endif
        }
#endif
        if (!m_base) {
            try {
                m_base = new u8[m_bytes];
            } catch (const std::bad_alloc&) {
                // The whole device does not fit in one piece. From now on offset is ignored and
                // each request gets its own buffer, held in m_blocks until the storage is
                // destroyed.
                m_per_block = true;
                return at(offset, n);
            }
        }
    }
    return m_base + offset;
}

NandDevice::NandDevice(const NandParams& params)
    : m_params(params),
      m_store(static_cast<size_t>(params.geo.blocks) * params.geo.pages_per_block *
              params.geo.page_bytes())
{
    // The entries start as null, so a new device is erased throughout and takes no array memory
    // yet.
    m_blocks.resize(m_params.geo.blocks);
    m_otp_pages.assign(m_params.otp_pages, std::vector<u8>(m_params.geo.page_bytes(), 0xFF));
    m_reg.assign(m_params.geo.page_bytes(), 0xFF);
}

// --- time ---

void NandDevice::sync() {
    // m_busy_until == 0 means ready. A stuck device stops here, so its pending operation does not
    // complete while the fault is set.
    if (m_busy_until == 0 || m_faults.stuck_busy) return;
    if (simclock::now_ns() < m_busy_until) return;
    m_busy_until = 0;
    finish_pending();
}

void NandDevice::start_busy(u64 ns, Pending what) {
    m_pending = what;
    // A duration of 0 counts as 1 ns: at clock 0 the sum would otherwise be 0, which reads as
    // ready, and sync would not finish the operation.
    m_busy_until = simclock::now_ns() + (ns ? ns : 1);
}

// The page at the latched row goes into the register; data out follows
// from the latched column once the device is ready.
void NandDevice::start_read() {
    m_ptr = m_col;
    // Taken over at the start, because load_register runs later and must use the area that was
    // selected when the read was issued.
    m_otp_op = m_otp;
    ++m_count.page_reads;
    m_mode = Mode::READ_OUT;
    start_busy(m_params.timing.read_ns, Pending::READ);
}

bool NandDevice::ready() {
    if (m_faults.stuck_busy) return false;
    sync();
    return m_busy_until == 0;
}

u64 NandDevice::busy_until() {
    if (m_faults.stuck_busy) return NEVER;
    sync();
    return m_busy_until;
}

// Tells how long repeated status reads give the same byte if nothing else happens on the bus; 0
// when the device is off or a read would not return the status. It does not call sync, so the time
// answered may already have passed.
u64 NandDevice::status_stable_until() const
{
    if (!m_powered || m_mode != Mode::STATUS)
        return 0;
    if (m_faults.stuck_busy || m_busy_until == 0)
        return NEVER;
    return m_busy_until;  // the pending operation ends there
}

// Switching either way returns the bus state to idle and leaves OTP mode. Stored pages, operation
// counts and injected faults are kept.
void NandDevice::power(bool on) {
    // The bus methods here leave m_touches alone; power, page_set, load, erase_all and mark_bad,
    // which act from outside the bus, raise it.
    ++m_touches;
    m_powered = on;
    m_mode = Mode::IDLE;
    m_pending = Pending::NONE;
    m_busy_until = 0;
    m_fail = false;
    m_otp = false;
    m_otp_match = 0;
    m_addr_count = 0;
}

u8 NandDevice::status() const {
    u8 s = 0;
    if (!m_wp) s |= NAND_STATUS_NOT_PROTECTED;
    if (!m_faults.stuck_busy && m_busy_until == 0) s |= NAND_STATUS_READY;
    if (m_fail) s |= NAND_STATUS_FAIL;
    return s;
}

// --- storage ---

u8* NandDevice::block_data(u32 block, bool create) {
    const NandGeometry& g = m_params.geo;
    u8*& b = m_blocks[block % g.blocks];
    if (!b && create) {
        size_t n = static_cast<size_t>(g.pages_per_block) * g.page_bytes();
        b = m_store.at((block % g.blocks) * n, n);
        // Needed on each creation: after an erase the shared area hands back the same place with
        // the old bytes still in it, and fresh memory is not 0xFF either.
        std::memset(b, 0xFF, n);
    }
    return b;
}

u8* NandDevice::page_ptr(u32 row, bool create) {
    u8* b = block_data(row_block(row), create);
    return b ? b + static_cast<size_t>(row_page(row)) * m_params.geo.page_bytes() : nullptr;
}

// Picks count different bytes of the main area and one bit in each. The sequence depends on block
// and page only, so asking for 3 flips gives the same first two positions as asking for 2.
std::vector<std::pair<u32, u8>> NandDevice::flip_positions(u32 block, u32 page, u32 count) const {
    const u32 main = m_params.geo.main_bytes();
    std::vector<std::pair<u32, u8>> out;
    std::vector<bool> used(main, false);
    // There are only main different bytes to pick; a larger count would keep the loop below
    // running for ever.
    count = std::min(count, main);
    u32 seed = mix(block * 0x9E3779B9u ^ page);
    for (u32 k = 0; out.size() < count; ++k) {
        u32 h = mix(seed + k);
        u32 byte = h % main;
        if (used[byte]) continue;
        used[byte] = true;
        out.push_back({byte, static_cast<u8>((h >> 24) & 7)});
    }
    return out;
}

void NandDevice::load_register(u32 row) {
    const u32 n = m_params.geo.page_bytes();
    if (m_otp_op) {
        // The max keeps the modulo from dividing by zero on a device without OTP pages, whose OTP
        // reads give 0xFF.
        u32 p = row % std::max<u32>(1, m_params.otp_pages);
        if (m_params.otp_pages)
            m_reg = m_otp_pages[p];
        else
            m_reg.assign(n, 0xFF);
        return;
    }
    const u8* src = page_ptr(row, false);
    if (src)
        m_reg.assign(src, src + n);
    else
        m_reg.assign(n, 0xFF);
    // An entry for the page replaces the general count, it does not add to it; an entry of 0 keeps
    // that page free of flips. The flips go into the register only, so the stored data stays
    // intact.
    u32 flips = m_faults.read_flips;
    auto it = m_faults.read_flips_pages.find({row_block(row), row_page(row)});
    if (it != m_faults.read_flips_pages.end()) flips = it->second;
    if (flips)
        for (const auto& f : flip_positions(row_block(row), row_page(row), flips))
            m_reg[f.first] ^= static_cast<u8>(1u << f.second);
}

// Counts the operation as well as judging it, so it must be called exactly once for each program
// or erase. Programs and erases share the count: with bad_from_op at 3, the first two operations
// on the block may pass, the third and all later ones fail.
bool NandDevice::op_fails(u32 block, u32 page, bool erase) {
    u32 n = ++m_block_ops[block];
    auto bad = m_faults.bad_from_op.find(block);
    if (bad != m_faults.bad_from_op.end() && n >= bad->second) return true;
    if (erase) return m_faults.erase_fail_blocks.count(block) != 0;
    return m_faults.program_fail_blocks.count(block) != 0 ||
           m_faults.program_fail_pages.count({block, page}) != 0;
}

u32 NandDevice::block_ops(u32 block) const {
    auto it = m_block_ops.find(block);
    return it == m_block_ops.end() ? 0 : it->second;
}

void NandDevice::finish_pending() {
    Pending p = m_pending;
    m_pending = Pending::NONE;
    switch (p) {
    case Pending::READ:
        load_register(m_row);
        break;
    case Pending::PROGRAM:
        // A failed program stores nothing and shows the fail bit; one that does not stick stores
        // nothing either, but the status reports success.
        if (m_fail || m_no_stick) break;
        if (m_otp_op) {
            if (m_params.otp_pages) {
                std::vector<u8>& d = m_otp_pages[m_row % m_params.otp_pages];
                for (size_t i = 0; i < d.size(); ++i) d[i] &= m_reg[i];
            }
        } else {
            // The block is created as 0xFF if it was erased, then ANDed: 0xF0 in the array and
            // 0x3C in the register leave 0x30.
            and_into(page_ptr(m_row, true), m_reg.data(), m_reg.size());
        }
        break;
    case Pending::ERASE:
        // Dropping the pointer is the whole erase: a block without memory reads as 0xFF. After a
        // failed erase the old data remains.
        if (!m_fail)
            m_blocks[row_block(m_row) % m_params.geo.blocks] = nullptr;
        break;
    default:
        break;
    }
}

// The row from the latched address cycles; `cols` column cycles come first.
u32 NandDevice::row_of_addr() const {
    // An erase sends row cycles only, so m_mode must still be ERASE_SETUP when its row is worked
    // out. The low byte comes first: row cycles 0x45, 0x01 give row 0x0145, or 325. Cycles that
    // were not sent count as 0, and a row past the end wraps round.
    u32 cols = (m_mode == Mode::ERASE_SETUP) ? 0 : m_params.geo.col_cycles();
    u32 row = 0;
    for (u32 i = 0; i < m_params.geo.row_cycles(); ++i)
        if (cols + i < m_addr_count) row |= static_cast<u32>(m_addr[cols + i]) << (8 * i);
    return row % m_params.geo.pages();
}

// --- bus side ---

void NandDevice::command(u8 cmd) {
    if (!m_powered) return;
    ++m_count.commands;
    sync();
    const bool busy = m_faults.stuck_busy || m_busy_until != 0;
    const NandGeometry& g = m_params.geo;

    // Handled ahead of the busy check, since status is what a host polls during an operation. It
    // also returns ahead of the OTP matching, so a status read does not break an entry sequence.
    if (cmd == 0x70) {
        ++m_count.status_reads;
        if (m_mode != Mode::STATUS) m_before_status = m_mode;
        m_mode = Mode::STATUS;
        return;
    }
    if (cmd == 0xFF) {
        ++m_count.resets;
        if (m_faults.stuck_busy) return;
        // Only an interrupted program or erase takes the longer abort time. Its effect would have
        // come in finish_pending, so dropping it here leaves the array as it was.
        bool aborts = busy && (m_pending == Pending::PROGRAM || m_pending == Pending::ERASE);
        m_pending = Pending::NONE;
        m_busy_until = 0;
        m_fail = false;
        m_otp = false;
        m_otp_match = 0;
        m_mode = Mode::IDLE;
        m_addr_count = 0;
        start_busy(aborts ? m_params.timing.reset_abort_ns : m_params.timing.reset_ns, Pending::RESET);
        return;
    }
    if (busy) {
        ++m_count.ignored_busy;
        return;
    }

    // The OTP entry sequence: consecutive command cycles.
    const std::vector<u8>& entry = m_params.otp_entry;
    if (!entry.empty()) {
        // m_otp_match is the number of entry commands seen so far and stays below entry.size(). A
        // matching command is swallowed and does not reach the switch; one that breaks the
        // sequence either starts it anew or is carried out as usual.
        if (cmd == entry[m_otp_match]) {
            if (++m_otp_match == entry.size()) {
                m_otp = true;
                m_otp_match = 0;
            }
            return;
        }
        m_otp_match = (cmd == entry[0]) ? 1 : 0;
        if (m_otp_match) return;
    }

    switch (cmd) {
    case 0x00:
    case 0x01:
    case 0x50:
        m_mode = Mode::READ_SETUP;
        m_addr_count = 0;
        // On a small-page device the command picks the part of the page that the single column
        // cycle counts from: the start, byte 256 or the spare area. Larger pages address it all
        // with two column cycles.
        m_area = (g.small_page() && cmd == 0x01) ? 256 : (g.small_page() && cmd == 0x50) ? g.main_bytes() : 0;
        break;
    case 0x30:
        if (m_mode == Mode::READ_SETUP && !g.small_page()) {
            // Without address cycles the row and column latched before are used again, so the same
            // page is read once more.
            if (m_addr_count) {
                m_row = row_of_addr();
                // The column counts words: on a 16-bit device column 1024 is byte 2048 of the
                // page.
                m_col = (static_cast<u32>(m_addr[0]) | static_cast<u32>(m_addr[1]) << 8) * g.word_bytes();
            }
            start_read();
        } else {
            m_mode = Mode::IDLE;
        }
        break;
    case 0x80:
        m_mode = Mode::PROG_SETUP;
        m_addr_count = 0;
        // Bytes the host does not send stay 0xFF, which changes nothing when the register is ANDed
        // into the array.
        std::fill(m_reg.begin(), m_reg.end(), 0xFF);
        // A small-page device keeps the area chosen by the last 0x00, 0x01 or 0x50, so 0x50
        // followed by 0x80 programs the spare area.
        if (!g.small_page()) m_area = 0;
        break;
    case 0x10:
        if ((m_mode == Mode::PROG_DATA || m_mode == Mode::PROG_SETUP) && m_addr_count) {
            m_mode = Mode::IDLE;
            m_row = row_of_addr();
            // A protected device ignores the program: it does not go busy, the fail bit keeps its
            // value and the block's operation count does not move.
            if (m_wp) {
                ++m_count.protected_ops;
                break;
            }
            ++m_count.programs;
            m_otp_op = m_otp;
            // OTP programs bypass the injected faults and are not counted as operations on a
            // block.
            if (m_otp_op) {
                m_fail = false;
                m_no_stick = false;
            } else {
                u32 b = row_block(m_row), p = row_page(m_row);
                m_fail = op_fails(b, p, false);
                m_no_stick = m_faults.no_stick_blocks.count(b) || m_faults.no_stick_pages.count({b, p});
            }
            start_busy(m_params.timing.program_ns, Pending::PROGRAM);
        } else {
            m_mode = Mode::IDLE;
        }
        break;
    case 0x60:
        m_mode = Mode::ERASE_SETUP;
        m_addr_count = 0;
        break;
    case 0xD0:
        if (m_mode == Mode::ERASE_SETUP && m_addr_count) {
            // Must come before the mode changes, because row_of_addr looks for ERASE_SETUP to know
            // that there are no column cycles.
            m_row = row_of_addr();
            m_mode = Mode::IDLE;
            // In OTP mode an erase is ignored as well, but only write protection counts as a
            // protected operation.
            if (m_wp || m_otp) {
                if (m_wp) ++m_count.protected_ops;
                break;
            }
            ++m_count.erases;
            m_otp_op = false;
            m_fail = op_fails(row_block(m_row), 0, true);
            start_busy(m_params.timing.erase_ns, Pending::ERASE);
        } else {
            m_mode = Mode::IDLE;
        }
        break;
    case 0x90:
        m_mode = Mode::ID_SETUP;
        m_addr_count = 0;
        break;
    default:
        m_mode = Mode::IDLE;
        break;
    }
    // An otp_exit of 0 means that no command leaves OTP mode; a reset or a power change still
    // does. The exit command has its normal effect first.
    if (m_otp && m_params.otp_exit && cmd == m_params.otp_exit) m_otp = false;
}

void NandDevice::address(u8 byte) {
    if (!m_powered) return;
    sync();
    if (m_faults.stuck_busy || m_busy_until) {
        ++m_count.ignored_busy;
        return;
    }
    const NandGeometry& g = m_params.geo;
    // Extra cycles are counted but not stored. As the count goes on rising, the comparisons with
    // full below hold for one cycle only.
    if (m_addr_count < sizeof m_addr) m_addr[m_addr_count] = byte;
    ++m_addr_count;
    const u32 full = g.col_cycles() + g.row_cycles();
    switch (m_mode) {
    case Mode::ID_SETUP:
        m_mode = Mode::ID_OUT;
        m_id_ptr = 0;
        ++m_count.id_reads;
        break;
    case Mode::PROG_SETUP:
        if (m_addr_count == full) {
            // For a small page, area 256 and column cycle 5 give byte 261 on an 8-bit device; the
            // next line replaces this for larger pages, which have two column cycles.
            m_col = m_area + static_cast<u32>(m_addr[0]) * g.word_bytes();
            if (!g.small_page()) m_col = (static_cast<u32>(m_addr[0]) | static_cast<u32>(m_addr[1]) << 8) * g.word_bytes();
            m_ptr = m_col;
            m_mode = Mode::PROG_DATA;
        }
        break;
    case Mode::READ_SETUP:
        // A small-page device starts reading after the last address cycle.
        if (g.small_page() && m_addr_count == full) {
            m_row = row_of_addr();
            m_col = m_area + static_cast<u32>(m_addr[0]) * g.word_bytes();
            start_read();
        }
        break;
    default:
        break;
    }
}

void NandDevice::write_data(u16 value) {
    if (!m_powered) return;
    sync();
    if (m_faults.stuck_busy || m_busy_until) {
        ++m_count.ignored_busy;
        return;
    }
    if (m_mode != Mode::PROG_DATA) return;
    ++m_count.data_in;
    const u32 wb = m_params.geo.word_bytes();
    // Data past the end of the page is counted but dropped; the pointer stays put and does not
    // wrap to the start.
    if (m_ptr + wb > m_reg.size()) return;
    // The high byte goes first: 0x1234 is held as 0x12, 0x34. read_data and the bulk methods use
    // the same order.
    if (wb == 2) {
        m_reg[m_ptr++] = static_cast<u8>(value >> 8);
        m_reg[m_ptr++] = static_cast<u8>(value);
    } else {
        m_reg[m_ptr++] = static_cast<u8>(value);
    }
}

u16 NandDevice::read_data() {
    if (!m_powered) return 0xFFFF;
    sync();
    ++m_count.data_out;
    const bool busy = m_faults.stuck_busy || m_busy_until != 0;
    const u32 wb = m_params.geo.word_bytes();
    if (m_mode == Mode::STATUS) return status();
    if (m_mode == Mode::READ_SETUP && m_addr_count == 0 && !busy) {
        // 0x00 after a status read: back to the data of the page read.
        m_mode = Mode::READ_OUT;
        m_ptr = m_col;
    }
    if (m_mode == Mode::ID_OUT) {
        const std::vector<u8>& id = m_params.id;
        // The ID repeats when read past its end: with four bytes, the fifth read gives the first
        // again.
        u8 b = id.empty() ? 0xFF : id[m_id_ptr % id.size()];
        ++m_id_ptr;
        return b;
    }
    if (m_mode != Mode::READ_OUT || m_ptr + wb > m_reg.size()) return wb == 2 ? 0xFFFF : 0xFF;
    u16 v = (wb == 2) ? static_cast<u16>(m_reg[m_ptr] << 8 | m_reg[m_ptr + 1]) : m_reg[m_ptr];
    // The inverted value makes a host that does not wait for ready see wrong data. The pointer
    // does not move, so the correct data still starts at the latched column.
    if (busy) {
        // The register is being loaded: whatever comes out is not the data.
        return static_cast<u16>(~v & (wb == 2 ? 0xFFFF : 0xFF));
    }
    m_ptr += wb;
    return v;
}

void NandDevice::write_data_words(const u8* data, u32 words, u32 word_bytes) {
    const u32 wb = m_params.geo.word_bytes();
    // Where the caller's word width differs from the device's, every word goes through write_data,
    // which does the conversion.
    if (wb != word_bytes) {
        for (u32 j = 0; j < words; ++j)
            write_data(word_bytes == 2 ? static_cast<u16>(data[2 * j] << 8 | data[2 * j + 1]) : data[j]);
        return;
    }
    if (!m_powered) return;
    sync();
    if (m_faults.stuck_busy || m_busy_until) {
        m_count.ignored_busy += words;
        return;
    }
    if (m_mode != Mode::PROG_DATA) return;
    m_count.data_in += words;
    const size_t size = m_reg.size();
    // The bulk form of the end-of-page rule in write_data: in a 2112-byte register with m_ptr at
    // 2110, four 8-bit words have room for 2 and the other two are dropped, though all four are
    // counted.
    const size_t room = m_ptr < size ? (size - m_ptr) / wb : 0;  // words that still fit
    const size_t n = std::min<size_t>(words, room) * wb;
    if (!n) return;
    std::copy(data, data + n, m_reg.begin() + m_ptr);
    m_ptr += static_cast<u32>(n);
}

void NandDevice::read_data_words(u8* out, u32 words, u32 word_bytes) {
    const u32 wb = m_params.geo.word_bytes();
    if (wb == word_bytes && m_powered) {
        sync();
        const bool busy = m_faults.stuck_busy || m_busy_until != 0;
        if (!busy && m_mode == Mode::READ_SETUP && m_addr_count == 0) {
            m_mode = Mode::READ_OUT;
            m_ptr = m_col;
        }
        // The bulk copy serves only page data from a ready device. Status, ID, busy and
        // powered-off reads fall through to the loop below, where read_data answers word by word.
        if (!busy && m_mode == Mode::READ_OUT) {
            m_count.data_out += words;
            const size_t size = m_reg.size();
            const size_t room = m_ptr < size ? (size - m_ptr) / wb : 0;
            const size_t n = std::min<size_t>(words, room) * wb;
            if (n) std::copy(m_reg.begin() + m_ptr, m_reg.begin() + m_ptr + n, out);
            // Words past the end of the page read as all ones, as they do in read_data.
            std::fill(out + n, out + static_cast<size_t>(words) * wb, 0xFF);
            m_ptr += static_cast<u32>(n);
            return;
        }
    }
    for (u32 j = 0; j < words; ++j) {
        const u16 v = read_data();
        if (word_bytes == 2) {
            out[2 * j] = static_cast<u8>(v >> 8);
            out[2 * j + 1] = static_cast<u8>(v);
        } else {
            out[j] = static_cast<u8>(v);
        }
    }
}

// --- inspection ---

std::vector<u8> NandDevice::page(u32 block, u32 pg) {
    // Lets an operation whose time is up take effect first, so the copy shows the array as the bus
    // would find it now.
    sync();
    const u32 n = m_params.geo.page_bytes();
    const u8* p = page_ptr(block * m_params.geo.pages_per_block + pg, false);
    return p ? std::vector<u8>(p, p + n) : std::vector<u8>(n, 0xFF);
}

// Overwrites the page without the rules of programming, so bits can go from 0 to 1. A short raw is
// filled up with 0xFF, a long one is cut off.
void NandDevice::page_set(u32 block, u32 pg, const std::vector<u8>& raw) {
    ++m_touches;
    sync();
    u8* p = page_ptr(block * m_params.geo.pages_per_block + pg, true);
    const u32 n = m_params.geo.page_bytes();
    for (u32 i = 0; i < n; ++i) p[i] = i < raw.size() ? raw[i] : 0xFF;
}

bool NandDevice::page_erased(u32 block, u32 pg) {
    std::vector<u8> d = page(block, pg);
    return std::all_of(d.begin(), d.end(), [](u8 b) { return b == 0xFF; });
}

// A page number out of range gives an empty vector, not an erased page.
std::vector<u8> NandDevice::otp_page(u32 pg) {
    sync();
    return pg < m_otp_pages.size() ? m_otp_pages[pg] : std::vector<u8>();
}

void NandDevice::otp_page_set(u32 pg, const std::vector<u8>& raw) {
    if (pg >= m_otp_pages.size()) return;
    std::vector<u8>& d = m_otp_pages[pg];
    for (size_t i = 0; i < d.size(); ++i) d[i] = i < raw.size() ? raw[i] : 0xFF;
}

std::vector<u8> NandDevice::dump() {
    sync();
    const NandGeometry& g = m_params.geo;
    const size_t bb = static_cast<size_t>(g.pages_per_block) * g.page_bytes();
    std::vector<u8> out(bb * g.blocks, 0xFF);
    for (u32 b = 0; b < g.blocks; ++b)
        if (m_blocks[b])
            std::memcpy(&out[b * bb], m_blocks[b], bb);
    return out;
}

// Null means an erased block or one out of range. Otherwise the pointer leads into the live array,
// not to a copy.
const u8* NandDevice::block_contents(u32 block)
{
    sync();
    return block < m_params.geo.blocks ? m_blocks[block] : nullptr;
}

void NandDevice::load(const std::vector<u8>& raw) {
    ++m_touches;
    sync();
    const NandGeometry& g = m_params.geo;
    const size_t bb = static_cast<size_t>(g.pages_per_block) * g.page_bytes();
    for (u32 b = 0; b < g.blocks; ++b) {
        // Dropped first, so that block_data creates the block anew and fills it with 0xFF. With
        // blocks of 131072 bytes, a raw of 200000 fills block 0, puts 68928 bytes into block 1 and
        // leaves the rest erased.
        m_blocks[b] = nullptr;
        size_t off = b * bb;
        if (off >= raw.size()) continue;
        size_t n = std::min(bb, raw.size() - off);
        bool erased = std::all_of(raw.begin() + off, raw.begin() + off + n, [](u8 v) { return v == 0xFF; });
        if (erased) continue;
        u8* d = block_data(b, true);
        std::memcpy(d, &raw[off], n);
    }
}

// Clears the array only: OTP pages, operation counts and m_factory_bad stay.
void NandDevice::erase_all() {
    ++m_touches;
    for (auto& b : m_blocks)
        b = nullptr;
}

// The default mark is 0x00 over the first spare word of the first two pages, which makes four
// marks on a 16-bit device.
void NandDevice::mark_bad(u32 block) {
    std::vector<MarkByte> pattern;
    for (u32 pg = 0; pg < 2 && pg < m_params.geo.pages_per_block; ++pg)
        for (u32 i = 0; i < m_params.geo.word_bytes(); ++i) pattern.push_back({pg, i, 0x00});
    mark_bad(block, pattern);
}

void NandDevice::mark_bad(u32 block, const std::vector<MarkByte>& pattern) {
    const NandGeometry& g = m_params.geo;
    if (block >= g.blocks) return;
    ++m_touches;
    for (const MarkByte& m : pattern) {
        // Marks outside the block or the spare area are skipped, but the block is still recorded
        // in m_factory_bad. That record outlives the bytes, which an erase removes like other
        // data.
        if (m.page >= g.pages_per_block || m.spare_byte >= g.spare_bytes()) continue;
        u8* p = page_ptr(block * g.pages_per_block + m.page, true);
        p[g.main_bytes() + m.spare_byte] = m.value;
    }
    m_factory_bad.insert(block);
}

std::vector<u32> NandDevice::marked_bad_blocks(u32 offset) {
    sync();
    const NandGeometry& g = m_params.geo;
    std::vector<u32> out;
    if (offset >= g.spare_bytes()) return out;
    for (u32 b = 0; b < g.blocks; ++b) {
        // An erased block cannot carry a mark, and skipping it ensures that page_ptr below does
        // not return null.
        if (!m_blocks[b]) continue;
        for (u32 pg = 0; pg < 2 && pg < g.pages_per_block; ++pg) {
            const u8* p = page_ptr(b * g.pages_per_block + pg, false);
            // Any value but 0xFF counts, whether it came from mark_bad or from a program. The
            // break keeps a block marked in both pages from being listed twice.
            if (p[g.main_bytes() + offset] != 0xFF) {
                out.push_back(b);
                break;
            }
        }
    }
    return out;
}

}  // namespace sim
