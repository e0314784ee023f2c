// The program's composition places a call: logged on to the local test
// service over UDP, a call to its echo number on wave-file devices rings,
// connects, carries RTP both ways (the tone played in comes back in the
// recording) and ends with 305 answered by 306.
//
// In a process of its own (the framework starts once per process).
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "calls/Call.h"
#include "framework/core/sync/Synchronization.h"
#include "tests/app/composition/call_support.h"

namespace {

using composition_test::StateOf;
using composition_test::TLoggedOn;
using composition_test::WaitFor;
using Lock = Tav::Ng::Synchronization::CFrameworkLock;

class EchoCall : public composition_test::LoopbackCallTest {
protected:
    EchoCall() : LoopbackCallTest("echo-call") {}
};

void RingsConnectsAndEnds(TLoggedOn& on) {
    on.step = "call";
    std::unique_ptr<CCall> call;
    ASSERT_TRUE(on.Dial("0031000", call));
    ASSERT_TRUE(WaitFor([&] { return StateOf(*call) == Connected; }))
        << GetCallStateName(StateOf(*call)) << " " << call->GetEndCause() << " " << call->GetEndReasonText() << "\n"
        << on.service.Log();
    // The notices travel through the owner's queue.
    EXPECT_TRUE(WaitFor([&] { return on.owner.Heard(msgStartRingback); }));
    EXPECT_TRUE(WaitFor([&] { return on.owner.Heard(msgConnected); }));
    // A second of the echo back.
    CVoiceCallStatistics statistics;
    ASSERT_TRUE(WaitFor([&] {
        Lock lock;
        return call->GetCallStatistics(statistics) && statistics.m_uiPacketsReceived >= 50;
    })) << statistics.m_uiPacketsReceived;

    on.step = "hang-up";
    call->LocalEnd("", 0, 0);
    ASSERT_TRUE(WaitFor([&] {
        const int32_t state = StateOf(*call);
        return state == Final || state == Null;
    })) << GetCallStateName(StateOf(*call));
    EXPECT_TRUE(WaitFor([&] { return on.service.Log().find("\"type\":306,") != std::string::npos; }))
        << on.service.Log();
    EXPECT_NE(on.service.Log().find("\"type\":305,"), std::string::npos);
    ASSERT_TRUE(WaitFor([&] { return StateOf(*call) == Null; })) << GetCallStateName(StateOf(*call));
    Lock lock;
    call.reset();
}

TEST_F(EchoCall, RingsConnectsEchoesTheToneAndEnds) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The recording must hold the tone played into the microphone.
    EXPECT_EXIT(RunLoggedOn("-udp", RingsConnectsAndEnds, true), ::testing::ExitedWithCode(0), "");
}

}  // namespace
