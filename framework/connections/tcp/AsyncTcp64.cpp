#include "framework/connections/tcp/AsyncTcp64.h"

#include <arpa/inet.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <new>
#include <thread>
#include <vector>

#include "framework/connections/Entries.h"
#include "framework/connections/SendQueue.h"
#include "framework/connections/SystemReferences.h"
#include "framework/connections/dns/Dns.h"
#include "framework/connections/tcp/AsyncTcp64Frames.h"
#include "framework/connections/tcp/FlowControl.h"
#include "framework/connections/tcp/LinkIdentificationMessage.h"
#include "framework/core/logtrace/LogTrace.h"
#include "framework/core/startup/Tav.h"
#include "framework/core/timers/TimerClock.h"
#include "framework/core/timers/TimersImplementation.h"
#include "platform/net/Net.h"
#include "platform/text/Format.h"
#include "platform/thread/Thread.h"

namespace Tav::Ng::Connections {

// The control codes of the framed connections.
using enum Frames::EControl;

namespace {

using platform::text::Format;

constexpr const char* kReadClosedText = "::Read - Closed by other party, or acknowledged for gracefull shutdown";
constexpr const char* kWorkerReadClosedText =
    "::WorkerThread - Read Closed by other party, or acknowledged for gracefull shutdown";
constexpr const char* kDisconnectText = "::DisconnectSignal - Closed by local party";
constexpr const char* kImmediateCloseText = "CloseConnection = IMMEDIATE DisconnextEx";
constexpr uint32_t kStatusLinkReport = 1082;
constexpr uint32_t kFieldConnectionId = 1336;
constexpr uint32_t kFieldRemoteAddress = 1003;

bool SetError(CConnectionError* error, uint32_t code, int32_t systemCode) {
    if (error) error->Set(code, systemCode);
    return false;
}

}  // namespace

// ------------------------------------------------------------------ records

class CAsyncTcp64::CPrivate final : public Tav::Ng::Dns::IDns {
public:
    enum EOperation : uint32_t { opAccept = 1, opRead = 2, opWrite = 3, opDisconnect = 4, opConnect = 5, opSignal = 6 };
    enum EWatchdogState : uint8_t { wdIdle = 0, wdPingOutstanding = 1, wdPongReceived = 2 };
    enum EWriteMonitor : uint8_t { wmNormal = 0, wmSlow = 1, wmOverrun = 2 };
    enum EEvent : uint32_t { evAccept = 1, evConnectError = 2, evClosed = 4 };

    struct TConnection;

    // What a connection keeps of each frame it sends besides its length. A
    // graceful close's disconnect waits among the frames, as an empty one.
    struct TOperation;
    struct TSendWrite {
        bool hasReference = false;
        uint32_t reference = 0;
        bool queuedMessage = false;  // a flow-control message sent from the queue
        uint64_t monitorTime = 0;    // when the write monitor took it
        TOperation* disconnect = nullptr;
    };

    // One operation in flight. A read keeps its record (and the frame
    // reader in it) from one read to the next.
    struct TOperationState {
        CPrivate* owner = nullptr;
        EOperation kind = opRead;
        uint32_t id = 0;
        uint32_t listenId = 0;
        uint32_t mode = 0;  // the framing the read follows
        int acceptSlot = -1;
        std::unique_ptr<platform::net::TcpSocket> acceptSocket;
        // A close signal's reason.
        std::string text;
        CConnectionError error;
        uint32_t length = 0;
        uint8_t* buffer = nullptr;
        std::unique_ptr<uint8_t[]> heap;
        std::unique_ptr<CAsyncTcp64FrameReader> reader;
        platform::net::TcpSocket* readSocket = nullptr;  // a read's, from its start
        TSendBuffer<TSendWrite> sent;                    // a write's frames
        // The engine's list of the operations in flight.
        bool live = false;
        TOperation* previousLive = nullptr;
        TOperation* nextLive = nullptr;

        // Makes a kept record (one without a heap buffer) as a new one is,
        // field by field: a whole new state built and assigned clears the
        // error's text and moves every member, for each message sent.
        void Recycle() {
            owner = nullptr;
            kind = opRead;
            id = 0;
            listenId = 0;
            mode = 0;
            acceptSlot = -1;
            acceptSocket.reset();
            text.clear();
            if (error.GetCode() != CConnectionError::NoError || error.GetSystemCode() != 0 ||
                error.GetErrorText()[0] != '\0')
                error = CConnectionError();
            length = 0;
            buffer = nullptr;
            reader.reset();
            readSocket = nullptr;
            if (!sent.Unused()) sent = TSendBuffer<TSendWrite>();
            live = false;
            previousLive = nullptr;
            nextLive = nullptr;
        }
    };
    struct TOperation : TOperationState {
        uint8_t inlineBuffer[kReadSize];
    };

    struct TConnection {
        uint32_t id = 0;
        std::unique_ptr<platform::net::TcpSocket> socket;
        std::unique_ptr<platform::net::TcpAcceptor> acceptor;
        uint32_t type = 0;
        bool flowControl = false;
        // The longest frame payload taken; a listener's is where its
        // accepted connections start.
        uint32_t maxPayload = Frames::kMaxPayload;
        uint16_t port = 0;
        void* context = nullptr;
        IAsyncTcp64Server* server = nullptr;
        IAsyncTcp64Client* client = nullptr;
        IAsyncTcp64ClientOutbound* outbound = nullptr;
        bool listener = false;
        uint64_t sent = 0;
        uint64_t received = 0;
        uint64_t connectTime = 0;
        bool watchdogDisabled = false;
        bool reportsOff = false;
        TimersV2::TimerHandle acceptTimer = nullptr;
        TimersV2::TimerHandle watchdogTimer = nullptr;
        uint32_t reads = 0;
        uint32_t others = 0;
        bool endedByWatchdog = false;
        bool closing = false;
        bool closed = false;
        bool reported = false;
        bool connected = false;
        // The reason the connection began to close: what its end reports.
        std::string endText;
        bool hasEndText = false;
        CConnectionError endError;
        uint32_t maxAccepts = 0;
        uint32_t minAccepts = 0;
        std::vector<bool> acceptSlots;  // true while the slot's accept is posted
        uint32_t posted = 0;
        sockaddr_in remote{};
        std::string remoteText;
        bool hasBind = false;
        uint32_t bindAddress = 0;
        uint32_t dnsRequest = 0;
        EWatchdogState watchdogState = wdIdle;
        uint64_t lastReceive = 0;
        uint64_t lastSent = 0;
        bool latePong = false;
        EWriteMonitor monitorState = wmNormal;
        uint32_t monitorOutstanding = 0;
        uint64_t slowSince = 0;
        bool identified = false;
        std::string hostName;
        int32_t processType = 0;
        std::string application;
        std::string instanceText;
        int32_t instanceNumber = -1;
        uint32_t flags = 0;
        std::string version;
        // Frames (and the disconnect behind them) wait here, in order, while
        // the write of the ones before them is in flight.
        CSendQueue<TSendWrite> sendQueue;
        TOperation* writeBatch = nullptr;  // the write in flight
        // A graceful close: the end of stream follows the last write.
        bool shutdownAfterWrites = false;
        // Outstanding operations of every kind.
        uint32_t Outstanding() const { return reads + others; }
    };

    // Socket calls taken under the engine lock and made once the thread's
    // outermost guard has released it: a completion or a call of the engine
    // does not hold the lock, which every connection shares, through a
    // system call. The operations in flight keep their sockets alive.
    // A write takes its frames when the engine's lock is released, so that
    // the frames sent meanwhile go out in the same write.
    struct TSocketCall {
        platform::net::TcpSocket* socket = nullptr;
        TOperation* operation = nullptr;
        bool write = false;
        bool taken = false;  // a write's frames are in its record
    };
    struct TThreadCalls {
        uint32_t guards = 0;  // the engine guards this thread is inside
        std::vector<TSocketCall> calls;
    };
    static TThreadCalls& ThreadCalls() {
        thread_local TThreadCalls calls;
        return calls;
    }
    // A read starts behind the completions that wait on the port: those may
    // send to its socket, and the read then takes their messages together
    // with what is there now instead of taking a part and leaving the rest
    // to a read of its own.
    static void MakeCalls(std::vector<TSocketCall>& calls) {
        for (const TSocketCall& call : calls) {
            if (call.write && !call.taken) continue;
            if (call.write) {
                const auto& bytes = call.operation->sent.bytes;
                call.socket->AsyncWrite(bytes.data(), bytes.size(), &CPrivate::OnCompletion, call.operation);
            } else {
                call.operation->readSocket = call.socket;
                call.operation->owner->m_port.Post(&CPrivate::StartRead, call.operation, 0, 0);
            }
        }
        calls.clear();
    }
    static void StartRead(void* context, int, size_t) {
        auto* operation = static_cast<TOperation*>(context);
        operation->readSocket->AsyncRead(operation->buffer, ReadLength(operation), &CPrivate::OnCompletion, operation);
    }

    // Stands, in clang's lock analysis, for the lock given to Init.
    class CAPABILITY("mutex") CEngineLock {};
    class SCOPED_CAPABILITY CGuard {
    public:
        explicit CGuard(CPrivate& engine) ACQUIRE(engine.m_engineLock) NO_THREAD_SAFETY_ANALYSIS
            : m_engine(engine),
              m_mutex(engine.m_pLock) {
            m_mutex->Lock();
            ++m_engine.m_guardDepth;
            ++ThreadCalls().guards;
        }
        ~CGuard() RELEASE() NO_THREAD_SAFETY_ANALYSIS {
            // The engine's outermost guard on this thread: the writes it
            // started take every frame queued behind them.
            if (--m_engine.m_guardDepth == 0) m_engine.GatherWrites();
            TThreadCalls& thread = ThreadCalls();
            if (--thread.guards != 0) {
                m_mutex->Unlock();
                return;
            }
            std::vector<TSocketCall> calls;
            calls.swap(thread.calls);
            m_mutex->Unlock();
            MakeCalls(calls);
            // The list keeps its memory for the thread's next calls.
            if (thread.calls.empty()) thread.calls.swap(calls);
        }
        CGuard(const CGuard&) = delete;
        CGuard& operator=(const CGuard&) = delete;

    private:
        CPrivate& m_engine;
        platform::RecursiveMutex* m_mutex;
    };

    explicit CPrivate(CAsyncTcp64& owner) : m_owner(owner) {}
    ~CPrivate() { JoinShutdown(); }

    // ------------------------------------------------------------- engine

    CAsyncTcp64& m_owner;
    platform::RecursiveMutex m_defaultLock;
    platform::RecursiveMutex* m_pLock = &m_defaultLock;
    CEngineLock m_engineLock;
    TimersV2::Timers* m_timers = nullptr;
    ITimerClock* m_clock = nullptr;
    uint32_t m_shutdownTimeoutMs = kDefaultShutdownTimeoutMs;

    // The guards of the thread that holds the lock (it is recursive).
    uint32_t m_guardDepth GUARDED_BY(m_engineLock) = 0;
    std::atomic<bool> m_initialized{false};
    std::atomic<bool> m_shuttingDown{false};
    uint32_t m_watchdogMs GUARDED_BY(m_engineLock) = kDefaultWatchdogMs;
    bool m_sendNotifications GUARDED_BY(m_engineLock) = false;
    bool m_writeMonitor GUARDED_BY(m_engineLock) = false;
    std::atomic<uint32_t> m_workerCount{0};
    // Every completion takes the engine's lock: a worker keeps the ones its
    // own operations bring, as a second worker woken for them would only
    // wait for the lock.
    platform::net::CompletionPort m_port{platform::net::CompletionPort::Sharing::kStayWithWorker};
    std::map<uint32_t, std::unique_ptr<TConnection>> m_connections GUARDED_BY(m_engineLock);
    TConnection* m_lastFound GUARDED_BY(m_engineLock) = nullptr;  // of m_connections; null when none
    // The operations in flight, linked through their records.
    TOperation* m_liveOperations GUARDED_BY(m_engineLock) = nullptr;
    // Records of ended operations, ready for new ones.
    static constexpr size_t kSpareOperations = 16;
    std::vector<std::unique_ptr<TOperation>> m_spareOperations GUARDED_BY(m_engineLock);
    // Remote address and port (network order) to: identified, and the
    // connection whose request is outstanding.
    struct TPeer {
        bool identified = false;
        uint32_t requester = 0;
    };
    std::map<uint64_t, TPeer> m_peers GUARDED_BY(m_engineLock);
    CFlowControl m_flowControl GUARDED_BY(m_engineLock);
    CAsyncTcp64LinkIdentificationMessage m_identification GUARDED_BY(m_engineLock);
    uint32_t m_lastId GUARDED_BY(m_engineLock) = 1;
    uint64_t m_unwrittenQueued GUARDED_BY(m_engineLock) = 0;
    platform::Event m_allRemoved{platform::Event::Reset::Manual};
    platform::Thread m_shutdownThread;
    std::atomic<bool> m_shutdownInTime{true};

    // The watchdog's timer callback: the user data is the connection id.
    class CWatchdogTimer final : public TimersV2::ITimers {
    public:
        explicit CWatchdogTimer(CPrivate& engine) : m_engine(engine) {}
        void OnTimer(TimersV2::TimerHandle, uintptr_t userData) override {
            m_engine.OnWatchdogTick(static_cast<uint32_t>(userData));
        }

    private:
        CPrivate& m_engine;
    };
    CWatchdogTimer m_watchdogTimer{*this};

    TimersV2::Timers& Timers() {
        return m_timers ? *m_timers
                        : static_cast<TimersV2::Timers&>(TimersV2::_Private::TimersImplementation::GetInstance());
    }
    uint64_t Now() { return m_clock ? m_clock->NowMs() : FrameworkTimerClock().NowMs(); }

    void JoinShutdown() {
        if (m_shutdownThread.IsStarted()) m_shutdownThread.Join();
        m_shutdownThread = platform::Thread();
    }

    // A read's frames, and the sends they bring, look the same connection
    // up again and again: the one found last is checked before the table.
    TConnection* Find(uint32_t id) REQUIRES(m_engineLock) {
        if (m_lastFound != nullptr && m_lastFound->id == id) return m_lastFound;
        const auto found = m_connections.find(id);
        if (found == m_connections.end()) return nullptr;
        m_lastFound = found->second.get();
        return m_lastFound;
    }

    uint32_t NewId() REQUIRES(m_engineLock) {
        uint32_t id = m_lastId;
        do {
            ++id;
        } while (id == 0 || m_connections.count(id) != 0);
        m_lastId = id;
        return id;
    }

    TConnection* NewConnection(uint32_t reuseId = 0) REQUIRES(m_engineLock) {
        auto connection = std::make_unique<TConnection>();
        connection->id = reuseId != 0 ? reuseId : NewId();
        TConnection* raw = connection.get();
        m_lastFound = nullptr;
        m_connections[raw->id] = std::move(connection);
        return raw;
    }

    // ---------------------------------------------------------- operations

    TOperation* TakeOperation(EOperation kind, TConnection* connection, uint32_t length, CConnectionError* error)
        REQUIRES(m_engineLock) {
        if (kind != opSignal && kind != opAccept && connection->closing) {
            SetError(error, CConnectionError::ShutdownInProgress, 0);
            return nullptr;
        }
        TOperation* operation = NewOperation();
        operation->length = length;
        if (length > kReadSize) {
            operation->heap.reset(new uint8_t[length]);
            operation->buffer = operation->heap.get();
        } else {
            operation->buffer = operation->inlineBuffer;
        }
        Track(operation, kind, connection);
        return operation;
    }

    // Counts a record in as the connection's operation and links it in
    // flight.
    void Track(TOperation* operation, EOperation kind, TConnection* connection) REQUIRES(m_engineLock) {
        operation->owner = this;
        operation->kind = kind;
        operation->id = connection->id;
        if (kind == opRead)
            ++connection->reads;
        else if (kind != opSignal)
            ++connection->others;
        operation->live = true;
        operation->nextLive = m_liveOperations;
        if (m_liveOperations != nullptr) m_liveOperations->previousLive = operation;
        m_liveOperations = operation;
    }

    // A record from the spares, or a new one.
    TOperation* NewOperation() REQUIRES(m_engineLock) {
        if (m_spareOperations.empty()) return new TOperation;
        TOperation* operation = m_spareOperations.back().release();
        m_spareOperations.pop_back();
        return operation;
    }

    // A record without a buffer of its own is kept for the next operation.
    void FreeOperation(TOperation* operation) REQUIRES(m_engineLock) {
        if (operation->live) {
            if (operation->previousLive != nullptr)
                operation->previousLive->nextLive = operation->nextLive;
            else
                m_liveOperations = operation->nextLive;
            if (operation->nextLive != nullptr) operation->nextLive->previousLive = operation->previousLive;
        }
        std::unique_ptr<TOperation> record(operation);
        if (record->heap || m_spareOperations.size() >= kSpareOperations) return;
        record->Recycle();
        m_spareOperations.push_back(std::move(record));
    }

    static void OnCompletion(void* context, int error, size_t bytes) {
        auto* operation = static_cast<TOperation*>(context);
        CPrivate& engine = *operation->owner;
        CGuard guard(engine);
        engine.Process(operation, error, bytes);
    }

    void Process(TOperation* operation, int error, size_t bytes) REQUIRES(m_engineLock) {
        if (!operation->live) return;
        TConnection* connection = Find(operation->id);
        if (operation->kind == opSignal) {
            if (connection != nullptr && connection->Outstanding() == 0) {
                if (!connection->hasEndText) SetEnd(connection, operation->text.c_str(), operation->error);
                connection->closing = true;
                ReportEnd(connection, evClosed);
                Remove(connection->id);
            }
            FreeOperation(operation);
            return;
        }
        if (connection == nullptr) {
            FreeOperation(operation);
            return;
        }
        if (operation->kind == opWrite) {
            WrittenBatch(connection, operation, error, bytes);
            return;
        }
        if (error == 0) {
            switch (operation->kind) {
                case opAccept:
                    Accepted(connection, operation);
                    return;
                case opRead:
                    Read(connection, operation, bytes);
                    return;
                case opConnect:
                    Connected(connection, operation);
                    return;
                default:
                    FreeOperation(operation);
                    return;
            }
        }
        switch (operation->kind) {
            case opAccept: {
                if (operation->acceptSlot >= 0 &&
                    static_cast<size_t>(operation->acceptSlot) < connection->acceptSlots.size() &&
                    connection->acceptSlots[operation->acceptSlot]) {
                    connection->acceptSlots[operation->acceptSlot] = false;
                    --connection->posted;
                }
                operation->acceptSocket.reset();
                const std::string text = Format("::WorkerThread - Server socket stopped with error : %d", error);
                Release(operation, connection->posted == 0, evAccept, text.c_str(), CConnectionError::ClosedByLocalHost,
                        error);
                return;
            }
            case opRead:
                Release(operation, true, evClosed, kWorkerReadClosedText, CConnectionError::ClosedByRemoteHost, error);
                return;
            case opConnect: {
                const std::string text = Format("::WorkerThread - ConnectEx failed with error : %d", error);
                Release(operation, true, evConnectError, text.c_str(), CConnectionError::ConnextExFailed, error);
                return;
            }
            default:
                Release(operation, false, evClosed, nullptr, CConnectionError::NoError, error);
                return;
        }
    }

    void SetEnd(TConnection* connection, const char* text, const CConnectionError& error) REQUIRES(m_engineLock) {
        connection->hasEndText = true;
        connection->endText = text ? text : "";
        connection->endError = error;
    }

    // The end of an operation: counts it out, and when it was the
    // connection's last one, reports the end (once) and removes the
    // connection.
    void Release(TOperation* operation, bool closing, EEvent event, const char* text, uint32_t code, int32_t systemCode)
        REQUIRES(m_engineLock) {
        TConnection* connection = Find(operation->id);
        if (connection == nullptr) {
            FreeOperation(operation);
            return;
        }
        if (operation->kind == opRead)
            --connection->reads;
        else
            --connection->others;
        if (closing && !connection->closing) {
            connection->closing = true;
            CConnectionError error;
            error.Set(code, systemCode);
            if (!connection->hasEndText) SetEnd(connection, text, error);
        }
        const EOperation kind = operation->kind;
        FreeOperation(operation);
        if (connection->Outstanding() == 0) {
            if (kind == opAccept && connection->listener && !connection->closed) {
                StartAcceptRestart(connection);
                return;
            }
            const uint32_t id = connection->id;
            if (connection->closing && !connection->closed) ReportEnd(connection, event);
            Remove(id);
            return;
        }
        if (kind == opAccept && connection->listener && !connection->closed &&
            connection->posted < connection->minAccepts)
            FillAcceptPool(connection);
    }

    // OnConnectError or OnClosed, at most once per connection.
    void ReportEnd(TConnection* connection, EEvent event) REQUIRES(m_engineLock) {
        if (connection->reported || connection->listener) return;
        connection->reported = true;
        CConnectionError error = connection->endError;
        if (connection->endedByWatchdog) error.Set(CConnectionError::EndByWatchdog, 0);
        const std::string text = connection->endText;
        const char* textPointer = connection->hasEndText && !text.empty() ? text.c_str() : nullptr;
        const uint32_t textLength = textPointer ? static_cast<uint32_t>(text.size()) + 1 : 0;
        if (event == evConnectError) {
            m_owner.DispatchConnectError(connection->outbound, connection->context, connection->id, connection->port,
                                         textPointer, textLength, &error);
        } else {
            m_owner.DispatchClosed(connection->client, connection->context, connection->id, connection->port,
                                   textPointer, textLength, &error);
        }
    }

    void Remove(uint32_t id) REQUIRES(m_engineLock) {
        TConnection* connection = Find(id);
        if (connection == nullptr) return;
        CloseSockets(connection);
        if (connection->flowControl) {
            const uint32_t unsent = m_flowControl.Unregister(id);
            if (unsent != 0) {
                m_unwrittenQueued += unsent;
                Log::Write(
                    Format("CAsyncTcp64::RemoveConnection - connection %u ended with %u queued messages unwritten", id,
                           unsent));
            }
        }
        if (connection->latePong && !connection->reportsOff) PostLinkReport(connection, stOk);
        StopWatchdog(connection);
        if (connection->acceptTimer != nullptr) {
            Timers().StopTimer(connection->acceptTimer);
            connection->acceptTimer = nullptr;
        }
        if (connection->dnsRequest != 0) Tav::Ng::Dns::Release(connection->dnsRequest);
        // A request that was never answered must not keep the peer from the
        // next connection's request.
        const auto peer = m_peers.find(PeerKey(connection));
        if (peer != m_peers.end() && !peer->second.identified && peer->second.requester == id) m_peers.erase(peer);
        m_lastFound = nullptr;
        m_connections.erase(id);
        if (m_shuttingDown && m_connections.empty()) m_allRemoved.Set();
    }

    static void CloseSockets(TConnection* connection) {
        if (connection->socket) connection->socket->Close();
        if (connection->acceptor) connection->acceptor->Close();
    }

    // Closes a connection whose end is reported through its operations; when
    // none is outstanding, a close signal ends it.
    void CloseAndSignal(TConnection* connection, const char* text, uint32_t code) REQUIRES(m_engineLock) {
        CloseSockets(connection);
        if (connection->Outstanding() != 0) return;
        TOperation* signal = TakeOperation(opSignal, connection, 0, nullptr);
        signal->text = text;
        signal->error.Set(code, 0);
        m_port.Post(&CPrivate::OnCompletion, signal, 0, 0);
    }

    struct Log {
        static void Write(const std::string& line) {
            Tav::Ng::LogTrace::CLogTraceFacade::GetInstance().LogFormat("%s", line.c_str());
        }
    };

    void LostQueuedMessage(TConnection* connection, uint32_t length, int error) REQUIRES(m_engineLock) {
        ++m_unwrittenQueued;
        Log::Write(
            Format("CAsyncTcp64::WriteCompletion - a queued message of %u bytes on connection %u was not "
                   "written (error %d)",
                   length, connection->id, error));
    }

    // ----------------------------------------------------------- sending

    // Writes one frame of the parts; the write is counted as a sent message
    // when `counted`.
    bool WriteFrame(TConnection* connection, uint8_t code, const uint8_t* const* parts, const uint32_t* lengths,
                    uint32_t count, const uint32_t* reference, bool counted, bool queuedMessage,
                    CConnectionError* error) REQUIRES(m_engineLock) {
        const uint32_t type = connection->type;
        if (type < ctTavAsyncSocket || type > ctRawSocket)
            return SetError(error, CConnectionError::UnknownConnectionType, static_cast<int32_t>(type));
        if (connection->closing) return SetError(error, CConnectionError::ShutdownInProgress, 0);
        const bool monitored = m_writeMonitor && type == ctTavAsyncSocket;
        if (monitored && connection->monitorState == wmOverrun)
            return SetError(error, CConnectionError::TcpWriteQueueOverrun, 0);
        uint64_t payload = 0;
        for (uint32_t i = 0; i < count; ++i) payload += lengths[i];
        uint8_t header[Frames::kMaxHeaderSize];
        Frames::WriteHeader(type, code, static_cast<uint32_t>(payload), header);
        TSendWrite write;
        write.queuedMessage = queuedMessage;
        if (reference) {
            write.hasReference = true;
            write.reference = *reference;
        }
        if (monitored) write.monitorTime = Now();
        const void* const* bytes = reinterpret_cast<const void* const*>(parts);
        if (!connection->sendQueue.Append(write, header, Frames::HeaderSize(type), bytes, lengths, count))
            return SetError(error, CConnectionError::WSASendFailed, ENOMEM);
        if (monitored) ++connection->monitorOutstanding;
        if (counted) ++connection->sent;
        QueueWrite(connection);
        return true;
    }

    // ------------------------------------------------------------ writes

    // A graceful close's disconnect: it completes behind the frames queued
    // before it.
    bool QueueDisconnect(TConnection* connection, TOperation* disconnect) REQUIRES(m_engineLock) {
        TSendWrite write;
        write.disconnect = disconnect;
        if (!connection->sendQueue.Append(write, nullptr, 0, nullptr, nullptr, 0)) return false;
        QueueWrite(connection);
        return true;
    }

    void QueueWrite(TConnection* connection) REQUIRES(m_engineLock) {
        if (connection->writeBatch == nullptr) StartWrites(connection);
    }

    // The queued frames go out together once the lock is released: the
    // write's record is taken now and keeps the connection; it takes, when
    // the engine's outermost guard ends, every frame queued until then.
    void StartWrites(TConnection* connection) REQUIRES(m_engineLock) {
        TOperation* batch = NewOperation();
        batch->length = 0;
        batch->buffer = batch->inlineBuffer;
        Track(batch, opWrite, connection);
        connection->writeBatch = batch;
        ThreadCalls().calls.push_back({connection->socket.get(), batch, true, false});
    }

    // The writes this engine started take their connections' queued frames.
    void GatherWrites() REQUIRES(m_engineLock) {
        for (TSocketCall& call : ThreadCalls().calls) {
            if (!call.write || call.taken || call.operation->owner != this) continue;
            TConnection* connection = Find(call.operation->id);
            if (connection == nullptr) continue;  // never: the write keeps its connection
            connection->sendQueue.Take(call.operation->sent);
            call.taken = true;
        }
    }

    // A write completed: the next one is taken first (it keeps the
    // connection through the reports), then each frame of this one
    // completes on its own, in order: those the transferred bytes cover whole
    // succeeded, the rest carry the error and their part.
    void WrittenBatch(TConnection* connection, TOperation* batch, int error, size_t bytes) REQUIRES(m_engineLock) {
        connection->writeBatch = nullptr;
        if (!connection->sendQueue.Empty()) {
            StartWrites(connection);
        } else if (connection->shutdownAfterWrites) {
            connection->shutdownAfterWrites = false;
            if (connection->socket) connection->socket->ShutdownSend(nullptr);
        }
        CSendQueue<TSendWrite>::Report(
            batch->sent, error, bytes,
            [this, connection](const TSendWrite& write, uint32_t length, int result, size_t part)
                NO_THREAD_SAFETY_ANALYSIS { CompleteWrite(connection, write, length, result, part); });
        connection->sendQueue.Keep(batch->sent);
        Release(batch, false, evClosed, nullptr, CConnectionError::NoError, 0);
    }

    // One frame of a write (or the disconnect behind them).
    void CompleteWrite(TConnection* connection, const TSendWrite& write, uint32_t length, int error, size_t bytes)
        REQUIRES(m_engineLock) {
        if (write.disconnect != nullptr) {
            if (error == 0) {
                // The peer has our end of stream; the socket goes now.
                if (connection->socket) connection->socket->Close();
                Release(write.disconnect, true, evClosed, kDisconnectText, CConnectionError::ClosedByLocalHost, 0);
            } else {
                const std::string text = Format("::WorkerThread - DisconnectEx failed with error : %d", error);
                Release(write.disconnect, true, evClosed, text.c_str(), CConnectionError::DisConnectExFailed, error);
            }
            return;
        }
        if (write.monitorTime != 0) MonitorWriteReleased(connection, write.monitorTime);
        if (error == 0) {
            if (m_sendNotifications && write.hasReference)
                m_owner.DispatchSendBufferNotification(connection->client, connection->context, connection->id,
                                                       connection->port, static_cast<uint32_t>(bytes), write.reference);
            return;
        }
        if (write.queuedMessage) LostQueuedMessage(connection, length, error);
        if (!connection->closing) {
            connection->closing = true;
            CConnectionError end;
            end.Set(CConnectionError::ClosedByRemoteHost, error);
            if (!connection->hasEndText) SetEnd(connection, nullptr, end);
        }
    }

    // A control frame on a type 1 connection (not counted).
    void SendControl(TConnection* connection, uint8_t code) REQUIRES(m_engineLock) {
        if (!connection->socket) return;
        const uint32_t savedType = connection->type;
        connection->type = ctTavAsyncSocket;
        WriteFrame(connection, code, nullptr, nullptr, 0, nullptr, false, false, nullptr);
        connection->type = savedType;
        if (code == ctrlPing || code == ctrlPong) connection->lastSent = Now();
    }

    void SendIdentification(TConnection* connection, uint8_t code) REQUIRES(m_engineLock) {
        const CTav::CApplicationInfo& info = CTav::GetSystem()->GetApplicationInfo();
        m_identification.Clear();
        auto& element = m_identification.m_identification;
        element.SetPresent(true);
        element.m_hostName = std::string();
        element.m_process = CAsyncTcp64LinkIdentificationMessage::prUnknown;
        element.m_application = info.m_name;
        element.m_instanceText = info.m_instanceText;
        element.m_instance = info.m_instanceNumber;
        element.m_version = info.m_versionText;
        if (!m_identification.Encode()) return;
        const uint8_t* parts[1] = {CAsyncTcp64LinkIdentificationMessage::GetEncodeBuffer()};
        const uint32_t lengths[1] = {m_identification.GetEncodedSize()};
        const uint32_t savedType = connection->type;
        connection->type = ctTavAsyncSocket;
        WriteFrame(connection, code, parts, lengths, 1, nullptr, false, false, nullptr);
        connection->type = savedType;
    }

    void StoreIdentification(TConnection* connection, const uint8_t* data, uint32_t length) REQUIRES(m_engineLock) {
        if (!m_identification.Decode(data, length)) return;
        const auto& element = m_identification.m_identification;
        if (!element.IsPresent()) return;
        connection->identified = true;
        connection->hostName = element.m_hostName.Get();
        connection->application = element.m_application.Get();
        connection->instanceText = element.m_instanceText.Get();
        connection->instanceNumber = element.m_instance.Get();
        connection->version = element.m_version.Get();
    }

    static uint64_t PeerKey(const TConnection* connection) {
        return (uint64_t(connection->remote.sin_addr.s_addr) << 16) | connection->remote.sin_port;
    }

    void RequestIdentification(TConnection* connection) REQUIRES(m_engineLock) {
        const uint64_t key = PeerKey(connection);
        const auto found = m_peers.find(key);
        if (found != m_peers.end() && !found->second.identified) return;
        m_peers[key] = TPeer{false, connection->id};
        SendControl(connection, ctrlIdentifyRequest);
    }

    // ------------------------------------------------------------ watchdog

    void StartWatchdog(TConnection* connection, uint32_t mode) REQUIRES(m_engineLock) {
        if (mode != ctTavAsyncSocket || m_watchdogMs == 0) return;
        if (connection->watchdogDisabled || connection->watchdogTimer != nullptr) return;
        Timers().StartTimer(m_watchdogMs, true, &m_watchdogTimer, connection->id, connection->watchdogTimer);
    }

    void StopWatchdog(TConnection* connection) REQUIRES(m_engineLock) {
        if (connection->watchdogTimer == nullptr) return;
        Timers().StopTimer(connection->watchdogTimer);
        connection->watchdogTimer = nullptr;
    }

    void OnWatchdogTick(uint32_t id) {
        CGuard guard(*this);
        TConnection* connection = Find(id);
        if (connection == nullptr || connection->type != ctTavAsyncSocket || !connection->socket ||
            !connection->connected)
            return;
        const uint64_t now = Now();
        switch (connection->watchdogState) {
            case wdIdle:
            case wdPongReceived:
                connection->watchdogState = wdPingOutstanding;
                SendControl(connection, ctrlPing);
                break;
            case wdPingOutstanding:
                if (now >= connection->lastReceive + 2ull * m_watchdogMs) {
                    connection->endedByWatchdog = true;
                    CloseSockets(connection);
                } else if (now > connection->lastSent + m_watchdogMs && !connection->latePong) {
                    connection->latePong = true;
                    if (!connection->reportsOff) PostLinkReport(connection, stError);
                }
                break;
        }
    }

    void PostLinkReport(TConnection* connection, int32_t statusType) REQUIRES(m_engineLock) {
        CStatusMessage message(kStatusLinkReport, statusType);
        message.AddStringFieldFormat(kFieldConnectionId, "%08X", connection->id);
        message.AddStringField(kFieldRemoteAddress, connection->remoteText.c_str());
        if (connection->identified) {
            int32_t instance = connection->instanceNumber;
            if (instance == -1) instance = std::atoi(connection->instanceText.c_str());
            CStatusMessageInterface::PostStatusMessage(message, connection->hostName.c_str(), connection->processType,
                                                       instance, 0, 1);
        } else {
            CStatusMessageInterface::PostStatusMessage(message, nullptr, 0, -1, 0, 1);
        }
    }

    // ---------------------------------------------------- write monitor

    // A monitored frame taken at `taken` has ended.
    void MonitorWriteReleased(TConnection* connection, uint64_t taken) REQUIRES(m_engineLock) {
        if (connection->monitorOutstanding > 0) --connection->monitorOutstanding;
        const uint64_t now = Now();
        const uint64_t elapsed = now - taken;
        switch (connection->monitorState) {
            case wmNormal:
                if (elapsed > 1500) {
                    connection->monitorState = wmSlow;
                    connection->slowSince = now;
                }
                break;
            case wmSlow:
                if (elapsed < 101)
                    connection->monitorState = wmNormal;
                else if (now - connection->slowSince > 20000)
                    connection->monitorState = wmOverrun;
                break;
            case wmOverrun:
                if (connection->monitorOutstanding < 10) connection->monitorState = wmNormal;
                break;
        }
    }

    // ------------------------------------------------------------ reading

    // The frame reader's view of one connection during one read.
    class CReadSink final : public CAsyncTcp64FrameReader::ISink {
    public:
        CReadSink(CPrivate& engine, TOperation* operation, uint64_t now)
            : m_engine(engine), m_operation(operation), m_now(now) {}
        uint32_t GetMode() override { return m_operation->mode; }
        void OnModeDetected(uint32_t mode) override NO_THREAD_SAFETY_ANALYSIS {
            m_operation->mode = mode;
            TConnection* connection = m_engine.Find(m_operation->id);
            if (connection == nullptr) return;
            connection->type = mode;
            if (mode == ctTavAsyncSocket) {
                m_engine.StartWatchdog(connection, mode);
                m_engine.SendControl(connection, ctrlPing);
            }
        }
        void OnControl(uint8_t code) override NO_THREAD_SAFETY_ANALYSIS {
            TConnection* connection = m_engine.Find(m_operation->id);
            if (connection == nullptr) return;
            switch (code) {
                case ctrlPing:
                    m_engine.SendControl(connection, ctrlPong);
                    break;
                case ctrlPong:
                    connection->watchdogState = wdPongReceived;
                    connection->lastReceive = m_engine.Now();
                    if (connection->latePong) {
                        connection->latePong = false;
                        if (!connection->reportsOff) m_engine.PostLinkReport(connection, stOk);
                    }
                    break;
                case ctrlStopWatchdog:
                    connection->watchdogDisabled = true;
                    m_engine.StopWatchdog(connection);
                    break;
                case ctrlIdentifyRequest:
                    m_engine.SendIdentification(connection, ctrlIdentification);
                    break;
                default:
                    break;
            }
        }
        void OnPayload(uint8_t code, const uint8_t* data, uint32_t length) override NO_THREAD_SAFETY_ANALYSIS {
            TConnection* connection = m_engine.Find(m_operation->id);
            if (connection == nullptr) return;
            if (code == ctrlIdentification) {
                m_engine.m_peers[PeerKey(connection)] = TPeer{true, 0};
                m_engine.SendIdentification(connection, ctrlIdentificationReply);
                m_engine.StoreIdentification(connection, data, length);
            } else if (code == ctrlIdentificationReply) {
                m_engine.StoreIdentification(connection, data, length);
            } else {
                m_engine.Deliver(connection, data, length, m_now);
            }
        }
        void OnBadFrame(uint8_t code, uint32_t length) override NO_THREAD_SAFETY_ANALYSIS {
            m_bad = true;
            TConnection* connection = m_engine.Find(m_operation->id);
            if (connection == nullptr) return;
            Log::Write(Format("CAsyncTcp64::Read - connection %u: frame with code %u and length %u refused; closed",
                              connection->id, code, length));
            m_engine.StopWatchdog(connection);
            CloseSockets(connection);
        }
        uint32_t GetMaxPayload() override NO_THREAD_SAFETY_ANALYSIS {
            const TConnection* connection = m_engine.Find(m_operation->id);
            return connection == nullptr ? Frames::kMaxPayload : connection->maxPayload;
        }
        bool IsBad() const { return m_bad; }

    private:
        CPrivate& m_engine;
        TOperation* m_operation;
        const uint64_t m_now;  // when the read completed
        bool m_bad = false;
    };

    // A message of a read that completed at `now`.
    void Deliver(TConnection* connection, const uint8_t* data, uint32_t length, uint64_t now) REQUIRES(m_engineLock) {
        ++connection->received;
        connection->lastReceive = now;
        if (connection->flowControl) {
            uint32_t skip = 0;
            uint32_t count = 1;
            const uint8_t* parts[1] = {};
            uint32_t lengths[1] = {};
            CFlowControl::TQueueMessage queued;
            const uint32_t result =
                m_flowControl.OnReceive(connection->id, data, length, skip, count, parts, lengths, queued);
            if (result == CFlowControl::receiveSendQueued) {
                CConnectionError error;
                if (!WriteFrame(connection, ctrlData, parts, lengths, 1, nullptr, true, true, &error))
                    LostQueuedMessage(connection, lengths[0], static_cast<int>(error.GetCode()));
                return;
            }
            if (result != CFlowControl::receiveDeliver) return;
            WriteFrame(connection, ctrlData, parts, lengths, 1, nullptr, false, false, nullptr);
            data += skip;
            length -= skip;
        }
        m_owner.DispatchMessage(connection->client, connection->context, connection->id, connection->port, data,
                                length);
    }

    // A raw connection's messages are its reads: they stay of the first size.
    static size_t ReadLength(const TOperation* operation) {
        return operation->mode == ctRawSocket ? std::min<size_t>(operation->length, kReadSize) : operation->length;
    }

    static void GrowReadBuffer(TOperation* operation) {
        const uint32_t length = operation->length * 2;
        std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[length]);
        if (!buffer) return;
        operation->heap = std::move(buffer);
        operation->buffer = operation->heap.get();
        operation->length = length;
    }

    bool PostRead(TConnection* connection, TOperation* operation) REQUIRES(m_engineLock) {
        if (connection->closing || connection->closed || !connection->socket || !connection->socket->IsOpen())
            return false;
        ThreadCalls().calls.push_back({connection->socket.get(), operation});
        return true;
    }

    void Read(TConnection* connection, TOperation* operation, size_t bytes) REQUIRES(m_engineLock) {
        if (bytes == 0) {
            Release(operation, true, evClosed, kReadClosedText, CConnectionError::ClosedByLocalOrRemoteHost, 0);
            return;
        }
        bool bad = false;
        const uint64_t now = Now();
        if (operation->mode == ctRawSocket) {
            Deliver(connection, operation->buffer, static_cast<uint32_t>(bytes), now);
        } else {
            CReadSink sink(*this, operation, now);
            operation->reader->Consume(operation->buffer, bytes, sink);
            bad = sink.IsBad();
        }
        // A read that filled its buffer: more was waiting, so the next read
        // takes more at once.
        if (bytes == ReadLength(operation) && operation->length < kMaxReadSize) GrowReadBuffer(operation);
        connection = Find(operation->id);
        if (connection == nullptr) return;
        if (bad) {
            Release(operation, true, evClosed, kReadClosedText, CConnectionError::ClosedByLocalOrRemoteHost, EPROTO);
            return;
        }
        if (!PostRead(connection, operation)) {
            CloseSockets(connection);
            Release(operation, true, evClosed, kReadClosedText, CConnectionError::ClosedByLocalOrRemoteHost, 0);
        }
    }

    // --------------------------------------------------------- connecting

    bool StartConnect(TConnection* connection, uint32_t address, CConnectionError* error) REQUIRES(m_engineLock) {
        connection->remote.sin_family = AF_INET;
        connection->remote.sin_addr.s_addr = address;
        connection->remote.sin_port = htons(connection->port);
        connection->remoteText = platform::net::FormatDottedAddress(address).substr(0, 19);
        TOperation* operation = TakeOperation(opConnect, connection, 0, error);
        if (operation == nullptr) return false;
        operation->mode = connection->type;
        connection->socket->AsyncConnect(address, connection->port, &CPrivate::OnCompletion, operation);
        return true;
    }

    void Connected(TConnection* connection, TOperation* operation) REQUIRES(m_engineLock) {
        const uint32_t id = connection->id;
        connection->connected = true;
        if (connection->type == ctTavAsyncSocket) {
            SendControl(connection, ctrlPing);
            RequestIdentification(connection);
        }
        connection->connectTime = static_cast<uint64_t>(std::time(nullptr));
        m_owner.DispatchConnected(connection->outbound, connection->context, id, connection->port);
        connection = Find(id);
        if (connection == nullptr) {
            FreeOperation(operation);
            return;
        }
        TOperation* read = TakeOperation(opRead, connection, kReadSize, nullptr);
        if (read != nullptr) {
            read->mode = connection->type;
            read->reader = std::make_unique<CAsyncTcp64FrameReader>();
        }
        if (read == nullptr || !PostRead(connection, read)) {
            if (read != nullptr) {
                --connection->reads;
                FreeOperation(read);
            }
            CloseSockets(connection);
            Release(operation, true, evClosed, "Closed by User application while handling eConnected",
                    CConnectionError::ClosedByLocalHost, 0);
            return;
        }
        StartWatchdog(connection, connection->type);
        Release(operation, false, evClosed, nullptr, CConnectionError::NoError, 0);
    }

    void OnDnsResult(uint32_t, void* context, const std::vector<std::string>& answers) override {
        CGuard guard(*this);
        TConnection* connection = Find(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(context)));
        if (connection == nullptr) return;
        connection->dnsRequest = 0;
        uint32_t address = 0;
        CConnectionError error;
        if (!answers.empty() && platform::net::ParseDottedAddress(answers.front(), address) &&
            StartConnect(connection, address, &error))
            return;
        if (error.GetCode() == CConnectionError::NoError) error.Set(CConnectionError::GetHostNameFailed, 0);
        FailConnect(connection, nullptr, error);
    }

    void OnDnsError(uint32_t, void* context, const std::string& text, int code) override {
        CGuard guard(*this);
        TConnection* connection = Find(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(context)));
        if (connection == nullptr) return;
        connection->dnsRequest = 0;
        CConnectionError error;
        error.Set(CConnectionError::GetHostNameFailed, code);
        FailConnect(connection, text.c_str(), error);
    }

    void FailConnect(TConnection* connection, const char* text, const CConnectionError& error) REQUIRES(m_engineLock) {
        connection->closing = true;
        SetEnd(connection, text, error);
        ReportEnd(connection, evConnectError);
        Remove(connection->id);
    }

    // ----------------------------------------------------------- listening

    bool OpenListener(TConnection* listener, CConnectionError* error) REQUIRES(m_engineLock) {
        auto acceptor = std::make_unique<platform::net::TcpAcceptor>(m_port);
        int socketError = 0;
        if (!acceptor->Open(&socketError)) return SetError(error, CConnectionError::OpenSocketFailed, socketError);
        acceptor->SetNoDelay(true);
        // Linux keeps the port of a listener whose connections are closing
        // from a new one unless this is set; it never lets two listen on it.
        acceptor->SetReuseAddress(true);
        if (!acceptor->Bind(listener->hasBind ? listener->bindAddress : 0, listener->port, &socketError))
            return SetError(error, CConnectionError::BindFailed, socketError);
        if (listener->port == 0) {
            listener->port = acceptor->GetLocalPort(&socketError);
            if (listener->port == 0) return SetError(error, CConnectionError::BindFailed, socketError);
        }
        if (!acceptor->Listen(static_cast<int>(listener->maxAccepts), &socketError))
            return SetError(error, CConnectionError::ListenFailed, socketError);
        listener->acceptor = std::move(acceptor);
        listener->acceptSlots.assign(listener->maxAccepts, false);
        listener->posted = 0;
        FillAcceptPool(listener);
        if (listener->posted == 0) return SetError(error, CConnectionError::OpenSocketFailed, EAGAIN);
        return true;
    }

    void FillAcceptPool(TConnection* listener) REQUIRES(m_engineLock) {
        if (!listener->acceptor || !listener->acceptor->IsOpen()) return;
        for (size_t slot = 0; slot < listener->acceptSlots.size(); ++slot) {
            if (listener->acceptSlots[slot]) continue;
            TOperation* operation = TakeOperation(opAccept, listener, 0, nullptr);
            operation->mode = listener->type;
            operation->acceptSlot = static_cast<int>(slot);
            operation->acceptSocket = std::make_unique<platform::net::TcpSocket>(m_port);
            listener->acceptSlots[slot] = true;
            ++listener->posted;
            listener->acceptor->AsyncAccept(*operation->acceptSocket, &CPrivate::OnCompletion, operation);
        }
    }

    void Accepted(TConnection* listener, TOperation* operation) REQUIRES(m_engineLock) {
        if (operation->acceptSlot >= 0 && static_cast<size_t>(operation->acceptSlot) < listener->acceptSlots.size() &&
            listener->acceptSlots[operation->acceptSlot]) {
            listener->acceptSlots[operation->acceptSlot] = false;
            --listener->posted;
        }
        std::unique_ptr<platform::net::TcpSocket> socket = std::move(operation->acceptSocket);
        if (listener->closed) {
            if (socket) socket->Close();
            Release(operation, false, evAccept, nullptr, CConnectionError::NoError, 0);
            return;
        }
        if (listener->posted < listener->minAccepts) FillAcceptPool(listener);
        TConnection* connection = NewConnection();
        connection->socket = std::move(socket);
        connection->type = listener->type;
        connection->flowControl = listener->flowControl;
        connection->maxPayload = listener->maxPayload;
        connection->port = listener->port;
        connection->context = listener->context;
        connection->hasBind = listener->hasBind;
        connection->bindAddress = listener->bindAddress;
        connection->connected = true;
        connection->connectTime = static_cast<uint64_t>(std::time(nullptr));
        connection->socket->SetNoDelay(true);
        if (connection->socket->GetRemoteAddress(connection->remote, nullptr))
            connection->remoteText = platform::net::FormatDottedAddress(connection->remote.sin_addr.s_addr);
        const uint32_t id = connection->id;
        const uint32_t listenId = listener->id;
        TOperation* read = TakeOperation(opRead, connection, kReadSize, nullptr);
        read->mode = listener->type;
        read->listenId = listenId;
        read->reader = std::make_unique<CAsyncTcp64FrameReader>();
        IAsyncTcp64Server* server = listener->server;
        void* context = listener->context;
        const uint16_t port = listener->port;
        Release(operation, false, evAccept, nullptr, CConnectionError::NoError, 0);
        if (connection->flowControl) m_flowControl.Register(id);
        TConnection* stillListening = Find(listenId);
        if (stillListening != nullptr && !stillListening->closed)
            m_owner.DispatchAccepted(server, context, listenId, id, port);
        connection = Find(id);
        if (connection == nullptr) return;
        if (connection->client == nullptr) {
            // Not adopted: closed again, and nobody is told.
            connection->context = nullptr;
            connection->closed = true;
            CloseSockets(connection);
            --connection->reads;
            FreeOperation(read);
            Remove(id);
            return;
        }
        if (!PostRead(connection, read)) {
            const std::string text =
                Format("::Accept - ********** WSARecv failed with error : %d, buf length = %d", 0, kReadSize);
            CloseSockets(connection);
            Release(read, true, evClosed, text.c_str(), CConnectionError::WSARecvFailed, 0);
            return;
        }
        StartWatchdog(connection, read->mode);
    }

    // The accept pool's restart after its last accept failed.
    class CAcceptRestartTimer final : public TimersV2::ITimers {
    public:
        explicit CAcceptRestartTimer(CPrivate& engine) : m_engine(engine) {}
        void OnTimer(TimersV2::TimerHandle, uintptr_t userData) override {
            m_engine.RestartListener(static_cast<uint32_t>(userData));
        }

    private:
        CPrivate& m_engine;
    };
    CAcceptRestartTimer m_acceptRestartTimer{*this};

    void StartAcceptRestart(TConnection* listener) REQUIRES(m_engineLock) {
        if (listener->acceptTimer != nullptr)
            Timers().Restart(listener->acceptTimer);
        else
            Timers().StartOneShotTimer(kAcceptRestartMs, &m_acceptRestartTimer, listener->id, listener->acceptTimer);
    }

    void RestartListener(uint32_t id) {
        CGuard guard(*this);
        TConnection* listener = Find(id);
        if (listener == nullptr || listener->closed || m_shuttingDown) return;
        listener->acceptTimer = nullptr;
        listener->closing = false;
        listener->hasEndText = false;
        if (listener->acceptor) listener->acceptor->Close();
        listener->acceptor.reset();
        CConnectionError error;
        if (!OpenListener(listener, &error)) StartAcceptRestart(listener);
    }
};

// ----------------------------------------------------------------- engine

const char* CAsyncTcp64::GetConnectionTypeName(uint32_t type) {
    switch (type) {
        case ctTavAsyncSocket:
            return "TavAsyncSocket";
        case ctSyncSocket:
            return "SyncSocket";
        case ctRawSocket:
            return "RawSocket";
        default:
            return "Unknown";
    }
}

CAsyncTcp64::CAsyncTcp64() : m_private(std::make_unique<CPrivate>(*this)) {}

CAsyncTcp64::~CAsyncTcp64() {
    Shutdown();
    WaitForShutdown();
}

void CAsyncTcp64::SetTimers(TimersV2::Timers* timers, ITimerClock* clock) {
    m_private->m_timers = timers;
    m_private->m_clock = clock;
}

void CAsyncTcp64::SetShutdownTimeout(uint32_t milliseconds) { m_private->m_shutdownTimeoutMs = milliseconds; }

bool CAsyncTcp64::Init(platform::RecursiveMutex* lock, uint32_t watchdogMs, uint32_t workerCount,
                       bool sendNotifications, bool writeMonitor, CConnectionError* error) {
    CPrivate& p = *m_private;
    if (p.m_initialized || p.m_shuttingDown) return SetError(error, CConnectionError::InitAlreadyInitialized, 0);
    p.JoinShutdown();
    if (lock != nullptr) p.m_pLock = lock;
    CPrivate::CGuard guard(p);
    p.m_watchdogMs = watchdogMs;
    p.m_sendNotifications = sendNotifications;
    p.m_writeMonitor = writeMonitor;
    p.m_allRemoved.Reset();
    uint32_t workers = workerCount;
    if (workers == 0) workers = std::max(1u, std::thread::hardware_concurrency());
    workers = std::min(workers, kMaxWorkers);
    int startError = 0;
    if (!p.m_port.Start(workers, &startError)) return SetError(error, CConnectionError::WorkerThreadFailed, startError);
    p.m_workerCount = workers;
    p.m_shutdownInTime = true;
    p.m_initialized = true;
    return true;
}

bool CAsyncTcp64::IsInitialized() const { return m_private->m_initialized; }

uint32_t CAsyncTcp64::GetWorkerCount() const { return m_private->m_workerCount; }

bool CAsyncTcp64::Shutdown() {
    CPrivate& p = *m_private;
    {
        CPrivate::CGuard guard(p);
        if (!p.m_initialized || p.m_shuttingDown) return false;
        p.m_shuttingDown = true;
    }
    p.JoinShutdown();
    p.m_shutdownThread.Start([&p] {
        platform::SetCurrentThreadName("Tcp64 shutdown");
        bool remaining = false;
        {
            CPrivate::CGuard guard(p);
            for (auto& [id, connection] : p.m_connections) {
                connection->client = nullptr;
                connection->outbound = nullptr;
                connection->server = nullptr;
                connection->closed = true;
                p.StopWatchdog(connection.get());
                CPrivate::CloseSockets(connection.get());
            }
            // Connections with nothing in flight have nothing to fail.
            std::vector<uint32_t> idle;
            for (auto& [id, connection] : p.m_connections)
                if (connection->Outstanding() == 0) idle.push_back(id);
            for (uint32_t id : idle) p.Remove(id);
            remaining = !p.m_connections.empty();
        }
        if (remaining && !p.m_allRemoved.Wait(p.m_shutdownTimeoutMs)) {
            p.m_shutdownInTime = false;
            CPrivate::CGuard guard(p);
            CPrivate::Log::Write(Format("CAsyncTcp64::CPrivate::Shutdown - %zu connections were still open after %u ms",
                                        p.m_connections.size(), p.m_shutdownTimeoutMs));
        }
        p.m_port.Stop();
        CPrivate::CGuard guard(p);
        for (auto& [id, connection] : p.m_connections) {
            if (connection->watchdogTimer) p.Timers().StopTimer(connection->watchdogTimer);
            if (connection->acceptTimer) p.Timers().StopTimer(connection->acceptTimer);
            if (connection->dnsRequest != 0) Tav::Ng::Dns::Release(connection->dnsRequest);
            if (connection->flowControl) p.m_unwrittenQueued += p.m_flowControl.Unregister(id);
        }
        p.m_lastFound = nullptr;
        p.m_connections.clear();
        for (CPrivate::TOperation* operation = p.m_liveOperations; operation != nullptr;) {
            CPrivate::TOperation* const next = operation->nextLive;
            delete operation;
            operation = next;
        }
        p.m_liveOperations = nullptr;
        p.m_spareOperations.clear();
        p.m_peers.clear();
        p.m_workerCount = 0;
        p.m_initialized = false;
        p.m_shuttingDown = false;
    });
    return true;
}

bool CAsyncTcp64::WaitForShutdown() {
    m_private->JoinShutdown();
    return m_private->m_shutdownInTime;
}

uint32_t CAsyncTcp64::GetConnectionCount() {
    CPrivate::CGuard guard(*m_private);
    return static_cast<uint32_t>(m_private->m_connections.size());
}

uint64_t CAsyncTcp64::GetUnwrittenQueuedMessages() {
    CPrivate::CGuard guard(*m_private);
    return m_private->m_unwrittenQueued;
}

// ---------------------------------------------------------------- listening

bool CAsyncTcp64::Listen(IAsyncTcp64Server* server, void* context, uint16_t port, uint32_t& id, uint32_t type,
                         bool flowControl, const uint32_t* bindAddress, uint16_t* boundPort, CConnectionError* error,
                         uint32_t maxAccepts, uint32_t minAccepts) {
    CPrivate& p = *m_private;
    CPrivate::CGuard guard(p);
    if (!p.m_initialized) return SetError(error, CConnectionError::NotInitialized, 0);
    if (p.m_shuttingDown) return SetError(error, CConnectionError::ShutdownInProgress, 0);
    if (type > ctRawSocket) return SetError(error, CConnectionError::UnknownConnectionType, static_cast<int32_t>(type));
    if (server) server->m_role = 1;
    if (maxAccepts < 15 || maxAccepts > 1000 || minAccepts < 5 || minAccepts > 1000 || maxAccepts <= minAccepts) {
        maxAccepts = 15;
        minAccepts = 10;
    }
    CPrivate::TConnection* listener = p.NewConnection();
    listener->listener = true;
    listener->server = server;
    listener->context = context;
    listener->port = port;
    listener->type = type;
    listener->flowControl = flowControl;
    listener->hasBind = bindAddress != nullptr;
    listener->bindAddress = bindAddress ? *bindAddress : 0;
    listener->maxAccepts = maxAccepts;
    listener->minAccepts = minAccepts;
    if (!p.OpenListener(listener, error)) {
        listener->closed = true;
        const uint32_t failed = listener->id;
        CPrivate::CloseSockets(listener);
        if (listener->Outstanding() == 0) p.Remove(failed);
        return false;
    }
    id = listener->id;
    if (boundPort) *boundPort = listener->port;
    return true;
}

bool CAsyncTcp64::StopListen(uint32_t id, CConnectionError* error) {
    CPrivate& p = *m_private;
    CPrivate::CGuard guard(p);
    if (!p.m_initialized) return SetError(error, CConnectionError::NotInitialized, 0);
    CPrivate::TConnection* listener = p.Find(id);
    if (listener == nullptr || !listener->listener) return SetError(error, CConnectionError::InvalidHandle, 0);
    if (listener->acceptTimer != nullptr) {
        p.Timers().StopTimer(listener->acceptTimer);
        listener->acceptTimer = nullptr;
    }
    listener->closed = true;
    CPrivate::CloseSockets(listener);
    if (listener->Outstanding() == 0) p.Remove(id);
    return true;
}

// ---------------------------------------------------------------- connections

bool CAsyncTcp64::Connect(IAsyncTcp64ClientOutbound* client, void* context, const std::string& host, uint16_t port,
                          uint32_t& id, uint32_t type, bool flowControl, const uint32_t* bindAddress,
                          CConnectionError* error) {
    CPrivate& p = *m_private;
    CPrivate::CGuard guard(p);
    if (!p.m_initialized) return SetError(error, CConnectionError::NotInitialized, 0);
    if (p.m_shuttingDown) return SetError(error, CConnectionError::ShutdownInProgress, 0);
    if (type < ctTavAsyncSocket || type > ctRawSocket)
        return SetError(error, CConnectionError::UnknownConnectionType, static_cast<int32_t>(type));
    if (client) client->m_role = 3;
    auto socket = std::make_unique<platform::net::TcpSocket>(p.m_port);
    int socketError = 0;
    if (!socket->Open(&socketError)) return SetError(error, CConnectionError::OpenSocketFailed, socketError);
    socket->SetNoDelay(true);
    if (bindAddress != nullptr && !socket->Bind(*bindAddress, 0, &socketError))
        return SetError(error, CConnectionError::BindFailed, socketError);
    CPrivate::TConnection* connection = p.NewConnection();
    connection->socket = std::move(socket);
    connection->type = type;
    connection->flowControl = flowControl;
    connection->port = port;
    connection->context = context;
    connection->client = client;
    connection->outbound = client;
    connection->hasBind = bindAddress != nullptr;
    connection->bindAddress = bindAddress ? *bindAddress : 0;
    if (flowControl) p.m_flowControl.Register(connection->id);
    const uint32_t newId = connection->id;
    uint32_t address = 0;
    if (platform::net::ParseDottedAddress(host, address) && platform::net::IsCanonicalDottedAddress(host)) {
        if (!p.StartConnect(connection, address, error)) {
            p.Remove(newId);
            return false;
        }
        id = newId;
        return true;
    }
    id = newId;
    uint32_t request = 0;
    Tav::Ng::Dns::Query(false, Tav::Ng::Dns::qtAddress, host, &p, reinterpret_cast<void*>(uintptr_t(newId)), request);
    if (CPrivate::TConnection* still = p.Find(newId)) still->dnsRequest = request;
    return true;
}

bool CAsyncTcp64::SetConnectionType(uint32_t id, uint32_t type, CConnectionError* error) {
    CPrivate& p = *m_private;
    CPrivate::CGuard guard(p);
    if (!p.m_initialized) return SetError(error, CConnectionError::NotInitialized, 0);
    if (p.m_shuttingDown) return SetError(error, CConnectionError::ShutdownInProgress, 0);
    if (type < ctTavAsyncSocket || type > ctRawSocket)
        return SetError(error, CConnectionError::UnknownConnectionType, static_cast<int32_t>(type));
    CPrivate::TConnection* connection = p.Find(id);
    if (connection == nullptr) return SetError(error, CConnectionError::InvalidHandle, 0);
    if (connection->type == type) return true;
    if (connection->type == ctTavAsyncSocket) p.StopWatchdog(connection);
    connection->type = type;
    if (type == ctTavAsyncSocket) {
        p.SendControl(connection, ctrlPing);
        p.StartWatchdog(connection, type);
    }
    return true;
}

bool CAsyncTcp64::Send(uint32_t id, const void* data, uint32_t length, const uint32_t* sendReference,
                       CConnectionError* error) {
    CPrivate& p = *m_private;
    CPrivate::CGuard guard(p);
    CPrivate::TConnection* connection = p.Find(id);
    if (connection == nullptr || connection->listener || !connection->socket)
        return SetError(error, CConnectionError::InvalidHandle, 0);
    const auto* bytes = static_cast<const uint8_t*>(data);
    if (connection->flowControl) {
        uint32_t count = 2;
        const uint8_t* parts[2] = {};
        uint32_t lengths[2] = {};
        switch (p.m_flowControl.OnSend(id, bytes, length, count, parts, lengths, error)) {
            case CFlowControl::sendUnchanged:
                break;
            case CFlowControl::sendParts:
                return p.WriteFrame(connection, ctrlData, parts, lengths, count, sendReference, true, false, error);
            case CFlowControl::sendQueued:
                return true;
            default:
                return false;
        }
    }
    const uint8_t* parts[1] = {bytes};
    const uint32_t lengths[1] = {length};
    return p.WriteFrame(connection, ctrlData, parts, lengths, 1, sendReference, true, false, error);
}

bool CAsyncTcp64::AttachClient(uint32_t id, IAsyncTcp64Client* client, void* context, CConnectionError* error) {
    CPrivate& p = *m_private;
    CPrivate::CGuard guard(p);
    CPrivate::TConnection* connection = p.Find(id);
    if (connection == nullptr || connection->listener) return SetError(error, CConnectionError::InvalidHandle, 0);
    if (client != nullptr) {
        connection->client = client;
        client->m_role = 2;
    }
    connection->context = context;
    return true;
}

bool CAsyncTcp64::CloseConnection(uint32_t id, CConnectionError* error) {
    CPrivate& p = *m_private;
    CPrivate::CGuard guard(p);
    CPrivate::TConnection* connection = p.Find(id);
    if (connection == nullptr || connection->listener) return SetError(error, CConnectionError::InvalidHandle, 0);
    p.StopWatchdog(connection);
    if (!connection->connected) {
        p.CloseAndSignal(connection, kImmediateCloseText, CConnectionError::NoError);
        return true;
    }
    CPrivate::TOperation* operation = p.TakeOperation(CPrivate::opDisconnect, connection, 0, error);
    if (operation == nullptr) {
        p.CloseAndSignal(connection, kImmediateCloseText, CConnectionError::NoError);
        return false;
    }
    // The disconnect completes behind the writes already started (writes go
    // out in order), and the end of stream follows the last of them.
    if (!p.QueueDisconnect(connection, operation)) {
        // No memory to queue it: the close goes at once.
        CPrivate::CloseSockets(connection);
        p.Release(operation, true, CPrivate::evClosed, kImmediateCloseText, CConnectionError::NoError, 0);
        return SetError(error, CConnectionError::WSASendFailed, ENOMEM);
    }
    connection->shutdownAfterWrites = true;
    // The end is this close, whichever of the connection's operations ends
    // last (the peer may answer the end of stream with its own first).
    if (!connection->hasEndText) {
        CConnectionError end;
        end.Set(CConnectionError::ClosedByLocalHost, 0);
        p.SetEnd(connection, kDisconnectText, end);
    }
    return true;
}

bool CAsyncTcp64::CloseConnectionImmediate(uint32_t id, CConnectionError* error) {
    CPrivate& p = *m_private;
    CPrivate::CGuard guard(p);
    CPrivate::TConnection* connection = p.Find(id);
    if (connection == nullptr) return SetError(error, CConnectionError::InvalidHandle, 0);
    connection->client = nullptr;
    connection->outbound = nullptr;
    connection->server = nullptr;
    connection->closed = true;
    p.StopWatchdog(connection);
    p.CloseAndSignal(connection, kImmediateCloseText, CConnectionError::NoError);
    return true;
}

bool CAsyncTcp64::SetMaxPayload(uint32_t id, uint32_t bytes, CConnectionError* error) {
    CPrivate::CGuard guard(*m_private);
    CPrivate::TConnection* connection = m_private->Find(id);
    if (connection == nullptr) return SetError(error, CConnectionError::InvalidHandle, 0);
    connection->maxPayload = std::min(bytes, Frames::kMaxPayload);
    return true;
}

void CAsyncTcp64::DisableWatchdogReports(uint32_t id, bool disable) {
    CPrivate::CGuard guard(*m_private);
    if (CPrivate::TConnection* connection = m_private->Find(id)) connection->reportsOff = disable;
}

bool CAsyncTcp64::GetMessageCounters(uint32_t id, uint64_t& received, uint64_t& sent, CConnectionError* error) {
    CPrivate::CGuard guard(*m_private);
    CPrivate::TConnection* connection = m_private->Find(id);
    if (connection == nullptr) return SetError(error, CConnectionError::InvalidHandle, 0);
    received = connection->received;
    sent = connection->sent;
    return true;
}

uint32_t CAsyncTcp64::GetConnectionType(uint32_t id) {
    CPrivate::CGuard guard(*m_private);
    CPrivate::TConnection* connection = m_private->Find(id);
    return connection ? connection->type : 0;
}

bool CAsyncTcp64::GetRemoteAddress(uint32_t id, std::string& address, CConnectionError* error) {
    CPrivate::CGuard guard(*m_private);
    CPrivate::TConnection* connection = m_private->Find(id);
    if (connection == nullptr) return SetError(error, CConnectionError::InvalidHandle, 0);
    address = connection->remoteText;
    return true;
}

std::string CAsyncTcp64::GetRemoteAddressText(uint32_t id, CConnectionError* error) {
    std::string address;
    return GetRemoteAddress(id, address, error) ? address : "?";
}

bool CAsyncTcp64::IsPublicAddress(uint32_t id) {
    CPrivate::CGuard guard(*m_private);
    CPrivate::TConnection* connection = m_private->Find(id);
    if (connection == nullptr) return true;
    const uint32_t address = ntohl(connection->remote.sin_addr.s_addr);
    if ((address & 0xFF000000u) == 0x0A000000u) return false;
    if ((address & 0xFFF00000u) == 0xAC100000u) return false;
    if ((address & 0xFFFF0000u) == 0xC0A80000u) return false;
    return true;
}

bool CAsyncTcp64::GetLocalAddress(uint32_t id, sockaddr_in& address, CConnectionError* error) {
    CPrivate::CGuard guard(*m_private);
    CPrivate::TConnection* connection = m_private->Find(id);
    if (connection == nullptr || !connection->socket) return false;
    int socketError = 0;
    if (!connection->socket->GetLocalAddress(address, &socketError))
        return SetError(error, CConnectionError::BindFailed, socketError);
    return true;
}

uint16_t CAsyncTcp64::GetRemotePort(uint32_t id) {
    CPrivate::CGuard guard(*m_private);
    CPrivate::TConnection* connection = m_private->Find(id);
    return connection ? ntohs(connection->remote.sin_port) : 0;
}

bool CAsyncTcp64::GetPort(uint32_t id, uint16_t& port, CConnectionError* error) {
    CPrivate::CGuard guard(*m_private);
    CPrivate::TConnection* connection = m_private->Find(id);
    if (connection == nullptr) return SetError(error, CConnectionError::InvalidHandle, 0);
    port = connection->port;
    return true;
}

uint16_t CAsyncTcp64::GetPort(uint32_t id, CConnectionError* error) {
    uint16_t port = 0;
    return GetPort(id, port, error) ? port : 0;
}

bool CAsyncTcp64::GetIdentification(uint32_t id, std::string& hostName, int32_t* processType, std::string& application,
                                    std::string& instanceText, int32_t& instanceNumber, uint32_t& flags,
                                    std::string& version) {
    CPrivate::CGuard guard(*m_private);
    CPrivate::TConnection* connection = m_private->Find(id);
    if (connection == nullptr || !connection->identified) return false;
    hostName = connection->hostName;
    if (processType) *processType = connection->processType;
    application = connection->application;
    instanceText = connection->instanceText;
    instanceNumber = connection->instanceNumber;
    flags = connection->flags;
    version = connection->version;
    return true;
}

// ---------------------------------------------------------------- dispatch

void CAsyncTcp64::DispatchAccepted(IAsyncTcp64Server* server, void* context, uint32_t listenId, uint32_t id, uint16_t) {
    if (server) server->OnAccepted(context, listenId, id);
}

void CAsyncTcp64::DispatchConnected(IAsyncTcp64ClientOutbound* client, void* context, uint32_t id, uint16_t) {
    if (client) client->OnConnected(context, id);
}

void CAsyncTcp64::DispatchConnectError(IAsyncTcp64ClientOutbound* client, void* context, uint32_t id, uint16_t,
                                       const char* text, uint32_t textLength, const CConnectionError* error) {
    if (client) client->OnConnectError(context, id, text, textLength, error);
}

void CAsyncTcp64::DispatchClosed(IAsyncTcp64Client* client, void* context, uint32_t id, uint16_t, const char* text,
                                 uint32_t textLength, const CConnectionError* error) {
    {
        CPrivate::CGuard guard(*m_private);
        if (CPrivate::TConnection* connection = m_private->Find(id)) m_private->StopWatchdog(connection);
    }
    if (client) client->OnClosed(context, id, text, textLength, error);
}

void CAsyncTcp64::DispatchSendBufferNotification(IAsyncTcp64Client* client, void* context, uint32_t id, uint16_t,
                                                 uint32_t bytes, uint32_t reference) {
    if (client) client->OnSendBufferNotification(context, id, bytes, reference);
}

void CAsyncTcp64::DispatchMessage(IAsyncTcp64Client* client, void* context, uint32_t id, uint16_t, const uint8_t* data,
                                  uint32_t length) {
    if (client) client->OnMessage(context, id, data, length);
}

}  // namespace Tav::Ng::Connections
