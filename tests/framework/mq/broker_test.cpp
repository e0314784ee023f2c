// The outputs against a real RabbitMQ broker on loopback: persistent messages
// in a durable queue, read back by a consumer; a broker that stops and comes
// back; the broker's message count; a refused logon.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "framework/configuration/ConfigurationStore.h"
#include "framework/configuration/Framework.h"
#include "framework/configuration/FrameworkTestOverrides.h"
#include "framework/configuration/PushService.h"
#include "framework/core/startup/Tav.h"
#include "framework/core/sync/Synchronization.h"
#include "framework/mq/MQAlarms.h"
#include "framework/mq/MQDestination.h"
#include "framework/mq/MQLibrary.h"
#include "framework/mq/MQSender.h"
#include "tests/framework/mq/RabbitBroker.h"
#include "tests/framework/mq/mq_test_support.h"

namespace {

namespace cfg = Tav::Ng::Configuration;
namespace mq = Tav::Ng::Connections::MQ;
using mq::_Private::CMQLoadbalanceGroup;
using mq::_Private::CMQSender;
using mq_test::CAmqpClient;
using mq_test::WaitUntil;
using Tav::Ng::Synchronization::CFrameworkLock;

class BrokerTest : public mq_test::MQFixture {
protected:
    // A broker that cannot start (another program took one of its free
    // ports in the meantime) makes way for one on new ports.
    static void SetUpTestSuite() {
        for (int attempt = 0; attempt < 3 && !s_started; ++attempt) {
            delete s_broker;
            s_broker = new mq_test::CRabbitBroker();
            s_started = s_broker->Start();
            if (!s_started)
                s_failures += "\n--- attempt " + std::to_string(attempt + 1) + ":\n" + s_broker->OutputTail();
        }
    }
    static void TearDownTestSuite() {
        delete s_broker;
        s_broker = nullptr;
    }
    void SetUp() override {
        ASSERT_TRUE(s_started) << "the broker did not start:" << s_failures;
        MQFixture::SetUp();
        // The real broker link.
        mq::CMQLibrary::GetInstance().SetBackend(nullptr);
        m_savedOverrides = cfg::FrameworkTestOverrides();
        cfg::FrameworkTestOverrides().storeKind = cfg::cskMemoryInstance;
    }
    void TearDown() override {
        if (sender) {
            {
                CFrameworkLock lock;
                sender->Stop();
            }
            sender->WaitUntilStopped();
            CFrameworkLock lock;
            sender->UnregisterConfiguration();
        }
        sender.reset();
        cfg::FrameworkTestOverrides() = m_savedOverrides;
        MQFixture::TearDown();
    }
    // Starts a sender whose configuration names one destination on the broker.
    void StartSender(const std::string& output, const std::string& queue) {
        std::string key = std::string(CMQSender::kKey) + "\\d1";
        CFrameworkLock lock;
        store.MakeAbsoluteKey(key, cfg::CConfigurationStore::kScopeSystem);
        store.InsertLoaded(key, "name", cfg::CConfigurationValue(output));
        store.InsertLoaded(key, "remotequeue", cfg::CConfigurationValue(queue));
        store.InsertLoaded(key, "remoteaddress", cfg::CConfigurationValue(s_broker->Address()));
        sender = std::make_unique<CMQSender>(store, push, services);
        sender->Start();
    }
    CMQLoadbalanceGroup* Group(const std::string& output) { return sender->FindOutput(output)->GetGroups().at(0); }
    static mq::CMQMessage Message(const std::string& body) {
        mq::CMQMessage message = mq_test::MakeMessage(body);
        message.SetText(mq::PROPID_M_LABEL, "label of " + body);
        return message;
    }

    static mq_test::CRabbitBroker* s_broker;
    static bool s_started;
    static std::string s_failures;
    cfg::CConfigurationStore store;
    cfg::CPushService push{store};
    std::unique_ptr<CMQSender> sender;
    cfg::CFrameworkTestOverrides m_savedOverrides;
};

mq_test::CRabbitBroker* BrokerTest::s_broker = nullptr;
bool BrokerTest::s_started = false;
std::string BrokerTest::s_failures;

TEST_F(BrokerTest, MessagesSentWhileTheBrokerIsDownGoOnceItIsBackNoneLostNoneTwice) {
    const std::string queue = "talmo.orders";
    StartSender("orders", queue);
    std::vector<std::string> expected;
    for (int i = 0; i < 5; ++i) {
        expected.push_back("before-" + std::to_string(i));
        ASSERT_TRUE(sender->Send("orders", Message(expected.back())));
    }
    ASSERT_TRUE(WaitUntil([&] { return Group("orders")->GetSentCount() == 5; }));

    s_broker->Stop();
    for (int i = 0; i < 10; ++i) {
        expected.push_back("during-" + std::to_string(i));
        ASSERT_TRUE(sender->Send("orders", Message(expected.back())));
    }
    // The first of them failed: all ten wait for the retry.
    ASSERT_TRUE(WaitUntil([&] { return Group("orders")->IsRetryArmed() && Group("orders")->IsIdle(); }));
    EXPECT_EQ(Group("orders")->GetQueuedCount(), 10u);
    EXPECT_TRUE(mq::CMQAlarms::GetInstance().IsSendFailedRaised("orders", queue, s_broker->Address()));
    // Retries while it is down keep everything.
    Advance(3000);
    ASSERT_TRUE(WaitUntil([&] { return Group("orders")->IsRetryArmed() && Group("orders")->IsIdle(); }));
    EXPECT_EQ(Group("orders")->GetQueuedCount(), 10u);
    EXPECT_TRUE(mq::CMQAlarms::GetInstance().IsQueueNotOpenedRaised("orders", queue, s_broker->Address()));

    ASSERT_TRUE(s_broker->Start()) << s_broker->OutputTail();
    ASSERT_TRUE(WaitUntil(
        [&] {
            if (Group("orders")->IsRetryArmed()) Advance(3000);
            return Group("orders")->GetSentCount() == 15;
        },
        120));
    EXPECT_FALSE(mq::CMQAlarms::GetInstance().IsSendFailedRaised("orders", queue, s_broker->Address()));
    EXPECT_FALSE(mq::CMQAlarms::GetInstance().IsQueueNotOpenedRaised("orders", queue, s_broker->Address()));

    // The five sent before the restart were kept by the broker (a durable
    // queue, persistent messages); every message is there exactly once.
    CAmqpClient consumer(s_broker->Port());
    ASSERT_TRUE(consumer.IsOk());
    const std::vector<CAmqpClient::CMessage> messages = consumer.Drain(queue);
    std::multiset<std::string> bodies;
    std::set<std::string> ids;
    for (const CAmqpClient::CMessage& message : messages) {
        bodies.insert(message.body);
        ids.insert(message.messageId);
        EXPECT_EQ(message.deliveryMode, 2);
        EXPECT_EQ(message.label, "label of " + message.body);
        EXPECT_EQ(message.messageId.size(), 32u);
    }
    EXPECT_EQ(bodies, std::multiset<std::string>(expected.begin(), expected.end()));
    EXPECT_EQ(ids.size(), 15u);
    // The queue is durable: declaring it otherwise is refused.
    EXPECT_FALSE(CAmqpClient(s_broker->Port()).Declare(queue, false));
}

// (One case for the destination's own operations: each case of this program
// may start a broker of its own when the tests run sharded.)
TEST_F(BrokerTest, ADestinationReadsTheCountIsRefusedAWrongLogonAndFailsWithoutABroker) {
    const std::string queue = "talmo.counted";
    StartSender("counted", queue);
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(sender->Send("counted", Message("m" + std::to_string(i))));
    ASSERT_TRUE(WaitUntil([&] { return Group("counted")->GetSentCount() == 4; }));

    mq::CMQDestination destination("counted", queue, s_broker->Address());
    EXPECT_EQ(destination.GetMessageCount(), -1);  // not open
    ASSERT_EQ(destination.Open(), mq::MQ_OK);
    EXPECT_EQ(destination.GetMessageCount(), 4);
    CAmqpClient(s_broker->Port()).Drain(queue);
    EXPECT_EQ(destination.GetMessageCount(), 0);

    // The logon comes from the framework parameters.
    CTav* tav = CTav::GetInstance();
    tav->SetStartupParameter("mqpassword", "not-the-password");
    mq::CMQDestination secured("secured", "talmo.secured", s_broker->Address());
    EXPECT_EQ(secured.Open(), mq::MQ_ERROR_ACCESS_DENIED);
    EXPECT_TRUE(mq::CMQAlarms::GetInstance().IsQueueNotOpenedRaised("secured", "talmo.secured", s_broker->Address()));
    tav->SetStartupParameter("mqpassword", "guest");
    EXPECT_EQ(secured.Open(), mq::MQ_OK);
    EXPECT_FALSE(mq::CMQAlarms::GetInstance().IsQueueNotOpenedRaised("secured", "talmo.secured", s_broker->Address()));

    // Nothing listening at the address.
    const std::string address = "127.0.0.1:" + std::to_string(mq_test::FreeLoopbackPort());
    mq::CMQDestination nowhere("nowhere", "q", address);
    EXPECT_EQ(nowhere.Open(), mq::MQ_ERROR_SERVICE_NOT_AVAILABLE);
    std::string error;
    EXPECT_FALSE(nowhere.Send(Message("m"), error));
    EXPECT_EQ(error.rfind("MQ: Unable to send message, MQ:DIRECT=TCP:" + address + "\\Private$\\q is not open", 0), 0u)
        << error;
}

}  // namespace
