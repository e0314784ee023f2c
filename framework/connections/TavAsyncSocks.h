#pragma once
// CTavAsyncSocks: the socket engine reaching its targets through a proxy:
// SOCKS4, SOCKS5 with user name and password (RFC 1928, RFC 1929), or an
// HTTP proxy with CONNECT and Basic authorization; or directly.
//
// The handshake runs on a raw connection to the proxy and each connection
// runs its own. The user's callback sees eConnected only once the tunnel
// stands; the connection then goes on as a keep-alive framed connection.
#include <map>
#include <mutex>
#include <set>
#include <string>

#include "framework/connections/TavAsyncSocket.h"
#include "framework/memdbs/MemDbsTimerQueue.h"

class CTavAsyncSocks : public CTavAsyncSocket {
public:
    enum EProxyMode : uint32_t { proxySocks4 = 0, proxySocks5 = 1, proxyHttp = 2, proxyNone = 3 };
    enum ESocks5State : uint32_t { s5Greeting = 0, s5Authenticating = 1, s5Connecting = 2, s5Established = 3 };

    // RFC 1929 carries each of user name and password with one length byte.
    static constexpr size_t kMaxSocks5Credential = 255;
    // The most an HTTP proxy's reply head may take before its blank line.
    static constexpr size_t kMaxHttpReplyHead = 16384;
    // A handshake that has not ended this long after Connect is given up:
    // the connection is closed and the user gets eConnectError.
    static constexpr uint32_t kHandshakeTimeoutMs = 30000;

    CTavAsyncSocks();
    ~CTavAsyncSocks() override;

    // Stores the proxy settings and starts the engine (every engine default,
    // unless given here). `proxy` is an IPv4 sockaddr_in in network order.
    bool Init(uint32_t mode, const sockaddr_in& proxy, const char* userName, const char* password, TCallbackEx callback,
              void* context, EError* error, int32_t* code);
    bool Init(uint32_t mode, const sockaddr_in& proxy, const char* userName, const char* password, TCallbackEx callback,
              void* context, uint32_t keepAliveMs, uint32_t workerCount, EError* error, int32_t* code);
    // For later Connects: an HTTP proxy, or no proxy.
    void SetHttpProxy(const sockaddr_in& proxy, const char* userName, const char* password);
    void SetDirect();

    // Resolves the target and connects to it through the proxy.
    bool Connect(const char* host, uint16_t port, void* connectionData, uint32_t connectionDataLength,
                 HCONNECTION* handle, EError* error, int32_t* code);

    // Ends every handshake whose time-out is due. The time-out timers call
    // it; a test on a fake clock calls it after moving the clock.
    void RunDueHandshakeTimeouts();

    static std::string Base64Encode(const std::string& text);
    // Stops at the first "=".
    static std::string Base64Decode(const std::string& text);

    // The texts given with eConnectError.
    static const char* GetSocks4ReplyText(uint8_t reply);
    static const char* GetSocks5StateText(uint32_t state, uint8_t replyCode);
    static constexpr const char* kSocks4ClosedText = "Socks4 server closed the connection during the handshake";
    static constexpr const char* kHttpClosedText = "HTTP proxy closed the connection during the handshake";
    static constexpr const char* kHttpBadReplyText = "HTTP proxy sent no valid reply";
    static constexpr const char* kHandshakeTimedOutText = "Proxy handshake timed out";

    // The requests, as they go on the wire.
    static std::string BuildSocks4Request(const sockaddr_in& target);
    static std::string BuildSocks5ConnectRequest(const sockaddr_in& target);
    static std::string BuildHttpRequest(const sockaddr_in& target, const std::string& userName,
                                        const std::string& password);

private:
    // One connection's handshake.
    struct THandshake {
        bool m_pending = false;
        bool m_failed = false;  // eConnectError given; the rest waits for the user's close
        uint32_t m_serial = 0;  // tells the handshake's time-out from a later one's
        uint32_t m_mode = proxyNone;
        uint32_t m_socks5State = s5Greeting;
        uint8_t m_lastReplyCode = 0;
        sockaddr_in m_target{};
        std::string m_userName;
        std::string m_password;
        std::string m_received;
    };

    struct TEvent {
        uint32_t event;
        uint16_t port;
        HCONNECTION connection;
        void* listenData;
        uint32_t listenDataLength;
        void* connectionData;
        uint32_t connectionDataLength;
        const void* data;
        uint32_t dataLength;
        uintptr_t extra;
        uint32_t error;
        int32_t code;
    };

    static void OnEngineEvent(void* context, CTavAsyncSocket* engine, uint32_t event, uint16_t port,
                              TConnection* connection, void* listenData, uint32_t listenDataLength,
                              void* connectionData, uint32_t connectionDataLength, const void* data,
                              uint32_t dataLength, uintptr_t extra, uint32_t error, int32_t code);
    void OnSocks4Event(const TEvent& event, THandshake& handshake);
    void OnSocks5Event(const TEvent& event, THandshake& handshake);
    void OnHttpEvent(const TEvent& event, THandshake& handshake);

    // The time-outs of running handshakes.
    static void OnTimerDue(uintptr_t self);
    void StartHandshakeTimer(HCONNECTION connection, uint32_t serial);
    void StopHandshakeTimer(HCONNECTION connection);
    // A handshake has ended: its time-out goes, and the bytes of this read
    // after the proxy's reply are read again as the tunnel's first bytes.
    void HandshakeDone(const TEvent& event, size_t unread);

    void PassOn(const TEvent& event);
    void GiveUser(const TEvent& event, uint32_t userEvent, const void* data, uint32_t length);
    void GiveConnectError(const TEvent& event, const char* text);
    void SendText(HCONNECTION connection, const std::string& bytes);

    std::map<HCONNECTION, THandshake> m_handshakes;
    std::set<HCONNECTION> m_timedOut;  // closed by their time-out; eClosed tells the user
    uint32_t m_nextSerial = 0;
    std::mutex m_handshakeLock;  // taken before the engine lock
    CMemDbsTimerQueue m_handshakeTimers;
    std::mutex m_timerLock;  // serialises the calls into m_handshakeTimers
    std::string m_userName;
    std::string m_password;
    sockaddr_in m_proxy{};
    TCallbackEx m_pfnUserCallback = nullptr;
    void* m_pUserContext = nullptr;
    uint32_t m_mode = proxyNone;
};
