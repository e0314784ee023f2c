#include "kernel/session/UserServerSession.h"

#include <algorithm>
#include <memory>

#include "TalmoVersion.h"
#include "framework/core/logtrace/LogTrace.h"
#include "framework/core/sync/Synchronization.h"
#include "kernel/session/ConnectionServerMessage.h"
#include "kernel/session/Kernel.h"
#include "platform/text/Escape.h"
#include "protocol/messages/UserServerMessageNG.h"

using Tav::Ng::Synchronization::CFrameworkLock;
using Msg = CVoipSignalingMessageV2;

namespace Session::Outbound::ConnectionServer {

namespace _Private {

// One request waiting for its answer.
class CConnectionServer {
public:
    uint32_t m_uiId = 0;
    IConnectionServer* m_pHandler = nullptr;
    uint32_t m_uiContext = 0;
};

}  // namespace _Private

using _Private::CConnectionServer;

namespace {

constexpr int32_t kRequest = 1000;
constexpr int32_t kSessionFailed = 1002;

// The open records and the next id (ids are never reused within a run).
struct TSessionTable {
    std::vector<std::unique_ptr<CConnectionServer>> m_Records;
    uint32_t m_uiNextId = 0;
    CKernel* m_pKernel = nullptr;
};

TSessionTable& Table() {
    static TSessionTable* const table = new TSessionTable;
    return *table;
}

CKernel& Kernel() {
    CKernel* kernel = Table().m_pKernel;
    return kernel != nullptr ? *kernel : CKernel::GetInstance();
}

// Takes the record of `id` out of the table; null when none is open.
std::unique_ptr<CConnectionServer> TakeRecord(uint32_t id) {
    auto& records = Table().m_Records;
    auto found = std::find_if(records.begin(), records.end(), [id](const auto& r) { return r->m_uiId == id; });
    if (found == records.end()) return nullptr;
    std::unique_ptr<CConnectionServer> record = std::move(*found);
    records.erase(found);
    return record;
}

bool RemoveRecord(const CConnectionServer* record) {
    auto& records = Table().m_Records;
    auto found = std::find_if(records.begin(), records.end(), [record](const auto& r) { return r.get() == record; });
    if (found == records.end()) return false;
    records.erase(found);
    return true;
}

void Trace(const std::string& text) { Tav::Ng::LogTrace::CLogTraceFacade::GetInstance().Trace(text); }

void Fail(CConnectionServer& record, const std::string& text) {
    Trace("ConnectionServer session " + std::to_string(record.m_uiId) +
          " failed: " + platform::text::EscapeForDisplay(text));
    if (record.m_pHandler != nullptr) record.m_pHandler->OnError(&record, record.m_uiContext, text);
}

}  // namespace

CKernel* SetKernel(CKernel* kernel) {
    CFrameworkLock lock;
    CKernel* previous = Table().m_pKernel;
    Table().m_pKernel = kernel;
    return previous;
}

size_t GetOpenCount() {
    CFrameworkLock lock;
    return Table().m_Records.size();
}

bool Start(IConnectionServer* handler, uint32_t context, CConnectionServer*& record,
           CConnectionServerMessage& message) {
    CFrameworkLock lock;
    TSessionTable& table = Table();
    auto fresh = std::make_unique<CConnectionServer>();
    fresh->m_uiId = table.m_uiNextId++;
    if (!message.Encode()) return false;
    const uint32_t size = message.GetEncodedSize();
    if (size > 0xFFFF) return false;
    Msg request;
    request.HeaderV2Present = true;
    request.HeaderV2.MessageType = kRequest;
    request.QueryIdV1Present = true;
    request.QueryIdV1 = fresh->m_uiId;
    request.BinaryDataV1Present = true;
    request.BinaryDataV1.Set(CConnectionServerMessage::GetEncodeBuffer() + message.GetHeaderSize(),
                             static_cast<uint16_t>(size));
    CConnectionServer* const entry = fresh.get();
    table.m_Records.push_back(std::move(fresh));
    if (!Kernel().SendSignalingMessage(request, 1, -1)) {
        RemoveRecord(entry);
        return false;
    }
    entry->m_pHandler = handler;
    entry->m_uiContext = context;
    record = entry;
    return true;
}

void OnServerMessage(const Msg& message) {
    CFrameworkLock lock;
    if (!message.QueryIdV1Present) return;
    // The record leaves the table before its handler hears of it, so an
    // answer is delivered once and a cancel from the handler finds nothing.
    std::unique_ptr<CConnectionServer> record = TakeRecord(message.QueryIdV1);
    if (record == nullptr) return;
    const int32_t type = message.HeaderV2.MessageType;
    if (type == kSessionFailed) return Fail(*record, "Session failed");
    if (!message.BinaryDataV1Present) return Fail(*record, "Missing IE BinaryDataV1");
    CConnectionServerMessage answer;
    if (!answer.Decode(message.BinaryDataV1.Data.data(), message.BinaryDataV1.GetLength()))
        return Fail(*record, "Unable to decode ConnectionServerMessage (" + answer.GetErrorText() + ")");
    if (!answer.m_ieResult.IsPresent()) return Fail(*record, "Missing IE Result in ConnectionServerMessage");
    if (!answer.m_ieResult.m_success)
        return Fail(*record, "ConnectionServer result is not success (" + answer.m_ieResult.m_description.Get() + ")");
    if (record->m_pHandler != nullptr) record->m_pHandler->OnResult(record.get(), record->m_uiContext, answer);
}

namespace UserServer {

namespace _Private {

// A user-server request riding on one connection-server record.
class CUserServer final : public IConnectionServer {
public:
    explicit CUserServer(IUserServer* handler) : m_pHandler(handler) {}

    void OnError(CConnectionServer*, uint32_t context, const std::string& text) override {
        std::unique_ptr<CUserServer> self(this);
        if (m_pHandler != nullptr) m_pHandler->OnError(this, context, text);
    }
    void OnProgress(CConnectionServer*, uint32_t context, const CConnectionServerMessage& message) override {
        if (m_pHandler == nullptr || !message.m_iePayload.IsPresent()) return;
        CUserServerMessageNG decoded;
        if (decoded.DecodeBuffer(message.m_iePayload.m_value)) m_pHandler->OnProgress(this, context, decoded);
    }
    void OnResult(CConnectionServer*, uint32_t context, const CConnectionServerMessage& message) override {
        std::unique_ptr<CUserServer> self(this);
        if (m_pHandler == nullptr) return;
        if (!message.m_iePayload.IsPresent())
            return m_pHandler->OnError(this, context, "The PayLoad is missing from the ConnectionServerMessage");
        CUserServerMessageNG decoded;
        if (!decoded.DecodeBuffer(message.m_iePayload.m_value))
            return m_pHandler->OnError(this, context, "Unable to decode the UserServerMessageNG");
        if (!decoded.m_ieResult.IsPresent())
            return m_pHandler->OnError(this, context, "No result present in UserServerMessageNG");
        if (decoded.m_ieResult.m_success) return m_pHandler->OnResult(this, context, decoded);
        const std::string& description = decoded.m_ieResult.m_description.Get();
        m_pHandler->OnError(this, context, description.empty() ? "The result is not success" : description);
    }

    IUserServer* const m_pHandler;
    CConnectionServer* m_pSession = nullptr;
};

}  // namespace _Private

using _Private::CUserServer;

bool Start(IUserServer* handler, uint32_t context, CUserServer*& request, CUserServerMessageNG& message) {
    CFrameworkLock lock;
    auto fresh = std::make_unique<CUserServer>(handler);
    CConnectionServerMessage relay;
    relay.m_ieMessageType.SetPresent(true);
    relay.m_ieMessageType.m_type = CConnectionServerMessage::IEMessageType::RelayToUserServer;
    relay.m_iePayload.SetPresent(true);
    if (!relay.m_iePayload.m_value.SetFromMessage(message)) return false;
    if (!ConnectionServer::Start(fresh.get(), context, fresh->m_pSession, relay)) return false;
    request = fresh.release();
    return true;
}

namespace {
// True when the request was open and is now gone.
bool CancelOpen(CUserServer* request) {
    if (request == nullptr || !RemoveRecord(request->m_pSession)) return false;
    delete request;
    return true;
}
}  // namespace

void Cancel(CUserServer* request) {
    CFrameworkLock lock;
    CancelOpen(request);
}

namespace {

CUserServerMessageNG& Fresh(CUserServerMessageNG& message, CUserServerMessageNG::IEMessageType::EMessageType type,
                            const std::string& userName) {
    message.Clear();
    message.m_ieMessageType.SetPresent(true);
    message.m_ieMessageType.m_type = type;
    message.m_ieUserName.SetPresent(true);
    message.m_ieUserName.m_userName = userName;
    return message;
}

void SetPlatform(CUserServerMessageNG& message) {
    message.m_iePlatform.SetPresent(true);
    message.m_iePlatform.m_platform = CVoipCommonTypes::pltWindowsDesktop;
}

// Starts `message` for a new request object of `listener`; hands it out.
template <class TRequest, class TListener>
bool StartRequest(TListener* listener, uint32_t context, TRequest*& request, CUserServerMessageNG& message) {
    auto fresh = std::make_unique<TRequest>(listener);
    SetPlatform(message);
    if (!UserServer::Start(fresh.get(), context, fresh->m_pRequest, message)) return false;
    request = fresh.release();
    return true;
}

template <class TRequest>
void CancelRequest(TRequest* request) {
    CFrameworkLock lock;
    if (request != nullptr && CancelOpen(request->m_pRequest)) delete request;
}

}  // namespace

void SendClientInformation(const std::string& userName, const std::string& callerId) {
    CFrameworkLock lock;
    CUserServerMessageNG message;
    Fresh(message, CUserServerMessageNG::IEMessageType::ClientInformation, userName);
    message.m_ieSessionInfo.SetPresent(true);
    message.m_ieSessionInfo.m_serverID = 0;
    message.m_ieSessionInfo.m_sessionID = Kernel().GetSessionNumber();
    message.m_ieCallerId.SetPresent(true);
    message.m_ieCallerId.m_value = callerId;
    CUserServer* request = nullptr;
    if (Start(nullptr, 0, request, message)) Cancel(request);
}

// ---- Add and delete an own phone number -------------------------------------------

namespace AddPhoneNumber::_Private {

class CAddPhoneNumber final : public IUserServer {
public:
    explicit CAddPhoneNumber(IAddPhoneNumber* listener) : m_pListener(listener) {}
    void OnError(CUserServer*, uint32_t context, const std::string& text) override {
        std::unique_ptr<CAddPhoneNumber> self(this);
        if (m_pListener != nullptr) m_pListener->OnAddPhoneNumberFailed(this, context, text);
    }
    void OnResult(CUserServer*, uint32_t context, const CUserServerMessageNG&) override {
        std::unique_ptr<CAddPhoneNumber> self(this);
        if (m_pListener != nullptr) m_pListener->OnPhoneNumberAdded(this, context);
    }
    IAddPhoneNumber* m_pListener;
    CUserServer* m_pRequest = nullptr;
};

}  // namespace AddPhoneNumber::_Private

bool AddPhoneNumber::Start(IAddPhoneNumber* listener, uint32_t context, _Private::CAddPhoneNumber*& request,
                           const std::string& userName, Msg::EPhoneNrType type, const std::string& phoneNumber) {
    CFrameworkLock lock;
    CUserServerMessageNG message;
    Fresh(message, CUserServerMessageNG::IEMessageType::AddPhoneNumber, userName);
    message.m_iePhoneNumberType.SetPresent(true);
    message.m_iePhoneNumberType.m_type = type;
    message.m_iePhoneNumber.SetPresent(true);
    message.m_iePhoneNumber.m_phoneNumber = phoneNumber;
    return StartRequest(listener, context, request, message);
}

void AddPhoneNumber::Cancel(_Private::CAddPhoneNumber* request) { CancelRequest(request); }

namespace DeletePhoneNumber::_Private {

class CDeletePhoneNumber final : public IUserServer {
public:
    explicit CDeletePhoneNumber(IDeletePhoneNumber* listener) : m_pListener(listener) {}
    void OnError(CUserServer*, uint32_t context, const std::string& text) override {
        std::unique_ptr<CDeletePhoneNumber> self(this);
        if (m_pListener != nullptr) m_pListener->OnDeletePhoneNumberFailed(this, context, text);
    }
    void OnResult(CUserServer*, uint32_t context, const CUserServerMessageNG& message) override {
        std::unique_ptr<CDeletePhoneNumber> self(this);
        if (m_pListener == nullptr) return;
        if (message.m_iePhoneNumber.IsPresent()) {
            const std::string number = message.m_iePhoneNumber.m_phoneNumber.Get();
            m_pListener->OnPhoneNumberDeleted(this, context, number);
        } else {
            m_pListener->OnDeletePhoneNumberFailed(
                this, context,
                "A mandatory IE (PhoneNumber or PhoneNumberType or PhoneNumberIndex) is missing from the result");
        }
    }
    IDeletePhoneNumber* m_pListener;
    CUserServer* m_pRequest = nullptr;
};

}  // namespace DeletePhoneNumber::_Private

bool DeletePhoneNumber::Start(IDeletePhoneNumber* listener, uint32_t context, _Private::CDeletePhoneNumber*& request,
                              const std::string& userName, const std::string& phoneNumber) {
    CFrameworkLock lock;
    CUserServerMessageNG message;
    Fresh(message, CUserServerMessageNG::IEMessageType::DeletePhoneNumber, userName);
    message.m_iePhoneNumber.SetPresent(true);
    message.m_iePhoneNumber.m_phoneNumber = phoneNumber;
    return StartRequest(listener, context, request, message);
}

void DeletePhoneNumber::Cancel(_Private::CDeletePhoneNumber* request) { CancelRequest(request); }

// ---- WAN test results --------------------------------------------------------------

namespace StoreWanTestResults {
namespace {

class CStoreWanTestResults final : public IUserServer {
public:
    void OnError(CUserServer*, uint32_t, const std::string&) override { delete this; }
    void OnResult(CUserServer*, uint32_t, const CUserServerMessageNG&) override { delete this; }
};

}  // namespace

void Start(const std::string& userName, const std::string& publicAddress, const TResults& results) {
    CFrameworkLock lock;
    auto fresh = std::make_unique<CStoreWanTestResults>();
    CUserServerMessageNG message;
    Fresh(message, CUserServerMessageNG::IEMessageType::StoreWanTestResults, userName);
    message.m_ieProcessVersion.SetPresent(true);
    message.m_ieProcessVersion.m_process = Msg::procClient;
    message.m_ieProcessVersion.m_majorVersion = TALMO_VERSION_MAJOR;
    message.m_ieProcessVersion.m_minorVersion = TALMO_VERSION_MINOR;
    message.m_ieProcessVersion.m_buildNumber = TALMO_VERSION_PATCH;
    message.m_ieIpAddressV2.SetPresent(message.m_ieIpAddressV2.m_ipAddress.SetText(publicAddress));
    constexpr int32_t kProbes = 50;
    for (const auto& [wan, servers] : results) {
        for (const TServerResult& server : servers) {
            CUserServerMessageNG::IEBandwidthStats element;
            element.m_wanNr = wan;
            element.m_serverAddress = server.m_csAddress;
            element.m_minDelay = server.m_iMinimum / 2;
            element.m_maxDelay = server.m_iMaximum / 2;
            element.m_avgDelay = server.m_iAverage / 2;
            element.m_lost = server.m_iLost;
            element.m_lostPercentage = server.m_iLost * 100 / kProbes;
            message.m_aBandwidthStats.Add(element);
        }
    }
    SetPlatform(message);
    CUserServer* request = nullptr;
    if (UserServer::Start(fresh.get(), 0, request, message)) fresh.release();
}

}  // namespace StoreWanTestResults

}  // namespace UserServer
}  // namespace Session::Outbound::ConnectionServer
