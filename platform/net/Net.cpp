#include "platform/net/Net.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <asio.hpp>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <optional>

#include "platform/sync/Sync.h"
#include "platform/sync/ThreadAnnotations.h"
#include "platform/thread/Thread.h"

namespace platform::net {

namespace {

// errno of an Asio error; the end of stream is no error (a read of 0 bytes).
int ErrnoOf(const std::error_code& ec) {
    if (!ec) return 0;
    if (ec == asio::error::eof) return 0;
    if (ec == asio::error::operation_aborted) return ECANCELED;
    if (ec.category() == asio::system_category()) return ec.value();
    return EIO;
}

asio::ip::tcp::endpoint Endpoint(uint32_t address, uint16_t port) {
    return {asio::ip::address_v4(ntohl(address)), port};
}

void ToSockaddr(const asio::ip::tcp::endpoint& endpoint, sockaddr_in& out) {
    std::memset(&out, 0, sizeof(out));
    out.sin_family = AF_INET;
    out.sin_port = htons(endpoint.port());
    if (endpoint.address().is_v4()) out.sin_addr.s_addr = htonl(endpoint.address().to_v4().to_uint());
}

bool Fail(const std::error_code& ec, int* error) {
    if (error) *error = ec ? ErrnoOf(ec) : 0;
    return !ec;
}

}  // namespace

// ------------------------------------------------------------ completion port

// Workers start as they are needed: one with the port, another whenever
// every running worker is inside a completion, up to the port's limit. An
// idle port therefore keeps one worker, a busy one no more than the limit.
struct CompletionPort::Impl {
    explicit Impl(Sharing how) : sharing(how) {}
    // Asio's hint of one thread keeps what a worker queues on that worker
    // and wakes no other for it; it stays safe with any number of threads.
    std::unique_ptr<asio::io_context> NewContext() const {
        if (sharing == Sharing::kStayWithWorker) return std::make_unique<asio::io_context>(1);
        return std::make_unique<asio::io_context>();
    }

    const Sharing sharing;
    std::unique_ptr<asio::io_context> context = NewContext();
    std::optional<asio::executor_work_guard<asio::io_context::executor_type>> work;
    std::atomic<bool> running{false};
    bool used = false;

    platform::Mutex mutex;
    std::vector<std::unique_ptr<platform::Thread>> threads GUARDED_BY(mutex);
    unsigned limit GUARDED_BY(mutex) = 1;
    // Counted without the mutex, which a completion takes only when the
    // port may need another worker.
    std::atomic<unsigned> busy{0};
    std::atomic<unsigned> started{0};  // threads.size()
    std::atomic<bool> growing{false};  // workers may still be added

    // Adds one worker; false when the thread could not be started.
    bool AddWorker() REQUIRES(mutex) {
        asio::io_context* io = context.get();
        Impl* port = this;
        auto thread = std::make_unique<platform::Thread>();
        if (!thread->Start([io, port] {
                platform::SetCurrentThreadName("Completion port");
                t_port = port;
                io->run();
            }))
            return false;
        threads.push_back(std::move(thread));
        started = static_cast<unsigned>(threads.size());
        return true;
    }

    // Counts a completion busy while the port may still add workers; true
    // when it was counted, and then Leave follows it. A port at its limit
    // counts nothing.
    bool Enter() EXCLUDES(mutex) {
        if (!growing.load(std::memory_order_relaxed)) return false;
        const unsigned inside = busy.fetch_add(1) + 1;
        if (!growing || inside < started) return true;
        platform::MutexLock guard(mutex);
        // A worker that cannot start leaves the port with the ones it has.
        if (growing && busy >= threads.size() && threads.size() < limit) AddWorker();
        // At the limit no completion needs the mutex again.
        if (threads.size() >= limit) growing = false;
        return true;
    }
    void Leave() { busy.fetch_sub(1); }

    // The port whose worker runs on this thread; null elsewhere.
    static thread_local Impl* t_port;
};

thread_local CompletionPort::Impl* CompletionPort::Impl::t_port = nullptr;

namespace {

// Calls a completion on a worker, counted busy meanwhile so that the port
// can start another worker when all of them are taken.
void Deliver(Completion completion, void* context, int error, size_t bytes) {
    CompletionPort::Impl* port = CompletionPort::Impl::t_port;
    const bool counted = port != nullptr && port->Enter();
    completion(context, error, bytes);
    if (counted) port->Leave();
}

}  // namespace

CompletionPort::CompletionPort(Sharing sharing) : m_impl(std::make_unique<Impl>(sharing)) {}

CompletionPort::~CompletionPort() { Stop(); }

bool CompletionPort::Start(unsigned threads, int* error) {
    if (m_impl->running) return true;
    // A port that ran before starts over with a new context, so that no
    // completion left from before is ever delivered.
    if (m_impl->used) m_impl->context = m_impl->NewContext();
    m_impl->used = true;
    m_impl->work.emplace(m_impl->context->get_executor());
    m_impl->running = true;
    bool started = false;
    {
        platform::MutexLock guard(m_impl->mutex);
        m_impl->limit = std::max(threads, 1u);
        m_impl->busy = 0;
        m_impl->started = 0;
        started = m_impl->AddWorker();
        m_impl->growing = started && m_impl->limit > 1;
    }
    if (!started) {
        if (error) *error = EAGAIN;
        Stop();
        return false;
    }
    return true;
}

void CompletionPort::Stop() {
    if (!m_impl->running) return;
    std::vector<std::unique_ptr<platform::Thread>> threads;
    {
        // No worker is added from here on; the ones there are end with the
        // context.
        platform::MutexLock guard(m_impl->mutex);
        m_impl->growing = false;
        m_impl->work.reset();
        m_impl->context->stop();
        threads.swap(m_impl->threads);
    }
    for (auto& thread : threads) thread->Join();
    m_impl->running = false;
}

bool CompletionPort::IsRunning() const { return m_impl->running; }

unsigned CompletionPort::GetThreadCount() const {
    platform::MutexLock guard(m_impl->mutex);
    return static_cast<unsigned>(m_impl->threads.size());
}

void CompletionPort::Post(Completion completion, void* context, int error, size_t bytes) {
    asio::post(*m_impl->context, [=] { Deliver(completion, context, error, bytes); });
}

// ----------------------------------------------------------------- TCP socket

struct TcpSocket::Impl {
    explicit Impl(asio::io_context& context) : socket(context) {}

    // One write of the queue: one buffer, or a caller's list of them.
    struct Write {
        WriteBuffer single;
        const WriteBuffer* buffers;  // null for a write of its own single buffer
        size_t count;
        size_t length;  // of all its buffers
        Completion completion;
        void* context;

        const WriteBuffer* Buffers() const { return buffers != nullptr ? buffers : &single; }
    };

    // The most buffers that go out together in one gathered write (the most
    // Asio hands to one sendmsg); a single write of more goes alone.
    static constexpr size_t kMaxGather = 64;

    // The unsent part of the gathered write in flight, as a sequence Asio
    // can walk without copying it.
    struct Gather {
        const asio::const_buffer* first;
        const asio::const_buffer* last;
        const asio::const_buffer* begin() const { return first; }
        const asio::const_buffer* end() const { return last; }
    };

    // A queue that held more writes than this at once gives its memory back
    // when it empties.
    static constexpr size_t kKeptWrites = 256;

    // The writes queued and not yet completed.
    size_t Queued() const { return writes.size() - writesHead; }

    // Queues a write and starts it when none is in flight. The caller holds
    // the mutex.
    void Queue(Write write) {
        write.length = 0;
        const WriteBuffer* buffers = write.Buffers();
        for (size_t i = 0; i < write.count; ++i) write.length += buffers[i].length;
        writes.push_back(write);
        if (Queued() == 1) StartWrite();
    }

    // Starts one write of the writes at the head of the queue, as many as
    // one gathered write takes; the caller holds the mutex.
    void StartWrite() {
        gathered = 0;
        out.clear();
        outLength = 0;
        const size_t queued = Queued();
        while (gathered < queued && gathered < kMaxGather) {
            const Write& next = writes[writesHead + gathered];
            if (gathered != 0 && out.size() + next.count > kMaxGather) break;
            ++gathered;
            outLength += next.length;
            const WriteBuffer* buffers = next.Buffers();
            for (size_t i = 0; i < next.count; ++i) out.emplace_back(buffers[i].data, buffers[i].length);
            if (next.count > kMaxGather) break;  // a write of more buffers goes alone
        }
        outFirst = 0;
        outSent = 0;
        WriteSome();
    }

    // Writes what is left of the gathered write. Each step starts under the
    // mutex, as every other call on the socket does: a Close on another
    // thread never meets a step being started.
    void WriteSome() {
        socket.async_write_some(Gather{out.data() + outFirst, out.data() + out.size()},
                                [this](const std::error_code& ec, size_t bytes) { Written(ec, bytes); });
    }

    // One step of the gathered write ended: the next step starts, or the
    // gathered write is done, and then the next one starts, all in one hold
    // of the mutex.
    void Written(const std::error_code& ec, size_t bytes) {
        Write done[kMaxGather];
        size_t count = 0;
        size_t sent;
        std::error_code result = ec;
        {
            std::lock_guard<std::mutex> guard(mutex);
            outSent += bytes;
            // A gathered write that went out whole needs no cutting of its
            // buffers.
            const bool whole = outSent == outLength;
            for (size_t left = whole ? 0 : bytes; left != 0 && outFirst < out.size();) {
                const size_t take = std::min(left, out[outFirst].size());
                out[outFirst] += take;
                left -= take;
                if (out[outFirst].size() == 0) ++outFirst;
            }
            while (outFirst < out.size() && out[outFirst].size() == 0) ++outFirst;
            if (!ec && outSent < outLength) {
                if (bytes != 0) {
                    WriteSome();
                    return;
                }
                result = std::make_error_code(std::errc::io_error);  // the socket took nothing
            }
            sent = outSent;
            count = TakeGathered(done);
        }
        WriteDone(done, count, result, sent);
    }

    // Takes the writes of the gathered write that ended off the queue and
    // starts the next one; the caller holds the mutex.
    size_t TakeGathered(Write* done) {
        const size_t count = gathered;
        std::copy_n(writes.begin() + static_cast<std::ptrdiff_t>(writesHead), count, done);
        writesHead += count;
        if (writesHead == writes.size()) {
            writesHead = 0;
            if (writes.capacity() > kKeptWrites)
                std::vector<Write>().swap(writes);
            else
                writes.clear();
        } else if (writesHead >= kMaxGather && writesHead * 2 >= writes.size()) {
            // The completed writes at the front make room for new ones.
            writes.erase(writes.begin(), writes.begin() + static_cast<std::ptrdiff_t>(writesHead));
            writesHead = 0;
        }
        if (Queued() != 0) {
            StartWrite();
        } else if (shutdownAfterWrites) {
            shutdownAfterWrites = false;
            std::error_code ignored;
            socket.shutdown(asio::socket_base::shutdown_send, ignored);
        }
        return count;
    }

    // Each write of the gathered one completes on its own, in order: those
    // the transferred bytes cover whole succeed, the rest carry the error and
    // the part of them that went out. The owner may free the socket in a
    // completion: nothing of it is touched here.
    static void WriteDone(const Write* done, size_t count, const std::error_code& ec, size_t bytes) {
        const int error = ErrnoOf(ec);
        for (size_t i = 0; i < count; ++i) {
            const size_t sent = std::min(bytes, done[i].length);
            // An empty write is whole only before bytes that went out after it.
            const bool whole = error == 0 || (sent == done[i].length && (sent != 0 || bytes != 0));
            bytes -= sent;
            Deliver(done[i].completion, done[i].context, whole ? 0 : error, sent);
        }
    }

    // Starts a read; the caller holds the mutex.
    void Read(void* buffer, size_t length, Completion completion, void* context) {
        socket.async_read_some(asio::buffer(buffer, length),
                               [completion, context](const std::error_code& ec, size_t bytes) {
                                   Deliver(completion, context, ErrnoOf(ec), ec ? 0 : bytes);
                               });
    }

    asio::ip::tcp::socket socket;
    mutable std::mutex mutex;
    // The queue: the writes from `writesHead` on, the first ones in flight;
    // the vector's memory is kept from one write to the next.
    std::vector<Write> writes;
    size_t writesHead = 0;
    // The gathered write in flight: its buffers (the first ones cut by what
    // went out), the first with bytes left, and the bytes sent and in all.
    std::vector<asio::const_buffer> out;
    size_t outFirst = 0;
    size_t outSent = 0;
    size_t outLength = 0;
    size_t gathered = 0;  // the writes at the head of the queue now in flight
    // A graceful close asked for while writes were queued: the end of the
    // stream follows the last of them.
    bool shutdownAfterWrites = false;
    std::atomic<bool> connected{false};
};

TcpSocket::TcpSocket(CompletionPort& port) : m_impl(std::make_unique<Impl>(*port.GetImpl().context)) {}

TcpSocket::~TcpSocket() { Close(); }

bool TcpSocket::Open(int* error) {
    std::lock_guard<std::mutex> guard(m_impl->mutex);
    std::error_code ec;
    m_impl->socket.open(asio::ip::tcp::v4(), ec);
    return Fail(ec, error);
}

bool TcpSocket::IsOpen() const {
    std::lock_guard<std::mutex> guard(m_impl->mutex);
    return m_impl->socket.is_open();
}

int TcpSocket::GetNativeHandle() const {
    std::lock_guard<std::mutex> guard(m_impl->mutex);
    return m_impl->socket.is_open() ? m_impl->socket.native_handle() : -1;
}

bool TcpSocket::IsConnected() const { return m_impl->connected; }

bool TcpSocket::SetNoDelay(bool on, int* error) {
    std::lock_guard<std::mutex> guard(m_impl->mutex);
    std::error_code ec;
    m_impl->socket.set_option(asio::ip::tcp::no_delay(on), ec);
    return Fail(ec, error);
}

bool TcpSocket::SetReuseAddress(bool on, int* error) {
    std::lock_guard<std::mutex> guard(m_impl->mutex);
    std::error_code ec;
    m_impl->socket.set_option(asio::socket_base::reuse_address(on), ec);
    return Fail(ec, error);
}

bool TcpSocket::SetSendBufferSize(int bytes, int* error) {
    std::lock_guard<std::mutex> guard(m_impl->mutex);
    std::error_code ec;
    m_impl->socket.set_option(asio::socket_base::send_buffer_size(bytes), ec);
    return Fail(ec, error);
}

bool TcpSocket::Bind(uint32_t address, uint16_t port, int* error) {
    std::lock_guard<std::mutex> guard(m_impl->mutex);
    std::error_code ec;
    m_impl->socket.bind(Endpoint(address, port), ec);
    return Fail(ec, error);
}

bool TcpSocket::GetLocalAddress(sockaddr_in& out, int* error) const {
    std::lock_guard<std::mutex> guard(m_impl->mutex);
    std::error_code ec;
    const auto endpoint = m_impl->socket.local_endpoint(ec);
    if (!ec) ToSockaddr(endpoint, out);
    return Fail(ec, error);
}

bool TcpSocket::GetRemoteAddress(sockaddr_in& out, int* error) const {
    std::lock_guard<std::mutex> guard(m_impl->mutex);
    std::error_code ec;
    const auto endpoint = m_impl->socket.remote_endpoint(ec);
    if (!ec) ToSockaddr(endpoint, out);
    return Fail(ec, error);
}

void TcpSocket::AsyncConnect(uint32_t address, uint16_t port, Completion completion, void* context) {
    std::lock_guard<std::mutex> guard(m_impl->mutex);
    Impl* impl = m_impl.get();
    m_impl->socket.async_connect(Endpoint(address, port), [impl, completion, context](const std::error_code& ec) {
        if (!ec) impl->connected = true;
        Deliver(completion, context, ec ? (ErrnoOf(ec) ? ErrnoOf(ec) : ECONNRESET) : 0, 0);
    });
}

void TcpSocket::AsyncRead(void* buffer, size_t length, Completion completion, void* context) {
    std::lock_guard<std::mutex> guard(m_impl->mutex);
    m_impl->Read(buffer, length, completion, context);
}

bool TcpSocket::AsyncReadIfOpen(void* buffer, size_t length, Completion completion, void* context) {
    std::lock_guard<std::mutex> guard(m_impl->mutex);
    if (!m_impl->socket.is_open()) return false;
    m_impl->Read(buffer, length, completion, context);
    return true;
}

void TcpSocket::AsyncWrite(const void* data, size_t length, Completion completion, void* context) {
    std::lock_guard<std::mutex> guard(m_impl->mutex);
    m_impl->Queue({{data, length}, nullptr, 1, 0, completion, context});
}

void TcpSocket::AsyncWrite(const WriteBuffer* buffers, size_t count, Completion completion, void* context) {
    std::lock_guard<std::mutex> guard(m_impl->mutex);
    m_impl->Queue({{}, buffers, count, 0, completion, context});
}

bool TcpSocket::ShutdownSend(int* error) {
    std::lock_guard<std::mutex> guard(m_impl->mutex);
    // Queued writes go out first, as a graceful close promises.
    if (m_impl->Queued() != 0) {
        m_impl->shutdownAfterWrites = true;
        return true;
    }
    std::error_code ec;
    m_impl->socket.shutdown(asio::socket_base::shutdown_send, ec);
    return Fail(ec, error);
}

void TcpSocket::Close() {
    std::lock_guard<std::mutex> guard(m_impl->mutex);
    std::error_code ec;
    m_impl->socket.close(ec);
}

// --------------------------------------------------------------- TCP acceptor

struct TcpAcceptor::Impl {
    explicit Impl(asio::io_context& context) : acceptor(context) {}
    asio::ip::tcp::acceptor acceptor;
    mutable std::mutex mutex;
};

TcpAcceptor::TcpAcceptor(CompletionPort& port) : m_impl(std::make_unique<Impl>(*port.GetImpl().context)) {}

TcpAcceptor::~TcpAcceptor() { Close(); }

bool TcpAcceptor::Open(int* error) {
    std::lock_guard<std::mutex> guard(m_impl->mutex);
    std::error_code ec;
    m_impl->acceptor.open(asio::ip::tcp::v4(), ec);
    return Fail(ec, error);
}

bool TcpAcceptor::IsOpen() const {
    std::lock_guard<std::mutex> guard(m_impl->mutex);
    return m_impl->acceptor.is_open();
}

int TcpAcceptor::GetNativeHandle() const {
    std::lock_guard<std::mutex> guard(m_impl->mutex);
    return m_impl->acceptor.is_open() ? m_impl->acceptor.native_handle() : -1;
}

bool TcpAcceptor::SetNoDelay(bool on, int* error) {
    std::lock_guard<std::mutex> guard(m_impl->mutex);
    std::error_code ec;
    m_impl->acceptor.set_option(asio::ip::tcp::no_delay(on), ec);
    return Fail(ec, error);
}

bool TcpAcceptor::SetReuseAddress(bool on, int* error) {
    std::lock_guard<std::mutex> guard(m_impl->mutex);
    std::error_code ec;
    m_impl->acceptor.set_option(asio::socket_base::reuse_address(on), ec);
    return Fail(ec, error);
}

bool TcpAcceptor::Bind(uint32_t address, uint16_t port, int* error) {
    std::lock_guard<std::mutex> guard(m_impl->mutex);
    std::error_code ec;
    m_impl->acceptor.bind(Endpoint(address, port), ec);
    return Fail(ec, error);
}

bool TcpAcceptor::Listen(int backlog, int* error) {
    std::lock_guard<std::mutex> guard(m_impl->mutex);
    std::error_code ec;
    m_impl->acceptor.listen(backlog, ec);
    return Fail(ec, error);
}

uint16_t TcpAcceptor::GetLocalPort(int* error) const {
    std::lock_guard<std::mutex> guard(m_impl->mutex);
    std::error_code ec;
    const auto endpoint = m_impl->acceptor.local_endpoint(ec);
    Fail(ec, error);
    return ec ? 0 : endpoint.port();
}

void TcpAcceptor::AsyncAccept(TcpSocket& peer, Completion completion, void* context) {
    std::lock_guard<std::mutex> guard(m_impl->mutex);
    TcpSocket::Impl* peerImpl = peer.m_impl.get();
    m_impl->acceptor.async_accept(peerImpl->socket, [peerImpl, completion, context](const std::error_code& ec) {
        if (!ec) peerImpl->connected = true;
        Deliver(completion, context, ec ? (ErrnoOf(ec) ? ErrnoOf(ec) : EIO) : 0, 0);
    });
}

void TcpAcceptor::Close() {
    std::lock_guard<std::mutex> guard(m_impl->mutex);
    std::error_code ec;
    m_impl->acceptor.close(ec);
}

// ----------------------------------------------------------------- UDP socket

UdpSocket::UdpSocket() = default;

UdpSocket::~UdpSocket() { Close(); }

bool UdpSocket::Open(int protocol, int* error) {
    std::lock_guard<std::mutex> guard(m_mutex);
    if (m_fd >= 0) return true;
    int fd;
    if (protocol == IPPROTO_UDP)
        fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
    else if (protocol == 256)
        fd = ::socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_RAW);
    else
        fd = ::socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, protocol);
    if (fd < 0) {
        if (error) *error = errno;
        return false;
    }
    if (protocol == 256) {
        const int on = 1;
        ::setsockopt(fd, IPPROTO_IP, IP_HDRINCL, &on, sizeof(on));
    }
    const int wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wake < 0) {
        if (error) *error = errno;
        ::close(fd);
        return false;
    }
    m_fd = fd;
    m_wakeFd = wake;
    return true;
}

bool UdpSocket::IsOpen() const {
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_fd >= 0;
}

void UdpSocket::SetListenerOptions() {
    std::lock_guard<std::mutex> guard(m_mutex);
    if (m_fd < 0) return;
    const int discover = IP_PMTUDISC_DO;
    ::setsockopt(m_fd, IPPROTO_IP, IP_MTU_DISCOVER, &discover, sizeof(discover));
    const int ttl = 255;
    ::setsockopt(m_fd, IPPROTO_IP, IP_TTL, &ttl, sizeof(ttl));
}

namespace {
bool SetBuffer(int fd, int option, int bytes, int& actual, int* error) {
    actual = 0;
    if (::setsockopt(fd, SOL_SOCKET, option, &bytes, sizeof(bytes)) != 0) {
        if (error) *error = errno;
        return false;
    }
    int value = 0;
    socklen_t size = sizeof(value);
    if (::getsockopt(fd, SOL_SOCKET, option, &value, &size) != 0) {
        if (error) *error = errno;
        return false;
    }
    actual = value / 2;
    if (error) *error = 0;
    return true;
}
}  // namespace

bool UdpSocket::SetReceiveBufferSize(int bytes, int& actual, int* error) {
    std::lock_guard<std::mutex> guard(m_mutex);
    return SetBuffer(m_fd, SO_RCVBUF, bytes, actual, error);
}

bool UdpSocket::SetSendBufferSize(int bytes, int& actual, int* error) {
    std::lock_guard<std::mutex> guard(m_mutex);
    return SetBuffer(m_fd, SO_SNDBUF, bytes, actual, error);
}

bool UdpSocket::Bind(uint32_t address, uint16_t port, int* error) {
    std::lock_guard<std::mutex> guard(m_mutex);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(port);
    local.sin_addr.s_addr = address;
    if (::bind(m_fd, reinterpret_cast<const sockaddr*>(&local), sizeof(local)) != 0) {
        if (error) *error = errno;
        return false;
    }
    return true;
}

bool UdpSocket::GetLocalAddress(sockaddr_in& out, int* error) const {
    std::lock_guard<std::mutex> guard(m_mutex);
    socklen_t size = sizeof(out);
    if (::getsockname(m_fd, reinterpret_cast<sockaddr*>(&out), &size) != 0) {
        if (error) *error = errno;
        return false;
    }
    return true;
}

long UdpSocket::ReceiveFrom(void* buffer, size_t length, sockaddr_in& from, int* error) {
    int fd, wake;
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        fd = m_fd;
        wake = m_wakeFd;
    }
    if (fd < 0) {
        if (error) *error = EBADF;
        return -1;
    }
    for (;;) {
        pollfd fds[2] = {{fd, POLLIN, 0}, {wake, POLLIN, 0}};
        const int ready = ::poll(fds, 2, -1);
        if (ready < 0) {
            if (errno == EINTR) continue;
            if (error) *error = errno;
            return -1;
        }
        if (fds[1].revents != 0) {
            if (error) *error = EINTR;
            return -1;
        }
        iovec io{buffer, length};
        msghdr message{};
        message.msg_name = &from;
        message.msg_namelen = sizeof(from);
        message.msg_iov = &io;
        message.msg_iovlen = 1;
        const ssize_t got = ::recvmsg(fd, &message, MSG_DONTWAIT);
        if (got < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) continue;
            if (error) *error = errno;
            return -1;
        }
        if (message.msg_flags & MSG_TRUNC) {
            if (error) *error = EMSGSIZE;
            return -1;
        }
        if (error) *error = 0;
        return got;
    }
}

bool UdpSocket::SendTo(const void* data, size_t length, uint32_t address, uint16_t port, int* error) {
    std::lock_guard<std::mutex> guard(m_mutex);
    if (m_fd < 0) {
        if (error) *error = EBADF;
        return false;
    }
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = address;
    if (::sendto(m_fd, data, length, MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&to), sizeof(to)) < 0) {
        if (error) *error = errno;
        return false;
    }
    return true;
}

void UdpSocket::Interrupt() {
    std::lock_guard<std::mutex> guard(m_mutex);
    if (m_wakeFd < 0) return;
    const uint64_t one = 1;
    [[maybe_unused]] ssize_t written = ::write(m_wakeFd, &one, sizeof(one));
}

void UdpSocket::Close() {
    std::lock_guard<std::mutex> guard(m_mutex);
    if (m_fd >= 0) ::close(m_fd);
    if (m_wakeFd >= 0) ::close(m_wakeFd);
    m_fd = -1;
    m_wakeFd = -1;
}

// ------------------------------------------------------------------ addresses

bool ParseDottedAddress(const std::string& text, uint32_t& address) {
    uint32_t parts[4];
    size_t at = 0;
    for (int i = 0; i < 4; ++i) {
        if (i > 0) {
            if (at >= text.size() || text[at] != '.') return false;
            ++at;
        }
        size_t digits = 0;
        uint32_t value = 0;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
            value = value * 10 + static_cast<uint32_t>(text[at] - '0');
            ++at;
            if (++digits > 3) return false;
        }
        if (digits == 0 || value > 255) return false;
        parts[i] = value;
    }
    if (at != text.size()) return false;
    address = htonl(parts[0] << 24 | parts[1] << 16 | parts[2] << 8 | parts[3]);
    return true;
}

std::string FormatDottedAddress(uint32_t address) {
    const uint32_t host = ntohl(address);
    char text[16];
    std::snprintf(text, sizeof(text), "%u.%u.%u.%u", host >> 24, (host >> 16) & 0xFF, (host >> 8) & 0xFF, host & 0xFF);
    return text;
}

bool IsCanonicalDottedAddress(const std::string& text) {
    uint32_t address;
    return ParseDottedAddress(text, address) && FormatDottedAddress(address) == text;
}

bool ResolveIPv4(const std::string& host, uint32_t& address, int* error) {
    if (host.empty()) {
        if (error) *error = EAI_NONAME;
        return false;
    }
    if (host.find_first_not_of("0123456789.") == std::string::npos) {
        if (ParseDottedAddress(host, address)) return true;
        if (error) *error = EAI_NONAME;
        return false;
    }
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* result = nullptr;
    const int rc = ::getaddrinfo(host.c_str(), nullptr, &hints, &result);
    if (rc != 0 || result == nullptr) {
        if (error) *error = rc != 0 ? rc : EAI_NONAME;
        return false;
    }
    address = reinterpret_cast<const sockaddr_in*>(result->ai_addr)->sin_addr.s_addr;
    ::freeaddrinfo(result);
    return true;
}

bool ReadAddressTable(std::vector<AddressRow>& rows) {
    rows.clear();
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) return false;
    for (ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
        if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET) continue;
        AddressRow row;
        row.address = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr.s_addr;
        if (entry->ifa_netmask) row.mask = reinterpret_cast<const sockaddr_in*>(entry->ifa_netmask)->sin_addr.s_addr;
        if ((entry->ifa_flags & IFF_BROADCAST) && entry->ifa_broadaddr)
            row.broadcast = reinterpret_cast<const sockaddr_in*>(entry->ifa_broadaddr)->sin_addr.s_addr;
        row.index = ::if_nametoindex(entry->ifa_name);
        rows.push_back(row);
    }
    ::freeifaddrs(list);
    return true;
}

}  // namespace platform::net
