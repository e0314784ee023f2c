#pragma once
// Tunnelled TCP sessions and the browser's local proxy. Neither is offered
// here: a TCP session start always reports "No free sessions available", so
// web requests go direct; the browser proxy only writes its trace, and the
// browser opens pages directly.
#include <cstdint>
#include <string>

namespace Zup {
class CZup;
}

namespace Zup::ZupTcpServerSession {

class CZupTcpServerSession;

// The callbacks of a TCP server session (never called here: no session starts).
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

    explicit CZupTcpServerSession(CZup& zup) : m_zup(zup) {}
    CZupTcpServerSession(const CZupTcpServerSession&) = delete;
    CZupTcpServerSession& operator=(const CZupTcpServerSession&) = delete;

    static CZupTcpServerSession& GetInstance();

    // Always false with "No free sessions available"; `session` is null.
    bool Start(void* context, const std::string& server, IZupTcpServerSession* callback, CZupTcpServerSession*& session,
               std::string& error);
    bool Send(CZupTcpServerSession* session, const uint8_t* data, uint32_t length, int reserved);
    void Cancel(CZupTcpServerSession* session);

private:
    CZup& m_zup;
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
