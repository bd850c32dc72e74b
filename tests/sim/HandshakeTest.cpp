// The host's signal protocol with the module, through the RTOS stand-in:
// load, signal 3, signal 4, as the host firmware runs it, each time from a
// process of its own.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "FlashAlg"
#include "frame/LM_Phapi.h"
#include "frame/lm_alg.h"
#include "platform/Mpc850.h"
#include "platform/Ose.h"
#include "platform/Runtime.h"
#include "sim/Module.h"
#include "sim/SimHost.h"

namespace {

const char RECEIVED[] = "LmAlgInit():  Received ptr to ProgAPI\n";
const char SENT[] = "LmAlgInit():  Sent ptr to ZelAlgorithm.\n";
const char UNKNOWN[] = "LmAlgInit(): Received unknown signal\n";
const char NOT_CREATED[] = "LmAlgInit():  Unable to create algorithm.\n";
const char POOL_DELETE[] = "ZelAlg Destruct: manual delete from LM_Phapi buffer\n";

size_t count_of(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// Runs `f` in a thread of its own, which the protocol sees as another
// process than the test's and the module's.
template <typename F>
void from_another_process(F f) {
    std::thread t(f);
    t.join();
}

class HostHandshake : public ::testing::Test {
protected:
    void SetUp() override {
        mpc850::board_set(mpc850::FpgaChipSelect::CS3, 2);
        rt::debug_clear();
    }
    void TearDown() override {
        module.unload();
        EXPECT_EQ(ose::live_buffers(), 0u) << "signal buffers left behind";
    }
    std::string debug() const { return rt::debug_text(); }

    sim::SimHost host;
    sim::Module module;
};

TEST_F(HostHandshake, ReplyGoesToTheSenderWithTheAlgorithmView) {
    module.load();
    const ose::PROCESS me = ose::attach_current_thread("test");
    ose::PROCESS host_process = 0;
    ZelAlgorithm* alg = nullptr;
    from_another_process([&] {
        host_process = ose::attach_current_thread("host");
        alg = module.handshake(&host);
    });
    ASSERT_NE(alg, nullptr);
    EXPECT_NE(host_process, me);
    EXPECT_NE(host_process, module.alg_process());
    EXPECT_EQ(ose::queued(me), 0u);  // nothing went astray to this process

    // The algorithm view, not the start of the object: the image-paging view
    // comes first in the engine object.
    const void* object = dynamic_cast<void*>(alg);
    EXPECT_NE(static_cast<const void*>(alg), object);
    EXPECT_EQ(static_cast<const void*>(module.image_paging()), object);
    EXPECT_EQ(alg->AlgoTypeGet(), AlgorithmTypes::ALGO_TYPE_ENGINE);
    ASSERT_NE(module.flash_algorithm(), nullptr);
    EXPECT_EQ(module.flash_algorithm()->GetNumSectors(), 1024u);

    EXPECT_EQ(LM_Phapi::m_flashapi_p, &host);
    const std::string text = debug();
    const size_t received = text.find(RECEIVED), sent = text.find(SENT);
    ASSERT_NE(received, std::string::npos);
    ASSERT_NE(sent, std::string::npos);
    EXPECT_LT(received, sent);
}

TEST_F(HostHandshake, SignalFourDestroysAndAnswersEveryTime) {
    module.start(&host);
    bool answered = false;
    from_another_process([&] { answered = module.destroy(); });
    EXPECT_TRUE(answered);
    EXPECT_EQ(count_of(debug(), POOL_DELETE), 1u);
    EXPECT_EQ(pPSCurPtrNum, 0u);  // the engine's pool buffer is back

    // Once more: answered again, nothing left to destroy.
    EXPECT_TRUE(module.destroy());
    EXPECT_EQ(count_of(debug(), POOL_DELETE), 1u);
    EXPECT_EQ(host.allocations_live(), 0u);
    EXPECT_TRUE(host.errors().empty());
}

TEST_F(HostHandshake, SecondSignalThreeIsUnknownAndUnanswered) {
    module.start(&host);
    sim::SimHost other;
    EXPECT_EQ(module.handshake(&other), nullptr);
    EXPECT_EQ(count_of(debug(), UNKNOWN), 1u);
    EXPECT_EQ(count_of(debug(), SENT), 1u);
    EXPECT_EQ(LM_Phapi::m_flashapi_p, &host);  // the first host stays
    EXPECT_TRUE(module.destroy());
}

TEST_F(HostHandshake, WithoutAnAlgorithmSignalThreeIsNeverAnsweredButFourIs) {
    // A pool already full before the load leaves no room for the engine.
    ASSERT_NE(LM_Phapi::AlignedBufGet(LM_Phapi::POOL_SIZE - LM_Phapi::POOL_ALIGN), nullptr);
    module.load();
    EXPECT_EQ(count_of(debug(), NOT_CREATED), 1u);

    EXPECT_EQ(module.handshake(&host), nullptr);
    EXPECT_EQ(count_of(debug(), UNKNOWN), 1u);
    EXPECT_EQ(count_of(debug(), RECEIVED), 0u);
    EXPECT_EQ(LM_Phapi::m_flashapi_p, nullptr);

    EXPECT_TRUE(module.destroy());
    EXPECT_EQ(count_of(debug(), POOL_DELETE), 0u);
    EXPECT_THROW(sim::Module().start(&host), sim::ModuleError);  // one module at a time
}

TEST_F(HostHandshake, StartFailsClearlyWithoutAReply) {
    ASSERT_NE(LM_Phapi::AlignedBufGet(LM_Phapi::POOL_SIZE - LM_Phapi::POOL_ALIGN), nullptr);
    EXPECT_THROW(module.start(&host), sim::ModuleError);
}

TEST_F(HostHandshake, BoardErrorAtSignalThreeReachesTheHost) {
    mpc850::board_set(mpc850::FpgaChipSelect::NONE, 0);
    module.start(&host);
    ASSERT_EQ(host.errors().size(), 1u);
    const sim::HostError& e = host.errors().front();
    EXPECT_EQ(e.code, 37u);
    EXPECT_EQ(e.message, "unable to determine Controller Board type");
    EXPECT_FALSE(e.file.empty());
    EXPECT_GT(e.line, 0);
    EXPECT_TRUE(module.destroy());
}

TEST_F(HostHandshake, UnloadLeavesAFreshModuleForTheNextJob) {
    module.start(&host);
    module.unload();
    EXPECT_EQ(LM_Phapi::m_flashapi_p, nullptr);
    EXPECT_EQ(pPSCurPtrNum, 0u);
    sim::SimHost second;
    ZelAlgorithm* alg = module.start(&second);
    ASSERT_NE(alg, nullptr);
    EXPECT_EQ(LM_Phapi::m_flashapi_p, &second);
    EXPECT_TRUE(module.destroy());
}

}  // namespace
