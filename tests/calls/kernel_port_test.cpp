// A call on the real session kernel through the kernel port, in a slot of
// the real call router: what it sends leaves through the kernel's one sender
// and reaches the server on loopback, and what the kernel routes to its slot
// reaches the call's machine.
#include "calls/CallPorts.h"
#include "kernel/session/Kernel.h"
#include "tests/calls/CallFakes.h"
#include "tests/kernel/session/loopback_router.h"

// This file's names, apart from those of the files compiled in its batch.
namespace kernel_port_test {

using namespace calltest;

namespace {

::testing::Environment* const g_home = ::testing::AddGlobalTestEnvironment(new HomeEnvironment);

class KernelPort : public CallFixture {
protected:
    KernelPort() : port(kernelObject, loopback.Router()) {
        EXPECT_TRUE(loopback.StartFor(kernelObject));
        kernelObject.SetAccountUserName("alice");
        kernelObject.SetSessionNumber(4711);
        kernelObject.SetConnectionState(csLOGGED_ON);
        CCallServices services = CCallServices::Get();
        services.m_pKernel = &port;
        CCallServices::Set(services);
    }
    ~KernelPort() override { kernelObject.ShutdownStep7(); }

    // `call` in the router's next free slot; its id.
    int32_t Slot(CCall& call) {
        int32_t id = -1;
        EXPECT_TRUE(loopback.Router().AllocateCallId(&call, id));
        return id;
    }
    // What reached the server so far.
    const std::vector<kernel_test::LoopbackRouter::Sent>& Sent() { return loopback.SentSoFar(); }

    kernel_test::LoopbackRouter loopback;
    CKernel kernelObject{loopback.Route()};
    CKernelCallPort port;
};

TEST_F(KernelPort, TelephoneCallSignalsThroughTheKernelsSender) {
    CCall& call = NewCall();
    const int32_t id = Slot(call);
    CCallTestPeer::Place(call, PSTNOut, RemoteRinging, id);
    CCallTestPeer::GiveEngine(call);

    // The server's connect for the call's id (not remote) reaches the call.
    Msg connect = MakeMessage(304);
    connect.HeaderV2.SessionId = 4711;
    connect.CallIdV1 = {false, static_cast<uint32_t>(id)};
    connect.CallIdV1Present = true;
    kernelObject.RouteIncomingMessage(-1, connect);
    EXPECT_EQ(call.GetState(), Connected);

    // Media of the call's slot reaches its engine with its sequence number.
    std::vector<uint8_t> payload(160, 7);
    kernelObject.OnRouterData(64, id, payload.data(), static_cast<uint32_t>(payload.size()), false, 99, 0);
    EXPECT_EQ(env.m_engine->written, (std::vector<uint16_t>{99}));

    // The ending reaches the server on its route, enciphered.
    call.LocalEnd("", 1, 8000);
    ASSERT_EQ(Sent().size(), 1u);
    const Msg& end = Sent()[0].message;
    EXPECT_EQ(end.HeaderV2.MessageType, 305);
    EXPECT_EQ(end.HeaderV2.SessionId, 4711u);
    EXPECT_FALSE(end.HeaderV2.PeerFlag);
    EXPECT_TRUE(Sent()[0].encrypted);
    EXPECT_EQ(end.EndCauseV1.Cause, 1);

    // A report that the server route stopped delivering ends the wait.
    kernelObject.OnRouterLinkReport(1, 8, 0, id);
    EXPECT_EQ(call.GetState(), Final);
    const auto& all = Sent();
    const Msg& report = all.back().message;
    EXPECT_EQ(report.HeaderV2.MessageType, 20);
    EXPECT_EQ(report.HeaderV2.SequenceNumber, all[0].message.HeaderV2.SequenceNumber + 1) << "numbered by the kernel";
    CCallTestPeer::Place(call, PSTNOut, Null, id);
    loopback.Router().ReleaseCallId(id);
}

// Hang up as the main window does it: by id through the kernel, cause 1 and
// a clean-up of 8000 ms. The service's answer ends the call; the call then
// stays listed (ended) for exactly its clean-up period, and its clean-up
// notice, on which the window takes it off the active-calls list, comes with
// the period's end and not a second later.
TEST_F(KernelPort, HungUpCallIsCleanedUpEightSecondsAfterTheServiceAnswers) {
    CCall& call = NewCall();
    const int32_t id = Slot(call);
    CCallTestPeer::Place(call, PSTNOut, Connected, id);
    CCallTestPeer::GiveEngine(call);

    port.EndCall(id, "Call ended", 1, 8000);
    ASSERT_EQ(call.GetState(), LocalEnding);
    ASSERT_FALSE(Sent().empty());
    EXPECT_EQ(Sent().back().message.HeaderV2.MessageType, 305);

    Msg ended = MakeMessage(306);
    ended.HeaderV2.SessionId = 4711;
    ended.CallIdV1 = {false, static_cast<uint32_t>(id)};
    ended.CallIdV1Present = true;
    kernelObject.RouteIncomingMessage(-1, ended);
    Advance(0);
    ASSERT_EQ(call.GetState(), Final);
    EXPECT_EQ(window.Count(msgCallEnded), 1);
    EXPECT_EQ(call.GetTimerPeriod(tmCleanupCall), 8000u);
    EXPECT_FALSE(call.IsTimerRunning(tmResponseExpected)) << "the answer ends the wait for it";

    Advance(7980);  // the timer service may fire up to 10 ms early
    EXPECT_EQ(call.GetState(), Final);
    EXPECT_EQ(window.Count(msgCleanup), 0);
    Advance(20);
    EXPECT_EQ(call.GetState(), Null);
    EXPECT_EQ(window.Count(msgCleanup), 1);
    loopback.Router().ReleaseCallId(id);
}

TEST_F(KernelPort, PeerCallMessagesKeepTheirPeerHeader) {
    CCall& call = NewCall();
    const int32_t id = Slot(call);
    CCallTestPeer::Place(call, P2PIn, LocalAccepted, id);
    call.OnTestMessage();
    ASSERT_EQ(call.GetState(), LocalRinging);
    // The router relays it on the server route (it takes a call id only
    // while its slot is in use).
    ASSERT_EQ(Sent().size(), 1u);
    const Msg& ringing = Sent()[0].message;
    EXPECT_EQ(ringing.HeaderV2.MessageType, 303);
    EXPECT_TRUE(ringing.HeaderV2.PeerFlag);
    EXPECT_EQ(ringing.HeaderV2.SessionId, 4711u);
    EXPECT_EQ(ringing.HeaderV2.SequenceNumber, 0u) << "the call's own count";
    EXPECT_EQ(ringing.SourceV3.Name, "alice");
    CCallTestPeer::Place(call, P2PIn, Null, id);
    loopback.Router().ReleaseCallId(id);
}

TEST_F(KernelPort, EndingAnIncomingCallWithCode1WhileAnotherIsConnected) {
    // The kernel's ending by id turns a plain hang-up of a ringing incoming
    // call into "busy" when another call is connected.
    CCall& call = NewCall();
    CCallTestPeer::Place(call, PSTNIn, LocalRinging, 5);
    int32_t id = -1;
    TCallMediaRecord record;
    ASSERT_TRUE(loopback.Router().AllocateOutboundCallId(&call, id, record));
    CCallTestPeer::Place(call, PSTNIn, LocalRinging, id);
    CCall& other = NewCall();
    int32_t otherId = -1;
    ASSERT_TRUE(loopback.Router().AllocateOutboundCallId(&other, otherId, record));
    CCallTestPeer::Place(other, PSTNOut, Connected, otherId);
    EXPECT_EQ(port.GetFirstConnectedCallId(), otherId);
    port.EndCall(id, "", 1, 8000);
    ASSERT_FALSE(Sent().empty());
    EXPECT_EQ(Sent().back().message.EndCauseV1.Cause, 2);
    loopback.Router().ReleaseCallId(id);
    loopback.Router().ReleaseCallId(otherId);
    CCallTestPeer::Place(call, PSTNIn, Null, id);
    CCallTestPeer::Place(other, PSTNOut, Null, otherId);
}

// The user's connection speed, given to the kernel as the settings do,
// orders the codecs the logon offers and those a new telephone call offers
// through the kernel port: a dial-up line (1) puts the compressed codecs
// first.
TEST_F(KernelPort, TheConnectionSpeedOrdersTheCodecsOfTheLogonAndOfANewTelephoneCall) {
    struct TCase {
        int32_t speed;
        std::array<int32_t, 5> logon;
        std::vector<int32_t> call;
    };
    const TCase cases[] = {
        {1, {4, 10, 3, 9, 1}, {16, 18, 2, 1}},
        {0, {4, 9, 10, 3, 1}, {1, 2, 16, 18}},
        {2, {4, 9, 10, 3, 1}, {1, 2, 16, 18}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.speed);
        kernelObject.SetConnectionSpeed(c.speed);
        CVoipSignalingTypes::IELogonMediaInfoV1 logon;
        kernelObject.GetLogonMediaInfo(logon);
        EXPECT_EQ(logon.Codecs, c.logon);

        CCall& call = NewCall();
        CCallTestPeer::Place(call, PSTNOut, Null, -1);
        CCallTestPeer::SetOtherPartyType(call, 2);
        const TCallMediaRecord offer = CCallTestPeer::Offer(call);
        EXPECT_EQ(std::vector<int32_t>(offer.Codecs.begin(), offer.Codecs.begin() + offer.CodecCount), c.call);
    }
}

}  // namespace

}  // namespace kernel_port_test
