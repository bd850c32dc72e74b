// The images `nandjob` hands the host: the user's file, read a piece at a
// time, and the generated image, made a piece at a time. Neither is ever
// held whole.
#ifndef TOOLS_JOB_IMAGE_H
#define TOOLS_JOB_IMAGE_H

#include <memory>
#include <string>
#include <vector>

#include "sim/ImageSource.h"
#include "tools/JobOptions.h"

namespace nandjob {

// The generated image: `blocks` blocks of pseudo-random pages. Word k of
// the image (bytes 4k to 4k + 3, low byte first) is the (k + 1)-th output of
// the xorshift generator x ^= x << 13; x ^= x >> 17; x ^= x << 5 (32 bits)
// started at 0x2545F491, running on across pages and spare areas; then the
// spare byte at `mark_offset` of every page is set to 0xFF, so that the
// image marks no block bad.
class GeneratedImage : public sim::ImageSource {
public:
    static constexpr u32 SEED = 0x2545F491u;

    GeneratedImage(u32 blocks, u32 mark_offset);
    u64 size() const override { return m_size; }
    void read(u64 offset, u8* dst, size_t n) const override;

private:
    // The generator's state at the start of every stretch of this many words.
    static constexpr u64 STRETCH_WORDS = 0x400;

    void part(u64 from, u64 to, u8* dst) const;
    void stretches(u64 first, u64 count, u8* dst) const;

    u64 m_size;
    u32 m_mark_offset;
    std::vector<u32> m_states;
};

// A user's image file: whole pages that fit the device (UsageError naming
// `what` and the file otherwise). A last block the file covers in part reads
// as erased pages.
class FileImage : public sim::ImageSource {
public:
    FileImage(const std::string& path, const char* what);
    ~FileImage() override;
    FileImage(const FileImage&) = delete;
    FileImage& operator=(const FileImage&) = delete;

    u64 size() const override { return m_size; }
    void read(u64 offset, u8* dst, size_t n) const override;

private:
    int m_fd = -1;
    u64 m_file_bytes = 0;
    u64 m_size = 0;  // whole blocks
};

// A file that must be whole pages and fit the device, checked as FileImage
// checks it; its size.
u64 pages_file_check(const std::string& path, const char* what);

}  // namespace nandjob

#endif
