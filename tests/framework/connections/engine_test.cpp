// The socket engine on loopback, against plain sockets and against itself.
#include <gtest/gtest.h>

#include <chrono>

#include <atomic>
#include <map>
#include <set>
#include <thread>

#include "TestPeers.h"
#include "framework/connections/TavAsyncSocket.h"
#include "platform/text/Case.h"
#include "platform/thread/Thread.h"
#include "platform/time/Clock.h"

// This file's names, apart from those of the files compiled in its batch.
namespace engine_test {

namespace {

using testpeers::Bytes;
using testpeers::Event;
using testpeers::EventLog;
using testpeers::Header;
using testpeers::RawListener;
using testpeers::RawSocket;
using E = CTavAsyncSocket;

// -------------------------------------------------------- names and texts

TEST(EngineNames, ErrorAndEventNamesAndTexts) {
    struct TextCase {
        uint32_t error;
        int32_t code;
        const char* text;
    };
    const TextCase texts[] = {
        {0, 0, "No Error"},
        {1, 0, "Object was already initialzied"},
        {9, 24, "Creation of socket failed with error 24"},
        {28, 10054, "Closed by watchdog: 10054"},
        {27, 3, "No more Accepts posted. Watermark dropped to 0: 3"},
        {31, 5, "Unknown Error 31 with code 5"},
        {99, 5, "Unknown Error 99 with code 5"},
        {32, 0, "Tcp write queue overrun or too slow"},
    };
    for (const auto& t : texts) EXPECT_EQ(E::GetErrorText(t.error, t.code), t.text) << t.error;
    EXPECT_STREQ(E::GetErrorName(27), "No more Accepts posted");
    EXPECT_STREQ(E::GetErrorName(33), "UnknownError");
    EXPECT_STREQ(E::GetEventName(1), "eConnected");
    EXPECT_STREQ(E::GetEventName(6), "eSendBufferNotification");
    EXPECT_STREQ(E::GetEventName(0), "Unknown");
    EXPECT_STREQ(E::GetEventName(7), "Unknown");
}

// ------------------------------------------------------------ start, stop

TEST(EngineLifecycle, InitTwiceShutdownAndRestart) {
    E engine;
    EXPECT_TRUE(engine.Shutdown());  // never started: nothing to do
    EventLog log;
    E::EError error = E::NoError;
    int32_t code = -1;
    ASSERT_TRUE(engine.Init(&EventLog::Callback, &log, 1000, 2, -1, false, &error, &code));
    EXPECT_EQ(engine.GetWorkerCount(), 2u);
    EXPECT_FALSE(engine.Init(&EventLog::Callback, &log, &error, &code));
    EXPECT_EQ(error, E::InitAlreadyInitialized);
    EXPECT_TRUE(engine.Shutdown());
    EXPECT_FALSE(engine.IsInitialized());

    // Started again after a shut-down, it works as before.
    ASSERT_TRUE(engine.Init(&EventLog::Callback, &log, 1000, 2, -1, false, &error, &code));
    uint16_t port = 0;
    E::HCONNECTION listener = nullptr;
    ASSERT_TRUE(engine.Listen(0, nullptr, 0, &listener, E::ctLengthPrefixed, "127.0.0.1", &port, &error, &code));
    RawSocket client;
    ASSERT_TRUE(client.Connect(port));
    Event e;
    EXPECT_TRUE(log.Take(E::eConnected, e));
    engine.Shutdown();
}

TEST(EngineLifecycle, DefaultsAndWorkerCount) {
    E engine;
    ASSERT_TRUE(engine.InitDefaults());
    const uint32_t expected = std::min(std::max(1u, std::thread::hardware_concurrency()), 16u);
    EXPECT_EQ(engine.GetWorkerCount(), expected);
    E::EError error = E::NoError;
    EXPECT_FALSE(engine.Init(static_cast<E::TCallback>(nullptr), nullptr, &error, nullptr));
    EXPECT_EQ(error, E::InitAlreadyInitialized);
    ASSERT_NE(engine.GetLocalAddressTable(), nullptr);
    for (const auto& row : *engine.GetLocalAddressTable()) EXPECT_NE(row.address, htonl(INADDR_LOOPBACK));
}

TEST(EngineLifecycle, WorkerThatCannotStartFailsInit) {
    E engine;
    E::EError error = E::NoError;
    int32_t code = 0;
    {
        platform::ScopedThreadStartFailure failures(100);
        EXPECT_FALSE(engine.Init(static_cast<E::TCallbackEx>(nullptr), nullptr, 1000, 2, -1, false, &error, &code));
    }
    EXPECT_EQ(error, E::WorkerThreadFailed);
    EXPECT_FALSE(engine.IsInitialized());
    EXPECT_TRUE(engine.Init(static_cast<E::TCallbackEx>(nullptr), nullptr, 1000, 2, -1, false, &error, &code));
}

TEST(EngineLifecycle, CallsOnABadEngineOrHandle) {
    E engine;
    E::EError error = E::NoError;
    int32_t code = 0;
    E::HCONNECTION handle = nullptr;
    EXPECT_FALSE(engine.Listen(0, nullptr, 0, &handle, 0, nullptr, nullptr, &error, &code));
    EXPECT_EQ(error, E::NotInitialized);
    EXPECT_FALSE(engine.Connect("127.0.0.1", 1, nullptr, 0, 1, &handle, nullptr, &error, &code));
    EXPECT_EQ(error, E::NotInitialized);

    ASSERT_TRUE(engine.Init(static_cast<E::TCallbackEx>(nullptr), nullptr, 1000, 2, -1, false, nullptr, nullptr));
    EXPECT_FALSE(engine.Connect("127.0.0.1", 1, nullptr, 0, 7, &handle, nullptr, &error, &code));
    EXPECT_EQ(error, E::UnknownConnectionType);
    EXPECT_EQ(code, 7);
    EXPECT_FALSE(engine.Send(nullptr, "x", 1, nullptr, &error, &code));
    EXPECT_EQ(error, E::InvalidNullHandle);
    auto* bogus = reinterpret_cast<E::HCONNECTION>(&engine);
    EXPECT_FALSE(engine.Send(bogus, "x", 1, nullptr, &error, &code));
    EXPECT_EQ(error, E::InvalidHandle);
    EXPECT_FALSE(engine.CloseConnection(bogus, &error, &code));
    EXPECT_EQ(error, E::InvalidHandle);
    EXPECT_FALSE(engine.SetConnectionType(bogus, 0, &error, &code));
    EXPECT_EQ(error, E::UnknownConnectionType);
    EXPECT_FALSE(engine.Connect("127.0.0.1", 1, nullptr, 0, 1, &handle, "1.2.3", &error, &code));
    EXPECT_EQ(error, E::BindFailed);
}

// ---------------------------------------------------------------- fixture

class Engine : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(Start(0, -1, false)); }
    void TearDown() override { engine.Shutdown(); }

    bool Start(uint32_t keepAliveMs, int32_t sendLimit, bool notifications) {
        engine.Shutdown();
        return engine.Init(&EventLog::Callback, &log, keepAliveMs, 4, sendLimit, notifications, nullptr, nullptr);
    }

    // A listener of the engine on a free port.
    uint16_t Listen(uint32_t type, E::HCONNECTION* handle = nullptr) {
        uint16_t port = 0;
        E::HCONNECTION listener = nullptr;
        E::EError error = E::NoError;
        EXPECT_TRUE(engine.Listen(0, nullptr, 0, &listener, type, "127.0.0.1", &port, &error, nullptr))
            << E::GetErrorName(error);
        if (handle) *handle = listener;
        return port;
    }

    // A raw client connected to an engine listener; returns the accepted handle.
    E::HCONNECTION AcceptRaw(uint16_t port, RawSocket& client) {
        EXPECT_TRUE(client.Connect(port));
        Event e;
        EXPECT_TRUE(log.Take(E::eConnected, e));
        return e.connection;
    }

    // An engine connection to a raw listener; returns its handle.
    E::HCONNECTION ConnectRaw(RawListener& listener, uint32_t type, RawSocket& server) {
        E::HCONNECTION handle = nullptr;
        E::EError error = E::NoError;
        EXPECT_TRUE(engine.Connect("127.0.0.1", listener.Port(), nullptr, 0, type, &handle, nullptr, &error, nullptr));
        server = listener.Accept();
        Event e;
        EXPECT_TRUE(log.Take(E::eConnected, handle, e));
        return handle;
    }

    std::string NextData(E::HCONNECTION connection) {
        Event e;
        if (!log.Take(E::eData, connection, e)) return "<none>";
        return e.data;
    }

    EventLog log;
    E engine;
};

// ------------------------------------------------------------ sending

TEST_F(Engine, EachFramingPutsOutItsBytes) {
    struct Case {
        uint32_t type;
        std::string expected;
    };
    const Case cases[] = {
        {E::ctKeepAliveFramed, Bytes({0, 0, 0, 0, 1}) + Bytes({0, 0, 0, 3, 3}) + "abc"},
        {E::ctLengthPrefixed, Bytes({0, 0, 0, 3}) + "abc"},
        {E::ctLengthIncludesHeader, Bytes({0, 0, 0, 7}) + "abc"},
        {E::ctRaw, "abc"},
    };
    RawListener listener;
    for (const auto& c : cases) {
        RawSocket server;
        E::HCONNECTION handle = ConnectRaw(listener, c.type, server);
        ASSERT_TRUE(engine.Send(handle, "abc", 3, nullptr, nullptr, nullptr));
        // Keep-alive framing opens with a ping.
        EXPECT_EQ(server.Receive(c.expected.size()), c.expected) << c.type;
        EXPECT_EQ(engine.GetConnectionType(handle), c.type);
        engine.EndConnection(handle, nullptr, nullptr);
        Event e;
        EXPECT_TRUE(log.Take(E::eClosed, handle, e));
    }
}

TEST_F(Engine, UndecidedConnectionsCannotSend) {
    const uint16_t port = Listen(E::ctAutoDetect);
    RawSocket client;
    E::HCONNECTION accepted = AcceptRaw(port, client);
    E::EError error = E::NoError;
    EXPECT_FALSE(engine.Send(accepted, "x", 1, nullptr, &error, nullptr));
    EXPECT_EQ(error, E::UnknownConnectionType);
}

// ------------------------------------------------------------ receiving

// Two messages of every framing, written one byte at a time, arrive whole
// and in order; so do they when written at once.
TEST_F(Engine, EveryFramingReassemblesAcrossReads) {
    struct Case {
        uint32_t type;
        std::string stream;
    };
    const Case cases[] = {
        {E::ctKeepAliveFramed, Header(5) + Bytes({3}) + "first" + Header(6) + Bytes({3}) + "second"},
        {E::ctLengthPrefixed, Header(5) + "first" + Header(6) + "second"},
        {E::ctLengthIncludesHeader, Header(9) + "first" + Header(10) + "second"},
        {E::ctAutoDetect, Header(5) + "first" + Header(6) + "second"},
    };
    for (const auto& c : cases) {
        const uint16_t port = Listen(c.type);
        for (bool byteByByte : {true, false}) {
            RawSocket client;
            E::HCONNECTION accepted = AcceptRaw(port, client);
            if (byteByByte) {
                for (char byte : c.stream) ASSERT_TRUE(client.Send(std::string(1, byte)));
            } else {
                ASSERT_TRUE(client.Send(c.stream));
            }
            EXPECT_EQ(NextData(accepted), "first") << c.type;
            EXPECT_EQ(NextData(accepted), "second") << c.type;
        }
    }
}

TEST_F(Engine, PingIsAnsweredWithPongAndNoData) {
    const uint16_t port = Listen(E::ctKeepAliveFramed);
    RawSocket client;
    E::HCONNECTION accepted = AcceptRaw(port, client);
    ASSERT_TRUE(client.Send(Bytes({0, 0, 0, 0, 1}) + Header(1) + Bytes({3}) + "m"));
    EXPECT_EQ(client.Receive(5), Bytes({0, 0, 0, 0, 2}));
    EXPECT_EQ(NextData(accepted), "m");
    EXPECT_EQ(log.Count([](const Event& e) { return e.event == E::eData; }), 0u);
}

TEST_F(Engine, UndecidedConnectionTakesTheTypeOfItsFirstHeader) {
    const uint16_t port = Listen(E::ctAutoDetect);
    RawSocket prefixed, keepAlive;
    E::HCONNECTION first = AcceptRaw(port, prefixed);
    ASSERT_TRUE(prefixed.Send(Header(5) + "hello"));
    EXPECT_EQ(NextData(first), "hello");
    EXPECT_EQ(engine.GetConnectionType(first), E::ctLengthPrefixed);

    E::HCONNECTION second = AcceptRaw(port, keepAlive);
    ASSERT_TRUE(keepAlive.Send(Bytes({0, 0, 0, 0, 2})));
    // It turns keep-alive framed and pings at once.
    EXPECT_EQ(keepAlive.Receive(5), Bytes({0, 0, 0, 0, 1}));
    EXPECT_EQ(engine.GetConnectionType(second), E::ctKeepAliveFramed);
}

TEST_F(Engine, EmptyMessagesKeepTheStreamInStep) {
    const uint16_t port = Listen(E::ctLengthPrefixed);
    RawListener unused;
    // Engine to engine: an empty message between two others.
    E::HCONNECTION out = nullptr;
    ASSERT_TRUE(engine.Connect("127.0.0.1", port, nullptr, 0, E::ctLengthPrefixed, &out, nullptr, nullptr, nullptr));
    Event e;
    ASSERT_TRUE(log.Take(E::eConnected, out, e));
    ASSERT_TRUE(log.Take([&](const Event& x) { return x.event == E::eConnected && x.connection != out; }, e));
    E::HCONNECTION in = e.connection;
    ASSERT_TRUE(engine.Send(out, "one", 3, nullptr, nullptr, nullptr));
    ASSERT_TRUE(engine.Send(out, "", 0, nullptr, nullptr, nullptr));
    ASSERT_TRUE(engine.Send(out, "three", 5, nullptr, nullptr, nullptr));
    EXPECT_EQ(NextData(in), "one");
    EXPECT_EQ(NextData(in), "");
    EXPECT_EQ(NextData(in), "three");
}

// ------------------------------------------------------------ bad input

TEST_F(Engine, BadPeersEndOnlyTheirOwnConnection) {
    const uint16_t port = Listen(E::ctLengthPrefixed);
    RawSocket good, tooLong, wrapped, halfway;
    E::HCONNECTION goodHandle = AcceptRaw(port, good);
    E::HCONNECTION tooLongHandle = AcceptRaw(port, tooLong);
    E::HCONNECTION halfwayHandle = AcceptRaw(port, halfway);

    ASSERT_TRUE(tooLong.Send(Header(E::kMaxBody + 1) + "some"));
    Event e;
    ASSERT_TRUE(log.Take(E::eClosed, tooLongHandle, e));
    EXPECT_EQ(e.code, EMSGSIZE);
    EXPECT_TRUE(tooLong.WaitForEnd());

    // Half a message, then the peer goes.
    ASSERT_TRUE(halfway.Send(Header(10) + "abc"));
    halfway.Close();
    ASSERT_TRUE(log.Take(E::eClosed, halfwayHandle, e));
    EXPECT_EQ(e.error, E::ClosedByLocalOrRemoteParty);
    EXPECT_EQ(e.data, "::Read - Closed by other party, or acknowledged for gracefull shutdown");

    // The others go on.
    ASSERT_TRUE(good.Send(Header(2) + "ok"));
    EXPECT_EQ(NextData(goodHandle), "ok");
    EXPECT_EQ(log.Count([&](const Event& x) { return x.event == E::eData && x.connection != goodHandle; }), 0u);

    // A length-includes-header listener cut off by a length below 4.
    const uint16_t other = Listen(E::ctLengthIncludesHeader);
    E::HCONNECTION wrappedHandle = AcceptRaw(other, wrapped);
    ASSERT_TRUE(wrapped.Send(Header(2)));
    ASSERT_TRUE(log.Take(E::eClosed, wrappedHandle, e));
    ASSERT_TRUE(good.Send(Header(3) + "yes"));
    EXPECT_EQ(NextData(goodHandle), "yes");
}

// ------------------------------------------------------------ closing

TEST_F(Engine, ClosedByThePeer) {
    const uint16_t port = Listen(E::ctLengthPrefixed);
    RawSocket client;
    E::HCONNECTION accepted = AcceptRaw(port, client);
    // Used just before: the engine knows the handle as valid from its send.
    ASSERT_TRUE(engine.Send(accepted, "hi", 2, nullptr, nullptr, nullptr));
    ASSERT_EQ(client.Receive(6), Header(2) + "hi");
    client.Close();
    Event e;
    ASSERT_TRUE(log.Take(E::eClosed, accepted, e));
    EXPECT_EQ(e.error, E::ClosedByLocalOrRemoteParty);
    // The record goes right after its eClosed; the listener stays.
    for (int i = 0; i < 5000 && engine.GetConnectionCount() != 1; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(engine.GetConnectionCount(), 1);
    // A handle whose record has gone reads as no type (it was read from
    // freed memory before), and a send on it is refused.
    EXPECT_EQ(engine.GetConnectionType(accepted), 0u);
    E::EError error = E::NoError;
    EXPECT_FALSE(engine.Send(accepted, "x", 1, nullptr, &error, nullptr));
    EXPECT_EQ(error, E::InvalidHandle);
}

TEST_F(Engine, GracefulCloseWaitsForThePeer) {
    RawListener listener;
    RawSocket server;
    E::HCONNECTION handle = ConnectRaw(listener, E::ctLengthPrefixed, server);
    ASSERT_TRUE(engine.CloseConnection(handle, nullptr, nullptr));
    // The peer sees the end of stream; the connection is over once it closes.
    EXPECT_TRUE(server.WaitForEnd());
    server.Close();
    Event e;
    ASSERT_TRUE(log.Take(E::eClosed, handle, e));
    // Whichever of the disconnect and the peer's end of stream completes last
    // reports the close.
    EXPECT_TRUE(e.error == E::ClosedByLocalOrRemoteParty || e.error == E::ClosedByLocalParty) << e.error;
    EXPECT_EQ(log.Count([](const Event& x) { return x.event == E::eClosed; }), 0u);
}

// Holds the engine lock from outside, as a completion that has not yet run.
class LockedEngine : public E {
public:
    platform::RecursiveMutex& Lock() { return m_engineLock; }
};

TEST(EngineClose, SecondCloseIsInProgressThenClosed) {
    LockedEngine engine;
    EventLog log;
    ASSERT_TRUE(engine.Init(&EventLog::Callback, &log, 0, 2, -1, false, nullptr, nullptr));
    RawListener listener;
    E::HCONNECTION handle = nullptr;
    ASSERT_TRUE(engine.Connect("127.0.0.1", listener.Port(), nullptr, 0, E::ctRaw, &handle, nullptr, nullptr, nullptr));
    RawSocket server = listener.Accept();
    Event e;
    ASSERT_TRUE(log.Take(E::eConnected, handle, e));
    E::EError error = E::NoError;
    {
        platform::RecursiveLock hold(engine.Lock());
        ASSERT_TRUE(engine.CloseConnection(handle, &error, nullptr));
        EXPECT_FALSE(engine.CloseConnection(handle, &error, nullptr));
        EXPECT_EQ(error, E::CloseAlreadyInProgress);
    }
    // Once the disconnect has completed the connection counts as closed.
    ASSERT_TRUE(server.WaitForEnd());
    // The disconnect completes on a worker: poll, with a generous bound for
    // a loaded machine. A slow poll may find the handle already released
    // after its closed event: closed as well.
    const auto closed = [&] { return error == E::ShutdownInProgress || error == E::InvalidHandle; };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!closed() && std::chrono::steady_clock::now() < deadline) {
        engine.CloseConnection(handle, &error, nullptr);
        if (!closed()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(closed()) << error;
    server.Close();
    ASSERT_TRUE(log.Take(E::eClosed, handle, e));
    engine.Shutdown();
}

TEST_F(Engine, EndConnectionClosesAtOnce) {
    const uint16_t port = Listen(E::ctLengthPrefixed);
    RawSocket client;
    E::HCONNECTION accepted = AcceptRaw(port, client);
    ASSERT_TRUE(engine.EndConnection(accepted, nullptr, nullptr));
    E::EError error = E::NoError;
    Event e;
    ASSERT_TRUE(log.Take(E::eClosed, accepted, e));
    EXPECT_TRUE(client.WaitForEnd());
    // Closed (while its record is being freed) or gone.
    EXPECT_FALSE(engine.EndConnection(accepted, &error, nullptr));
    EXPECT_TRUE(error == E::ShutdownInProgress || error == E::InvalidHandle) << error;
}

// A callback that closes its own connection from inside eData.
TEST_F(Engine, CloseFromInsideACallback) {
    log.SetHook([](CTavAsyncSocket* self, const Event& e) {
        if (e.event == E::eData && e.data == "end") self->CloseConnection(e.connection, nullptr, nullptr);
        if (e.event == E::eData && e.data == "kill") self->EndConnection(e.connection, nullptr, nullptr);
    });
    const uint16_t port = Listen(E::ctLengthPrefixed);
    RawSocket a, b;
    E::HCONNECTION first = AcceptRaw(port, a);
    E::HCONNECTION second = AcceptRaw(port, b);
    ASSERT_TRUE(a.Send(Header(3) + "end"));
    EXPECT_TRUE(a.WaitForEnd());
    a.Close();
    ASSERT_TRUE(b.Send(Header(4) + "kill"));
    Event e;
    EXPECT_TRUE(log.Take(E::eClosed, first, e));
    EXPECT_TRUE(log.Take(E::eClosed, second, e));
}

TEST_F(Engine, ListenerStopsAndConnectFailures) {
    E::HCONNECTION listener = nullptr;
    const uint16_t port = Listen(E::ctLengthPrefixed, &listener);
    ASSERT_TRUE(engine.StopListening(listener, nullptr, nullptr));
    Event e;
    ASSERT_TRUE(log.Take(E::eListenStopped, listener, e));
    EXPECT_EQ(e.error, E::NoMoreAcceptsPosted);

    // Nobody listens there now.
    E::HCONNECTION handle = nullptr;
    ASSERT_TRUE(engine.Connect("127.0.0.1", port, nullptr, 0, E::ctRaw, &handle, nullptr, nullptr, nullptr));
    ASSERT_TRUE(log.Take(E::eConnectError, handle, e));
    EXPECT_EQ(e.error, E::ConnextExFailed);
    EXPECT_EQ(e.code, ECONNREFUSED);
    EXPECT_EQ(e.data, "::StartConnection - ConnectEx failed with error : " + std::to_string(ECONNREFUSED));

    // Names go through the look-up, the hosts file first; "300.1.1.1" is no
    // address.
    RawListener raw;
    ASSERT_TRUE(engine.Connect("localhost", raw.Port(), nullptr, 0, E::ctRaw, &handle, nullptr, nullptr, nullptr));
    ASSERT_TRUE(log.Take(E::eConnected, handle, e));
    ASSERT_TRUE(
        engine.Connect("engine-peer.test", raw.Port(), nullptr, 0, E::ctRaw, &handle, nullptr, nullptr, nullptr));
    ASSERT_TRUE(log.Take(E::eConnected, handle, e));
    ASSERT_TRUE(engine.Connect("300.1.1.1", raw.Port(), nullptr, 0, E::ctRaw, &handle, nullptr, nullptr, nullptr));
    ASSERT_TRUE(log.Take(E::eConnectError, handle, e));
    EXPECT_EQ(e.error, E::GetHostNameFailed);
    EXPECT_TRUE(e.dataNull);
}

// ------------------------------------------------------------ many at once

TEST_F(Engine, ManyConnectionsEngineToEngine) {
    constexpr int kConnections = 40;
    constexpr int kMessages = 25;
    std::atomic<int> received{0};
    std::mutex lock;
    std::map<E::HCONNECTION, int> lastSeen;
    bool inOrder = true;
    log.SetHook([&](CTavAsyncSocket* self, const Event& e) {
        if (e.event != E::eData) return;
        // The two ends of a connection count up in turns: each gets every
        // other number, in order.
        const int n = std::stoi(e.data);
        {
            std::lock_guard<std::mutex> guard(lock);
            auto seen = lastSeen.find(e.connection);
            if (seen == lastSeen.end() ? n > 1 : n != seen->second + 2) inOrder = false;
            lastSeen[e.connection] = n;
        }
        ++received;
        if (n + 1 < kMessages) {
            const std::string next = std::to_string(n + 1);
            self->Send(e.connection, next.data(), static_cast<uint32_t>(next.size()), nullptr, nullptr, nullptr);
        }
    });
    const uint16_t port = Listen(E::ctKeepAliveFramed);
    std::vector<E::HCONNECTION> outgoing(kConnections);
    for (auto& handle : outgoing)
        ASSERT_TRUE(
            engine.Connect("127.0.0.1", port, nullptr, 0, E::ctKeepAliveFramed, &handle, nullptr, nullptr, nullptr));
    ASSERT_TRUE(log.WaitCount([](const Event& e) { return e.event == E::eConnected; }, 2 * kConnections));
    for (auto handle : outgoing) ASSERT_TRUE(engine.Send(handle, "0", 1, nullptr, nullptr, nullptr));
    ASSERT_TRUE(log.WaitCount([](const Event& e) { return e.event == E::eData; }, kConnections * kMessages));
    EXPECT_EQ(received.load(), kConnections * kMessages);
    EXPECT_TRUE(inOrder);
    EXPECT_EQ(engine.GetConnectionCount(), 2 * kConnections + 1);
    // A shut-down with everything open reports every connection closed.
    engine.Shutdown();
    EXPECT_EQ(log.Count([](const Event& e) { return e.event == E::eClosed; }), 2u * kConnections);
    EXPECT_EQ(log.Count([](const Event& e) { return e.event == E::eListenStopped; }), 1u);
}

// A connect still in flight when the engine shuts down ends with it: its
// failure is reported, as an open connection's close is, and nothing of it
// is left.
TEST_F(Engine, AConnectInFlightIsReportedAtTheShutdown) {
    // A listener whose queue is full drops further connection requests: a
    // connect to it stays in flight.
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof local;
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&local), sizeof local), 0);
    ASSERT_EQ(::listen(listener, 0), 0);
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&local), &size), 0);
    const uint16_t port = ntohs(local.sin_port);
    RawSocket queued;
    ASSERT_TRUE(queued.Connect(port));
    E::HCONNECTION handle = nullptr;
    ASSERT_TRUE(engine.Connect("127.0.0.1", port, nullptr, 0, E::ctRaw, &handle, nullptr, nullptr, nullptr));
    engine.Shutdown();
    EXPECT_EQ(log.Count([&](const Event& e) { return e.connection == handle && e.event == E::eConnectError; }), 1u);
    EXPECT_EQ(log.Count([&](const Event& e) { return e.connection == handle && e.event == E::eConnected; }), 0u);
    ::close(listener);
}

// ------------------------------------------------------------ send limit

// With and without send notifications: the writes count against the limit
// until they are reported, and once written they leave room again.
TEST_F(Engine, SendLimitRefusesBeyondTheOutstandingWrites) {
    for (const bool notifications : {true, false}) {
        SCOPED_TRACE(notifications ? "with notifications" : "without notifications");
        ASSERT_TRUE(Start(0, 2, notifications));
        RawListener listener;
        listener.SetReceiveBuffer(4096);
        RawSocket server;
        E::HCONNECTION handle = ConnectRaw(listener, E::ctRaw, server);
        // The peer reads nothing, so large writes stay outstanding.
        const std::string big(8 << 20, 'x');
        E::EError error = E::NoError;
        int32_t code = 0;
        const uint32_t references[] = {11, 12, 13};
        for (const uint32_t& reference : references)
            ASSERT_TRUE(engine.Send(handle, big.data(), static_cast<uint32_t>(big.size()), &reference, &error, &code))
                << E::GetErrorName(error);
        EXPECT_FALSE(engine.Send(handle, "x", 1, nullptr, &error, &code));
        EXPECT_EQ(error, E::MaxOpenSendBuffer);
        EXPECT_EQ(code, 2);
        // Once the peer reads, each write reports its completion.
        EXPECT_EQ(server.Receive(3 * big.size(), 30000).size(), 3 * big.size());
        if (notifications) {
            for (uint32_t reference : references) {
                Event e;
                ASSERT_TRUE(log.Take(
                    [&](const Event& x) { return x.event == E::eSendBufferNotification && x.extra == reference; }, e));
                EXPECT_EQ(e.length, big.size());
                EXPECT_TRUE(e.dataNull);
            }
        }
        // Every byte handed to the writes is written (the last write ends on
        // a worker: polled, with a generous bound for a loaded machine), and
        // the limit takes a write again.
        uint64_t queued = 0;
        uint64_t written = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (engine.GetSendProgress(handle, queued, written) && written != queued &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_EQ(queued, 3 * big.size());
        EXPECT_EQ(written, queued);
        EXPECT_TRUE(engine.Send(handle, "x", 1, nullptr, &error, &code)) << E::GetErrorName(error);
        EXPECT_EQ(server.Receive(1, 30000), "x");
    }
}

// Sends made while a write is in flight wait and go out together: in order,
// each reporting its own completion with its own bytes, and a graceful close
// asked for meanwhile ends the stream only after the last of them.
TEST_F(Engine, QueuedSendsGoOutInOrderBeforeTheEndOfStream) {
    ASSERT_TRUE(Start(0, -1, true));
    RawListener listener;
    listener.SetReceiveBuffer(4096);
    RawSocket server;
    E::HCONNECTION handle = ConnectRaw(listener, E::ctLengthPrefixed, server);
    // The peer reads nothing yet, so the first write stays in flight.
    const std::string big(16 << 20, 'x');
    std::map<uint32_t, uint32_t> frames;  // reference to frame bytes
    std::string expected = Header(static_cast<uint32_t>(big.size())) + big;
    uint32_t reference = 0;
    ASSERT_TRUE(engine.Send(handle, big.data(), static_cast<uint32_t>(big.size()), &reference, nullptr, nullptr));
    frames[reference] = static_cast<uint32_t>(big.size() + 4);
    for (reference = 1; reference <= 300; ++reference) {
        const std::string message = "message " + std::to_string(reference);
        ASSERT_TRUE(
            engine.Send(handle, message.data(), static_cast<uint32_t>(message.size()), &reference, nullptr, nullptr));
        expected += Header(static_cast<uint32_t>(message.size())) + message;
        frames[reference] = static_cast<uint32_t>(message.size() + 4);
    }
    ASSERT_TRUE(engine.CloseConnection(handle, nullptr, nullptr));
    const std::string received = server.Receive(expected.size(), 30000);
    ASSERT_EQ(received.size(), expected.size());
    EXPECT_TRUE(received == expected);
    EXPECT_TRUE(server.WaitForEnd());
    for (size_t i = 0; i < frames.size(); ++i) {
        Event e;
        ASSERT_TRUE(log.Take(E::eSendBufferNotification, handle, e));
        ASSERT_EQ(frames.count(static_cast<uint32_t>(e.extra)), 1u) << e.extra;
        EXPECT_EQ(e.length, frames[static_cast<uint32_t>(e.extra)]) << e.extra;
        frames.erase(static_cast<uint32_t>(e.extra));
    }
    server.Close();
    Event e;
    ASSERT_TRUE(log.Take(E::eClosed, handle, e));
}

// Each completion report sends the next message from inside its callback,
// while the write it reports is still being reported: the messages, some
// larger than the buffer a connection keeps between writes, come out whole
// and in order, and each reports its own frame.
TEST_F(Engine, SendsFromCompletionReportsKeepTheirOrder) {
    ASSERT_TRUE(Start(0, -1, true));
    constexpr uint32_t kCount = 120;
    const auto message = [](uint32_t reference) {
        const size_t size = reference % 7 == 3 ? E::kKeptSendBuffer + 1000 : 10 + reference;
        return std::string(size, static_cast<char>('a' + reference % 26));
    };
    std::string expected;
    for (uint32_t reference = 0; reference < kCount; ++reference)
        expected += Header(static_cast<uint32_t>(message(reference).size())) + message(reference);
    log.SetHook([&](CTavAsyncSocket* self, const Event& e) {
        if (e.event != E::eSendBufferNotification || e.extra + 1 >= kCount) return;
        const uint32_t next = static_cast<uint32_t>(e.extra) + 1;
        const std::string text = message(next);
        self->Send(e.connection, text.data(), static_cast<uint32_t>(text.size()), &next, nullptr, nullptr);
    });
    RawListener listener;
    RawSocket server;
    E::HCONNECTION handle = ConnectRaw(listener, E::ctLengthPrefixed, server);
    const uint32_t first = 0;
    const std::string text = message(first);
    ASSERT_TRUE(engine.Send(handle, text.data(), static_cast<uint32_t>(text.size()), &first, nullptr, nullptr));
    const std::string received = server.Receive(expected.size(), 30000);
    ASSERT_EQ(received.size(), expected.size());
    EXPECT_TRUE(received == expected);
    for (uint32_t reference = 0; reference < kCount; ++reference) {
        Event e;
        ASSERT_TRUE(log.Take(E::eSendBufferNotification, handle, e));
        EXPECT_EQ(e.extra, reference);
        EXPECT_EQ(e.length, message(reference).size() + 4);
    }
}

// Replies sent from inside the data callbacks, mostly behind a write in
// flight, and messages another thread sends on the same connection at the
// same time all go out whole, each side's in its own order; each reports
// its own frame once, and the bytes queued and written agree at the end.
TEST_F(Engine, SendsFromDataCallbacksBesideAnotherThreadGoOutWholeAndReport) {
    ASSERT_TRUE(Start(0, -1, true));
    constexpr uint32_t kEach = 300;
    constexpr uint32_t kReply = 100000;  // the references of the replies start here
    std::atomic<int> refused{0};
    log.SetHook([&](CTavAsyncSocket* self, const Event& e) {
        if (e.event != E::eData) return;
        const uint32_t reference = kReply + static_cast<uint32_t>(std::stoul(e.data));
        const std::string reply = "r" + e.data;
        if (!self->Send(e.connection, reply.data(), static_cast<uint32_t>(reply.size()), &reference, nullptr, nullptr))
            ++refused;
    });
    RawListener listener;
    RawSocket server;
    E::HCONNECTION handle = ConnectRaw(listener, E::ctLengthPrefixed, server);
    std::string burst;
    size_t expectedBytes = 0;
    for (uint32_t i = 0; i < kEach; ++i) {
        const std::string n = std::to_string(i);
        burst += Header(static_cast<uint32_t>(n.size())) + n;
        expectedBytes += 4 + 1 + n.size() + 4 + 1 + n.size();  // "r<n>" and "t<n>"
    }
    std::thread other([&] {
        for (uint32_t i = 0; i < kEach; ++i) {
            const std::string text = "t" + std::to_string(i);
            if (!engine.Send(handle, text.data(), static_cast<uint32_t>(text.size()), &i, nullptr, nullptr)) ++refused;
        }
    });
    ASSERT_TRUE(server.Send(burst));
    const std::string received = server.Receive(expectedBytes, 30000);
    other.join();
    ASSERT_EQ(received.size(), expectedBytes);
    EXPECT_EQ(refused.load(), 0);
    std::map<char, uint32_t> next{{'r', 0}, {'t', 0}};
    for (size_t at = 0; at + 4 <= received.size();) {
        const uint32_t length = static_cast<uint32_t>(static_cast<uint8_t>(received[at + 3]));
        const std::string frame = received.substr(at + 4, length);
        at += 4 + length;
        ASSERT_TRUE(frame.size() > 1 && next.count(frame[0]) == 1) << frame;
        EXPECT_EQ(frame.substr(1), std::to_string(next[frame[0]]++));
    }
    EXPECT_EQ(next['r'], kEach);
    EXPECT_EQ(next['t'], kEach);
    std::set<uint32_t> reported;
    for (uint32_t i = 0; i < 2 * kEach; ++i) {
        Event e;
        ASSERT_TRUE(log.Take(E::eSendBufferNotification, handle, e));
        const uint32_t n = static_cast<uint32_t>(e.extra) % kReply;
        EXPECT_TRUE(reported.insert(static_cast<uint32_t>(e.extra)).second) << e.extra;
        EXPECT_EQ(e.length, 4 + 1 + std::to_string(n).size()) << e.extra;
    }
    uint64_t queued = 0;
    uint64_t written = 0;
    ASSERT_TRUE(engine.GetSendProgress(handle, queued, written));
    EXPECT_EQ(queued, expectedBytes);
    EXPECT_EQ(written, expectedBytes);
}

// A burst fills the reads, which then take more at once and hand on whole
// messages of every size; a raw connection's messages stay reads of the
// read size.
TEST_F(Engine, BurstsComeOutWholeAndRawReadsKeepTheReadSize) {
    const uint16_t port = Listen(E::ctLengthPrefixed);
    RawSocket client;
    E::HCONNECTION accepted = AcceptRaw(port, client);
    std::vector<std::string> messages;
    std::string burst;
    for (int i = 0; i < 400; ++i) {
        messages.emplace_back(static_cast<size_t>(1 + i * 97 % 20000), static_cast<char>('a' + i % 26));
        burst += Header(static_cast<uint32_t>(messages.back().size())) + messages.back();
    }
    ASSERT_TRUE(client.Send(burst));
    for (const std::string& message : messages) ASSERT_TRUE(NextData(accepted) == message) << message.size();

    const uint16_t rawPort = Listen(E::ctRaw);
    RawSocket rawClient;
    E::HCONNECTION raw = AcceptRaw(rawPort, rawClient);
    const std::string stream(1 << 20, 'r');
    ASSERT_TRUE(rawClient.Send(stream));
    size_t got = 0;
    while (got < stream.size()) {
        Event e;
        ASSERT_TRUE(log.Take(E::eData, raw, e));
        EXPECT_LE(e.length, E::kReadSize);
        got += e.length;
    }
    EXPECT_EQ(got, stream.size());
}

// ------------------------------------------------------------ watchdog

class EngineWatchdog : public ::testing::Test {
protected:
    static constexpr uint32_t kInterval = 40;
    void SetUp() override {
        ASSERT_TRUE(engine.Init(&EventLog::Callback, &log, kInterval, 2, -1, false, nullptr, nullptr));
    }
    void TearDown() override { engine.Shutdown(); }

    // Moves the fake clock one interval on and waits for the engine's ping.
    // The timer is armed just after eConnected, so the first tick may come
    // before it: the clock then moves once more.
    bool Tick(RawSocket& peer) {
        for (int i = 0; i < 3; ++i) {
            clock.Advance(kInterval);
            const std::string got = peer.Receive(5, 1000);
            if (!got.empty()) return got == Bytes({0, 0, 0, 0, 1});
        }
        return false;
    }

    platform::FakeTickSource clock{1000000};
    platform::ScopedTickSource useClock{clock};
    EventLog log;
    E engine;
};

TEST_F(EngineWatchdog, SilentPeerIsClosedAtTheSecondTick) {
    RawListener listener;
    E::HCONNECTION handle = nullptr;
    ASSERT_TRUE(engine.Connect("127.0.0.1", listener.Port(), nullptr, 0, E::ctKeepAliveFramed, &handle, nullptr,
                               nullptr, nullptr));
    RawSocket peer = listener.Accept();
    Event e;
    ASSERT_TRUE(log.Take(E::eConnected, handle, e));
    ASSERT_EQ(peer.Receive(5), Bytes({0, 0, 0, 0, 1}));  // the opening ping
    ASSERT_TRUE(Tick(peer));                             // first tick: a ping
    clock.Advance(kInterval);                            // second tick: no pong came
    ASSERT_TRUE(log.Take(E::eClosed, handle, e));
    EXPECT_EQ(e.error, E::EndByWatchdog);
    // The path that notices the close names it: "Closed by watchdog" on a
    // read, "Closed by Watchdog" on a write or a disconnect.
    EXPECT_NE(platform::text::FoldCase(e.data).find("closed by watchdog"), std::string::npos) << e.data;
}

TEST_F(EngineWatchdog, AnsweringPeerStaysAndStopWatchdogEndsThePings) {
    RawListener listener;
    E::HCONNECTION handle = nullptr;
    ASSERT_TRUE(engine.Connect("127.0.0.1", listener.Port(), nullptr, 0, E::ctKeepAliveFramed, &handle, nullptr,
                               nullptr, nullptr));
    RawSocket peer = listener.Accept();
    Event e;
    ASSERT_TRUE(log.Take(E::eConnected, handle, e));
    ASSERT_EQ(peer.Receive(5), Bytes({0, 0, 0, 0, 1}));
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(Tick(peer)) << i;
        ASSERT_TRUE(peer.Send(Bytes({0, 0, 0, 0, 2})));
        // The pong is taken before the next tick.
        ASSERT_TRUE(peer.Send(Header(1) + Bytes({3}) + "p"));
        ASSERT_TRUE(log.Take(E::eData, handle, e));
    }
    EXPECT_EQ(log.Count([](const Event& x) { return x.event == E::eClosed; }), 0u);
    ASSERT_TRUE(peer.Send(Bytes({0, 0, 0, 0, 4}) + Header(1) + Bytes({3}) + "s"));
    ASSERT_TRUE(log.Take(E::eData, handle, e));
    clock.Advance(kInterval);
    clock.Advance(kInterval);
    clock.Advance(kInterval);
    EXPECT_EQ(peer.Receive(5, 300), "");
    EXPECT_EQ(log.Count([](const Event& x) { return x.event == E::eClosed; }), 0u);
}

}  // namespace

}  // namespace engine_test
