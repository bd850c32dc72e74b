// The host's mass-storage stream over the job's image, as the fast-mode
// FPGA's loader reads it. The host keeps one stream position: the first
// PRIME_BYTES of the image from that position are put into the page RAM
// (at the current half) whenever the position is set up, and the loader's
// reads go on with the bytes after them.
#ifndef SIM_STREAM_SOURCE_H
#define SIM_STREAM_SOURCE_H

#include <vector>

#include "nand_types.h"
#include "sim/Fpga.h"
#include "sim/HostImage.h"

namespace sim {

class ImageStream : public StreamSource {
public:
    static constexpr u32 PRIME_BYTES = 0x2000;

    // The image lives with its owner; the stream keeps a reference.
    explicit ImageStream(const HostImage& image) : m_image(image) {}

    void fpga_attach(Fpga* fpga) { m_fpga = fpga; }

    // --- the host's requests (its MassStorageCtl) ---
    // The current position; primes the page RAM on first use.
    u64 query();
    // Moves to pos and primes; false when pos lies beyond the image.
    bool seek(u64 pos);
    // A pass has ended having consumed the stream up to `upTo`. The stream
    // goes back to its position, primed again, so that a later pass over the
    // same window finds it ready; false when upTo lies before the position
    // or beyond the image.
    bool advance(u64 upTo);

    // --- the loader's side ---
    u32 stream_read(u8* dst, u32 n) override;

    // --- inspection ---
    u64 position() const { return m_pos; }
    u32 seeks() const { return m_seeks; }
    const std::vector<u64>& advances() const { return m_advances; }

private:
    void prime();

    const HostImage& m_image;
    Fpga* m_fpga = nullptr;
    u64 m_pos = 0;
    u64 m_read = 0;
    bool m_primed = false;
    u32 m_seeks = 0;
    std::vector<u64> m_advances;
};

}  // namespace sim

#endif
