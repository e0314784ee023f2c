/*
 * Runs TCP connections and listeners on asynchronous sockets, cuts the received stream into
 * messages and reports events through callbacks. A completion enters at OnCompletion, and
 * WorkerCompletion passes it to the accept, connect, read, write or disconnect step. Operations in
 * flight count in their connection's m_outstanding, and the step that brings it to zero on a
 * closed connection delivers the final event and frees the record. The recursive engine lock
 * guards the tables, records and operation list; where m_sendLock, m_socketTableLock or
 * m_timerLock is held with it, the engine lock comes first. Init must precede Listen and Connect.
 */
#include "framework/connections/TavAsyncSocket.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <deque>
#include <new>
#include <thread>
#include <unordered_map>

#include "framework/connections/SendQueue.h"
#include "framework/connections/dns/DnsQuery.h"
#include "platform/bytes/Bytes.h"
#include "platform/sync/SpinLock.h"
#include "platform/text/Format.h"
#include "platform/time/Clock.h"

// ------------------------------------------------------------------- records

// What a connection keeps of each frame it sends besides its length.
struct CTavAsyncSocket::TSendWrite {
    uint32_t m_sendReference;
    // Kept apart from the value because a caller may pass 0 as a reference: with the flag set, a
    // write with reference 0 is still notified.
    bool m_sendReferencePresent;
};

// One message to send, framed in its connection's type, and the outcome of
// its queueing.
struct CTavAsyncSocket::TFrame {
    // Borrows the caller's data and reference pointers, so both must stay readable until the frame
    // has been appended; after that the write uses the bytes held by the queue.
    TFrame(const void* data, uint32_t length, const uint32_t* reference)
        : m_data(data), m_length(length), m_reference(reference) {}
    const void* m_data;
    uint32_t m_length;
    const uint32_t* m_reference;
    char m_header[5] = {};
    uint32_t m_headerLength = 0;
    EError m_result = NoError;
    int32_t m_code = 0;
    // It found no write in flight: its write is to be started.
    bool m_idle = false;
};

// One record serves a listener, an accepted or an outgoing connection, and its address is the
// handle callers hold. FreeConnection leaves it allocated while m_outstanding or m_postedAccepts
// is above zero. m_closed goes up once and never comes down, after which AllocOperation and
// AdmitWrite refuse new work.
struct CTavAsyncSocket::TConnection {
    EConnectionKind m_kind = kindOutgoing;
    int m_socketHandle = -1;
    char m_remoteAddressText[100] = {};
    sockaddr_in m_remoteAddress{};
    uint16_t m_port = 0;
    // A length above zero marks memory this record owns and DeleteRecord frees; with length zero
    // the pointer is passed through to callbacks untouched. Accepted connections get a copy of a
    // listener's owned block, so each record can free its own.
    void* m_listenData = nullptr;
    uint32_t m_listenDataLength = 0;
    void* m_connectionData = nullptr;
    uint32_t m_connectionDataLength = 0;
    // Operations in flight, raised by one as well around the eConnected and look-up failure
    // callbacks, so that a close made inside them cannot free the record under the code that is
    // still using it.
    uint32_t m_outstanding = 0;
    uint32_t m_outstandingByKind[6] = {};
    std::unique_ptr<platform::net::TcpSocket> m_acceptSockets[kAcceptsPosted];
    uint32_t m_postedAccepts = 0;
    // Set under the engine lock; a send reads it under the send lock alone.
    std::atomic<bool> m_closed{false};
    bool m_disconnectPending = false;
    std::atomic<uint32_t> m_type{ctAutoDetect};
    // 0 before the first ping of the timer, 1 while that ping waits for its answer, 2 once a pong
    // has come. OnKeepAliveTimer closes the connection only from 1.
    uint32_t m_keepAliveState = 0;
    bool m_closedByWatchdog = false;
    TCallbackEx m_callback = nullptr;
    void* m_callbackContext = nullptr;
    // Holds the first failure: the places that set it test for 0 first, so the closing event
    // reports the cause and not the errors that follow from it.
    int32_t m_lastError = 0;
    uint32_t m_localAddress = 0;
    uintptr_t m_extra = 0;
    uint32_t m_lastPongTick = 0;
    uint8_t m_tag = 0;
    uint32_t m_unreadRaw = 0;  // see KeepUnreadBytes
    // The sending side has a lock of its own, taken after the engine lock
    // where both are held: a message sent on the connection whose data the
    // thread is delivering, while a write is in flight, joins the queue
    // under this lock alone. The write in flight changes with both held.
    platform::CSpinLock m_sendLock;
    // Bytes handed to writes, and of those the ones whose write has ended.
    uint64_t m_bytesQueued GUARDED_BY(m_sendLock) = 0;
    uint64_t m_bytesWritten GUARDED_BY(m_sendLock) = 0;
    // Writes wait here, framed one after the other, while a write of the
    // ones before them is in flight; they go out together in the next, as
    // one plain write. The buffer of a write that has been reported comes
    // back as the spare, so that writes allocate nothing once it has grown.
    Tav::Ng::Connections::CSendQueue<TSendWrite> m_sendQueue GUARDED_BY(m_sendLock);
    // Non-null means a write is in flight and its completion will pick up whatever is in the
    // queue; null means that the next sender must start a write itself.
    TOperation* m_writeBatch GUARDED_BY(m_sendLock) = nullptr;  // the write in flight
    // Writes queued or in flight and not yet reported: the send limit
    // counts them.
    uint32_t m_unreportedWrites GUARDED_BY(m_sendLock) = 0;
    // A graceful close asked for while writes were in flight: the end of the
    // stream follows the last of them.
    bool m_shutdownAfterWrites GUARDED_BY(m_sendLock) = false;

    // The platform's socket of an accepted or outgoing connection, or the
    // acceptor of a listener.
    std::unique_ptr<platform::net::TcpSocket> m_socket;
    std::unique_ptr<platform::net::TcpAcceptor> m_acceptor;
    // Tells a record from a later one at the same address.
    uint64_t m_serial = 0;

    // 0 when the connection takes one more write; else the reason of the
    // refusal (1 the send limit, 2 closed).
    int AdmitWrite(int32_t sendLimit) const REQUIRES(m_sendLock) {
        // With a limit of 2 and three writes unreported the answer is 1; with exactly 2 unreported
        // the write is still taken, so up to three can be open. A limit of -1 turns that check
        // off.
        if (m_closed) return 2;
        // A write is taken while the outstanding ones are at most the limit.
        if (sendLimit != -1 && m_unreportedWrites > static_cast<uint32_t>(sendLimit)) return 1;
        return 0;
    }
    // Appends one framed write to the queue, counted queued and unreported;
    // false, with nothing queued, when there is no memory for it. Inlined
    // into the one send path that calls it: every message goes through it.
    [[gnu::always_inline]] bool AppendWrite(const TFrame& frame) REQUIRES(m_sendLock) {
        const void* const parts[1] = {frame.m_data};
        if (!m_sendQueue.Append({frame.m_reference ? *frame.m_reference : 0, frame.m_reference != nullptr},
                                frame.m_header, frame.m_headerLength, parts, &frame.m_length,
                                frame.m_length != 0 ? 1 : 0))
            return false;
        m_bytesQueued += frame.m_headerLength + uint64_t{frame.m_length};
        ++m_unreportedWrites;
        return true;
    }
    // Counts `count` writes of `bytes` in all written and reported.
    void SettleWrites(uint64_t bytes, uint32_t count) REQUIRES(m_sendLock) {
        m_bytesWritten += bytes;
        m_unreportedWrites -= count;
    }
};

// One asynchronous call in flight, built in a block of m_operationPool and passed to the platform
// as the completion's context pointer. It is linked into the live list of its engine, so Shutdown
// can destroy what is left, and it holds the buffers the system reads into or writes from, which
// must stay in place until completion.
struct CTavAsyncSocket::TOperation {
    CTavAsyncSocket* m_engine;
    EOperation m_kind;
    int m_acceptSlot;
    TConnection* m_connection;
    uint32_t m_bufferLength;
    char* m_buffer;                                        // the inline buffer or the heap one
    std::unique_ptr<char[]> m_heapBuffer;                  // for reads above the inline size
    Tav::Ng::Connections::TSendBuffer<TSendWrite> m_sent;  // a write's frames
    TOperation* m_previousLive;
    TOperation* m_nextLive;
    // A read's reassembly, kept from one read to the next; the other
    // operations have none, which keeps their records (one per message sent)
    // small.
    std::unique_ptr<TReceiveState> m_receive;
    char m_inlineBuffer[kInlineSize];
};

namespace {

uint32_t ReadBigEndian(const uint8_t* bytes) { return platform::bytes::GetBe32(bytes); }
void WriteBigEndian(char* out, uint32_t value) { platform::bytes::PutBe32(platform::bytes::U8(out), value); }

using platform::text::Format;

// The connection whose data the thread is handing to a callback now, and
// its engine.
struct TDelivering {
    const CTavAsyncSocket* engine;
    const CTavAsyncSocket::TConnection* connection;
};
thread_local TDelivering t_delivering = {nullptr, nullptr};

// Splits a handle into the two 32-bit ids a timer carries: 0x00007F12ABCD0010 gives 0xABCD0010 as
// word 0 and 0x00007F12 as word 1. OnKeepAliveTimer joins them again in the same order.
uint32_t TimerWord(const void* handle, int word) {
    const uint64_t value = reinterpret_cast<uintptr_t>(handle);
    return static_cast<uint32_t>(word == 0 ? value : value >> 32);
}

}  // namespace

// ------------------------------------------------------------ receive state

void CTavAsyncSocket::TReceiveState::Reset() {
    m_heapBody.reset();
    m_heapCapacity = 0;
    m_state = 0;
    m_expected = 0;
    m_control = 0;
    m_collected = 0;
}

// Fast path for a message that lies whole in this read: it is handed on in place, with no copy. In
// keep-alive framing, length bytes 00 00 00 03, the data code and 3 bytes of body move the
// position on by 8, and the sink gets the last 3. Whatever does not fit this pattern returns false
// with the position unmoved, and Consume goes through its states.
bool CTavAsyncSocket::TReceiveState::TakeWholeMessage(const char* data, size_t length, size_t& at, uint32_t type,
                                                      ISink& sink) {
    const size_t header = type == ctKeepAliveFramed ? 5 : type == ctLengthPrefixed ? 4 : 0;
    if (header == 0 || length - at < header) return false;
    const uint32_t announced = ReadBigEndian(reinterpret_cast<const uint8_t*>(data + at));
    if (announced == 0 || announced > kMaxBody || length - at - header < announced) return false;
    if (type == ctKeepAliveFramed) {
        if (static_cast<uint8_t>(data[at + 4]) != ctrlData) return false;
        m_control = ctrlData;
    }
    m_expected = announced;
    at += header + announced;
    sink.OnMessage(data + at - announced, announced);
    return true;
}

// Works through one read and keeps its place between calls. State 0 collects the 4-byte header, 1
// takes the control code, 2 gathers the body and 3 skips a payload. m_collected counts header
// bytes in state 0 and body bytes in 2 and 3, so it has to be back at zero at each change of
// state. False means the stream was given up and the state reset.
bool CTavAsyncSocket::TReceiveState::Consume(const char* data, size_t length, ISink& sink) {
    size_t at = 0;
    // Makes ready for a body of m_expected bytes; an empty body is complete.
    // A body above the inline size takes heap memory only as its bytes come.
    auto beginBody = [&]() -> bool {
        m_collected = 0;
        if (m_expected == 0) {
            sink.OnMessage(m_inlineBody, 0);
            m_state = 0;
            return true;
        }
        m_state = 2;
        return true;
    };
    // Room on the heap for `needed` bytes of the body: doubles, bounded by
    // the announced length, and copies what was collected.
    auto growBody = [&](uint32_t needed) -> bool {
        if (needed <= m_heapCapacity) return true;
        // Takes the largest of the bytes needed, double the present room and the first step, then
        // cuts it to the announced length. The cut cannot drop below what is needed, since a body
        // never collects more than m_expected.
        uint64_t capacity = std::max<uint64_t>({needed, uint64_t(m_heapCapacity) * 2, kFirstHeapStep});
        capacity = std::min<uint64_t>(capacity, m_expected);
        std::unique_ptr<char[]> body(new (std::nothrow) char[capacity]);
        if (!body) return false;
        if (m_collected != 0) std::memcpy(body.get(), m_heapBody.get(), m_collected);
        m_heapBody = std::move(body);
        m_heapCapacity = static_cast<uint32_t>(capacity);
        return true;
    };
    while (at < length) {
        switch (m_state) {
            case 0: {
                // Asked anew at the start of each message, because a callback run for the previous
                // one may have called SetConnectionType.
                const uint32_t type = sink.GetType();
                if (type == ctRaw) {
                    const size_t delivered = length - at;
                    sink.OnMessage(data + at, static_cast<uint32_t>(delivered));
                    // A raw callback can switch the type and hand back its tail through
                    // KeepUnreadBytes. After 100 bytes delivered with 30 kept, parsing resumes at
                    // length - 30 under the new type. A count that is zero or exceeds what was
                    // delivered is ignored, as is one on a connection still raw, which would
                    // otherwise be given the same bytes again.
                    const uint32_t unread = sink.TakeUnread();
                    if (unread == 0 || unread > delivered || sink.GetType() == ctRaw) return true;
                    at = length - unread;
                    break;
                }
                if (m_collected == 0 && TakeWholeMessage(data, length, at, type, sink)) break;
                while (m_collected < 4 && at < length) m_header[m_collected++] = static_cast<uint8_t>(data[at++]);
                // A header cut by the end of the read waits: after 2 bytes m_collected stays 2,
                // and the next call goes on with the third.
                if (m_collected < 4) return true;
                m_collected = 0;
                const uint32_t announced = ReadBigEndian(m_header);
                if (type == ctLengthIncludesHeader) {
                    // A length below the header's own 4 bytes wraps round to
                    // far beyond the maximum.
                    m_expected = announced - 4;
                    // A length of 12 announces 8 bytes of body, 4 an empty message, and 3 wraps to
                    // 4294967295 and is refused here.
                    if (m_expected > kMaxBody) {
                        sink.OnOversize(m_expected);
                        Reset();
                        return false;
                    }
                    if (!beginBody()) return false;
                    break;
                }
                // On an undecided connection this is the point of detection: a ping starts with
                // four zero bytes, so a zero header turns the type into keep-alive framing, while
                // a non-zero length makes it length-prefixed in OnLengthHeader.
                if (announced == 0) {
                    // Keep-alive framing: a control code follows. On a
                    // length-prefixed stream it is an empty message, and
                    // the next byte is the next message's header.
                    if (sink.OnZeroHeader() == ctKeepAliveFramed) {
                        m_expected = 0;
                        m_state = 1;
                    } else {
                        sink.OnMessage(m_inlineBody, 0);
                    }
                    break;
                }
                if (announced > kMaxBody) {
                    sink.OnOversize(announced);
                    Reset();
                    return false;
                }
                m_expected = announced;
                if (sink.OnLengthHeader() == ctKeepAliveFramed) {
                    m_state = 1;
                } else if (!beginBody()) {
                    return false;
                }
                break;
            }
            case 1: {
                m_control = static_cast<uint8_t>(data[at++]);
                // A zero length with a control code is a pure control message; with the data code
                // it is an empty data message.
                if (m_expected == 0) {
                    m_state = 0;
                    if (m_control == ctrlData)
                        sink.OnMessage(m_inlineBody, 0);
                    else
                        sink.OnControl(m_control);
                } else if (m_control == ctrlData) {
                    if (!beginBody()) return false;
                } else {
                    // Any other code with a payload: the payload is skipped
                    // so that the stream stays in step.
                    m_collected = 0;
                    m_state = 3;
                }
                break;
            }
            case 2: {
                if (m_collected == 0 && length - at >= m_expected) {
                    // The whole body is in this read: handed on from it.
                    m_state = 0;
                    sink.OnMessage(data + at, m_expected);
                    at += m_expected;
                    break;
                }
                // Bounded by the body's own end, so bytes of the next message in the same read
                // stay for the next turn of the loop.
                const size_t take = std::min(length - at, static_cast<size_t>(m_expected - m_collected));
                if (m_expected > kInlineSize && !growBody(m_collected + static_cast<uint32_t>(take))) {
                    sink.OnOversize(m_expected);
                    Reset();
                    return false;
                }
                char* body = m_expected > kInlineSize ? m_heapBody.get() : m_inlineBody;
                std::memcpy(body + m_collected, data + at, take);
                at += take;
                m_collected += static_cast<uint32_t>(take);
                if (m_collected == m_expected) {
                    // State and count go back to the header stage before the message is handed on;
                    // the heap body is dropped after the callback, which still reads from it.
                    m_state = 0;
                    m_collected = 0;
                    sink.OnMessage(body, m_expected);
                    m_heapBody.reset();
                    m_heapCapacity = 0;
                }
                break;
            }
            default: {
                const size_t skip = std::min(length - at, static_cast<size_t>(m_expected - m_collected));
                at += skip;
                m_collected += static_cast<uint32_t>(skip);
                if (m_collected == m_expected) {
                    m_state = 0;
                    m_collected = 0;
                }
                break;
            }
        }
    }
    return true;
}

// The read path's view of its connection.
class CTavAsyncSocket::CReadSink final : public TReceiveState::ISink {
public:
    CReadSink(CTavAsyncSocket& engine, TConnection* connection) : m_engine(engine), m_connection(connection) {}

    uint32_t GetType() override { return m_connection->m_type; }

    uint32_t OnZeroHeader() override {
        platform::RecursiveLock guard(m_engine.m_engineLock);
        if (m_connection->m_type == ctAutoDetect) {
            // The type has to be set first, because StartKeepAliveTimer does nothing for any other
            // type; for the same reason AcceptSignal left the timer off while the type was
            // undecided. The ping matches the one ConnectSignal sends when the type is known from
            // the start.
            m_connection->m_type = ctKeepAliveFramed;
            m_engine.StartKeepAliveTimer(m_connection);
            m_engine.SendControlMessage(m_connection, ctrlPing);
        }
        return m_connection->m_type;
    }

    uint32_t OnLengthHeader() override {
        // Only an undecided connection changes here.
        const uint32_t type = m_connection->m_type;
        if (type != ctAutoDetect) return type;
        platform::RecursiveLock guard(m_engine.m_engineLock);
        // Tested again under the lock, since SetConnectionType may have decided the type between
        // the first look and here; the type returned is the one in force.
        if (m_connection->m_type == ctAutoDetect) m_connection->m_type = ctLengthPrefixed;
        return m_connection->m_type;
    }

    void OnControl(uint8_t code) override {
        switch (code) {
            case ctrlPing: {
                platform::RecursiveLock guard(m_engine.m_engineLock);
                m_engine.SendControlMessage(m_connection, ctrlPong);
                break;
            }
            case ctrlPong: {
                platform::RecursiveLock guard(m_engine.m_engineLock);
                // Read by OnKeepAliveTimer under the same lock: state 2 makes the next expiry send
                // a new ping, and the tick starts the two-interval limit afresh.
                m_connection->m_keepAliveState = 2;
                m_connection->m_lastPongTick = platform::GetTickCount();
                break;
            }
            case ctrlStopWatchdog:
                m_engine.StopKeepAliveTimer(m_connection);
                break;
            default:
                break;
        }
    }

    void OnMessage(const char* data, uint32_t length) override { m_engine.DeliverData(m_connection, data, length); }

    uint32_t TakeUnread() override {
        platform::RecursiveLock guard(m_engine.m_engineLock);
        const uint32_t unread = m_connection->m_unreadRaw;
        m_connection->m_unreadRaw = 0;
        return unread;
    }

    // The error is noted before EndConnection, whose closing event comes later: the read being
    // processed still counts as outstanding, so none is queued at this point. The last operation
    // to end, normally this read when it cannot be posted again, delivers eClosed with the code
    // kept here.
    void OnOversize(uint32_t) override {
        {
            platform::RecursiveLock guard(m_engine.m_engineLock);
            if (m_connection->m_lastError == 0) m_connection->m_lastError = EMSGSIZE;
        }
        m_engine.EndConnection(m_connection, nullptr, nullptr);
    }

private:
    CTavAsyncSocket& m_engine;
    TConnection* m_connection;
};

// ------------------------------------------------------------ name look-ups

// The engine's name look-ups: each host name of Connect goes to the engine's
// own DNS query service (the system's servers, after the hosts file); its
// report starts the connection with the first address found, under the
// engine lock.
class CTavAsyncSocket::CDns final : public Tav::Ng::DnsOld::IDnsQuery {
public:
    explicit CDns(CTavAsyncSocket* engine) : m_engine(engine), m_lockObject(engine->m_engineLock) {}
    ~CDns() { Stop(); }

    // Connect calls it under the engine lock; taken again here (it is
    // recursive) for the fields it guards.
    bool Resolve(const std::string& host, TConnection* connection) {
        platform::RecursiveLock guard(m_engine->m_engineLock);
        // The service's worker starts with the first look-up.
        if (!m_query.Start(&m_lockObject) ||
            !m_query.Query(host, 0, this, reinterpret_cast<void*>(static_cast<uintptr_t>(connection->m_serial)))) {
            m_lastError = m_query.GetLastErrorText();
            return false;
        }
        // Entered after the query is sent without a race: the service reports under the engine
        // lock, which is held here, so the answer waits until the entry is in place.
        m_pending[connection->m_serial] = connection;
        m_lastError.clear();
        return true;
    }

    // Without the engine lock: a report in progress may be waiting for it.
    void Stop() {
        m_query.Stop();
        platform::RecursiveLock guard(m_engine->m_engineLock);
        m_pending.clear();
    }

    std::string GetLastError() {
        platform::RecursiveLock guard(m_engine->m_engineLock);
        return m_lastError;
    }

private:
    // The engine lock as the lock object the service reports under.
    class CEngineLock final : public Tav::Ng::Dns::ILockObject {
    public:
        explicit CEngineLock(platform::RecursiveMutex& mutex) : m_mutex(mutex) {}
        // Taken in one call and released in another.
        bool Lock(uint32_t timeoutMs) override NO_THREAD_SAFETY_ANALYSIS {
            if (timeoutMs != platform::kInfinite) return m_mutex.TryLockFor(timeoutMs);
            m_mutex.Lock();
            return true;
        }
        void Unlock() override NO_THREAD_SAFETY_ANALYSIS { m_mutex.Unlock(); }

    private:
        platform::RecursiveMutex& m_mutex;
    };

    // The service reports with the engine lock held.
    void OnDnsQueryResult(void* tag, const std::vector<std::string>& addresses, const std::vector<std::string>&,
                          const std::vector<std::string>&) override {
        uint32_t address = 0;
        // Only the first address is tried; an empty list or a first entry that does not parse
        // counts as a failed look-up.
        const bool found = !addresses.empty() && platform::net::ParseDottedAddress(addresses.front(), address);
        Report(tag, found, address);
    }
    void OnDnsQueryFailed(void* tag, const std::string&, uint32_t) override { Report(tag, false, 0); }

    void Report(void* tag, bool found, uint32_t address) {
        // The service holds the engine lock through its lock object, out of
        // clang's sight; the guard here takes the same recursive lock again.
        platform::RecursiveLock guard(m_engine->m_engineLock);
        const auto serial = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(tag));
        const auto pending = m_pending.find(serial);
        TConnection* connection = pending == m_pending.end() ? nullptr : pending->second;
        if (pending != m_pending.end()) m_pending.erase(pending);
        // Ending the connection during the look-up lets the delivery thread free it, so the entry
        // can name a record that no longer exists. IsValid comes first because it compares the
        // pointer alone; m_serial is read only once the record is known to exist.
        if (connection == nullptr || !m_engine->IsValid(connection) || connection->m_serial != serial) {
            m_lastError = "Handle no longer found";
            return;
        }
        EError error = GetHostNameFailed;
        int32_t code = 0;
        if (found && m_engine->StartConnectionLocked(connection, address, connection->m_port,
                                                     connection->m_localAddress, &error, &code, false))
            return;
        // The user hears of the failure before the record goes; a close it
        // asks for meanwhile finds the connection closed.
        connection->m_closed = true;
        ++connection->m_outstanding;
        m_engine->Deliver(eConnectError, connection, nullptr, error, code);
        --connection->m_outstanding;
        m_engine->CloseSocket(connection);
        m_engine->FreeConnection(connection);
    }

    CTavAsyncSocket* const m_engine;
    CEngineLock m_lockObject;
    Tav::Ng::Dns::CAsyncSocketDnsQuery m_query;
    // Guarded by the engine lock: the connections waiting for a look-up, by
    // serial number (a freed record's address may come back for another).
    std::unordered_map<uint64_t, TConnection*> m_pending GUARDED_BY(m_engine->m_engineLock);
    std::string m_lastError GUARDED_BY(m_engine->m_engineLock);
};

// -------------------------------------------------------------- the engine

CTavAsyncSocket::CTavAsyncSocket() : m_pDns(std::make_unique<CDns>(this)) {}

// Look-ups stop first, so that no late report starts a connection while Shutdown is closing them.
CTavAsyncSocket::~CTavAsyncSocket() {
    m_pDns->Stop();
    Shutdown();
}

// Fills in whichever outputs the caller supplied and returns true only for NoError, so a public
// call can end with it and give both its result and the details.
bool CTavAsyncSocket::SetError(EError* error, int32_t* code, EError value, int32_t codeValue) {
    if (error) *error = value;
    if (code) *code = codeValue;
    return value == NoError;
}

// A missing or empty text gives address 0, which binds to any local interface.
bool CTavAsyncSocket::ParseLocalAddress(const char* text, uint32_t& address) {
    address = 0;
    if (text == nullptr || *text == '\0') return true;
    return platform::net::ParseDottedAddress(text, address);
}

bool CTavAsyncSocket::InitDefaults() {
    // Both eight-argument overloads would accept a plain null; the cast picks the one with
    // TCallbackEx. With no engine-wide callback, only connections given one of their own report
    // events.
    return Init(static_cast<TCallbackEx>(nullptr), nullptr, kDefaultKeepAliveMs, 0, -1, false, nullptr, nullptr);
}

bool CTavAsyncSocket::Init(TCallback callback, void* context, EError* error, int32_t* code) {
    return Init(callback, context, kDefaultKeepAliveMs, 0, -1, false, error, code);
}

bool CTavAsyncSocket::Init(TCallback callback, void* context, uint32_t keepAliveMs, uint32_t workerCount,
                           int32_t sendLimit, bool sendNotifications, EError* error, int32_t* code) {
    m_bSendNotifications = sendNotifications;
    if (m_bInitialized) return SetError(error, code, InitAlreadyInitialized, 0);
    m_pfnCallback = callback;
    m_pfnCallbackEx = nullptr;
    return InitCommon(keepAliveMs, workerCount, sendLimit, sendNotifications, context, error, code);
}

bool CTavAsyncSocket::Init(TCallbackEx callback, void* context, EError* error, int32_t* code) {
    return Init(callback, context, kDefaultKeepAliveMs, 0, -1, false, error, code);
}

bool CTavAsyncSocket::Init(TCallbackEx callback, void* context, uint32_t keepAliveMs, uint32_t workerCount,
                           int32_t sendLimit, bool sendNotifications, EError* error, int32_t* code) {
    m_bSendNotifications = sendNotifications;
    if (m_bInitialized) return SetError(error, code, InitAlreadyInitialized, 0);
    m_pfnCallbackEx = callback;
    m_pfnCallback = nullptr;
    return InitCommon(keepAliveMs, workerCount, sendLimit, sendNotifications, context, error, code);
}

// Leaves both engine-wide callbacks as they are. If neither is set, Dispatch drops the events of
// connections that were given no callback of their own.
bool CTavAsyncSocket::Init(void* context, uint32_t keepAliveMs, uint32_t workerCount, int32_t sendLimit,
                           bool sendNotifications, EError* error, int32_t* code) {
    m_bSendNotifications = sendNotifications;
    if (m_bInitialized) return SetError(error, code, InitAlreadyInitialized, 0);
    return InitCommon(keepAliveMs, workerCount, sendLimit, sendNotifications, context, error, code);
}

// Starts the timers, then the workers, then the delivery thread. m_bInitialized is already true
// when a thread can fail to start, because Shutdown returns at once on an engine that is not
// initialised and would leave the timers running.
bool CTavAsyncSocket::InitCommon(uint32_t keepAliveMs, uint32_t workerCount, int32_t sendLimit, bool sendNotifications,
                                 void* context, EError* error, int32_t* code) {
    m_bSendNotifications = sendNotifications;
    m_pLocalAddressTable.reset();
    m_events.Init(5);
    m_pContext = context;
    m_dwKeepAliveMs = keepAliveMs;
    m_nSendLimit = sendLimit;

    m_timers.Start(&CTavAsyncSocket::classTimerMessageCallback, reinterpret_cast<uintptr_t>(this));
    m_allSocketsGone.Reset();
    m_bShuttingDown = false;
    m_bInitialized = true;
    {
        platform::RecursiveLock engine(m_engineLock);
        if (m_operationPool.GetElementSize() == 0) m_operationPool.Init(sizeof(TOperation), false, true);
    }

    uint32_t workers = workerCount;
    // hardware_concurrency may return 0 when the number is unknown, so at least one worker is
    // asked for; larger counts are cut to kMaxWorkers.
    if (workers == 0) workers = std::max(1u, std::thread::hardware_concurrency());
    if (workers > kMaxWorkers) workers = kMaxWorkers;
    int startError = 0;
    if (!m_port.Start(workers, &startError)) {
        Shutdown();
        return SetError(error, code, WorkerThreadFailed, startError);
    }
    m_dwWorkerCount = workers;

    m_deliveryStop.Reset();
    if (!m_deliveryThread.Start([this] { DeliveryThread(); })) {
        Shutdown();
        return SetError(error, code, WorkerThreadFailed, EAGAIN);
    }

    auto table = std::make_unique<std::vector<platform::net::AddressRow>>();
    // A failed read leaves the table null and Init still succeeds, so users of
    // GetLocalAddressTable must expect null.
    if (ReadLocalAddressTable(*table)) m_pLocalAddressTable = std::move(table);
    return SetError(error, code, NoError, 0);
}

// Closes the sockets first, then stops the workers that finish their operations, the timers, and
// last the delivery thread, which still hands out the events queued before. Remaining records and
// pool blocks are destroyed after that, when these threads no longer use them. A call from a data
// callback would wait forever, because the read that callback belongs to stays live until it
// returns.
bool CTavAsyncSocket::Shutdown() {
    if (!m_bInitialized) return true;
    m_bShuttingDown = true;

    // Closing every socket makes the pending operations fail; the workers
    // then free the connections, which takes their sockets off the table.
    // The port runs until the last operation completed too: a connection
    // whose socket left the table before its last operation ended still
    // has its close to deliver.
    {
        platform::RecursiveLock engine(m_engineLock);
        CloseEverySocket();
        // Covers an engine with no sockets and no operations: nothing would complete later to set
        // the event that is waited for below.
        NoteShutdownProgress();
    }
    if (m_port.IsRunning()) m_allSocketsGone.Wait();

    m_port.Stop();
    m_timers.Stop();

    // The stop flag goes up before the queue is aborted: DeliveryThread tests the flag only when
    // Get returns without a record, and would go back to waiting if it found the flag still down.
    m_deliveryStop.Set();
    m_events.Abort();
    if (m_deliveryThread.IsStarted()) m_deliveryThread.Join();
    m_deliveryThread = platform::Thread();

    m_bInitialized = false;
    m_bShuttingDown = false;

    {
        platform::RecursiveLock engine(m_engineLock);
        void* key = nullptr;
        TConnection* connection = nullptr;
        std::vector<TConnection*> records;
        for (bool more = m_connectionTable.GetFirst(key, connection); more;
             more = m_connectionTable.GetNext(key, connection))
            records.push_back(connection);
        m_connectionTable.RemoveAll();
        // The cache holds raw addresses and would go on vouching for the records deleted next.
        ForgetRecentlyValid();
        for (TConnection* record : records) DeleteRecord(record);
        std::lock_guard<std::mutex> sockets(m_socketTableLock);
        m_socketTable.RemoveAll();
    }

    m_pLocalAddressTable.reset();
    platform::RecursiveLock engine(m_engineLock);
    // Operations still linked here were never released. They were built by placement new, so their
    // destructors run by hand to free heap buffers before FreeAll takes the blocks back; the next
    // pointer is read first because the node is gone after that.
    for (TOperation* operation = m_pLiveOperations; operation != nullptr;) {
        TOperation* const next = operation->m_nextLive;
        operation->~TOperation();  // its buffers go with it
        operation = next;
    }
    m_pLiveOperations = nullptr;
    m_spareOperations.clear();
    m_operationPool.FreeAll();
    return true;
}

const std::vector<platform::net::AddressRow>* CTavAsyncSocket::GetLocalAddressTable() const {
    return m_pLocalAddressTable.get();
}

bool CTavAsyncSocket::ReadLocalAddressTable(std::vector<platform::net::AddressRow>& table) {
    std::vector<platform::net::AddressRow> rows;
    if (!platform::net::ReadAddressTable(rows)) return false;
    table.clear();
    for (const auto& row : rows)
        if (row.address != 0 && row.address != htonl(INADDR_LOOPBACK)) table.push_back(row);
    return true;
}

void CTavAsyncSocket::GetPoolStatistics(CMemDbsAllocator::CStatistics& statistics) {
    platform::RecursiveLock engine(m_engineLock);
    m_operationPool.GetStatistics(statistics);
}

int32_t CTavAsyncSocket::GetConnectionCount() {
    platform::RecursiveLock engine(m_engineLock);
    return m_connectionTable.GetCount();
}

// ------------------------------------------------------- operation records

CTavAsyncSocket::TOperation* CTavAsyncSocket::AllocOperation(EOperation kind, TConnection* connection, int acceptSlot,
                                                             uint32_t length, int* reason) {
    // Refusing a closed connection lets its m_outstanding fall to zero. The heap allocations that
    // can fail come before NewOperation, so a null result leaves the counts and the live list
    // unchanged.
    if (connection->m_closed) {
        if (reason) *reason = 2;
        return nullptr;
    }
    std::unique_ptr<char[]> heap;
    if (kind == opRead && length > kInlineSize) {
        heap.reset(new (std::nothrow) char[length]);
        if (!heap) {
            if (reason) *reason = 2;
            return nullptr;
        }
    }
    std::unique_ptr<TReceiveState> receive;
    if (kind == opRead) {
        receive.reset(new (std::nothrow) TReceiveState);
        if (!receive) {
            if (reason) *reason = 2;
            return nullptr;
        }
    }
    TOperation* operation = NewOperation(kind, connection);
    operation->m_acceptSlot = kind == opAccept ? acceptSlot : -1;
    operation->m_bufferLength = length;
    operation->m_heapBuffer = std::move(heap);
    operation->m_buffer = operation->m_heapBuffer ? operation->m_heapBuffer.get() : operation->m_inlineBuffer;
    operation->m_receive = std::move(receive);
    return operation;
}

// StartWrites calls this directly, without the closed test of AllocOperation, because frames
// accepted before a close still have to go out. It needs the engine lock for the lists and counts.
// A block comes from the spare list first, then from the pool.
CTavAsyncSocket::TOperation* CTavAsyncSocket::NewOperation(EOperation kind, TConnection* connection) {
    void* block = m_spareOperations.empty() ? m_operationPool.Alloc() : m_spareOperations.back();
    if (!m_spareOperations.empty()) m_spareOperations.pop_back();
    // Without parentheses the inline buffer and plain members stay uninitialised. That avoids
    // clearing the buffer for each operation, and it is why the fields are assigned one by one
    // below.
    TOperation* operation = new (block) TOperation;
    operation->m_previousLive = nullptr;
    operation->m_nextLive = m_pLiveOperations;
    if (m_pLiveOperations) m_pLiveOperations->m_previousLive = operation;
    m_pLiveOperations = operation;
    operation->m_engine = this;
    operation->m_kind = kind;
    operation->m_acceptSlot = -1;
    operation->m_connection = connection;
    operation->m_bufferLength = 0;
    operation->m_buffer = operation->m_inlineBuffer;
    ++connection->m_outstanding;
    ++connection->m_outstandingByKind[kind];
    if (kind == opDisconnect) connection->m_disconnectPending = true;
    return operation;
}

// Ends an operation and returns how many its connection still has. The completion steps build on
// that: the caller that sees 0 delivers the closing event and frees the record. The operation must
// not be touched afterwards, since its block may already serve another.
uint32_t CTavAsyncSocket::ReleaseOperation(TOperation* operation) {
    TConnection* connection = operation->m_connection;
    --connection->m_outstanding;
    --connection->m_outstandingByKind[operation->m_kind];
    if (operation->m_kind == opDisconnect) connection->m_disconnectPending = false;
    if (operation->m_previousLive)
        operation->m_previousLive->m_nextLive = operation->m_nextLive;
    else
        m_pLiveOperations = operation->m_nextLive;
    if (operation->m_nextLive) operation->m_nextLive->m_previousLive = operation->m_previousLive;
    operation->~TOperation();
    if (m_spareOperations.size() < kSpareOperations)
        m_spareOperations.push_back(operation);
    else
        m_operationPool.Free(operation);
    NoteShutdownProgress();
    return connection->m_outstanding;
}

// ----------------------------------------------------------- socket table

bool CTavAsyncSocket::RegisterSocket(int handle, platform::net::Closable* socket) {
    // False when the descriptor number is already on the table; the callers then set
    // m_socketHandle to -1, so that CloseSocket does not go looking for an entry of theirs.
    std::lock_guard<std::mutex> sockets(m_socketTableLock);
    return m_socketTable.Insert(handle, socket, CMemDbs<CMemDbsInt, platform::net::Closable*>::kAtTail);
}

// Closes without freeing: pending operations on the socket then fail, and their completions bring
// m_outstanding down. A second call finds the handle at -1 and leaves the table alone. The table
// lock is released before NoteShutdownProgress, which locks the same non-recursive mutex.
void CTavAsyncSocket::CloseSocket(TConnection* connection) {
    {
        std::lock_guard<std::mutex> sockets(m_socketTableLock);
        platform::net::Closable* socket = connection->m_socket
                                              ? static_cast<platform::net::Closable*>(connection->m_socket.get())
                                              : connection->m_acceptor.get();
        if (socket) socket->Close();
        if (connection->m_socketHandle >= 0) {
            platform::net::Closable* registered = nullptr;
            // The entry under this number can belong to another connection's socket, so it goes
            // only if it still names this one.
            if (m_socketTable.Lookup(connection->m_socketHandle, registered) && registered == socket)
                m_socketTable.Remove(connection->m_socketHandle);
            connection->m_socketHandle = -1;
        }
    }
    NoteShutdownProgress();
}

void CTavAsyncSocket::CloseEverySocket() {
    std::lock_guard<std::mutex> sockets(m_socketTableLock);
    int key = 0;
    platform::net::Closable* socket = nullptr;
    for (bool more = m_socketTable.GetFirst(key, socket); more; more = m_socketTable.GetNext(key, socket))
        socket->Close();
    // Outgoing sockets join the table once connected: a connect in flight
    // ends too.
    void* record = nullptr;
    TConnection* connection = nullptr;
    for (bool more = m_connectionTable.GetFirst(record, connection); more;
         more = m_connectionTable.GetNext(record, connection))
        if (connection->m_socket) connection->m_socket->Close();
}

// Lets Shutdown go on when both conditions hold: no live operation and an empty socket table.
// Either can become true last, so it is called from ReleaseOperation and from CloseSocket.
void CTavAsyncSocket::NoteShutdownProgress() {
    if (!m_bShuttingDown || m_pLiveOperations != nullptr) return;
    std::lock_guard<std::mutex> sockets(m_socketTableLock);
    if (m_socketTable.GetCount() == 0) m_allSocketsGone.Set();
}

// Compares addresses and never reads the record, so it can be given a stale handle. Call it with
// the engine lock held and keep the lock while using the handle, or the record can be freed in
// between. A small ring of recent hits spares the table look-up.
bool CTavAsyncSocket::IsValid(TConnection* connection) {
    if (connection == nullptr) return false;
    for (TConnection* recent : m_recentlyValid)
        if (recent == connection) return true;
    TConnection* found = nullptr;
    if (!m_connectionTable.Lookup(connection, found)) return false;
    m_recentlyValid[m_nextRecentlyValid] = connection;
    m_nextRecentlyValid = (m_nextRecentlyValid + 1) % kRecentlyValid;
    return true;
}

void CTavAsyncSocket::ForgetRecentlyValid() {
    for (TConnection*& recent : m_recentlyValid) recent = nullptr;
}

void CTavAsyncSocket::DeleteRecord(TConnection* connection) {
    if (connection->m_listenDataLength > 0) std::free(connection->m_listenData);
    if (connection->m_connectionDataLength > 0) std::free(connection->m_connectionData);
    delete connection;
}

// Does nothing while an operation or accept still refers to the record, so callers may try it
// without checking first. Their pointer becomes null just when the record went, which AcceptSignal
// uses to see whether the connection is still there. The cache is emptied after the removal, or
// IsValid would go on accepting the address.
void CTavAsyncSocket::FreeConnection(TConnection*& connection) {
    if (!IsValid(connection) || connection->m_outstanding != 0 || connection->m_postedAccepts != 0) return;
    StopKeepAliveTimer(connection);
    m_connectionTable.Remove(connection);
    ForgetRecentlyValid();
    CloseSocket(connection);
    DeleteRecord(connection);
    connection = nullptr;
}

// ---------------------------------------------------------------- delivery

void CTavAsyncSocket::Dispatch(uint32_t event, uint16_t port, TConnection* connection, void* listenData,
                               uint32_t listenDataLength, void* connectionData, uint32_t connectionDataLength,
                               const void* data, uint32_t dataLength, uintptr_t extra, uint32_t error, int32_t code) {
    // A connection's own callback comes before the engine-wide ones, and its context before
    // m_pContext. The plain TCallback form gets neither error nor code, so its users have to go by
    // the event and the reason text.
    TCallbackEx own = connection ? connection->m_callback : nullptr;
    void* context = connection && connection->m_callbackContext ? connection->m_callbackContext : m_pContext;
    if (own)
        own(context, this, event, port, connection, listenData, listenDataLength, connectionData, connectionDataLength,
            data, dataLength, extra, error, code);
    else if (m_pfnCallback)
        m_pfnCallback(context, this, event, port, connection, listenData, listenDataLength, connectionData,
                      connectionDataLength, data, dataLength, extra);
    else if (m_pfnCallbackEx)
        m_pfnCallbackEx(context, this, event, port, connection, listenData, listenDataLength, connectionData,
                        connectionDataLength, data, dataLength, extra, error, code);
}

// Lets go of the caller's hold on the engine lock for the callback and takes it again before
// returning. The arguments are copied first, since the record may change meanwhile. Callers must
// have the record protected through that gap, by a raised outstanding count or by m_closed with
// nothing left outstanding, and must look at its state again afterwards.
void CTavAsyncSocket::Deliver(uint32_t event, TConnection* connection, const char* reason, uint32_t error,
                              int32_t code) {
    const uint16_t port = connection->m_port;
    void* listenData = connection->m_listenData;
    const uint32_t listenDataLength = connection->m_listenDataLength;
    void* connectionData = connection->m_connectionData;
    const uint32_t connectionDataLength = connection->m_connectionDataLength;
    const uint32_t reasonLength = reason ? static_cast<uint32_t>(std::strlen(reason)) + 1 : 0;
    m_engineLock.Unlock();
    Dispatch(event, port, connection, listenData, listenDataLength, connectionData, connectionDataLength, reason,
             reasonLength, 0, error, code);
    m_engineLock.Lock();
}

// The event has no data pointer: the byte count travels as data length and the caller's reference
// as extra.
void CTavAsyncSocket::DeliverSendBufferNotification(TConnection* connection, uint32_t bytes, uint32_t reference) {
    const uint16_t port = connection->m_port;
    void* listenData = connection->m_listenData;
    const uint32_t listenDataLength = connection->m_listenDataLength;
    void* connectionData = connection->m_connectionData;
    const uint32_t connectionDataLength = connection->m_connectionDataLength;
    m_engineLock.Unlock();
    Dispatch(eSendBufferNotification, port, connection, listenData, listenDataLength, connectionData,
             connectionDataLength, nullptr, bytes, reference, 0, 0);
    m_engineLock.Lock();
}

// Runs without taking the engine lock; the read being processed holds the record. The outer value
// is put back afterwards, so a delivery nested in another callback on this thread leaves the outer
// one recognisable to Send.
void CTavAsyncSocket::DeliverData(TConnection* connection, const void* data, uint32_t length) {
    const TDelivering outer = t_delivering;
    t_delivering = {this, connection};
    Dispatch(eData, connection->m_port, connection, connection->m_listenData, connection->m_listenDataLength,
             connection->m_connectionData, connection->m_connectionDataLength, data, length, 0, 0, 0);
    t_delivering = outer;
}

// Used for closes found on a caller's own thread: the callback then runs on the delivery thread
// instead of inside the call. The reason is copied and cut to the size of m_reason, so temporary
// strings may be passed.
void CTavAsyncSocket::QueueEvent(uint32_t event, TConnection* connection, const char* reason, uint32_t error,
                                 int32_t code) {
    TEventRecord record;
    record.m_event = event;
    record.m_connection = connection;
    std::snprintf(record.m_reason, sizeof(record.m_reason), "%s", reason ? reason : "");
    record.m_error = error;
    record.m_code = code;
    m_events.Put(record);
}

void CTavAsyncSocket::DeliveryThread() {
    platform::SetCurrentThreadName("Socket delivery");
    for (;;) {
        TEventRecord record;
        if (m_events.Get(record, platform::kInfinite) == Tav::CBlockingQueue<TEventRecord>::kDone) {
            platform::RecursiveLock engine(m_engineLock);
            TConnection* connection = record.m_connection;
            if (IsValid(connection)) {
                Deliver(record.m_event, connection, record.m_reason, record.m_error, record.m_code);
                FreeConnection(connection);
            }
            // Every event queued before the stop is still delivered (the
            // closes of a shut-down among them).
            continue;
        }
        if (m_deliveryStop.IsSet()) return;
    }
}

// ---------------------------------------------------------------- workers

void CTavAsyncSocket::OnCompletion(void* operation, int error, size_t bytes) {
    auto* op = static_cast<TOperation*>(operation);
    op->m_engine->WorkerCompletion(op, error, bytes);
}

// Writes branch off first because WriteBatchSignal handles success and failure alike. A good read
// goes on without the engine lock, so data callbacks of different connections can run at the same
// time; the other kinds take the lock. Among the failures, everything but a listener's accept or
// an outgoing connect lands in OtherFailure.
void CTavAsyncSocket::WorkerCompletion(TOperation* operation, int error, size_t bytes) {
    TConnection* connection = operation->m_connection;
    if (operation->m_kind == opWrite) {
        TWriteStart next;
        // The short way: the same operation is sent off again with the frames queued meanwhile, so
        // neither the counts nor the engine lock are involved.
        if (error == 0 && ContinueWrites(connection, operation, next)) {
            IssueWrite(next);
            return;
        }
        {
            platform::RecursiveLock engine(m_engineLock);
            WriteBatchSignal(connection, operation, error, bytes, next);
        }
        // Issued after the lock is released. If WriteBatchSignal freed the connection, it had
        // started no further batch, and the call does nothing.
        IssueWrite(next);
        return;
    }
    if (error == 0) {
        switch (operation->m_kind) {
            case opRead:
                Read(connection, operation, bytes);
                return;
            default:
                break;
        }
        platform::RecursiveLock engine(m_engineLock);
        switch (operation->m_kind) {
            case opAccept:
                AcceptSignal(connection, operation);
                break;
            case opDisconnect:
                DisconnectSignal(connection, operation);
                break;
            case opConnect:
                // Outgoing sockets join the socket table once connected.
                if (connection->m_socketHandle >= 0 &&
                    !RegisterSocket(connection->m_socketHandle, connection->m_socket.get()))
                    connection->m_socketHandle = -1;
                ConnectSignal(connection, operation);
                break;
            default:
                break;
        }
        return;
    }
    platform::RecursiveLock engine(m_engineLock);
    if (connection->m_kind == kindListener && operation->m_kind == opAccept)
        FailedAccept(connection, operation, error);
    else if (connection->m_kind == kindOutgoing && operation->m_kind == opConnect)
        FailedConnect(connection, operation, error);
    else
        OtherFailure(connection, operation, error);
}

// ---------------------------------------------------------------- listening

bool CTavAsyncSocket::Listen(uint16_t port, void* listenData, uint32_t listenDataLength, HCONNECTION* handle,
                             uint32_t type, const char* localAddress, uint16_t* boundPort, EError* error, int32_t* code,
                             TCallbackEx callback, void* callbackContext) {
    if (!m_bInitialized) return SetError(error, code, NotInitialized, 0);
    if (m_bShuttingDown) return SetError(error, code, ShutdownInProgress, 0);
    uint32_t local = 0;
    if (!ParseLocalAddress(localAddress, local)) return SetError(error, code, BindFailed, EINVAL);

    auto acceptor = std::make_unique<platform::net::TcpAcceptor>(m_port);
    int socketError = 0;
    if (!acceptor->Open(&socketError)) return SetError(error, code, OpenSocketFailed, socketError);
    acceptor->SetNoDelay(true);
    // Linux keeps a port whose connections are closing from a new listener
    // unless this is set; it never lets two listeners share a port.
    acceptor->SetReuseAddress(true);

    auto* listener = new TConnection;
    listener->m_kind = kindListener;
    listener->m_port = port;
    listener->m_type = type;
    listener->m_callback = callback;
    listener->m_callbackContext = callbackContext;
    if (listenDataLength > 0 && listenData != nullptr) {
        listener->m_listenData = std::malloc(listenDataLength);
        std::memcpy(listener->m_listenData, listenData, listenDataLength);
        listener->m_listenDataLength = listenDataLength;
    } else {
        listener->m_listenData = listenData;
    }
    listener->m_socketHandle = acceptor->GetNativeHandle();
    listener->m_acceptor = std::move(acceptor);

    platform::RecursiveLock engine(m_engineLock);
    listener->m_serial = m_qwNextSerial++;
    // On the table before Bind, because FreeConnection, which the fail lambda uses, ignores a
    // record that IsValid does not find.
    m_connectionTable.Insert(listener, listener, CMemDbs<CMemDbsPtr, TConnection*>::kAtTail);
    if (!RegisterSocket(listener->m_socketHandle, listener->m_acceptor.get())) {
        // A descriptor still on the table from a socket that is closing.
        listener->m_socketHandle = -1;
    }
    // Runs under the engine lock taken above.
    auto fail = [&](EError value, int32_t codeValue) NO_THREAD_SAFETY_ANALYSIS {
        FreeConnection(listener);
        return SetError(error, code, value, codeValue);
    };
    if (!listener->m_acceptor->Bind(local, port, &socketError)) return fail(BindFailed, socketError);
    // Port 0 asks the system for a free port; the one chosen is read back so that events and
    // boundPort carry it.
    if (port == 0) {
        listener->m_port = listener->m_acceptor->GetLocalPort(&socketError);
        if (listener->m_port == 0) return fail(BindFailed, socketError);
    }
    if (!listener->m_acceptor->Listen(kListenBacklog, &socketError)) return fail(ListenFailed, socketError);
    if (boundPort) *boundPort = listener->m_port;
    for (uint32_t slot = 0; slot < kAcceptsPosted; ++slot)
        if (!PostAccept(listener, static_cast<int>(slot))) return SetError(error, code, SocketFailedShutdown, 0);
    // Set while the engine lock is held: a worker needs that lock to report a new connection, so
    // the caller has its handle before the first eConnected.
    if (handle) *handle = listener;
    return SetError(error, code, NoError, 0);
}

// Gives the slot a fresh socket for the next peer. AsyncAccept gets the socket by reference, so it
// has to stay in its slot until AcceptSignal or FailedAccept takes it out.
bool CTavAsyncSocket::PostAccept(TConnection* listener, int slot) {
    TOperation* operation = AllocOperation(opAccept, listener, slot, 0, nullptr);
    if (operation == nullptr) return false;
    listener->m_acceptSockets[slot] = std::make_unique<platform::net::TcpSocket>(m_port);
    ++listener->m_postedAccepts;
    listener->m_acceptor->AsyncAccept(*listener->m_acceptSockets[slot], &CTavAsyncSocket::OnCompletion, operation);
    return true;
}

// Builds the record for the new peer, tops up the accepts, reports eConnected and only then posts
// the first read, so no data can be delivered before the connection was announced. The accept
// operation is released last and holds the listener through the callback.
void CTavAsyncSocket::AcceptSignal(TConnection* listener, TOperation* operation) {
    const int slot = operation->m_acceptSlot;
    auto* connection = new TConnection;
    connection->m_kind = kindAccepted;
    connection->m_socket = std::move(listener->m_acceptSockets[slot]);
    connection->m_port = listener->m_port;
    connection->m_type = listener->m_type.load();
    connection->m_callback = listener->m_callback;
    connection->m_callbackContext = listener->m_callbackContext;
    if (listener->m_listenDataLength > 0) {
        connection->m_listenData = std::malloc(listener->m_listenDataLength);
        std::memcpy(connection->m_listenData, listener->m_listenData, listener->m_listenDataLength);
        connection->m_listenDataLength = listener->m_listenDataLength;
    } else {
        connection->m_listenData = listener->m_listenData;
    }
    connection->m_serial = m_qwNextSerial++;
    connection->m_socketHandle = connection->m_socket->GetNativeHandle();
    m_connectionTable.Insert(connection, connection, CMemDbs<CMemDbsPtr, TConnection*>::kAtTail);
    if (!RegisterSocket(connection->m_socketHandle, connection->m_socket.get())) connection->m_socketHandle = -1;
    connection->m_socket->SetNoDelay(true);
    if (connection->m_socket->GetRemoteAddress(connection->m_remoteAddress, nullptr))
        std::snprintf(connection->m_remoteAddressText, sizeof(connection->m_remoteAddressText), "%s",
                      platform::net::FormatDottedAddress(connection->m_remoteAddress.sin_addr.s_addr).c_str());

    // Refill the accepts once fewer than the low mark remain posted.
    --listener->m_postedAccepts;
    // IsOpen keeps a stopped listener from posting again, since its outstanding count has to run
    // down to zero for the stop to be reported.
    if (listener->m_postedAccepts < kAcceptRefillBelow && listener->m_acceptor->IsOpen()) {
        for (uint32_t i = 0; i < kAcceptsPosted; ++i)
            if (!listener->m_acceptSockets[i]) PostAccept(listener, static_cast<int>(i));
    }

    ++connection->m_outstanding;
    Deliver(eConnected, connection, "", NoError, 0);
    --connection->m_outstanding;

    TConnection* alive = connection;
    // An EndConnection made inside the callback saw the raised count and queued no event, so the
    // close is delivered here. After CloseConnection, the disconnect operation is either still
    // outstanding and will see to the report itself, or has ended during the callback and left it
    // to this branch.
    if (connection->m_outstanding == 0 && connection->m_closed) {
        Deliver(eClosed, connection, "Closed by User application while handlig eConnected", ClosedByLocalParty, 0);
        FreeConnection(alive);
    } else {
        TOperation* read = AllocOperation(opRead, connection, -1, FirstReadSize(connection), nullptr);
        if (read != nullptr && !PostRead(connection, read)) {
            connection->m_closed = true;
            if (ReleaseOperation(read) == 0) {
                Deliver(
                    eClosed, connection,
                    Format("::Accept - ********** WSARecv failed with error : %d, buf length = %d", EBADF, kReadSize)
                        .c_str(),
                    WSARecvFailed, EBADF);
                FreeConnection(alive);
            }
        }
    }
    if (alive != nullptr) StartKeepAliveTimer(alive);

    // The last operation of a listener that was stopped meanwhile can be this successful accept;
    // no failing one follows to report the stop, so it is done here.
    if (ReleaseOperation(operation) == 0) {
        listener->m_closed = true;
        Deliver(eListenStopped, listener,
                Format("AcceptSignal - [%d,%d,%d,%d,%d,%d]", listener->m_postedAccepts, listener->m_closed.load(),
                       listener->m_disconnectPending, listener->m_type.load(), listener->m_keepAliveState,
                       listener->m_closedByWatchdog)
                    .c_str(),
                NoMoreAcceptsPosted, 0);
        FreeConnection(listener);
    }
}

// One failed accept out of several just lowers the count. The last one closes the listener and
// reports eListenStopped, which is also how StopListening normally gets its event: closing the
// acceptor makes the posted accepts fail.
void CTavAsyncSocket::FailedAccept(TConnection* listener, TOperation* operation, int error) {
    const int slot = operation->m_acceptSlot;
    if (listener->m_acceptSockets[slot]) listener->m_acceptSockets[slot]->Close();
    listener->m_acceptSockets[slot].reset();
    --listener->m_postedAccepts;
    if (listener->m_postedAccepts != 0) {
        ReleaseOperation(operation);
        return;
    }
    CloseSocket(listener);
    listener->m_closed = true;
    if (ReleaseOperation(operation) == 0) {
        Deliver(eListenStopped, listener,
                Format("Plek 1-WaterMark = 0 - [%d,%d,%d,%d,%d,%d], LastError = %d", listener->m_postedAccepts,
                       listener->m_closed.load(), listener->m_disconnectPending, listener->m_type.load(),
                       listener->m_keepAliveState, listener->m_closedByWatchdog, error)
                    .c_str(),
                NoMoreAcceptsPosted, error);
        FreeConnection(listener);
    }
}

bool CTavAsyncSocket::StopListening(HCONNECTION handle, EError* error, int32_t* code) {
    if (handle == nullptr) return SetError(error, code, InvalidNullHandle, 0);
    if (!m_bInitialized) return SetError(error, code, NotInitialized, 0);
    platform::RecursiveLock engine(m_engineLock);
    if (!IsValid(handle)) return SetError(error, code, InvalidHandle, 0);
    if (handle->m_closed) {
        CloseSocket(handle);
        return SetError(error, code, ShutdownInProgress, 0);
    }
    if (!handle->m_acceptor || !handle->m_acceptor->IsOpen())
        return SetError(error, code, NoListenSocketActive, handle->m_port);
    CloseSocket(handle);
    // With accepts pending, the last of them reports the stop; with none left nobody would, so the
    // event is queued.
    if (handle->m_postedAccepts == 0 && handle->m_outstanding == 0) {
        handle->m_closed = true;
        QueueEvent(eListenStopped, handle, "", NoError, 0);
    }
    return SetError(error, code, NoError, 0);
}

// -------------------------------------------------------------- connecting

bool CTavAsyncSocket::Connect(const char* host, uint16_t port, void* connectionData, uint32_t connectionDataLength,
                              uint32_t type, HCONNECTION* handle, const char* localAddress, EError* error,
                              int32_t* code, TCallbackEx callback, void* callbackContext) {
    return Connect(host, port, connectionData, connectionDataLength, type, handle, localAddress, error, code, callback,
                   callbackContext, 0);
}

bool CTavAsyncSocket::Connect(const char* host, uint16_t port, void* connectionData, uint32_t connectionDataLength,
                              uint32_t type, HCONNECTION* handle, const char* localAddress, EError* error,
                              int32_t* code, TCallbackEx callback, void* callbackContext, uintptr_t extra) {
    if (handle) *handle = nullptr;
    if (!m_bInitialized) return SetError(error, code, NotInitialized, 0);
    if (m_bShuttingDown) return SetError(error, code, ShutdownInProgress, 0);
    if (type < ctKeepAliveFramed || type > ctLengthIncludesHeader)
        return SetError(error, code, UnknownConnectionType, static_cast<int32_t>(type));
    uint32_t local = 0;
    if (!ParseLocalAddress(localAddress, local)) return SetError(error, code, BindFailed, EINVAL);
    const std::string hostText = host ? host : "";

    auto socket = std::make_unique<platform::net::TcpSocket>(m_port);
    int socketError = 0;
    if (!socket->Open(&socketError)) return SetError(error, code, OpenSocketFailed, socketError);
    socket->SetNoDelay(true);
    socket->SetReuseAddress(true);

    auto* connection = new TConnection;
    connection->m_kind = kindOutgoing;
    connection->m_type = type;
    connection->m_port = port;
    connection->m_callback = callback;
    connection->m_callbackContext = callbackContext;
    connection->m_extra = extra;
    connection->m_localAddress = local;
    if (connectionDataLength > 0 && connectionData != nullptr) {
        connection->m_connectionData = std::malloc(connectionDataLength);
        std::memcpy(connection->m_connectionData, connectionData, connectionDataLength);
        connection->m_connectionDataLength = connectionDataLength;
    } else {
        connection->m_connectionData = connectionData;
    }
    connection->m_socketHandle = socket->GetNativeHandle();
    connection->m_socket = std::move(socket);

    platform::RecursiveLock engine(m_engineLock);
    connection->m_serial = m_qwNextSerial++;
    m_connectionTable.Insert(connection, connection, CMemDbs<CMemDbsPtr, TConnection*>::kAtTail);
    uint32_t address = 0;
    // Only a canonical dotted address skips the look-up; any other text, even one that parses as
    // an address, is resolved as a host name.
    if (platform::net::ParseDottedAddress(hostText, address) && platform::net::IsCanonicalDottedAddress(hostText)) {
        if (!StartConnectionLocked(connection, address, port, local, error, code)) return false;
    } else if (!m_pDns->Resolve(hostText, connection)) {
        FreeConnection(connection);
        return SetError(error, code, GetHostNameFailed, 0);
    }
    if (handle) *handle = connection;
    return SetError(error, code, NoError, 0);
}

bool CTavAsyncSocket::StartConnection(HCONNECTION handle, const char* dottedAddress, uint16_t port,
                                      const char* localAddress, EError* error, int32_t* code) {
    if (handle == nullptr) return SetError(error, code, InvalidNullHandle, 0);
    platform::RecursiveLock engine(m_engineLock);
    if (!IsValid(handle)) return SetError(error, code, InvalidHandle, 0);
    uint32_t address = 0, local = 0;
    if (dottedAddress == nullptr || !platform::net::ParseDottedAddress(dottedAddress, address)) {
        FreeConnection(handle);
        return SetError(error, code, WSAConnectError, EINVAL);
    }
    if (!ParseLocalAddress(localAddress, local)) {
        FreeConnection(handle);
        return SetError(error, code, BindFailed, EINVAL);
    }
    return StartConnectionLocked(handle, address, port, local, error, code);
}

// Success means that the connect was started; the outcome arrives at ConnectSignal or
// FailedConnect. freeOnFailure decides who has the record after an error: true frees it here,
// false leaves it to the caller, as when CDns::Report still has an event to deliver.
bool CTavAsyncSocket::StartConnectionLocked(TConnection* connection, uint32_t address, uint16_t port,
                                            uint32_t localAddress, EError* error, int32_t* code, bool freeOnFailure) {
    int socketError = 0;
    if (!connection->m_socket->Bind(localAddress, 0, &socketError)) {
        if (freeOnFailure) FreeConnection(connection);
        return SetError(error, code, BindFailed, socketError);
    }
    connection->m_remoteAddress = {};
    connection->m_remoteAddress.sin_family = AF_INET;
    connection->m_remoteAddress.sin_port = htons(port);
    connection->m_remoteAddress.sin_addr.s_addr = address;
    std::snprintf(connection->m_remoteAddressText, sizeof(connection->m_remoteAddressText), "%s",
                  platform::net::FormatDottedAddress(address).c_str());
    TOperation* operation = AllocOperation(opConnect, connection, -1, 0, nullptr);
    if (operation == nullptr) {
        if (freeOnFailure) FreeConnection(connection);
        return SetError(error, code, SocketFailedShutdown, 0);
    }
    connection->m_socket->AsyncConnect(address, port, &CTavAsyncSocket::OnCompletion, operation);
    return SetError(error, code, NoError, 0);
}

// The ping goes out ahead of anything the user sends from the eConnected callback, so an undecided
// peer recognises keep-alive framing by its zero length. The first read follows the callback, as
// in AcceptSignal.
void CTavAsyncSocket::ConnectSignal(TConnection* connection, TOperation* operation) {
    if (connection->m_type == ctKeepAliveFramed) SendControlMessage(connection, ctrlPing);

    ++connection->m_outstanding;
    Deliver(eConnected, connection, "", NoError, 0);
    --connection->m_outstanding;

    TConnection* alive = connection;
    // Null when the callback closed the connection; if no other operation is left, releasing the
    // connect operation below then reports the close.
    TOperation* read = AllocOperation(opRead, connection, -1, FirstReadSize(connection), nullptr);
    if (read != nullptr && !PostRead(connection, read)) {
        CloseSocket(connection);
        connection->m_closed = true;
        if (ReleaseOperation(read) == 0) {
            Deliver(eClosed, connection, "Closed by User application while handlig eConnected", ClosedByLocalParty, 0);
            ReleaseOperation(operation);
            FreeConnection(alive);
            return;
        }
    }
    if (ReleaseOperation(operation) == 0) {
        Deliver(eClosed, connection, "Immediate close after connect", ClosedByLocalParty, 0);
        FreeConnection(alive);
        return;
    }
    StartKeepAliveTimer(connection);
}

// A connect cut off by CloseConnection or EndConnection ends here as well, and so reports
// eConnectError and not eClosed.
void CTavAsyncSocket::FailedConnect(TConnection* connection, TOperation* operation, int error) {
    connection->m_closed = true;
    if (ReleaseOperation(operation) == 0) {
        Deliver(eConnectError, connection,
                Format("::StartConnection - ConnectEx failed with error : %d", error).c_str(), ConnextExFailed, error);
        FreeConnection(connection);
    }
}

// ------------------------------------------------------------------ sending

bool CTavAsyncSocket::Send(HCONNECTION handle, const void* data, uint32_t length, const uint32_t* sendReference,
                           EError* error, int32_t* code) {
    if (handle == nullptr) return SetError(error, code, InvalidNullHandle, 0);
    TFrame frame{data, length, sendReference};
    // A message sent on the connection whose data this thread delivers (its
    // read in flight keeps the record) joins a write in flight without the
    // engine lock.
    if (t_delivering.engine == this && t_delivering.connection == handle &&
        (!FrameMessage(handle->m_type, frame) || QueueFrame(handle, frame, true)))
        return SetError(error, code, frame.m_result, frame.m_code);
    // Otherwise the write starts on the socket once the engine lock is
    // released: the other connections' work goes on meanwhile.
    TWriteStart start;
    {
        platform::RecursiveLock engine(m_engineLock);
        // Reached also from a data callback when no write was in flight: QueueFrame has queued
        // nothing then, and framing again just rewrites the same header.
        SendLocked(handle, frame, start);
    }
    IssueWrite(start);
    // The result covers queueing alone; a failed transfer shows later, in the send notification or
    // the closing event.
    return SetError(error, code, frame.m_result, frame.m_code);
}

// Queues under the engine lock but leaves the system call to the caller: start is filled only when
// no write was in flight, else the completion of that write takes the frame along.
void CTavAsyncSocket::SendLocked(HCONNECTION handle, TFrame& frame, TWriteStart& start) {
    if (!IsValid(handle)) {
        frame.m_result = InvalidHandle;
        return;
    }
    if (FrameMessage(handle->m_type, frame) && QueueFrame(handle, frame, false) && frame.m_idle)
        StartWrites(handle, start);
}

// Writes the header for the connection's type. A body of 3 bytes gets 00 00 00 03 plus the data
// code, 00 00 00 03, 00 00 00 07 or nothing at all, in the order of the cases. An undecided
// connection falls to the default and cannot send data yet.
bool CTavAsyncSocket::FrameMessage(uint32_t type, TFrame& frame) {
    const uint32_t length = frame.m_length;
    switch (type) {
        case ctKeepAliveFramed:
            WriteBigEndian(frame.m_header, length);
            frame.m_header[4] = static_cast<char>(ctrlData);
            frame.m_headerLength = 5;
            break;
        case ctLengthPrefixed:
            WriteBigEndian(frame.m_header, length);
            frame.m_headerLength = 4;
            break;
        case ctLengthIncludesHeader:
            WriteBigEndian(frame.m_header, length + 4);
            frame.m_headerLength = 4;
            break;
        case ctRaw:
            frame.m_headerLength = 0;
            break;
        default:
            frame.m_result = UnknownConnectionType;
            return false;
    }
    // Also catches the sum above when it wrapped: a length of 0xFFFFFFFE plus 4 is 0x100000002 in
    // 64 bits and is refused with EMSGSIZE.
    if (uint64_t{length} + frame.m_headerLength > 0xFFFFFFFFu) {
        frame.m_result = WSASendFailed;
        frame.m_code = EMSGSIZE;
        return false;
    }
    return true;
}

// False means one thing: behindWrite was asked for and no write is in flight, so the frame was
// left alone and the caller must come back with the engine lock. Refusals return true with
// m_result set. m_idle tells the caller that no completion will pick the frame up, so it must
// start the write.
bool CTavAsyncSocket::QueueFrame(TConnection* connection, TFrame& frame, bool behindWrite) {
    platform::CSpinGuard send(connection->m_sendLock);
    const bool inFlight = connection->m_writeBatch != nullptr;
    if (behindWrite && !inFlight) return false;
    const int reason = connection->AdmitWrite(m_nSendLimit);
    if (reason == 1) {
        frame.m_result = MaxOpenSendBuffer;
        frame.m_code = m_nSendLimit;
    } else if (reason != 0 || !connection->AppendWrite(frame)) {
        frame.m_result = SocketFailedShutdown;
    } else {
        frame.m_idle = !inFlight;
    }
    return true;
}

// Needs the engine lock, which StartWrites relies on. The body is empty and the header made by
// hand, because FrameMessage would put the data code in. Control frames count against the send
// limit like any other, so false may just mean that too many writes are open.
bool CTavAsyncSocket::SendControlMessage(TConnection* connection, uint8_t code) {
    if (!connection->m_socket) return false;
    TFrame frame{nullptr, 0, nullptr};
    WriteBigEndian(frame.m_header, 0);
    frame.m_header[4] = static_cast<char>(code);
    frame.m_headerLength = 5;
    QueueFrame(connection, frame, false);
    if (frame.m_result != NoError) return false;
    if (frame.m_idle) {
        TWriteStart now;
        StartWrites(connection, now);
        IssueWrite(now);
    }
    return true;
}

// Touches nothing after the call: once the write is handed over, a worker may complete it and free
// the batch and the connection.
void CTavAsyncSocket::IssueWrite(const TWriteStart& start) {
    if (start.m_batch != nullptr)
        start.m_socket->AsyncWrite(start.m_data, start.m_length, &CTavAsyncSocket::OnCompletion, start.m_batch);
}

void CTavAsyncSocket::StartWrites(TConnection* connection, TWriteStart& start) {
    // The batch's record keeps the connection and its socket alive until the
    // write completes; it takes the queued frames, and the spare buffer
    // takes the queue's place. Only a holder of the engine lock starts a
    // write, so none has started since the queue was found without one.
    TOperation* const batch = NewOperation(opWrite, connection);
    {
        platform::CSpinGuard send(connection->m_sendLock);
        connection->m_sendQueue.Take(batch->m_sent);
        connection->m_writeBatch = batch;
    }
    start.m_socket = connection->m_socket.get();
    start.m_data = reinterpret_cast<const char*>(batch->m_sent.bytes.data());
    start.m_length = batch->m_sent.bytes.size();
    start.m_batch = batch;
}

// The long way to finish a write, under the engine lock. Frames already queued get their own batch
// before the reports run, so a callback that sends finds a write in flight and just queues behind
// it. That batch also keeps the connection's count above zero until its own completion.
void CTavAsyncSocket::WriteBatchSignal(TConnection* connection, TOperation* batch, int error, size_t bytes,
                                       TWriteStart& next) {
    bool more;
    bool shutdown = false;
    {
        platform::CSpinGuard send(connection->m_sendLock);
        connection->m_writeBatch = nullptr;
        more = !connection->m_sendQueue.Empty();
        // The end of the stream waits for an empty queue, so frames accepted before
        // CloseConnection are handed to a write ahead of it.
        if (!more && connection->m_shutdownAfterWrites) {
            connection->m_shutdownAfterWrites = false;
            shutdown = true;
        }
    }
    if (more)
        StartWrites(connection, next);
    else if (shutdown)
        connection->m_socket->ShutdownSend(nullptr);
    ReportWrites(connection, batch, error, bytes);
    // A live connection has a read, a connect or accept step, or a raised count outstanding too,
    // so zero means that the others have already ended.
    if (ReleaseOperation(batch) == 0) {
        connection->m_closed = true;
        StopKeepAliveTimer(connection);
        const std::string reason =
            connection->m_closedByWatchdog
                ? Format("::WriteSignal - Closed by Watchdog, ( Last error:%d )", connection->m_lastError)
                : Format("::WriteSignal - Closed by local or remote party, ( Last error:%d )", connection->m_lastError);
        Deliver(eClosed, connection, reason.c_str(),
                connection->m_closedByWatchdog ? EndByWatchdog : ClosedByLocalOrRemoteParty, connection->m_lastError);
        FreeConnection(connection);
    }
}

// Runs under the send lock alone. It may reuse the batch because the operation stays in flight all
// along: m_writeBatch, m_outstanding and the live list need no change. False sends the completion
// to WriteBatchSignal, which is needed when a notification is due, or when the queue is empty and
// a postponed shutdown may be waiting.
bool CTavAsyncSocket::ContinueWrites(TConnection* connection, TOperation* batch, TWriteStart& next) {
    using Queue = Tav::Ng::Connections::CSendQueue<TSendWrite>;
    if (m_bSendNotifications)
        for (const Queue::Buffer::TEntry& entry : batch->m_sent.entries)
            if (entry.write.m_sendReferencePresent) return false;
    platform::CSpinGuard send(connection->m_sendLock);
    if (connection->m_sendQueue.Empty()) return false;
    // Every frame of the write went out whole.
    connection->SettleWrites(batch->m_sent.bytes.size(), static_cast<uint32_t>(batch->m_sent.entries.size()));
    // Keep comes after the counting, since it may take away the buffer whose sizes are counted;
    // Take then fills the same record with the waiting frames.
    connection->m_sendQueue.Keep(batch->m_sent);
    if (!batch->m_sent.Unused()) batch->m_sent = Queue::Buffer();
    connection->m_sendQueue.Take(batch->m_sent);
    next.m_socket = connection->m_socket.get();
    next.m_data = reinterpret_cast<const char*>(batch->m_sent.bytes.data());
    next.m_length = batch->m_sent.bytes.size();
    next.m_batch = batch;
    return true;
}

void CTavAsyncSocket::ReportWrites(TConnection* connection, TOperation* batch, int error, size_t bytes) {
    // Each write is reported on its own, in order: those the transferred
    // bytes cover whole succeeded, the rest carry the error and their part.
    // A write counts as written before its notification and as reported
    // after it; the counts of the writes without one are settled together.
    // The batch's record keeps the connection through the reports.
    if (error == 0 && !m_bSendNotifications) {
        // Every write went out whole and none has a report to deliver: they
        // are settled together.
        platform::CSpinGuard send(connection->m_sendLock);
        connection->SettleWrites(batch->m_sent.bytes.size(), static_cast<uint32_t>(batch->m_sent.entries.size()));
        connection->m_sendQueue.Keep(batch->m_sent);
        return;
    }
    uint64_t written = 0;
    uint32_t reported = 0;
    const auto settle = [&] {
        platform::CSpinGuard send(connection->m_sendLock);
        connection->SettleWrites(written, reported);
        written = 0;
        reported = 0;
    };
    // Take three writes of 10, 20 and 30 bytes, the second with a reference and notifications on.
    // The first adds 10 bytes and one report; at the second, settle books 30 bytes and one write,
    // and the callback runs; the last step books the other 30 bytes and two writes. The totals are
    // 60 and 3.
    Tav::Ng::Connections::CSendQueue<TSendWrite>::Report(
        batch->m_sent, error, bytes,
        [&](const TSendWrite& write, uint32_t length, int result, size_t part) NO_THREAD_SAFETY_ANALYSIS {
            if (result != 0 && connection->m_lastError == 0) connection->m_lastError = result;
            written += length;
            if (m_bSendNotifications && write.m_sendReferencePresent) {
                // Comes before the callback and releases the spin lock again, because the callback
                // may call Send or GetSendProgress, which take that lock.
                settle();
                DeliverSendBufferNotification(connection, static_cast<uint32_t>(part), write.m_sendReference);
            }
            ++reported;
        });
    platform::CSpinGuard send(connection->m_sendLock);
    connection->SettleWrites(written, reported);
    connection->m_sendQueue.Keep(batch->m_sent);
}

// ------------------------------------------------------------------ reading

bool CTavAsyncSocket::PostRead(TConnection* connection, TOperation* operation) {
    // False when there is no open socket to read from; the operation then stays the caller's to
    // release. After true it belongs to the platform and may already have completed, so the caller
    // must not touch it or the connection.
    return connection->m_socket &&
           connection->m_socket->AsyncReadIfOpen(operation->m_buffer, ReadLength(connection, operation),
                                                 &CTavAsyncSocket::OnCompletion, operation);
}

// A framed connection reads up to the most at once from its first read: a
// read that takes only part of what waits leaves the rest for the next one,
// and two peers answering each other's messages then go on exchanging them
// in small pieces, a system call for every few messages.
// A raw connection's messages are its reads: they stay of the first size.
uint32_t CTavAsyncSocket::FirstReadSize(const TConnection* connection) {
    return connection->m_type == ctRaw ? kReadSize : kMaxReadSize;
}

size_t CTavAsyncSocket::ReadLength(const TConnection* connection, const TOperation* operation) {
    return connection->m_type == ctRaw ? std::min(operation->m_bufferLength, kReadSize) : operation->m_bufferLength;
}

// The old content is not carried over, since Consume has finished with it. Without memory the read
// simply goes on with the buffer it has.
void CTavAsyncSocket::GrowReadBuffer(TOperation* operation) {
    const uint32_t length = operation->m_bufferLength * 2;
    std::unique_ptr<char[]> buffer(new (std::nothrow) char[length]);
    if (!buffer) return;
    operation->m_heapBuffer = std::move(buffer);
    operation->m_buffer = operation->m_heapBuffer.get();
    operation->m_bufferLength = length;
}

// One read operation serves the connection from its first read to its last: it is processed, then
// posted again. A zero-byte read is the end of the stream; if a write or a disconnect is still
// outstanding, the last of these delivers eClosed instead.
void CTavAsyncSocket::Read(TConnection* connection, TOperation* operation, size_t bytes) {
    if (bytes == 0) {
        platform::RecursiveLock engine(m_engineLock);
        connection->m_closed = true;
        if (ReleaseOperation(operation) == 0) {
            StopKeepAliveTimer(connection);
            Deliver(eClosed, connection,
                    connection->m_closedByWatchdog
                        ? "::Read - Closed by watchdog"
                        : "::Read - Closed by other party, or acknowledged for gracefull shutdown",
                    connection->m_closedByWatchdog ? EndByWatchdog : ClosedByLocalOrRemoteParty, 0);
            FreeConnection(connection);
        }
        return;
    }
    CReadSink sink(*this, connection);
    // The result needs no test: where Consume gives up, OnOversize has closed the socket, and
    // PostRead below fails.
    operation->m_receive->Consume(operation->m_buffer, bytes, sink);
    // A read that filled its buffer: more was waiting, so the next read
    // takes more at once.
    if (bytes == ReadLength(connection, operation) && operation->m_bufferLength < kMaxReadSize)
        GrowReadBuffer(operation);

    // Posted without the engine lock: the read in flight keeps the record
    // and its socket.
    if (PostRead(connection, operation)) return;
    platform::RecursiveLock engine(m_engineLock);
    CloseSocket(connection);
    if (connection->m_lastError == 0) connection->m_lastError = EBADF;
    connection->m_closed = true;
    if (ReleaseOperation(operation) == 0) {
        StopKeepAliveTimer(connection);
        const std::string reason =
            connection->m_closedByWatchdog
                ? Format("::Read - Closed by watchdog (Last error:%d)", connection->m_lastError)
                : Format("::Read - Closed by other party, or acknowledged for gracefull shutdown (Last error:%d)",
                         connection->m_lastError);
        Deliver(eClosed, connection, reason.c_str(),
                connection->m_closedByWatchdog ? EndByWatchdog : ClosedByLocalOrRemoteParty, connection->m_lastError);
        FreeConnection(connection);
    }
}

// ------------------------------------------------------------------ closing

bool CTavAsyncSocket::CloseConnection(HCONNECTION handle, EError* error, int32_t* code) {
    if (handle == nullptr) return SetError(error, code, InvalidNullHandle, 0);
    // Can run before the handle is checked because just the pointer's value is used, as the
    // timer's id.
    StopKeepAliveTimer(handle);
    platform::RecursiveLock engine(m_engineLock);
    if (!IsValid(handle)) return SetError(error, code, InvalidHandle, 0);
    // A second graceful close while the first is pending is refused; EndConnection still works
    // then and cuts the connection off.
    if (handle->m_outstanding > 0 && handle->m_disconnectPending)
        return SetError(error, code, CloseAlreadyInProgress, 0);
    if (handle->m_closed) {
        // Closed but not yet gone, as while the peer's end of stream is awaited: a further call
        // closes the socket for good, so the pending read fails.
        CloseSocket(handle);
        return SetError(error, code, ShutdownInProgress, 0);
    }
    if (!handle->m_socket || !handle->m_socket->IsConnected()) {
        // Still connecting: the pending connect fails and reports.
        CloseSocket(handle);
        return SetError(error, code, NoError, 0);
    }
    TOperation* operation = AllocOperation(opDisconnect, handle, -1, 0, nullptr);
    if (operation == nullptr) return SetError(error, code, SocketFailedShutdown, 0);
    int socketError = 0;
    bool afterWrites;
    {
        platform::CSpinGuard send(handle->m_sendLock);
        // Frames still being written must precede the end of the stream, so WriteBatchSignal shuts
        // the sending side down after the last of them.
        if (handle->m_writeBatch != nullptr) handle->m_shutdownAfterWrites = true;
        afterWrites = handle->m_shutdownAfterWrites;
    }
    if (afterWrites || handle->m_socket->ShutdownSend(&socketError)) {
        // Completes like any operation, on a worker.
        m_port.Post(&CTavAsyncSocket::OnCompletion, operation, 0, 0);
        return SetError(error, code, NoError, 0);
    }
    CloseSocket(handle);
    handle->m_closed = true;
    if (ReleaseOperation(operation) == 0)
        QueueEvent(eClosed, handle, "CloseConnection = ERROR USING DisconnextEx", DisConnectExFailed, 0);
    return SetError(error, code, DisConnectExFailed, socketError);
}

// Usually the read is still posted, so only m_closed is set here and eClosed waits for the peer to
// end its side. The event is delivered at once when the read has already ended.
void CTavAsyncSocket::DisconnectSignal(TConnection* connection, TOperation* operation) {
    connection->m_closed = true;
    if (ReleaseOperation(operation) == 0) {
        StopKeepAliveTimer(connection);
        Deliver(eClosed, connection,
                connection->m_closedByWatchdog ? "::DisconnectSignal - Closed by Watchdog"
                                               : "::DisconnectSignal - Closed by local party",
                connection->m_closedByWatchdog ? EndByWatchdog : ClosedByLocalParty, 0);
        FreeConnection(connection);
    }
}

// Reads both counters under one hold of the send lock, so they fit together; queued minus written
// is what has not been settled yet. False leaves both outputs untouched.
bool CTavAsyncSocket::GetSendProgress(HCONNECTION handle, uint64_t& queued, uint64_t& written) {
    if (handle == nullptr) return false;
    platform::RecursiveLock engine(m_engineLock);
    if (!IsValid(handle)) return false;
    platform::CSpinGuard send(handle->m_sendLock);
    queued = handle->m_bytesQueued;
    written = handle->m_bytesWritten;
    return true;
}

// Cuts the connection off without waiting for queued writes. The pending operations fail and the
// last one reports the end; with none pending, the event goes through the delivery thread, which
// also frees the record.
bool CTavAsyncSocket::EndConnection(HCONNECTION handle, EError* error, int32_t* code) {
    if (handle == nullptr) return SetError(error, code, InvalidNullHandle, 0);
    StopKeepAliveTimer(handle);
    platform::RecursiveLock engine(m_engineLock);
    if (!IsValid(handle)) return SetError(error, code, InvalidHandle, 0);
    if (handle->m_closed) {
        CloseSocket(handle);
        return SetError(error, code, ShutdownInProgress, 0);
    }
    CloseSocket(handle);
    handle->m_closed = true;
    if (handle->m_outstanding == 0) QueueEvent(eClosed, handle, "EndConnection = IMMEDIATE CLOSE", NoError, 0);
    return SetError(error, code, NoError, 0);
}

// Takes failed reads, for which the engine's own closing of the socket is a common cause.
// m_closedByWatchdog decides whether the user sees EndByWatchdog or ClosedByLocalParty; the
// system's error is passed on in both cases.
void CTavAsyncSocket::OtherFailure(TConnection* connection, TOperation* operation, int error) {
    connection->m_closed = true;
    if (ReleaseOperation(operation) == 0) {
        StopKeepAliveTimer(connection);
        const std::string reason =
            connection->m_closedByWatchdog
                ? Format("::WorkerThread - Read - Closed by watchdog, Handle = %p: SocketErrorCode = %d",
                         static_cast<void*>(connection), error)
                : Format("::WorkerThread - Read - Closed by local shutdown, Handle = %p: SocketErrorCode = %d",
                         static_cast<void*>(connection), error);
        Deliver(eClosed, connection, reason.c_str(),
                connection->m_closedByWatchdog ? EndByWatchdog : ClosedByLocalParty, error);
        FreeConnection(connection);
    }
}

// -------------------------------------------------------- connection settings

bool CTavAsyncSocket::SetConnectionType(HCONNECTION handle, uint32_t type, EError* error, int32_t* code) {
    if (!m_bInitialized) return SetError(error, code, NotInitialized, 0);
    if (m_bShuttingDown) return SetError(error, code, ShutdownInProgress, 0);
    if (type < ctKeepAliveFramed || type > ctLengthIncludesHeader)
        return SetError(error, code, UnknownConnectionType, static_cast<int32_t>(type));
    if (handle == nullptr) return SetError(error, code, InvalidNullHandle, 0);
    platform::RecursiveLock engine(m_engineLock);
    if (!IsValid(handle)) return SetError(error, code, InvalidHandle, 0);
    const uint32_t previous = handle->m_type;
    // Setting the type already in force does nothing, which spares a second ping. The timer runs
    // for keep-alive framing only, so it is stopped or started with the change; the ping also lets
    // an undecided peer detect the framing.
    if (previous != type) {
        handle->m_type = type;
        if (previous == ctKeepAliveFramed) StopKeepAliveTimer(handle);
        if (type == ctKeepAliveFramed) {
            SendControlMessage(handle, ctrlPing);
            StartKeepAliveTimer(handle);
        }
    }
    return SetError(error, code, NoError, 0);
}

// Has its effect from a data callback of a raw connection that also changes the type:
// CReadSink::TakeUnread collects the count right after that callback.
void CTavAsyncSocket::KeepUnreadBytes(HCONNECTION handle, uint32_t count) {
    if (handle == nullptr) return;
    platform::RecursiveLock engine(m_engineLock);
    if (IsValid(handle)) handle->m_unreadRaw = count;
}

// The data can be set once and has to be cleared with null before another value is accepted. A
// positive length stores a copy the record owns; length 0 stores the pointer itself, and its
// target stays the caller's.
bool CTavAsyncSocket::SetConnectionData(HCONNECTION handle, void* data, uint32_t length, EError* error, int32_t* code) {
    if (handle == nullptr) return SetError(error, code, InvalidNullHandle, 0);
    platform::RecursiveLock engine(m_engineLock);
    if (!IsValid(handle)) return SetError(error, code, InvalidHandle, 0);
    if (data == nullptr) {
        if (handle->m_connectionDataLength > 0) std::free(handle->m_connectionData);
        handle->m_connectionData = nullptr;
        handle->m_connectionDataLength = 0;
        return SetError(error, code, NoError, 0);
    }
    if (handle->m_connectionData != nullptr) return SetError(error, code, ReferenceAlreadySet, 0);
    if (length > 0) {
        handle->m_connectionData = std::malloc(length);
        std::memcpy(handle->m_connectionData, data, length);
    } else {
        handle->m_connectionData = data;
    }
    handle->m_connectionDataLength = length;
    return SetError(error, code, NoError, 0);
}

void CTavAsyncSocket::SetConnectionTag(HCONNECTION handle, uint8_t tag) {
    platform::RecursiveLock engine(m_engineLock);
    if (IsValid(handle)) handle->m_tag = tag;
}

// Checked under the engine lock: a handle whose connection has gone would
// otherwise be read after it was freed. A gone connection reads as 0.
uint32_t CTavAsyncSocket::GetConnectionType(HCONNECTION handle) {
    platform::RecursiveLock engine(m_engineLock);
    return IsValid(handle) ? handle->m_type.load() : 0;
}

bool CTavAsyncSocket::GetRemoteAddressText(HCONNECTION handle, char* buffer, size_t size, EError* error,
                                           int32_t* code) {
    if (handle == nullptr) return SetError(error, code, InvalidNullHandle, 0);
    platform::RecursiveLock engine(m_engineLock);
    if (!IsValid(handle)) return SetError(error, code, InvalidHandle, 0);
    const size_t needed = std::strlen(handle->m_remoteAddressText) + 1;
    if (buffer == nullptr || size < needed) return SetError(error, code, BufferTooSmall, 0);
    std::memcpy(buffer, handle->m_remoteAddressText, needed);
    return SetError(error, code, NoError, 0);
}

bool CTavAsyncSocket::GetRemoteAddressText(HCONNECTION handle, std::string& text, EError* error, int32_t* code) {
    // The first try of 16 bytes already holds the longest dotted address: four groups of three
    // digits, three dots and the NUL. The inner call fills in code, so the outer SetError gets
    // null for it and does not overwrite the value.
    for (size_t size = 16;; size += 16) {
        std::vector<char> buffer(size);
        EError result = NoError;
        if (GetRemoteAddressText(handle, buffer.data(), size, &result, code)) {
            text = buffer.data();
            return SetError(error, nullptr, NoError, 0);
        }
        if (result != BufferTooSmall) return SetError(error, nullptr, result, 0);
    }
}

bool CTavAsyncSocket::GetRemoteSockaddr(HCONNECTION handle, sockaddr_in& address, EError* error, int32_t* code) {
    if (handle == nullptr) return SetError(error, code, InvalidNullHandle, 0);
    platform::RecursiveLock engine(m_engineLock);
    if (!IsValid(handle)) return SetError(error, code, InvalidHandle, 0);
    address = handle->m_remoteAddress;
    return SetError(error, code, NoError, 0);
}

bool CTavAsyncSocket::GetLocalSockaddr(HCONNECTION handle, sockaddr_in& address, EError* error, int32_t* code) {
    if (handle == nullptr) return SetError(error, code, InvalidNullHandle, 0);
    platform::RecursiveLock engine(m_engineLock);
    if (!IsValid(handle)) return SetError(error, code, InvalidHandle, 0);
    int socketError = EBADF;
    if (handle->m_socket && handle->m_socket->GetLocalAddress(address, &socketError))
        return SetError(error, code, NoError, 0);
    if (handle->m_acceptor && handle->m_acceptor->IsOpen()) {
        address = {};
        address.sin_family = AF_INET;
        address.sin_port = htons(handle->m_acceptor->GetLocalPort(&socketError));
        if (address.sin_port != 0) return SetError(error, code, NoError, 0);
    }
    return SetError(error, code, BindFailed, socketError);
}

bool CTavAsyncSocket::GetRemoteAddress(HCONNECTION handle, uint32_t& address, uint16_t& port, EError* error,
                                       int32_t* code) {
    sockaddr_in remote{};
    if (!GetRemoteSockaddr(handle, remote, error, code)) return false;
    address = ntohl(remote.sin_addr.s_addr);
    port = ntohs(remote.sin_port);
    return true;
}

// --------------------------------------------------------------- keep-alive

void CTavAsyncSocket::StartKeepAliveTimer(TConnection* connection) {
    // An interval of 0 switches the keep-alive timer off for the whole engine. The two words of
    // the record's address are the timer's id, so StopKeepAliveTimer needs nothing stored.
    if (m_dwKeepAliveMs == 0 || connection->m_type != ctKeepAliveFramed) return;
    std::lock_guard<std::mutex> timers(m_timerLock);
    m_timers.SetTimer(TimerWord(connection, 0), TimerWord(connection, 1), 0, 0, m_dwKeepAliveMs, true);
}

void CTavAsyncSocket::StopKeepAliveTimer(TConnection* connection) {
    std::lock_guard<std::mutex> timers(m_timerLock);
    m_timers.KillTimer(TimerWord(connection, 0), TimerWord(connection, 1), 0, 0);
}

void CTavAsyncSocket::classTimerMessageCallback(uintptr_t engine) {
    reinterpret_cast<CTavAsyncSocket*>(engine)->OnKeepAliveTimer();
}

void CTavAsyncSocket::OnKeepAliveTimer() {
    uint32_t id1, id2, id3, id4;
    {
        // The timer lock is let go before the engine lock is taken; elsewhere the engine lock
        // comes first, and holding both in the opposite order could deadlock.
        std::lock_guard<std::mutex> timers(m_timerLock);
        if (!m_timers.GetExpiredTimer(id1, id2, id3, id4)) return;
    }
    auto* connection = reinterpret_cast<TConnection*>(static_cast<uintptr_t>(uint64_t{id2} << 32 | id1));
    platform::RecursiveLock engine(m_engineLock);
    // The timer may have expired just before its connection was freed, so the pointer is checked
    // before it is read.
    if (!IsValid(connection) || !connection->m_socket || !connection->m_socket->IsConnected() ||
        connection->m_type != ctKeepAliveFramed)
        return;
    // An expiry that finds the last ping answered, or none sent yet, sends the next.
    if (connection->m_keepAliveState != 1) {
        connection->m_keepAliveState = 1;
        SendControlMessage(connection, ctrlPing);
        return;
    }
    const uint32_t now = platform::GetTickCount();
    // With an interval of 1000 ms and a pong at tick 5000, the ping of tick 6000 stays unanswered,
    // and at 7000 the difference is 2000, so the connection is closed. The unsigned subtraction
    // stays right when the tick count wraps.
    if (now - connection->m_lastPongTick >= 2 * m_dwKeepAliveMs) {
        connection->m_closedByWatchdog = true;
        // The close makes the pending read fail; the last completion then frees the record and,
        // through the flag set before, reports EndByWatchdog.
        CloseSocket(connection);
    }
}

// --------------------------------------------------------------- singleton

CTavAsyncSocketST& CTavAsyncSocketST::GetInstance() {
    // Built by the first call, and the language makes concurrent first calls wait for that one. It
    // lives until static destruction at program exit.
    static CTavAsyncSocketST instance;
    return instance;
}

CTavAsyncSocketST::~CTavAsyncSocketST() = default;
