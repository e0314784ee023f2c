// Framed 1 KB messages per second over loopback: echoed through the socket
// engine, and beside it through a plain Asio echo that frames them the same
// way (a 4-byte length, then the payload). Both keep the same number of
// messages in flight on one connection and run two worker threads.
#include <benchmark/benchmark.h>

#include <asio.hpp>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "framework/connections/TavAsyncSocket.h"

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
        engine.Init(&OnEngineEvent, &run, 0, kThreads, -1, false, nullptr, nullptr);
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

// ------------------------------------------------------------- plain Asio

using asio::ip::tcp;

// Reads framed messages and hands each to `onMessage`.
class FramedReader {
public:
    FramedReader(tcp::socket& socket, std::function<void(std::vector<char>&)> onMessage)
        : m_socket(socket), m_onMessage(std::move(onMessage)) {}
    void Start() {
        asio::async_read(m_socket, asio::buffer(m_header), [this](std::error_code ec, size_t) {
            if (ec) return;
            const uint32_t length =
                static_cast<uint32_t>(m_header[0]) << 24 | m_header[1] << 16 | m_header[2] << 8 | m_header[3];
            m_body.resize(length);
            asio::async_read(m_socket, asio::buffer(m_body), [this](std::error_code ec2, size_t) {
                if (ec2) return;
                m_onMessage(m_body);
                Start();
            });
        });
    }

private:
    tcp::socket& m_socket;
    std::function<void(std::vector<char>&)> m_onMessage;
    uint8_t m_header[4] = {};
    std::vector<char> m_body;
};

// Writes framed messages one after the other from a queue.
class FramedWriter {
public:
    explicit FramedWriter(tcp::socket& socket) : m_socket(socket) {}
    void Write(const char* data, uint32_t length) {
        std::vector<char> frame(4 + length);
        frame[0] = static_cast<char>(length >> 24);
        frame[1] = static_cast<char>(length >> 16);
        frame[2] = static_cast<char>(length >> 8);
        frame[3] = static_cast<char>(length);
        std::memcpy(frame.data() + 4, data, length);
        std::lock_guard<std::mutex> guard(m_lock);
        m_queue.push_back(std::move(frame));
        if (m_queue.size() == 1) Next();
    }

private:
    void Next() {
        asio::async_write(m_socket, asio::buffer(m_queue.front()), [this](std::error_code ec, size_t) {
            if (ec) return;
            std::lock_guard<std::mutex> guard(m_lock);
            m_queue.pop_front();
            if (!m_queue.empty()) Next();
        });
    }
    tcp::socket& m_socket;
    std::mutex m_lock;
    std::deque<std::vector<char>> m_queue;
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
        FramedReader serverReader(server, [&](std::vector<char>& message) {
            serverWriter.Write(message.data(), static_cast<uint32_t>(message.size()));
        });
        FramedReader clientReader(client, [&](std::vector<char>&) {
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
        for (int i = 0; i < kThreads; ++i) threads.emplace_back([&] { context.run(); });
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

BENCHMARK(BM_EngineEcho)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_PlainAsioEcho)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
