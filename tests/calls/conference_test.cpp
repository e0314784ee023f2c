// The conference controller: calls join the conference engine, frames go
// between it and the calls' routes, and calls leave with or without their
// own audio back.
#include <algorithm>

#include "calls/ConferenceController.h"
#include "tests/calls/CallFakes.h"

using namespace calltest;

namespace {

::testing::Environment* const g_home = ::testing::AddGlobalTestEnvironment(new HomeEnvironment);

class Conference : public CallFixture {
protected:
    CCall& Running(int32_t id, int32_t state = Connected, int32_t type = PSTNOut) {
        CCall& call = NewCall();
        CCallTestPeer::Place(call, type, state, id);
        CCallTestPeer::GiveEngine(call);
        CCallTestPeer::SetCodec(call, 4);
        return call;
    }
    int Logged(const std::string& what) {
        const auto& log = env.m_engine->log;
        return static_cast<int>(std::count(log.begin(), log.end(), what));
    }
    void TearDown() override {
        controller.reset();
        for (auto& call : calls) CCallTestPeer::Place(*call, call->GetCallType(), Null, call->GetCallId());
    }
    std::unique_ptr<CConferenceController> controller = std::make_unique<CConferenceController>();
};

TEST_F(Conference, ConnectedCallsJoinAndTheirOwnEnginesStop) {
    CCall& a = Running(3);
    env.m_engine->log.clear();
    EXPECT_TRUE(controller->AddCallToConference(&a));
    EXPECT_EQ(controller->GetState(), CConferenceController::RUNNING);
    EXPECT_EQ(env.m_engine->log,
              (std::vector<std::string>{"InitConference", "AddParticipant4", "Stop", "StartParticipant1"}));
    EXPECT_EQ(env.m_engine->init.m_iMicrophone, 1) << "the call's devices";
    EXPECT_EQ(env.m_engine->init.m_uiHeaderRoom, 18u);
    EXPECT_TRUE(a.IsInConference());

    CCall& b = Running(4, LocalRinging, PSTNIn);
    EXPECT_TRUE(controller->AddCallToConference(&b));
    EXPECT_EQ(controller->GetCallCount(), 2);
    controller->AddCall(&b);
    EXPECT_EQ(controller->GetCallCount(), 2) << "the same call again changes nothing";
    EXPECT_EQ(Logged("AddParticipant4"), 2);

    CCall& c = Running(5, RemoteAccepted);
    EXPECT_TRUE(controller->AddCallToConference(&c)) << "true, though a call being set up is not added";
    EXPECT_EQ(controller->GetCallCount(), 2);
}

TEST_F(Conference, FirstCallThatCannotJoinLeavesTheControllerIdle) {
    CCall& a = Running(3);
    env.m_engine->addParticipantResult = false;
    controller->AddCallToConference(&a);
    EXPECT_EQ(controller->GetState(), CConferenceController::NULL_STATE);
    EXPECT_FALSE(a.IsInConference());
    EXPECT_EQ(Logged("Stop"), 1) << "the conference engine stops again";
}

TEST_F(Conference, FramesGoBetweenTheEngineAndTheCallsRoutes) {
    CCall& a = Running(3);
    CCall& b = Running(4);
    controller->AddCallToConference(&a);
    controller->AddCallToConference(&b);
    std::vector<uint8_t> frame(CCall::kHeaderRoom + 160, 1);
    ASSERT_NE(env.m_engine->conferenceFrame, nullptr);
    env.m_engine->conferenceFrame(controller.get(), 2, frame.data(), static_cast<uint32_t>(frame.size()));
    env.m_engine->conferenceFrame(controller.get(), 2, frame.data(), static_cast<uint32_t>(frame.size()));
    env.m_engine->conferenceFrame(controller.get(), 9, frame.data(), static_cast<uint32_t>(frame.size()));
    ASSERT_EQ(router.m_frames.size(), 2u) << "a frame for an unknown participant is dropped";
    EXPECT_EQ(router.m_frames[1].sequence, 1);
    EXPECT_EQ(router.m_frames[1].timestamp, 160u);
    EXPECT_EQ(b.GetRtpTimestamp(), 320u);
    EXPECT_EQ(a.GetRtpTimestamp(), 0u);

    a.OnRouterMediaFrame(frame.data(), static_cast<uint32_t>(frame.size()), 42);
    EXPECT_EQ(env.m_engine->conferenceWritten, (std::vector<std::pair<int32_t, uint16_t>>{{1, 42}}));
    EXPECT_TRUE(env.m_engine->written.empty()) << "not through the call's own engine";
}

TEST_F(Conference, CallRemovedByTheUserGetsItsAudioBackOnHold) {
    CCall& a = Running(3);
    CCall& b = Running(4);
    controller->AddCallToConference(&a);
    controller->AddCallToConference(&b);
    controller->RemoveCall(&a);
    EXPECT_EQ(controller->GetCallCount(), 1);
    EXPECT_EQ(controller->GetState(), CConferenceController::RUNNING) << "a conference of one call";
    EXPECT_FALSE(a.IsInConference());
    EXPECT_EQ(a.GetState(), LocalHeld);
    EXPECT_EQ(Logged("RemoveParticipant1"), 1);
    a.Hold(false, true);
    EXPECT_EQ(a.GetState(), Connected) << "held automatically";

    // The other call ends: it leaves without audio or hold, and the
    // conference engine stops.
    b.PostEvent(evtServerTimeout);
    EXPECT_EQ(b.GetState(), Final);
    EXPECT_EQ(controller->GetCallCount(), 0);
    EXPECT_EQ(controller->GetState(), CConferenceController::NULL_STATE);
    EXPECT_EQ(Logged("RemoveParticipant2"), 1);
}

TEST_F(Conference, HeldCallsAreResumedWhenTheyJoin) {
    CCall& a = Running(3);
    a.Hold(true, false);
    ASSERT_EQ(a.GetState(), LocalHeld);
    controller->AddCallToConference(&a);
    EXPECT_EQ(a.GetState(), Connected);
    EXPECT_TRUE(a.IsInConference());
}

}  // namespace
