// Calls of the program's composition against the local test service on
// loopback: a refused number, hold and resume of a telephone-number call and
// of a call to the service's echo user (307 and 308 as the service hears
// them), a three-party conference of two echo calls over UDP and over Zup
// (where each echo party must hear the microphone's tone), and an echo call
// whose media runs through the service's Zup proxy until the proxy ends it.
//
// Each case runs in a process of its own (the framework starts once per
// process).
#include <gtest/gtest.h>

#include <memory>
#include <regex>
#include <string>

#include "calls/Call.h"
#include "calls/ConferenceController.h"
#include "framework/core/sync/Synchronization.h"
#include "kernel/session/Kernel.h"
#include "tests/app/composition/call_support.h"

namespace {

using Lock = Tav::Ng::Synchronization::CFrameworkLock;

using composition_test::PacketsOf;
using composition_test::StateOf;
using composition_test::TLoggedOn;
using composition_test::WaitFor;

class CallLoopback : public composition_test::LoopbackCallTest {
protected:
    CallLoopback() : LoopbackCallTest("call-loopback") {}
};

size_t Count(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

// The cases, each run in its own child process.

void RefusedNumber(TLoggedOn& on) {
    std::unique_ptr<CCall> call;
    ASSERT_TRUE(on.Dial("0099999", call));
    ASSERT_TRUE(WaitFor([&] {
        const int32_t state = StateOf(*call);
        return state == Final || state == Null;
    })) << GetCallStateName(StateOf(*call));
    {
        Lock lock;
        // Refused without a cause of its own: 0 with the service's text.
        EXPECT_EQ(call->GetEndCause(), 0);
        EXPECT_EQ(call->GetEndText(), "Number unknown");
        EXPECT_EQ(call->GetEndLocation(), elServer);
        EXPECT_FALSE(call->GetEndReasonText().empty());
    }
    EXPECT_TRUE(WaitFor([&] { return on.owner.Heard(msgCallFailed); }));
    EXPECT_FALSE(on.owner.Heard(msgConnected));
    EXPECT_EQ(Count(on.service.Log(), "\"dir\":\"out\",\"type\":302,"), 1u);
    on.Finish(call);
}

void HoldAndResume(TLoggedOn& on) {
    // A telephone-number call: held and resumed without a message to the
    // service; the media runs again after it.
    on.step = "telephone-number call";
    std::unique_ptr<CCall> call;
    ASSERT_TRUE(on.Dial("0031000", call));
    ASSERT_TRUE(WaitFor([&] { return StateOf(*call) == Connected; }))
        << GetCallStateName(StateOf(*call)) << " " << call->GetEndCause();
    call->Hold(true, false);
    EXPECT_EQ(StateOf(*call), LocalHeld);
    call->Hold(false, false);
    EXPECT_EQ(StateOf(*call), Connected);
    const uint32_t resumed = PacketsOf(*call);
    EXPECT_TRUE(WaitFor([&] { return PacketsOf(*call) >= resumed + 25; })) << resumed;
    EXPECT_EQ(StateOf(*call), Connected);
    on.Finish(call);
    const std::string pstn = on.service.Log();
    EXPECT_EQ(pstn.find("\"type\":307,"), std::string::npos);
    EXPECT_EQ(pstn.find("\"type\":308,"), std::string::npos);

    // A call to the echo user: the peer hears 307 and 308.
    on.step = "peer-to-peer call";
    call = on.NewCall();
    {
        Lock lock;
        int32_t id = -1;
        ASSERT_TRUE(call->StartOutboundP2P("echo123", 0, false, id, "", nullptr, 1, false));
    }
    ASSERT_TRUE(WaitFor([&] { return StateOf(*call) == Connected; }))
        << GetCallStateName(StateOf(*call)) << " " << call->GetEndCause();
    const std::string hold = "\"dir\":\"in\",\"type\":307,", resume = "\"dir\":\"in\",\"type\":308,";
    call->Hold(true, false);
    EXPECT_EQ(StateOf(*call), LocalHeld);
    EXPECT_TRUE(WaitFor([&] { return on.service.Log().find(hold) != std::string::npos; }));
    call->Hold(false, false);
    EXPECT_EQ(StateOf(*call), Connected);
    EXPECT_TRUE(WaitFor([&] { return on.service.Log().find(resume) != std::string::npos; }));
    on.Finish(call);
    // In order, once each: hold, resume, the end and its answer.
    const std::string log = on.service.Log();
    EXPECT_EQ(Count(log, hold), 1u);
    EXPECT_EQ(Count(log, resume), 1u);
    const size_t end = log.find("\"dir\":\"in\",\"type\":305,", log.find(resume));
    EXPECT_LT(log.find(hold), log.find(resume));
    ASSERT_NE(end, std::string::npos);
    EXPECT_NE(log.find("\"dir\":\"out\",\"type\":306,", end), std::string::npos);
}

void ThreePartyConference(TLoggedOn& on) {
    auto conference = std::make_unique<CConferenceController>();
    std::unique_ptr<CCall> calls[2];
    int32_t ids[2] = {-1, -1};
    const char* numbers[2] = {"0031000", "0031001"};
    for (int i = 0; i < 2; ++i) {
        on.step = std::string("call ") + numbers[i];
        ASSERT_TRUE(on.Dial(numbers[i], calls[i]));
        ids[i] = calls[i]->GetCallId();
        ASSERT_TRUE(WaitFor([&] { return StateOf(*calls[i]) == Connected; }))
            << GetCallStateName(StateOf(*calls[i])) << " " << calls[i]->GetEndCause();
    }
    on.step = "conference";
    for (const int32_t id : ids) conference->AddCallById(id);
    EXPECT_EQ(conference->GetState(), CConferenceController::RUNNING);
    EXPECT_EQ(conference->GetCallCount(), 2);
    for (auto& call : calls) {
        Lock lock;
        EXPECT_TRUE(call->IsInConference());
    }
    // The mix goes out on both calls and each echo comes back into the
    // conference.
    for (auto& call : calls) {
        const uint32_t before = PacketsOf(*call);
        EXPECT_TRUE(WaitFor([&] { return PacketsOf(*call) >= before + 25; })) << before;
        EXPECT_EQ(StateOf(*call), Connected);
    }
    if (CKernel::GetInstance().GetConnectionMethod() == 2) {
        // Over Zup each call's media has an RTP channel of the proxy, whose
        // echo party must have heard the microphone's tone in the mix.
        on.step = "what the echo parties heard";
        ASSERT_TRUE(on.service.Command("heard rtp"));
        const std::regex heard(R"(heard rtp channel \d+: (\d+) samples, tone (\d+) Hz)");
        std::vector<int> tones;
        ASSERT_TRUE(WaitFor([&] {
            const std::string log = on.service.Log();
            tones.clear();
            for (std::sregex_iterator it(log.begin(), log.end(), heard), end; it != end; ++it)
                tones.push_back(std::stoi((*it)[2]));
            return tones.size() >= 2;
        })) << on.service.Log();
        ASSERT_EQ(tones.size(), 2u);
        for (const int tone : tones) EXPECT_NEAR(tone, 440, 440 * 0.05);
    }
    on.step = "hang-up";
    on.Finish(calls[0]);
    EXPECT_EQ(conference->GetCallCount(), 1);
    on.Finish(calls[1]);
    EXPECT_EQ(conference->GetCallCount(), 0);
    EXPECT_EQ(Count(on.service.Log(), "\"dir\":\"out\",\"type\":306,"), 2u);
    Lock lock;
    conference.reset();
}

void EchoCallOverZup(TLoggedOn& on) {
    ASSERT_EQ(CKernel::GetInstance().GetConnectionMethod(), 2);
    std::unique_ptr<CCall> call;
    ASSERT_TRUE(on.Dial("0031000", call));
    ASSERT_TRUE(WaitFor([&] { return StateOf(*call) == Connected; }))
        << GetCallStateName(StateOf(*call)) << " " << call->GetEndCause() << " " << call->GetEndText();
    // The media goes through an RTP channel of the proxy, which reflects it
    // (the recording is checked once everything is down).
    EXPECT_NE(on.service.Log().find("RTP channel open"), std::string::npos);
    const uint32_t before = PacketsOf(*call);
    EXPECT_TRUE(WaitFor([&] { return PacketsOf(*call) >= before + 50; })) << before;
    EXPECT_EQ(StateOf(*call), Connected);

    // The proxy ends the channel: the call ends as ended by the other side.
    on.step = "RTP channel closed";
    ASSERT_TRUE(on.service.Command("close rtp"));
    EXPECT_TRUE(WaitFor([&] { return on.service.Log().find("close rtp: 1 closed") != std::string::npos; }))
        << on.service.Log();
    EXPECT_TRUE(WaitFor([&] { return StateOf(*call) == Final; })) << GetCallStateName(StateOf(*call));
    {
        Lock lock;
        EXPECT_EQ(call->GetEndCause(), 1);
        EXPECT_EQ(call->GetEndLocation(), elServer);
    }
    on.Finish(call);
}

// A refused number and then hold and resume share one logged-on process:
// the refusal takes a moment, the process several seconds.
TEST_F(CallLoopback, RefusedNumberThenHoldAndResume) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(RunLoggedOn("-udp",
                            [](TLoggedOn& on) {
                                on.step = "refused number";
                                RefusedNumber(on);
                                HoldAndResume(on);
                            }),
                ::testing::ExitedWithCode(0), "");
}

TEST_F(CallLoopback, ThreePartyConference) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(RunLoggedOn("-udp", ThreePartyConference), ::testing::ExitedWithCode(0), "");
}

// The conference's frames go out on each call's own media route: over Zup
// that is the call's RTP channel, not the router.
TEST_F(CallLoopback, ThreePartyConferenceOverZup) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(RunLoggedOn("-zup", ThreePartyConference), ::testing::ExitedWithCode(0), "");
}

TEST_F(CallLoopback, EchoCallMediaOverZup) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(RunLoggedOn("-zup", EchoCallOverZup, true), ::testing::ExitedWithCode(0), "");
}

}  // namespace
