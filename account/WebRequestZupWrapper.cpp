#include "account/WebRequestZupWrapper.h"

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "TalmoVersion.h"
#include "account/StoredAccount.h"
#include "account/WebGatewayMessage.h"
#include "framework/core/sync/Synchronization.h"
#include "kernel/session/Kernel.h"
#include "platform/text/Format.h"
#include "protocol/crypto/ProductInfo.h"
#include "zup/Zup.h"

namespace {

using Tav::Ng::Synchronization::CFrameworkLock;
using TSession = IWebGatewayRoad::TSession;

// The program's road: the kernel's connection and the transport's sessions.
class CProgramRoad final : public IWebGatewayRoad {
public:
    bool IsConnectedViaZup() override {
        CFrameworkLock lock;
        return CKernel::GetInstance().IsConnectedViaZup();
    }
    bool Start(void* context, const std::string& server, Zup::ZupTcpServerSession::IZupTcpServerSession* callback,
               TSession*& session, std::string& error) override {
        return Sessions().Start(context, server, callback, session, error);
    }
    bool Send(TSession* session, const uint8_t* data, uint32_t length) override {
        return Sessions().Send(session, data, length, 0);
    }
    void Cancel(TSession* session) override { Sessions().Cancel(session); }

private:
    static Zup::ZupTcpServerSession::CZupTcpServerSession& Sessions() {
        return Zup::CZup::GetInstance().GetTcpServerSession();
    }
};

}  // namespace

struct CWebRequestZupWrapper::CRequest {
    void* context = nullptr;
    bool throughGateway = false;
    TSession* session = nullptr;
    uintptr_t direct = 0;
    IWebRequestZupWrapperText* text = nullptr;
    IWebRequestZupWrapperSize* size = nullptr;
    IWebRequestZupWrapperFile* file = nullptr;
    IWebRequestZupWrapper* failure = nullptr;
    std::FILE* download = nullptr;
    uint32_t received = 0;
    // The size a gateway reply told, when it told one.
    bool sizeKnown = false;
    uint32_t expected = 0;
    // This request's own message: replies of several requests may be
    // decoded at once.
    CWebGatewayMsg message;

    ~CRequest() {
        if (download != nullptr) std::fclose(download);
    }
    // A failed download's bytes are on disk before its receiver hears of it.
    void KeepWhatCame() {
        if (download != nullptr) std::fflush(download);
    }
    uintptr_t Handle() { return reinterpret_cast<uintptr_t>(this); }
};

CWebRequestZupWrapper& CWebRequestZupWrapper::GetInstance() {
    static CWebRequestZupWrapper wrapper;
    return wrapper;
}

CWebRequestZupWrapper::CWebRequestZupWrapper(IWebGatewayRoad* road, Tav::CWebRequestSession* direct)
    : m_ownRoad(road == nullptr ? std::make_unique<CProgramRoad>() : nullptr),
      m_road(road != nullptr ? road : m_ownRoad.get()),
      m_direct(direct != nullptr ? direct : &Tav::CWebRequestSession::GetInstance()) {}

CWebRequestZupWrapper::~CWebRequestZupWrapper() = default;

// ---- starting ---------------------------------------------------------------------------------------

bool CWebRequestZupWrapper::StartGateway(CRequest& record, const std::string& url, int32_t type) {
    if (!m_road->IsConnectedViaZup()) return false;
    std::string error;
    TSession* session = nullptr;
    if (!m_road->Start(&record, kGatewayName, this, session, error)) return false;
    record.throughGateway = true;
    record.session = session;
    record.message.BuildRequest(static_cast<CWebGatewayMsg::EMessageType>(type), url,
                                account::CStoredAccount::GetInstance().GetUsername(), GetProductName(),
                                TALMO_VERSION_STRING);
    // A session that has not connected yet keeps the bytes until it has.
    if (record.message.Encode())
        m_road->Send(session, CWebGatewayMsg::GetEncodeBuffer(), record.message.GetEncodedSize());
    return true;
}

bool CWebRequestZupWrapper::Finish(std::unique_ptr<CRequest> record, bool started, uintptr_t& request) {
    if (!started) return false;
    request = record.release()->Handle();
    return true;
}

bool CWebRequestZupWrapper::RequestText(const std::string& url, IWebRequestZupWrapperText* receiver, void* context,
                                        uintptr_t& request) {
    // The lock orders the start before the first call of either road; a
    // record's message is made and destroyed under it too.
    CFrameworkLock lock;
    auto record = std::make_unique<CRequest>();
    record->context = context;
    record->failure = record->text = receiver;
    const bool started = StartGateway(*record, url, CWebGatewayMsg::WebRequestText) ||
                         m_direct->RequestText(url, this, record.get(), record->direct);
    return Finish(std::move(record), started, request);
}

bool CWebRequestZupWrapper::RequestSize(const std::string& url, IWebRequestZupWrapperSize* receiver, void* context,
                                        uintptr_t& request) {
    CFrameworkLock lock;
    auto record = std::make_unique<CRequest>();
    record->context = context;
    record->failure = record->size = receiver;
    const bool started = StartGateway(*record, url, CWebGatewayMsg::WebRequestSize) ||
                         m_direct->RequestSize(url, this, record.get(), record->direct);
    return Finish(std::move(record), started, request);
}

bool CWebRequestZupWrapper::RequestFile(const std::string& url, const std::string& path,
                                        IWebRequestZupWrapperFile* receiver, void* context, uintptr_t& request) {
    CFrameworkLock lock;
    auto record = std::make_unique<CRequest>();
    record->context = context;
    record->failure = record->file = receiver;
    if (StartGateway(*record, url, CWebGatewayMsg::WebRequestData)) {
        // The road is the gateway's: the target starts empty.
        std::error_code error;
        std::filesystem::remove(path, error);
        if (!error) record->download = std::fopen(path.c_str(), "wb");
        if (record->download == nullptr) {
            m_road->Cancel(record->session);
            return false;
        }
        return Finish(std::move(record), true, request);
    }
    const bool started = m_direct->RequestFile(url, this, record.get(), record->direct, path);
    return Finish(std::move(record), started, request);
}

void CWebRequestZupWrapper::CancelRequest(uintptr_t request) {
    CFrameworkLock lock;
    Cancel(reinterpret_cast<CRequest*>(request));
}

void CWebRequestZupWrapper::Cancel(CRequest* record) {
    if (record->throughGateway)
        m_road->Cancel(record->session);
    else
        m_direct->Cancel(record->direct);
    delete record;
}

// ---- the direct road ---------------------------------------------------------------------------------

void CWebRequestZupWrapper::OnError(void* context, uintptr_t, const std::string& text) {
    std::unique_ptr<CRequest> record(static_cast<CRequest*>(context));
    record->failure->OnRequestFailed(record->context, record->Handle(), text);
}

void CWebRequestZupWrapper::OnTextLine(void* context, uintptr_t, const std::string& line) {
    auto* record = static_cast<CRequest*>(context);
    record->text->OnTextLine(record->context, record->Handle(), line);
}

void CWebRequestZupWrapper::OnTextComplete(void* context, uintptr_t) {
    std::unique_ptr<CRequest> record(static_cast<CRequest*>(context));
    record->text->OnTextComplete(record->context, record->Handle());
}

void CWebRequestZupWrapper::OnSize(void* context, uintptr_t, uint32_t size) {
    std::unique_ptr<CRequest> record(static_cast<CRequest*>(context));
    record->size->OnSize(record->context, record->Handle(), size);
}

void CWebRequestZupWrapper::OnFileComplete(void* context, uintptr_t, const std::string&, uint32_t) {
    std::unique_ptr<CRequest> record(static_cast<CRequest*>(context));
    record->file->OnFileComplete(record->context, record->Handle());
}

void CWebRequestZupWrapper::OnFileProgress(void* context, uintptr_t, uint32_t written, uint32_t length) {
    auto* record = static_cast<CRequest*>(context);
    record->file->OnFileProgress(record->context, record->Handle(), written, length);
}

// ---- the gateway's road ------------------------------------------------------------------------------

void CWebRequestZupWrapper::OnData(TSession*, void* context, const uint8_t* data, uint32_t length) {
    CFrameworkLock lock;
    auto* record = static_cast<CRequest*>(context);
    CWebGatewayMsg& reply = record->message;
    const auto fail = [&](const std::string& text) {
        record->KeepWhatCame();
        record->failure->OnRequestFailed(record->context, record->Handle(), text);
        Cancel(record);
    };
    if (!reply.Decode(data, length)) return fail(reply.GetErrorText());
    if (!reply.m_messageType.IsPresent()) return fail("No messagetype available in decoded message");
    switch (static_cast<int32_t>(reply.m_messageType.m_value)) {
        case CWebGatewayMsg::WebRequestText:
            if (record->text != nullptr && reply.m_textLine.IsPresent())
                record->text->OnTextLine(record->context, record->Handle(), reply.m_textLine.m_line);
            return;
        case CWebGatewayMsg::WebRequestData: {
            if (record->file == nullptr) return;
            if (reply.m_size.IsPresent()) {
                record->sizeKnown = true;
                record->expected = reply.m_size.m_value;
            }
            if (!reply.m_binaryData.IsPresent()) return fail("No binary data in message");
            const uint32_t piece = reply.m_binaryData.m_value.GetLength();
            record->received += piece;
            record->file->OnFileProgress(record->context, record->Handle(), record->received, 0);
            if (piece != 0 && std::fwrite(reply.m_binaryData.m_value.GetData(), 1, piece, record->download) != piece)
                return fail("Error writing to file");
            return;
        }
        case CWebGatewayMsg::WebRequestSize:
            if (record->size == nullptr) return;
            if (!reply.m_size.IsPresent()) return fail("No size in message");
            record->size->OnSize(record->context, record->Handle(), reply.m_size.m_value);
            return;
        default:
            return;
    }
}

void CWebRequestZupWrapper::OnStopped(TSession*, void* context, bool error, const std::string& text) {
    CFrameworkLock lock;
    std::unique_ptr<CRequest> record(static_cast<CRequest*>(context));
    if (error) {
        record->KeepWhatCame();
        record->failure->OnRequestFailed(record->context, record->Handle(), text);
        return;
    }
    if (record->text != nullptr) record->text->OnTextComplete(record->context, record->Handle());
    if (record->file == nullptr) return;
    // Whole on disk before the receiver hears of it.
    const bool written = std::fflush(record->download) == 0;
    if (!written || (record->sizeKnown && record->received != record->expected)) {
        record->failure->OnRequestFailed(
            record->context, record->Handle(),
            written ? platform::text::Format("Only %u of %u bytes where read", record->received, record->expected)
                    : std::string("Error writing to file"));
        return;
    }
    record->file->OnFileComplete(record->context, record->Handle());
}

void CWebRequestZupWrapper::OnConnectFailed(TSession*, void* context, int, const std::string& text) {
    CFrameworkLock lock;
    std::unique_ptr<CRequest> record(static_cast<CRequest*>(context));
    record->failure->OnRequestFailed(record->context, record->Handle(), text);
}

void CWebRequestZupWrapper::OnStopRequest(TSession*, void*) {}
