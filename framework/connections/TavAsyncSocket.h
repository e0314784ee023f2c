#pragma once
// CTavAsyncSocket: the client's TCP socket engine.
//
// One engine owns a completion port with its workers, the table of its
// connection records, a pool of operation records, a keep-alive timer queue
// and a delivery thread for the events that a user's own close calls raise.
// Users listen, connect, send in one of the framings and receive every
// outcome as a numbered event through a callback. Callbacks never run with
// an engine lock held, so they may call any operation of the engine.
#include <netinet/in.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "framework/connections/SendQueue.h"
#include "framework/core/queue/BlockingQueue.h"
#include "framework/memdbs/MemDbs.h"
#include "framework/memdbs/MemDbsAllocator.h"
#include "framework/memdbs/MemDbsTimerQueue.h"
#include "platform/net/Net.h"
#include "platform/sync/Sync.h"
#include "platform/thread/Thread.h"

class CTavAsyncSocket {
public:
    enum EEvent : uint32_t {
        eConnected = 1,
        eConnectError = 2,
        eClosed = 3,
        eListenStopped = 4,
        eData = 5,
        eSendBufferNotification = 6,
    };

    enum EError : uint32_t {
        NoError = 0,
        InitAlreadyInitialized = 1,
        WSAStartupFailed = 2,
        WSAConnectError = 3,
        WSASendFailed = 4,
        WSARecvFailed = 5,
        CompletionPortFailed = 6,
        WorkerThreadFailed = 7,
        NotInitialized = 8,
        OpenSocketFailed = 9,
        BindFailed = 10,
        ListenFailed = 11,
        SocketFailedShutdown = 12,
        InvalidHandle = 13,
        InvalidNullHandle = 14,
        NoListenSocketActive = 15,
        UnknownConnectionType = 16,
        GetHostNameFailed = 17,
        MaxOpenConnectsReached = 18,
        EventSelectError = 19,
        ConnextExFailed = 20,
        DisConnectExFailed = 21,
        CloseAlreadyInProgress = 22,
        ShutdownInProgress = 23,
        MaxOpenSendBuffer = 24,
        BufferTooSmall = 25,
        ReferenceAlreadySet = 26,
        NoMoreAcceptsPosted = 27,
        EndByWatchdog = 28,
        ClosedByLocalParty = 29,
        ClosedByLocalOrRemoteParty = 30,
        PointerHandleIssue = 31,
        TcpWriteQueueOverrun = 32,
    };

    enum EConnectionKind : uint32_t { kindListener = 1, kindAccepted = 2, kindOutgoing = 3 };

    enum EConnectionType : uint32_t {
        ctAutoDetect = 0,
        ctKeepAliveFramed = 1,
        ctLengthPrefixed = 2,
        ctRaw = 3,
        ctLengthIncludesHeader = 4,
    };

    enum EControl : uint8_t { ctrlPing = 1, ctrlPong = 2, ctrlData = 3, ctrlStopWatchdog = 4 };

    enum EOperation : uint32_t { opAccept = 1, opRead = 2, opWrite = 3, opDisconnect = 4, opConnect = 5 };

    // Fixed quantities of the engine.
    static constexpr uint32_t kDefaultKeepAliveMs = 10000;
    static constexpr uint32_t kMaxWorkers = 16;
    static constexpr uint32_t kAcceptsPosted = 15;
    static constexpr uint32_t kAcceptRefillBelow = 10;
    static constexpr int kListenBacklog = 15;
    static constexpr uint32_t kReadSize = 4096;
    // A framed connection reads up to this much at once.
    static constexpr uint32_t kMaxReadSize = 65536;
    // A connection keeps the buffer of its writes up to this size from one
    // write to the next; a larger one goes once its write is reported.
    static constexpr size_t kKeptSendBuffer = Tav::Ng::Connections::kKeptSendBuffer;
    static constexpr uint32_t kInlineSize = 4096;
    static constexpr uint32_t kMaxBody = 104857600;
    static constexpr size_t kReasonSize = 152;

    struct TConnection;
    using HCONNECTION = TConnection*;

    // Short form: context, engine, event, port, connection, listen data and
    // length, connection data and length, data and length, extra.
    typedef void (*TCallback)(void* context, CTavAsyncSocket* engine, uint32_t event, uint16_t port,
                              TConnection* connection, void* listenData, uint32_t listenDataLength,
                              void* connectionData, uint32_t connectionDataLength, const void* data,
                              uint32_t dataLength, uintptr_t extra);
    // Long form: the same, then the error and the code.
    typedef void (*TCallbackEx)(void* context, CTavAsyncSocket* engine, uint32_t event, uint16_t port,
                                TConnection* connection, void* listenData, uint32_t listenDataLength,
                                void* connectionData, uint32_t connectionDataLength, const void* data,
                                uint32_t dataLength, uintptr_t extra, uint32_t error, int32_t code);

    // An event raised by a user's own call, delivered by the delivery thread.
    struct TEventRecord {
        uint32_t m_event = 0;
        TConnection* m_connection = nullptr;
        char m_reason[kReasonSize] = {};
        uint32_t m_error = 0;
        int32_t m_code = 0;
    };

    // The reassembly of received messages; one per connection, in its read
    // operation. Consume feeds it the bytes of one read.
    struct TReceiveState {
        class ISink {
        public:
            // The connection's type now.
            virtual uint32_t GetType() = 0;
            // A header of length 0 arrived on a connection that is not
            // length-includes-header; returns the connection's type after it
            // (an undecided connection becomes keep-alive framed).
            virtual uint32_t OnZeroHeader() = 0;
            // A header with a length arrived; returns the type after it (an
            // undecided connection becomes length-prefixed).
            virtual uint32_t OnLengthHeader() = 0;
            // A control message of keep-alive framing.
            virtual void OnControl(uint8_t code) = 0;
            // A whole message (for ctRaw: one read).
            virtual void OnMessage(const char* data, uint32_t length) = 0;
            // A length beyond the maximum: the rest of the read is dropped.
            virtual void OnOversize(uint32_t length) = 0;
            // After a raw message: how many of its last bytes its receiver
            // left unread, to be read again in the connection's framing now
            // (a proxy's reply and the first bytes of the tunnel in one read).
            virtual uint32_t TakeUnread() { return 0; }

        protected:
            ~ISink() = default;
        };

        // False when the stream is to end (a length beyond the maximum, or no
        // memory for a body); the state is then reset.
        bool Consume(const char* data, size_t length, ISink& sink);
        void Reset();
        // Bytes held on the heap for the body being collected: a body above
        // the inline size grows with the bytes that arrive, never ahead of
        // them by more than the first step or one doubling.
        uint32_t GetHeapCapacity() const { return m_heapCapacity; }
        static constexpr uint32_t kFirstHeapStep = 65536;
        // A whole message at `at` of a keep-alive framed or length-prefixed
        // connection, handed on from the read itself without going through
        // the states; false, with nothing read, for anything else.
        bool TakeWholeMessage(const char* data, size_t length, size_t& at, uint32_t type, ISink& sink);

        uint8_t m_state = 0;  // 0 header, 1 control code, 2 body, 3 skipping
        uint32_t m_expected = 0;
        uint8_t m_control = 0;
        uint8_t m_header[4] = {};
        uint32_t m_collected = 0;
        std::unique_ptr<char[]> m_heapBody;
        uint32_t m_heapCapacity = 0;
        char m_inlineBody[kInlineSize];
    };

    CTavAsyncSocket();
    virtual ~CTavAsyncSocket();
    CTavAsyncSocket(const CTavAsyncSocket&) = delete;
    CTavAsyncSocket& operator=(const CTavAsyncSocket&) = delete;

    // ------------------------------------------------------------ start, stop

    // Starts the engine. The worker count is the most workers that run (at
    // most 16; 0: one per processor); they start as the work needs them. A
    // send limit of -1 sets no limit.
    bool Init(void* context, uint32_t keepAliveMs, uint32_t workerCount, int32_t sendLimit, bool sendNotifications,
              EError* error, int32_t* code);
    bool InitDefaults();
    bool Init(TCallback callback, void* context, EError* error = nullptr, int32_t* code = nullptr);
    bool Init(TCallback callback, void* context, uint32_t keepAliveMs, uint32_t workerCount, int32_t sendLimit,
              bool sendNotifications, EError* error, int32_t* code);
    bool Init(TCallbackEx callback, void* context, EError* error = nullptr, int32_t* code = nullptr);
    bool Init(TCallbackEx callback, void* context, uint32_t keepAliveMs, uint32_t workerCount, int32_t sendLimit,
              bool sendNotifications, EError* error, int32_t* code);
    // Stops the engine; always true. Not to be called from a callback.
    bool Shutdown();
    bool IsShuttingDown() const { return m_bShuttingDown; }
    bool IsInitialized() const { return m_bInitialized; }

    // ----------------------------------------------------- names and texts

    static std::string GetErrorText(uint32_t error, int32_t code);
    static const char* GetErrorName(uint32_t error);
    static const char* GetEventName(uint32_t event);

    // ---------------------------------------------------------- diagnostics

    // The local IPv4 addresses read by Init, without 0.0.0.0 and 127.0.0.1;
    // null when they could not be read.
    const std::vector<platform::net::AddressRow>* GetLocalAddressTable() const;
    static bool ReadLocalAddressTable(std::vector<platform::net::AddressRow>& table);
    void GetPoolStatistics(CMemDbsAllocator::CStatistics& statistics);
    uint32_t GetWorkerCount() const { return m_dwWorkerCount; }
    // Records in the connection table.
    int32_t GetConnectionCount();

    // Hands one event to a callback: the connection's own (long form) when
    // it has one, else the engine's short form, else its long form.
    virtual void Dispatch(uint32_t event, uint16_t port, TConnection* connection, void* listenData,
                          uint32_t listenDataLength, void* connectionData, uint32_t connectionDataLength,
                          const void* data, uint32_t dataLength, uintptr_t extra, uint32_t error, int32_t code);

    // ------------------------------------------------------------ connections

    // Listens on a port (0: the system chooses; the bound port comes back
    // through `boundPort`). Accepted connections get `type` (0: decided by
    // their first header) and inherit the listen data and callback.
    bool Listen(uint16_t port, void* listenData, uint32_t listenDataLength, HCONNECTION* handle, uint32_t type,
                const char* localAddress, uint16_t* boundPort, EError* error, int32_t* code,
                TCallbackEx callback = nullptr, void* callbackContext = nullptr);
    bool StopListening(HCONNECTION handle, EError* error, int32_t* code);
    // Starts a connection to a dotted address or a host name; the outcome is
    // eConnected or eConnectError.
    bool Connect(const char* host, uint16_t port, void* connectionData, uint32_t connectionDataLength, uint32_t type,
                 HCONNECTION* handle, const char* localAddress, EError* error, int32_t* code, TCallbackEx callback,
                 void* callbackContext, uintptr_t extra);
    bool Connect(const char* host, uint16_t port, void* connectionData, uint32_t connectionDataLength, uint32_t type,
                 HCONNECTION* handle, const char* localAddress, EError* error, int32_t* code,
                 TCallbackEx callback = nullptr, void* callbackContext = nullptr);
    // Starts the TCP connect of a record entered by Connect.
    bool StartConnection(HCONNECTION handle, const char* dottedAddress, uint16_t port, const char* localAddress,
                         EError* error, int32_t* code);
    // Sends one message in the connection's framing. With a send reference
    // and send notifications on, its completion is reported.
    bool Send(HCONNECTION handle, const void* data, uint32_t length, const uint32_t* sendReference, EError* error,
              int32_t* code);
    // Graceful close: the end of stream goes to the peer; eClosed follows.
    bool CloseConnection(HCONNECTION handle, EError* error, int32_t* code);
    // Immediate close.
    bool EndConnection(HCONNECTION handle, EError* error, int32_t* code);
    // The bytes handed to the connection's writes so far, and of those the
    // ones whose write has ended: their difference is what waits to go out.
    bool GetSendProgress(HCONNECTION handle, uint64_t& queued, uint64_t& written);
    bool SetConnectionType(HCONNECTION handle, uint32_t type, EError* error, int32_t* code);
    bool SetConnectionData(HCONNECTION handle, void* data, uint32_t length, EError* error, int32_t* code);
    void SetConnectionTag(HCONNECTION handle, uint8_t tag);
    uint32_t GetConnectionType(HCONNECTION handle);
    bool GetRemoteAddressText(HCONNECTION handle, char* buffer, size_t size, EError* error, int32_t* code);
    bool GetRemoteAddressText(HCONNECTION handle, std::string& text, EError* error, int32_t* code);
    bool GetRemoteSockaddr(HCONNECTION handle, sockaddr_in& address, EError* error, int32_t* code);
    bool GetLocalSockaddr(HCONNECTION handle, sockaddr_in& address, EError* error, int32_t* code);
    // Address and port in host byte order.
    bool GetRemoteAddress(HCONNECTION handle, uint32_t& address, uint16_t& port, EError* error, int32_t* code);

protected:
    // The engine lock: guards the connection table and every record.
    platform::RecursiveMutex m_engineLock;

    // Called during the eData of a ctRaw connection whose type the receiver
    // has just changed: the last `count` bytes of that data were not used,
    // and the engine reads them again in the connection's new framing.
    void KeepUnreadBytes(HCONNECTION handle, uint32_t count);

private:
    struct TOperation;
    struct TSendWrite;
    struct TFrame;
    class CReadSink;
    class CDns;
    friend class CDns;
    friend class CReadSink;

    bool InitCommon(uint32_t keepAliveMs, uint32_t workerCount, int32_t sendLimit, bool sendNotifications,
                    void* context, EError* error, int32_t* code);

    // Operation records.
    TOperation* AllocOperation(EOperation kind, TConnection* connection, int acceptSlot, uint32_t length, int* reason)
        REQUIRES(m_engineLock);
    // A record taken from the pool and counted on the connection, with no
    // checks and no buffer.
    TOperation* NewOperation(EOperation kind, TConnection* connection) REQUIRES(m_engineLock);
    uint32_t ReleaseOperation(TOperation* operation) REQUIRES(m_engineLock);
    static void OnCompletion(void* operation, int error, size_t bytes);
    void WorkerCompletion(TOperation* operation, int error, size_t bytes);

    // Socket table.
    bool RegisterSocket(int handle, platform::net::Closable* socket);
    void CloseSocket(TConnection* connection) REQUIRES(m_engineLock);
    // Closes every socket of the engine, a connect in flight too.
    void CloseEverySocket() REQUIRES(m_engineLock);
    // During a shut-down: every socket left the table and every operation
    // completed (so every close is queued or delivered); wakes the shut-down.
    void NoteShutdownProgress() REQUIRES(m_engineLock);
    // Frees a record that has nothing in flight; sets the handle to null.
    void FreeConnection(TConnection*& connection) REQUIRES(m_engineLock);
    bool IsValid(TConnection* connection) REQUIRES(m_engineLock);
    void DeleteRecord(TConnection* connection);

    // Delivery, with the engine lock held (released around the callback).
    void Deliver(uint32_t event, TConnection* connection, const char* reason, uint32_t error, int32_t code)
        REQUIRES(m_engineLock);
    void DeliverSendBufferNotification(TConnection* connection, uint32_t bytes, uint32_t reference)
        REQUIRES(m_engineLock);
    // Data goes to the callback without the engine lock.
    void DeliverData(TConnection* connection, const void* data, uint32_t length);
    void QueueEvent(uint32_t event, TConnection* connection, const char* reason, uint32_t error, int32_t code);
    void DeliveryThread();

    // Completion handlers.
    void AcceptSignal(TConnection* listener, TOperation* operation) REQUIRES(m_engineLock);
    void FailedAccept(TConnection* listener, TOperation* operation, int error) REQUIRES(m_engineLock);
    bool PostAccept(TConnection* listener, int slot) REQUIRES(m_engineLock);
    void ConnectSignal(TConnection* connection, TOperation* operation) REQUIRES(m_engineLock);
    void FailedConnect(TConnection* connection, TOperation* operation, int error) REQUIRES(m_engineLock);
    // Writes wait while one is in flight and go out together. A write is
    // taken under the engine lock and started on its socket after it
    // (IssueWrite).
    struct TWriteStart {
        platform::net::TcpSocket* m_socket = nullptr;
        const char* m_data = nullptr;
        size_t m_length = 0;
        TOperation* m_batch = nullptr;  // null: nothing to start
    };
    // The header of a message in a connection type; false, with the error
    // in the frame, when the type is unknown or the frame too long.
    static bool FrameMessage(uint32_t type, TFrame& frame);
    // Appends one frame to the connection's queue under its send lock, or
    // the reason it was refused to the frame. With `behindWrite` (no engine
    // lock held) a frame is taken only behind a write in flight: false, with
    // nothing queued, when there is none.
    bool QueueFrame(TConnection* connection, TFrame& frame, bool behindWrite);
    void StartWrites(TConnection* connection, TWriteStart& start) REQUIRES(m_engineLock);
    static void IssueWrite(const TWriteStart& start);
    void WriteBatchSignal(TConnection* connection, TOperation* batch, int error, size_t bytes, TWriteStart& next)
        REQUIRES(m_engineLock);
    // A write that went out whole, with frames queued behind it and none of
    // its own to notify, hands its record on to the next write under the
    // send lock alone: nothing is delivered and no record changes hands.
    // False, with nothing changed, for any other.
    bool ContinueWrites(TConnection* connection, TOperation* batch, TWriteStart& next);
    // Reports each write of a batch that has ended (`bytes` of it written).
    void ReportWrites(TConnection* connection, TOperation* batch, int error, size_t bytes) REQUIRES(m_engineLock);
    void SendLocked(HCONNECTION handle, TFrame& frame, TWriteStart& start) REQUIRES(m_engineLock);
    void DisconnectSignal(TConnection* connection, TOperation* operation) REQUIRES(m_engineLock);
    void OtherFailure(TConnection* connection, TOperation* operation, int error) REQUIRES(m_engineLock);
    void Read(TConnection* connection, TOperation* operation, size_t bytes);
    bool PostRead(TConnection* connection, TOperation* operation);
    static void GrowReadBuffer(TOperation* operation);
    static uint32_t FirstReadSize(const TConnection* connection);
    static size_t ReadLength(const TConnection* connection, const TOperation* operation);
    // Frees the record on failure unless told not to.
    bool StartConnectionLocked(TConnection* connection, uint32_t address, uint16_t port, uint32_t localAddress,
                               EError* error, int32_t* code, bool freeOnFailure = true) REQUIRES(m_engineLock);

    // Keep-alive.
    void StartKeepAliveTimer(TConnection* connection);
    void StopKeepAliveTimer(TConnection* connection);
    static void classTimerMessageCallback(uintptr_t engine);
    void OnKeepAliveTimer();
    bool SendControlMessage(TConnection* connection, uint8_t code) REQUIRES(m_engineLock);

    static bool SetError(EError* error, int32_t* code, EError value, int32_t codeValue);
    static bool ParseLocalAddress(const char* text, uint32_t& address);

    std::atomic<bool> m_bInitialized{false};
    std::atomic<bool> m_bShuttingDown{false};
    TCallback m_pfnCallback = nullptr;
    TCallbackEx m_pfnCallbackEx = nullptr;
    void* m_pContext = nullptr;
    uint32_t m_dwKeepAliveMs = kDefaultKeepAliveMs;
    int32_t m_nSendLimit = -1;
    platform::Event m_allSocketsGone{platform::Event::Reset::Manual};
    CMemDbsTimerQueue m_timers;
    bool m_bSendNotifications = false;
    std::unique_ptr<std::vector<platform::net::AddressRow>> m_pLocalAddressTable;
    // The operation records, taken and given back under the engine lock.
    CMemDbsAllocator m_operationPool GUARDED_BY(m_engineLock);
    // Every completion takes the engine lock: a worker keeps the ones its own
    // operations bring, as a second worker woken for them would only wait.
    platform::net::CompletionPort m_port{platform::net::CompletionPort::Sharing::kStayWithWorker};
    CMemDbs<CMemDbsInt, platform::net::Closable*> m_socketTable{CMemDbs<CMemDbsInt, platform::net::Closable*>::kUnique};
    CMemDbs<CMemDbsPtr, TConnection*> m_connectionTable GUARDED_BY(m_engineLock){
        CMemDbs<CMemDbsPtr, TConnection*>::kUnique};
    // The records found in the table most recently, checked before it: every
    // send checks its handle, and a few connections carry most of them. Any
    // record leaving the table empties it.
    static constexpr size_t kRecentlyValid = 4;
    TConnection* m_recentlyValid[kRecentlyValid] GUARDED_BY(m_engineLock) = {};
    size_t m_nextRecentlyValid GUARDED_BY(m_engineLock) = 0;
    void ForgetRecentlyValid() REQUIRES(m_engineLock);
    std::mutex m_socketTableLock;
    std::mutex m_timerLock;
    uint32_t m_dwWorkerCount = 0;
    platform::Thread m_deliveryThread;
    platform::Event m_deliveryStop{platform::Event::Reset::Manual};
    Tav::CBlockingQueue<TEventRecord> m_events;
    std::unique_ptr<CDns> m_pDns;
    TOperation* m_pLiveOperations GUARDED_BY(m_engineLock) = nullptr;  // every record taken from the pool
    // Records given back and kept for the next operations: writes come and go
    // in bursts, and the pool would return and take its pages at each.
    std::vector<void*> m_spareOperations GUARDED_BY(m_engineLock);
    static constexpr size_t kSpareOperations = 16;
    uint64_t m_qwNextSerial = 1;
};

// The process-wide engine.
class CTavAsyncSocketST : public CTavAsyncSocket {
public:
    static CTavAsyncSocketST& GetInstance();
    ~CTavAsyncSocketST() override;
};
