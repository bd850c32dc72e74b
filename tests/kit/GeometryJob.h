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
    u32 first, count;  // the logical blocks of the image window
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
};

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
    Bytes window_page(u32 blk, u32 pg) const;
    u8* window_page_p(u32 blk, u32 pg);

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

    const TestGeometry* m_geo = nullptr;
    std::unique_ptr<TestDevice> m_device;
    bool m_own_engine = false;  // the engine was built here
    u32 m_scheme_id = 0;
    u32 m_first = 0;
    std::vector<std::string> m_breaches;

private:
    int job(int op, int (AlgImagePaging::*run)(ImagePageInfo&));
    std::array<std::map<u32, u32>, MAX_SOCKET_NUM> ops_snapshot();
};

}  // namespace kit_test

#endif
