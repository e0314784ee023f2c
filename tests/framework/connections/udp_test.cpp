// The UDP listener, its entry points, system references and status messages.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "TestPeers.h"
#include "framework/connections/SystemReferences.h"
#include "framework/connections/Udp.h"
#include "framework/core/startup/ModuleHooks.h"
#include "framework/core/startup/SystemReferences.h"

#include "framework/core/threads/ThreadPool.h"

// This file's names, apart from those of the files compiled in its batch.
namespace udp_test {

namespace {

using namespace Tav::Ng::Connections::Udp;

// Listeners run on the framework's thread pool, which the framework start
// starts and its shut-down stops; the tests do the same around them.
class ThreadPoolEnvironment : public ::testing::Environment {
public:
    void SetUp() override { Tav::Ng::CThreadPool::GetInstance().Start(); }
    void TearDown() override { Tav::Ng::CThreadPool::GetInstance().Shutdown(); }
};
const auto* const g_pool = ::testing::AddGlobalTestEnvironment(new ThreadPoolEnvironment);

// ------------------------------------------------------- status messages

TEST(StatusMessage, FieldsInOrderFirstValueKeptTextsCut) {
    CStatusMessage message(1750, stUnattended);
    message.AddInt32Field(30, 3);
    message.AddInt32Field(10, 1);
    message.AddInt32Field(20, 2);
    message.AddInt32Field(10, 99);  // the first value stays
    ASSERT_EQ(message.GetFields().size(), 3u);
    EXPECT_EQ(message.GetFields()[0].m_dwFieldId, 10u);
    EXPECT_EQ(message.GetFields()[1].m_dwFieldId, 20u);
    EXPECT_EQ(message.GetFields()[2].m_dwFieldId, 30u);
    EXPECT_EQ(message.GetNumber(10), 1);

    message.AddTextField(40, std::string(2000, 'x').c_str());
    EXPECT_EQ(message.GetText(40).size(), 1749u);
    EXPECT_EQ(message.GetFields().back().m_dwSize, 1750u);
    message.AddUInt16Field(50, 65000);
    EXPECT_EQ(message.GetNumber(50), 65000);
    EXPECT_EQ(message.GetFields().back().m_flag, 1);

    message.Clear();
    EXPECT_EQ(message.GetStatusNumber(), 1750);
    EXPECT_EQ(message.GetStatusType(), stUnattended);
    EXPECT_TRUE(message.GetFields().empty());
    CStatusMessage plain;
    plain.SetStatusNumber(5);
    plain.SetStatusType(stError);
    plain.Clear();
    EXPECT_EQ(plain.GetStatusNumber(), -1);
    EXPECT_EQ(plain.GetStatusType(), stOk);
}

// Watches posted status messages.
struct Watcher {
    Watcher() { CStatusMessageInterface::SetObserver(&Watcher::OnStatus, this); }
    ~Watcher() { CStatusMessageInterface::SetObserver(nullptr, nullptr); }
    static void OnStatus(const CStatusMessage& message, void* context) {
        auto* w = static_cast<Watcher*>(context);
        std::lock_guard<std::mutex> guard(w->lock);
        w->statuses.push_back({message.GetStatusNumber(), message.GetStatusType(), message.GetText(1043),
                               static_cast<int>(message.GetNumber(1046))});
    }
    struct Status {
        int32_t number;
        int32_t type;
        std::string text;
        int port;
    };
    std::mutex lock;
    std::vector<Status> statuses;
};

// Status messages of the framework's reference table.
class CRecordingPoster final : public Tav::Ng::Startup::IStatusPoster {
public:
    void PostStatusMessage(uint32_t statusType, uint32_t code, uint32_t, const std::string& text) override {
        posts.push_back({static_cast<int32_t>(code), static_cast<int32_t>(statusType), text, 0});
    }
    std::vector<Watcher::Status> posts;
};

struct CReferenced final : CTav::CSystemReferences::IReferenced {};

TEST(SystemReferences, IdsLookUpAndStaleIdsFindNothing) {
    CRecordingPoster poster;
    Tav::Ng::Startup::CModuleHooks::GetInstance().SetStatusPoster(&poster);
    CTav::CSystemReferences& references = CTav::CSystemReferences::GetInstance();
    CReferenced object;
    const uint32_t id = references.Add(&object);
    EXPECT_GE(id, 2u);
    EXPECT_EQ(references.Find(id), &object);
    EXPECT_TRUE(references.Release(id));
    EXPECT_EQ(references.Find(id), nullptr);
    EXPECT_FALSE(references.Release(id));
    const uint32_t next = references.Add(&object);
    EXPECT_NE(next, id);
    EXPECT_TRUE(references.Release(next));
    Tav::Ng::Startup::CModuleHooks::GetInstance().SetStatusPoster(nullptr);
    ASSERT_EQ(poster.posts.size(), 1u);
    EXPECT_EQ(poster.posts[0].number, 1750);
    EXPECT_EQ(poster.posts[0].type, stUnattended);
    EXPECT_EQ(poster.posts[0].text, "The application tried to destroy system reference " + std::to_string(id) +
                                        " more than once (program logic error)");
}

// ------------------------------------------------------------- listeners

class Recorder : public IUdp {
public:
    void OnUdpOpened(uint32_t id, uintptr_t, const char* address, uint16_t port) override {
        std::lock_guard<std::mutex> guard(m_lock);
        opened.push_back({id, address, port});
        m_changed.notify_all();
    }
    void OnUdpError(uint32_t, uintptr_t, const TUdpError& error) override {
        std::lock_guard<std::mutex> guard(m_lock);
        errors.push_back(error.m_text);
        m_changed.notify_all();
    }
    void OnUdpData(uint32_t, uintptr_t, const sockaddr_in& from, const void* data, uint32_t length) override {
        std::lock_guard<std::mutex> guard(m_lock);
        datagrams.push_back(std::string(static_cast<const char*>(data), length));
        senders.push_back(from);
        m_changed.notify_all();
    }
    bool Wait(const std::function<bool()>& done) {
        std::unique_lock<std::mutex> guard(m_lock);
        return m_changed.wait_for(guard, std::chrono::seconds(10), done);
    }
    struct Opened {
        uint32_t id;
        std::string address;
        uint16_t port;
    };
    std::vector<Opened> opened;
    std::vector<std::string> errors;
    std::vector<std::string> datagrams;
    std::vector<sockaddr_in> senders;
    std::mutex m_lock;
    std::condition_variable m_changed;
};

class UdpListener : public ::testing::Test {
protected:
    void TearDown() override {
        Close(first);
        Close(second);
        EXPECT_TRUE(CUdp::GetInstance().WaitUntilEmpty(10000));
    }
    Recorder recorder;
    uint32_t first = 0, second = 0;
    const uint32_t loopback = htonl(INADDR_LOOPBACK);
};

TEST_F(UdpListener, OpensOnTheCounterPortExchangesDatagramsAndCloses) {
    CUdpListener::SetPortCounter(40000);
    ASSERT_NE(Open(17, 7, &recorder, &first, 0, loopback, 0), nullptr);
    ASSERT_NE(Open(17, 8, &recorder, &second, 0, loopback, 0), nullptr);
    ASSERT_TRUE(recorder.Wait([&] { return recorder.opened.size() == 2; }));
    EXPECT_EQ(recorder.opened[0].address, "127.0.0.1");
    EXPECT_EQ(recorder.opened[0].port, 40001);
    EXPECT_EQ(recorder.opened[1].port, 40002);

    CError error;
    ASSERT_TRUE(SendTo(first, "127.0.0.1", 40002, "hello", 5, error)) << error.text;
    ASSERT_TRUE(recorder.Wait([&] { return recorder.datagrams.size() == 1; }));
    EXPECT_EQ(recorder.datagrams[0], "hello");
    EXPECT_EQ(ntohs(recorder.senders[0].sin_port), 40001);

    // Bad addresses, "300.1.1.1" among them, are refused with the text.
    for (const char* bad : {"localhost", "300.1.1.1", "1.2.3"}) {
        EXPECT_FALSE(SendTo(first, bad, 40002, "x", 1, error));
        EXPECT_EQ(error.code, -1);
        EXPECT_EQ(error.text, std::string("Could not convert [") + bad + "] to a valid ip-address");
    }
    uint32_t closed = first;
    Close(first);
    EXPECT_EQ(first, 0u);
    EXPECT_FALSE(SendTo(closed, "127.0.0.1", 40002, "x", 1, error));
    EXPECT_EQ(CTav::CSystemReferences::GetInstance().Find(closed), nullptr);
}

TEST_F(UdpListener, TakenPortsAreSkippedAndTheCounterWraps) {
    // The counter's next port is held by another socket.
    platform::net::UdpSocket holder;
    int socketError = 0;
    ASSERT_TRUE(holder.Open(17, &socketError));
    ASSERT_TRUE(holder.Bind(loopback, 65535, &socketError));
    CUdpListener::SetPortCounter(65534);
    ASSERT_NE(Open(17, 0, &recorder, &first, 0, loopback, 0), nullptr);
    ASSERT_TRUE(recorder.Wait([&] { return recorder.opened.size() == 1; }));
    EXPECT_EQ(recorder.opened[0].port, 10000);
    CUdpListener::SetPortCounter(65535);
    EXPECT_EQ(CUdpListener::NextPort(), 10000);
}

TEST_F(UdpListener, FailedBindIsReportedAndRetriedUntilClosed) {
    Tav::Ng::Connections::Udp::CUdpListener::SetRetryWaitMs(20);
    Watcher watcher;
    platform::net::UdpSocket holder;
    int socketError = 0;
    ASSERT_TRUE(holder.Open(17, &socketError));
    ASSERT_TRUE(holder.Bind(loopback, 0, &socketError));
    sockaddr_in taken{};
    ASSERT_TRUE(holder.GetLocalAddress(taken, &socketError));
    ASSERT_NE(Open(17, 0, &recorder, &first, ntohs(taken.sin_port), loopback, 0), nullptr);
    ASSERT_TRUE(recorder.Wait([&] { return recorder.errors.size() >= 2; }));
    EXPECT_EQ(recorder.errors[0], "Could not bind socket to adapter [WSAerror:" + std::to_string(EADDRINUSE));
    {
        std::lock_guard<std::mutex> guard(watcher.lock);
        ASSERT_FALSE(watcher.statuses.empty());
        EXPECT_EQ(watcher.statuses[0].number, 1193);
        EXPECT_EQ(watcher.statuses[0].type, stUnattended);
        EXPECT_EQ(watcher.statuses[0].port, ntohs(taken.sin_port));
    }
    // Once the port is free the listener gets it.
    holder.Close();
    ASSERT_TRUE(recorder.Wait([&] { return recorder.opened.size() == 1; }));
    Tav::Ng::Connections::Udp::CUdpListener::SetRetryWaitMs(5000);
}

TEST_F(UdpListener, LargestDatagramArrivesWhole) {
    CUdpListener::SetPortCounter(41000);
    ASSERT_NE(Open(17, 0, &recorder, &first, 0, loopback, 0), nullptr);
    ASSERT_TRUE(recorder.Wait([&] { return recorder.opened.size() == 1; }));
    const uint16_t port = recorder.opened[0].port;
    platform::net::UdpSocket sender;
    int socketError = 0;
    ASSERT_TRUE(sender.Open(17, &socketError));
    int actual = 0;
    sender.SetSendBufferSize(1 << 18, actual, &socketError);
    // Loopback carries datagrams up to 65507 bytes: the listener's buffer
    // takes them whole, so the largest one comes through.
    const std::string largest(65507, 'L');
    ASSERT_TRUE(sender.SendTo(largest.data(), largest.size(), loopback, port, &socketError)) << socketError;
    ASSERT_TRUE(sender.SendTo("after", 5, loopback, port, &socketError));
    ASSERT_TRUE(recorder.Wait([&] { return recorder.datagrams.size() == 2; }));
    EXPECT_EQ(recorder.datagrams[0].size(), largest.size());
    EXPECT_EQ(recorder.datagrams[1], "after");
}

TEST_F(UdpListener, ExitOfTheModuleStopsEveryListener) {
    ASSERT_NE(Open(17, 0, &recorder, &first, 0, loopback, 0), nullptr);
    ASSERT_NE(Open(17, 0, &recorder, &second, 0, loopback, 0), nullptr);
    ASSERT_TRUE(recorder.Wait([&] { return recorder.opened.size() == 2; }));
    EXPECT_EQ(CUdp::GetInstance().GetCount(), 2);
    CUdp::GetInstance().Exit();
    EXPECT_TRUE(CUdp::GetInstance().WaitUntilEmpty(10000));
    EXPECT_TRUE(CUdp::GetInstance().Init());
    // The listeners are gone, and their references with them: the ids find
    // nothing and closing them only clears them.
    EXPECT_EQ(CTav::CSystemReferences::GetInstance().Find(first), nullptr);
    EXPECT_EQ(CTav::CSystemReferences::GetInstance().Find(second), nullptr);
    CError error;
    EXPECT_FALSE(SendTo(first, "127.0.0.1", 9, "x", 1, error));
}

}  // namespace

}  // namespace udp_test
