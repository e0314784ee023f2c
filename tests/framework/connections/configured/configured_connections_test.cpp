// Configured servers and links over loopback: two configured ends, each with
// its own configuration, on one TCP engine, with the retry and status timers
// on fake time.
#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <thread>

#include "configured_support.h"
#include "framework/connections/configured/ConfiguredTls.h"
#include "framework/connections/configured/SignalingStatistics.h"

namespace {

using namespace configured;
using Tav::Ng::Connections::CConfiguredConnectionCounters;

// A test appends its own entry name to these prefixes, for example "s" for one server.
constexpr const char* kServers = "Connections\\tcp\\Server\\";
constexpr const char* kLinks = "Connections\\tcp\\links\\";

// insert leaves names that are already there alone, so more can add values such as
// "ConnectionType" but cannot replace the name, port or address.
Values Server(uint16_t port, const std::string& name = "svc", Values more = {}) {
    Values values{{"Name", name}, {"PortNr", std::to_string(port)}, {"Address", "127.0.0.1"}};
    values.insert(more.begin(), more.end());
    return values;
}
// A link needs the same three values as a server; its port is the one it connects to.
Values Link(uint16_t port, const std::string& name = "svc", Values more = {}) {
    return Server(port, name, std::move(more));
}
// Builds the change that takes values away again: each name is kept and its text becomes nullopt.
// Only the names matter, so a test can pass the same builder call that it used to add the entry.
Values Removed(const Values& values) {
    Values removed;
    for (const auto& [name, text] : values) removed[name] = std::nullopt;
    return removed;
}

// A plain socket that connects and tells whether something listens.
bool Listens(uint16_t port) {
    // The probe is a real connection. A server with a registered user accepts it and reports it,
    // so a test that counts "connected" has to reckon with each probe.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return connected;
}

// A stand-in TLS layer that shows the seam: a one-word handshake, then each
// message behind a 4-byte length (no encryption).
class CFakeTls final : public Tav::Ng::Connections::IConfiguredTlsLayer {
public:
    bool ServerInit(const std::string& certificateName, bool) override {
        std::lock_guard<std::mutex> guard(m_lock);
        m_certificate = certificateName;
        // An empty certificate name makes the initialization fail.
        return !certificateName.empty();
    }
    void ServerCleanup() override {}
    bool CreateServerInstance(uint32_t context, Tav::Ng::Connections::IConfiguredTlsUser* user, uint32_t& reference,
                              bool framing) override {
        reference = Add(context, user, framing);
        return true;
    }
    bool CreateClientInstance(uint32_t context, Tav::Ng::Connections::IConfiguredTlsUser* user,
                              const Tav::Ng::Connections::CConfiguredTlsClientSettings& settings, uint32_t& reference,
                              bool framing) override {
        {
            std::lock_guard<std::mutex> guard(m_lock);
            // Stored even when the client is refused below.
            m_clientSettings = settings;
        }
        // Refused before Add, so no instance is left to destroy.
        if (m_refuseClients) return false;
        reference = Add(context, user, framing);
        // The client speaks first. The reference is already assigned at this point, so it is valid
        // for whatever the transmit call sets off.
        return user->OnTlsTransmit(reference, context, nullptr, reinterpret_cast<const uint8_t*>("HELO"), 4);
    }
    void DestroyInstance(bool, uint32_t reference) override {
        std::lock_guard<std::mutex> guard(m_lock);
        m_instances.erase(reference);
        ++m_destroyed;
    }
    bool Send(bool, uint32_t reference, Tav::Ng::Connections::CConnectionError* error, const uint8_t* data,
              uint32_t length, std::string& errorText) override {
        Instance* instance = Find(reference);
        // Nothing may go out before the handshake is done, because the other side would take it
        // for the greeting.
        if (instance == nullptr || !instance->established) {
            errorText = "not established";
            return false;
        }
        // The length goes first, most significant byte in front: 300 becomes 0, 0, 1, 44.
        std::string frame(4, '\0');
        frame[0] = static_cast<char>(length >> 24);
        frame[1] = static_cast<char>(length >> 16);
        frame[2] = static_cast<char>(length >> 8);
        frame[3] = static_cast<char>(length);
        frame.append(reinterpret_cast<const char*>(data), length);
        return instance->user->OnTlsTransmit(reference, instance->context, error,
                                             reinterpret_cast<const uint8_t*>(frame.data()),
                                             static_cast<uint32_t>(frame.size()));
    }
    void Receive(bool server, uint32_t reference, const uint8_t* data, uint32_t length) override {
        Instance* instance = Find(reference);
        if (instance == nullptr) return;
        // TCP keeps no message boundaries, so a call may bring half a frame or several. Everything
        // is collected here and only complete pieces are taken out.
        instance->buffer.append(reinterpret_cast<const char*>(data), length);
        if (!instance->established) {
            if (instance->buffer.size() < 4) return;
            if (instance->buffer.compare(0, 4, "HELO") != 0) {
                // The instance may be gone after this call, so nothing of it is touched before
                // returning.
                instance->user->OnTlsClose(reference, instance->context);
                return;
            }
            // Only the greeting is removed. Frames that arrived together with it are handled by
            // the loop below in the same call.
            instance->buffer.erase(0, 4);
            // Set before the user is called, so that the user can send from inside
            // OnTlsEstablished.
            instance->established = true;
            // The server answers before it reports the connection, so that its greeting is on its
            // way ahead of the first message the user may send.
            if (server)
                instance->user->OnTlsTransmit(reference, instance->context, nullptr,
                                              reinterpret_cast<const uint8_t*>("HELO"), 4);
            instance->user->OnTlsEstablished(reference, instance->context);
            // The callback may have destroyed the instance, so the pointer is looked up again
            // before further use.
            if ((instance = Find(reference)) == nullptr) return;
        }
        while (instance->buffer.size() >= 4) {
            const auto* b = reinterpret_cast<const uint8_t*>(instance->buffer.data());
            const uint32_t size = uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3];
            // An incomplete frame stays in the buffer until more bytes come. With a size of 5, for
            // example, 9 bytes are needed.
            if (instance->buffer.size() < 4 + size) return;
            // The message is copied and taken out of the buffer before the callback, which may
            // destroy the instance together with its buffer.
            const std::string message = instance->buffer.substr(4, size);
            instance->buffer.erase(0, 4 + size);
            instance->user->OnTlsData(reference, instance->context, reinterpret_cast<const uint8_t*>(message.data()),
                                      size);
            if ((instance = Find(reference)) == nullptr) return;
        }
    }

    Tav::Ng::Connections::CConfiguredTlsClientSettings ClientSettings() {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_clientSettings;
    }
    // Atomic because a test changes it while the engine's threads may be reading it.
    std::atomic<bool> m_refuseClients{false};

private:
    struct Instance {
        uint32_t context = 0;
        Tav::Ng::Connections::IConfiguredTlsUser* user = nullptr;
        bool established = false;
        std::string buffer;
    };
    uint32_t Add(uint32_t context, Tav::Ng::Connections::IConfiguredTlsUser* user, bool framing) {
        // Fails the test if a connection asks for an instance without framing.
        EXPECT_TRUE(framing);
        std::lock_guard<std::mutex> guard(m_lock);
        // Counting up before use makes 1 the first reference.
        m_instances[++m_last] = Instance{context, user, false, {}};
        return m_last;
    }
    // Called under the framework lock, as the layer always is.
    Instance* Find(uint32_t reference) {
        // The guard covers the lookup only. Callbacks run without m_lock, since they may come back
        // to DestroyInstance, which takes it; it is the framework lock that keeps the returned
        // instance from vanishing under the caller.
        std::lock_guard<std::mutex> guard(m_lock);
        const auto found = m_instances.find(reference);
        return found == m_instances.end() ? nullptr : &found->second;
    }

    std::mutex m_lock;
    std::map<uint32_t, Instance> m_instances;
    uint32_t m_last = 0;
    uint32_t m_destroyed = 0;
    std::string m_certificate;
    Tav::Ng::Connections::CConfiguredTlsClientSettings m_clientSettings;
};

// Runs all ends of a test in one process on a shared engine, thread pool and set of timers.
// Network traffic runs in real time, so tests wait for it, while timer delays pass only when
// Advance is called.
class ConfiguredConnections : public ::testing::Test {
protected:
    void SetUp() override {
        // The pool comes first because the timers are built on it.
        pool.Start();
        ASSERT_TRUE(timers.Init());
        ASSERT_TRUE(
            engine.Init(Tav::Ng::Synchronization::CSynchronization::GetFrameworkMutex(), 0, 2, false, false, nullptr));
    }
    void TearDown() override {
        // The ends go first, while the engine and the timers they refer to still run. The engine
        // is then stopped and waited for, and the pool goes last because the timers use it.
        for (auto& end : ends) end.reset();
        engine.Shutdown();
        engine.WaitForShutdown();
        timers.RequestStop();
        pool.Shutdown();
    }
    // Each end lives on the heap, so the returned reference stays good when the vector grows.
    // Without an argument the end gets no TLS layer.
    CEnd& NewEnd(Tav::Ng::Connections::IConfiguredTlsLayer* tls = nullptr) {
        ends.push_back(std::make_unique<CEnd>(timers, engine, tls));
        return *ends.back();
    }
    // Users outlive the ends, which may call them until they stop.
    CUser& NewUser() { return users.emplace_back(); }
    // Fake time passes; the timers have dealt with what came due.
    void Advance(uint64_t ms) {
        // Work that is already due finishes at the old time first, so timers it sets count from
        // there. The second wait makes sure that whatever the step set off in the timers is done
        // on return.
        ASSERT_TRUE(clock.WaitUntilIdle());
        clock.Advance(ms);
        ASSERT_TRUE(clock.WaitUntilIdle());
    }
    bool Send(CEnd& end, uint32_t id, const std::string& text, CConnectionError* error = nullptr) {
        return end.Connections().Send(id, text.data(), static_cast<uint32_t>(text.size()), error);
    }

    Tav::Ng::CFakeTimerClock clock;
    Tav::Ng::CThreadPool pool;
    Tav::Ng::Timers::CTimers timers{clock, &pool};
    CAsyncTcp64 engine;
    CReports reports;
    // The tests' TLS layer; outlives the ends.
    CFakeTls tls;
    // A deque does not move its elements when it grows at the end, so the references and
    // registered pointers to earlier users stay valid.
    std::deque<CUser> users;
    // Declared last and so destroyed first, before the users, the TLS layer, the engine and the
    // timers that the ends point to.
    std::vector<std::unique_ptr<CEnd>> ends;
};

// Framed messages both ways for each framing of "ConnectionType"; the user
// hears its own context back, and both sides hear the close.
TEST_F(ConfiguredConnections, TwoEndsExchangeFramedMessagesInEveryPlainFraming) {
    // Each framing gets a new port, new ends and new users, so nothing heard in one round can
    // satisfy a wait in the next.
    for (const char* type : {"0", "1", "4"}) {
        SCOPED_TRACE(std::string("ConnectionType ") + type);
        const uint16_t port = FreePort();
        CEnd& server = NewEnd();
        CEnd& link = NewEnd();
        server.Set(std::string(kServers) + "s", Server(port, "svc", {{"ConnectionType", type}}));
        link.Set(std::string(kLinks) + "l", Link(port, "svc", {{"ConnectionType", type}}));
        ASSERT_TRUE(server.Connections().Start());
        ASSERT_TRUE(link.Connections().Start());
        CUser& serverUser = NewUser();
        CUser& linkUser = NewUser();
        EXPECT_TRUE(server.Connections().RegisterUser("svc", &serverUser));
        EXPECT_TRUE(link.Connections().RegisterUser("svc", &linkUser));

        const std::optional<Heard> up = linkUser.Wait("connected");
        const std::optional<Heard> accepted = serverUser.Wait("connected");
        ASSERT_TRUE(up && accepted);
        EXPECT_EQ(up->name, "svc");
        EXPECT_EQ(up->address, "127.0.0.1");
        EXPECT_EQ(up->port, port);
        EXPECT_EQ(accepted->name, "svc");
        EXPECT_EQ(accepted->address, "127.0.0.1");          // the peer's
        EXPECT_EQ(accepted->port, port);                    // the server's
        EXPECT_FALSE(link.Connections().IsSecure(up->id));  // plain TCP
        EXPECT_FALSE(server.Connections().IsSecure(accepted->id));

        ASSERT_TRUE(Send(link, up->id, "hello"));
        // Sent right behind the short message, so the receiver has to find the boundary between
        // the two and put the long one together.
        ASSERT_TRUE(Send(link, up->id, std::string(20000, 'x')));
        const std::optional<Heard> first = serverUser.Wait("message");
        // The number asks for the second message heard, not for two more.
        const std::optional<Heard> second = serverUser.Wait("message", 2);
        ASSERT_TRUE(first && second);
        EXPECT_EQ(first->data, "hello");
        EXPECT_EQ(first->context, accepted->context);
        EXPECT_EQ(second->data, std::string(20000, 'x'));
        ASSERT_TRUE(Send(server, accepted->id, "welcome"));
        const std::optional<Heard> reply = linkUser.Wait("message");
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->data, "welcome");
        EXPECT_EQ(reply->context, up->context);

        // The link's user leaves and takes its connection down: both ends hear it.
        EXPECT_TRUE(link.Connections().UnregisterUser("svc", true, true, true));
        const std::optional<Heard> closed = linkUser.Wait("closed");
        ASSERT_TRUE(closed);
        EXPECT_EQ(closed->context, up->context);
        ASSERT_TRUE(serverUser.Wait("closed"));
        // The id of a closed connection is not usable any more: sending on it fails with
        // InvalidHandle.
        CConnectionError error;
        EXPECT_FALSE(Send(link, up->id, "late", &error));
        EXPECT_EQ(error.GetCode(), CConnectionError::InvalidHandle);

        // The server's accepted connection closed; it is not taken for a
        // link of the server's own and restarted, and the listener listens on.
        Advance(10000);
        // Counted before the probe in the next line, which the server would accept and report as
        // another "connected".
        EXPECT_EQ(serverUser.Count("connected"), 1u);
        EXPECT_TRUE(Listens(port));
        // Stops this round's ends while their users still exist, because the users stay in the
        // deque until the fixture goes.
        for (auto& end : ends) end.reset();
        ends.clear();
    }
}

// Added, changed and removed while running, without a restart.
TEST_F(ConfiguredConnections, ServersAndLinksFollowTheConfigurationTree) {
    const uint16_t port1 = FreePort();
    const uint16_t port2 = FreePort();
    CEnd& server = NewEnd();
    CEnd& link = NewEnd();
    ASSERT_TRUE(server.Connections().Start());
    ASSERT_TRUE(link.Connections().Start());
    CUser& serverUser = NewUser();
    CUser& linkUser = NewUser();
    // Nothing of the name yet: false, but the users are kept.
    EXPECT_FALSE(server.Connections().RegisterUser("svc", &serverUser));
    // The registration made now is what lets the users hear the connections further down, once
    // entries named "svc" appear.
    EXPECT_FALSE(link.Connections().RegisterUser("svc", &linkUser));

    // Added.
    server.Set(std::string(kServers) + "a", Server(port1));
    // Two servers may share one connection name; the single registration above covers both ports.
    server.Set(std::string(kServers) + "b", Server(port2));
    // Checked without waiting: the server must be listening by the time Set returns.
    EXPECT_TRUE(Listens(port1));
    EXPECT_TRUE(Listens(port2));
    ASSERT_TRUE(serverUser.Wait("connected", 2));  // the two probes above
    link.Set(std::string(kLinks) + "l", Link(port1));
    const std::optional<Heard> up = linkUser.Wait("connected");
    ASSERT_TRUE(up);
    EXPECT_EQ(up->port, port1);
    EXPECT_FALSE(up->flowControl);

    // Only FlowControl changes: the link closes and connects again 1 ms later.
    link.Set(std::string(kLinks) + "l", {{"FlowControl", "1"}});
    ASSERT_TRUE(linkUser.Wait("closed"));
    // Fake time stands still until this call, so the link cannot have come back earlier.
    Advance(1);
    const std::optional<Heard> again = linkUser.Wait("connected", 2);
    ASSERT_TRUE(again);
    EXPECT_TRUE(again->flowControl);

    // The port changes: a new connection, to the other server.
    link.Set(std::string(kLinks) + "l", {{"PortNr", std::to_string(port2)}, {"FlowControl", "0"}});
    ASSERT_TRUE(linkUser.Wait("closed", 2));
    // No time is advanced here: unlike the change of FlowControl alone, a new port leads to a new
    // connection without a timer.
    const std::optional<Heard> moved = linkUser.Wait("connected", 3);
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->port, port2);

    // Removed: closed and never tried again.
    link.Set(std::string(kLinks) + "l", Removed(Link(port2)));
    // The change took away the name, port and address only. That is enough to end the link,
    // although "FlowControl" was not among the removed values.
    ASSERT_TRUE(linkUser.Wait("closed", 3));
    // Two retry periods pass. The count of 3 is the first connection, the one after the change of
    // FlowControl and the one to the new port.
    Advance(10000);
    Advance(10000);
    EXPECT_EQ(linkUser.Count("connected"), 3u);
    CConnectionError error;
    EXPECT_FALSE(Send(link, moved->id, "gone", &error));

    // A server removed stops listening; its other one stays.
    server.Set(std::string(kServers) + "a", Removed(Server(port1)));
    EXPECT_FALSE(Listens(port1));
    EXPECT_TRUE(Listens(port2));
}

// A link whose server is not there yet is tried every 10 seconds and comes
// up once the server is configured; its state goes to the monitoring service.
TEST_F(ConfiguredConnections, ALinkIsRetriedEveryTenSecondsAndReportsItsState) {
    const uint16_t port = FreePort();
    CEnd& link = NewEnd();
    link.Set(std::string(kLinks) + "l", Link(port, "retry"));
    ASSERT_TRUE(link.Connections().Start());
    CUser& user = NewUser();
    EXPECT_TRUE(link.Connections().RegisterUser("retry", &user));
    // Compares the number, the type and the whole text, so a report of another state cannot
    // satisfy the wait.
    auto closedReport = [](const Report& r) {
        return r.number == 1390 && r.type == 2 &&
               r.text == "State[Closed]. Application did register for this connection, but connection is down.";
    };
    // Reported when the attempt starts, and again when it has failed.
    ASSERT_TRUE(reports.WaitFor(closedReport, 2));
    // Whoever reads the report finds the link's own address and port in it, not those of a peer
    // that never answered.
    const std::vector<Report> first = reports.Of("retry");
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(first[0].kind, 10532121);
    EXPECT_EQ(first[0].address, "127.0.0.1");
    EXPECT_EQ(first[0].port, port);

    // The server is up from here on, but nothing tells the link so; only its retry timer can bring
    // it to connect.
    CEnd& server = NewEnd();
    server.Set(std::string(kServers) + "s", Server(port, "retry"));
    ASSERT_TRUE(server.Connections().Start());
    CUser& serverUser = NewUser();
    EXPECT_TRUE(server.Connections().RegisterUser("retry", &serverUser));
    // One millisecond short of the ten seconds. The link must not have tried again, although the
    // server is now listening.
    Advance(9999);
    EXPECT_EQ(user.Count("connected"), 0u);
    // Cleared so that the "Connected" report awaited below can only come from the retry.
    reports.Clear();
    // 9999 + 1 makes the full 10000 ms.
    Advance(1);
    // The timer fires in fake time, but the connection itself is made by the engine in real time
    // and has to be waited for.
    ASSERT_TRUE(user.Wait("connected"));
    EXPECT_TRUE(reports.WaitFor([](const Report& r) {
        return r.number == 1390 && r.type == 1 &&
               r.text == "State[Connected]. Application did register for this connection, and the connection is up.";
    }));
}

// Disabled, guarded and framework links, and the report of every state ten
// seconds after the start.
TEST_F(ConfiguredConnections, ReportsFollowDisableGuardOffAndFrameworkLinks) {
    CEnd& end = NewEnd();
    // Nothing listens on this port, so none of the four links could come up in any case.
    const uint16_t port = FreePort();
    end.Set(std::string(kLinks) + "off", Link(port, "off", {{"Disable", "1"}}));
    end.Set(std::string(kLinks) + "quiet", Link(port, "quiet", {{"GuardOff", "1"}}));
    end.Set(std::string(kLinks) + "plain", Link(port, "plain"));
    end.Set("\\tav.ng.framework\\Connections\\tcp\\links\\fw", Link(port, "fw"));
    ASSERT_TRUE(end.Connections().Start());
    CUser& user = NewUser();
    // The name is configured, but a disabled link does not count as one to register for, and the
    // attempt is not reported either.
    EXPECT_FALSE(end.Connections().RegisterUser("off", &user));
    EXPECT_TRUE(reports.Of("off").empty());

    // Ten seconds after the start every state is reported once.
    Advance(10000);
    std::vector<Report> off = reports.Of("off");
    // The disabled link gives two reports with different numbers. Number 1390 has type 1 here, the
    // type that a connected link has, so a link that is switched off on purpose does not look like
    // one that is down.
    ASSERT_EQ(off.size(), 2u);
    EXPECT_EQ(off[0].number, 1390);
    EXPECT_EQ(off[0].type, 1);
    EXPECT_EQ(off[1].number, 1771);
    EXPECT_EQ(off[1].type, 2);
    EXPECT_EQ(user.Count("connected"), 0u);
    // GuardOff silences the periodic report altogether.
    EXPECT_TRUE(reports.Of("quiet").empty());
    const std::vector<Report> fw = reports.Of("fw");
    // A link under the framework's own key gets only number 1771 and no report on an application's
    // registration.
    ASSERT_EQ(fw.size(), 1u);
    EXPECT_EQ(fw[0].number, 1771);
    const std::vector<Report> plain = reports.Of("plain");
    // Nobody registered for this link, so its 1390 report has type 2 and the text for a missing
    // application.
    ASSERT_EQ(plain.size(), 2u);
    EXPECT_EQ(plain[1].number, 1390);
    EXPECT_EQ(plain[1].type, 2);
    EXPECT_EQ(plain[1].text, "State{Idle}. Application is not registered (anymore) for this connection.");
}

// A user registers for a connection name whatever its letter case; its
// going closes the server of that name and stops its listener.
TEST_F(ConfiguredConnections, ConnectionNamesMatchWithoutRegardToLetterCase) {
    const uint16_t port = FreePort();
    CEnd& server = NewEnd();
    CEnd& link = NewEnd();
    // The server, the link and the two registrations below use different spellings of one name.
    server.Set(std::string(kServers) + "s", Server(port, "Billing"));
    link.Set(std::string(kLinks) + "l", Link(port, "billing"));
    ASSERT_TRUE(server.Connections().Start());
    ASSERT_TRUE(link.Connections().Start());
    CUser& serverUser = NewUser();
    CUser& linkUser = NewUser();
    EXPECT_TRUE(server.Connections().RegisterUser("BILLING", &serverUser));
    EXPECT_TRUE(link.Connections().RegisterUser("Billing", &linkUser));
    ASSERT_TRUE(linkUser.Wait("connected"));
    ASSERT_TRUE(serverUser.Wait("connected"));
    // Only the letter case is ignored: a name that is longer by one letter does not match.
    EXPECT_FALSE(link.Connections().RegisterUser("billings", &linkUser));

    // Leaving works with yet another spelling than the one used to register.
    EXPECT_TRUE(server.Connections().UnregisterUser("billing", true, true, true));
    EXPECT_TRUE(serverUser.Wait("closed"));
    EXPECT_FALSE(Listens(port));
}

// A listen that fails is reported (even with GuardOff) and tried again.
TEST_F(ConfiguredConnections, AServerThatCannotListenIsReportedAndRetried) {
    const uint16_t port = FreePort();
    // This end takes the port, so that the second end's listen on it must fail.
    CEnd& first = NewEnd();
    first.Set(std::string(kServers) + "s", Server(port, "one"));
    ASSERT_TRUE(first.Connections().Start());
    CUser& user = NewUser();
    ASSERT_TRUE(first.Connections().RegisterUser("one", &user));
    ASSERT_TRUE(Listens(port));

    CEnd& second = NewEnd();
    second.Set(std::string(kServers) + "s", Server(port, "two", {{"GuardOff", "1"}}));
    ASSERT_TRUE(second.Connections().Start());
    CUser& secondUser = NewUser();
    // Succeeds although the listen fails: the result says that the name is configured, not that
    // the server is up.
    ASSERT_TRUE(second.Connections().RegisterUser("two", &secondUser));
    // Read without a wait, so the failure must have been reported by the time the registration
    // returns.
    const std::vector<Report> failed = reports.Of("two");
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_EQ(failed[0].number, 1390);
    // Type 3 sets a failed listen apart from the types 1 and 2 of the state reports.
    EXPECT_EQ(failed[0].type, 3);
    EXPECT_FALSE(failed[0].text.empty());

    // The port comes free; the retry 10 seconds later listens.
    first.Connections().UnregisterUser("one", true, true, true);
    // The port must be free before time moves on, or the retry would fail as well.
    EXPECT_FALSE(Listens(port));
    Advance(10000);
    EXPECT_TRUE(Listens(port));
    // Still the one report of the failure. The successful retry adds none, and GuardOff holds back
    // the state report that falls due after the same ten seconds.
    EXPECT_EQ(reports.Of("two").size(), 1u);
}

// A receiver that never acknowledges: 200 messages in flight, 500 queued,
// then every further message is refused with error 37 and counted; none is
// lost without the sender knowing.
TEST_F(ConfiguredConnections, MessagesRefusedByFlowControlAreCounted) {
    // A peer that accepts and never reads.
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // accept is never called. The system completes connections for a listening socket by itself,
    // so the link comes up, but nobody reads or acknowledges its messages.
    ASSERT_EQ(::listen(listener, 4), 0);
    socklen_t size = sizeof address;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size);
    const uint16_t port = ntohs(address.sin_port);

    CEnd& link = NewEnd();
    link.Set(std::string(kLinks) + "l", Link(port, "fc", {{"FlowControl", "1"}, {"ConnectionType", "1"}}));
    ASSERT_TRUE(link.Connections().Start());
    CUser& user = NewUser();
    ASSERT_TRUE(link.Connections().RegisterUser("fc", &user));
    const std::optional<Heard> up = user.Wait("connected");
    ASSERT_TRUE(up);
    EXPECT_TRUE(up->flowControl);

    // 200 in flight and 500 queued make 700, so messages 0 to 699 are accepted and the next one is
    // the first to be refused.
    for (int i = 0; i < 700; ++i) ASSERT_TRUE(Send(link, up->id, "m" + std::to_string(i))) << i;
    CConfiguredConnectionCounters counters;
    ASSERT_TRUE(link.Connections().GetCounters(up->id, counters));
    EXPECT_EQ(counters.refusedByFlowControl, 0u);
    for (int i = 0; i < 3; ++i) {
        CConnectionError error;
        EXPECT_FALSE(Send(link, up->id, "over", &error));
        EXPECT_EQ(error.GetCode(), CConnectionError::FlowControlMaxQueuedMessagesReached);
        // The system code carries the limit that was reached, here the 500 queued messages.
        EXPECT_EQ(error.GetSystemCode(), 500);
    }
    ASSERT_TRUE(link.Connections().GetCounters(up->id, counters));
    EXPECT_EQ(counters.refusedByFlowControl, 3u);
    // No message was accepted between the three refusals, so the unbroken run is as long as the
    // total.
    EXPECT_EQ(counters.refusedInARow, 3u);
    // An id that belongs to no connection gives false.
    EXPECT_FALSE(link.Connections().GetCounters(12345678, counters));
    ::close(listener);
}

// The tables of machines, applications and ports that name a link's peer.
TEST_F(ConfiguredConnections, MachineTablesIdentifyPeers) {
    CEnd& end = NewEnd();
    end.Set("\\tooling\\machines\\m1", {{"ipaddresses", "10.0.0.1;10.0.0.2"}});
    // The last component of the key, 3, is what IdentifyPeer returns as the instance for the ports
    // listed here.
    end.Set("\\tooling\\machines\\m1\\app\\3", {{"ports", "5000;5001"}});
    end.Set("\\tooling\\machines\\m1\\app", {{"ports", "6000"}});  // two components: ignored
    end.Set("\\tooling\\machines\\m2", {{"ipaddresses", ";10.0.0.9;x"}});
    ASSERT_TRUE(end.Connections().Start());

    struct Case {
        const char* address;
        uint32_t port;
        bool machineKnown;
        const char* machine;
        bool portKnown;
        int32_t instance;
    };
    const Case cases[] = {
        {"10.0.0.2", 5001, true, "m1", true, 3},   {"10.0.0.1", 5000, true, "m1", true, 3},
        {"10.0.0.1", 6000, true, "m1", false, -1}, {"10.0.0.3", 5000, false, "", false, -1},
        {";10.0.0.9;x", 1, true, "m2", false, -1},  // a leading ";" makes one entry
        {"10.0.0.9", 1, false, "", false, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        bool machineKnown = false;
        bool portKnown = false;
        std::string machine;
        // -5 is none of the expected results, so an output that was left unwritten would be
        // noticed.
        int32_t processType = -5;
        int32_t instance = -5;
        end.Connections().IdentifyPeer(c.address, c.port, machineKnown, machine, portKnown, processType, instance);
        EXPECT_EQ(machineKnown, c.machineKnown);
        EXPECT_EQ(portKnown, c.portKnown);
        // Only the two flags are checked for an unknown machine; its other outputs have no
        // expected value here.
        if (!c.machineKnown) continue;
        EXPECT_EQ(machine, c.machine);
        EXPECT_EQ(processType, 0);
        EXPECT_EQ(instance, c.instance);
    }

    // A changed address list replaces the machine's addresses.
    end.Set("\\tooling\\machines\\m1", {{"ipaddresses", "10.0.0.7"}});
    // Starts as true, so the check for false passes only if the call really writes it.
    bool machineKnown = true;
    bool portKnown = true;
    std::string machine;
    int32_t processType = 0;
    int32_t instance = 0;
    end.Connections().IdentifyPeer("10.0.0.1", 5000, machineKnown, machine, portKnown, processType, instance);
    EXPECT_FALSE(machineKnown);
    end.Connections().IdentifyPeer("10.0.0.7", 5000, machineKnown, machine, portKnown, processType, instance);
    EXPECT_TRUE(machineKnown);
    // The ports stand under their own key, so they still belong to the machine after its address
    // list was replaced.
    EXPECT_TRUE(portKnown);
}

// ------------------------------------------------------------------- TLS

// Without a TLS layer a TLS server does not listen (retried quietly) and a
// TLS link counts as a connect error.
TEST_F(ConfiguredConnections, TlsConnectionsWaitForTheTlsLayer) {
    // The test means nothing if a layer is installed for the whole process, so that is ruled out
    // first.
    ASSERT_EQ(Tav::Ng::Connections::GetConfiguredTlsLayer(), nullptr);
    const uint16_t port = FreePort();
    const uint16_t plainPort = FreePort();
    CEnd& server = NewEnd();
    server.Set(std::string(kServers) + "s", Server(port, "tls", {{"ConnectionType", "3"}}));
    // A plain server of the same name, to show that the TLS server that cannot listen does not
    // hold up its neighbour.
    server.Set(std::string(kServers) + "p", Server(plainPort, "tls"));
    ASSERT_TRUE(server.Connections().Start());
    CUser& serverUser = NewUser();
    EXPECT_TRUE(server.Connections().RegisterUser("tls", &serverUser));
    EXPECT_FALSE(Listens(port));
    EXPECT_TRUE(Listens(plainPort));
    // Type 3 is what a failed listen reports; a server that merely waits for its TLS layer must
    // not raise it.
    for (const Report& r : reports.Of("tls")) EXPECT_NE(r.type, 3);

    CEnd& link = NewEnd();
    // The link goes to the port that does listen, so its failure comes from the missing TLS layer
    // and not from a refused connection.
    link.Set(std::string(kLinks) + "l", Link(plainPort, "tlslink", {{"ConnectionType", "3"}}));
    ASSERT_TRUE(link.Connections().Start());
    CUser& linkUser = NewUser();
    EXPECT_TRUE(link.Connections().RegisterUser("tlslink", &linkUser));
    // At the attempt's start and at its failure.
    EXPECT_TRUE(reports.WaitFor(
        [](const Report& r) { return r.name == "tlslink" && r.number == 1390 && r.text.find("State[Closed]") == 0; },
        2));
    EXPECT_EQ(linkUser.Count("connected"), 0u);
    // A user that was never told "connected" is not told "closed" either.
    EXPECT_EQ(linkUser.Count("closed"), 0u);
}

TEST_F(ConfiguredConnections, TlsConnectionsRunThroughTheTlsLayer) {
    const uint16_t port = FreePort();
    // Both ends share one layer object, which tells their instances apart by reference alone.
    CEnd& server = NewEnd(&tls);
    CEnd& link = NewEnd(&tls);
    server.Set(std::string(kServers) + "s",
               Server(port, "sec", {{"ConnectionType", "3"}, {"Ssl_CertificateName", "server.example"}}));
    link.Set(std::string(kLinks) + "l",
             Link(port, "sec", {{"ConnectionType", "3"}, {"Ssl_CertificateName", "server.example"}}));
    ASSERT_TRUE(server.Connections().Start());
    ASSERT_TRUE(link.Connections().Start());
    CUser& serverUser = NewUser();
    CUser& linkUser = NewUser();
    ASSERT_TRUE(server.Connections().RegisterUser("sec", &serverUser));
    ASSERT_TRUE(link.Connections().RegisterUser("sec", &linkUser));

    // The users hear of the connections only once the handshake is done.
    const std::optional<Heard> up = linkUser.Wait("connected");
    const std::optional<Heard> accepted = serverUser.Wait("connected");
    ASSERT_TRUE(up && accepted);
    const Tav::Ng::Connections::CConfiguredTlsClientSettings settings = tls.ClientSettings();
    // The setting is missing from the link's values above, so this is the default.
    EXPECT_TRUE(settings.verifyServerCertificate);  // on unless configured off
    EXPECT_EQ(settings.certificateName, "server.example");
    EXPECT_EQ(settings.host, "127.0.0.1");

    // Large enough to arrive in several pieces, so both the connection's framing and the layer's
    // own length prefix have to be put together again.
    const std::string big(40000, 'b');
    ASSERT_TRUE(Send(link, up->id, big));
    ASSERT_TRUE(Send(server, accepted->id, "ok"));
    const std::optional<Heard> atServer = serverUser.Wait("message");
    const std::optional<Heard> atLink = linkUser.Wait("message");
    ASSERT_TRUE(atServer && atLink);
    EXPECT_EQ(atServer->data, big);
    EXPECT_EQ(atLink->data, "ok");

    // The server's user leaves, and both sides must hear the close through the TLS path too.
    EXPECT_TRUE(server.Connections().UnregisterUser("sec", true, true, true));
    ASSERT_TRUE(serverUser.Wait("closed"));
    ASSERT_TRUE(linkUser.Wait("closed"));
}

// A TLS link whose instance cannot be made, or whose handshake never
// completes, is a connect error: its user hears nothing.
TEST_F(ConfiguredConnections, ATlsLinkWithoutAHandshakeIsAConnectError) {
    // Set before the link starts, so that its first attempt already fails at making the instance.
    tls.m_refuseClients = true;
    const uint16_t port = FreePort();
    // Plain TCP and no TLS layer: its user hears the bare connection come and go, which lets the
    // test follow what the link does.
    CEnd& server = NewEnd();
    server.Set(std::string(kServers) + "s", Server(port, "plain"));
    ASSERT_TRUE(server.Connections().Start());
    CUser& serverUser = NewUser();
    ASSERT_TRUE(server.Connections().RegisterUser("plain", &serverUser));

    CEnd& link = NewEnd(&tls);
    link.Set(std::string(kLinks) + "l", Link(port, "sec", {{"ConnectionType", "3"}}));
    ASSERT_TRUE(link.Connections().Start());
    CUser& linkUser = NewUser();
    ASSERT_TRUE(link.Connections().RegisterUser("sec", &linkUser));
    // The server saw the connection come and go: the link has failed and
    // its retry is armed (reported at the attempt's start and its failure).
    ASSERT_TRUE(serverUser.Wait("closed"));
    // Checks the name too, since the plain server's own reports arrive in the same collection.
    const auto secClosed = [](const Report& r) {
        return r.name == "sec" && r.number == 1390 && r.text.find("State[Closed]") == 0;
    };
    ASSERT_TRUE(reports.WaitFor(secClosed, 2));

    // Now the instance is made, but the plain server never answers the
    // handshake; when it closes the connection, that too is a connect error.
    tls.m_refuseClients = false;
    // The two reports awaited at the end must come from the second attempt, not from the first.
    reports.Clear();
    Advance(10000);
    // The second connection the server hears of is the link's retry, now with an instance that has
    // sent its greeting and waits for the answer.
    const std::optional<Heard> accepted = serverUser.Wait("connected", 2);
    ASSERT_TRUE(accepted) << serverUser.Count("connected") << " " << serverUser.Count("closed");
    // Closes the connection in the middle of the link's handshake.
    EXPECT_TRUE(server.Connections().UnregisterUser("plain", true, true, false));
    // At the retry's start and at its failure.
    EXPECT_TRUE(reports.WaitFor(secClosed, 2));
    // Holds over both attempts: neither failure may reach the link's user as a connection or as a
    // close.
    EXPECT_EQ(linkUser.Count("connected"), 0u);
    EXPECT_EQ(linkUser.Count("closed"), 0u);
}

}  // namespace

// ------------------------------------------------------------ statistics

namespace {

using Tav::Ng::Connections::CCounterData;

TEST(SignalingStatistics, RatesAndSlidingAverages) {
    // The counters are running totals at the time now, in milliseconds, followed by the expected
    // results. The rates are per second: from 10 at 1000 to 30 at 1500 is 20 in half a second, so
    // 40.
    struct Step {
        uint64_t counter1;
        uint64_t counter2;
        uint64_t now;
        uint32_t rate1, average1, rate2, average2;
    };
    struct Case {
        const char* name;
        uint32_t windowSize;
        std::vector<Step> steps;
    };
    // With a window of 5, rates of 100 and 200 give averages of 100 / 5 = 20 and 300 / 5 = 60.
    // With a window of 2, rates of 10, 20 and 60 end in (20 + 60) / 2 = 40, the 10 having dropped
    // out. Two samples at the same time leave no interval to divide by, hence the 0.
    const Case cases[] = {
        // Below 2 the average is the rate.
        {"window 1", 1, {{10, 4, 1000, 10, 10, 4, 4}, {30, 4, 1500, 40, 40, 0, 0}}},
        // The average divides by N from the first sample on.
        {"window 5", 5, {{100, 50, 1000, 100, 20, 50, 10}, {300, 50, 2000, 200, 60, 0, 10}}},
        // The oldest sample leaves a full window.
        {"window 2", 2, {{10, 0, 1000, 10, 5, 0, 0}, {30, 0, 2000, 20, 15, 0, 0}, {90, 0, 3000, 60, 40, 0, 0}}},
        // Twice in one millisecond: rates 0.
        {"same millisecond", 1, {{10, 10, 1000, 10, 10, 10, 10}, {20, 20, 1000, 0, 0, 0, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // New for each case, so no sample of an earlier window is carried over. The first step is
        // measured from time 0: 10 after 1000 ms is a rate of 10.
        CCounterData data;  // opened at time 0 with counts 0
        for (const Step& step : c.steps) {
            data.AddSample(step.counter1, step.counter2, c.windowSize, step.now);
            EXPECT_EQ(data.rate1, step.rate1);
            EXPECT_EQ(data.average1, step.average1);
            EXPECT_EQ(data.rate2, step.rate2);
            EXPECT_EQ(data.average2, step.average2);
        }
    }
}

// Turns each notification into a short text that starts with its kind and the side, so that a test
// can wait for an exact line.
class CStatisticsRecorder final : public Tav::Ng::Connections::IConfiguredStatisticsListener {
public:
    void OnStatisticsOpened(void*, uint32_t id, const std::string&, const std::string&, uint32_t, bool,
                            uint32_t side) override {
        Add("opened " + std::to_string(side), id);
    }
    void OnStatisticsClosed(void*, uint32_t id, const std::string&, const std::string&, uint32_t, bool,
                            uint32_t side) override {
        Add("closed " + std::to_string(side), id);
    }
    void OnStatisticsSample(void*, uint32_t id, const std::string&, const std::string&, uint32_t, bool, uint32_t side,
                            uint64_t received, uint32_t, uint32_t, uint64_t sent, uint32_t, uint32_t) override {
        // Only the running totals go into the text, received before sent; the rates and averages
        // are left out.
        Add("sample " + std::to_string(side) + " " + std::to_string(received) + "/" + std::to_string(sent), id);
    }
    bool Wait(const std::string& what) {
        // Looks through everything heard so far, so a notification that came before the wait is
        // found, and one that was found stays.
        return WaitFor(m_lock, m_changed, [&] {
            for (const auto& [text, id] : m_heard)
                if (text == what) return true;
            return false;
        });
    }

private:
    void Add(const std::string& text, uint32_t id) {
        // The notifications come from other threads than the one that waits, so the list is
        // changed under the lock.
        std::lock_guard<std::mutex> guard(m_lock);
        m_heard.emplace_back(text, id);
        m_changed.notify_all();
    }
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<std::pair<std::string, uint32_t>> m_heard;
};

TEST_F(ConfiguredConnections, StatisticsSampleEveryActiveConnection) {
    const uint16_t port = FreePort();
    CEnd& server = NewEnd();
    CEnd& link = NewEnd();
    server.Set(std::string(kServers) + "s", Server(port, "st", {{"ConnectionType", "4"}}));
    link.Set(std::string(kLinks) + "l", Link(port, "st", {{"ConnectionType", "4"}}));
    ASSERT_TRUE(server.Connections().Start());
    ASSERT_TRUE(link.Connections().Start());
    // The recorders are locals, while the ends belong to the fixture and live longer. That is why
    // both are removed again at the end of the test.
    CStatisticsRecorder serverStatistics;
    CStatisticsRecorder linkStatistics;
    ASSERT_TRUE(server.Connections().AddSignalingStatistics(&serverStatistics, 5, 1000));
    ASSERT_TRUE(link.Connections().AddSignalingStatistics(&linkStatistics, 5, 1000));
    // The same listener cannot be added twice.
    EXPECT_FALSE(link.Connections().AddSignalingStatistics(&linkStatistics, 5, 1000));
    CUser& serverUser = NewUser();
    CUser& linkUser = NewUser();
    ASSERT_TRUE(server.Connections().RegisterUser("st", &serverUser));
    ASSERT_TRUE(link.Connections().RegisterUser("st", &linkUser));
    const std::optional<Heard> up = linkUser.Wait("connected");
    ASSERT_TRUE(up);
    ASSERT_TRUE(serverUser.Wait("connected"));
    // Side 1 is the link's end of the connection and side 0 the server's.
    EXPECT_TRUE(linkStatistics.Wait("opened 1"));
    EXPECT_TRUE(serverStatistics.Wait("opened 0"));
    ASSERT_TRUE(Send(link, up->id, "one"));
    ASSERT_TRUE(Send(link, up->id, "two"));
    // Both messages must have arrived before time moves on, or the server's sample could be taken
    // with fewer than 2 received.
    ASSERT_TRUE(serverUser.Wait("message", 2));
    Advance(1000);
    // The two samples mirror each other: the link has received 0 and sent 2, the server received 2
    // and sent 0.
    EXPECT_TRUE(linkStatistics.Wait("sample 1 0/2"));
    EXPECT_TRUE(serverStatistics.Wait("sample 0 2/0"));
    link.Connections().UnregisterUser("st", true, true, true);
    // The close is awaited while the recorders are still registered; after their removal they
    // would not hear of it.
    EXPECT_TRUE(linkStatistics.Wait("closed 1"));
    EXPECT_TRUE(serverStatistics.Wait("closed 0"));
    link.Connections().RemoveSignalingStatistics(&linkStatistics);
    server.Connections().RemoveSignalingStatistics(&serverStatistics);
}

}  // namespace
