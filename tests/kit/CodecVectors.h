// Published codec vectors as the codec tests of several folders write them.
#ifndef TESTS_KIT_CODEC_VECTORS_H
#define TESTS_KIT_CODEC_VECTORS_H

#include <initializer_list>
#include <vector>

#include "nand_types.h"

namespace codec_test {

using Bytes = std::vector<u8>;

inline Bytes Hex(std::initializer_list<int> v)
{
    Bytes out;
    for (int b : v)
        out.push_back(static_cast<u8>(b));
    return out;
}

struct Vector {
    const char* name;
    Bytes input;
    Bytes parity;
};

}  // namespace codec_test

#endif
