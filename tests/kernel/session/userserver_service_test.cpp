// User-server sessions answered by the real test service on loopback: the
// kernel sends through a route that enciphers for the service, and the
// service's answers come back through the kernel's dispatch.
#include <regex>

#include "kernel/session/ConnectionServerMessage.h"
#include "kernel/session/UserServerSession.h"
#include "kernel_test_support.h"
#include "tests/p2p/PeerSupport.h"
#include "tests/tools/testservice/ServiceClient.h"

namespace kernel_test {
namespace {

namespace CS = Session::Outbound::ConnectionServer;
namespace US = Session::Outbound::ConnectionServer::UserServer;
namespace Add = US::AddPhoneNumber;
namespace Del = US::DeletePhoneNumber;
namespace fs = std::filesystem;

std::string ReadText(const fs::path& path) {
    std::ifstream file(path);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

// The server route of a logged-on client of the service.
class ServiceRouter final : public IKernelRouter {
public:
    explicit ServiceRouter(servicetest::ServiceClient& client) : m_client(client) {}
    bool Init(const char*, CKernel*) override { return true; }
    void Shutdown() override {}
    void SetEncryption(CSignalingEncryption*) override {}
    int32_t GetConnectionMethod() override { return 0; }
    bool SendMessage(const uint8_t* data, uint32_t length, bool encrypt, int32_t&, int32_t callId) override {
        if (callId != -1) return false;
        m_client.SendEncoded(data, length, encrypt);
        return true;
    }
    CP2PReference* GetSlot(int32_t) override { return nullptr; }
    int32_t GetCallIdsInUse() override { return 0; }
    int32_t FindCallIdByServerCallId(int32_t) override { return -1; }
    int32_t FindCallIdByPeer(const CVoipSignalingTypes::IEClientIdentifierV1&, int32_t) override { return -1; }
    void ReleaseCallId(int32_t) override {}

private:
    servicetest::ServiceClient& m_client;
};

class Listener final : public Add::IAddPhoneNumber, public Del::IDeletePhoneNumber, public CS::IConnectionServer {
public:
    void OnPhoneNumberAdded(Add::_Private::CAddPhoneNumber*, uint32_t) override { m_heard.push_back("added"); }
    void OnAddPhoneNumberFailed(Add::_Private::CAddPhoneNumber*, uint32_t, const std::string& text) override {
        m_heard.push_back(text);
    }
    void OnPhoneNumberDeleted(Del::_Private::CDeletePhoneNumber*, uint32_t, const std::string& number) override {
        m_heard.push_back("deleted " + number);
    }
    void OnDeletePhoneNumberFailed(Del::_Private::CDeletePhoneNumber*, uint32_t, const std::string& text) override {
        m_heard.push_back(text);
    }
    void OnError(CS::_Private::CConnectionServer*, uint32_t, const std::string& text) override {
        m_heard.push_back(text);
    }
    void OnProgress(CS::_Private::CConnectionServer*, uint32_t, const CConnectionServerMessage&) override {}
    void OnResult(CS::_Private::CConnectionServer*, uint32_t, const CConnectionServerMessage&) override {
        m_heard.push_back("session result");
    }
    std::vector<std::string> m_heard;
};

class UserServerWithService : public ::testing::Test {
protected:
    void SetUp() override {
        const fs::path output = m_home.Path() / "service.out";
        ASSERT_TRUE(m_service.Start({TALMO_TESTSERVICE}, output));
        std::smatch match;
        std::string first;
        const auto deadline = std::chrono::steady_clock::now() + servicetest::kWait;
        while (std::chrono::steady_clock::now() < deadline) {
            first = ReadText(output);
            if (first.find('\n') != std::string::npos) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));  // another process, with a deadline
        }
        ASSERT_TRUE(std::regex_search(first, match, std::regex("\"udp\":([0-9]+)"))) << first;
        m_output = output;
        m_client = std::make_unique<servicetest::ServiceClient>(static_cast<uint16_t>(std::stoi(match[1])));
        ASSERT_TRUE(m_client->Connect());
        Msg answer;
        ASSERT_EQ(m_client->Logon("alice", "alice-test", answer), 1);
        m_router = std::make_unique<ServiceRouter>(*m_client);
        m_kernel = std::make_unique<CKernel>(m_router.get());
        m_kernel->SetAccountUserName("alice");
        int32_t reason = 0, code = 0;
        ASSERT_TRUE(m_kernel->Init(nullptr, window.GetSafeHwnd(), WM_KERNEL_NOTIFY, WM_CALL_NOTIFY,
                                   WM_P2PSESSION_NOTIFY, WM_CLICK2CALL_NOTIFY, reason, code));
        m_kernel->SetSessionNumber(m_client->Session());
        m_kernel->SetConnectionState(csLOGGED_ON);
        m_previous = CS::SetKernel(m_kernel.get());
    }
    void TearDown() override {
        CS::SetKernel(m_previous);
        if (m_kernel) {
            m_kernel->ShutdownStep4();
            m_kernel->ShutdownStep6();
            m_kernel->ShutdownStep7();
        }
        m_service.Stop();
    }
    // Hands the service's next session answer to the kernel's dispatch.
    void DeliverAnswer() {
        const auto deadline = std::chrono::steady_clock::now() + servicetest::kWait;
        Msg message;
        while (std::chrono::steady_clock::now() < deadline && m_client->Receive(message)) {
            const int32_t type = message.HeaderV2.MessageType;
            if (type == 1001 || type == 1002) {
                m_kernel->DispatchServerMessage(message);
                return;
            }
        }
        ADD_FAILURE() << "no answer from the service";
    }

    p2ptest::TempHome m_home;
    p2ptest::Child m_service;
    fs::path m_output;
    std::unique_ptr<servicetest::ServiceClient> m_client;
    std::unique_ptr<ServiceRouter> m_router;
    RecordingWindow window;
    std::unique_ptr<CKernel> m_kernel;
    CKernel* m_previous = nullptr;
    Listener listener;
};

TEST_F(UserServerWithService, PhoneNumbersAreAddedAndDeleted) {
    struct Step {
        bool add;
        const char* user;
        const char* number;
        const char* heard;
    };
    const Step steps[] = {
        {true, "alice", "+31612345678", "added"},
        {true, "alice", "+31612345678", "Phone number already added"},
        {true, "bob", "+31687654321", "Not your account"},
        {false, "alice", "+31612345678", "deleted +31612345678"},
        {false, "alice", "+31612345678", "Unknown phone number"},
        {false, "ALICE", "+31201234567", "deleted +31201234567"},  // one of the account's numbers
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.heard);
        listener.m_heard.clear();
        if (step.add) {
            Add::_Private::CAddPhoneNumber* request = nullptr;
            ASSERT_TRUE(
                Add::Start(&listener, 0, request, step.user, CVoipSignalingMessageV2::EPhoneNrType(2), step.number));
        } else {
            Del::_Private::CDeletePhoneNumber* request = nullptr;
            ASSERT_TRUE(Del::Start(&listener, 0, request, step.user, step.number));
        }
        DeliverAnswer();
        EXPECT_EQ(listener.m_heard, std::vector<std::string>{step.heard});
    }
}

TEST_F(UserServerWithService, OtherSessionsAndOneWayMessagesAreAnswered) {
    // A session the service does not relay: its result is not success.
    CConnectionServerMessage test;
    test.m_ieMessageType.SetPresent(true);
    test.m_ieMessageType.m_type = CConnectionServerMessage::IEMessageType::Test;
    CS::_Private::CConnectionServer* record = nullptr;
    const size_t open = CS::GetOpenCount();
    ASSERT_TRUE(CS::Start(&listener, 0, record, test));
    DeliverAnswer();
    EXPECT_EQ(listener.m_heard, std::vector<std::string>{"ConnectionServer result is not success (Not served)"});

    // WAN results and the client information: answered, nothing left open.
    US::StoreWanTestResults::TResults results;
    results[1] = {{"10.0.0.1", {}, 10, 30, 20, 0}, {"10.0.0.2", {}, 12, 32, 22, 1}};
    results[2] = {{"10.0.1.1", {}, 50, 90, 70, 5}};
    US::StoreWanTestResults::Start("alice", "192.0.2.7", results);
    DeliverAnswer();
    US::SendClientInformation("alice", "+31201234567");
    DeliverAnswer();
    EXPECT_EQ(CS::GetOpenCount(), open);
    const std::string log = ReadText(m_output);
    EXPECT_NE(log.find("user server 19: 3 results stored"), std::string::npos) << log;
    EXPECT_NE(log.find("user server 23: session " + std::to_string(m_client->Session())), std::string::npos) << log;
}

}  // namespace
}  // namespace kernel_test
