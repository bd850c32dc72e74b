// The host's image as the module reaches it: `span` bytes of memory from
// data(), the image's own bytes first and erased ones (0xFF) after them.
// Handed over as bytes, it is those bytes; made from a source, it is paged
// in as the module reads it (PagedImage), or, where the platform cannot
// page, read whole into memory.
#ifndef SIM_HOST_IMAGE_H
#define SIM_HOST_IMAGE_H

#include <memory>
#include <vector>

#include "nand_types.h"
#include "sim/ImageSource.h"
#include "sim/PagedImage.h"

namespace sim {

class HostImage {
public:
    // These bytes; the span is their size.
    void assign(std::vector<u8> bytes);
    // The source's bytes, then erased ones up to `span`. A null source is
    // an image of no bytes.
    void assign(std::shared_ptr<const ImageSource> source, u64 span);
    // The same held whole in memory: what assign does where it cannot page.
    void assign_whole(const ImageSource* source, u64 span);

    u64 size() const { return m_size; }  // the image's own bytes
    u64 span() const { return m_span; }
    u8* data() { return m_data; }
    const u8* data() const { return m_data; }
    // Null unless paged.
    const PagedImage* paged() const { return m_paged.get(); }

    // Copies up to n bytes from offset, within the span; answers how many.
    // The destination may lie in the image itself.
    u64 copy_out(u64 offset, void* dst, u64 n) const;

private:
    void reset();

    std::vector<u8> m_bytes;
    std::unique_ptr<PagedImage> m_paged;
    u8* m_data = nullptr;
    u64 m_size = 0;
    u64 m_span = 0;
};

}  // namespace sim

#endif
