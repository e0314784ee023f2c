#include "framework/management/ConfigurationServerConnection.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstdlib>

#include "framework/connections/tcp/AsyncTcp64Frames.h"
#include "framework/core/sync/Synchronization.h"
#include "platform/text/Format.h"

namespace Tav::Ng::Configuration {

using Connections::CAsyncTcp64;
using Connections::CConnectionError;
using Synchronization::CFrameworkLock;
using M = CManagementServiceMessage;

namespace {

constexpr uint32_t kFramed = CAsyncTcp64::ctSyncSocket;

std::string Trim(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    const size_t last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

bool ParsePort(const std::string& text, bool zeroAllowed, uint16_t& port) {
    if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos) return false;
    const unsigned long value = std::strtoul(text.c_str(), nullptr, 10);
    if (value > 65535 || (value == 0 && !zeroAllowed)) return false;
    port = static_cast<uint16_t>(value);
    return true;
}

bool InTable(uint16_t port) {
    for (uint16_t entry : CConfigurationServerConnection::kPortTable)
        if (entry == port) return true;
    return false;
}

}  // namespace

// ------------------------------------------------------------------ settings

bool CManagementSettings::FromParameters(CManagementSettings& settings, std::string& error) {
    settings = CManagementSettings();
    const std::string enabled = LowerCase(Trim(GetParameter("managementlink", "off")));
    if (enabled != "on" && enabled != "off") {
        error = "managementlink must be \"on\" or \"off\", not \"" + enabled + "\"";
        return false;
    }
    settings.enabled = enabled == "on";
    settings.bindAddress = Trim(GetParameter("managementbind", "127.0.0.1"));
    in_addr address{};
    if (inet_pton(AF_INET, settings.bindAddress.c_str(), &address) != 1) {
        error = "managementbind is no IPv4 address: \"" + settings.bindAddress + "\"";
        return false;
    }
    const std::string listen = GetParameter("managementlisten", "");
    size_t start = 0;
    while (start < listen.size()) {
        size_t end = listen.find(',', start);
        if (end == std::string::npos) end = listen.size();
        const std::string item = Trim(listen.substr(start, end - start));
        start = end + 1;
        if (item.empty()) continue;
        CListen entry;
        const size_t at = item.find('@');
        const std::string table = Trim(item.substr(0, at));
        if (!ParsePort(table, false, entry.tablePort) || !InTable(entry.tablePort)) {
            error = "managementlisten names no management port: \"" + item + "\"";
            return false;
        }
        entry.port = entry.tablePort;
        if (at != std::string::npos && !ParsePort(Trim(item.substr(at + 1)), true, entry.port)) {
            error = "managementlisten has a bad port: \"" + item + "\"";
            return false;
        }
        settings.listen.push_back(entry);
    }
    settings.upwardHost = Trim(GetParameter("managementhost", ""));
    const std::string upwardPort = Trim(GetParameter("managementport", "0"));
    if (!ParsePort(upwardPort, true, settings.upwardPort)) {
        error = "managementport is no port: \"" + upwardPort + "\"";
        return false;
    }
    settings.secret = GetParameter("managementsecret", "");
    settings.linkHost = Trim(GetParameter("managementlinkhost", ""));
    const std::string linkPort = Trim(GetParameter("managementlinkport", "16100"));
    if (!ParsePort(linkPort, false, settings.linkPort)) {
        error = "managementlinkport is no port: \"" + linkPort + "\"";
        return false;
    }
    return true;
}

// -------------------------------------------------------------------- roles

int32_t CConfigurationServerConnection::RoleOfPort(uint16_t tablePort) {
    switch (tablePort) {
        case 16103:
        case 20693:
            return 0;
        case 16100:
        case 20690:
        case 4503:
            return 1;
        case 16102:
        case 20692:
            return 2;
        case 16101:
        case 20691:
            return 3;
        default:
            return CManagementMsgHandler::kNoRole;
    }
}

int32_t CConfigurationServerConnection::UpwardConnectionRole(EConfigurationStoreKind kind) {
    switch (kind) {
        case cskMemoryInstance:
            return 2;
        case cskMemory:
        case cskDatabase:
            return 4;
        case cskRegistry:
            return 3;
        default:
            return CManagementMsgHandler::kNoRole;
    }
}

uint16_t CConfigurationServerConnection::UpwardPort(EConfigurationStoreKind kind) {
    switch (kind) {
        case cskMemoryInstance:
            return 16103;
        case cskMemory:
            return 16100;
        case cskRegistry:
            return 16102;
        case cskDatabase:
            return 16101;
        default:
            return 0;
    }
}

// ------------------------------------------------------------ the object

CConfigurationServerConnection& CConfigurationServerConnection::GetInstance() {
    static CConfigurationServerConnection instance(CConfigurationStore::GetInstance(), CPushService::GetInstance(),
                                                   CNetworkStorage::GetInstance());
    return instance;
}

CConfigurationServerConnection::CConfigurationServerConnection(CConfigurationStore& store, CPushService& pushService,
                                                               CNetworkStorage& networkStorage)
    : m_handler(*this, store, pushService, networkStorage) {}

CConfigurationServerConnection::~CConfigurationServerConnection() { Stop(); }

void CConfigurationServerConnection::SetSettings(const CManagementSettings& settings) {
    CFrameworkLock lock;
    m_settings = settings;
    m_settingsGiven = true;
}

void CConfigurationServerConnection::SetAuthentication(std::unique_ptr<IPeerAuthentication> authentication) {
    CFrameworkLock lock;
    m_authentication = std::move(authentication);
}

bool CConfigurationServerConnection::IsRunning() const {
    CFrameworkLock lock;
    return m_running;
}

uint16_t CConfigurationServerConnection::GetListenPort(uint16_t tablePort) const {
    CFrameworkLock lock;
    const auto found = m_boundPorts.find(tablePort);
    return found == m_boundPorts.end() ? 0 : found->second;
}

bool CConfigurationServerConnection::IsUpwardConnected() const {
    CFrameworkLock lock;
    const auto found = m_peers.find(m_upward);
    return m_upward != 0 && found != m_peers.end() && found->second.authenticated;
}

size_t CConfigurationServerConnection::GetPendingCount() const {
    CFrameworkLock lock;
    return static_cast<size_t>(std::count_if(m_peers.begin(), m_peers.end(), [](const auto& entry) {
        return entry.second.kind == EPeer::eInbound && !entry.second.authenticated;
    }));
}

bool CConfigurationServerConnection::Start() {
    CFrameworkLock lock;
    if (m_running) return true;
    if (!m_settingsGiven) {
        std::string error;
        if (!CManagementSettings::FromParameters(m_settings, error)) {
            LogFormat("CConfigurationServerConnection::Start - %s", error.c_str());
            return false;
        }
    }
    if (!m_settings.enabled) return true;  // switched off: nothing listens, nothing connects
    if (!m_authentication) {
        if (m_settings.secret.empty()) {
            LogFormat(
                "CConfigurationServerConnection::Start - no way to check management peers: set "
                "\"managementsecret\"; the management connection stays off");
            return false;
        }
        m_authentication = std::make_unique<CSharedSecretAuthentication>(m_settings.secret);
    }
    m_engine = std::make_unique<CAsyncTcp64>();
    CConnectionError error;
    if (!m_engine->Init(Synchronization::CSynchronization::GetFrameworkMutex(), 0, 2, false, false, &error)) {
        LogFormat("CConfigurationServerConnection::Start - the TCP engine did not start: %s", error.GetText().c_str());
        m_engine.reset();
        return false;
    }
    m_running = true;
    m_stopping = false;
    if (!Listen()) {
        Stop();
        return false;
    }
    if (!m_settings.upwardHost.empty()) ConnectUpwards();
    return true;
}

bool CConfigurationServerConnection::Listen() {
    in_addr bind{};
    inet_pton(AF_INET, m_settings.bindAddress.c_str(), &bind);
    const uint32_t bindAddress = bind.s_addr;
    for (const CManagementSettings::CListen& entry : m_settings.listen) {
        uint32_t id = 0;
        uint16_t bound = 0;
        CConnectionError error;
        if (!m_engine->Listen(this, this, entry.port, id, kFramed, false, &bindAddress, &bound, &error)) {
            LogFormat("CConfigurationServerConnection - cannot listen on %s:%u: %s", m_settings.bindAddress.c_str(),
                      static_cast<unsigned>(entry.port), error.GetText().c_str());
            return false;
        }
        m_engine->SetMaxPayload(id, kHandshakeFrameLimit);
        m_listeners[id] = entry.tablePort;
        m_boundPorts[entry.tablePort] = bound;
    }
    return true;
}

void CConfigurationServerConnection::ShutdownEngine() NO_THREAD_SAFETY_ANALYSIS {
    if (!m_engine) return;
    m_engine->Shutdown();
    // The engine closes its connections under the framework lock.
    platform::RecursiveMutex* mutex = Synchronization::CSynchronization::GetFrameworkMutex();
    const unsigned depth = mutex->Depth();
    for (unsigned i = 0; i < depth; ++i) mutex->Unlock();
    m_engine->WaitForShutdown();
    for (unsigned i = 0; i < depth; ++i) mutex->Lock();
    m_engine.reset();
}

void CConfigurationServerConnection::Stop() {
    CFrameworkLock lock;
    if (!m_running) return;
    m_stopping = true;
    ITimerService* timers = Timers();
    timers->Stop(this, kUpwardTimer);
    timers->Stop(this, kLinkTimer);
    for (const auto& [id, peer] : m_peers) {
        if (!peer.authenticated) timers->Stop(this, kHandshakeTimer | id);
        if (peer.authenticated && peer.kind != EPeer::eLink) m_handler.OnClosed(id, "stopped");
        m_engine->CloseConnectionImmediate(id, nullptr);
    }
    m_peers.clear();
    for (const auto& [id, tablePort] : m_listeners) m_engine->StopListen(id, nullptr);
    m_listeners.clear();
    m_boundPorts.clear();
    m_upward = 0;
    m_link = 0;
    // Values not written yet go without an answer.
    m_requests.clear();
    ShutdownEngine();
    m_running = false;
}

// -------------------------------------------------------------- the timers

void CConfigurationServerConnection::ArmTimer(uintptr_t id) {
    if (m_stopping) return;
    Timers()->StartOneShot(this, id, kReconnectMs);
}

void CConfigurationServerConnection::OnTimer(uintptr_t id) {
    CFrameworkLock lock;
    if (!m_running || m_stopping) return;
    if ((id & kHandshakeTimer) != 0) {
        HandshakeExpired(static_cast<uint32_t>(id & ~kHandshakeTimer));
        return;
    }
    if (id == kUpwardTimer && m_upward == 0) ConnectUpwards();
    if (id == kLinkTimer && m_link == 0 && !m_requests.empty()) ConnectLink();
}

// -------------------------------------------------------------- connections

void CConfigurationServerConnection::ConnectUpwards() {
    const EConfigurationStoreKind kind = FrameworkStoreKind();
    uint16_t port = m_settings.upwardPort != 0 ? m_settings.upwardPort : UpwardPort(kind);
    if (UpwardPort(kind) == 0 || port == 0) return;  // this kind has no management service above it
    uint32_t id = 0;
    CConnectionError error;
    if (!m_engine->Connect(this, this, m_settings.upwardHost, port, id, kFramed, false, nullptr, &error)) {
        LogFormat("CConfigurationServerConnection - connecting to %s:%u failed: %s", m_settings.upwardHost.c_str(),
                  static_cast<unsigned>(port), error.GetText().c_str());
        ArmTimer(kUpwardTimer);
        return;
    }
    m_upward = id;
    CPeer& peer = m_peers[id];
    peer.kind = EPeer::eUpward;
    peer.role = UpwardConnectionRole(kind);
}

void CConfigurationServerConnection::OnAccepted(void*, uint32_t listenId, uint32_t id) {
    const auto listener = m_listeners.find(listenId);
    if (m_stopping || listener == m_listeners.end()) return;  // not attached: the engine closes it
    if (GetPendingCount() >= kMaxPendingPeers) {
        LogFormat(
            "CConfigurationServerConnection - %zu management peers are still to prove themselves; the "
            "connection from %s is refused",
            kMaxPendingPeers, m_engine->GetRemoteAddressText(id).c_str());
        return;
    }
    if (!m_engine->AttachClient(id, this, this, nullptr)) return;
    CPeer& peer = m_peers[id];
    peer.kind = EPeer::eInbound;
    peer.role = RoleOfPort(listener->second);
    peer.address = m_engine->GetRemoteAddressText(id);
    BeginAuthentication(id, peer);
}

void CConfigurationServerConnection::OnConnected(void*, uint32_t id) {
    const auto found = m_peers.find(id);
    if (found == m_peers.end()) return;
    CPeer& peer = found->second;
    peer.address = m_engine->GetRemoteAddressText(id);
    if (peer.kind == EPeer::eUpward) PostStatus(kConnectionStatus, 1, "Connection Ok");
    BeginAuthentication(id, peer);
}

void CConfigurationServerConnection::BeginAuthentication(uint32_t id, CPeer& peer) {
    m_engine->SetMaxPayload(id, kHandshakeFrameLimit);
    Timers()->StartOneShot(this, kHandshakeTimer | id, kHandshakeDeadlineMs);
    peer.session = m_authentication->NewSession(peer.kind != EPeer::eInbound);
    for (const auto& frame : peer.session->Begin()) SendRaw(id, frame);
}

void CConfigurationServerConnection::SendRaw(uint32_t id, const std::vector<uint8_t>& frame) {
    m_engine->Send(id, frame.data(), static_cast<uint32_t>(frame.size()), nullptr, nullptr);
}

void CConfigurationServerConnection::Authenticated(uint32_t id, CPeer& peer) {
    peer.authenticated = true;
    peer.session.reset();
    Timers()->Stop(this, kHandshakeTimer | id);
    m_engine->SetMaxPayload(id, Connections::Frames::kMaxPayload);
    switch (peer.kind) {
        case EPeer::eInbound:
            m_handler.OnAccepted(id, peer.address, peer.address, peer.role);
            break;
        case EPeer::eUpward:
            m_handler.OnConnected(id, peer.address, peer.address, peer.role);
            break;
        case EPeer::eLink:
            SendLinkRequests(id);
            break;
    }
}

void CConfigurationServerConnection::OnMessage(void*, uint32_t id, const uint8_t* data, uint32_t length) {
    const auto found = m_peers.find(id);
    if (found == m_peers.end()) return;
    CPeer& peer = found->second;
    if (peer.authenticated) {
        // The management service sends nothing back on the link.
        if (peer.kind != EPeer::eLink) m_handler.OnMessage(data, length, id);
        return;
    }
    std::vector<std::vector<uint8_t>> answer;
    const IPeerAuthenticationSession::EResult result =
        peer.session ? peer.session->OnFrame(data, length, answer) : IPeerAuthenticationSession::eFailed;
    for (const auto& frame : answer) SendRaw(id, frame);
    if (result == IPeerAuthenticationSession::eAuthenticated) {
        Authenticated(id, peer);
    } else if (result == IPeerAuthenticationSession::eFailed) {
        LogFormat("CConfigurationServerConnection - the management peer %s failed to prove itself; closed",
                  peer.address.c_str());
        m_engine->CloseConnection(id, nullptr);
    }
}

void CConfigurationServerConnection::HandshakeExpired(uint32_t id) {
    const auto found = m_peers.find(id);
    if (found == m_peers.end() || found->second.authenticated) return;
    LogFormat("CConfigurationServerConnection - the management peer %s did not prove itself within %u ms; closed",
              found->second.address.c_str(), kHandshakeDeadlineMs);
    m_engine->CloseConnection(id, nullptr);
}

void CConfigurationServerConnection::OnConnectError(void*, uint32_t id, const char*, uint32_t,
                                                    const CConnectionError* error) {
    const std::string text = error ? error->GetText() : "";
    Timers()->Stop(this, kHandshakeTimer | id);
    m_peers.erase(id);
    if (id == m_upward) {
        m_upward = 0;
        PostStatus(kConnectionStatus, 2, "Connection Error");
        ArmTimer(kUpwardTimer);
    } else if (id == m_link) {
        m_link = 0;
        LinkLost(text);
    }
}

void CConfigurationServerConnection::OnClosed(void*, uint32_t id, const char*, uint32_t,
                                              const CConnectionError* error) {
    const auto found = m_peers.find(id);
    if (found == m_peers.end()) return;
    const bool authenticated = found->second.authenticated;
    const EPeer kind = found->second.kind;
    if (!authenticated) Timers()->Stop(this, kHandshakeTimer | id);
    m_peers.erase(found);
    const std::string text = error ? error->GetText() : "";
    if (authenticated && kind != EPeer::eLink) m_handler.OnClosed(id, text);
    if (id == m_upward) {
        m_upward = 0;
        PostStatus(kConnectionStatus, 2, "Connection Closed");
        ArmTimer(kUpwardTimer);
    } else if (id == m_link) {
        m_link = 0;
        if (!m_requests.empty()) LinkLost(text);
    }
}

// ------------------------------------------------------------ the link

void CConfigurationServerConnection::QueueValueOnManagementService(const std::string& key, const std::string& valueName,
                                                                   const CConfigurationValue& value,
                                                                   IManagementValueResult* callback, void* context) {
    CFrameworkLock lock;
    if (!m_running || m_stopping) {
        if (callback) callback->OnResult(context, false, "The management link is off");
        return;
    }
    m_requests.push_back(CLinkRequest{key, valueName, value, callback, context, 0});
    if (m_running && !m_stopping && m_link == 0) ConnectLink();
}

void CConfigurationServerConnection::FailLinkRequests(const std::string& text) {
    while (!m_requests.empty()) {
        const CLinkRequest request = m_requests.front();
        m_requests.pop_front();
        if (request.callback) request.callback->OnResult(request.context, false, text);
    }
}

void CConfigurationServerConnection::ConnectLink() {
    if (m_settings.linkHost.empty()) {
        FailLinkRequests("No management service host configured (managementlinkhost)");
        return;
    }
    uint32_t id = 0;
    CConnectionError error;
    if (!m_engine->Connect(this, this, m_settings.linkHost, m_settings.linkPort, id, kFramed, false, nullptr, &error)) {
        FailLinkRequests(platform::text::Format("Connection to ManagementService on %s:%u failed with error %s",
                                                m_settings.linkHost.c_str(), static_cast<unsigned>(m_settings.linkPort),
                                                error.GetText().c_str()));
        return;
    }
    m_link = id;
    m_peers[id].kind = EPeer::eLink;
}

// A connection of the link ended before its values were written: each value
// counts one failure and is given up after kLinkTries; the rest is tried
// again after the reconnect interval.
void CConfigurationServerConnection::LinkLost(const std::string& text) {
    for (auto request = m_requests.begin(); request != m_requests.end();) {
        if (++request->failures >= kLinkTries) {
            const std::string message =
                platform::text::Format("No connection possible to %s after %u tries.Error = %s",
                                       m_settings.linkHost.c_str(), static_cast<unsigned>(kLinkTries), text.c_str());
            IManagementValueResult* callback = request->callback;
            void* context = request->context;
            request = m_requests.erase(request);
            if (callback) callback->OnResult(context, false, message);
        } else {
            ++request;
        }
    }
    if (!m_requests.empty()) ArmTimer(kLinkTimer);
}

void CConfigurationServerConnection::SendLinkRequests(uint32_t connection) {
    CManagementServiceMessage& message = m_linkMessage;
    message.Clear();
    message.SetType(M::eMT_CONFIGURATION);
    message.SetVersion(M::kCurrentVersion);
    size_t added = 0;
    for (const CLinkRequest& request : m_requests) {
        if (request.value.GetType() == CConfigurationValue::vtInteger) {
            message.AddInt(M::eO_INSERT, request.key, request.valueName, request.value.GetInteger());
            ++added;
        } else if (request.value.GetType() == CConfigurationValue::vtString) {
            message.AddString(M::eO_INSERT, request.key, request.valueName, request.value.GetText(),
                              request.value.IsEncrypted(), request.value.IsEncrypted());
            ++added;
        }
    }
    bool sent = false;
    if (added > 0 && message.Encode()) {
        sent = m_engine->Send(connection, M::GetEncodeBuffer() + message.GetHeaderSize(), message.GetEncodedSize(),
                              nullptr, nullptr);
    }
    message.Clear();
    if (sent || added == 0) {
        while (!m_requests.empty()) {
            const CLinkRequest request = m_requests.front();
            m_requests.pop_front();
            if (request.callback) request.callback->OnResult(request.context, sent, sent ? "" : "Nothing to write");
        }
    }
    m_engine->CloseConnection(connection, nullptr);
}

// ------------------------------------------------------- the handler's sends

bool CConfigurationServerConnection::SendFrame(uint32_t connection, const uint8_t* data, uint32_t length) {
    const auto found = m_peers.find(connection);
    // Nothing goes to a peer that has not proved itself.
    if (!m_engine || found == m_peers.end() || !found->second.authenticated) return false;
    return m_engine->Send(connection, data, length, nullptr, nullptr);
}

void CConfigurationServerConnection::Convert(const CAnnouncement& announcement) {
    m_announce.Clear();
    m_announce.SetType(static_cast<M::EMessageType>(announcement.messageType));
    for (const CRegisterEntry& entry : announcement.elements)
        m_announce.AddRegister(entry.key, entry.valueName, entry.unregister);
}

bool CConfigurationServerConnection::SendUpwards(const CAnnouncement& message) {
    CFrameworkLock lock;
    if (!m_running) return false;
    Convert(message);
    const bool sent = m_handler.SendUpwards(m_announce);
    m_announce.Clear();
    return sent;
}

bool CConfigurationServerConnection::SendDownwards(const CAnnouncement& message) {
    CFrameworkLock lock;
    if (!m_running) return false;
    Convert(message);
    const bool sent = m_handler.SendDownwards(m_announce);
    m_announce.Clear();
    return sent;
}

bool CConfigurationServerConnection::SendTo(uintptr_t connection, const CAnnouncement& message) {
    CFrameworkLock lock;
    if (!m_running) return false;
    Convert(message);
    m_handler.SendTo(m_announce, static_cast<uint32_t>(connection));
    m_announce.Clear();
    return true;
}

}  // namespace Tav::Ng::Configuration
