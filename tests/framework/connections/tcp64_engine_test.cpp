// The framework's TCP engine over loopback: two engines, and plain sockets
// that play a peer byte by byte.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <thread>

#include "TestPeers.h"
#include "framework/connections/SendQueue.h"
#include "framework/connections/SystemReferences.h"
#include "framework/connections/tcp/FlowControl.h"
#include "framework/connections/tcp/LinkIdentificationMessage.h"
#include "framework/core/startup/Tav.h"
#include "framework/core/threads/ThreadPool.h"
#include "framework/core/timers/TimerClock.h"
#include "framework/core/timers/TimersImplementation.h"
#include "platform/bytes/Bytes.h"
#include "platform/text/Format.h"
#include "tcp64_support.h"

// This file's names, apart from those of the files compiled in its batch.
namespace tcp64_engine_test {

namespace {

using tcp64::CAsyncTcp64;
using tcp64::CConnectionError;
using tcp64::Event;
using tcp64::Recorder;
using testpeers::Bytes;
using testpeers::Header;
using testpeers::RawListener;
using testpeers::RawSocket;

// Polls a condition (the engine's state changes on its workers).
bool Eventually(const std::function<bool()>& condition, int timeoutMs = 20000) {
    // The deadline uses the steady clock, so a change of the system time neither shortens nor
    // stretches the wait.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < end) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // One last check after the deadline counts a condition that became true during the final
    // sleep, and gives a time-out of 0 its single evaluation.
    return condition();
}

// An engine on the framework lock with its recorder.
struct Engine {
    // The recorder is built on the engine member, which its declaration order has already
    // constructed. The tests that wait for "sent" events pass `notifications` as true; a watchdog
    // period of 0 leaves the watchdog off.
    explicit Engine(uint32_t watchdogMs = 0, bool notifications = false) : recorder(engine) {
        EXPECT_TRUE(engine.Init(tcp64::FrameworkLock(), watchdogMs, 2, notifications, false, nullptr));
    }
    // Shuts down and waits in the body, before the members go: the recorder is destroyed ahead of
    // the engine, so a callback that ran later would reach a dead recorder.
    ~Engine() {
        engine.Shutdown();
        engine.WaitForShutdown();
    }
    // Listens on loopback and returns the port the engine reports back, so tests need no fixed
    // port number. Failures use EXPECT because gtest's ASSERT macros need a function that returns
    // void; a failed call returns port 0 unless the engine wrote one.
    uint16_t Listen(uint32_t type, bool flowControl = false) {
        uint32_t id = 0;
        uint16_t port = 0;
        const uint32_t loopback = tcp64::Loopback();
        CConnectionError error;
        EXPECT_TRUE(engine.Listen(&recorder, &recorder, 0, id, type, flowControl, &loopback, &port, &error))
            << error.GetText();
        listenId = id;
        return port;
    }
    // A type-2 connection to a raw peer, accepted there (`socket`) and
    // reported connected here (`id`); false when any step fails.
    bool ConnectToRaw(RawListener& peer, uint32_t& id, RawSocket& socket) {
        if (!engine.Connect(&recorder, nullptr, "127.0.0.1", peer.Port(), id, 2, false, nullptr, nullptr)) return false;
        socket = peer.Accept();
        return socket.Fd() >= 0 && recorder.Wait("connected", id);
    }
    // Returns once the recorder has seen this side connected. The accepting side may still be
    // behind, so a test that needs the server's id calls Accepted() on that engine as well.
    uint32_t Connect(uint16_t port, uint32_t type, bool flowControl = false) {
        uint32_t id = 0;
        CConnectionError error;
        EXPECT_TRUE(engine.Connect(&recorder, &recorder, "127.0.0.1", port, id, type, flowControl, nullptr, &error))
            << error.GetText();
        EXPECT_TRUE(recorder.Wait("connected", id));
        return id;
    }
    // The id of the next accepted connection.
    uint32_t Accepted() {
        // The predicate has a side effect: inserting the id into `taken` succeeds once per id, so
        // an event matched by an earlier call is passed over. With ids 5 and 6 accepted, the first
        // call returns 5 and the second 6. The kind is tested first, so ids of other events never
        // enter the set.
        Event e;
        EXPECT_TRUE(
            recorder.Wait([&](const Event& x) { return x.kind == "accepted" && taken.insert(x.id).second; }, &e));
        return e.id;
    }
    // Passes pointer and length, so payloads may hold zero bytes. An empty string is sent with
    // length 0, which the type-1 cases rely on.
    bool Send(uint32_t id, const std::string& data, const uint32_t* reference = nullptr,
              CConnectionError* error = nullptr) {
        return engine.Send(id, data.data(), static_cast<uint32_t>(data.size()), reference, error);
    }

    // Must stay declared before `recorder`, which is constructed from it and destroyed before it.
    CAsyncTcp64 engine;
    Recorder recorder;
    uint32_t listenId = 0;
    // Ids that Accepted() has already handed out; it lives as long as the fixture, across a
    // restart of the engine too.
    std::set<uint32_t> taken;
};

// Picks one connection's payloads out of the recorder's events, in recorded order. It does not
// wait, so callers first wait for the number of messages they expect, unless they check that there
// are none.
std::vector<std::string> Messages(Recorder& recorder, uint32_t id) {
    std::vector<std::string> out;
    for (const Event& e : recorder.All())
        if (e.kind == "message" && e.id == id) out.push_back(e.data);
    return out;
}

// Walks one engine through its states: before Init, running, shut down and started again. The
// order of the calls is the test, since the same call gives a different answer in each state.
TEST(Tcp64Engine, StateAndBadIds) {
    CAsyncTcp64 engine;
    CConnectionError error;
    // With no Init before it, Shutdown has nothing to stop and returns false.
    EXPECT_FALSE(engine.Shutdown());
    uint32_t id = 0;
    EXPECT_FALSE(engine.Connect(nullptr, nullptr, "127.0.0.1", 1, id, 1, false, nullptr, &error));
    EXPECT_EQ(error.GetCode(), CConnectionError::NotInitialized);
    ASSERT_TRUE(engine.Init(tcp64::FrameworkLock(), 0, 3, false, false, &error));
    EXPECT_EQ(engine.GetWorkerCount(), 3u);
    // A second Init on a running engine is refused with its own error code.
    EXPECT_FALSE(engine.Init(tcp64::FrameworkLock(), 0, 3, false, false, &error));
    EXPECT_EQ(error.GetCode(), CConnectionError::InitAlreadyInitialized);
    // The values just outside the connectable range 1 to 3. Type 0 is good for listening, as the
    // next test shows, but not for connecting. The rejected type comes back as the system code.
    for (uint32_t type : {0u, 4u}) {
        EXPECT_FALSE(engine.Connect(nullptr, nullptr, "127.0.0.1", 1, id, type, false, nullptr, &error));
        EXPECT_EQ(error.GetCode(), CConnectionError::UnknownConnectionType);
        EXPECT_EQ(error.GetSystemCode(), static_cast<int32_t>(type));
    }
    // Id 0 names no connection: calls that act on it fail with InvalidHandle, while the queries
    // below have no error to give and return fixed fallbacks ("?", true and 0).
    EXPECT_FALSE(engine.Send(0, "x", 1, nullptr, &error));
    EXPECT_EQ(error.GetCode(), CConnectionError::InvalidHandle);
    EXPECT_FALSE(engine.CloseConnection(0, &error));
    EXPECT_EQ(error.GetCode(), CConnectionError::InvalidHandle);
    EXPECT_EQ(engine.GetRemoteAddressText(0), "?");
    EXPECT_TRUE(engine.IsPublicAddress(0));
    EXPECT_EQ(engine.GetConnectionType(0), 0u);
    // The first Shutdown is accepted and the second returns false, even though WaitForShutdown has
    // not been called yet. Only after that wait is the engine checked to be uninitialized and
    // initialized again.
    EXPECT_TRUE(engine.Shutdown());
    EXPECT_FALSE(engine.Shutdown());
    EXPECT_TRUE(engine.WaitForShutdown());
    EXPECT_FALSE(engine.IsInitialized());
    // Asks for 0 workers, so the resulting number is not fixed here; the test checks just the
    // upper limit.
    EXPECT_TRUE(engine.Init(tcp64::FrameworkLock(), 0, 0, false, false, &error));
    EXPECT_LE(engine.GetWorkerCount(), CAsyncTcp64::kMaxWorkers);
}

// Runs the same conversation over each pairing of listener and connector types. A listener of type
// 0 takes either type, and the accepted connection has the type of the connecting side.
TEST(Tcp64Engine, TwoEnginesCarryMessagesOfEveryType) {
    const std::string big(5000, 'B');
    struct Case {
        uint32_t listenType;
        uint32_t connectType;
    };
    for (const Case& c : {Case{1, 1}, Case{0, 1}, Case{2, 2}, Case{0, 2}}) {
        SCOPED_TRACE(testing::Message() << "listen " << c.listenType << " connect " << c.connectType);
        Engine server;
        // Notifications are on for the client because the test reads its "sent" report.
        Engine client(0, true);
        const uint16_t port = server.Listen(c.listenType);
        const uint32_t out = client.Connect(port, c.connectType);
        const uint32_t in = server.Accepted();
        const uint32_t reference = 77;
        ASSERT_TRUE(client.Send(out, "hello", &reference));
        ASSERT_TRUE(client.Send(out, big));
        // An empty message exists in type 1 only: on type 2 a length of 0
        // announces a control code.
        std::vector<std::string> expected{"hello", big, "after"};
        if (c.connectType == 1) {
            ASSERT_TRUE(client.Send(out, ""));
            // Index 2 puts the empty message between `big` and "after", where it is sent: type 1
            // expects four messages, type 2 three.
            expected.insert(expected.begin() + 2, "");
        }
        ASSERT_TRUE(client.Send(out, "after"));
        // Delivery runs on the engine's workers, so the count is awaited before the contents are
        // compared.
        ASSERT_TRUE(server.recorder.WaitCount("message", expected.size()));
        EXPECT_EQ(Messages(server.recorder, in), expected);
        EXPECT_EQ(server.engine.GetConnectionType(in), c.connectType);
        Event sent;
        ASSERT_TRUE(client.recorder.Wait("sent", out, &sent));
        EXPECT_EQ(sent.other, 77u);
        // The reported length is that of the frame, not of the payload. Type 1 puts 4 length bytes
        // and 1 code byte in front, so "hello" gives 10; type 2 has the length alone and gives 9.
        EXPECT_EQ(sent.length, 5 + (c.connectType == 1 ? 5u : 4u));
        ASSERT_TRUE(server.Send(in, "back"));
        ASSERT_TRUE(client.recorder.Wait("message", out));
        uint64_t received = 0, sentCount = 0;
        ASSERT_TRUE(client.engine.GetMessageCounters(out, received, sentCount, nullptr));
        EXPECT_EQ(sentCount, expected.size());  // control and identification frames are not counted
        EXPECT_EQ(received, 1u);
        EXPECT_EQ(client.engine.GetRemoteAddressText(out), "127.0.0.1");

        // A graceful close reaches both ends once.
        ASSERT_TRUE(client.engine.CloseConnection(out, nullptr));
        Event closed;
        ASSERT_TRUE(client.recorder.Wait("closed", out, &closed));
        EXPECT_EQ(closed.code, CConnectionError::ClosedByLocalHost);
        ASSERT_TRUE(server.recorder.Wait("closed", in));
        // Waiting until the connection is gone comes before counting "closed" events, so a second
        // report made on the way out would be seen.
        EXPECT_TRUE(Eventually([&] { return client.engine.GetConnectionCount() == 0; }));
        EXPECT_EQ(client.recorder.Count("closed"), 1u);
    }
}

// Type 3 adds no framing: the peer reads exactly the nine payload bytes, and what it writes back
// without a header arrives as a message.
TEST(Tcp64Engine, RawConnectionsPassTheBytesUnchanged) {
    RawListener peer;
    Engine client;
    uint32_t id = 0;
    ASSERT_TRUE(
        client.engine.Connect(&client.recorder, nullptr, "127.0.0.1", peer.Port(), id, 3, false, nullptr, nullptr));
    RawSocket socket = peer.Accept();
    ASSERT_TRUE(client.recorder.Wait("connected", id));
    ASSERT_TRUE(client.Send(id, "raw bytes"));
    EXPECT_EQ(socket.Receive(9), "raw bytes");
    ASSERT_TRUE(socket.Send("reply"));
    Event message;
    ASSERT_TRUE(client.recorder.Wait("message", id, &message));
    EXPECT_EQ(message.data, "reply");
}

// Sends made while a write is in flight wait and go out together, in order,
// each reported on its own; a graceful close asked for meanwhile ends the
// stream after the last of them. A burst back comes out whole.
TEST(Tcp64Engine, QueuedSendsGoOutInOrderBeforeTheEndOfStream) {
    RawListener peer;
    // Set before the client connects. A small receive buffer fills quickly, which lets the large
    // write further down stall while the peer is not reading.
    peer.SetReceiveBuffer(4096);
    Engine client(0, true);
    uint32_t id = 0;
    RawSocket socket;
    ASSERT_TRUE(client.ConnectToRaw(peer, id, socket));

    std::string burst;
    std::vector<std::string> replies;
    for (int i = 0; i < 300; ++i) {
        // Lengths run from 1 in steps of 89 and wrap at 9000: i = 101 gives 8990, i = 102 gives
        // 79. Frame ends thus fall at many different offsets in what the engine reads.
        replies.emplace_back(static_cast<size_t>(1 + i * 89 % 9000), static_cast<char>('a' + i % 26));
        burst += Header(static_cast<uint32_t>(replies.back().size())) + replies.back();
    }
    ASSERT_TRUE(socket.Send(burst));
    ASSERT_TRUE(client.recorder.WaitCount("message", replies.size()));
    // Compared inside EXPECT_TRUE so that a mismatch does not print hundreds of long strings, as
    // EXPECT_EQ would.
    EXPECT_TRUE(Messages(client.recorder, id) == replies);

    // The peer reads nothing yet, so the first write stays in flight.
    const std::string big(16 << 20, 'x');
    std::string expected = Header(static_cast<uint32_t>(big.size())) + big;
    std::map<uint32_t, uint32_t> frames;  // reference to frame bytes
    uint32_t reference = 0;
    ASSERT_TRUE(client.Send(id, big, &reference));
    frames[reference] = static_cast<uint32_t>(big.size() + 4);
    // Reference 0 belongs to the big message, so the queued ones start at 1 and the map ends with
    // 301 entries.
    for (reference = 1; reference <= 300; ++reference) {
        const std::string message = "message " + std::to_string(reference);
        ASSERT_TRUE(client.Send(id, message, &reference));
        expected += Header(static_cast<uint32_t>(message.size())) + message;
        frames[reference] = static_cast<uint32_t>(message.size() + 4);
    }
    // Asked for while messages are still waiting: the close must let the queue drain first, which
    // the peer checks by reading everything and then the end of the stream.
    ASSERT_TRUE(client.engine.CloseConnection(id, nullptr));
    const std::string received = socket.Receive(expected.size(), 30000);
    // The size is asserted first, so a receive that ran out of time shows as a short count before
    // the contents are compared.
    ASSERT_EQ(received.size(), expected.size());
    EXPECT_TRUE(received == expected);
    EXPECT_TRUE(socket.WaitForEnd());
    ASSERT_TRUE(client.recorder.WaitCount("sent", frames.size()));
    for (const Event& e : client.recorder.All()) {
        if (e.kind != "sent") continue;
        ASSERT_EQ(frames.count(e.other), 1u) << e.other;
        EXPECT_EQ(e.length, frames[e.other]) << e.other;
        // Erasing the reference makes a second report for it fail the lookup above. Together with
        // the awaited count of 301 this shows one report for each message, with its own frame
        // length.
        frames.erase(e.other);
    }
    // The engine has already ended its sending direction; the test now closes the peer's side as
    // well and then waits for the "closed" event.
    socket.Close();
    ASSERT_TRUE(client.recorder.Wait("closed", id));
}

// Frames sent from inside a callback go out together once it returns: all
// of them, in order, and a graceful close made there behind the last one.
TEST(Tcp64Engine, FramesSentFromACallbackGoOutInOrder) {
    struct Case {
        int frames;  // more than one write gathers
        bool close;
    };
    // Both small and large bursts run with and without a close, because the end of the stream must
    // come after the last frame in either case.
    for (const Case c : {Case{3, false}, Case{3, true}, Case{150, false}, Case{150, true}}) {
        SCOPED_TRACE(::testing::Message() << c.frames << " frames, close " << c.close);
        RawListener peer;
        Engine client(0, true);
        uint32_t id = 0;
        RawSocket socket;
        ASSERT_TRUE(client.ConnectToRaw(peer, id, socket));
        std::string expected;
        for (int i = 0; i < c.frames; ++i) {
            const std::string reply = "reply " + std::to_string(i);
            expected += Header(static_cast<uint32_t>(reply.size())) + reply;
        }
        // Installed before the peer sends, so the one incoming message finds it in place. Other
        // events pass through it untouched, including the "sent" reports its own sends cause.
        client.recorder.SetHook([&](const Event& e) {
            if (e.kind != "message") return;
            for (int i = 0; i < c.frames; ++i) {
                const uint32_t reference = static_cast<uint32_t>(i);
                EXPECT_TRUE(client.Send(e.id, "reply " + std::to_string(i), &reference));
            }
            if (c.close) {
                // Called right after the last Send in the same callback, when the frames have been
                // accepted but need not have been written.
                EXPECT_TRUE(client.engine.CloseConnection(e.id, nullptr));
            }
        });
        ASSERT_TRUE(socket.Send(Header(5) + "hello"));
        EXPECT_TRUE(socket.Receive(expected.size()) == expected);
        ASSERT_TRUE(client.recorder.WaitCount("sent", static_cast<size_t>(c.frames)));
        if (c.close) {
            EXPECT_TRUE(socket.WaitForEnd());
            ASSERT_TRUE(client.recorder.Wait("closed", id));
        }
        // The hook refers to locals of this loop pass, so it is removed before they go out of
        // scope.
        client.recorder.SetHook(nullptr);
    }
}

// Each completion report sends the next message from inside its callback,
// while the write it reports is still being reported: the messages, some
// larger than the buffer a connection keeps between writes, come out whole
// and in order, and each reports its own frame.
TEST(Tcp64Engine, SendsFromCompletionReportsKeepTheirOrder) {
    constexpr uint32_t kCount = 120;
    const auto message = [](uint32_t reference) {
        // References 3, 10, 17 and so on exceed the kept buffer by 1000 bytes; the others are
        // short, for example 14 bytes for reference 4. The sequence therefore switches between the
        // two sizes again and again.
        const size_t size = reference % 7 == 3 ? Tav::Ng::Connections::kKeptSendBuffer + 1000 : 10 + reference;
        return std::string(size, static_cast<char>('a' + reference % 26));
    };
    std::string expected;
    for (uint32_t reference = 0; reference < kCount; ++reference)
        expected += Header(static_cast<uint32_t>(message(reference).size())) + message(reference);
    RawListener peer;
    Engine client(0, true);
    uint32_t id = 0;
    RawSocket socket;
    ASSERT_TRUE(client.ConnectToRaw(peer, id, socket));
    client.recorder.SetHook([&](const Event& e) {
        // Each "sent" report starts the message after its own. The report for 119 starts none,
        // which ends the chain at 120 messages.
        if (e.kind != "sent" || e.other + 1 >= kCount) return;
        const uint32_t next = e.other + 1;
        EXPECT_TRUE(client.Send(e.id, message(next), &next));
    });
    const uint32_t first = 0;
    // The only send made outside a callback; it sets the chain going.
    ASSERT_TRUE(client.Send(id, message(first), &first));
    const std::string received = socket.Receive(expected.size(), 30000);
    ASSERT_EQ(received.size(), expected.size());
    EXPECT_TRUE(received == expected);
    ASSERT_TRUE(client.recorder.WaitCount("sent", kCount));
    client.recorder.SetHook(nullptr);
    uint32_t reference = 0;
    for (const Event& e : client.recorder.All()) {
        if (e.kind != "sent") continue;
        // Stricter than matching by reference: the reports must come in the order 0, 1, 2 and so
        // on, each with the 4 header bytes added to its payload.
        EXPECT_EQ(e.other, reference);
        EXPECT_EQ(e.length, message(reference).size() + 4);
        ++reference;
    }
}

// Both engines live in one process, so each side must report this process's own application data
// about the other. The exchange starts without any call from the test.
TEST(Tcp64Engine, IdentificationIsExchangedOnTypeOne) {
    Engine server;
    Engine client;
    const uint32_t out = client.Connect(server.Listen(1), 1);
    const uint32_t in = server.Accepted();
    const CTav::CApplicationInfo& info = CTav::GetSystem()->GetApplicationInfo();
    for (const auto& side : {std::pair{&client.engine, out}, std::pair{&server.engine, in}}) {
        CAsyncTcp64* engine = side.first;
        const uint32_t id = side.second;
        std::string host, application, instanceText, version;
        int32_t instance = 0;
        // Starts as 1, so the 0 expected below shows that the call wrote it.
        uint32_t flags = 1;
        // "Connected" and "accepted" do not mean that the identification has arrived, so the query
        // is repeated until it succeeds. The null argument leaves out the process number.
        ASSERT_TRUE(Eventually([&] {
            return engine->GetIdentification(id, host, nullptr, application, instanceText, instance, flags, version);
        }));
        EXPECT_EQ(application, info.m_name);
        EXPECT_EQ(instanceText, info.m_instanceText);
        EXPECT_EQ(instance, info.m_instanceNumber);
        EXPECT_EQ(version, info.m_versionText);
        EXPECT_EQ(flags, 0u);
    }
    EXPECT_TRUE(Messages(server.recorder, in).empty());  // identification frames are no messages
}

// The encoded identification message a peer sends.
std::string EncodedIdentification(const std::string& application) {
    Tav::Ng::Synchronization::CFrameworkLock lock;
    Tav::Ng::Connections::CAsyncTcp64LinkIdentificationMessage message;
    message.m_identification.SetPresent(true);
    message.m_identification.m_hostName = std::string("peerhost");
    message.m_identification.m_application = application;
    message.m_identification.m_instanceText = std::string("4");
    message.m_identification.m_instance = 4;
    message.m_identification.m_version = std::string("1.02 build 003");
    EXPECT_TRUE(message.Encode());
    return std::string(reinterpret_cast<const char*>(message.GetEncodeBuffer()), message.GetEncodedSize());
}

// Plays the peer by hand on a type-1 connection. A frame is a 4-byte big-endian length, one code
// byte and the payload; the length leaves the code byte out.
TEST(Tcp64Engine, IdentificationCodesFiveToSevenOnTheWire) {
    RawListener peer;
    Engine client;
    // The system completes the handshake from the listener's backlog, so this can report the
    // connection before the peer calls Accept.
    const uint32_t id = client.Connect(peer.Port(), 1);
    RawSocket socket = peer.Accept();
    // Ping and identification request come first.
    EXPECT_EQ(socket.Receive(10), Bytes({0, 0, 0, 0, 1, 0, 0, 0, 0, 5}));

    // A request is answered with code 6.
    ASSERT_TRUE(socket.Send(Bytes({0, 0, 0, 0, 5})));
    const std::string header = socket.Receive(5);
    ASSERT_EQ(header.size(), 5u);
    EXPECT_EQ(header[4], 6);
    const uint32_t length = platform::bytes::GetBe32(reinterpret_cast<const uint8_t*>(header.data()));
    // Reads the whole payload off the stream, so that the next Receive starts at a frame boundary.
    EXPECT_EQ(socket.Receive(length).size(), length);

    // A payload that does not decode leaves the connection unidentified.
    ASSERT_TRUE(socket.Send(Header(3) + Bytes({7}) + "bad"));
    // The peer's identification (code 6) is stored and answered with code 7.
    const std::string identification = EncodedIdentification("PeerApp");
    ASSERT_TRUE(socket.Send(Header(static_cast<uint32_t>(identification.size())) + Bytes({6}) + identification));
    const std::string reply = socket.Receive(5);
    ASSERT_EQ(reply.size(), 5u);
    EXPECT_EQ(reply[4], 7);
    std::string host, application, instanceText, version;
    // The odd starting value shows that the query really writes the process number: the peer's
    // message sets none, and the result is 0.
    int32_t instance = 0, process = -5;
    uint32_t flags = 0;
    ASSERT_TRUE(Eventually([&] {
        return client.engine.GetIdentification(id, host, &process, application, instanceText, instance, flags, version);
    }));
    EXPECT_EQ(host, "peerhost");
    EXPECT_EQ(application, "PeerApp");
    EXPECT_EQ(instanceText, "4");
    EXPECT_EQ(instance, 4);
    EXPECT_EQ(version, "1.02 build 003");
    EXPECT_EQ(process, 0);
    EXPECT_TRUE(Messages(client.recorder, id).empty());
    uint64_t received = 0, sent = 0;
    ASSERT_TRUE(client.engine.GetMessageCounters(id, received, sent, nullptr));
    // The ping, the request and both identification answers have gone out by now, and none of them
    // counts as a message.
    EXPECT_EQ(sent, 0u);
}

// Follows one outstanding request through three connections to the same peer: the first sends it,
// the second must leave it out, and the third sends it again once the first is gone.
TEST(Tcp64Engine, OneIdentificationRequestPerPeerUntilItsConnectionGoes) {
    RawListener peer;
    Engine client;
    const uint32_t first = client.Connect(peer.Port(), 1);
    RawSocket firstSocket = peer.Accept();
    // Reading the request here makes sure it is already outstanding when the second connection is
    // made.
    EXPECT_EQ(firstSocket.Receive(10), Bytes({0, 0, 0, 0, 1, 0, 0, 0, 0, 5}));
    // The peer table is keyed by address and port: the second connection to
    // the same listener finds the first one's request outstanding.
    const uint32_t second = client.Connect(peer.Port(), 1);
    RawSocket secondSocket = peer.Accept();
    // Gives the peer something to read after the ping. A request sent in between would show up as
    // code 5 in front of this data frame.
    ASSERT_TRUE(client.Send(second, "m"));
    EXPECT_EQ(secondSocket.Receive(11), Bytes({0, 0, 0, 0, 1, 0, 0, 0, 1, 3, 'm'}));

    // The unanswered request's connection ends: the next connection asks again.
    ASSERT_TRUE(client.engine.CloseConnectionImmediate(first, nullptr));
    // The request is freed when the connection goes, not when the close is called, so the third
    // connection waits until only the second is left.
    ASSERT_TRUE(Eventually([&] { return client.engine.GetConnectionCount() == 1; }));
    client.Connect(peer.Port(), 1);
    RawSocket thirdSocket = peer.Accept();
    EXPECT_EQ(thirdSocket.Receive(10), Bytes({0, 0, 0, 0, 1, 0, 0, 0, 0, 5}));
    EXPECT_EQ(client.recorder.Count("closed"), 0u);  // the immediate close reports nothing
}

// Drives the window by hand with a peer that acknowledges nothing at first: 200 messages go out,
// 500 more are queued and the next is refused.
TEST(Tcp64Engine, FlowControlLimitsWhatIsInFlight) {
    using Tav::Ng::Connections::CFlowControl;
    RawListener peer;
    Engine client;
    const uint32_t id = client.Connect(peer.Port(), 2, true);
    RawSocket socket = peer.Accept();
    CConnectionError error;
    // All 700 sends succeed, since a queued message counts as accepted; the caller cannot tell it
    // from one that went out.
    for (uint32_t i = 0; i < 700; ++i) ASSERT_TRUE(client.Send(id, "m", nullptr, &error)) << i << error.GetText();
    EXPECT_FALSE(client.Send(id, "m", nullptr, &error));
    EXPECT_EQ(error.GetCode(), CConnectionError::FlowControlMaxQueuedMessagesReached);
    EXPECT_EQ(error.GetSystemCode(), 500);
    // 200 frames went out, each with the header 01 01.
    std::string expected;
    // Each frame is 7 bytes: length 3, the two header bytes and "m".
    for (int i = 0; i < 200; ++i) expected += Header(3) + Bytes({1, 1}) + "m";
    EXPECT_EQ(socket.Receive(expected.size()), expected);
    uint64_t received = 0, sent = 0;
    ASSERT_TRUE(client.engine.GetMessageCounters(id, received, sent, nullptr));
    // Messages still in the queue are not counted as sent.
    EXPECT_EQ(sent, 200u);
    // One acknowledgement, one queued message.
    ASSERT_TRUE(socket.Send(Header(2) + Bytes({1, 2})));
    EXPECT_EQ(socket.Receive(7), Header(3) + Bytes({1, 1}) + "m");
    // A message from the peer is acknowledged and delivered without its header.
    ASSERT_TRUE(socket.Send(Header(4) + Bytes({1, 1}) + "hi"));
    EXPECT_EQ(socket.Receive(6), Header(2) + Bytes({1, 2}));
    Event message;
    ASSERT_TRUE(client.recorder.Wait("message", id, &message));
    EXPECT_EQ(message.data, "hi");
    // The connection ends with 499 messages queued: reported, not lost silently.
    ASSERT_TRUE(client.engine.CloseConnection(id, nullptr));
    ASSERT_TRUE(client.recorder.Wait("closed", id));
    // Even a graceful close does not wait for messages held back by flow control: 500 queued less
    // the one released gives 499. The counter belongs to the engine, so it can be read after the
    // connection has gone.
    EXPECT_TRUE(Eventually([&] { return client.engine.GetUnwrittenQueuedMessages() == 499; }));
}

TEST(Tcp64Engine, FlowControlBetweenTwoEnginesDeliversEverything) {
    Engine server;
    Engine client;
    const uint32_t out = client.Connect(server.Listen(1, true), 1, true);
    const uint32_t in = server.Accepted();
    // Safe to assert without waiting: 200 in flight and 500 queued make 700, so the sends fit even
    // if no acknowledgement comes in time.
    for (int i = 0; i < 700; ++i) ASSERT_TRUE(client.Send(out, std::to_string(i))) << i;
    ASSERT_TRUE(server.recorder.WaitCount("message", 700));
    const std::vector<std::string> messages = Messages(server.recorder, in);
    ASSERT_EQ(messages.size(), 700u);
    for (int i = 0; i < 700; ++i) ASSERT_EQ(messages[i], std::to_string(i));
    // Every queued message went once the acknowledgements came: the queue
    // is empty, and at most 200 are unacknowledged.
    for (int i = 0; i < 500; ++i) ASSERT_TRUE(client.Send(out, "again")) << i;
    ASSERT_TRUE(server.recorder.WaitCount("message", 1200));
}

// Each case breaks one framing rule on one connection while a second connection to the same
// listener must go on working.
TEST(Tcp64Engine, BadFramesEndTheirConnectionOnly) {
    struct Case {
        const char* name;
        std::string bytes;
    };
    // The oversized case announces one byte more than 100 MiB but sends a single byte: the header
    // alone must be enough to end the connection. The last case is a known code that may not carry
    // a payload.
    const Case cases[] = {
        {"unknown code with payload", Header(4) + Bytes({9}) + "junk"},
        {"oversized", Header(104857601) + Bytes({3}) + "x"},
        {"identify request with payload", Header(2) + Bytes({5}) + "xx"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Engine server;
        const uint16_t port = server.Listen(1);
        RawSocket bad, good;
        ASSERT_TRUE(bad.Connect(port));
        // The accepted id is fetched before the second socket connects; otherwise nothing would
        // tell which id belongs to which socket.
        const uint32_t badId = server.Accepted();
        ASSERT_TRUE(good.Connect(port));
        const uint32_t goodId = server.Accepted();
        ASSERT_TRUE(bad.Send(c.bytes));
        Event closed;
        ASSERT_TRUE(server.recorder.Wait("closed", badId, &closed));
        EXPECT_EQ(closed.code, CConnectionError::ClosedByLocalOrRemoteHost);
        EXPECT_TRUE(bad.WaitForEnd());
        // Sent after the bad connection has ended, so its delivery shows that the listener's other
        // connection survived.
        ASSERT_TRUE(good.Send(Header(2) + Bytes({3}) + "ok"));
        Event message;
        ASSERT_TRUE(server.recorder.Wait("message", goodId, &message));
        EXPECT_EQ(message.data, "ok");
        EXPECT_TRUE(Messages(server.recorder, badId).empty());
    }
}

// Closes a connection from inside the callback that is delivering its message. The other end sees
// the close, while the closing side gets no "closed" event for it.
TEST(Tcp64Engine, CloseImmediateInsideOnMessageReportsNothing) {
    Engine server;
    Engine client;
    const uint32_t out = client.Connect(server.Listen(2), 2);
    const uint32_t in = server.Accepted();
    server.recorder.SetHook([&](const Event& e) {
        if (e.kind == "message") server.engine.CloseConnectionImmediate(e.id, nullptr);
    });
    ASSERT_TRUE(client.Send(out, "bye"));
    ASSERT_TRUE(client.recorder.Wait("closed", out));
    // The connection has to be gone before the absence of a report means anything.
    EXPECT_TRUE(Eventually([&] { return server.engine.GetConnectionCount() == 1; }));  // the listener
    EXPECT_EQ(server.recorder.Count("closed"), 0u);
    (void)in;
}

// Time moves only when the test advances the fake clock, so the watchdog's ticks fall exactly
// where the test wants them. The inner block ends the engines before the timers and the pool they
// use are stopped.
TEST(Tcp64Engine, WatchdogClosesASilentPeerOnAFakeClock) {
    Tav::Ng::CFakeTimerClock clock;
    Tav::Ng::CThreadPool pool;
    pool.Start();
    Tav::Ng::TimersV2::_Private::TimersImplementation timers(clock, &pool);
    ASSERT_TRUE(timers.Init());
    {
        Engine partner;  // answers pings, watchdog off
        CAsyncTcp64 engine;
        Recorder recorder(engine);
        // The timers are handed over before Init, which starts the engine with a watchdog period
        // of 1000 ms.
        engine.SetTimers(&timers, &clock);
        ASSERT_TRUE(engine.Init(tcp64::FrameworkLock(), 1000, 2, false, false, nullptr));

        RawListener silent;  // accepts and never reads nor answers
        uint32_t silentId = 0, liveId = 0;
        ASSERT_TRUE(
            engine.Connect(&recorder, nullptr, "127.0.0.1", silent.Port(), silentId, 1, false, nullptr, nullptr));
        RawSocket silentSocket = silent.Accept();
        ASSERT_TRUE(recorder.Wait("connected", silentId));
        ASSERT_TRUE(
            engine.Connect(&recorder, nullptr, "127.0.0.1", partner.Listen(1), liveId, 1, false, nullptr, nullptr));
        ASSERT_TRUE(recorder.Wait("connected", liveId));
        const uint32_t partnerId = partner.Accepted();
        // Advancing the clock before both timers exist would leave one connection without its
        // first tick.
        ASSERT_TRUE(Eventually([&] { return timers.GetTimerCount() == 2; }));  // both watchdogs run

        // First tick: pings. The partner's message stamps the live connection.
        clock.Advance(1000);
        ASSERT_TRUE(clock.WaitUntilIdle());
        ASSERT_TRUE(partner.Send(partnerId, "alive"));
        // The delivery is awaited before the next tick, so the live connection is known to have
        // received something in this period.
        ASSERT_TRUE(recorder.Wait("message", liveId));
        EXPECT_EQ(recorder.Count("closed"), 0u);

        // Second tick: nothing ever came from the silent peer.
        clock.Advance(1000);
        // Waits until the work set off by the advance is done before the result is looked at.
        ASSERT_TRUE(clock.WaitUntilIdle());
        Event closed;
        ASSERT_TRUE(recorder.Wait("closed", silentId, &closed));
        EXPECT_EQ(closed.code, CConnectionError::EndByWatchdog);
        EXPECT_EQ(closed.systemCode, 0);
        // The other connection goes on.
        ASSERT_TRUE(engine.Send(liveId, "still here", 10, nullptr, nullptr));
        Event message;
        ASSERT_TRUE(partner.recorder.Wait("message", partnerId, &message));
        EXPECT_EQ(message.data, "still here");
        EXPECT_EQ(recorder.Count("closed"), 1u);
        // This engine is not wrapped in the fixture, so it is stopped by hand, while its recorder
        // and the timers still exist.
        engine.Shutdown();
        engine.WaitForShutdown();
    }
    // Nothing else moves the fake clock, so it is stepped once more after the stop request, before
    // the pool is shut down.
    timers.RequestStop();
    clock.Advance(1);
    pool.Shutdown();
}

// The link status reports a late pong raises and its recovery clears.
struct StatusReports {
    static void Observe(const CStatusMessage& message, void* context) {
        auto* self = static_cast<StatusReports*>(context);
        std::lock_guard<std::mutex> guard(self->lock);
        self->seen.push_back(std::to_string(message.GetStatusNumber()) + " " + std::to_string(message.GetStatusType()) +
                             " " + message.GetText(1336) + " " + message.GetText(1003));
    }
    // Returns a copy made under the lock, so the caller can compare it while further reports
    // arrive.
    std::vector<std::string> Seen() {
        std::lock_guard<std::mutex> guard(lock);
        return seen;
    }
    std::mutex lock;
    std::vector<std::string> seen;
};

TEST(Tcp64Engine, LatePongIsReportedAndSoIsItsRecovery) {
    Tav::Ng::CFakeTimerClock clock;
    Tav::Ng::CThreadPool pool;
    pool.Start();
    Tav::Ng::TimersV2::_Private::TimersImplementation timers(clock, &pool);
    ASSERT_TRUE(timers.Init());
    StatusReports reports;
    // The observer is shared by the whole process and points at a local object, so the previous
    // one is kept and put back after the engine has gone.
    CStatusMessageInterface::Observer previous =
        CStatusMessageInterface::SetObserver(&StatusReports::Observe, &reports);
    {
        CAsyncTcp64 engine;
        Recorder recorder(engine);
        engine.SetTimers(&timers, &clock);
        ASSERT_TRUE(engine.Init(tcp64::FrameworkLock(), 1000, 2, false, false, nullptr));
        RawListener peer;
        uint32_t id = 0;
        ASSERT_TRUE(engine.Connect(&recorder, nullptr, "127.0.0.1", peer.Port(), id, 1, false, nullptr, nullptr));
        RawSocket socket = peer.Accept();
        ASSERT_TRUE(recorder.Wait("connected", id));
        // Takes the opening ping and identification request off the stream, so that later reads of
        // 5 bytes each start at a ping.
        ASSERT_EQ(socket.Receive(10), Bytes({0, 0, 0, 0, 1, 0, 0, 0, 0, 5}));
        // The watchdog starts once the connection's first read is posted.
        ASSERT_TRUE(Eventually([&] { return timers.GetTimerCount() == 1; }));
        const std::string ping = Bytes({0, 0, 0, 0, 1});
        const std::string pong = Bytes({0, 0, 0, 0, 2});
        // Carried from one wait to the next as the place in the recorder's events where the search
        // goes on.
        size_t from = 0;
        // Sends bytes that end with a data frame and waits for its delivery.
        auto deliver = [&](const std::string& bytes, const std::string& text) {
            ASSERT_TRUE(socket.Send(bytes + Header(static_cast<uint32_t>(text.size())) + Bytes({3}) + text));
            ASSERT_TRUE(recorder.Wait([&](const Event& e) { return e.kind == "message" && e.data == text; }, nullptr,
                                      20000, &from));
        };
        // Advances the clock and lets the timers' work finish, so the checks after it see the full
        // effect of the tick.
        auto tick = [&](uint64_t ms) {
            clock.Advance(ms);
            ASSERT_TRUE(clock.WaitUntilIdle());
        };

        tick(1000);  // t=1000: ping
        EXPECT_EQ(socket.Receive(5), ping);
        // The ping of t=1000 is answered at once, so the one sent at t=2000 is the first that can
        // become late.
        deliver(pong, "a");  // answered in time
        tick(1000);          // t=2000: ping, left unanswered
        EXPECT_EQ(socket.Receive(5), ping);
        tick(500);
        deliver("", "b");  // t=2500: data keeps the connection alive
        tick(500);         // t=3000: the ping is not late yet
        EXPECT_TRUE(reports.Seen().empty());
        // The ping of t=2000 is now 2000 ms old. At t=3000 it was 1000 ms old and had not been
        // reported.
        tick(1000);  // t=4000: late
        const std::string link = "1082 2 " + platform::text::Format("%08X", id) + " 127.0.0.1";
        EXPECT_EQ(reports.Seen(), (std::vector<std::string>{link}));
        deliver(pong, "c");  // the pong comes after all
        // "1082 2 " is 7 characters long, so substr(7) keeps the id and address. The recovery has
        // the same number and link, with type 1 in place of 2.
        EXPECT_EQ(reports.Seen(), (std::vector<std::string>{link, "1082 1 " + link.substr(7)}));
        tick(1000);  // t=5000: pings resume
        EXPECT_EQ(socket.Receive(5), ping);
        EXPECT_EQ(recorder.Count("closed"), 0u);
        engine.Shutdown();
        engine.WaitForShutdown();
    }
    // Done only after the engine has stopped, so its reports have ended by the time `reports` is
    // destroyed.
    CStatusMessageInterface::SetObserver(previous, nullptr);
    timers.RequestStop();
    clock.Advance(1);
    pool.Shutdown();
}

// The side that shuts down gets no callback for the connections it drops, while the clients at the
// other end see both of them close.
TEST(Tcp64Engine, ShutdownWithConnectionsOpenEndsWithoutCallbacks) {
    Engine server;
    Engine client;
    const uint16_t port = server.Listen(1);
    const uint32_t a = client.Connect(port, 1);
    const uint32_t b = client.Connect(port, 2);
    // Both acceptances must be recorded before the events are counted below, or a late one would
    // look like a callback during the shut-down.
    server.Accepted();
    server.Accepted();
    const size_t before = server.recorder.All().size();
    ASSERT_TRUE(server.engine.Shutdown());
    EXPECT_TRUE(server.engine.WaitForShutdown());
    EXPECT_FALSE(server.engine.IsInitialized());
    EXPECT_EQ(server.recorder.All().size(), before);
    ASSERT_TRUE(client.recorder.Wait("closed", a));
    ASSERT_TRUE(client.recorder.Wait("closed", b));
    // The engine starts again.
    EXPECT_TRUE(server.engine.Init(tcp64::FrameworkLock(), 0, 2, false, false, nullptr));
    const uint32_t again = client.Connect(server.Listen(2), 2);
    EXPECT_NE(again, 0u);
}

// Gives up the worker's framework lock while it waits (as a callback that
// waits for another thread must).
NO_THREAD_SAFETY_ANALYSIS void BlockWithoutFrameworkLock(platform::Event& entered, platform::Event& release) {
    platform::RecursiveMutex* mutex = tcp64::FrameworkLock();
    mutex->Unlock();
    entered.Set();
    release.Wait();
    mutex->Lock();
}

TEST(Tcp64Engine, ShutdownStopsWaitingForConnectionsAtItsTimeOut) {
    Engine server;
    Engine client;
    // 1 ms, so the limit has long passed while the callback is still held.
    server.engine.SetShutdownTimeout(1);
    // Manual reset keeps an event set once it is signalled: a Set that comes before the Wait is
    // not lost, and a later message would not block again.
    platform::Event entered(platform::Event::Reset::Manual), release(platform::Event::Reset::Manual);
    server.recorder.SetHook([&](const Event& e) {
        if (e.kind == "message") BlockWithoutFrameworkLock(entered, release);
    });
    const uint32_t out = client.Connect(server.Listen(2), 2);
    server.Accepted();
    ASSERT_TRUE(client.Send(out, "hold"));
    // A worker is held inside OnMessage: its connection cannot go.
    ASSERT_TRUE(entered.Wait(20000));
    ASSERT_TRUE(server.engine.Shutdown());
    std::this_thread::sleep_for(std::chrono::seconds(2));  // far beyond the shut-down's 1 ms
    // The worker is let go before the wait below, so that it can return from its callback and end.
    release.Set();
    EXPECT_FALSE(server.engine.WaitForShutdown());  // it did not wait for ever
    // The false result above says that the connections did not end in time; the engine is
    // nevertheless down and can be initialized again.
    EXPECT_FALSE(server.engine.IsInitialized());
    EXPECT_TRUE(server.engine.Init(tcp64::FrameworkLock(), 0, 2, false, false, nullptr));
}

// Connect itself returns true, as the refusal is found later and comes through the recorder as a
// "connect error" for the same id.
TEST(Tcp64Engine, ConnectErrorsAreReported) {
    uint16_t port = 0;
    {
        // Lets the system pick a free port and gives it back at the end of the block, which leaves
        // a port number that refuses connections.
        RawListener closedPort;  // nobody listens on its port once it is gone
        port = closedPort.Port();
    }
    Engine client;
    uint32_t id = 0;
    ASSERT_TRUE(client.engine.Connect(&client.recorder, nullptr, "127.0.0.1", port, id, 1, false, nullptr, nullptr));
    Event error;
    ASSERT_TRUE(client.recorder.Wait("connect error", id, &error));
    EXPECT_EQ(error.code, CConnectionError::ConnextExFailed);
    // The failed attempt must not stay behind in the engine's connection count.
    EXPECT_TRUE(Eventually([&] { return client.engine.GetConnectionCount() == 0; }));
}

}  // namespace

}  // namespace tcp64_engine_test
