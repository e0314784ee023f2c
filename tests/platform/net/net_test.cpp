/*
 * Exercises address parsing and lookup, asynchronous TCP over a completion port, the port's growth
 * in workers, and blocking UDP, with the socket traffic kept on loopback. Each asynchronous call
 * is given Completions::Complete and a pointer to a tagged Context. When the operation ends,
 * Complete files the result under a lock, and the test thread takes it out by tag with WaitFor.
 * Buffers and contexts are passed as pointers, so they have to stay in place until their
 * completion has been collected. The TCP tests that need a connection begin with ConnectPair,
 * which leaves both ends connected and its two completions consumed.
 */
#include "platform/net/Net.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netdb.h>
#include <sys/socket.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace platform::net;

// Kept in network byte order, so it compares directly with sin_addr.s_addr.
const uint32_t kLoopback = htonl(INADDR_LOOPBACK);

// ------------------------------------------------------------------ addresses

struct DottedCase {
    const char* text;
    bool valid;
    // The text the parsed address formats back to; null for refused input, where it is not read.
    const char* canonical;
};

TEST(NetAddresses, DottedAddressesAreFourDecimalBytes) {
    const DottedCase cases[] = {
        {"1.2.3.4", true, "1.2.3.4"},    {"0.0.0.0", true, "0.0.0.0"},  {"255.255.255.255", true, "255.255.255.255"},
        {"010.0.0.1", true, "10.0.0.1"}, {"300.1.1.1", false, nullptr}, {"1.2.3.256", false, nullptr},
        {"1.2.3", false, nullptr},       {"1.2.3.4.5", false, nullptr}, {"1..2.3", false, nullptr},
        {"1.2.3.4x", false, nullptr},    {" 1.2.3.4", false, nullptr},  {"0001.2.3.4", false, nullptr},
        {"-1.2.3.4", false, nullptr},    {"localhost", false, nullptr}, {"", false, nullptr},
    };
    for (const auto& c : cases) {
        uint32_t address = 0;
        EXPECT_EQ(ParseDottedAddress(c.text, address), c.valid) << c.text;
        if (c.valid) {
            EXPECT_EQ(FormatDottedAddress(address), c.canonical) << c.text;
        }
    }
    EXPECT_TRUE(IsCanonicalDottedAddress("10.0.0.1"));
    EXPECT_FALSE(IsCanonicalDottedAddress("010.0.0.1"));
    uint32_t address = 0;
    ASSERT_TRUE(ParseDottedAddress("10.1.2.3", address));
    EXPECT_EQ(address, htonl(0x0A010203));
}

TEST(NetAddresses, ResolvesNamesAndRefusesBadNumbersWithoutAskingTheResolver) {
    uint32_t address = 0;
    int error = 0;
    ASSERT_TRUE(ResolveIPv4("127.0.0.1", address, &error));
    EXPECT_EQ(address, kLoopback);
    ASSERT_TRUE(ResolveIPv4("localhost", address, &error));
    EXPECT_EQ(address, kLoopback);
    EXPECT_FALSE(ResolveIPv4("300.1.1.1", address, &error));
    // The error is one of getaddrinfo's EAI_ codes, not an errno value.
    EXPECT_EQ(error, EAI_NONAME);
    EXPECT_FALSE(ResolveIPv4("", address, &error));
}

TEST(NetAddresses, AddressTableHoldsTheLoopback) {
    std::vector<AddressRow> rows;
    ASSERT_TRUE(ReadAddressTable(rows));
    bool loopback = false;
    for (const auto& row : rows) loopback |= row.address == kLoopback;
    EXPECT_TRUE(loopback);
}

// ---------------------------------------------------------------------- TCP

// Collects completions and lets the test wait for them.
struct Completions {
    struct Entry {
        int tag;
        int error;
        size_t bytes;
    };
    // Guards entries, which completions append to while the test thread searches and erases.
    std::mutex lock;
    std::condition_variable changed;
    std::vector<Entry> entries;

    // What an operation carries as its void pointer: where to file the result and under which tag.
    struct Context {
        Completions* owner;
        int tag;
    };

    // Static, so that it can be passed as a plain function pointer; the object is reached through
    // the context.
    static void Complete(void* context, int error, size_t bytes) {
        auto* c = static_cast<Context*>(context);
        std::lock_guard<std::mutex> guard(c->owner->lock);
        c->owner->entries.push_back({c->tag, error, bytes});
        c->owner->changed.notify_all();
    }

    // Takes the entry for this tag out of the list, so a tag can be used again once its completion
    // was collected. Entries with other tags stay, so completions may be awaited in an order other
    // than the one they arrived in. After ten seconds without a match it records a failure and
    // returns an entry of zeros.
    Entry WaitFor(int tag) {
        std::unique_lock<std::mutex> guard(lock);
        Entry found{};
        // The predicate runs before the first wait, so a completion that arrived earlier is found
        // without a new notification.
        const bool ok = changed.wait_for(guard, std::chrono::seconds(10), [&] {
            for (auto it = entries.begin(); it != entries.end(); ++it)
                if (it->tag == tag) {
                    // Copied before the erase, which invalidates the iterator.
                    found = *it;
                    entries.erase(it);
                    return true;
                }
            return false;
        });
        EXPECT_TRUE(ok) << "no completion for tag " << tag;
        return found;
    }
};

class NetTcp : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(port.Start(2)); }

    // Opens a listener on a free loopback port and connects a client to it.
    void ConnectPair() {
        int error = 0;
        ASSERT_TRUE(acceptor.Open(&error));
        // Port 0 lets the kernel choose a free one, which GetLocalPort then reports for the client
        // to connect to.
        ASSERT_TRUE(acceptor.Bind(kLoopback, 0, &error));
        ASSERT_TRUE(acceptor.Listen(5, &error));
        const uint16_t listening = acceptor.GetLocalPort();
        ASSERT_NE(listening, 0);
        // The accept is pending before the client connects. Its completion has tag 1 and the
        // connect's has tag 2, and both are awaited, so neither is left in the list for the test.
        acceptor.AsyncAccept(server, &Completions::Complete, &acceptTag);
        ASSERT_TRUE(client.Open(&error));
        client.AsyncConnect(kLoopback, listening, &Completions::Complete, &connectTag);
        EXPECT_EQ(done.WaitFor(1).error, 0);
        EXPECT_EQ(done.WaitFor(2).error, 0);
        EXPECT_TRUE(client.IsConnected());
        EXPECT_TRUE(server.IsConnected());
    }

    // Declared before the acceptor and the sockets that are built on it, so it is constructed
    // before them and destroyed after them.
    CompletionPort port;
    Completions done;
    Completions::Context acceptTag{&done, 1};
    Completions::Context connectTag{&done, 2};
    TcpAcceptor acceptor{port};
    TcpSocket server{port};
    TcpSocket client{port};
};

TEST_F(NetTcp, ConnectAcceptWriteAndRead) {
    ConnectPair();
    char buffer[64] = {};
    Completions::Context readTag{&done, 3}, writeTag{&done, 4};
    // Nothing has been sent yet, so this read has to stay pending until the write delivers its
    // bytes. It then completes with the 5 that came and does not wait to fill all 64.
    server.AsyncRead(buffer, sizeof(buffer), &Completions::Complete, &readTag);
    client.AsyncWrite("hello", 5, &Completions::Complete, &writeTag);
    EXPECT_EQ(done.WaitFor(4).bytes, 5u);
    const auto read = done.WaitFor(3);
    EXPECT_EQ(read.error, 0);
    EXPECT_EQ(std::string(buffer, read.bytes), "hello");

    sockaddr_in remote{};
    ASSERT_TRUE(server.GetRemoteAddress(remote, nullptr));
    EXPECT_EQ(remote.sin_addr.s_addr, kLoopback);
}

TEST_F(NetTcp, EndOfStreamReadsZeroBytesAndCloseCancels) {
    ConnectPair();
    char buffer[16];
    Completions::Context readTag{&done, 3}, clientReadTag{&done, 5};
    server.AsyncRead(buffer, sizeof(buffer), &Completions::Complete, &readTag);
    // Ends the client's sending direction alone. The server sees this as a read with error 0 and 0
    // bytes, while the client can still start a read of its own.
    ASSERT_TRUE(client.ShutdownSend(nullptr));
    const auto end = done.WaitFor(3);
    EXPECT_EQ(end.error, 0);
    EXPECT_EQ(end.bytes, 0u);

    // The server sends nothing and stays open, so the read is still pending when Close cancels it.
    client.AsyncRead(buffer, sizeof(buffer), &Completions::Complete, &clientReadTag);
    client.Close();
    EXPECT_EQ(done.WaitFor(5).error, ECANCELED);
    EXPECT_EQ(client.GetNativeHandle(), -1);
}

// Writes started one after the other go out whole and in order, even when
// the peer reads slowly and the kernel takes each one in pieces.
TEST_F(NetTcp, LargeWritesStayInOrder) {
    ConnectPair();
    // 4 << 20 is 4194304 bytes for each write, 8388608 in all.
    const size_t size = 4 << 20;
    std::vector<char> first(size, 'a'), second(size, 'b');
    Completions::Context w1{&done, 10}, w2{&done, 11};
    client.AsyncWrite(first.data(), size, &Completions::Complete, &w1);
    client.AsyncWrite(second.data(), size, &Completions::Complete, &w2);
    std::vector<char> received;
    std::vector<char> buffer(65536);
    Completions::Context readTag{&done, 3};
    while (received.size() < 2 * size) {
        // One read is in flight at a time, so the buffer and tag 3 can be reused on each pass.
        server.AsyncRead(buffer.data(), buffer.size(), &Completions::Complete, &readTag);
        const auto read = done.WaitFor(3);
        ASSERT_EQ(read.error, 0);
        // A read of 0 bytes is the end of the stream; without this check the loop would spin, as
        // received would stop growing.
        ASSERT_GT(read.bytes, 0u);
        received.insert(received.end(), buffer.begin(), buffer.begin() + static_cast<long>(read.bytes));
    }
    // Collected after the reading loop: writes this large may need the peer to drain the
    // connection before they can finish.
    EXPECT_EQ(done.WaitFor(10).bytes, size);
    EXPECT_EQ(done.WaitFor(11).bytes, size);
    EXPECT_TRUE(std::all_of(received.begin(), received.begin() + size, [](char c) { return c == 'a'; }));
    EXPECT_TRUE(std::all_of(received.begin() + size, received.end(), [](char c) { return c == 'b'; }));
}

// Writes queued behind one in flight go out together, and a list of buffers
// goes out as one write; each write still completes on its own, with its own
// length, and the bytes arrive in the order the writes were started.
TEST_F(NetTcp, QueuedAndGatheredWritesCompleteEachOnItsOwn) {
    ConnectPair();
    // More than several gathered writes take, and more than the queue keeps
    // room for once it empties.
    const int kSmalls = 300;
    // 8 MiB, written before the server starts to read, to keep the connection busy while the later
    // writes queue behind it.
    const std::string big(8 << 20, 'b');
    Completions::Context bigTag{&done, 100};
    client.AsyncWrite(big.data(), big.size(), &Completions::Complete, &bigTag);
    std::vector<std::string> smalls;
    std::vector<Completions::Context> tags;
    // Both vectors are filled before the first small write starts. Growing them later would move
    // the strings and contexts that pending writes point to.
    for (int i = 0; i < kSmalls; ++i) smalls.push_back("small " + std::to_string(i) + ";");
    for (int i = 0; i < kSmalls; ++i) tags.push_back({&done, 200 + i});
    for (int i = 0; i < kSmalls; ++i)
        client.AsyncWrite(smalls[i].data(), smalls[i].size(), &Completions::Complete, &tags[i]);
    // The empty buffer in the middle adds nothing and must not end the list early: 4 + 0 + 4 + 5 =
    // 13 bytes.
    const WriteBuffer list[] = {{"one,", 4}, {"", 0}, {"two,", 4}, {"three", 5}};
    Completions::Context listTag{&done, 1000};
    client.AsyncWrite(list, 4, &Completions::Complete, &listTag);

    std::string expected = big;
    for (const auto& small : smalls) expected += small;
    expected += "one,two,three";
    std::string received;
    std::vector<char> buffer(65536);
    Completions::Context readTag{&done, 3};
    while (received.size() < expected.size()) {
        server.AsyncRead(buffer.data(), buffer.size(), &Completions::Complete, &readTag);
        const auto read = done.WaitFor(3);
        ASSERT_EQ(read.error, 0);
        ASSERT_GT(read.bytes, 0u);
        received.append(buffer.data(), read.bytes);
    }
    // Compared inside EXPECT_TRUE, so a mismatch does not print megabytes of text.
    EXPECT_TRUE(received == expected);
    EXPECT_EQ(done.WaitFor(100).bytes, big.size());
    for (int i = 0; i < kSmalls; ++i) {
        // Tags 200 to 499 belong to the small writes, clear of 3, 100 and 1000.
        const auto write = done.WaitFor(200 + i);
        EXPECT_EQ(write.error, 0);
        EXPECT_EQ(write.bytes, smalls[i].size());
    }
    const auto listWrite = done.WaitFor(1000);
    EXPECT_EQ(listWrite.error, 0);
    EXPECT_EQ(listWrite.bytes, 13u);
}

// A socket closed under queued writes completes every one of them: the
// writes that did not go out carry an error.
TEST_F(NetTcp, CloseUnderQueuedWritesCompletesEveryWrite) {
    ConnectPair();
    // Small buffers on both ends: the peer, which reads nothing, takes far
    // less than the first write.
    const int small = 4096;
    ASSERT_EQ(::setsockopt(server.GetNativeHandle(), SOL_SOCKET, SO_RCVBUF, &small, sizeof(small)), 0);
    ASSERT_TRUE(client.SetSendBufferSize(small));
    // 64 MiB, far beyond what the two reduced buffers can hold, so the write is still unfinished
    // when the client closes.
    const std::string big(64 << 20, 'b');
    Completions::Context bigTag{&done, 100};
    client.AsyncWrite(big.data(), big.size(), &Completions::Complete, &bigTag);
    std::vector<Completions::Context> tags;
    for (int i = 0; i < 10; ++i) tags.push_back({&done, 200 + i});
    for (int i = 0; i < 10; ++i) client.AsyncWrite("queued", 6, &Completions::Complete, &tags[i]);
    client.Close();
    const auto first = done.WaitFor(100);
    EXPECT_NE(first.error, 0);
    // Part of the first write may have reached the kernel, so its count need not be 0, but it has
    // to fall short of the whole.
    EXPECT_LT(first.bytes, big.size());
    for (int i = 0; i < 10; ++i) {
        const auto write = done.WaitFor(200 + i);
        EXPECT_NE(write.error, 0);
        // The queued writes come after the unfinished one, so none of their bytes can have gone
        // out.
        EXPECT_EQ(write.bytes, 0u);
    }
}

TEST_F(NetTcp, ConnectToAClosedPortFails) {
    int error = 0;
    ASSERT_TRUE(acceptor.Open(&error));
    // Binding to port 0 is a way to learn a port number that was free a moment ago.
    ASSERT_TRUE(acceptor.Bind(kLoopback, 0, &error));
    const uint16_t unused = acceptor.GetLocalPort();
    acceptor.Close();  // bound, never listening: nobody there
    ASSERT_TRUE(client.Open(&error));
    client.AsyncConnect(kLoopback, unused, &Completions::Complete, &connectTag);
    EXPECT_EQ(done.WaitFor(2).error, ECONNREFUSED);
    EXPECT_FALSE(client.IsConnected());
}

TEST_F(NetTcp, PostedCompletionsArrive) {
    Completions::Context tag{&done, 7};
    // The last two arguments reach the handler unchanged as its error and byte count.
    port.Post(&Completions::Complete, &tag, 42, 9);
    const auto posted = done.WaitFor(7);
    EXPECT_EQ(posted.error, 42);
    EXPECT_EQ(posted.bytes, 9u);
}

// A port starts with one worker and adds one whenever all of its workers are
// inside completions, never more than its limit: a completion that blocks
// does not hold up the others while the limit allows. A port whose workers
// keep their own completions still wakes an idle one for a completion posted
// from elsewhere.
void CheckWorkersStartAsNeeded(CompletionPort::Sharing sharing) {
    // Holds workers inside a completion until the test lets them go.
    struct Gate {
        std::mutex lock;
        std::condition_variable changed;
        // Counts entries and is not lowered on leaving, so WaitInside(2) means two completions
        // have entered since the start.
        int inside = 0;
        bool open = false;
        static void Block(void* context, int, size_t) {
            auto* gate = static_cast<Gate*>(context);
            std::unique_lock<std::mutex> guard(gate->lock);
            ++gate->inside;
            gate->changed.notify_all();
            // Waiting releases the lock, so a second worker can enter Block while the first is
            // held.
            gate->changed.wait(guard, [gate] { return gate->open; });
        }
        bool WaitInside(int count) {
            std::unique_lock<std::mutex> guard(lock);
            return changed.wait_for(guard, std::chrono::seconds(10), [&] { return inside >= count; });
        }
        void Open() {
            std::lock_guard<std::mutex> guard(lock);
            open = true;
            changed.notify_all();
        }
    } gate;
    CompletionPort port(sharing);
    ASSERT_TRUE(port.Start(3));
    EXPECT_EQ(port.GetThreadCount(), 1u);

    port.Post(&Gate::Block, &gate, 0, 0);
    ASSERT_TRUE(gate.WaitInside(1));
    // Read straight after the first completion is seen inside, with no further wait, so the port
    // must have counted its new worker by the time the handler runs.
    EXPECT_EQ(port.GetThreadCount(), 2u);
    port.Post(&Gate::Block, &gate, 0, 0);
    ASSERT_TRUE(gate.WaitInside(2));
    EXPECT_EQ(port.GetThreadCount(), 3u);
    // The third worker takes what comes while two are held; the limit stops
    // the port from adding a fourth.
    Completions done;
    Completions::Context tag{&done, 8};
    port.Post(&Completions::Complete, &tag, 0, 1);
    EXPECT_EQ(done.WaitFor(8).bytes, 1u);
    EXPECT_EQ(port.GetThreadCount(), 3u);
    // Comes before Stop, because two workers remain inside Block until the gate opens.
    gate.Open();
    port.Stop();
    EXPECT_EQ(port.GetThreadCount(), 0u);
}

TEST(NetCompletionPort, WorkersStartAsNeededUpToTheLimit) {
    for (const auto sharing : {CompletionPort::Sharing::kAnyWorker, CompletionPort::Sharing::kStayWithWorker}) {
        SCOPED_TRACE(sharing == CompletionPort::Sharing::kAnyWorker ? "any worker" : "stay with worker");
        CheckWorkersStartAsNeeded(sharing);
    }
}

// ---------------------------------------------------------------------- UDP

TEST(NetUdp, SendReceiveInterruptAndOversize) {
    UdpSocket receiver, sender;
    int error = 0;
    ASSERT_TRUE(receiver.Open(17, &error));
    ASSERT_TRUE(receiver.Bind(kLoopback, 0, &error));
    sockaddr_in local{};
    ASSERT_TRUE(receiver.GetLocalAddress(local, &error));
    ASSERT_TRUE(sender.Open(17, &error));
    // sin_port is in network byte order, while SendTo is given the port in host order.
    ASSERT_TRUE(sender.SendTo("ping", 4, kLoopback, ntohs(local.sin_port), &error));
    // Room for 8 bytes: "ping" fits, and the datagram of 10 does not.
    char buffer[8];
    sockaddr_in from{};
    EXPECT_EQ(receiver.ReceiveFrom(buffer, sizeof(buffer), from, &error), 4);
    EXPECT_EQ(std::string(buffer, 4), "ping");
    EXPECT_EQ(from.sin_addr.s_addr, kLoopback);

    ASSERT_TRUE(sender.SendTo("0123456789", 10, kLoopback, ntohs(local.sin_port), &error));
    // A datagram longer than the buffer is reported as an error, not as a read of its first 8
    // bytes.
    EXPECT_EQ(receiver.ReceiveFrom(buffer, sizeof(buffer), from, &error), -1);
    EXPECT_EQ(error, EMSGSIZE);

    // The interrupt may come before or after the receive starts to block. Both orders must end in
    // EINTR, so an early one has to be remembered.
    std::thread waker([&] { receiver.Interrupt(); });
    EXPECT_EQ(receiver.ReceiveFrom(buffer, sizeof(buffer), from, &error), -1);
    EXPECT_EQ(error, EINTR);
    waker.join();
}

TEST(NetUdp, BufferSizesReadBackAsAsked) {
    UdpSocket socket;
    int error = 0, actual = 0;
    ASSERT_TRUE(socket.Open(17, &error));
    ASSERT_TRUE(socket.SetReceiveBufferSize(65536, actual, &error));
    // Linux doubles the size asked for and getsockopt reports the doubled value; the result here
    // must be the size as asked.
    EXPECT_EQ(actual, 65536);
    ASSERT_TRUE(socket.SetSendBufferSize(32768, actual, &error));
    EXPECT_EQ(actual, 32768);
}

}  // namespace
