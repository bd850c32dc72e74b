/*
 * Runs real engine jobs against simulated devices of a chosen geometry and judges them from the
 * outside, by per-block operation counts and by the pages read back. The choice of geometry fixes
 * the geometry pointer and the device definition, so it comes before bad blocks, windows and the
 * start of the engine. A job takes a count snapshot, runs the engine over the windows one after
 * another, takes a second snapshot and hands both to the invariant check. Placement is checked
 * separately: a scan matches device pages to window pages by content, and its result is turned
 * into one line of text per block at fault. The engine's windows point straight into the fixture's
 * image buffer, while the host works from its own copy.
 */
#include "tests/kit/GeometryJob.h"

#include <algorithm>
#include <sstream>

#include "engine/StdNand.h"

namespace kit_test {

// Row order matters: the first row is the default geometry and the fallback for an unknown name.
// Page and spare sizes are in bus words, so the x16 row's 1024 + 32 words make the same 2112-byte
// page as the first row's 2048 + 64. The table is static, so pointers and references to its rows
// stay valid for the whole run.
const std::vector<TestGeometry>& Geometries()
{
    // Small-page parts take one column cycle and no read confirm.
    static const std::vector<TestGeometry> table = {
        {"H27U1G8F2BTR", 8, 2048, 64, 64, 1024, 20, 2, NAND_READ_CONFIRM},
        {"x16", 16, 1024, 32, 64, 1024, 20, 2, NAND_READ_CONFIRM},
        {"Small512", 8, 512, 16, 32, 1024, 20, 1, 0},
        {"Large4096", 8, 4096, 128, 128, 4096, 80, 3, NAND_READ_CONFIRM},
        {"Blocks2048", 8, 2048, 64, 64, 2048, 40, 3, NAND_READ_CONFIRM},
        // The H27U1G8F2BTR's pages on 64 blocks of 8 pages: a scheme that
        // reads its image up to the device end gets a whole image that stays
        // small.
        {"Blocks64", 8, 2048, 64, 8, 64, 6, 2, NAND_READ_CONFIRM},
        // The same for 4096-byte pages with the spare of a 24-bit code, and
        // for a layout that needs 2048 blocks (of 4 pages).
        {"Large4096Blocks64", 8, 4096, 224, 16, 64, 4, 2, NAND_READ_CONFIRM},
        {"Pages4Blocks2048", 8, 2048, 64, 4, 2048, 40, 3, NAND_READ_CONFIRM},
    };
    return table;
}

const TestGeometry& Geometry(const std::string& name)
{
    for (const TestGeometry& g : Geometries())
        if (name == g.name)
            return g;
    // The failure is not fatal, and the first row goes back so that the caller still holds a valid
    // reference.
    ADD_FAILURE() << "no geometry " << name;
    return Geometries().front();
}

bool TestGeometry::own_device() const
{
    // The name decides, not the dimensions: Blocks64 has the same page size but still needs a test
    // definition. The std::string makes this a comparison of text, not of pointers.
    return std::string(name) == "H27U1G8F2BTR";
}

// Starts from full copies of the device's records and overwrites the geometry fields alone.
// start() hands out pointers to parms, sectors and params, so the object has to stay in place
// while an engine built from it is in use.
TestDevice::TestDevice(const TestGeometry& g)
    : geo(g),
      parms(HYN_H27U1G8F2BTR_J207_TSOP48_DevParms),
      params(HYN_H27U1G8F2BTR_J207_TSOP48_Params)
{
    parms.data_width = g.bus_width;
    // This record counts bytes, while params below counts words. The field is 16 bits wide, so a
    // page must stay under 65536 bytes; the table's largest is 4096 + 224 = 4320.
    parms.page_bytes = static_cast<u16>(g.page_bytes());
    parms.num_sectors = g.blocks;
    parms.nand_flags = g.nand_flags;
    // One sector per block, with an inclusive end address. For Small512 a block is 32 * 528 =
    // 16896 bytes, so block 1 runs from 16896 to 33791.
    for (u32 b = 0; b < g.blocks; ++b)
        sectors.push_back({b * g.block_bytes(), b * g.block_bytes() + g.block_bytes() - 1});
    params.DevBlocks = g.blocks;
    params.UserBlocks = g.blocks;
    params.PagesPerBlock = g.pages_per_block;
    params.BlkBadMax = g.bad_max;
    params.PageMainSize = g.page_words;
    params.PageSpareSize = g.spare_words;
    params.AleStyle = g.ale_style;
    // The simulated parts get the same dimensions as the engine's records; geometry_use() fills
    // the sockets from this.
    nand.geo.blocks = g.blocks;
    nand.geo.pages_per_block = g.pages_per_block;
    nand.geo.page_words = g.page_words;
    nand.geo.spare_words = g.spare_words;
    nand.geo.bus_width = g.bus_width;
}

namespace {

std::string Dut(int s)
{
    return "DUT " + std::to_string(s) + ": ";
}

}  // namespace

// A block counts as written when its operation count differs between the two snapshots. Such a
// block must be good, a target of the selection or pre-programmed, and the target of one logical
// block at most.
std::vector<std::string> InvariantBreaches(const JobFacts& f)
{
    std::vector<std::string> out;
    BadBlockMgr* m = f.scheme;
    const u32 blocks = f.geo->blocks;
    if (m == nullptr) {
        // No scheme: the job may write nothing at all.
        if (f.ops_after != f.ops_before)
            out.push_back("a job without a scheme changed a device");
        return out;
    }
    // Where the selected logical blocks land, and the pre-programmed blocks.
    std::array<std::map<u32, std::vector<u32>>, MAX_SOCKET_NUM> placed;  // phys -> logical
    std::array<std::set<u32>, MAX_SOCKET_NUM> allowed;
    // The window is cut off at the larger of the two block counts and at the device's end, so a
    // window reaching past them adds no targets.
    const u32 count = std::max(m->NumBlocksProgGet(), m->NumBlocksReadGet());
    std::vector<u32> window_blocks;
    for (const auto& w : f.windows)
        for (u32 lb = w.first; lb < w.first + w.second && lb < count && lb < blocks; ++lb)
            window_blocks.push_back(lb);
    for (u32 lb : window_blocks) {
        // A deselected block gets no entry, so a write to its place is reported as outside the
        // selection.
        if (!f.host->block_selected(sim::SimHost::SELECT_MAP_PROGRAM, lb))
            continue;
        u32 phys[MAX_SOCKET_NUM] = {};
        m->BlockNumTranslate(lb, phys);
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
            // A translation beyond the device is no place at all: it allows nothing and cannot
            // collide with another block.
            if (phys[s] >= blocks)
                continue;
            placed[s][phys[s]].push_back(lb);
            allowed[s].insert(phys[s]);
        }
    }
    // Pre-programmed blocks may be written but are not entered in placed, so they cannot count as
    // a collision.
    for (int i = 0; i < m->GetNumBlocksPreProg(); ++i) {
        u32 phys[MAX_SOCKET_NUM] = {};
        m->GetPreProgBlock(static_cast<u32>(i), phys);
        for (int s = 0; s < MAX_SOCKET_NUM; ++s)
            allowed[s].insert(phys[s]);
    }
    // Either reason lets listed bad blocks change without a breach.
    const bool zero_fill = m->FillBadBlocksWithZeros() || f.bad_blocks_marked;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        if (!(f.checked & (1u << s)))
            continue;
        for (const auto& op : f.ops_after[s]) {
            const u32 b = op.first;
            // Snapshots leave out blocks with a count of zero, so a block missing from the earlier
            // one was untouched then and has changed now.
            auto before = f.ops_before[s].find(b);
            if (before != f.ops_before[s].end() && before->second == op.second)
                continue;
            // The block was written (or erased) in this job.
            const bool bad = m->IsListedBad(static_cast<u32>(s), b);
            if (bad && !zero_fill && !(b == 0 && f.block0_in_place))
                out.push_back(Dut(s) + "block " + std::to_string(b) +
                              " is listed bad but was written");
            if (!bad && allowed[s].count(b) == 0)
                out.push_back(Dut(s) + "block " + std::to_string(b) +
                              " lies outside the selection but was written");
            // Example: DUT 0 has block 1 bad, so logical block 1 lands on block 2. If the scheme
            // sends logical block 2 there as well, the line reads "DUT 0: logical blocks 1 2 all
            // on block 2".
            auto at = placed[s].find(b);
            if (at != placed[s].end() && at->second.size() > 1) {
                std::ostringstream t;
                t << Dut(s) << "logical blocks";
                for (u32 lb : at->second)
                    t << " " << lb;
                t << " all on block " << b;
                out.push_back(t.str());
            }
        }
    }
    return out;
}

void GeometryJob::TearDown()
{
    // An engine built by start() is destroyed here, and m_alg is cleared before the base TearDown
    // runs, which would otherwise find a pointer to a destroyed object.
    if (m_own_engine && m_alg)
        ZelAlgorithm::AlgorithmDestruct(m_alg);
    if (m_own_engine)
        m_alg = nullptr;
    EngineJob::TearDown();
}

void GeometryJob::geometry_use(const TestGeometry& g)
{
    // The address is kept, so g must outlive the test; rows of the table and test parameters do.
    m_geo = &g;
    m_device.reset(new TestDevice(g));
    // Puts a device of this geometry in each socket. factory_bad() marks whatever sits in the
    // sockets, so it belongs after this call.
    for (int i = 0; i < MAX_SOCKET_NUM; ++i)
        prog().socket_fill(i, m_device->nand);
    host().block_maps_reset(g.blocks);
}

// Setup and job methods call this first. Once m_geo is set, by geometry_use() or an earlier call,
// it does nothing.
void GeometryJob::geometry_default()
{
    // The sockets hold the H27U1G8F2BTR already, with what the test put on
    // them.
    if (m_geo != nullptr)
        return;
    m_geo = &Geometries().front();
    m_device.reset(new TestDevice(*m_geo));
}

void GeometryJob::start(u32 scheme)
{
    geometry_default();
    m_scheme_id = scheme;
    if (m_geo->own_device()) {
        EngineJob::start(scheme);
        return;
    }
    // The module's own engine makes way for one of the test definition.
    host().feature_set("Bad block handling type", scheme);
    m_module.start(&host());
    m_module.destroy();
    m_engine =
        StdNand::CreateObj(&m_device->parms, HYN_H27U1G8F2BTR_J207_TSOP48_DevPins,
                           m_device->sectors.data(), &m_device->params, 0, 0, 0, 0, 0, false);
    ASSERT_NE(m_engine, nullptr);
    // Set only once the engine exists, so TearDown() destroys nothing that was not built here.
    m_own_engine = true;
    FlashAlg* view = m_engine;
    m_alg = view;
    m_alg->ProgApiPtrSet(&host());
    m_alg->Initialize();
}

void GeometryJob::power_up(u32 scheme)
{
    start(scheme);
    // A failed ASSERT in start() leaves only start(), so execution comes back here and m_alg has
    // to be tested.
    if (m_alg)
        m_alg->PowerUp();
}

void GeometryJob::factory_bad(const BadLists& bad)
{
    geometry_default();
    for (int i = 0; i < MAX_SOCKET_NUM; ++i)
        for (u32 b : bad[i])
            dev(i).mark_bad(b);
}

namespace {

// Window page contents: every page's main bytes different, its spare 0xFF
// but the last byte.
void PagesFill(const TestGeometry& g, u8* at, u32 first, u32 count)
{
    const size_t pages = static_cast<size_t>(count) * g.pages_per_block;
    std::fill(at, at + pages * g.page_bytes(), 0xFF);
    for (size_t q = 0; q < pages; ++q) {
        u8* pg = at + q * g.page_bytes();
        // Pages are numbered from the start of the image, not of the window, so a window's content
        // depends on which logical blocks it covers.
        const size_t abs = q + static_cast<size_t>(first) * g.pages_per_block;
        // The k >> 8 term makes successive 256-byte stretches differ. On page 1, byte 0 is 7 and
        // byte 256 is 7 + 768 + 1 = 776, stored as 8.
        for (u32 k = 0; k < g.main_bytes(); ++k)
            pg[k] = static_cast<u8>(abs * 7 + k * 3 + (k >> 8));
        pg[g.page_bytes() - 1] = static_cast<u8>(abs);
    }
}

ImagePageInfo WindowOver(const TestGeometry& g, u8* data, u32 first, u32 count)
{
    ImagePageInfo w = ImagePageInfo();
    w.beg_data_p = data;
    // The end pointer is inclusive, so count must be at least 1.
    w.end_data_p = data + static_cast<size_t>(count) * g.block_bytes() - 1;
    // Widened before the multiplication so that a large offset does not wrap at 32 bits before it
    // is split into halves.
    const u64 offset = static_cast<u64>(first) * g.block_bytes();
    w.img_offset_lo = static_cast<u32>(offset);
    w.img_offset_hi = static_cast<u32>(offset >> 32);
    w.beg_blk = first;
    w.num_blks = count;
    w.stream_offset = ~0ull;
    return w;
}

}  // namespace

// Starts the image afresh and drops windows added earlier, so window_add() comes after it.
void GeometryJob::window_make(u32 first, u32 count)
{
    geometry_default();
    m_first = first;
    m_more.clear();
    m_image.assign(static_cast<size_t>(count) * m_geo->block_bytes(), 0xFF);
    PagesFill(*m_geo, m_image.data(), first, count);
    host().image_set(m_image);
    m_window = WindowOver(*m_geo, m_image.data(), first, count);
}

void GeometryJob::window_add(u32 first, u32 count)
{
    geometry_default();
    const TestGeometry& g = *m_geo;
    // The ranges are half open: after a window of blocks 0 to 3, a new one may start at 4. On an
    // overlap the method returns with nothing added.
    for (const auto& w : windows())
        ASSERT_TRUE(first + count <= w.first || first >= w.first + w.second)
            << "windows of one image do not overlap";
    // An offset is kept, not a pointer, because a later resize may move the buffer.
    const size_t at = m_image.size();
    m_image.resize(at + static_cast<size_t>(count) * g.block_bytes());
    PagesFill(g, &m_image[at], first, count);
    m_more.push_back({first, count, at});
    // The image may have moved.
    m_window = WindowOver(g, m_image.data(), m_first, m_window.num_blks);
}

std::vector<std::pair<u32, u32>> GeometryJob::windows() const
{
    std::vector<std::pair<u32, u32>> out = {{m_first, m_window.num_blks}};
    for (const Window& w : m_more)
        out.emplace_back(w.first, w.count);
    return out;
}

std::vector<u32> GeometryJob::window_blocks() const
{
    std::vector<u32> out;
    for (const auto& w : windows())
        for (u32 lb = w.first; lb < w.first + w.second; ++lb)
            out.push_back(lb);
    return out;
}

// Gives a byte offset into m_image. The block must belong to a window; one that matches no added
// window is taken as part of the first. Example with 2112-byte pages, 64 to a block, and windows
// of blocks 0-3 and 10-11: the second starts at 540672, so block 11 page 2 is at 540672 + 66 *
// 2112 = 680064.
size_t GeometryJob::window_at(u32 blk, u32 pg) const
{
    const TestGeometry& g = *m_geo;
    u32 first = m_first;
    size_t at = 0;
    for (const Window& w : m_more)
        if (blk >= w.first && blk < w.first + w.count) {
            first = w.first;
            at = w.at;
        }
    return at + (static_cast<size_t>(blk - first) * g.pages_per_block + pg) * g.page_bytes();
}

Bytes GeometryJob::window_page(u32 blk, u32 pg) const
{
    auto at = m_image.begin() + static_cast<long>(window_at(blk, pg));
    return Bytes(at, at + m_geo->page_bytes());
}

// The pointer holds until the next window_make() or window_add(). The engine's window sees edits
// made through it at once, but the host's copy needs image_to_host().
u8* GeometryJob::window_page_p(u32 blk, u32 pg)
{
    return &m_image[window_at(blk, pg)];
}

std::array<std::map<u32, u32>, MAX_SOCKET_NUM> GeometryJob::ops_snapshot()
{
    std::array<std::map<u32, u32>, MAX_SOCKET_NUM> ops;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s)
        for (u32 b = 0; b < m_geo->blocks; ++b)
            if (u32 n = dev(s).block_ops(b))
                ops[s][b] = n;
    return ops;
}

// Leaves ops_before empty; the caller fills it from a snapshot taken before the job.
JobFacts GeometryJob::facts_now()
{
    JobFacts f;
    f.geo = m_geo;
    f.scheme = m_engine != nullptr ? scheme() : nullptr;
    f.host = &host();
    f.ops_after = ops_snapshot();
    // Sockets that failed are not checked: a failed mask of 0x2 leaves 0xD, DUTs 0, 2 and 3.
    f.checked = static_cast<u8>(~host().failed_dut_mask() & 0xF);
    f.windows = {{m_window.beg_blk, m_window.num_blks}};
    for (const Window& w : m_more)
        f.windows.emplace_back(w.first, w.count);
    // "Skip_Galdruss" has the engine mark its listed bad blocks on the
    // first program.
    f.bad_blocks_marked = m_scheme_id == 0x58;
    // "Check Image ECC" writes block 0 in place, whatever its mark says.
    f.block0_in_place = m_scheme_id == 0xFE;
    return f;
}

void GeometryJob::window_stamp()
{
    geometry_default();
    for (u32 lb : window_blocks())
        for (u32 pg = 0; pg < m_geo->pages_per_block; ++pg) {
            u8* p = window_page_p(lb, pg);
            // Without the stamp, on 64 pages a block, block 4 page 0 is page 256 and equals block
            // 0 page 0. Stamped, they begin 00 04 and 00 00.
            p[0] = static_cast<u8>(lb >> 8);
            p[1] = static_cast<u8>(lb);
        }
    image_to_host();
}

void GeometryJob::image_to_host()
{
    const size_t first = static_cast<size_t>(m_window.num_blks) * m_geo->block_bytes();
    host().image_set(Bytes(m_image.begin(), m_image.begin() + std::min(first, m_image.size())));
}

Landing GeometryJob::landing()
{
    return scan(0, true, nullptr);
}

// Looks up every page of every touched block among the window pages, then sorts each window page
// by how the socket holds it. With shift 1 and 64 pages a block, window page 5 belongs on device
// page 4 and page 0 on page 63.
Landing GeometryJob::scan(u32 shift, bool strict, const PageForm& form)
{
    geometry_default();
    const TestGeometry& g = *m_geo;
    const u32 ppb = g.pages_per_block;
    // Window pages by content; a page repeated in the window (all 0xFF, say)
    // is found by its place instead. Main bytes alone find a page whose
    // spare bytes the scheme rewrote.
    std::map<Bytes, std::pair<u32, u32>> where, where_main;
    std::set<Bytes> repeated, repeated_main;
    for (u32 lb : window_blocks())
        for (u32 pg = 0; pg < ppb; ++pg) {
            Bytes b = form ? form(window_page(lb, pg)) : window_page(lb, pg);
            Bytes m(b.begin(), b.begin() + g.main_bytes());
            if (!where.emplace(b, std::make_pair(lb, pg)).second)
                repeated.insert(b);
            if (!where_main.emplace(m, std::make_pair(lb, pg)).second)
                repeated_main.insert(m);
        }
    // Repeats are removed only after all pages are seen; removed at once, a third copy would enter
    // the map as if it were unique.
    for (const Bytes& b : repeated)
        where.erase(b);
    for (const Bytes& m : repeated_main)
        where_main.erase(m);
    // The device page that should hold window page pg.
    auto place = [&](u32 pg) { return (pg + ppb - shift % ppb) % ppb; };

    Landing out;
    std::set<std::pair<u32, u32>> held;
    out.live = static_cast<u8>(~host().failed_dut_mask() & 0xF);
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        if (!(out.live & (1u << s)))
            continue;
        std::set<std::pair<u32, u32>> held_here, spare_here, moved_here;
        for (u32 pb = 0; pb < g.blocks; ++pb) {
            if (dev(s).block_ops(pb) == 0)
                continue;
            std::set<u32> logical;
            std::vector<u32> unplaced;
            for (u32 pg = 0; pg < ppb; ++pg) {
                const Bytes got = page(s, pb, pg);
                const auto at = where.find(got);
                if (at == where.end()) {
                    unplaced.push_back(pg);
                    // A match on main bytes counts only in the right place. Elsewhere the page is
                    // not noted, and ends up as lacking unless another block holds it.
                    const auto m =
                        where_main.find(Bytes(got.begin(), got.begin() + g.main_bytes()));
                    if (m != where_main.end() && place(m->second.second) == pg)
                        spare_here.insert(m->second);
                    continue;
                }
                if (strict) {
                    EXPECT_EQ(at->second.second, pg)
                        << "DUT " << s << " block " << pb << ": a page of logical block "
                        << at->second.first << " out of place";
                }
                logical.insert(at->second.first);
                if (place(at->second.second) == pg)
                    held_here.insert(at->second);
                else
                    moved_here.insert(at->second);
            }
            // With no unique page, nothing ties the block to a logical one, so it does not appear
            // in landed.
            if (logical.empty())
                continue;
            if (strict) {
                EXPECT_EQ(logical.size(), 1u)
                    << "DUT " << s << " block " << pb << ": pages of several logical blocks";
            }
            // Under a shift a block can hold pages of two logical blocks; the lowest number stands
            // for it.
            const u32 lb = *logical.begin();
            out.landed[s][pb] = lb;
            // The pages that are not unique in the window count where they
            // stand.
            for (u32 pg : unplaced)
                if (repeated.count(page(s, pb, pg)))
                    held_here.emplace(lb, pg);
        }
        const Bytes erased(g.page_bytes(), 0xFF);
        for (u32 lb : window_blocks())
            for (u32 pg = 0; pg < ppb; ++pg) {
                const std::pair<u32, u32> p(lb, pg);
                // An erased page of the image asks for no place.
                if (held_here.count(p) || window_page(lb, pg) == erased)
                    continue;
                // The order ranks the findings: a copy in place beats all others, then one with
                // other spare bytes, then a moved one. So a page falls into one set at most per
                // socket.
                if (spare_here.count(p))
                    out.spare_changed[s].insert(p);
                else if (moved_here.count(p))
                    out.moved[s].insert(p);
                else
                    out.lacking[s].insert(p);
            }
        held.insert(held_here.begin(), held_here.end());
        held.insert(moved_here.begin(), moved_here.end());
    }
    // A page is left out only when no live socket holds it whole, in place or moved. Erased window
    // pages are not set aside here, unlike above.
    for (u32 lb : window_blocks())
        for (u32 pg = 0; pg < ppb; ++pg)
            if (!held.count({lb, pg}))
                out.left_out.emplace(lb, pg);
    return out;
}

namespace {

// "logical block 5 pages 0-63" for the pages of one block.
std::string PagesText(u32 lb, const std::vector<u32>& pages)
{
    std::ostringstream t;
    t << "logical block " << lb << " page" << (pages.size() > 1 ? "s" : "");
    // Joins consecutive numbers into runs, so 0, 1, 2, 5 becomes "pages 0-2,5". The pages must
    // come in ascending order, which the sets they are drawn from provide.
    for (size_t k = 0; k < pages.size();) {
        size_t e = k;
        while (e + 1 < pages.size() && pages[e + 1] == pages[e] + 1)
            ++e;
        t << (k ? "," : " ") << pages[k];
        if (e > k)
            t << "-" << pages[e];
        k = e + 1;
    }
    return t.str();
}

}  // namespace

std::vector<std::string> ImageKeptBreaches(const Landing& r, const std::vector<PageExcuse>& excuses)
{
    std::vector<std::string> out;
    std::vector<bool> used(excuses.size(), false);
    auto excused = [&](int s, const std::pair<u32, u32>& p) {
        bool any = false;
        // Goes through all the excuses without stopping at a match, so that of two overlapping
        // ones neither is reported as covering nothing.
        for (size_t k = 0; k < excuses.size(); ++k) {
            const PageExcuse& e = excuses[k];
            if ((e.sockets & (1u << s)) && p.first >= e.first_blk && p.first <= e.last_blk &&
                p.second >= e.first_pg && p.second <= e.last_pg) {
                used[k] = true;
                any = true;
            }
        }
        return any;
    };
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        // An excuse that names only failed sockets is never used, and so gets reported at the end.
        if (!(r.live & (1u << s)))
            continue;
        const struct {
            const std::set<std::pair<u32, u32>>& pages;
            const char* how;
        } kinds[] = {{r.lacking[s], " held nowhere"},
                     {r.moved[s], " held out of place"},
                     {r.spare_changed[s], " held under other spare bytes"}};
        for (const auto& k : kinds) {
            std::map<u32, std::vector<u32>> blocks;
            for (const auto& p : k.pages)
                if (!excused(s, p))
                    blocks[p.first].push_back(p.second);
            for (const auto& b : blocks)
                out.push_back(Dut(s) + PagesText(b.first, b.second) + k.how);
        }
    }
    for (size_t k = 0; k < excuses.size(); ++k)
        if (!used[k])
            out.push_back("the excuse \"" + excuses[k].reason + "\" covers nothing");
    return out;
}

std::vector<std::string> GeometryJob::image_kept(const std::vector<PageExcuse>& excuses, u32 shift,
                                                 const PageForm& form)
{
    // Not strict, because a shifted layout puts pages out of place on purpose and the strict scan
    // would fail on each of them.
    return ImageKeptBreaches(scan(shift, false, form), excuses);
}

int GeometryJob::job(int op, int (AlgImagePaging::*run)(ImagePageInfo&))
{
    geometry_default();
    const auto before = ops_snapshot();
    host().current_op_set(op);
    AlgImagePaging* paging = m_engine;
    int result = (paging->*run)(m_window);
    for (const Window& w : m_more) {
        // The first result other than 0 ends the run over the windows, but the invariants are
        // still checked on what was done so far.
        if (result != 0)
            break;
        ImagePageInfo next = WindowOver(*m_geo, &m_image[w.at], w.first, w.count);
        result = (paging->*run)(next);
    }
    JobFacts f = facts_now();
    f.ops_before = before;
    m_breaches = InvariantBreaches(f);
    // Verify and read write nothing at all.
    if (op != 3 && f.ops_after != f.ops_before)
        m_breaches.push_back("a verify or read changed a device");
    // Each breach is a non-fatal failure, so the caller still gets the engine's result, and
    // breaches() keeps the lines until the next job.
    for (const std::string& b : m_breaches)
        ADD_FAILURE() << b;
    return result;
}

int GeometryJob::program()
{
    // The number becomes the host's current operation, and 3 is the one value for which job()
    // accepts changed devices.
    return job(3, &AlgImagePaging::Program);
}
int GeometryJob::verify()
{
    return job(13, &AlgImagePaging::Verify);
}
int GeometryJob::read()
{
    return job(6, &AlgImagePaging::Read);
}

}  // namespace kit_test
