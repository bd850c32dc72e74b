// The scheme-driving job fixture: real engine jobs on the simulated
// programmer, on a device geometry taken from a small table, with the
// invariants every scheme keeps checked on every job.
//
// A geometry other than the H27U1G8F2BTR's runs on a test device definition:
// copies of that device's records with the geometry changed, an engine built
// from them in place of the module's own, and simulated devices of that
// geometry in the four sockets. So a scheme this device refuses still gets a
// whole job.
#ifndef TESTS_KIT_GEOMETRY_JOB_H
#define TESTS_KIT_GEOMETRY_JOB_H

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "device/HYN_H27U1G8F2BTR_J207_TSOP48.h"
#include "tests/engine/EngineJob.h"

namespace kit_test {

typedef std::vector<u8> Bytes;
typedef std::array<std::vector<u32>, MAX_SOCKET_NUM> BadLists;
// The device page an image page becomes under a layout's byte order.
typedef std::function<Bytes(const Bytes&)> PageForm;

struct TestGeometry {
    const char* name;
    u8 bus_width;     // bits
    u32 page_words;   // main area, bus words
    u32 spare_words;  // spare area, bus words
    u32 pages_per_block;
    u32 blocks;
    u32 bad_max;
    u32 ale_style;   // address cycles (the engine's AleStyle)
    u32 nand_flags;  // read confirm and large-page bits

    u32 word_bytes() const { return bus_width / 8u; }
    u32 main_bytes() const { return page_words * word_bytes(); }
    u32 spare_bytes() const { return spare_words * word_bytes(); }
    u32 page_bytes() const { return main_bytes() + spare_bytes(); }
    u32 block_bytes() const { return pages_per_block * page_bytes(); }
    bool own_device() const;
};

// The geometries the schemes are tried on. The first is the H27U1G8F2BTR.
const std::vector<TestGeometry>& Geometries();
const TestGeometry& Geometry(const std::string& name);

// A test device definition of one geometry.
struct TestDevice {
    explicit TestDevice(const TestGeometry& g);
    TestGeometry geo;
    DEVPARMS parms;
    std::vector<DEVSECTORS> sectors;
    StdNandParamsPins params;
    sim::NandParams nand;
};

// What a job should have kept to; one line per breach.
struct JobFacts {
    const TestGeometry* geo;
    BadBlockMgr* scheme;
    const sim::SimHost* host;
    // Per socket: block -> operations before and after the job.
    std::array<std::map<u32, u32>, MAX_SOCKET_NUM> ops_before, ops_after;
    u8 checked;        // sockets to check (live ones)
    // The image windows of the job: first logical block, count.
    std::vector<std::pair<u32, u32>> windows;
    // The engine writes its mark on the listed bad blocks of this job.
    bool bad_blocks_marked;
    // The scheme keeps logical block 0 on physical block 0, bad or not.
    bool block0_in_place;
};
std::vector<std::string> InvariantBreaches(const JobFacts& facts);

// What the devices hold of an image window: per live socket, physical block
// -> the logical block whose pages it holds (each page in its place, one
// logical block per physical block), and the window pages that no live
// socket holds. A page the window holds more than once (all 0xFF, say)
// counts as held wherever its block landed.
struct Landing {
    std::array<std::map<u32, u32>, MAX_SOCKET_NUM> landed;
    std::set<std::pair<u32, u32>> left_out;
    // Per live socket (erased window pages aside, which ask for no place):
    // the window pages it holds on none of its blocks,
    // those it holds only at another page of a block, and those whose main
    // bytes it holds in their place under other spare bytes.
    std::array<std::set<std::pair<u32, u32>>, MAX_SOCKET_NUM> lacking, moved, spare_changed;
    u8 live = 0;
};

// Window pages a socket that passes may lack (or hold rewritten) because the
// scheme leaves them out or rewrites them on purpose; the reason says which.
struct PageExcuse {
    u8 sockets;  // bit i = DUT i
    u32 first_blk, last_blk;
    u32 first_pg, last_pg;
    std::string reason;
};
// Every window page a live socket lacks, holds out of place or under other
// spare bytes that no excuse covers, and every excuse that covers nothing;
// one line for each block.
std::vector<std::string> ImageKeptBreaches(const Landing& r,
                                           const std::vector<PageExcuse>& excuses);

class GeometryJob : public engine_test::EngineJob {
protected:
    void TearDown() override;

    // The device in the four sockets and the definition the engine is built
    // from; before start. Default: the H27U1G8F2BTR itself.
    void geometry_use(const TestGeometry& g);
    const TestGeometry& geo() const { return *m_geo; }

    // Initialize with the scheme (the module's engine for this device, an
    // engine of the test definition otherwise), then PowerUp.
    void start(u32 scheme);
    void power_up(u32 scheme);
    BadBlockMgr* scheme() { return m_engine->SchemeGet(); }

    // Factory bad blocks per socket.
    void factory_bad(const BadLists& bad);

    // An image window over logical blocks first .. first + count - 1, every
    // page's main bytes different, its spare 0xFF but the last byte.
    void window_make(u32 first, u32 count);
    // Another window of the same image, of logical blocks first .. first +
    // count - 1 outside the windows before it, its pages made alike: each
    // job runs over the windows in the order given, as the host pages
    // through an image (one that is erased between them). The host's own
    // copy of the image (what a scheme reads by offset) is the first
    // window's: a scheme that reads it further needs a first window that
    // reaches that far.
    void window_add(u32 first, u32 count);
    // Hands the host the first window's bytes as its image, again after the
    // test changed them.
    void image_to_host();
    Bytes window_page(u32 blk, u32 pg) const;
    u8* window_page_p(u32 blk, u32 pg);
    // The logical blocks of the windows, in order.
    std::vector<u32> window_blocks() const;

    // The jobs; each checks the invariants afterwards.
    int program();
    int verify();
    int read();

    // The H27U1G8F2BTR when no geometry was chosen; the sockets stay as
    // they are.
    void geometry_default();
    // The invariants of the last job, and the facts they were judged on.
    std::vector<std::string> breaches() const { return m_breaches; }
    JobFacts facts_now();

    // Device page of DUT i.
    Bytes dev_page(int i, u32 blk, u32 pg) { return page(i, blk, pg); }

    // The window's pages repeat after 256 pages; this writes each page's
    // logical block into its first two bytes (big-endian) so that landing()
    // can tell every page apart.
    void window_stamp();
    // What the devices hold of the image window, read back from them.
    Landing landing();
    // After a job: every page of the image windows is held by every socket
    // that passes, in its place on some block, but those the excuses name.
    // A layout that moves every page `shift` pages down (the block's first
    // pages to the end of the block before), or that lays each image page
    // out in another byte order (`form`: the device page of an image page),
    // says so.
    std::vector<std::string> image_kept(const std::vector<PageExcuse>& excuses, u32 shift = 0,
                                        const PageForm& form = nullptr);

    const TestGeometry* m_geo = nullptr;
    std::unique_ptr<TestDevice> m_device;
    bool m_own_engine = false;  // the engine was built here
    u32 m_scheme_id = 0;
    u32 m_first = 0;
    std::vector<std::string> m_breaches;

private:
    // A window after the first (m_window): its blocks and where its bytes
    // start in m_image.
    struct Window {
        u32 first, count;
        size_t at;
    };
    std::vector<Window> m_more;
    std::vector<std::pair<u32, u32>> windows() const;
    size_t window_at(u32 blk, u32 pg) const;
    // What the live devices hold of the windows; strict: every page found
    // must be in its place, one logical block to a physical block.
    Landing scan(u32 shift, bool strict, const PageForm& form);
    int job(int op, int (AlgImagePaging::*run)(ImagePageInfo&));
    std::array<std::map<u32, u32>, MAX_SOCKET_NUM> ops_snapshot();
};

}  // namespace kit_test

#endif
