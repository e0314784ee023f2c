// User-server sessions through the real call router to a server on
// loopback: what each request sends, how every kind of answer reaches its
// listener through the kernel's dispatch, cancels, and requests whose answer
// never comes.
#include "kernel/session/ConnectionServerMessage.h"
#include "kernel/session/UserServerSession.h"
#include "protocol/messages/UserServerMessageNG.h"
#include "tests/kernel/session/loopback_router.h"

namespace kernel_test {
namespace {

namespace CS = Session::Outbound::ConnectionServer;
namespace US = Session::Outbound::ConnectionServer::UserServer;
namespace Add = US::AddPhoneNumber;
namespace Del = US::DeletePhoneNumber;
using UserMsg = CUserServerMessageNG;

struct Heard {
    std::string what;  // "added", "deleted <number>" or the failure text
    uint32_t context = 0;
};

class UserServerListener final : public Add::IAddPhoneNumber, public Del::IDeletePhoneNumber {
public:
    void OnPhoneNumberAdded(Add::_Private::CAddPhoneNumber*, uint32_t context) override {
        m_heard.push_back({"added", context});
    }
    void OnAddPhoneNumberFailed(Add::_Private::CAddPhoneNumber* request, uint32_t context,
                                const std::string& text) override {
        m_heard.push_back({text, context});
        if (m_cancelInCallback) Add::Cancel(request);  // too late: left to finish
    }
    void OnPhoneNumberDeleted(Del::_Private::CDeletePhoneNumber*, uint32_t context,
                              const std::string& number) override {
        m_heard.push_back({"deleted " + number, context});
    }
    void OnDeletePhoneNumberFailed(Del::_Private::CDeletePhoneNumber*, uint32_t context,
                                   const std::string& text) override {
        m_heard.push_back({text, context});
    }
    std::vector<Heard> m_heard;
    bool m_cancelInCallback = false;
};

std::vector<uint8_t> Encoded(NgMessaging::CMessage& message) {
    EXPECT_TRUE(message.Encode());
    const uint8_t* bytes = NgMessaging::CMessage::GetEncodeBuffer() + message.GetHeaderSize();
    return std::vector<uint8_t>(bytes, bytes + message.GetEncodedSize());
}

class UserServer : public LoopbackKernelFixture {
protected:
    void SetUp() override {
        LoopbackKernelFixture::SetUp();
        LogOn();
        m_previous = CS::SetKernel(&kernel);
        m_openBefore = CS::GetOpenCount();
    }
    void TearDown() override {
        CS::SetKernel(m_previous);
        LoopbackKernelFixture::TearDown();
    }
    // The connection-server and user-server messages of the last request sent.
    void LastRequest(uint32_t& id, CConnectionServerMessage& session, UserMsg& user) {
        const auto& all = router.SentSoFar();
        ASSERT_FALSE(all.empty());
        const LoopbackRouter::Sent& sent = all.back();
        EXPECT_EQ(sent.message.HeaderV2.MessageType, 1000);
        // Enciphered at the server: the server route (no call id is in use,
        // and raw frames go as they are).
        EXPECT_TRUE(sent.encrypted);
        ASSERT_TRUE(sent.message.QueryIdV1Present);
        id = sent.message.QueryIdV1;
        ASSERT_TRUE(sent.message.BinaryDataV1Present);
        ASSERT_TRUE(session.Decode(sent.message.BinaryDataV1.Data.data(), sent.message.BinaryDataV1.GetLength()));
        EXPECT_EQ(session.m_ieMessageType.m_type.GetRaw(), 1);
        ASSERT_TRUE(user.DecodeBuffer(session.m_iePayload.m_value));
    }
    uint32_t LastId() {
        uint32_t id = 0;
        CConnectionServerMessage session;
        UserMsg user;
        LastRequest(id, session, user);
        return id;
    }
    // An answer of the server as the kernel's dispatch receives it.
    static Msg Answer(int32_t type, uint32_t id, const std::vector<uint8_t>* bytes) {
        Msg m = ServerMessage(type);
        m.QueryIdV1Present = true;
        m.QueryIdV1 = id;
        if (bytes != nullptr) {
            m.BinaryDataV1Present = true;
            m.BinaryDataV1.Set(bytes->data(), static_cast<uint16_t>(bytes->size()));
        }
        return m;
    }
    // A connection-server answer: its result (when `csResult`) and payload.
    static std::vector<uint8_t> Session(bool csResult, bool csSuccess, const std::string& description,
                                        const std::vector<uint8_t>* payload) {
        CConnectionServerMessage m;
        if (csResult) {
            m.m_ieResult.SetPresent(true);
            m.m_ieResult.m_success = csSuccess;
            m.m_ieResult.m_description = description;
        }
        if (payload != nullptr) {
            m.m_iePayload.SetPresent(true);
            m.m_iePayload.m_value.SetData(payload->data(), static_cast<uint32_t>(payload->size()));
        }
        return Encoded(m);
    }
    static std::vector<uint8_t> User(bool result, bool success, const std::string& description,
                                     const std::string& number = "") {
        UserMsg m;
        if (result) {
            m.m_ieResult.SetPresent(true);
            m.m_ieResult.m_success = success;
            m.m_ieResult.m_description = description;
        }
        if (!number.empty()) {
            m.m_iePhoneNumber.SetPresent(true);
            m.m_iePhoneNumber.m_phoneNumber = number;
        }
        return Encoded(m);
    }
    Add::_Private::CAddPhoneNumber* StartAdd(uint32_t context) {
        Add::_Private::CAddPhoneNumber* request = nullptr;
        EXPECT_TRUE(
            Add::Start(&listener, context, request, kUser, CVoipSignalingMessageV2::EPhoneNrType(2), "+31612345678"));
        return request;
    }

    UserServerListener listener;
    CKernel* m_previous = nullptr;
    size_t m_openBefore = 0;
};

TEST_F(UserServer, RequestsCarryTheirElementsInAnEncryptedMessage1000) {
    auto* add = StartAdd(1);
    uint32_t id = 0;
    CConnectionServerMessage session;
    UserMsg user;
    LastRequest(id, session, user);
    EXPECT_EQ(user.m_ieMessageType.m_type.GetRaw(), 11);
    EXPECT_EQ(user.m_ieUserName.m_userName.Get(), kUser);
    EXPECT_EQ(user.m_iePhoneNumberType.m_type.GetRaw(), 2);
    EXPECT_EQ(user.m_iePhoneNumber.m_phoneNumber.Get(), "+31612345678");
    EXPECT_EQ(user.m_iePlatform.m_platform.GetRaw(), 1);

    Del::_Private::CDeletePhoneNumber* del = nullptr;
    ASSERT_TRUE(Del::Start(&listener, 2, del, kUser, "+31612345678"));
    LastRequest(id, session, user);
    EXPECT_EQ(user.m_ieMessageType.m_type.GetRaw(), 12);
    EXPECT_FALSE(user.m_iePhoneNumberType.IsPresent());
    EXPECT_EQ(user.m_iePhoneNumber.m_phoneNumber.Get(), "+31612345678");

    // Client information: sent, and no answer is waited for.
    const size_t open = CS::GetOpenCount();
    US::SendClientInformation(kUser, "+31201234567");
    LastRequest(id, session, user);
    EXPECT_EQ(user.m_ieMessageType.m_type.GetRaw(), 23);
    EXPECT_EQ(user.m_ieSessionInfo.m_serverID.Get(), 0u);
    EXPECT_EQ(user.m_ieSessionInfo.m_sessionID.Get(), kSession);
    EXPECT_EQ(user.m_ieCallerId.m_value.Get(), "+31201234567");
    EXPECT_EQ(CS::GetOpenCount(), open);
    kernel.DispatchServerMessage(Answer(1001, id, nullptr));
    EXPECT_TRUE(listener.m_heard.empty());
    Add::Cancel(add);
    Del::Cancel(del);
}

TEST_F(UserServer, IdsGrowByOneAlsoAfterAFailedSend) {
    auto* first = StartAdd(0);
    const uint32_t firstId = LastId();
    router.SetKeyAgreed(false);  // the send fails
    Add::_Private::CAddPhoneNumber* request = nullptr;
    EXPECT_FALSE(Add::Start(&listener, 0, request, kUser, CVoipSignalingMessageV2::EPhoneNrType(2), "+1"));
    EXPECT_EQ(request, nullptr);
    router.SetKeyAgreed(true);
    auto* second = StartAdd(0);
    EXPECT_EQ(LastId(), firstId + 2);
    EXPECT_EQ(CS::GetOpenCount(), m_openBefore + 2);
    Add::Cancel(first);
    Add::Cancel(second);
    EXPECT_EQ(CS::GetOpenCount(), m_openBefore);
}

TEST_F(UserServer, EveryKindOfAnswerReachesTheListener) {
    const std::vector<uint8_t> garbage = {1, 2, 3};
    const std::vector<uint8_t> ok = User(true, true, "");
    const std::vector<uint8_t> refusedEmpty = User(true, false, "");
    const std::vector<uint8_t> refused = User(true, false, "No such number");
    const std::vector<uint8_t> noResult = User(false, false, "");
    struct Case {
        int32_t type;
        std::vector<uint8_t> bytes;  // none: no BinaryDataV1
        bool binary;
        std::string heard;
    };
    const Case cases[] = {
        {1002, {}, false, "Session failed"},
        {1001, {}, false, "Missing IE BinaryDataV1"},
        {1001, Session(false, true, "", &ok), true, "Missing IE Result in ConnectionServerMessage"},
        {1001, Session(true, false, "busy", &ok), true, "ConnectionServer result is not success (busy)"},
        {1001, Session(true, true, "", nullptr), true, "The PayLoad is missing from the ConnectionServerMessage"},
        {1001, Session(true, true, "", &garbage), true, "Unable to decode the UserServerMessageNG"},
        {1001, Session(true, true, "", &noResult), true, "No result present in UserServerMessageNG"},
        {1001, Session(true, true, "", &refusedEmpty), true, "The result is not success"},
        {1001, Session(true, true, "", &refused), true, "No such number"},
        {1001, Session(true, true, "", &ok), true, "added"},
    };
    uint32_t context = 100;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.heard);
        listener.m_heard.clear();
        StartAdd(++context);
        const uint32_t id = LastId();
        kernel.DispatchServerMessage(Answer(c.type, id, c.binary ? &c.bytes : nullptr));
        ASSERT_EQ(listener.m_heard.size(), 1u);
        EXPECT_EQ(listener.m_heard[0].what, c.heard);
        EXPECT_EQ(listener.m_heard[0].context, context);
        // Answered once: a repeat finds nothing.
        kernel.DispatchServerMessage(Answer(c.type, id, c.binary ? &c.bytes : nullptr));
        EXPECT_EQ(listener.m_heard.size(), 1u);
    }
    // Undecodable bytes name the decoder's reason.
    listener.m_heard.clear();
    StartAdd(0);
    kernel.DispatchServerMessage(Answer(1001, LastId(), &garbage));
    ASSERT_EQ(listener.m_heard.size(), 1u);
    EXPECT_EQ(listener.m_heard[0].what.rfind("Unable to decode ConnectionServerMessage (", 0), 0u);
    EXPECT_EQ(CS::GetOpenCount(), m_openBefore);
}

TEST_F(UserServer, DeleteNeedsTheNumberInItsAnswer) {
    const std::vector<uint8_t> withNumber = User(true, true, "", "+31612345678");
    const std::vector<uint8_t> without = User(true, true, "");
    for (const auto* payload : {&withNumber, &without}) {
        Del::_Private::CDeletePhoneNumber* request = nullptr;
        ASSERT_TRUE(Del::Start(&listener, 9, request, kUser, "+31612345678"));
        const std::vector<uint8_t> bytes = Session(true, true, "", payload);
        kernel.DispatchServerMessage(Answer(1001, LastId(), &bytes));
    }
    ASSERT_EQ(listener.m_heard.size(), 2u);
    EXPECT_EQ(listener.m_heard[0].what, "deleted +31612345678");
    EXPECT_EQ(listener.m_heard[1].what,
              "A mandatory IE (PhoneNumber or PhoneNumberType or PhoneNumberIndex) is missing from the result");
}

TEST_F(UserServer, UnansweredRequestsStayOpenUntilCancelled) {
    // The server says nothing: no time-out ends the request.
    auto* add = StartAdd(1);
    const uint32_t addId = LastId();
    Del::_Private::CDeletePhoneNumber* del = nullptr;
    ASSERT_TRUE(Del::Start(&listener, 2, del, kUser, "+1"));
    const uint32_t delId = LastId();
    EXPECT_EQ(CS::GetOpenCount(), m_openBefore + 2);
    kernel.OnTimer(tmHeartbeat);
    EXPECT_EQ(CS::GetOpenCount(), m_openBefore + 2);
    Add::Cancel(add);
    Del::Cancel(del);
    EXPECT_EQ(CS::GetOpenCount(), m_openBefore);
    // Late answers are ignored.
    const std::vector<uint8_t> ok = Session(true, true, "", nullptr);
    kernel.DispatchServerMessage(Answer(1001, addId, &ok));
    kernel.DispatchServerMessage(Answer(1002, delId, nullptr));
    EXPECT_TRUE(listener.m_heard.empty());
}

TEST_F(UserServer, CancelFromTheListenerCallbackLeavesTheRequestToFinish) {
    listener.m_cancelInCallback = true;
    StartAdd(5);
    kernel.DispatchServerMessage(Answer(1002, LastId(), nullptr));
    ASSERT_EQ(listener.m_heard.size(), 1u);
    EXPECT_EQ(listener.m_heard[0].what, "Session failed");
    EXPECT_EQ(CS::GetOpenCount(), m_openBefore);
}

TEST_F(UserServer, AnswersOfAnotherSessionOrUserAreNotTaken) {
    StartAdd(1);
    Msg other = Answer(1002, LastId(), nullptr);
    other.HeaderV2.SessionId = kSession + 1;
    kernel.DispatchServerMessage(other);
    other = Answer(1002, LastId(), nullptr);
    other.HeaderV2.SenderName = "mallory";
    kernel.DispatchServerMessage(other);
    EXPECT_TRUE(listener.m_heard.empty());
    kernel.DispatchServerMessage(Answer(1002, LastId(), nullptr));
    EXPECT_EQ(listener.m_heard.size(), 1u);
}

TEST_F(UserServer, WanResultsGiveOneElementPerServerWithHalvedDelays) {
    US::StoreWanTestResults::TResults results;
    for (int32_t wan : {1, 2}) {
        for (int32_t server = 0; server < 3; ++server) {
            US::StoreWanTestResults::TServerResult r;
            r.m_csAddress = "10.0." + std::to_string(wan) + "." + std::to_string(server);
            r.m_iMinimum = 11 + server;
            r.m_iMaximum = 41;
            r.m_iAverage = -3;
            r.m_iLost = 7;
            results[wan].push_back(r);
        }
    }
    const size_t open = CS::GetOpenCount();
    US::StoreWanTestResults::Start(kUser, "192.0.2.7", results);
    uint32_t id = 0;
    CConnectionServerMessage session;
    UserMsg user;
    LastRequest(id, session, user);
    EXPECT_EQ(user.m_ieMessageType.m_type.GetRaw(), 19);
    EXPECT_EQ(user.m_ieIpAddressV2.m_ipAddress.GetText(), "192.0.2.7");
    EXPECT_EQ(user.m_ieProcessVersion.m_process.GetRaw(), 1);
    ASSERT_EQ(user.m_aBandwidthStats.GetCount(), 6);
    const auto& last = user.m_aBandwidthStats[5];
    EXPECT_EQ(last.m_wanNr.Get(), 2);
    EXPECT_EQ(last.m_serverAddress.Get(), "10.0.2.2");
    EXPECT_EQ(last.m_minDelay.Get(), 6);
    EXPECT_EQ(last.m_maxDelay.Get(), 20);
    EXPECT_EQ(last.m_avgDelay.Get(), -1);
    EXPECT_EQ(last.m_lost.Get(), 7);
    EXPECT_EQ(last.m_lostPercentage.Get(), 14);
    // Its answer ends it.
    EXPECT_EQ(CS::GetOpenCount(), open + 1);
    kernel.DispatchServerMessage(Answer(1002, id, nullptr));
    EXPECT_EQ(CS::GetOpenCount(), open);
}

TEST_F(UserServer, SuccessfulLogonSendsTheClientInformation) {
    const size_t before = router.SentSoFar().size();
    Msg logon = WithResult(ServerMessage(101), 1);
    kernel.DispatchServerMessage(logon);
    ASSERT_GT(router.SentSoFar().size(), before);
    uint32_t id = 0;
    CConnectionServerMessage session;
    UserMsg user;
    LastRequest(id, session, user);
    EXPECT_EQ(user.m_ieMessageType.m_type.GetRaw(), 23);
    EXPECT_EQ(user.m_ieUserName.m_userName.Get(), kUser);
    EXPECT_EQ(user.m_ieSessionInfo.m_sessionID.Get(), kSession);
    EXPECT_EQ(CS::GetOpenCount(), m_openBefore);
}

}  // namespace
}  // namespace kernel_test
