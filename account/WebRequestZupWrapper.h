#pragma once
// The client's own web requests (texts, sizes, downloads): through the web
// gateway "ZupWebGateway" of the Zup transport while the client is connected
// over Zup and a gateway session starts, else directly (CWebRequestSession).
// The road is chosen once, when the request starts. The caller sees one
// family of receivers either way; the request's handle is the one this
// wrapper gives, valid until the request's final call or its cancel.
//
// Over the gateway every request has a message of its own; a download's
// target is emptied only once the gateway session has started, and it is
// complete only at the size the gateway told, when it told one.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "framework/connections/web/WebRequestSession.h"
#include "zup/Gateways.h"

class IWebRequestZupWrapper {
public:
    // Final.
    virtual void OnRequestFailed(void* context, uintptr_t request, const std::string& text) = 0;

protected:
    ~IWebRequestZupWrapper() = default;
};

class IWebRequestZupWrapperText : public IWebRequestZupWrapper {
public:
    virtual void OnTextLine(void* context, uintptr_t request, const std::string& line) = 0;
    // Final.
    virtual void OnTextComplete(void* context, uintptr_t request) = 0;

protected:
    ~IWebRequestZupWrapperText() = default;
};

class IWebRequestZupWrapperSize : public IWebRequestZupWrapper {
public:
    // Final on the direct road; over the gateway the end of the session is.
    virtual void OnSize(void* context, uintptr_t request, uint32_t size) = 0;

protected:
    ~IWebRequestZupWrapperSize() = default;
};

class IWebRequestZupWrapperFile : public IWebRequestZupWrapper {
public:
    // Final.
    virtual void OnFileComplete(void* context, uintptr_t request) = 0;
    // `total`: the reply's length on the direct road, 0 over the gateway.
    virtual void OnFileProgress(void* context, uintptr_t request, uint32_t received, uint32_t total) = 0;

protected:
    ~IWebRequestZupWrapperFile() = default;
};

// What the gateway road stands on: whether the client is connected over Zup
// and the transport's TCP server sessions.
class IWebGatewayRoad {
public:
    using TSession = Zup::ZupTcpServerSession::CZupTcpServerSession;
    virtual ~IWebGatewayRoad() = default;
    virtual bool IsConnectedViaZup() = 0;
    virtual bool Start(void* context, const std::string& server,
                       Zup::ZupTcpServerSession::IZupTcpServerSession* callback, TSession*& session,
                       std::string& error) = 0;
    virtual bool Send(TSession* session, const uint8_t* data, uint32_t length) = 0;
    // No call follows.
    virtual void Cancel(TSession* session) = 0;
};

class CWebRequestZupWrapper final : public Tav::IWebRequestText,
                                    public Tav::IWebRequestSize,
                                    public Tav::IWebRequestFile,
                                    public Zup::ZupTcpServerSession::IZupTcpServerSession {
public:
    static constexpr const char* kGatewayName = "ZupWebGateway";

    static CWebRequestZupWrapper& GetInstance();

    // Null: the program's road (the kernel and the Zup transport) and the
    // program's direct session.
    explicit CWebRequestZupWrapper(IWebGatewayRoad* road = nullptr, Tav::CWebRequestSession* direct = nullptr);
    ~CWebRequestZupWrapper() override;
    CWebRequestZupWrapper(const CWebRequestZupWrapper&) = delete;
    CWebRequestZupWrapper& operator=(const CWebRequestZupWrapper&) = delete;

    bool RequestText(const std::string& url, IWebRequestZupWrapperText* receiver, void* context, uintptr_t& request);
    bool RequestSize(const std::string& url, IWebRequestZupWrapperSize* receiver, void* context, uintptr_t& request);
    bool RequestFile(const std::string& url, const std::string& path, IWebRequestZupWrapperFile* receiver,
                     void* context, uintptr_t& request);
    // Ends the request; no call follows.
    void CancelRequest(uintptr_t request);

    // ---- the direct road's calls ---------------------------------------------------------------
    void OnError(void* context, uintptr_t request, const std::string& text) override;
    void OnTextLine(void* context, uintptr_t request, const std::string& line) override;
    void OnTextComplete(void* context, uintptr_t request) override;
    void OnSize(void* context, uintptr_t request, uint32_t size) override;
    void OnFileComplete(void* context, uintptr_t request, const std::string& path, uint32_t size) override;
    void OnFileProgress(void* context, uintptr_t request, uint32_t written, uint32_t length) override;

    // ---- the gateway session's calls -----------------------------------------------------------
    void OnData(IWebGatewayRoad::TSession* session, void* context, const uint8_t* data, uint32_t length) override;
    void OnStopped(IWebGatewayRoad::TSession* session, void* context, bool error, const std::string& text) override;
    void OnConnectFailed(IWebGatewayRoad::TSession* session, void* context, int code, const std::string& text) override;
    void OnStopRequest(IWebGatewayRoad::TSession* session, void* context) override;

private:
    struct CRequest;

    bool StartGateway(CRequest& record, const std::string& url, int32_t type);
    bool Finish(std::unique_ptr<CRequest> record, bool started, uintptr_t& request);
    void Cancel(CRequest* record);

    std::unique_ptr<IWebGatewayRoad> m_ownRoad;
    IWebGatewayRoad* m_road;
    Tav::CWebRequestSession* m_direct;
};
