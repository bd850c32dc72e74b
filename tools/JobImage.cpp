/*
 * Supplies the bytes of a device image at any offset and length, either computed from a
 * pseudo-random generator or read from a user's file. The generated image keeps only the
 * generator's state at the start of each stretch, so a read replays from the nearest stored state
 * and then sets the bad-block mark bytes. The file image checks the file's size when it is built
 * and fills whatever the file does not supply with 0xFF. Neither read keeps a position, so reads
 * may come in any order and overlap.
 */
#include "tools/JobImage.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>

namespace nandjob {
namespace {

// Steps x in place and returns the new state, which is also the output word. Zero maps to zero, so
// the seed must not be 0.
u32 xorshift(u32& x)
{
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return x;
}

// Writes the low byte first on any host: 0x2545F491 is stored as 91 F4 45 25.
void put_le32(u8* p, u32 v)
{
    p[0] = static_cast<u8>(v);
    p[1] = static_cast<u8>(v >> 8);
    p[2] = static_cast<u8>(v >> 16);
    p[3] = static_cast<u8>(v >> 24);
}

// The generator is linear over GF(2): a 32 x 32 bit matrix, column b the
// image of bit b, jumps it ahead by any number of steps at once.
using Jump = std::array<u32, 32>;

// XORs the columns of the bits set in x: for x = 5 the result is m[0] ^ m[2].
u32 jump_apply(const Jump& m, u32 x)
{
    u32 r = 0;
    for (u32 b = 0; b < 32; ++b)
        if ((x >> b) & 1)
            r ^= m[b];
    return r;
}

// Squares and multiplies: after i passes `one` advances the generator by 2^i steps, and `all`
// collects the powers whose bits are set in steps. For 0x400 that takes eleven passes, and only
// the last changes `all`. For 0 steps it stays the identity.
Jump jump_of(u64 steps)
{
    Jump one, all;
    for (u32 b = 0; b < 32; ++b) {
        u32 x = 1u << b;
        one[b] = xorshift(x);
        all[b] = 1u << b;
    }
    for (; steps != 0; steps >>= 1) {
        if (steps & 1)
            for (u32& column : all)
                column = jump_apply(one, column);
        Jump twice;
        // Built in a second matrix because every column still needs the old `one`.
        for (u32 b = 0; b < 32; ++b)
            twice[b] = jump_apply(one, one[b]);
        one = twice;
    }
    return all;
}

}  // namespace

GeneratedImage::GeneratedImage(u32 blocks, u32 mark_offset)
    : m_size(static_cast<u64>(blocks) * BLOCK_BYTES), m_mark_offset(mark_offset)
{
    const Jump stretch = jump_of(STRETCH_WORDS);
    const u64 words = (m_size + 3) / 4;
    // State s is the one before word s x STRETCH_WORDS. An image of 2500 words gets three states,
    // for words 0, 1024 and 2048.
    for (u32 x = SEED; m_states.size() * STRETCH_WORDS < words; x = jump_apply(stretch, x))
        m_states.push_back(x);
}

// Bytes [from, to) of one stretch, word by word.
void GeneratedImage::part(u64 from, u64 to, u8* dst) const
{
    const u64 first = from / 4;
    u32 x = m_states[static_cast<size_t>(first / STRETCH_WORDS)];
    // Replays the words between the stretch's start and the first one wanted, at most 1023 steps.
    for (u64 k = first / STRETCH_WORDS * STRETCH_WORDS; k < first; ++k)
        xorshift(x);
    for (u64 at = first * 4; at < to; at += 4) {
        const u32 v = xorshift(x);
        // Drops the bytes of the edge words that lie outside the range. With from = 6 the first
        // word starts at 4, and its bytes 2 and 3 go to dst[0] and dst[1].
        for (u32 b = 0; b < 4; ++b)
            if (at + b >= from && at + b < to)
                dst[at + b - from] = static_cast<u8>(v >> (8 * b));
    }
}

// Whole stretches from stretch `first` on, four at a time: the steps of one
// depend on each other, those of four do not.
void GeneratedImage::stretches(u64 first, u64 count, u8* dst) const
{
    constexpr u64 STRETCH_BYTES = STRETCH_WORDS * 4;
    u64 k = 0;
    for (; k + 4 <= count; k += 4) {
        u32 x0 = m_states[static_cast<size_t>(first + k)];
        u32 x1 = m_states[static_cast<size_t>(first + k + 1)];
        u32 x2 = m_states[static_cast<size_t>(first + k + 2)];
        u32 x3 = m_states[static_cast<size_t>(first + k + 3)];
        u8* const p = dst + k * STRETCH_BYTES;
        for (u64 i = 0; i < STRETCH_BYTES; i += 4) {
            put_le32(p + i, xorshift(x0));
            put_le32(p + STRETCH_BYTES + i, xorshift(x1));
            put_le32(p + 2 * STRETCH_BYTES + i, xorshift(x2));
            put_le32(p + 3 * STRETCH_BYTES + i, xorshift(x3));
        }
    }
    // The one to three stretches left over from the groups of four.
    for (; k < count; ++k) {
        u32 x = m_states[static_cast<size_t>(first + k)];
        u8* const p = dst + k * STRETCH_BYTES;
        for (u64 i = 0; i < STRETCH_BYTES; i += 4)
            put_le32(p + i, xorshift(x));
    }
}

void GeneratedImage::read(u64 offset, u8* dst, size_t n) const
{
    constexpr u64 STRETCH_BYTES = STRETCH_WORDS * 4;
    const u64 end = offset + n;
    u64 at = offset;
    // A stretch is 4096 bytes. A read of 10000 bytes at 5000 takes 5000 to 8191 through part(),
    // one whole stretch to 12287, and the rest to 14999 through part() again.
    if (at % STRETCH_BYTES != 0) {
        const u64 to = std::min(end, (at / STRETCH_BYTES + 1) * STRETCH_BYTES);
        part(at, to, dst);
        at = to;
    }
    const u64 whole = (end - at) / STRETCH_BYTES;
    stretches(at / STRETCH_BYTES, whole, dst + (at - offset));
    at += whole * STRETCH_BYTES;
    if (at < end)
        part(at, end, dst + (at - offset));
    // Must follow the generator, which has just written its own bytes at these places. The range
    // test matters because the first page's mark may lie before offset and the last page's after
    // the end.
    for (u64 page = offset / PAGE_BYTES; page * PAGE_BYTES < end; ++page) {
        const u64 mark = page * PAGE_BYTES + PAGE_DATA_BYTES + m_mark_offset;
        if (mark >= offset && mark < end)
            dst[mark - offset] = 0xFF;
    }
}

u64 pages_file_check(const std::string& path, const char* what)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    // An error here is ignored on purpose of the next call: file_size sets ec again and reports
    // it.
    if (fs::is_directory(path, ec))
        throw UsageError(std::string(what) + ": " + path + " is a directory");
    const auto size = fs::file_size(path, ec);
    if (ec)
        throw UsageError(std::string(what) + ": cannot read " + path);
    if (size > DEVICE_BYTES)
        throw UsageError(std::string(what) + ": " + path + " holds " + std::to_string(size) +
                         " bytes, more than the device's " + std::to_string(DEVICE_BYTES));
    if (size == 0)
        throw UsageError(std::string(what) + ": " + path + " is empty");
    if (size % PAGE_BYTES != 0)
        throw UsageError(std::string(what) + ": " + path + " is not a whole number of " +
                         std::to_string(PAGE_BYTES) + "-byte pages (" +
                         std::to_string(PAGE_DATA_BYTES) + " data + " +
                         std::to_string(PAGE_SPARE_BYTES) + " spare)");
    return size;
}

FileImage::FileImage(const std::string& path, const char* what)
{
    m_file_bytes = pages_file_check(path, what);
    m_fd = ::open(path.c_str(), O_RDONLY);
    if (m_fd < 0)
        throw UsageError(std::string(what) + ": cannot read " + path);
    // Rounded up to whole blocks: a file of one block and one page gives a size of two blocks.
    m_size = (m_file_bytes + BLOCK_BYTES - 1) / BLOCK_BYTES * BLOCK_BYTES;
}

FileImage::~FileImage()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

// Read while the job runs: a file cut short since reads as erased.
void FileImage::read(u64 offset, u8* dst, size_t n) const
{
    size_t done = 0;
    // pread may return less than asked, so the loop goes on until the request or the file's
    // checked size is reached. An offset past that size skips the loop and the whole buffer
    // becomes 0xFF.
    while (done < n && offset + done < m_file_bytes) {
        const size_t want =
            static_cast<size_t>(std::min<u64>(n - done, m_file_bytes - offset - done));
        // pread takes its own offset and leaves the descriptor's position alone, so this const
        // method changes no state.
        const ssize_t got = ::pread(m_fd, dst + done, want, static_cast<off_t>(offset + done));
        if (got <= 0)
            break;
        done += static_cast<size_t>(got);
    }
    std::memset(dst + done, 0xFF, n - done);
}

}  // namespace nandjob
