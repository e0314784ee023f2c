// Framed 1 KB messages per second over loopback: echoed through the socket
// engine, through two framework TCP engines (type 1 framing, one echoing
// the other's messages), and beside them through a plain Asio echo that frames them the same
// way (a 4-byte length, then the payload). All keep the same number of
// messages in flight on one connection. The socket engine and Asio run the
// worker threads their argument says; each TCP engine runs the workers its
// argument says (two each: four threads on the one framework lock both
// engines share; one each: two threads). The TCP engine also runs both ends
// on one engine, as the socket engine and Asio do, to show the engine's own
// cost apart from the hand-over of every message between two engines'
// workers.
//
// The engines are compared by the median of three repetitions each, with
// the repetitions interleaved across the benchmarks in one process, so that
// a change in the machine's load while the program runs falls on every
// engine alike instead of on the one whose repetitions it meets:
//
//   bench_sockets --benchmark_repetitions=3 --benchmark_enable_random_interleaving=true
//       --benchmark_report_aggregates_only=true
//
// Run back to back (the default order), a drift lands on one engine's three
// repetitions and moves its ratio to the others by up to a third.
#include <benchmark/benchmark.h>

#include <asio.hpp>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "framework/connections/TavAsyncSocket.h"
#include "framework/connections/tcp/AsyncTcp64.h"
#include "framework/core/sync/Synchronization.h"

namespace {

constexpr uint32_t kMessageSize = 1024;
constexpr int kInFlight = 16;
constexpr int kMessages = 20000;
constexpr int kThreads = 2;

// ---------------------------------------------------------------- the engine

struct EngineRun {
    std::mutex lock;
    std::condition_variable done;
    std::atomic<int> echoed{0};
    std::atomic<int> sent{0};
    CTavAsyncSocket::HCONNECTION client = nullptr;
    std::vector<char> payload = std::vector<char>(kMessageSize, 'p');
    std::atomic<bool> connected{false};
    std::atomic<int> accepted{0};
};

void OnEngineEvent(void* context, CTavAsyncSocket* engine, uint32_t event, uint16_t, CTavAsyncSocket::TConnection* c,
                   void*, uint32_t, void*, uint32_t, const void* data, uint32_t length, uintptr_t, uint32_t, int32_t) {
    auto* run = static_cast<EngineRun*>(context);
    if (event == CTavAsyncSocket::eConnected) {
        if (c == run->client)
            run->connected = true;
        else
            ++run->accepted;
        std::lock_guard<std::mutex> guard(run->lock);
        run->done.notify_all();
        return;
    }
    if (event != CTavAsyncSocket::eData) return;
    if (c != run->client) {
        // The server side echoes.
        engine->Send(c, data, length, nullptr, nullptr, nullptr);
        return;
    }
    const int echoed = ++run->echoed;
    if (run->sent.fetch_add(1) < kMessages)
        engine->Send(c, run->payload.data(), kMessageSize, nullptr, nullptr, nullptr);
    if (echoed == kMessages) {
        std::lock_guard<std::mutex> guard(run->lock);
        run->done.notify_all();
    }
}

void BM_EngineEcho(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        EngineRun run;
        CTavAsyncSocket engine;
        engine.Init(&OnEngineEvent, &run, 0, static_cast<uint32_t>(state.range(0)), -1, false, nullptr, nullptr);
        uint16_t port = 0;
        engine.Listen(0, nullptr, 0, nullptr, CTavAsyncSocket::ctKeepAliveFramed, "127.0.0.1", &port, nullptr, nullptr);
        {
            std::unique_lock<std::mutex> guard(run.lock);
            engine.Connect("127.0.0.1", port, nullptr, 0, CTavAsyncSocket::ctKeepAliveFramed, &run.client, nullptr,
                           nullptr, nullptr);
            run.done.wait(guard, [&] { return run.connected && run.accepted == 1; });
        }
        state.ResumeTiming();
        run.sent = kInFlight;
        for (int i = 0; i < kInFlight; ++i)
            engine.Send(run.client, run.payload.data(), kMessageSize, nullptr, nullptr, nullptr);
        {
            std::unique_lock<std::mutex> guard(run.lock);
            run.done.wait(guard, [&] { return run.echoed >= kMessages; });
        }
        state.PauseTiming();
        engine.Shutdown();
        state.ResumeTiming();
    }
    state.counters["msgs/s"] =
        benchmark::Counter(static_cast<double>(kMessages) * state.iterations(), benchmark::Counter::kIsRate);
}

// ------------------------------------------------- the framework TCP engine

namespace conn = Tav::Ng::Connections;

// Both ends: the server echoes, the client counts and sends the next.
struct Tcp64Run final : public conn::IAsyncTcp64ClientOutbound, public conn::IAsyncTcp64Server {
    conn::CAsyncTcp64* server = nullptr;
    conn::CAsyncTcp64* client = nullptr;
    void* serverContext = nullptr;  // tells the server's messages from the client's
    uint32_t clientId = 0;
    std::mutex lock;
    std::condition_variable done;
    std::atomic<int> echoed{0};
    std::atomic<int> sent{0};
    std::atomic<bool> ready{false};
    std::vector<char> payload = std::vector<char>(kMessageSize, 'p');

    void OnAccepted(void*, uint32_t, uint32_t id) override {
        server->AttachClient(id, this, serverContext, nullptr);
        Notify(ready);
    }
    void OnConnected(void*, uint32_t) override {}
    void OnConnectError(void*, uint32_t, const char*, uint32_t, const conn::CConnectionError*) override {}
    void OnClosed(void*, uint32_t, const char*, uint32_t, const conn::CConnectionError*) override {}
    void OnSendBufferNotification(void*, uint32_t, uint32_t, uint32_t) override {}
    void OnMessage(void* context, uint32_t id, const uint8_t* data, uint32_t length) override {
        if (context == serverContext) {
            server->Send(id, data, length, nullptr, nullptr);
            return;
        }
        const int count = ++echoed;
        if (sent.fetch_add(1) < kMessages) client->Send(clientId, payload.data(), kMessageSize, nullptr, nullptr);
        if (count == kMessages) {
            std::lock_guard<std::mutex> guard(lock);
            done.notify_all();
        }
    }
    void Notify(std::atomic<bool>& flag) {
        std::lock_guard<std::mutex> guard(lock);
        flag = true;
        done.notify_all();
    }
};

// Echoes through a server and a client engine, or one engine for both ends.
void RunTcp64Echo(benchmark::State& state, bool oneEngine) {
    platform::RecursiveMutex* frameworkLock = Tav::Ng::Synchronization::CSynchronization::GetFrameworkMutex();
    for (auto _ : state) {
        state.PauseTiming();
        Tcp64Run run;
        conn::CAsyncTcp64 first, second;
        run.server = &first;
        run.client = oneEngine ? &first : &second;
        run.serverContext = oneEngine ? static_cast<void*>(&run) : static_cast<void*>(&first);
        const auto workers = static_cast<uint32_t>(state.range(0));
        first.Init(frameworkLock, 0, workers, false, false, nullptr);
        if (!oneEngine) second.Init(frameworkLock, 0, workers, false, false, nullptr);
        uint32_t listenId = 0;
        uint16_t port = 0;
        run.server->Listen(&run, run.serverContext, 0, listenId, conn::CAsyncTcp64::ctTavAsyncSocket, false, nullptr,
                           &port, nullptr);
        run.client->Connect(&run, run.client, "127.0.0.1", port, run.clientId, conn::CAsyncTcp64::ctTavAsyncSocket,
                            false, nullptr, nullptr);
        {
            std::unique_lock<std::mutex> guard(run.lock);
            run.done.wait(guard, [&] { return run.ready.load(); });
        }
        state.ResumeTiming();
        run.sent = kInFlight;
        for (int i = 0; i < kInFlight; ++i)
            run.client->Send(run.clientId, run.payload.data(), kMessageSize, nullptr, nullptr);
        {
            std::unique_lock<std::mutex> guard(run.lock);
            run.done.wait(guard, [&] { return run.echoed >= kMessages; });
        }
        state.PauseTiming();
        for (conn::CAsyncTcp64* engine : {&second, &first})
            if (engine->IsInitialized()) engine->Shutdown();
        second.WaitForShutdown();
        first.WaitForShutdown();
        state.ResumeTiming();
    }
    state.counters["msgs/s"] =
        benchmark::Counter(static_cast<double>(kMessages) * state.iterations(), benchmark::Counter::kIsRate);
}

void BM_Tcp64Echo(benchmark::State& state) { RunTcp64Echo(state, false); }
void BM_Tcp64EchoOneEngine(benchmark::State& state) { RunTcp64Echo(state, true); }

// ------------------------------------------------------------- plain Asio

using asio::ip::tcp;

// Reads framed messages and hands each to `onMessage`: one read takes what
// the socket has (up to 64 KB), and every whole frame in it is handed on
// from the buffer itself; a partial frame moves to the front and waits.
class FramedReader {
public:
    FramedReader(tcp::socket& socket, std::function<void(const char*, uint32_t)> onMessage)
        : m_socket(socket), m_onMessage(std::move(onMessage)), m_buffer(1 << 16) {}
    void Start() {
        if (m_used == m_buffer.size()) m_buffer.resize(m_buffer.size() * 2);  // one frame larger than the buffer
        m_socket.async_read_some(
            asio::buffer(m_buffer.data() + m_used, m_buffer.size() - m_used), [this](std::error_code ec, size_t bytes) {
                if (ec) return;
                m_used += bytes;
                size_t at = 0;
                while (m_used - at >= 4) {
                    const auto* h = reinterpret_cast<const uint8_t*>(m_buffer.data() + at);
                    const uint32_t length = static_cast<uint32_t>(h[0]) << 24 | static_cast<uint32_t>(h[1]) << 16 |
                                            static_cast<uint32_t>(h[2]) << 8 | h[3];
                    if (m_used - at - 4 < length) break;
                    m_onMessage(m_buffer.data() + at + 4, length);
                    at += 4 + length;
                }
                if (at != 0) {
                    std::memmove(m_buffer.data(), m_buffer.data() + at, m_used - at);
                    m_used -= at;
                }
                Start();
            });
    }

private:
    tcp::socket& m_socket;
    std::function<void(const char*, uint32_t)> m_onMessage;
    std::vector<char> m_buffer;
    size_t m_used = 0;
};

// Writes framed messages: frames queued while a write is in flight gather
// in one buffer and go out together in the next write. The two buffers
// swap and keep their memory, so a write allocates nothing.
class FramedWriter {
public:
    explicit FramedWriter(tcp::socket& socket) : m_socket(socket) {}
    void Write(const char* data, uint32_t length) {
        std::lock_guard<std::mutex> guard(m_lock);
        const char header[4] = {static_cast<char>(length >> 24), static_cast<char>(length >> 16),
                                static_cast<char>(length >> 8), static_cast<char>(length)};
        m_pending.insert(m_pending.end(), header, header + 4);
        m_pending.insert(m_pending.end(), data, data + length);
        if (!m_writing) Next();
    }

private:
    // With the lock held.
    void Next() {
        m_writing = true;
        m_inFlight.swap(m_pending);
        asio::async_write(m_socket, asio::buffer(m_inFlight), [this](std::error_code ec, size_t) {
            std::lock_guard<std::mutex> guard(m_lock);
            m_inFlight.clear();
            m_writing = false;
            if (!ec && !m_pending.empty()) Next();
        });
    }
    tcp::socket& m_socket;
    std::mutex m_lock;
    std::vector<char> m_pending;
    std::vector<char> m_inFlight;
    bool m_writing = false;
};

void BM_PlainAsioEcho(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        asio::io_context context;
        auto work = asio::make_work_guard(context);
        tcp::acceptor acceptor(context, tcp::endpoint(asio::ip::address_v4::loopback(), 0));
        tcp::socket server(context), client(context);
        std::thread acceptThread([&] { acceptor.accept(server); });
        client.connect(acceptor.local_endpoint());
        acceptThread.join();
        server.set_option(tcp::no_delay(true));
        client.set_option(tcp::no_delay(true));

        FramedWriter serverWriter(server), clientWriter(client);
        std::mutex lock;
        std::condition_variable done;
        std::atomic<int> echoed{0}, sent{kInFlight};
        const std::vector<char> payload(kMessageSize, 'p');
        FramedReader serverReader(server,
                                  [&](const char* message, uint32_t length) { serverWriter.Write(message, length); });
        FramedReader clientReader(client, [&](const char*, uint32_t) {
            const int count = ++echoed;
            if (sent.fetch_add(1) < kMessages) clientWriter.Write(payload.data(), kMessageSize);
            if (count == kMessages) {
                std::lock_guard<std::mutex> guard(lock);
                done.notify_all();
            }
        });
        serverReader.Start();
        clientReader.Start();
        std::vector<std::thread> threads;
        for (int64_t i = 0; i < state.range(0); ++i) threads.emplace_back([&] { context.run(); });
        state.ResumeTiming();

        for (int i = 0; i < kInFlight; ++i) clientWriter.Write(payload.data(), kMessageSize);
        {
            std::unique_lock<std::mutex> guard(lock);
            done.wait(guard, [&] { return echoed >= kMessages; });
        }

        state.PauseTiming();
        work.reset();
        context.stop();
        for (auto& t : threads) t.join();
        state.ResumeTiming();
    }
    state.counters["msgs/s"] =
        benchmark::Counter(static_cast<double>(kMessages) * state.iterations(), benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK(BM_EngineEcho)
    ->ArgName("workers")
    ->Arg(kThreads)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2.0);
BENCHMARK(BM_Tcp64Echo)
    ->ArgName("workers")
    ->Arg(kThreads)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2.0);
BENCHMARK(BM_Tcp64EchoOneEngine)
    ->ArgName("workers")
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2.0);
BENCHMARK(BM_PlainAsioEcho)
    ->ArgName("workers")
    ->Arg(kThreads)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2.0);
