// The module started as the loader starts it, and the signal-3 and signal-4
// protocol with a host process.
#include "FlashAlg"
#include "platform/Ose.h"
#include "tests/frame/FrameFixture.h"

namespace frametest {
namespace {

class ModuleHandshake : public FrameTest {
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        me = ose::attach_current_thread("host");
    }
    void TearDown() override
    {
        ose::shutdown();
        FrameTest::TearDown();
    }

    void Send(ose::SIGSELECT no)
    {
        ose::SIGNAL* s = ose::alloc(sizeof(LmProgApiSignal), no);
        reinterpret_cast<LmProgApiSignal*>(s)->progApi_p = &host;
        ose::send(&s, lm_alg_main_);
        ose::wait_until_idle(lm_alg_main_);
    }
    // The reply already queued for this process, or null.
    ose::SIGNAL* Reply()
    {
        const ose::SIGSELECT any[] = {0};
        return ose::queued(me) ? ose::receive(any) : nullptr;
    }

    ose::PROCESS me = 0;
};

TEST_F(ModuleHandshake, Signal3ThenSignal4)
{
    const ose::PROCESS mainPid = LmModuleStart();
    EXPECT_TRUE(ose::alive(mainPid));
    EXPECT_EQ(ose::heap_size(), 108264u);

    Send(LM_SIG_PROGAPI);
    ose::SIGNAL* r = Reply();
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->sig_no, LM_SIG_PROGAPI);
    EXPECT_EQ(ose::sigsize(&r), sizeof(LmZelAlgSignal));
    ZelAlgorithm* alg = reinterpret_cast<LmZelAlgSignal*>(r)->alg_p;
    ose::free_buf(&r);
    ASSERT_NE(alg, nullptr);
    EXPECT_NE(static_cast<void*>(alg), dynamic_cast<void*>(alg)) << "not the algorithm view";
    EXPECT_EQ(LM_Phapi::m_flashapi_p, &host);
    EXPECT_EQ(static_cast<FlashAlg*>(alg)->GetNumSectors(), 1024u);

    Send(LM_SIG_PROGAPI);  // a second one is unknown and not answered
    EXPECT_EQ(Reply(), nullptr);

    for (int i = 0; i < 2; ++i) {
        Send(LM_SIG_DESTROY);
        r = Reply();
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->sig_no, LM_SIG_DESTROY);
        EXPECT_EQ(ose::sigsize(&r), 4u);
        ose::free_buf(&r);
        EXPECT_EQ(pPSCurPtrNum, 0u);
    }
    const std::string dbg = rt::debug_text();
    EXPECT_NE(dbg.find("LmAlgInit():  Received ptr to ProgAPI\n"), std::string::npos);
    EXPECT_NE(dbg.find("LmAlgInit():  Sent ptr to ZelAlgorithm.\n"), std::string::npos);
    EXPECT_NE(dbg.find("LmAlgInit(): Received unknown signal\n"), std::string::npos);
}

TEST_F(ModuleHandshake, NoAlgorithmNoAnswerToSignal3)
{
    for (u32 i = 0; i < LM_Phapi::POOL_MAX_BUFFERS; ++i)
        LM_Phapi::AlignedBufGet(1);
    LmModuleStart();
    EXPECT_NE(rt::debug_text().find("LmAlgInit():  Unable to create algorithm.\n"),
              std::string::npos);
    Send(LM_SIG_PROGAPI);
    EXPECT_EQ(Reply(), nullptr);
    EXPECT_EQ(LM_Phapi::m_flashapi_p, nullptr);
    Send(LM_SIG_DESTROY);
    ose::SIGNAL* r = Reply();
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->sig_no, LM_SIG_DESTROY);
    ose::free_buf(&r);
}

// The board check fails inside the registration; the host has the report
// and the handshake still completes.
TEST_F(ModuleHandshake, ErrorReportDuringRegistrationStillAnswers)
{
    mpc850::board_set(mpc850::FpgaChipSelect::NONE, 0);
    LmModuleStart();
    Send(LM_SIG_PROGAPI);
    ASSERT_EQ(host.errors.size(), 1u);
    EXPECT_EQ(host.errors[0].code, 37u);
    ose::SIGNAL* r = Reply();
    ASSERT_NE(r, nullptr);
    EXPECT_NE(reinterpret_cast<LmZelAlgSignal*>(r)->alg_p, nullptr);
    ose::free_buf(&r);
    EXPECT_TRUE(ose::alive(lm_alg_main_));
}

TEST_F(ModuleHandshake, Signal252EndsTheModule)
{
    const ose::PROCESS mainPid = LmModuleStart();
    ose::SIGNAL* s = ose::alloc(4, LM_SIG_KILL);
    ose::send(&s, mainPid);
    ose::wait_until_idle(mainPid);
    EXPECT_FALSE(ose::alive(mainPid));
    ose::wait_until_idle(lm_alg_main_);
    EXPECT_FALSE(ose::alive(lm_alg_main_));
}

}  // namespace
}  // namespace frametest
