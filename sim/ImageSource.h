// Where the bytes of a job's image come from: a file, a generator. The host
// asks for them a piece at a time, so that no image has to be held whole.
#ifndef SIM_IMAGE_SOURCE_H
#define SIM_IMAGE_SOURCE_H

#include <cstddef>

#include "nand_types.h"

namespace sim {

class ImageSource {
public:
    virtual ~ImageSource() = default;

    // The image's bytes (job information string 18).
    virtual u64 size() const = 0;
    // Copies n bytes from offset; offset + n <= size(). The paged image calls
    // this from its fault handler: it must not allocate, lock, throw or touch
    // the paged image itself.
    virtual void read(u64 offset, u8* dst, size_t n) const = 0;
};

}  // namespace sim

#endif
