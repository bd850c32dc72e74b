// What the GBBM control pages hold, written from their format description
// alone: header, partition, block-map and EPIA pages, the spare pattern of
// large pages and the 3-byte Hamming code of a sector, computed bit by bit.
#ifndef TESTS_SCHEMES_SAMSUNG_GBBM_REFERENCE_H
#define TESTS_SCHEMES_SAMSUNG_GBBM_REFERENCE_H

#include <array>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "nand_types.h"
#include "sim/SimHost.h"

namespace gbbm_test {

typedef std::vector<u8> Bytes;

inline void Le(Bytes& b, size_t at, u32 v, int n)
{
    for (int i = 0; i < n; ++i)
        b[at + i] = static_cast<u8>(v >> (8 * i));
}

// A 512-byte sector of 0xFF with `text` at its start.
inline Bytes Sector(const std::string& text = "")
{
    Bytes s(512, 0xFF);
    std::memcpy(s.data(), text.data(), text.size());
    return s;
}

inline Bytes Header(const char* sig, u32 blk)
{
    Bytes s = Sector(sig);
    Le(s, 8, 1, 2);
    Le(s, 10, blk, 2);
    Le(s, 12, 0, 4);
    Le(s, 16, 0, 4);
    return s;
}

struct Part {
    u32 id, attr, start, length;
};

inline Bytes Partitions(const char* sig, const std::vector<Part>& parts)
{
    Bytes s = Sector(sig);
    Le(s, 8, 0x00011000, 4);
    Le(s, 12, static_cast<u32>(parts.size()), 4);
    for (size_t i = 0; i < parts.size(); ++i) {
        Le(s, 16 + 16 * i, parts[i].id, 4);
        Le(s, 20 + 16 * i, parts[i].attr, 4);
        Le(s, 24 + 16 * i, parts[i].start, 4);
        Le(s, 28 + 16 * i, parts[i].length, 4);
    }
    return s;
}

// A map sector: FE FC 01 00, then (bad block, RBA offset of its replacement).
inline Bytes Map(const std::vector<std::pair<u32, u32>>& entries, u8 second = 0x01)
{
    Bytes s(512, 0xFF);
    s[0] = 0xFE;
    s[1] = 0xFC;
    s[2] = second;
    s[3] = 0x00;
    for (size_t i = 0; i < entries.size(); ++i) {
        Le(s, 4 + 4 * i, entries[i].first, 2);
        Le(s, 6 + 4 * i, entries[i].second, 2);
    }
    return s;
}

inline Bytes Epia(u32 id, u32 size, const std::string& inf1, const std::string& inf2)
{
    Bytes s(512, 0xFF);
    Le(s, 0, id, 4);
    Le(s, 4, size, 4);
    std::memcpy(&s[8], inf1.data(), inf1.size());
    std::memcpy(&s[260], inf2.data(), inf2.size());
    return s;
}

// Parity of the bits of the bytes whose offset has bit k equal to v.
inline int LinePar(const Bytes& d, int k, int v)
{
    int p = 0;
    for (size_t i = 0; i < 512; ++i)
        if (static_cast<int>((i >> k) & 1) == v)
            p ^= __builtin_popcount(d[i]) & 1;
    return p;
}

// Parity over all bytes of the bit positions in `bits`.
inline int ColPar(const Bytes& d, std::initializer_list<int> bits)
{
    int p = 0;
    for (size_t i = 0; i < 512; ++i)
        for (int b : bits)
            p ^= (d[i] >> b) & 1;
    return p;
}

inline u8 Pack(std::initializer_list<int> bits)
{
    u8 v = 0;
    for (int b : bits)
        v = static_cast<u8>(v << 1 | b);
    return v;
}

// The 3-byte code of a sector, bit 7 first, each byte complemented.
inline std::array<u8, 3> HammingInverted(const Bytes& d)
{
    auto L = [&](int k, int v) { return LinePar(d, k, v); };
    std::array<u8, 3> e = {
        Pack({L(3, 1), L(3, 0), L(2, 1), L(2, 0), L(1, 1), L(1, 0), L(0, 1), L(0, 0)}),
        Pack({L(7, 1), L(7, 0), L(6, 1), L(6, 0), L(5, 1), L(5, 0), L(4, 1), L(4, 0)}),
        Pack({ColPar(d, {4, 5, 6, 7}), ColPar(d, {0, 1, 2, 3}), ColPar(d, {2, 3, 6, 7}),
              ColPar(d, {0, 1, 4, 5}), ColPar(d, {1, 3, 5, 7}), ColPar(d, {0, 2, 4, 6}), L(8, 1),
              L(8, 0)}),
    };
    for (u8& b : e)
        b = static_cast<u8>(~b);
    return e;
}

// The first 16 spare bytes of a large-page kind buffer.
inline Bytes LargeChunk()
{
    Bytes c(16, 0xFF);
    c[5] = 0xFE;
    return c;
}

// A 2048 + 64 page of four sectors, chunk j at 2048 + 16 j; with ecc each
// chunk carries its sector's inverted code at bytes 8-10. An empty sector
// is 0xFF with an all-0xFF chunk.
inline Bytes Composed(const std::array<Bytes, 4>& sectors, bool ecc,
                      const std::array<Bytes, 4>& chunks = {})
{
    Bytes page(2112, 0xFF);
    for (int j = 0; j < 4; ++j) {
        if (sectors[j].empty())
            continue;
        std::memcpy(&page[512 * j], sectors[j].data(), 512);
        const Bytes c = chunks[j].empty() ? LargeChunk() : chunks[j];
        std::memcpy(&page[2048 + 16 * j], c.data(), 16);
        if (ecc) {
            const auto e = HammingInverted(sectors[j]);
            std::memcpy(&page[2048 + 16 * j + 8], e.data(), 3);
        }
    }
    return page;
}

inline Bytes Swap16(Bytes b)
{
    for (size_t i = 0; i + 1 < b.size(); i += 2)
        std::swap(b[i], b[i + 1]);
    return b;
}

// Parity of a bit list given bit 7 first.
inline u8 PackBits(const Bytes& d, const std::vector<std::pair<int, int>>& lines,
                   const std::vector<std::vector<int>>& cols, const std::string& order)
{
    // order: 'L' takes the next line parity, 'C' the next column parity.
    u8 v = 0;
    size_t l = 0, c = 0;
    for (char o : order) {
        int bit = 0;
        if (o == 'L') {
            bit = LinePar(d, lines[l].first, lines[l].second);
            ++l;
        } else {
            int p = 0;
            for (size_t i = 0; i < 512; ++i)
                for (int b : cols[c])
                    p ^= (d[i] >> b) & 1;
            bit = p;
            ++c;
        }
        v = static_cast<u8>(v << 1 | bit);
    }
    return static_cast<u8>(~v);
}

// The 4-byte code of the "Samsung GBBM2.2 For PIA File" large-page spare.
inline Bytes PiaEcc(const Bytes& d)
{
    const auto e = HammingInverted(d);
    int ones = 0;
    for (size_t i = 0; i < 512; ++i)
        ones += __builtin_popcount(d[i]);
    return {e[0], e[1], e[2], static_cast<u8>(ones % 2 ? 0xA0 : 0xF0)};
}

// The 3-byte code of the ADI XSR layout, one byte per bus word.
inline Bytes AdiEcc8(const Bytes& d)
{
    return {PackBits(d, {{5, 1}, {5, 0}, {4, 1}, {4, 0}, {3, 1}, {3, 0}, {2, 1}, {2, 0}}, {},
                     "LLLLLLLL"),
            PackBits(d, {{8, 1}, {8, 0}, {7, 1}, {7, 0}, {6, 1}, {6, 0}},
                     {{1, 3, 5, 7}, {0, 2, 4, 6}}, "CCLLLLLL"),
            PackBits(d, {{1, 1}, {1, 0}, {0, 1}, {0, 0}},
                     {{4, 5, 6, 7}, {0, 1, 2, 3}, {2, 3, 6, 7}, {0, 1, 4, 5}}, "LLLLCCCC")};
}

// The 3-byte code of the "Samsung GBBM2 XSR" composed pages.
inline Bytes GenM(const Bytes& d)
{
    return {
        PackBits(d, {{4, 1}, {4, 0}, {3, 1}, {3, 0}, {2, 1}, {2, 0}, {1, 0}, {1, 1}}, {},
                 "LLLLLLLL"),
        PackBits(d, {{8, 1}, {8, 0}, {7, 1}, {7, 0}, {6, 1}, {6, 0}, {5, 1}, {5, 0}}, {},
                 "LLLLLLLL"),
        PackBits(
            d, {{0, 0}, {0, 1}},
            {{4, 5, 6, 7}, {0, 1, 2, 3}, {2, 3, 6, 7}, {0, 1, 4, 5}, {1, 3, 5, 7}, {0, 2, 4, 6}},
            "LLCCCCCC")};
}

// A large-page kind chunk with a code at byte 8 on.
inline Bytes ChunkWith(const Bytes& code)
{
    Bytes c = LargeChunk();
    std::copy(code.begin(), code.end(), c.begin() + 8);
    return c;
}

// The layout settings: RBA, UBA and unlocked starts, OS blocks.
struct Layout {
    u32 rba_start, rba_size, uba_start, unlocked;
};

inline void LayoutSet(sim::SimHost& host, const Layout& l)
{
    host.feature_set("RBA area: Start block", l.rba_start);
    host.feature_set("RBA area: Number of blocks", l.rba_size);
    host.feature_set("UBA area: Start block", l.uba_start);
    host.feature_set("Unlocked area: Start block", l.unlocked);
    host.feature_set("OS: Start block", 0);
    host.feature_set("OS: Number of blocks", 0);
}

inline void PartitionsSet(sim::SimHost& host, const std::vector<Part>& parts)
{
    host.feature_set("NumOfPartEntry", static_cast<u32>(parts.size()));
    for (size_t i = 0; i < parts.size(); ++i) {
        const std::string p = "Partition " + std::to_string(i + 1);
        host.feature_set(p + " ID", parts[i].id);
        host.feature_set(p + " Attribute", parts[i].attr);
        host.feature_set(p + " Start", parts[i].start);
        host.feature_set(p + " Length", parts[i].length);
    }
}

// Everything GBBM 2.2 needs besides the layout.
inline void Gbbm22Set(sim::SimHost& host, const std::vector<Part>& parts, u32 page_bytes)
{
    PartitionsSet(host, parts);
    host.feature_set("EPIAID", 0x12345678);
    host.feature_set("EPIASize", 0x200);
    host.feature_string_set("EPIAInf1", "SMD image v1");
    host.work_space_set(28 * page_bytes);
}

}  // namespace gbbm_test

#endif
