#pragma once
// Tunnelled TCP sessions and the browser's local proxy.
//
// A TCP session is a channel of the running link to a well-known server the
// proxy knows by name (the web gateway "ZupWebGateway", for one): each Send
// is one message of the channel, each message from the server one OnData.
// Sends before the proxy has opened the session wait for it. Without a link
// that is up, or with every session slot taken, a start reports "No free
// sessions available" and the caller goes direct.
//
// The browser proxy is not offered: it only writes its trace, and the
// browser opens pages directly.
#include <cstddef>
#include <cstdint>
#include <string>

namespace Zup {
class CZup;
}

namespace Zup::ZupTcpServerSession {

class CZupTcpServerSession;

// The callbacks of a TCP server session: on the transport's threads with the
// framework mutex held, each after checking that the session is still
// current, so none follows Cancel. OnStopped and OnConnectFailed end the
// session: its handle is gone once they return.
class IZupTcpServerSession {
public:
    virtual ~IZupTcpServerSession() = default;
    virtual void OnData(CZupTcpServerSession* session, void* context, const uint8_t* data, uint32_t length) = 0;
    virtual void OnStopped(CZupTcpServerSession* session, void* context, bool error, const std::string& text) = 0;
    virtual void OnConnectFailed(CZupTcpServerSession* session, void* context, int code, const std::string& text) = 0;
    virtual void OnStopRequest(CZupTcpServerSession* session, void* context) = 0;
};

class CZupTcpServerSession {
public:
    static constexpr const char* kNoFreeSessions = "No free sessions available";
    static constexpr const char* kNotInitialised = "Config vector not set, init not called";
    static constexpr const char* kRefused = "Server refuses connection";
    static constexpr size_t kMaxSessions = 16;

    explicit CZupTcpServerSession(CZup& zup) : m_zup(zup) {}
    CZupTcpServerSession(const CZupTcpServerSession&) = delete;
    CZupTcpServerSession& operator=(const CZupTcpServerSession&) = delete;

    static CZupTcpServerSession& GetInstance();

    // Opens a session to the well-known `server` through the running link;
    // false with `error` (and `session` null) when it cannot.
    bool Start(void* context, const std::string& server, IZupTcpServerSession* callback, CZupTcpServerSession*& session,
               std::string& error);
    // One message on the session; kept until the proxy has opened it.
    bool Send(CZupTcpServerSession* session, const uint8_t* data, uint32_t length, int reserved);
    // Ends the session; no callback follows and the handle is gone.
    void Cancel(CZupTcpServerSession* session);

private:
    friend class Zup::CZup;
    // A session's handle: the channel it runs on.
    CZupTcpServerSession(CZup& zup, uint16_t channel) : m_zup(zup), m_channel(channel) {}

    CZup& m_zup;
    uint16_t m_channel = 0;  // 0: the service itself
};

}  // namespace Zup::ZupTcpServerSession

namespace Zup::InternetExplorerProxy {

class CBrowserProxy {
public:
    explicit CBrowserProxy(CZup& zup) : m_zup(zup) {}
    CBrowserProxy(const CBrowserProxy&) = delete;
    CBrowserProxy& operator=(const CBrowserProxy&) = delete;

    static CBrowserProxy& GetInstance();

    // Trace only: no local proxy is started and the system's proxy setting
    // is left as it is.
    void Start();
    void Stop();

private:
    CZup& m_zup;
};

}  // namespace Zup::InternetExplorerProxy
