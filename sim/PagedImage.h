// An image as one stretch of memory that fills itself from its source as
// the module reads it: a piece is read from the source on its first touch,
// and only the pieces touched last stay in memory, so a whole-device image
// costs a few megabytes however often a job walks it. Past the source's
// bytes, up to the span, the memory reads erased (0xFF).
//
// Pieces are trapped with POSIX memory protection and a SIGSEGV handler;
// a fault anywhere else goes on to the handler that was there before. The
// memory stays writable, as a host buffer is: a piece written into is kept
// for good. make() answers null where the platform cannot do this, and the
// caller then holds the image in memory instead.
//
// One thread at a time reads the image (the module's, as with the host).
#ifndef SIM_PAGED_IMAGE_H
#define SIM_PAGED_IMAGE_H

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "nand_types.h"
#include "sim/ImageSource.h"

namespace sim {

class PagedImage {
public:
    static constexpr u64 PIECE_BYTES = 0x40000;
    // Pieces held for reading; the oldest goes to make room.
    static constexpr u32 PIECES_HELD = 32;

    // `source` may be null: an image of no bytes, erased up to the span.
    static std::unique_ptr<PagedImage> make(std::shared_ptr<const ImageSource> source, u64 span);
    ~PagedImage();
    PagedImage(const PagedImage&) = delete;
    PagedImage& operator=(const PagedImage&) = delete;

    u8* data() const { return m_base; }
    u64 size() const { return m_size; }  // the source's bytes
    u64 span() const { return m_span; }

    u64 pieces_read() const { return m_reads; }
    // In memory now, written pieces included.
    u32 pieces_held() const { return m_held + m_written; }

private:
    friend struct PageTrap;
    enum : u8 { ABSENT, HELD, WRITTEN };

    PagedImage(std::shared_ptr<const ImageSource> source, u64 span, u8* base, u64 reserved);
    bool contains(std::uintptr_t at) const;
    bool fault(std::uintptr_t at);
    bool fill(u64 piece);
    bool move(u64 from, u64 to);
    void drop(u64 piece);
    u64 piece_bytes(u64 piece) const;

    std::shared_ptr<const ImageSource> m_source;
    u64 m_size;
    u64 m_span;
    u8* m_base;
    u64 m_reserved;  // whole pieces
    std::vector<u8> m_state;
    // The held pieces, oldest first from m_ring_head; an entry whose piece
    // was written since is passed over.
    std::vector<u32> m_ring;
    u32 m_ring_head = 0;
    u32 m_ring_count = 0;
    u32 m_held = 0;
    u32 m_written = 0;
    u64 m_reads = 0;
    std::atomic_flag m_busy = ATOMIC_FLAG_INIT;
};

}  // namespace sim

#endif
