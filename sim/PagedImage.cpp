#include "sim/PagedImage.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>

#if defined(__unix__) || defined(__APPLE__)
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>
#define SIM_PAGED_IMAGE 1
#endif

namespace sim {

#ifdef SIM_PAGED_IMAGE

namespace {

// Images alive at once; more fall back to memory.
constexpr int SLOTS = 16;
std::atomic<PagedImage*> g_images[SLOTS];

struct sigaction g_before_segv;
struct sigaction g_before_bus;

// A fault that is not a piece of an image: what would have happened without
// us. A default action is restored, and the access, made again on return,
// ends the process as it would have.
void pass_on(int sig, siginfo_t* info, void* ctx)
{
    const struct sigaction& before = sig == SIGBUS ? g_before_bus : g_before_segv;
    if ((before.sa_flags & SA_SIGINFO) != 0 && before.sa_sigaction != nullptr) {
        before.sa_sigaction(sig, info, ctx);
        return;
    }
    if ((before.sa_flags & SA_SIGINFO) == 0 && before.sa_handler != SIG_DFL &&
        before.sa_handler != SIG_IGN) {
        before.sa_handler(sig);
        return;
    }
    struct sigaction dfl;
    std::memset(&dfl, 0, sizeof dfl);
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(sig, &dfl, nullptr);
}

}  // namespace

struct PageTrap {
    static void on_fault(int sig, siginfo_t* info, void* ctx)
    {
        // The code the fault interrupted may be about to read errno.
        const int saved = errno;
        const auto at = reinterpret_cast<std::uintptr_t>(info->si_addr);
        for (std::atomic<PagedImage*>& slot : g_images) {
            PagedImage* image = slot.load(std::memory_order_acquire);
            if (image != nullptr && image->contains(at)) {
                if (image->fault(at)) {
                    errno = saved;
                    return;
                }
                break;
            }
        }
        pass_on(sig, info, ctx);
        errno = saved;
    }

    // Once per process; the handler stays for the process's life.
    static bool install()
    {
        static std::once_flag once;
        static bool ok = false;
        std::call_once(once, [] {
            struct sigaction sa;
            std::memset(&sa, 0, sizeof sa);
            sa.sa_sigaction = &PageTrap::on_fault;
            sa.sa_flags = SA_SIGINFO;
            sigemptyset(&sa.sa_mask);
            ok = sigaction(SIGSEGV, &sa, &g_before_segv) == 0 &&
                 sigaction(SIGBUS, &sa, &g_before_bus) == 0;
        });
        return ok;
    }
};

std::unique_ptr<PagedImage> PagedImage::make(std::shared_ptr<const ImageSource> source, u64 span)
{
    const u64 size = source ? source->size() : 0;
    span = std::max(span, size);
    const long os_page = sysconf(_SC_PAGESIZE);
    if (span == 0 || os_page <= 0 || PIECE_BYTES % static_cast<u64>(os_page) != 0 ||
        span > static_cast<u64>(SIZE_MAX) - PIECE_BYTES || !PageTrap::install())
        return nullptr;
    const u64 reserved = (span + PIECE_BYTES - 1) / PIECE_BYTES * PIECE_BYTES;
    void* base = mmap(nullptr, static_cast<size_t>(reserved), PROT_NONE,
                      MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (base == MAP_FAILED)
        return nullptr;
    std::unique_ptr<PagedImage> image(
        new PagedImage(std::move(source), span, static_cast<u8*>(base), reserved));
    for (std::atomic<PagedImage*>& slot : g_images) {
        PagedImage* none = nullptr;
        if (slot.compare_exchange_strong(none, image.get(), std::memory_order_acq_rel))
            return image;
    }
    return nullptr;  // the destructor gives the memory back
}

PagedImage::PagedImage(std::shared_ptr<const ImageSource> source, u64 span, u8* base, u64 reserved)
    : m_source(std::move(source)),
      m_size(m_source ? m_source->size() : 0),
      m_span(span),
      m_base(base),
      m_reserved(reserved),
      m_state(static_cast<size_t>(reserved / PIECE_BYTES), ABSENT),
      m_ring(PIECES_HELD, 0)
{}

PagedImage::~PagedImage()
{
    for (std::atomic<PagedImage*>& slot : g_images) {
        PagedImage* self = this;
        slot.compare_exchange_strong(self, nullptr, std::memory_order_acq_rel);
    }
    munmap(m_base, static_cast<size_t>(m_reserved));
}

bool PagedImage::contains(std::uintptr_t at) const
{
    const auto base = reinterpret_cast<std::uintptr_t>(m_base);
    return at >= base && at - base < m_reserved;
}

u64 PagedImage::piece_bytes(u64 piece) const
{
    return std::min<u64>(PIECE_BYTES, m_reserved - piece * PIECE_BYTES);
}

bool PagedImage::fault(std::uintptr_t at)
{
    while (m_busy.test_and_set(std::memory_order_acquire)) {
    }
    const u64 piece = (at - reinterpret_cast<std::uintptr_t>(m_base)) / PIECE_BYTES;
    u8* const p = m_base + piece * PIECE_BYTES;
    const size_t n = static_cast<size_t>(piece_bytes(piece));
    bool ours = false;
    switch (m_state[piece]) {
    case ABSENT:
        ours = fill(piece);
        break;
    case HELD:
        // Held pieces can be read: this is a write, and what it writes must
        // stay, so the piece is never dropped again.
        ours = mprotect(p, n, PROT_READ | PROT_WRITE) == 0;
        if (ours) {
            m_state[piece] = WRITTEN;
            --m_held;
            ++m_written;
        }
        break;
    default:
        break;
    }
    m_busy.clear(std::memory_order_release);
    return ours;
}

bool PagedImage::fill(u64 piece)
{
    // Room first: the oldest held piece goes.
    while (m_ring_count == PIECES_HELD) {
        const u32 old = m_ring[m_ring_head];
        m_ring_head = (m_ring_head + 1) % PIECES_HELD;
        --m_ring_count;
        if (m_state[old] == HELD && !move(old, piece))
            drop(old);
    }
    u8* const p = m_base + piece * PIECE_BYTES;
    const size_t n = static_cast<size_t>(piece_bytes(piece));
    if (mprotect(p, n, PROT_READ | PROT_WRITE) != 0)
        return false;
    const u64 from = piece * PIECE_BYTES;
    const size_t have = from < m_size ? static_cast<size_t>(std::min<u64>(n, m_size - from)) : 0;
    if (have > 0)
        m_source->read(from, p, have);
    std::memset(p + have, 0xFF, n - have);
    mprotect(p, n, PROT_READ);
    m_state[piece] = HELD;
    m_ring[(m_ring_head + m_ring_count) % PIECES_HELD] = static_cast<u32>(piece);
    ++m_ring_count;
    ++m_held;
    ++m_reads;
    return true;
}

// Where the system can move memory, the pages of a piece that goes move
// into the place of the one that comes: cheaper than giving them back and
// taking fresh ones, which the system would clear first.
bool PagedImage::move(u64 from, u64 to)
{
#ifdef MREMAP_FIXED
    u8* const src = m_base + from * PIECE_BYTES;
    u8* const dst = m_base + to * PIECE_BYTES;
    const size_t n = static_cast<size_t>(piece_bytes(from));
    if (n != piece_bytes(to) || mremap(src, n, n, MREMAP_MAYMOVE | MREMAP_FIXED, dst) != dst)
        return false;
    // The place left keeps its reservation, with no memory behind it.
    mmap(src, n, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_FIXED, -1, 0);
    m_state[from] = ABSENT;
    --m_held;
    return true;
#else
    (void)from;
    (void)to;
    return false;
#endif
}

// A fresh inaccessible mapping in its place gives the piece's memory back.
void PagedImage::drop(u64 piece)
{
    u8* const p = m_base + piece * PIECE_BYTES;
    const size_t n = static_cast<size_t>(piece_bytes(piece));
    if (mmap(p, n, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_FIXED, -1, 0) ==
        MAP_FAILED)
        mprotect(p, n, PROT_NONE);
    m_state[piece] = ABSENT;
    --m_held;
}

#else  // no memory protection to page with: callers hold images in memory

std::unique_ptr<PagedImage> PagedImage::make(std::shared_ptr<const ImageSource>, u64)
{
    return nullptr;
}

PagedImage::~PagedImage()
{}

#endif

}  // namespace sim
