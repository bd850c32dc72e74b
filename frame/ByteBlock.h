// A fixed-size byte block built at compile time, for the data blocks the
// host's loader reads out of the module. Words are stored big-endian, as
// the target and the loader expect, whatever the build machine.
#ifndef BYTE_BLOCK_H
#define BYTE_BLOCK_H

#include <cstddef>

#include "nand_types.h"

template <std::size_t N>
struct ByteBlock {
    u8 bytes[N];

    constexpr void put_be32(std::size_t at, u32 v)
    {
        bytes[at] = static_cast<u8>(v >> 24);
        bytes[at + 1] = static_cast<u8>(v >> 16);
        bytes[at + 2] = static_cast<u8>(v >> 8);
        bytes[at + 3] = static_cast<u8>(v);
    }

    // Copies the characters of s (without its terminator); returns the
    // position after them.
    constexpr std::size_t put_str(std::size_t at, const char* s)
    {
        while (*s)
            bytes[at++] = static_cast<u8>(*s++);
        return at;
    }
};

constexpr std::size_t const_strlen(const char* s)
{
    std::size_t n = 0;
    while (s[n])
        ++n;
    return n;
}

#endif
