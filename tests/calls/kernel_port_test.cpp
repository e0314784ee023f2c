// A call on the real session kernel through the kernel port: what it sends
// leaves through the kernel's one sender, and what the kernel routes to its
// slot reaches the call's machine.
#include "calls/CallPorts.h"
#include "kernel/session/Kernel.h"
#include "tests/calls/CallFakes.h"

// This file's names, apart from those of the files compiled in its batch.
namespace kernel_port_test {

using namespace calltest;

namespace {

::testing::Environment* const g_home = ::testing::AddGlobalTestEnvironment(new HomeEnvironment);

// The kernel's view of the router: keeps what is sent, serves one call.
class KernelRouter final : public IKernelRouter {
public:
    bool Init(const char*, CKernel*) override { return true; }
    void Shutdown() override {}
    void SetEncryption(CSignalingEncryption*) override {}
    int32_t GetConnectionMethod() override { return 0; }
    bool SendMessage(const uint8_t* data, uint32_t length, bool encrypt, int32_t&, int32_t callId) override {
        auto message = std::make_unique<Msg>();
        EXPECT_TRUE(message->Decode(Msg::procConnectionServer, data, length, true));
        m_sent.push_back(std::move(message));
        m_encrypted.push_back(encrypt);
        m_callIds.push_back(callId);
        return true;
    }
    CP2PReference* GetSlot(int32_t callId) override { return callId == m_callId ? m_slot : nullptr; }
    int32_t GetCallIdsInUse() override { return m_slot != nullptr ? 1 : 0; }
    int32_t FindCallIdByServerCallId(int32_t serverCallId) override {
        return serverCallId == m_serverCallId ? m_callId : -1;
    }
    int32_t FindCallIdByPeer(const CVoipSignalingTypes::IEClientIdentifierV1&, int32_t) override { return -1; }
    void ReleaseCallId(int32_t) override {}

    CP2PReference* m_slot = nullptr;
    int32_t m_callId = -1;
    int32_t m_serverCallId = -1;
    std::vector<std::unique_ptr<Msg>> m_sent;
    std::vector<bool> m_encrypted;
    std::vector<int32_t> m_callIds;
};

class KernelPort : public CallFixture {
protected:
    KernelPort() : port(kernelObject, callRouter) {
        kernelObject.SetAccountUserName("alice");
        kernelObject.SetSessionNumber(4711);
        kernelObject.SetConnectionState(csLOGGED_ON);
        CCallServices services = CCallServices::Get();
        services.m_pKernel = &port;
        CCallServices::Set(services);
    }
    ~KernelPort() override { kernelObject.ShutdownStep7(); }

    KernelRouter kernelRouter;
    CKernel kernelObject{&kernelRouter};
    CCallRouter callRouter;
    CKernelCallPort port;
};

TEST_F(KernelPort, TelephoneCallSignalsThroughTheKernelsSender) {
    CCall& call = NewCall();
    CCallTestPeer::Place(call, PSTNOut, RemoteRinging, 5);
    CCallTestPeer::GiveEngine(call);
    kernelRouter.m_slot = &call;
    kernelRouter.m_callId = 5;

    // The server's connect for call id 5 (not remote) reaches the call.
    Msg connect = MakeMessage(304);
    connect.HeaderV2.SessionId = 4711;
    connect.CallIdV1 = {false, 5};
    connect.CallIdV1Present = true;
    kernelObject.RouteIncomingMessage(-1, connect);
    EXPECT_EQ(call.GetState(), Connected);

    // Media of the call's slot reaches its engine with its sequence number.
    std::vector<uint8_t> payload(160, 7);
    kernelObject.OnRouterData(64, 5, payload.data(), static_cast<uint32_t>(payload.size()), false, 99, 0);
    EXPECT_EQ(env.m_engine->written, (std::vector<uint16_t>{99}));

    call.LocalEnd("", 1, 8000);
    ASSERT_EQ(kernelRouter.m_sent.size(), 1u);
    const Msg& end = *kernelRouter.m_sent[0];
    EXPECT_EQ(end.HeaderV2.MessageType, 305);
    EXPECT_EQ(end.HeaderV2.SessionId, 4711u);
    EXPECT_FALSE(end.HeaderV2.PeerFlag);
    EXPECT_TRUE(kernelRouter.m_encrypted[0]);
    EXPECT_EQ(kernelRouter.m_callIds[0], -1) << "the server route";
    EXPECT_EQ(end.EndCauseV1.Cause, 1);

    // A report that the server route stopped delivering ends the wait.
    kernelObject.OnRouterLinkReport(1, 8, 0, 5);
    EXPECT_EQ(call.GetState(), Final);
    const Msg& report = *kernelRouter.m_sent.back();
    EXPECT_EQ(report.HeaderV2.MessageType, 20);
    EXPECT_EQ(report.HeaderV2.SequenceNumber, end.HeaderV2.SequenceNumber + 1) << "numbered by the kernel";
    CCallTestPeer::Place(call, PSTNOut, Null, 5);
}

TEST_F(KernelPort, PeerCallMessagesKeepTheirPeerHeader) {
    CCall& call = NewCall();
    CCallTestPeer::Place(call, P2PIn, LocalAccepted, 6);
    kernelRouter.m_slot = &call;
    kernelRouter.m_callId = 6;
    call.OnTestMessage();
    ASSERT_EQ(call.GetState(), LocalRinging);
    ASSERT_EQ(kernelRouter.m_sent.size(), 1u);
    const Msg& ringing = *kernelRouter.m_sent[0];
    EXPECT_EQ(ringing.HeaderV2.MessageType, 303);
    EXPECT_TRUE(ringing.HeaderV2.PeerFlag);
    EXPECT_EQ(ringing.HeaderV2.SessionId, 4711u);
    EXPECT_EQ(ringing.HeaderV2.SequenceNumber, 0u) << "the call's own count";
    EXPECT_EQ(kernelRouter.m_callIds[0], 6);
    EXPECT_EQ(ringing.SourceV3.Name, "alice");
    CCallTestPeer::Place(call, P2PIn, Null, 6);
}

TEST_F(KernelPort, EndingAnIncomingCallWithCode1WhileAnotherIsConnected) {
    // The kernel's ending by id turns a plain hang-up of a ringing incoming
    // call into "busy" when another call is connected.
    CCall& call = NewCall();
    CCallTestPeer::Place(call, PSTNIn, LocalRinging, 5);
    int32_t id = -1;
    TCallMediaRecord record;
    ASSERT_TRUE(callRouter.AllocateOutboundCallId(&call, id, record));
    CCallTestPeer::Place(call, PSTNIn, LocalRinging, id);
    CCall& other = NewCall();
    int32_t otherId = -1;
    ASSERT_TRUE(callRouter.AllocateOutboundCallId(&other, otherId, record));
    CCallTestPeer::Place(other, PSTNOut, Connected, otherId);
    EXPECT_EQ(port.GetFirstConnectedCallId(), otherId);
    port.EndCall(id, "", 1, 8000);
    EXPECT_EQ(kernelRouter.m_sent.back()->EndCauseV1.Cause, 2);
    callRouter.ReleaseCallId(id);
    callRouter.ReleaseCallId(otherId);
    CCallTestPeer::Place(call, PSTNIn, Null, id);
    CCallTestPeer::Place(other, PSTNOut, Null, otherId);
}

}  // namespace

}  // namespace kernel_port_test
