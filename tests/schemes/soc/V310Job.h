// The V310 jobs' fixture: a synthetic IM file written into an image of a
// few blocks, and the pages the devices should hold, built from the
// definitions of the sector layout and the 4-bit BCH code (bit by bit).
#ifndef TESTS_SCHEMES_SOC_V310_JOB_H
#define TESTS_SCHEMES_SOC_V310_JOB_H

#include <map>
#include <vector>

#include "tests/schemes/soc/QrbJob.h"
#include "tests/schemes/soc/V310BchReference.h"

namespace v310_test {

using kit_test::Bytes;
const u32 kId = 0xE8;
const u32 kNone = 0xFFFFFFFFu;

struct Im {
    u32 start, count, flags, len;
};

// The page in the 528-byte sector layout (main 512i.., then spare 16i..),
// with the code of every sector when coded.
inline Bytes RefSectors(const Bytes& page, u32 main, bool coded)
{
    Bytes out;
    for (u32 i = 0; i < main / 512; ++i) {
        out.insert(out.end(), page.begin() + 512 * i, page.begin() + 512 * i + 512);
        out.insert(out.end(), page.begin() + main + 16 * i, page.begin() + main + 16 * i + 16);
        if (coded)
            v310_ref::Encode(&out[out.size() - 528]);
    }
    out.insert(out.end(), page.begin() + main + 16 * (main / 512), page.end());
    return out;
}

// The H27U1G8F2BTR's pages and blocks on 64 blocks (6 may be bad), so that
// the page checks of a whole device stay quick; and the same on a 16-bit
// bus.
inline const kit_test::TestGeometry& Small(bool x16)
{
    static const kit_test::TestGeometry g8 = {"V310 64 blocks", 8, 2048, 64, 64, 64, 6, 2,
                                              NAND_READ_CONFIRM};
    static const kit_test::TestGeometry g16 = {"V310 64 blocks x16", 16, 1024, 32, 64, 64, 6, 2,
                                               NAND_READ_CONFIRM};
    return x16 ? g16 : g8;
}

class V310Job : public mtk_test::QrbJob {
protected:
    void SetUp() override
    {
        QrbJob::SetUp();
        // The sector layout puts main-area bytes where the device keeps its
        // bad-block mark.
        host().feature_set("Check BB Marker In DataFile", 0);
    }
    // The IM file at the start of block 0: header, boot table at 64, image
    // table at 128, control info at 256 (its list from 260).
    struct ImFile {
        u32 pageSize, blockSizeKiB, ioWidth, feature, fdm, ecc, imex;
        std::vector<Im> boot, images;
        std::vector<u32> list;
        u32 bootAt = 64, imagesAt = 128, ctrlAt = 256;
    };
    ImFile im_default() const
    {
        const u32 m = geo().main_bytes();
        return ImFile{m, geo().pages_per_block * m / 1024, geo().bus_width, 0, 0x500, 3, 1, {}, {},
                      {}};
    }
    // A little-endian value of n bytes at a raw image offset (device order:
    // on a 16-bit bus the image holds every word pair-swapped).
    void put_n(u64 at, u32 v, u32 n)
    {
        for (u32 k = 0; k < n; ++k) {
            u64 p = at + k;
            if (geo().word_bytes() == 2)
                p ^= 1;
            if (p >= m_all.size())
                continue;  // an offset the host's image does not reach
            m_all[p] = static_cast<u8>(v >> (8 * k));
            if (p < m_image.size())
                m_image[p] = m_all[p];
        }
    }
    void im_write(const ImFile& f)
    {
        put_n(0, f.pageSize, 2);
        put_n(2, f.blockSizeKiB, 2);
        put_n(8, f.ioWidth, 1);
        put_n(9, f.feature, 3);
        put_n(12, f.fdm, 2);
        put_n(14, f.ecc, 2);
        put_n(16, f.imex, 4);
        put_n(32, f.bootAt, 4);
        put_n(36, f.imagesAt, 4);
        put_n(40, f.ctrlAt, 4);
        put_n(44, static_cast<u32>(f.boot.size()), 2);
        put_n(46, static_cast<u32>(f.images.size()), 2);
        auto table = [&](u32 at, const std::vector<Im>& t) {
            for (u32 i = 0; i < t.size(); ++i) {
                const u32 v[4] = {t[i].start, t[i].count, t[i].flags, t[i].len};
                for (u32 w = 0; w < 4; ++w)
                    put_n(at + 16 * i + 4 * w, v[w], 4);
            }
        };
        table(f.bootAt, f.boot);
        table(f.imagesAt, f.images);
        put_n(f.ctrlAt, static_cast<u32>(f.list.size()), 4);
        for (u32 n = 0; n < f.list.size(); ++n)
            put_n(f.ctrlAt + 4 + 4 * n, f.list[n], 4);
    }
    // A region header (twelve words) and its FS map at page 0 of block hdr.
    void region_write(u32 hdr, const std::vector<u32>& words, const std::vector<u32>& map)
    {
        for (u32 w = 0; w < words.size(); ++w)
            put_n(page_at(hdr, 0) + 4 * w, words[w], 4);
        for (u32 k = 0; k < map.size(); ++k)
            put_n(page_at(hdr, 0) + 48 + 4 * k, map[k], 4);
    }
    // A bad block whose first page the factory cleared, mark and all.
    void cleared_bad(int i, u32 b)
    {
        if (m_geo == nullptr)
            geometry_use(Small(false));
        dev(i).mark_bad(b);
        dev(i).page_set(b, 0, Bytes(geo().page_bytes(), 0x00));
    }
    // The image page of logical block lb as it should land: in sector
    // layout, coded when generated (on a 16-bit bus over the device's byte
    // sequence, each bus word's bytes exchanged against the page's).
    Bytes landed(Bytes page, bool coded) const
    {
        swap_pairs(page);
        Bytes out = RefSectors(page, geo().main_bytes(), coded);
        swap_pairs(out);
        return out;
    }
    void swap_pairs(Bytes& b) const
    {
        for (size_t k = 0; geo().word_bytes() == 2 && k + 1 < b.size(); k += 2)
            std::swap(b[k], b[k + 1]);
    }
    // n bytes little-endian in the device's byte sequence into a page as
    // the engine's buffers hold it.
    void dev_le(Bytes& p, u32 at, u32 v, u32 n = 4) const
    {
        for (u32 k = 0; k < n; ++k)
            p[geo().word_bytes() == 2 ? (at + k) ^ 1 : at + k] = static_cast<u8>(v >> (8 * k));
    }
    u32 dev_get(const Bytes& p, u32 at) const
    {
        u32 v = 0;
        for (u32 k = 0; k < 4; ++k)
            v |= static_cast<u32>(p[geo().word_bytes() == 2 ? (at + k) ^ 1 : at + k]) << (8 * k);
        return v;
    }
};

}  // namespace v310_test

#endif
