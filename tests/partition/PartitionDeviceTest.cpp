// Real jobs of the partition schemes on the simulated programmer: four
// devices with different factory bad blocks, then a look at what each device
// holds, partition by partition.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "sim/SimHost.h"
#include "tests/partition/PartitionDevice.h"

namespace {

using partition_test::PartitionDevice;

TEST_F(PartitionDevice, SmpPartitionsLandInsideThemselvesOnEveryDevice) {
    // [0,7] with 6 blocks of data, [8,15] with 5, [16,23] with 7; DUT 2
    // has two bad blocks in the last one, whose tail is a single block.
    const u32 parts[3][3] = {{0, 7, 6}, {8, 15, 5}, {16, 23, 7}};
    host().feature_set("SMP Partition Number", 3);
    for (u32 j = 0; j < 3; ++j) {
        const std::string base = "SMP Partition " + std::to_string(j + 1) + " ";
        host().feature_set(base + "Start", parts[j][0] * kPages);
        host().feature_set(base + "End", parts[j][1] * kPages);
        host().feature_set(base + "Length", parts[j][2] * kPages);
    }
    job_start(0x42, {{{2}, {9, 10, 11}, {17, 18}, {30}}}, 24);
    EXPECT_TRUE(logged("Not enough blocks in partition 2 on DUT2 \n"));
    ASSERT_EQ(host().miscompares().size(), 1u);
    EXPECT_EQ(host().miscompares()[0].op, AlgorithmTypes::READ);
    EXPECT_EQ(host().miscompares()[0].dut_mask, 0x4);
    EXPECT_EQ(host().miscompares()[0].address, 0u);
    EXPECT_EQ(host().miscompares()[0].data, 1);

    EXPECT_EQ(program(), OP_PASS);
    EXPECT_EQ(verify(), OP_PASS);
    EXPECT_EQ(host().failed_dut_mask(), 0x4);
    for (int dut : {0, 1, 3}) {
        SCOPED_TRACE(dut);
        for (const auto& p : parts)
            expect_partition(dut, p[0], p[2], p[0], p[1]);
        expect_rest_erased(dut, 40);
    }
    expect_rest_erased(2, 40);
}

TEST_F(PartitionDevice, OmapBootCopiesOnTheDevices) {
    // The OMAP boot partition [0,3] holds copies of image block 0 on three
    // good blocks; then [4,9] with 4 blocks and [10,13] with 2.
    host().feature_set("SMP Partition Number", 3);
    const u32 parts[3][3] = {{0, 3, 1}, {4, 9, 4}, {10, 13, 2}};
    for (u32 j = 0; j < 3; ++j) {
        const std::string base = "SMP Partition " + std::to_string(j + 1) + " ";
        host().feature_set(base + "Start", parts[j][0] * kPages);
        host().feature_set(base + "End", parts[j][1] * kPages);
        host().feature_set(base + "Length", parts[j][2] * kPages);
    }
    job_start(0x78, {{{1}, {}, {5, 6}, {11}}}, 14);
    EXPECT_EQ(program(), OP_PASS);
    EXPECT_EQ(verify(), OP_PASS);
    EXPECT_EQ(host().failed_dut_mask(), 0);
    for (int dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
        SCOPED_TRACE(dut);
        expect_partition(dut, 0, 3, 0, 3, 0);
        expect_partition(dut, 4, 4, 4, 9);
        expect_partition(dut, 10, 2, 10, 13);
        expect_rest_erased(dut, 20);
    }
}

TEST_F(PartitionDevice, VeskPartitionsOnTheDevices) {
    // Boot code [0,5] (reserve 4-5), tokens [6,11] (reserve 10-11), OS
    // from 12; DUT 3 has too many bad blocks in its tokens partition.
    host().feature_set("VMP: BootCode Parition MaxBB", 2);
    host().feature_set("VMP: Tokens Parition MaxBB", 2);
    host().feature_set("VMP: Tokens Parition Physical Block starts", 6);
    host().feature_set("VMP: OS Image Parition Physical Block starts", 12);
    job_start(0x5D, {{{}, {1, 7}, {3, 13}, {6, 8, 9}}}, 16);
    EXPECT_TRUE(logged("There are too many bad blocks#3 in tokens partition on DUT3 \n"));
    EXPECT_EQ(program(), OP_PASS);
    EXPECT_EQ(verify(), OP_PASS);
    EXPECT_EQ(host().failed_dut_mask(), 0x8);
    for (int dut = 0; dut < 3; ++dut) {
        SCOPED_TRACE(dut);
        expect_partition(dut, 0, 4, 0, 5);
        expect_partition(dut, 6, 4, 6, 11);
        expect_partition(dut, 12, 4, 12, 1023);
        expect_rest_erased(dut, 30);
    }
    expect_rest_erased(3, 30);
}

TEST_F(PartitionDevice, MtkPartitionsShiftWithEveryBadBlockBelowThem) {
    // Image blocks 0-3 from block 0, 4-5 from block 8, 6-8 from block 16.
    const u32 starts[3][2] = {{0, 4}, {8, 2}, {16, 3}};
    for (u32 n = 0; n < 3; ++n) {
        const std::string base = "Partition " + std::to_string(n) + " ";
        host().feature_set(base + "Physical Start", starts[n][0] * kPages * 2048);
        host().feature_set(base + "Data Size", starts[n][1] * kPages * 2048);
    }
    job_start(0xD5, {{{}, {2}, {9}, {5, 17}}}, 9);
    EXPECT_EQ(program(), OP_PASS);
    EXPECT_EQ(verify(), OP_PASS);
    EXPECT_EQ(host().failed_dut_mask(), 0);
    const std::vector<u32> landing[MAX_SOCKET_NUM] = {{0, 1, 2, 3, 8, 9, 16, 17, 18},
                                                      {0, 1, 3, 4, 9, 10, 17, 18, 19},
                                                      {0, 1, 2, 3, 8, 10, 17, 18, 19},
                                                      {0, 1, 2, 3, 9, 10, 18, 19, 20}};
    for (int dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
        SCOPED_TRACE(dut);
        expect_landing(dut, landing[dut]);
        expect_rest_erased(dut, 30);
    }
}

TEST_F(PartitionDevice, NoSocketLeftStopsThePowerUp) {
    host().sockets_set(0x4);
    host().feature_set("SMP Partition Number", 1);
    host().feature_set("SMP Partition 1 Start", 0);
    host().feature_set("SMP Partition 1 End", 3 * kPages);
    host().feature_set("SMP Partition 1 Length", 3 * kPages);
    factory_bad({{{}, {}, {1, 2}, {}}});
    image_make(4);
    host().feature_set("Bad block handling type", 0x42);
    m_alg = m_module.start(&host());
    ASSERT_NE(m_alg, nullptr);
    m_alg->Initialize();
    try {
        m_alg->PowerUp();
        ADD_FAILURE() << "the power-up went on without a socket";
    } catch (const sim::HostError& e) {
        EXPECT_EQ(e.code, 553u) << e.text();
        EXPECT_EQ(e.message, "unexpected number or position of bad blocks see eventlog");
    }
    EXPECT_TRUE(logged("Not enough blocks in partition 0 on DUT2 \n"));
    EXPECT_EQ(host().failed_dut_mask(), 0x4);
}

}  // namespace
