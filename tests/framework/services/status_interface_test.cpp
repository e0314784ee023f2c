// The status-message interface against a small agent on a free loopback
// port: logon, the cache sent after every connection, repeats suppressed,
// unattended reports aggregated over 30 s on a fake clock, the agent's
// requests, and the stop.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "framework/connections/tcp/AsyncTcp64.h"
#include "framework/core/startup/Tav.h"
#include "framework/core/sync/Synchronization.h"
#include "framework/core/threads/ThreadPool.h"
#include "framework/core/timers/TimerClock.h"
#include "framework/core/timers/Timers.h"
#include "framework/services/status/FcrPacket.h"
#include "framework/services/status/StatusMessageInterface.h"
#include "tests/framework/services/StatusAgent.h"

// This file's names, apart from those of the files compiled in its batch.
namespace status_interface_test {

namespace {

using Tav::Ng::Fcr::CFcrPacket;
using Tav::Ng::Fcr::CStatusMessageInterface;

bool Eventually(const std::function<bool()>& condition, int timeoutMs = 20000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < end) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return condition();
}

CStatusMessage Report(int32_t code, int32_t type, const char* subject) {
    CStatusMessage message(code, type);
    message.AddStringField(1, subject);
    return message;
}

// "type/code/status type/repeat count" of a packet the agent received.
std::string Describe(const statustest::AgentPacket& received) {
    CFcrPacket packet;
    if (!packet.Decode(reinterpret_cast<const uint8_t*>(received.bytes.data()),
                       static_cast<uint32_t>(received.bytes.size())))
        return "(undecodable)";
    if (packet.m_type == CFcrPacket::ptLogon) return "logon";
    const CFcrPacket::TStatus& status = packet.m_hasStatusV5 ? packet.m_statusV5 : packet.m_statusV4;
    return std::to_string(packet.m_type) + "/" + std::to_string(status.message.GetStatusNumber()) + "/" +
           CStatusMessage::GetStatusTypeName(status.message.GetStatusType()) + "/" + std::to_string(status.repeatCount);
}

class StatusInterface : public ::testing::Test {
protected:
    void SetUp() override {
        m_savedOption = CTav::GetOptions().m_bStatusMessages;
        CTav::GetOptions().m_bStatusMessages = true;
        m_pool.Start();
        ASSERT_TRUE(m_timers.Init());
        ASSERT_TRUE(
            m_engine.Init(Tav::Ng::Synchronization::CSynchronization::GetFrameworkMutex(), 0, 2, true, false, nullptr));
        Tav::Ng::Fcr::CStatusEnvironment environment;
        environment.engine = &m_engine;
        environment.timers = &m_timers;
        environment.clock = &m_clock;
        environment.lock = Tav::Ng::Synchronization::CSynchronization::GetFrameworkMutex();
        m_status = std::make_unique<CStatusMessageInterface>(environment);
        m_settings.process = 174;
        m_settings.instance = 3;
        m_settings.port = m_agent.Port();
        m_settings.applicationName = "talmo-test";
    }
    void TearDown() override {
        m_status.reset();
        m_timers.RequestStop();
        m_engine.Shutdown();
        m_engine.WaitForShutdown();
        m_pool.Shutdown();
        CTav::GetOptions().m_bStatusMessages = m_savedOption;
    }

    // Started and logged on.
    void StartAndLogOn() {
        ASSERT_TRUE(m_status->Init(m_settings));
        ASSERT_TRUE(m_agent.WaitForPackets(1));
        ASSERT_TRUE(Eventually([&] { return m_status->IsConnected(); }));
    }
    void Post(const CStatusMessage& message) {
        EXPECT_EQ(m_status->PostStatusMessage(message, nullptr, 0, -1, 0, 1), 1);
    }
    // The update thread and the timer thread have done what is due.
    void Settle() { ASSERT_TRUE(m_clock.WaitUntilIdle(2)); }
    void AdvanceSeconds(uint64_t seconds) {
        m_clock.Advance(seconds * 1000);
        Settle();
    }
    // Every packet up to and including an Info report posted now: what was
    // sent before it is all there.
    // Markers of earlier calls are left out, so that a marker already last
    // cannot be taken for this one.
    std::vector<std::string> SentSoFar() {
        static const std::string kMarker = "2/9999/Info/0";
        const auto markers = [&] {
            size_t count = 0;
            for (const auto& packet : m_agent.Packets()) count += Describe(packet) == kMarker ? 1 : 0;
            return count;
        };
        const size_t before = markers();
        Post(Report(9999, stInfo, "marker"));
        EXPECT_TRUE(Eventually([&] { return markers() == before + 1; })) << before;
        std::vector<std::string> out;
        for (const auto& packet : m_agent.Packets())
            if (Describe(packet) != kMarker) out.push_back(Describe(packet));
        return out;
    }

    bool m_savedOption = true;
    Tav::Ng::CFakeTimerClock m_clock;
    Tav::Ng::CThreadPool m_pool;
    Tav::Ng::Timers::CTimers m_timers{m_clock, &m_pool};
    Tav::Ng::Connections::CAsyncTcp64 m_engine;
    statustest::StatusAgent m_agent;
    CStatusMessageInterface::CSettings m_settings;
    std::unique_ptr<CStatusMessageInterface> m_status;
};

}  // namespace

TEST_F(StatusInterface, LogsOnAndSendsOnePacketPerCachedSubjectAfterEveryConnection) {
    StartAndLogOn();
    CFcrPacket logon;
    const std::string first = m_agent.Packets()[0].bytes;
    ASSERT_TRUE(logon.Decode(reinterpret_cast<const uint8_t*>(first.data()), static_cast<uint32_t>(first.size())));
    EXPECT_EQ(logon.m_type, 1u);
    ASSERT_TRUE(logon.m_hasLogon);
    char host[256] = {};
    ::gethostname(host, sizeof host - 1);
    EXPECT_EQ(logon.m_logon.computerName, std::string(host).substr(0, 39));
    EXPECT_EQ(logon.m_logon.process, 174);
    EXPECT_EQ(logon.m_logon.instance, 3);
    EXPECT_EQ(logon.m_logon.option1, 0xFF);
    EXPECT_EQ(logon.m_logon.option2, 0xFF);
    EXPECT_EQ(logon.m_applicationName, "talmo-test");

    Post(Report(100, stError, "a"));
    Post(Report(200, stUnattended, "b"));
    Post(Report(300, stOk, "c"));
    EXPECT_EQ(SentSoFar(), (std::vector<std::string>{"logon", "2/100/Error/0", "2/200/Unattended/0", "2/300/Ok/0"}));
    // Info never enters the cache.
    EXPECT_EQ(m_status->GetCacheSize(), 3u);
    // A sent report carries both status elements and the application's name.
    CFcrPacket sent;
    const std::string bytes = m_agent.Packets()[1].bytes;
    ASSERT_TRUE(sent.Decode(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<uint32_t>(bytes.size())));
    EXPECT_TRUE(sent.m_hasStatusV4 && sent.m_hasStatusV5 && sent.m_hasApplicationName);
    EXPECT_EQ(sent.m_statusV5.process, 174);
    EXPECT_EQ(sent.m_statusV5.instance, 3);
    EXPECT_EQ(sent.m_statusV5.origin, std::string(host).substr(0, 39));
    EXPECT_EQ(sent.m_statusV5.message.GetText(1), "a");

    // The agent drops the link; 30 s later the interface connects again,
    // logs on and sends its cache, one packet per entry.
    m_agent.DropConnection();
    ASSERT_TRUE(Eventually([&] { return !m_status->IsConnected(); }));
    AdvanceSeconds(30);
    ASSERT_TRUE(m_agent.WaitForConnections(2));
    ASSERT_TRUE(m_agent.WaitForPackets(9));
    std::vector<std::string> second;
    for (const auto& packet : m_agent.Packets())
        if (packet.connection == 2) second.push_back(Describe(packet));
    ASSERT_EQ(second.size(), 4u);
    EXPECT_EQ(second[0], "logon");
    std::sort(second.begin() + 1, second.end());
    EXPECT_EQ(second, (std::vector<std::string>{"logon", "2/100/Error/0", "2/200/Unattended/0", "2/300/Ok/0"}));
}

TEST_F(StatusInterface, RepeatedOkAndErrorReportsAreSentOnceAndOkReplacesTheError) {
    StartAndLogOn();
    Post(Report(100, stError, "disk"));
    Post(Report(100, stError, "disk"));
    Post(Report(100, stError, "other disk"));  // another subject
    Post(Report(100, stOk, "disk"));
    Post(Report(100, stOk, "disk"));
    EXPECT_EQ(SentSoFar(), (std::vector<std::string>{"logon", "2/100/Error/0", "2/100/Error/0", "2/100/Ok/0"}));
    EXPECT_EQ(m_status->GetCacheSize(), 2u);
    // With no-merge, the same report goes out again.
    EXPECT_EQ(m_status->PostStatusMessage(Report(100, stOk, "disk"), nullptr, 0, -1, 1, 1), 1);
    EXPECT_EQ(SentSoFar().back(), "2/100/Ok/0");
}

TEST_F(StatusInterface, UnattendedRepeatsAreCountedAndSentOnce30SecondsLater) {
    StartAndLogOn();
    const CStatusMessage overload = Report(200, stUnattended, "queue");
    Post(overload);
    Settle();
    AdvanceSeconds(5);
    Post(overload);
    Settle();
    AdvanceSeconds(5);
    Post(overload);
    Settle();
    EXPECT_EQ(SentSoFar(), (std::vector<std::string>{"logon", "2/200/Unattended/0"}));
    int32_t repeats = -1;
    ASSERT_TRUE(m_status->GetCachedRepeatCount(overload, repeats));
    EXPECT_EQ(repeats, 2);

    // The sweep runs after 3 s without a report: at 30 s after the first
    // send nothing goes yet; at its next run, one packet with the count, and
    // the entry is gone.
    AdvanceSeconds(20);
    EXPECT_TRUE(m_status->GetCachedRepeatCount(overload, repeats));
    EXPECT_EQ(m_agent.Count(), 3u);  // logon, the report, the marker
    AdvanceSeconds(3);
    ASSERT_TRUE(m_agent.WaitForPackets(4));
    EXPECT_EQ(Describe(m_agent.Packets()[3]), "2/200/Unattended/2");
    EXPECT_FALSE(m_status->GetCachedRepeatCount(overload, repeats));

    // Reported once and not again: dropped 30 s after its send, no second packet.
    const size_t before = m_agent.Count();
    Post(overload);
    Settle();
    ASSERT_TRUE(m_agent.WaitForPackets(before + 1));
    EXPECT_EQ(Describe(m_agent.Packets()[before]), "2/200/Unattended/0");
    EXPECT_TRUE(m_status->GetCachedRepeatCount(overload, repeats));
    AdvanceSeconds(31);
    EXPECT_FALSE(m_status->GetCachedRepeatCount(overload, repeats));
    SentSoFar();
    EXPECT_EQ(m_agent.Count(), before + 2);  // the report and the marker only
}

TEST_F(StatusInterface, ClearAllTurnsTheOriginsErrorsIntoOkReports) {
    StartAndLogOn();
    Post(Report(100, stError, "a"));
    Post(Report(101, stError, "b"));
    Post(Report(102, stUnattended, "c"));
    Post(CStatusMessage(999, stClearAll));
    Settle();
    const std::vector<std::string> sent = SentSoFar();
    ASSERT_EQ(sent.size(), 7u);
    EXPECT_EQ(std::vector<std::string>(sent.begin(), sent.begin() + 5),
              (std::vector<std::string>{"logon", "2/100/Error/0", "2/101/Error/0", "2/102/Unattended/0",
                                        "2/999/ClearAll/0"}));
    std::vector<std::string> oks(sent.begin() + 5, sent.end());
    std::sort(oks.begin(), oks.end());
    EXPECT_EQ(oks, (std::vector<std::string>{"2/100/Ok/0", "2/101/Ok/0"}));
    // The two Ok reports, the unattended one and the ClearAll itself.
    EXPECT_EQ(m_status->GetCacheSize(), 4u);
}

namespace {

struct Requests {
    std::mutex lock;
    std::vector<std::string> seen;
    static void OnClear(void* context, uint32_t, const CStatusMessage& message) {
        auto* self = static_cast<Requests*>(context);
        std::lock_guard<std::mutex> guard(self->lock);
        self->seen.push_back("clear " + std::to_string(message.GetStatusNumber()) + " " +
                             CStatusMessage::GetStatusTypeName(message.GetStatusType()));
    }
    static void OnPacket(void* context, const CFcrPacket& packet) {
        auto* self = static_cast<Requests*>(context);
        std::lock_guard<std::mutex> guard(self->lock);
        self->seen.push_back("request " + std::to_string(packet.m_type));
    }
    std::vector<std::string> Seen() {
        std::lock_guard<std::mutex> guard(lock);
        return seen;
    }
};

std::string Be32(uint32_t v) { return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; }

}  // namespace

TEST_F(StatusInterface, TheAgentClearsReportsAsksForTheCacheAndMakesRequests) {
    Requests requests;
    m_settings.clearCallback = &Requests::OnClear;
    m_settings.packetCallback = &Requests::OnPacket;
    m_settings.clearUserData = &requests;
    StartAndLogOn();
    Post(Report(100, stError, "a"));
    Post(Report(200, stUnattended, "b"));
    Post(Report(300, stOk, "c"));
    ASSERT_EQ(SentSoFar().size(), 4u);

    // Type 9: every cached error and unattended report again, as type 10
    // with only the version-5 element.
    size_t before = m_agent.Count();
    ASSERT_TRUE(m_agent.Send(std::string(1, '\x09')));
    ASSERT_TRUE(m_agent.WaitForPackets(before + 2));
    std::vector<std::string> again;
    for (size_t i = before; i < before + 2; ++i) {
        CFcrPacket packet;
        const std::string bytes = m_agent.Packets()[i].bytes;
        ASSERT_TRUE(packet.Decode(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<uint32_t>(bytes.size())));
        EXPECT_FALSE(packet.m_hasStatusV4);
        again.push_back(Describe(m_agent.Packets()[i]));
    }
    std::sort(again.begin(), again.end());
    EXPECT_EQ(again, (std::vector<std::string>{"10/100/Error/0", "10/200/Unattended/0"}));

    // Type 3: the agent clears the error; it becomes an Ok report, is sent,
    // and the clear callback hears of it.
    CFcrPacket clear;
    clear.m_type = CFcrPacket::ptClear;
    clear.m_hasStatusV5 = true;
    clear.m_statusV5.message = Report(100, stError, "a");
    char host[256] = {};
    ::gethostname(host, sizeof host - 1);
    clear.m_statusV5.origin = host;
    clear.m_statusV5.process = 174;
    clear.m_statusV5.instance = 3;
    std::string bytes(0x8000, '\0');
    uint32_t length = 0;
    ASSERT_TRUE(clear.Encode(reinterpret_cast<uint8_t*>(bytes.data()), 0x8000, length));
    bytes.resize(length);
    ASSERT_TRUE(m_agent.Send(bytes));
    ASSERT_TRUE(Eventually([&] { return !requests.Seen().empty(); }));
    Settle();
    EXPECT_EQ(SentSoFar().back(), "2/100/Ok/0");

    // General requests reach the packet callback for the actions and message
    // types that are supported.
    m_agent.Send("\x04" + std::string("\x08\x00\x05\x02", 4) + Be32(0));
    m_agent.Send("\x04" + std::string("\x08\x00\x05\x05", 4) + Be32(0));
    m_agent.Send("\x06" + std::string("\x13\x00\x35\x01", 4) + std::string(52, '\0'));
    m_agent.Send("\x06" + std::string("\x13\x00\x35\x03", 4) + std::string(52, '\0'));
    m_agent.Send("\x07");
    m_agent.Send(std::string("\x0B", 1));
    // Requests arrive in order on the one link: an answered type-9 request
    // after them shows they were all handled.
    before = m_agent.Count();
    ASSERT_TRUE(m_agent.Send(std::string(1, '\x09')));
    ASSERT_TRUE(m_agent.WaitForPackets(before + 1));
    EXPECT_EQ(requests.Seen(), (std::vector<std::string>{"clear 100 Ok", "request 4", "request 6"}));
}

TEST_F(StatusInterface, WithoutAProcessNumberItReportsAnErrorAndStaysOff) {
    m_settings.process = 0;
    EXPECT_FALSE(m_status->Init(m_settings));
    EXPECT_FALSE(m_status->IsInitialised());
    EXPECT_EQ(m_status->PostStatusMessage(Report(1, stError, "x"), nullptr, 0, -1, 0, 1), 0);
    EXPECT_FALSE(m_agent.WaitForConnections(1, 200));
}

TEST_F(StatusInterface, SwitchedOffAPostReturnsOneAndNothingIsQueued) {
    StartAndLogOn();
    CTav::GetOptions().m_bStatusMessages = false;
    EXPECT_EQ(m_status->PostStatusMessage(Report(1, stError, "x"), nullptr, 0, -1, 0, 1), 1);
    CTav::GetOptions().m_bStatusMessages = true;
    EXPECT_EQ(SentSoFar(), (std::vector<std::string>{"logon"}));
    EXPECT_EQ(m_status->GetCacheSize(), 0u);
}

TEST_F(StatusInterface, StopEndsTheUpdateThreadWhileTheLockIsHeldElsewhereAndInitStartsAgain) {
    StartAndLogOn();
    {
        // The update thread cannot take the lock for this report; the stop
        // still ends it.
        Tav::Ng::Synchronization::CFrameworkLock held;
        Post(Report(1, stError, "x"));
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        m_status->Stop();
        EXPECT_FALSE(m_status->IsInitialised());
    }
    EXPECT_EQ(m_status->PostStatusMessage(Report(2, stError, "y"), nullptr, 0, -1, 0, 1), 0);
    ASSERT_TRUE(m_status->Init(m_settings));
    ASSERT_TRUE(m_agent.WaitForConnections(2));
    // Logged on again before the next report.
    ASSERT_TRUE(Eventually([&] {
        for (const auto& packet : m_agent.Packets())
            if (packet.connection == 2 && Describe(packet) == "logon") return m_status->IsConnected();
        return false;
    }));
    Post(Report(3, stError, "z"));
    EXPECT_EQ(SentSoFar().back(), "2/3/Error/0");
}

}  // namespace status_interface_test
