/*
 * Runs the attempt as a chain of callbacks: StartQuery starts a lookup, OnDnsResult connects over
 * the chosen link, OnConnected sends the request and OnMessage takes the verdict. The handles
 * m_dnsQuery, m_connection and m_retryTimer hold the state, and a callback whose id differs from
 * the stored one is ignored. A step that fails leaves its handle cleared before it calls
 * ReportError, which tells the pending queries and sets the retry timer while no verdict has come.
 * Stop releases whatever is running. WaitForResponse blocks its caller until OnMessage signals the
 * first verdict.
 */
#include "framework/services/version/VersionServer.h"

#include <cassert>
#include <cstdarg>

#include "framework/connections/Entries.h"
#include "framework/connections/VersionServerMessage.h"
#include "framework/connections/tcp/Tcp.h"
#include "framework/core/logtrace/LogTrace.h"
#include "framework/core/startup/ModuleHooks.h"
#include "framework/core/startup/Tav.h"
#include "framework/core/timers/TimersImplementation.h"
#include "platform/text/Case.h"
#include "platform/text/Format.h"
#include "platform/time/Clock.h"

namespace Tav::Ng::VersionServer {

// ------------------------------------------------------------------ links

CTcpVersionServerLink::CTcpVersionServerLink() : m_engine(Connections::CTcp::GetInstance()) {}

bool CTcpVersionServerLink::Connect(Connections::IAsyncTcp64ClientOutbound* client, const std::string& address,
                                    uint16_t port, const CServerSettings&, uint32_t& id, std::string& reason) {
    Connections::CConnectionError error;
    if (m_engine.Connect(client, nullptr, address, port, id, Connections::CAsyncTcp64::ctSyncSocket, false, nullptr,
                         &error))
        return true;
    reason = error.GetText();
    return false;
}

bool CTcpVersionServerLink::Send(uint32_t id, const void* data, uint32_t length) {
    return m_engine.Send(id, data, length, nullptr, nullptr);
}

void CTcpVersionServerLink::CloseImmediate(uint32_t id) { m_engine.CloseConnectionImmediate(id, nullptr); }

void CFrameworkResolver::Query(const std::string& name, Dns::IDns* callback, uint32_t& request) {
    Dns::Query(false, Dns::qtAddress, name, callback, nullptr, request);
}

void CFrameworkResolver::Release(uint32_t& request) { Dns::Release(request); }

}  // namespace Tav::Ng::VersionServer

namespace Tav::Ng::VersionServer::_Private {

namespace {

CFrameworkResolver& FrameworkResolver() {
    static CFrameworkResolver resolver;
    return resolver;
}

CTcpVersionServerLink& FrameworkLink() {
    static CTcpVersionServerLink link;
    return link;
}

}  // namespace

// Constructing the instance also builds the default resolver and link, which are function statics.
// They are complete before it is, so at exit they are destroyed after it and the Stop in its
// destructor can still call them.
CVersionServer& CVersionServer::GetInstance() {
    static CVersionServer instance;
    return instance;
}

CVersionServer::CVersionServer() : CVersionServer(CServices()) {}

CVersionServer::CVersionServer(const CServices& services)
    : m_timers(services.timers ? *services.timers : TimersV2::_Private::TimersImplementation::GetInstance()),
      m_resolver(services.resolver ? *services.resolver : FrameworkResolver()),
      m_plainLink(services.plainLink ? *services.plainLink : FrameworkLink()) {
    Synchronization::CFrameworkLock lock;
    m_secureLink = services.secureLink;
}

CVersionServer::~CVersionServer() {
    Synchronization::CFrameworkLock lock;
    Stop();
    m_pendingQueries.clear();
}

void CVersionServer::SetServer(const CServerSettings& settings) { m_settings = settings; }

void CVersionServer::SetSecureLink(IVersionServerLink* link) { m_secureLink = link; }

// The returned pointer is the address of the record inside the list. A std::list keeps it valid
// while other queries are added or removed and through the swap in the report methods, so the
// callbacks get the same pointer as `query`.
const void* CVersionServer::AddQuery(IVersionQuery* callback, uint32_t userValue) {
    if (callback == nullptr) return nullptr;
    m_pendingQueries.push_back({callback, userValue});
    return &m_pendingQueries.back();
}

void CVersionServer::CancelQueries(IVersionQuery* callback) {
    m_pendingQueries.remove_if([callback](const TQuery& query) { return query.callback == callback; });
}

// A verdict already received does not prevent a new attempt: only the three handles are tested.
void CVersionServer::Start() {
    if (m_dnsQuery == 0 && m_connection == 0 && m_retryTimer == nullptr) {
        StartQuery();
    } else if (m_retryTimer != nullptr) {
        m_timers.StopTimer(m_retryTimer);
        m_retryTimer = nullptr;
        StartQuery();
    }
}

void CVersionServer::StartQuery() {
    // An empty name counts as a failed attempt. Before the first verdict the retry timer is set,
    // and a name given through SetServer meanwhile is used when it fires.
    if (m_settings.name.empty()) {
        ReportError("No versionserver name configured");
        return;
    }
    uint32_t request = 0;
    m_resolver.Query(m_settings.name, this, request);
    m_dnsQuery = request;
}

void CVersionServer::Stop() {
    if (m_dnsQuery != 0) m_resolver.Release(m_dnsQuery);
    m_dnsQuery = 0;
    if (m_connection != 0) DropConnection();
    if (m_retryTimer != nullptr) {
        m_timers.StopTimer(m_retryTimer);
        m_retryTimer = nullptr;
    }
}

void CVersionServer::DropConnection() {
    if (m_link != nullptr) m_link->CloseImmediate(m_connection);
    m_connection = 0;
    m_link = nullptr;
}

// A missing secured link gives null instead of the plain link, so a server configured for TLS is
// not contacted in the clear.
IVersionServerLink* CVersionServer::ChooseLink() { return m_settings.tls ? m_secureLink : &m_plainLink; }

void CVersionServer::OnDnsResult(uint32_t request, void*, const std::vector<std::string>& answers) {
    AssumeFrameworkLockHeld();
    if (request == 0 || request != m_dnsQuery) return;  // a lookup abandoned meanwhile
    m_dnsQuery = 0;
    if (answers.empty()) {
        ReportError("DNS query for %s gave no address", m_settings.name.c_str());
        return;
    }
    // The tick count spreads attempts over the addresses: with 3 answers and a count of 10001,
    // 10001 % 3 is 2 and the third address is taken. The check above keeps the divisor from being
    // 0.
    const std::string address = answers[platform::GetTickCount() % answers.size()];
    IVersionServerLink* link = ChooseLink();
    if (link == nullptr) {
        ReportError("Could not start connection to %s reason [%s]", address.c_str(),
                    "TLS is configured and no TLS link is available");
        return;
    }
    uint32_t id = 0;
    std::string reason;
    if (!link->Connect(this, address, m_settings.port, m_settings, id, reason)) {
        ReportError("Could not start connection to %s reason [%s]", address.c_str(), reason.c_str());
        return;
    }
    m_connection = id;
    m_link = link;
}

void CVersionServer::OnDnsError(uint32_t request, void*, const std::string& text, int code) {
    AssumeFrameworkLockHeld();
    if (request == 0 || request != m_dnsQuery) return;
    m_dnsQuery = 0;
    ReportError("DNS query failed (code=%d)(error=%s)", code, text.c_str());
}

void CVersionServer::OnTimer(TimersV2::TimerHandle handle, uintptr_t) {
    AssumeFrameworkLockHeld();
    // Null needs its own test because m_retryTimer is null when no retry is pending, so the
    // comparison alone would accept it. The other callbacks test for 0 for the same reason.
    if (handle == nullptr || handle != m_retryTimer) return;
    // Cleared before StartQuery, which may fail at once and store a new retry timer through
    // ReportError; clearing it afterwards would lose that handle.
    m_retryTimer = nullptr;
    StartQuery();
}

void CVersionServer::OnConnected(void*, uint32_t id) {
    AssumeFrameworkLockHeld();
    if (id == 0 || id != m_connection) return;
    SendRequest();
}

void CVersionServer::SendRequest() {
    using CMessage = CVersionServerMessage;
    CMessage& message = CMessage::GetInstance();
    message.Clear();
    message.m_messageType.m_messageType = CMessage::mtVersionRequest;
    message.m_messageType.SetPresent(true);
    CMessage::CVersionInfo& info = message.m_versionInfo;
    info.SetPresent(true);
    const CTav::CSystem& system = *CTav::GetSystem();
    const CTav::CApplicationInfo& application = system.GetApplicationInfo();
    uint32_t major = 0, minor = 0, build = 0;
    system.GetVersion(major, minor, build);
    info.m_applicationName = platform::text::UpperCase(application.m_name);
    info.m_specifier = platform::text::UpperCase(application.m_instanceText);
    info.m_hostname = platform::text::UpperCase(application.m_computerName);
    info.m_majorVersion = static_cast<int32_t>(major);
    info.m_minorVersion = static_cast<int32_t>(minor);
    info.m_buildVersion = static_cast<int32_t>(build);
    info.m_frameworkVersion = kFrameworkVersion;
    info.m_appLanguage = "C++";
    info.m_osType = sizeof(void*) == 8 ? "x64" : "Win32";
    info.m_osSpecificInfo = "";
    info.m_appSpecificInfo = CTav::GetOptions().m_versionRequestText;

    // Send is reached only if Encode succeeds. The data starts behind the message's own header
    // because the link puts its own length in front of each message.
    const bool sent =
        message.Encode() &&
        m_link->Send(m_connection, CMessage::GetEncodeBuffer() + message.GetHeaderSize(), message.GetEncodedSize());
    if (!sent) {
        DropConnection();
        ReportError("Unable to send message to versionserver");
    }
}

void CVersionServer::OnConnectError(void*, uint32_t id, const char* text, uint32_t,
                                    const Connections::CConnectionError* error) {
    AssumeFrameworkLockHeld();
    if (id == 0 || id != m_connection) return;
    m_connection = 0;
    m_link = nullptr;
    std::string reason;
    if (error != nullptr) reason = error->GetText();
    if (reason.empty() && text != nullptr) reason = text;
    ReportError("Could not connect to versionserver [%s]", reason.c_str());
}

// A close that gets past the id test came before the answer, since OnMessage drops the connection,
// and with it the id, as soon as an answer arrives.
void CVersionServer::OnClosed(void*, uint32_t id, const char*, uint32_t, const Connections::CConnectionError*) {
    AssumeFrameworkLockHeld();
    if (id == 0 || id != m_connection) return;
    m_connection = 0;
    m_link = nullptr;
    ReportError("Connection was closed before a response was received");
}

void CVersionServer::OnSendBufferNotification(void*, uint32_t, uint32_t, uint32_t) {}

void CVersionServer::OnMessage(void*, uint32_t id, const uint8_t* data, uint32_t length) {
    AssumeFrameworkLockHeld();
    if (id == 0 || id != m_connection) return;
    // One connection carries one request and its answer.
    DropConnection();
    CVersionServerMessage& message = CVersionServerMessage::GetInstance();
    if (!message.Decode(data, length)) {
        ReportError("Versionserver responded with an invalid message type");
        return;
    }
    if (!message.m_versionResponse.IsPresent()) {
        ReportError("Versionserver response misses versionresponse ie");
        return;
    }
    // Stored before the event is set, because the released waiter reads it. m_bResponseReceived
    // lets only the first verdict signal; it also ends the retries in ReportError.
    m_response = message.m_versionResponse.m_response.GetRaw();
    if (!m_bResponseReceived) {
        m_bResponseReceived = true;
        m_responseEvent.Set();
    }
    ReportResponse(m_response);
}

void CVersionServer::ReportError(const char* format, ...) {
    va_list args;
    va_start(args, format);
    const std::string text = platform::text::FormatV(format, args);
    va_end(args);
    Tav::Ng::LogTrace::CLogTraceFacade::GetInstance().Log(text);
    // A callback may add a query for the next attempt.
    std::list<TQuery> told;
    // Queries added by a callback land in the emptied member list and wait for the next outcome;
    // without the swap this loop could reach them too and report the old failure.
    told.swap(m_pendingQueries);
    for (const TQuery& query : told) query.callback->OnQueryFailed(&query, query.userValue, text);
    // Once a verdict has been received, a failed attempt is not repeated by itself; it takes
    // another Start.
    if (!m_bResponseReceived) {
        if (m_retryTimer != nullptr) m_timers.StopTimer(m_retryTimer);
        m_timers.StartOneShotTimer(kRetryIntervalMs, this, 0, m_retryTimer);
    }
}

void CVersionServer::ReportResponse(int32_t response) {
    std::list<TQuery> told;
    told.swap(m_pendingQueries);
    for (const TQuery& query : told) query.callback->OnQueryResult(&query, query.userValue, response);
}

void CVersionServer::PostStatus(uint32_t statusType) {
    Startup::CModuleHooks::GetInstance().StatusPoster().PostStatusMessage(statusType, kStatusCode, kComputerNameField,
                                                                          CTav::GetSystem()->GetComputerName());
}

void CVersionServer::WaitForResponse(int32_t& response) {
    {
        // The block releases the lock before the wait. OnMessage runs with that lock held, so
        // waiting inside it would keep the verdict from ever arriving.
        Synchronization::CFrameworkLock lock;
        PostStatus(2);  // Error: waiting for the version server
    }
    // A verdict that came before this call is not missed: the event stays set until a wait takes
    // it.
    m_responseEvent.Wait(platform::kInfinite);
    Synchronization::CFrameworkLock lock;
    // Read under the lock, this is the latest stored verdict, which may be newer than the one that
    // set the event.
    response = m_response;
    if (response >= 3 && response <= 5) PostStatus(1);  // Ok
}

}  // namespace Tav::Ng::VersionServer::_Private
