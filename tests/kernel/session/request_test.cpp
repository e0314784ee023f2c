// Kernel requests: ids, the bounded wrapping id search, and replies routed
// to the requesting window by id. Requests go through the real call router
// to a server on loopback.
#include "tests/kernel/session/loopback_router.h"

namespace kernel_test {
namespace {

using Requests = LoopbackKernelFixture;
using RequestIds = LoopbackKernelFixture;

TEST_F(Requests, NeedLogonAndLeaveTheIdUntouched) {
    Msg m;
    m.HeaderV2.MessageType = 34;
    uint16_t id = 555;
    EXPECT_FALSE(kernel.SendRequest(window.GetSafeHwnd(), 0x8200, id, m, 30000, 1));
    EXPECT_EQ(id, 555);
    EXPECT_TRUE(router.SentSoFar().empty());
}

TEST_F(Requests, IdsCountUpSkipPendingOnesAndTravelAsQueryId) {
    LogOn();
    uint16_t ids[3] = {};
    for (auto& id : ids) {
        Msg m;
        m.HeaderV2.MessageType = 34;
        ASSERT_TRUE(kernel.SendRequest(window.GetSafeHwnd(), 0x8200, id, m, 30000, 1));
    }
    EXPECT_EQ(ids[0], 1);
    EXPECT_EQ(ids[1], 2);
    EXPECT_EQ(ids[2], 3);
    const auto& sent = router.SentSoFar();
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_TRUE(sent[2].message.QueryIdV1Present);
    EXPECT_EQ(sent[2].message.QueryIdV1, 3u);
    // Enciphered at the server: the server route (no call id is in use, and
    // raw frames go as they are).
    EXPECT_TRUE(sent[2].encrypted);
    EXPECT_EQ(sent[2].message.HeaderV2.SessionId, kSession);
    EXPECT_EQ(sent[2].message.HeaderV2.SequenceNumber, 2u);
    EXPECT_FALSE(kernel.RemoveRequest(4));
    EXPECT_TRUE(kernel.RemoveRequest(2));
    EXPECT_FALSE(kernel.IsRequestPending(2));
}

// The search starts at the counter, skips taken ids, and wraps from 59999 to 1;
// with every id taken it fails instead of looping.
TEST_F(RequestIds, IdSearchWrapsAndIsBounded) {
    LogOn();
    uint16_t id = 0;
    // Walk the counter to the top of the range (the server reads none of
    // these).
    for (uint32_t i = 1; i <= CKernel::kLastRequestId; ++i) {
        ASSERT_TRUE(kernel.SearchUsers(window.GetSafeHwnd(), 0x8200, id, {})) << i;
        ASSERT_EQ(id, i);
    }
    Msg m;
    EXPECT_FALSE(kernel.SendRequest(window.GetSafeHwnd(), 0x8200, id, m, 30000, 1));
    // Free 1 and 59999: the counter wrapped to 1 and takes it first.
    ASSERT_TRUE(kernel.RemoveRequest(1));
    ASSERT_TRUE(kernel.RemoveRequest(CKernel::kLastRequestId));
    ASSERT_TRUE(kernel.SendRequest(window.GetSafeHwnd(), 0x8200, id, m, 30000, 1));
    EXPECT_EQ(id, 1);
    ASSERT_TRUE(kernel.SendRequest(window.GetSafeHwnd(), 0x8200, id, m, 30000, 1));
    EXPECT_EQ(id, CKernel::kLastRequestId);
    // A reply with id 0 or above the range finds nothing.
    for (uint32_t bad : {0u, 60000u, 65536u + 1u}) {
        Msg reply = ServerMessage(115);
        reply.QueryIdV1Present = true;
        reply.QueryIdV1 = bad;
        window.m_received.clear();
        kernel.DispatchServerMessage(reply);
        for (const auto& r : window.m_received) EXPECT_EQ(r.message, WM_KERNEL_NOTIFY);
    }
}

TEST_F(Requests, RepliesReachTheRequestingWindowByIdAndCountDown) {
    LogOn();
    RecordingWindow requester;
    uint16_t once = 0, many = 0;
    Msg a, b;
    ASSERT_TRUE(kernel.SendRequest(requester.GetSafeHwnd(), 0x8201, once, a, 30000, 1));
    ASSERT_TRUE(kernel.SendRequest(requester.GetSafeHwnd(), 0x8202, many, b, 30000, -1));
    for (int round = 0; round < 2; ++round) {
        for (uint16_t id : {once, many}) {
            Msg reply = ServerMessage(28);
            reply.QueryIdV1Present = true;
            reply.QueryIdV1 = id;
            kernel.DispatchServerMessage(reply);
        }
    }
    ASSERT_EQ(requester.m_received.size(), 3u);
    EXPECT_EQ(requester.m_received[0].message, 0x8201u);
    EXPECT_EQ(requester.m_received[0].wParam, static_cast<WPARAM>(once) << 16);
    ASSERT_TRUE(requester.m_received[0].signaling);
    EXPECT_EQ(requester.m_received[0].signaling->HeaderV2.MessageType, 28);
    EXPECT_EQ(requester.m_received[1].message, 0x8202u);
    EXPECT_EQ(requester.m_received[2].message, 0x8202u);
    EXPECT_EQ(requester.m_received[2].wParam, static_cast<WPARAM>(many) << 16);
    EXPECT_FALSE(kernel.IsRequestPending(once));
    EXPECT_TRUE(kernel.IsRequestPending(many));
    // The main window got its own notification for each reply too.
    EXPECT_EQ(window.Notifications(msgSmsResponse).size(), 4u);
}

TEST_F(Requests, ADestroyedReplyWindowKeepsItsRecord) {
    LogOn();
    uint16_t id = 0;
    {
        RecordingWindow gone;
        Msg m;
        ASSERT_TRUE(kernel.SendRequest(gone.GetSafeHwnd(), 0x8201, id, m, 30000, 1));
    }
    Msg reply = ServerMessage(28);
    reply.QueryIdV1Present = true;
    reply.QueryIdV1 = id;
    kernel.DispatchServerMessage(reply);
    EXPECT_TRUE(kernel.IsRequestPending(id));
}

TEST_F(Requests, ChargeInfoRequestCarriesItsElements) {
    LogOn();
    uint16_t id = 0;
    ASSERT_TRUE(kernel.RequestChargeInfo(window.GetSafeHwnd(), 0x8203, id, 4, 7, "src", "+3120", true, 15000));
    CKernel::TPendingRequest record;
    ASSERT_TRUE(kernel.GetRequest(id, record));
    EXPECT_EQ(record.m_uiTimeout, 15000u);
    EXPECT_EQ(record.m_iRepliesExpected, 1);
    const auto& sent = router.SentSoFar();
    ASSERT_EQ(sent.size(), 1u);
    const Msg& m = sent[0].message;
    EXPECT_EQ(m.HeaderV2.MessageType, 34);
    EXPECT_EQ(m.SessionTypeV1, 4u);
    EXPECT_EQ(m.SourceV3.Kind, 1);
    EXPECT_EQ(m.SourceV3.Name, "src");
    EXPECT_EQ(m.SourceV3.Number, 7);
    EXPECT_EQ(m.DestinationV1.Kind, 2);
    EXPECT_EQ(m.DestinationV1.Number, "+3120");
    EXPECT_TRUE(m.DestinationIsContactV1Present);
    EXPECT_TRUE(m.ClickToCallTypeV1Present);
    EXPECT_EQ(m.ClickToCallTypeV1, 2u);
    EXPECT_EQ(m.QueryIdV1, id);
}

class RequestListener final : public Kernel::IVerificationServer {
public:
    void OnResponse(const Msg&) override { ++responses; }
    void OnFailure() override { ++failures; }
    int responses = 0;
    int failures = 0;
};

TEST_F(Requests, UserServerQueriesAnswerTheirListenerOnce) {
    RequestListener ok, bad;
    uint16_t okId = 0, badId = 0;
    ASSERT_TRUE(kernel.RegisterQuery(&ok, okId));
    ASSERT_TRUE(kernel.RegisterQuery(&bad, badId));
    EXPECT_NE(okId, badId);
    Msg answer = WithResult(ServerMessage(806), 1);
    answer.QueryIdV1Present = true;
    answer.QueryIdV1 = okId;
    answer.BinaryDataV1Present = true;
    answer.BinaryDataV1.Data = {1, 2, 3};
    kernel.DispatchServerMessage(answer);
    kernel.DispatchServerMessage(answer);
    Msg failed = WithResult(ServerMessage(40), 2);
    failed.QueryIdV1Present = true;
    failed.QueryIdV1 = badId;
    kernel.DispatchServerMessage(failed);
    EXPECT_EQ(ok.responses, 1);
    EXPECT_EQ(ok.failures, 0);
    EXPECT_EQ(bad.failures, 1);
    EXPECT_FALSE(kernel.IsQueryPending(okId));
    EXPECT_FALSE(kernel.IsQueryPending(badId));
}

}  // namespace
}  // namespace kernel_test
