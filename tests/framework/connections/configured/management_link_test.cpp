// Storage lines forwarded to a management link: a configured link end with
// the management-server connection, a configured server end that receives
// and decodes its messages, the linger timers on fake time.
#include <gtest/gtest.h>

#include <deque>

#include "configured_support.h"
#include "framework/connections/configured/ManagementServerConnection.h"

// This file's names, apart from those of the files compiled in its batch.
namespace management_link_test {

namespace {

using namespace configured;
using Tav::Ng::Connections::CManagementLinkCounters;
using Tav::Ng::Connections::CManagementServerConnection;
using Tav::Ng::Connections::CManagementServerConnectionMessage;
using Tav::Ng::Connections::CManagementServerServices;
using Tav::Ng::Connections::MaskSecrets;

constexpr const char* kServers = "Connections\\tcp\\Server\\";
constexpr const char* kLinks = "Connections\\tcp\\links\\";

// `more` is for keys beyond the three set here, such as FlowControl. It is inserted, not assigned,
// so it is no way to change one of the three.
Values Endpoint(uint16_t port, Values more = {}) {
    Values values{{"Name", "mgmt"}, {"PortNr", std::to_string(port)}, {"Address", "127.0.0.1"}};
    values.insert(more.begin(), more.end());
    return values;
}

// A plain copy of a decoded message, which tests can compare without the framework lock. lines[i]
// and starts[i] come from the same element.
struct Received {
    int32_t storageType = 0;
    std::vector<std::string> lines;
    std::vector<std::string> starts;
    bool flowControlInfo = false;
    uint32_t dropped = 0;
    std::string computer;
};

Received Decode(const std::string& bytes) {
    // Declared before the message, so the lock is still held when the message is destroyed.
    CFrameworkLock lock;
    CManagementServerConnectionMessage message;
    Received out;
    // EXPECT, because ASSERT cannot be used in a function that returns a value. After a failed
    // decode the fields are still read, but the test is already marked as failed.
    EXPECT_TRUE(message.Decode(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<uint32_t>(bytes.size())))
        << message.GetErrorText();
    out.storageType = message.m_storageInformation.m_storageType.GetRaw();
    for (int32_t i = 0; i < message.m_storageData.GetCount(); ++i) {
        const auto& element = message.m_storageData[i];
        // Built from pointer and length, so the data needs no terminator and may contain zero
        // bytes.
        out.lines.emplace_back(reinterpret_cast<const char*>(element.m_data.GetData()), element.m_data.GetLength());
        out.starts.push_back(element.m_startOfLine.Get());
    }
    out.flowControlInfo = message.m_flowControlInfo.IsPresent();
    // Read whether or not the element is present, so a zero means something only together with
    // flowControlInfo.
    out.dropped = message.m_flowControlInfo.m_dropped.Get();
    out.computer = message.m_sourceInformation.m_computerName.Get();
    return out;
}

class ManagementLink : public ::testing::Test {
protected:
    void SetUp() override {
        pool.Start();
        ASSERT_TRUE(timers.Init());
        ASSERT_TRUE(
            engine.Init(Tav::Ng::Synchronization::CSynchronization::GetFrameworkMutex(), 0, 2, false, false, nullptr));
    }
    void TearDown() override {
        // The sender holds pointers to a link's connections and to the timers, so it stops before
        // they go. It is null when a test ended before NewSender. The flow-control test has
        // already called Exit, so a second call must do no harm.
        if (sender) sender->Exit();
        for (auto& end : ends) end.reset();
        engine.Shutdown();
        engine.WaitForShutdown();
        timers.RequestStop();
        pool.Shutdown();
    }
    CEnd& NewEnd() {
        ends.push_back(std::make_unique<CEnd>(timers, engine));
        return *ends.back();
    }
    void Advance(uint64_t ms) {
        // Work already due finishes first and arms its timers from the old time. The second wait
        // lets whatever the step set off run before the test looks.
        ASSERT_TRUE(clock.WaitUntilIdle());
        clock.Advance(ms);
        ASSERT_TRUE(clock.WaitUntilIdle());
    }
    // A link end whose management connection forwards over "mgmt".
    CManagementServerConnection& NewSender(uint16_t port, bool allowPlainLoopback, Values more = {}) {
        CEnd& link = NewEnd();
        link.Set(std::string(kLinks) + "l", Endpoint(port, std::move(more)));
        EXPECT_TRUE(link.Connections().Start());
        CManagementServerServices services;
        services.connections = &link.Connections();
        services.timers = &timers;
        services.clock = &clock;
        // No connection counts as TLS here, so allowPlainLoopback alone decides whether lines may
        // leave.
        services.isTls = [](uint32_t) { return false; };
        services.allowPlainLoopback = allowPlainLoopback;
        services.computerName = "host-1";
        sender = std::make_unique<CManagementServerConnection>(services);
        EXPECT_TRUE(sender->Init());
        // From here on Store takes lines for "mgmt". A name that was not registered is refused.
        sender->RegisterConnection("mgmt");
        return *sender;
    }
    // The receiving end: a configured server that hears every message.
    CUser& NewReceiver(uint16_t port) {
        CEnd& server = NewEnd();
        server.Set(std::string(kServers) + "s", Endpoint(port));
        EXPECT_TRUE(server.Connections().Start());
        CUser& user = users.emplace_back();
        EXPECT_TRUE(server.Connections().RegisterUser("mgmt", &user));
        return user;
    }
    // Passes the line as enabled. True means that the line was taken, not that it was sent: lines
    // that wait for a batch return true as well.
    bool Line(int32_t type, const std::string& text, const std::string& start = "") {
        return sender->Store("mgmt", type, 0, start, reinterpret_cast<const uint8_t*>(text.data()),
                             static_cast<uint32_t>(text.size()), true, "\n");
    }
    // The link's first attempt has failed and its retry is armed: reported
    // when the attempt starts and again when it has failed.
    bool WaitRetryArmed() {
        // After one report alone the test could advance the clock before the retry timer exists,
        // and the 10 s would then count from the later time.
        return reports.WaitFor(
            [](const Report& r) { return r.name == "mgmt" && r.number == 1390 && r.text.find("State[Closed]") == 0; },
            2);
    }
    bool WaitUp() {
        // Polls in real time, for up to 2000 x 10 ms = 20 s, because the sockets do not follow the
        // fake clock.
        for (int i = 0; i < 2000 && !sender->GetCounters("mgmt").up; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return sender->GetCounters("mgmt").up;
    }

    Tav::Ng::CFakeTimerClock clock;
    Tav::Ng::CThreadPool pool;
    Tav::Ng::Timers::CTimers timers{clock, &pool};
    CAsyncTcp64 engine;
    CReports reports;
    std::deque<CUser> users;
    std::vector<std::unique_ptr<CEnd>> ends;
    // Its destructor runs after TearDown has destroyed the link it points into, so it must be done
    // with that link once Exit returns.
    std::unique_ptr<CManagementServerConnection> sender;
};

TEST_F(ManagementLink, LogAndTraceLinesArriveInBatches) {
    const uint16_t port = FreePort();
    CUser& receiver = NewReceiver(port);
    NewSender(port, true);
    ASSERT_TRUE(WaitUp());

    // Log lines linger until the 20th; status lines until the 10th.
    for (int i = 1; i < 20; ++i) ASSERT_TRUE(Line(2, "log " + std::to_string(i)));
    EXPECT_EQ(sender->GetCounters("mgmt").linesWaiting, 19u);
    // Only this line has a start text, which shows that the text stays with its own line in the
    // batch.
    ASSERT_TRUE(Line(2, "log 20", "L "));
    const std::optional<Heard> first = receiver.Wait("message");
    ASSERT_TRUE(first);
    const Received log = Decode(first->data);
    EXPECT_EQ(log.storageType, 2);
    ASSERT_EQ(log.lines.size(), 20u);
    EXPECT_EQ(log.lines.front(), "log 1");
    EXPECT_EQ(log.lines.back(), "log 20");
    EXPECT_EQ(log.starts.back(), "L ");
    EXPECT_EQ(log.computer, "host-1");
    EXPECT_FALSE(log.flowControlInfo);

    // A lone trace line goes out with its slot's timer (2000 ms + 500 ms).
    ASSERT_TRUE(Line(3, "trace alone"));
    // The two steps bracket the 2500 ms: at 2400 only the log batch has arrived, and at 2600 the
    // timer is past due.
    Advance(2400);
    EXPECT_EQ(receiver.Count("message"), 1u);
    Advance(200);
    // The 2 asks for the second message heard. Without it the wait would return the log batch
    // again.
    const std::optional<Heard> second = receiver.Wait("message", 2);
    ASSERT_TRUE(second);
    const Received trace = Decode(second->data);
    EXPECT_EQ(trace.storageType, 3);
    EXPECT_EQ(trace.lines, std::vector<std::string>{"trace alone"});

    // A line of no slot goes at once; a disabled one not at all.
    EXPECT_TRUE(sender->Store("mgmt", 2, 0, "", reinterpret_cast<const uint8_t*>("x"), 1, false, ""));
    ASSERT_TRUE(Line(-1, "now"));
    const std::optional<Heard> third = receiver.Wait("message", 3);
    ASSERT_TRUE(third);
    EXPECT_EQ(Decode(third->data).storageType, -1);
    EXPECT_EQ(Decode(third->data).lines, std::vector<std::string>{"now"});
    // 20 log lines, one trace line and "now". The disabled line is not counted.
    EXPECT_EQ(sender->GetCounters("mgmt").linesSent, 22u);

    // Unknown connections are refused.
    EXPECT_FALSE(sender->Store("other", 2, 0, "", reinterpret_cast<const uint8_t*>("x"), 1, true, ""));
}

TEST_F(ManagementLink, SecretsAreMaskedBeforeTheyLeave) {
    // The key may end a longer name, in any case: DbPassword and monkey match, but keyboard does
    // not. The value runs to a space, ';' or '&', and spaces around the separator are kept. With
    // no separator or no value the text stays as it is.
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"login user=bob password=hunter2 ok", "login user=bob password=**** ok"},
        {"DbPassword: s3cr3t;next", "DbPassword: ****;next"},
        {"url?a=1&api_key=abc&b=2", "url?a=1&api_key=****&b=2"},
        {"Secret = x y", "Secret = **** y"},
        {"keyboard=1 monkey=2", "keyboard=1 monkey=****"},
        {"no secrets here: password", "no secrets here: password"},
        {"token=", "token="},
    };
    for (const auto& c : cases) EXPECT_EQ(MaskSecrets(c.in), c.out) << c.in;

    const uint16_t port = FreePort();
    CUser& receiver = NewReceiver(port);
    NewSender(port, true);
    ASSERT_TRUE(WaitUp());
    // Type -1 has no slot, so the line leaves without waiting for a batch. The start text carries
    // a secret too, since both parts are masked.
    ASSERT_TRUE(Line(-1, "connect pwd=topsecret", "secret=abc "));
    const std::optional<Heard> message = receiver.Wait("message");
    ASSERT_TRUE(message);
    // The raw bytes are searched before decoding, so a secret left in any field of the message
    // would be found.
    EXPECT_EQ(message->data.find("topsecret"), std::string::npos);
    EXPECT_EQ(message->data.find("abc"), std::string::npos);
    const Received got = Decode(message->data);
    EXPECT_EQ(got.lines, std::vector<std::string>{"connect pwd=****"});
    EXPECT_EQ(got.starts, std::vector<std::string>{"secret=**** "});
}

TEST_F(ManagementLink, LinesWaitForTheLinkWithinTheirBound) {
    const uint16_t port = FreePort();
    NewSender(port, true);
    // Nothing listens: the lines wait, the oldest beyond the bound dropped.
    const uint32_t total = CManagementServerConnection::kWaitingLimit + 5;
    // Store still returns true when the queue is full, because the new line is kept and the oldest
    // one goes. The five lines too many push out w1 to w5.
    for (uint32_t i = 1; i <= total; ++i) ASSERT_TRUE(Line(2, "w" + std::to_string(i)));
    CManagementLinkCounters counters = sender->GetCounters("mgmt");
    EXPECT_FALSE(counters.up);
    EXPECT_EQ(counters.linesWaiting, CManagementServerConnection::kWaitingLimit);
    EXPECT_EQ(counters.linesDroppedWaiting, 5u);
    // Lines of no slot cannot wait.
    EXPECT_FALSE(Line(-1, "now"));

    // The server comes; the link is retried 10 s after its failed attempt
    // and the lines follow in batches of the slot's size.
    ASSERT_TRUE(WaitRetryArmed());
    CUser& receiver = NewReceiver(port);
    Advance(10000);
    ASSERT_TRUE(WaitUp());
    // Needs a limit that is a multiple of 20. With a remainder the last line would be in one batch
    // more than this counts.
    const size_t batches = CManagementServerConnection::kWaitingLimit / 20;
    ASSERT_TRUE(receiver.Wait("message", batches));
    // Once the last batch has been heard the earlier ones are recorded too, so this returns the
    // first of them.
    const Received head = Decode(receiver.Wait("message", 1)->data);
    EXPECT_EQ(head.lines.size(), 20u);
    EXPECT_EQ(head.lines.front(), "w6");
    EXPECT_EQ(Decode(receiver.Wait("message", batches)->data).lines.back(), "w" + std::to_string(total));
    counters = sender->GetCounters("mgmt");
    EXPECT_EQ(counters.linesWaiting, 0u);
    EXPECT_EQ(counters.linesSent, CManagementServerConnection::kWaitingLimit);
}

TEST_F(ManagementLink, PlainLinksAreRefused) {
    const uint16_t port = FreePort();
    CUser& receiver = NewReceiver(port);
    NewSender(port, false);
    // The link must be up, so that the refusals below come from the missing TLS and not from a
    // link that is down.
    ASSERT_TRUE(WaitUp());
    EXPECT_FALSE(Line(-1, "not over plain TCP"));
    EXPECT_FALSE(Line(2, "nor this"));
    // Both kinds of line count, the one sent at once and the one that would have waited for a
    // batch.
    EXPECT_EQ(sender->GetCounters("mgmt").linesRefusedNotSecure, 2u);
    EXPECT_EQ(sender->GetCounters("mgmt").linesSent, 0u);
    EXPECT_EQ(receiver.Count("message"), 0u);
}

TEST_F(ManagementLink, MessagesRefusedByFlowControlAreCounted) {
    // A peer that accepts and never reads.
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    // The port stays zero, so bind picks a free one, which getsockname reads back.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // The kernel completes connections into the backlog, so the link comes up although accept is
    // never called.
    ASSERT_EQ(::listen(listener, 4), 0);
    socklen_t size = sizeof address;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size);
    NewSender(ntohs(address.sin_port), true, {{"FlowControl", "1"}, {"ConnectionType", "1"}});
    ASSERT_TRUE(WaitUp());

    // Each line of type -1 is a message of its own, so messages and lines are counted alike: 700
    // go out, and the last 3 of the 703 are refused. Store returns true for those too, so only the
    // counters show the loss.
    for (int i = 0; i < 703; ++i) ASSERT_TRUE(Line(-1, "m" + std::to_string(i))) << i;
    const CManagementLinkCounters counters = sender->GetCounters("mgmt");
    EXPECT_EQ(counters.messagesSent, 700u);
    EXPECT_EQ(counters.messagesRefusedByFlowControl, 3u);
    EXPECT_EQ(counters.linesDroppedByFlowControl, 3u);
    // Stops the sender while the peer's socket is still open.
    sender->Exit();
    ::close(listener);
}

}  // namespace

}  // namespace management_link_test
