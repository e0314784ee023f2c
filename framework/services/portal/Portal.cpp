#include "framework/services/portal/Portal.h"

#include <algorithm>
#include <random>

#include "framework/configuration/ConfigurationStore.h"
#include "framework/configuration/ConfigurationValue.h"
#include "framework/connections/SystemReferences.h"
#include "framework/connections/tcp/AsyncTcp64Frames.h"
#include "framework/connections/tcp/ConnectionError.h"
#include "framework/connections/tcp/Tcp.h"
#include "framework/core/logtrace/LogTrace.h"
#include "framework/core/timers/TimersImplementation.h"
#include "framework/messaging/IEHash.h"
#include "framework/services/portal/PortalSignaling.h"
#include "platform/text/Case.h"

namespace Tav::Ng::PortalV2::_Private {

namespace {

using Msg = CPortalMsg;
constexpr uint32_t kDistributionChangeCode = 1388;

void Log(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Log(const char* format, ...) {
    va_list args;
    va_start(args, format);
    LogTrace::CLogTraceFacade::GetInstance().LogFormatV(format, args);
    va_end(args);
}

CSignalingImplementation& Signaling() { return CSignalingImplementation::GetInstance(); }

int32_t ReadInteger(Configuration::CConfigurationStore& store, std::string key, const std::string& name,
                    int32_t fallback) {
    store.MakeAbsoluteKey(key, Configuration::CConfigurationStore::kScopeSystem);
    Configuration::CConfigurationValue value;
    if (!store.GetValue(key, name, value) || value.GetType() != Configuration::CConfigurationValue::vtInteger)
        return fallback;
    return value.GetInteger();
}

std::string DistributionSizeKey(const std::string& application) {
    return "\\applications\\" + application + "\\system\\Distribution";
}

}  // namespace

// ------------------------------------------------------------------ helpers

std::string AddressWithoutPort(const std::string& address) {
    const size_t colon = address.find(':');
    if (colon == std::string::npos || address.find(':', colon + 1) != std::string::npos) return address;
    return address.substr(0, colon);
}

std::string TimeText(std::time_t when) {
    std::tm local{};
    localtime_r(&when, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

CPortalMsg& OutgoingMessage() {
    static CPortalMsg message;
    return message;
}

CPortalMsg& IncomingMessage() {
    static CPortalMsg message;
    return message;
}

// ------------------------------------------------------------------ CSession

CSession::CSession(bool here, uint64_t sessionId, TSessionStatistics& statistics)
    : handle(CTav::AddSystemReference(this)),
      createdHere(here),
      id(sessionId),
      created(std::time(nullptr)),
      createdText(TimeText(created)),
      m_statistics(statistics) {
    if (createdHere) {
        ++m_statistics.clientNow;
        m_statistics.peakClient = std::max(m_statistics.peakClient, m_statistics.clientNow);
    } else {
        ++m_statistics.serverNow;
        m_statistics.peakServer = std::max(m_statistics.peakServer, m_statistics.serverNow);
    }
}

CSession::~CSession() {
    if (createdHere) {
        --m_statistics.clientNow;
        ++m_statistics.clientEnded;
    } else {
        --m_statistics.serverNow;
        ++m_statistics.serverEnded;
    }
    CTav::DestroySystemReference(handle);
}

// ------------------------------------------------------------------ CInstance

CInstance::CInstance(CPortal& portal, std::unique_ptr<Connection::CBase> link, std::string remoteAddress, uint16_t port,
                     bool localUp)
    : m_remoteAddress(std::move(remoteAddress)),
      m_port(port),
      m_createdText(TimeText(std::time(nullptr))),
      m_localUp(localUp),
      m_portal(portal),
      m_link(std::move(link)),
      m_linkId(m_link ? m_link->Link() : 0) {}

CInstance::~CInstance() {
    m_link.reset();
    for (auto* map : {&m_clientSessions, &m_serverSessions}) {
        for (auto& [id, session] : *map) delete session;
        map->clear();
    }
}

void CInstance::PostDistributionChange(const char* text) {
    CStatusMessage status(static_cast<int32_t>(kDistributionChangeCode), stUnattended);
    if (m_identified) {
        status.AddStringField(1498, m_peer.computerName.c_str());
        status.AddStringField(1559, m_peer.name.c_str());
        status.AddStringField(1045, m_peer.instance.c_str());
    } else {
        status.AddStringField(1003, m_remoteAddress.c_str());
    }
    status.AddStringField(1043, text);
    CStatusMessageInterface::PostStatusMessage(status, nullptr, 0, -1, 0, 1);
}

void CInstance::SendIdentification(const std::string& portalName) {
    const CServices& services = m_portal.m_services;
    const int32_t number = ReadInteger(services.store, "Distribution", "Distribution", 0);
    const int32_t priority = ReadInteger(services.store, "Distribution", "Priority", 0);
    const int32_t size =
        ReadInteger(services.store, DistributionSizeKey(services.identity.application), "DistributionSize", 1);

    const bool oldPeer = m_identified && m_peerGeneration < 4;
    if (m_lastDistributionSize != -1 && m_lastDistributionSize != size) {
        if (oldPeer) {
            PostDistributionChange(
                "The distributionsize changed, the other party does not support this and needs to be restarted");
        } else if (!m_identified) {
            PostDistributionChange(
                "The distributionsize changed, the other party might not support this and needs to be restarted");
        }
    }
    if (m_lastDistribution != -1 && m_lastDistribution != number) {
        if (oldPeer) {
            PostDistributionChange(
                "The distributionnumber changed, the other party does not support this and needs to be restarted");
        } else if (!m_identified) {
            PostDistributionChange(
                "The distributionnumber changed, the other party might not support this and needs to be restarted");
        }
    }
    m_lastDistributionSize = size;
    m_lastDistribution = number;

    if (!((m_identified && m_peerGeneration > 3) || number < size)) return;
    Msg& out = OutgoingMessage();
    out.Clear();
    out.m_messageType.m_value = Msg::CIEMessageType::Identification;
    out.m_messageType.SetPresent(true);
    Msg::CIEProcessInfo& info = out.m_processInfo;
    info.m_name = services.identity.application;
    info.m_instanceNumber = services.identity.instanceNumber;
    info.m_distribution = number;
    info.m_version = services.identity.version;
    info.m_distributionSize = size;
    info.m_instanceString = services.identity.instanceText;
    info.m_computerName = services.identity.computerName;
    info.m_priority = priority;
    info.SetPresent(true);
    if (!portalName.empty()) {
        out.m_instanceSpecifier.m_text = portalName;
        out.m_instanceSpecifier.SetPresent(true);
    }
    if (m_localUp) {
        out.m_state.m_value = Msg::CIEState::Up;
        out.m_state.SetPresent(true);
    }
    Send();
}

void CInstance::Send() {
    Msg& out = OutgoingMessage();
    out.m_portalVersion.m_version = Msg::kPortalVersion;
    out.m_portalVersion.m_language = Msg::CIEPortalVersion::Cpp;
    out.m_portalVersion.SetPresent(true);
    if (!out.Encode()) {
        Log("CInstance::Send{%s} - the message could not be encoded", m_remoteAddress.c_str());
        return;
    }
    if (m_link == nullptr) return;
    m_link->Send(Msg::GetEncodeBuffer() + out.GetHeaderSize(), out.GetEncodedSize());
}

void CInstance::SendState(Msg::CIEState::EState state) {
    Msg& out = OutgoingMessage();
    out.Clear();
    out.m_messageType.m_value = Msg::CIEMessageType::StateChange;
    out.m_messageType.SetPresent(true);
    out.m_state.m_value = state;
    out.m_state.SetPresent(true);
    Send();
}

void CInstance::OnIdentification(const Msg& message) {
    m_identified = true;
    const Msg::CIEProcessInfo& info = message.m_processInfo;
    m_peer.computerName = info.m_computerName.Get();
    m_peer.name = info.m_name.Get();
    m_peer.version = info.m_version.Get();
    m_peer.instance =
        info.m_instanceString.Get().empty() ? std::to_string(info.m_instanceNumber.Get()) : info.m_instanceString.Get();
    m_peer.instanceNumber = info.m_instanceNumber;
    m_peer.priority = info.m_priority;
    m_peerDistribution = info.m_distribution;
    if (message.m_instanceSpecifier.IsPresent()) {
        m_specifier = message.m_instanceSpecifier.m_text.Get();
        m_specifierHash = Messaging::ComputeIEHash(platform::text::FoldCase(m_specifier).c_str());
    }
    if (m_distribution != nullptr) {
        if (!m_distribution->Contains(this)) m_distribution->Add(this);
        m_distribution->Recompute();
    }
    if (message.m_portalVersion.IsPresent()) m_peerGeneration = message.m_portalVersion.m_version;
    if (message.m_state.IsPresent() && message.m_state.m_value.GetRaw() == Msg::CIEState::Up) SetUp();
    Signaling().NotifyInstanceIdentified(m_linkId, m_peer.name, m_peer.instance);
}

void CInstance::OnStateChange(const Msg& message) {
    if (!message.m_state.IsPresent()) return;
    switch (message.m_state.m_value.GetRaw()) {
        case Msg::CIEState::Up:
            SetUp();
            break;
        case Msg::CIEState::Down:
        case Msg::CIEState::RequestDown:
            SetDown();
            break;
        default:
            break;
    }
}

void CInstance::SetUp() {
    if (!m_identified || m_up) return;
    m_up = true;
    m_portal.AddUpInstance(this);
    if (m_distribution != nullptr) m_distribution->OnInstanceUp();
}

void CInstance::SetDown() {
    if (!m_up) return;
    if (m_peerGeneration < 3 && m_link != nullptr) SendState(Msg::CIEState::AckDown);
    m_portal.RemoveUpInstance(this);
    m_up = false;
    if (m_distribution != nullptr) m_distribution->OnInstanceDown();
}

void CInstance::OnClosed() {
    m_link.reset();
    // The callbacks may not start or close sessions of this instance, so the
    // maps are taken first and walked afterwards.
    std::map<uint64_t, CSession*> client;
    client.swap(m_clientSessions);
    for (auto& [id, session] : client) {
        session->instance = nullptr;
        if (session->callback != nullptr)
            session->callback->OnSessionFailed(session->handle, session->userValue, "Connection closed");
        delete session;
    }
    std::map<uint64_t, CSession*> server;
    server.swap(m_serverSessions);
    for (auto& [id, session] : server) {
        session->instance = nullptr;
        if (session->callback != nullptr) {
            session->callback->OnSessionFailed(session->handle, session->userValue, "Connection closed");
            delete session;
        } else if (session->ownedByPortal) {
            delete session;
        }
    }
    SetDown();
    if (m_distribution != nullptr) {
        m_distribution->Remove(this);
        m_distribution = nullptr;
    }
}

void CInstance::GoDown() {
    if (!m_localUp) return;
    m_localUp = false;
    SendState(Msg::CIEState::Down);
}

void CInstance::SendStartSession(CSession& session, Messaging::CMessage* payload) {
    Msg& out = OutgoingMessage();
    out.Clear();
    out.m_messageType.m_value = Msg::CIEMessageType::MessageFromClient;
    out.m_messageType.SetPresent(true);
    out.m_messageTypeV2.m_value = Msg::CIEMessageTypeV2::StartSession;
    out.m_messageTypeV2.SetPresent(true);
    out.m_query.m_id = session.id;
    out.m_query.m_idCreatedBySender = true;
    out.m_query.SetPresent(true);
    if (payload != nullptr) {
        out.m_endPointMsg.m_data.SetFromMessage(*payload);
        session.savedPayload.assign(out.m_endPointMsg.m_data.GetData(),
                                    out.m_endPointMsg.m_data.GetData() + out.m_endPointMsg.m_data.GetLength());
    } else {
        out.m_endPointMsg.m_data.SetData(session.savedPayload.data(),
                                         static_cast<uint32_t>(session.savedPayload.size()));
    }
    out.m_endPointMsg.SetPresent(true);
    Send();
    m_clientSessions[session.id] = &session;
    session.instance = this;
    TSessionStatistics& statistics = m_portal.m_statistics;
    statistics.peakClient = std::max(statistics.peakClient, static_cast<uint32_t>(m_clientSessions.size()));
}

CSession* CInstance::FindSession(bool idCreatedBySender, uint64_t id) {
    std::map<uint64_t, CSession*>& map = idCreatedBySender ? m_serverSessions : m_clientSessions;
    const auto it = map.find(id);
    return it == map.end() ? nullptr : it->second;
}

// ------------------------------------------------------------------ CDistribution

CDistribution::CDistribution(CPortal& portal, uint32_t number)
    : m_cursor(static_cast<uint32_t>(std::random_device{}() % 10000)),
      m_createdText(TimeText(std::time(nullptr))),
      m_portal(portal),
      m_number(number) {}

CDistribution::~CDistribution() {
    // Runs from the portal's deletion and when an Identification moves the
    // last instance away (then empty); the framework lock is held.
    Synchronization::CFrameworkLock lock;
    for (CInstance* instance : m_instances) {
        instance->m_identified = false;
        instance->m_distribution = nullptr;
        m_portal.AddPending(instance);
    }
}

void CDistribution::Add(CInstance* instance) {
    m_instances.push_back(instance);
    Recompute();
}

void CDistribution::Remove(CInstance* instance) {
    m_instances.erase(std::remove(m_instances.begin(), m_instances.end(), instance), m_instances.end());
    Recompute();
}

bool CDistribution::Contains(const CInstance* instance) const {
    return std::find(m_instances.begin(), m_instances.end(), instance) != m_instances.end();
}

void CDistribution::Recompute() {
    m_iUpInstanceCountWithHighestPriority = 0;
    if (m_instances.empty()) return;
    std::stable_sort(m_instances.begin(), m_instances.end(),
                     [](CInstance* a, CInstance* b) REQUIRES(TAV_FRAMEWORK_MUTEX) {
                         if (a->m_up != b->m_up) return a->m_up;
                         return a->m_peer.priority > b->m_peer.priority;
                     });
    const CInstance* first = m_instances.front();
    if (!first->m_up) return;
    for (const CInstance* instance : m_instances) {
        if (!instance->m_up || instance->m_peer.priority != first->m_peer.priority) break;
        ++m_iUpInstanceCountWithHighestPriority;
    }
}

void CDistribution::OnInstanceUp() {
    Recompute();
    if (m_up) return;
    m_up = true;
    m_portal.EvaluateUp();
    Signaling().NotifyDistributionUp(m_portal.handle, m_number);
}

void CDistribution::OnInstanceDown() {
    Recompute();
    if (!m_up) return;
    for (const CInstance* instance : m_instances)
        if (instance->m_up) return;
    m_up = false;
    m_portal.EvaluateDown();
    Signaling().NotifyDistributionDown(m_portal.handle, m_number);
}

CInstance* CDistribution::SelectInstance() {
    const uint32_t count = static_cast<uint32_t>(m_instances.size());
    if (count < m_iUpInstanceCountWithHighestPriority) {
        Recompute();
        if (count < m_iUpInstanceCountWithHighestPriority) {
            m_iUpInstanceCountWithHighestPriority = count;
            Log("CDistribution::SelectInstance - m_iUpInstanceCountWithHighestPriority is now be set to %d",
                static_cast<int>(count));
        }
    }
    const uint32_t n = m_iUpInstanceCountWithHighestPriority;
    for (uint32_t attempt = 0; attempt < n; ++attempt) {
        CInstance* instance = m_instances[m_cursor % n];
        ++m_cursor;
        if (instance->HasLink() && instance->m_up) return instance;
    }
    return nullptr;
}

// ------------------------------------------------------------------ CNonConfiguredTcpServer

CNonConfiguredTcpServer::CNonConfiguredTcpServer(CPortal& portal, uint16_t port) : m_portal(portal), m_port(port) {}

CNonConfiguredTcpServer::~CNonConfiguredTcpServer() {
    Synchronization::CFrameworkLock lock;
    if (m_retryTimer != nullptr) m_portal.m_services.timers.StopTimer(m_retryTimer);
    for (const auto& [link, timer] : m_unidentified) m_portal.m_services.timers.StopTimer(timer);
    m_unidentified.clear();
    if (m_listenId != 0) m_portal.m_services.engine.StopListen(m_listenId, nullptr);
    for (uint32_t link : m_links) m_portal.m_services.engine.CloseConnectionImmediate(link, nullptr);
}

void CNonConfiguredTcpServer::Listen() {
    m_retryTimer = nullptr;
    Connections::CConnectionError error;
    uint32_t id = 0;
    if (m_portal.m_services.engine.Listen(this, nullptr, m_port, id, Connections::CAsyncTcp64::ctTavAsyncSocket, false,
                                          nullptr, nullptr, &error, 15, 10)) {
        m_listenId = id;
        // Every link starts held to an identification's size.
        m_portal.m_services.engine.SetMaxPayload(id, kIdentificationFrameLimit);
        return;
    }
    Log("CNonConfiguredTcpServer::Listen{%u} - listening failed, again in %u ms", m_port, kRetryMs);
    m_portal.m_services.timers.StartOneShotTimer(kRetryMs, this, 0, m_retryTimer);
}

void CNonConfiguredTcpServer::OnTimer(TimersV2::TimerHandle, uintptr_t userData) {
    Synchronization::CFrameworkLock lock;
    if (userData == 0) {
        Listen();
        return;
    }
    // A link's identification deadline.
    const uint32_t link = static_cast<uint32_t>(userData);
    const auto found = m_unidentified.find(link);
    if (found == m_unidentified.end()) return;
    m_unidentified.erase(found);
    Log("CNonConfiguredTcpServer{%u} - the peer of link %u did not identify itself within %u ms; closed", m_port, link,
        kIdentificationDeadlineMs);
    m_portal.m_services.engine.CloseConnection(link, nullptr);
}

void CNonConfiguredTcpServer::OnAccepted(void*, uint32_t, uint32_t id) {
    Synchronization::CFrameworkLock lock;
    Connections::CAsyncTcp64& engine = m_portal.m_services.engine;
    std::string address;
    engine.GetRemoteAddress(id, address, nullptr);
    const bool listed = m_portal.IsSessionPeer(address);
    if (!listed && m_unidentified.size() >= kMaxUnidentifiedLinks) {
        // Not attached: the engine closes it.
        Log("CNonConfiguredTcpServer{%u} - %zu peers are still to identify themselves; the link from %s is refused",
            m_port, kMaxUnidentifiedLinks, address.c_str());
        return;
    }
    if (listed) {
        engine.SetMaxPayload(id, Connections::Frames::kMaxPayload);
    } else {
        TimersV2::TimerHandle timer = nullptr;
        m_portal.m_services.timers.StartOneShotTimer(kIdentificationDeadlineMs, this, id, timer);
        m_unidentified[id] = timer;
    }
    CInstance* instance = m_portal.OnConnected(id, false);
    m_links.insert(id);
    engine.AttachClient(id, this, instance, nullptr);
}

void CNonConfiguredTcpServer::OnIdentified(uint32_t link) {
    if (!m_unidentified.count(link)) return;
    StopDeadline(link);
    m_portal.m_services.engine.SetMaxPayload(link, Connections::Frames::kMaxPayload);
}

void CNonConfiguredTcpServer::StopDeadline(uint32_t link) {
    const auto found = m_unidentified.find(link);
    if (found == m_unidentified.end()) return;
    m_portal.m_services.timers.StopTimer(found->second);
    m_unidentified.erase(found);
}

void CNonConfiguredTcpServer::OnClosed(void* context, uint32_t id, const char*, uint32_t,
                                       const Connections::CConnectionError*) {
    Synchronization::CFrameworkLock lock;
    m_links.erase(id);
    StopDeadline(id);
    if (context != nullptr) m_portal.OnClosed(static_cast<CInstance*>(context));
}

void CNonConfiguredTcpServer::OnSendBufferNotification(void*, uint32_t, uint32_t, uint32_t) {}

void CNonConfiguredTcpServer::OnMessage(void* context, uint32_t, const uint8_t* data, uint32_t length) {
    Synchronization::CFrameworkLock lock;
    if (context != nullptr) m_portal.OnMessage(static_cast<CInstance*>(context), data, length);
}

// ------------------------------------------------------------------ CConfiguration

CConfiguration::CConfiguration(CPortal& portal, std::string name) : m_portal(portal), m_name(std::move(name)) {}

CConfiguration::~CConfiguration() {
    if (m_registered) m_portal.m_services.connections.UnregisterUser(m_name, true, false, false);
}

void CConfiguration::Register() {
    m_portal.m_services.connections.RegisterUser(m_name, this);
    m_registered = true;
}

void CConfiguration::OnConnected(uint32_t connectionId, const std::string&, const std::string&, uint32_t, bool,
                                 void*& context) {
    Synchronization::CFrameworkLock lock;
    context = m_portal.OnConnected(connectionId, true);
}

void CConfiguration::OnClosed(void* context, uint32_t, const std::string&, const std::string&, uint32_t, bool) {
    Synchronization::CFrameworkLock lock;
    if (context != nullptr) m_portal.OnClosed(static_cast<CInstance*>(context));
}

void CConfiguration::OnMessage(void* context, uint32_t, const std::string&, const std::string&, uint32_t, bool,
                               const uint8_t* data, uint32_t length) {
    Synchronization::CFrameworkLock lock;
    if (context != nullptr) m_portal.OnMessage(static_cast<CInstance*>(context), data, length);
}

// ------------------------------------------------------------------ CPortal

CPortal::CPortal(const TPortalSettings& settings, const CServices& services)
    : handle(CTav::AddSystemReference(this)),
      m_name(settings.name),
      m_acceptorContext(settings.acceptorContext),
      m_acceptor(settings.acceptor),
      m_services(services),
      m_sessionPeers(settings.sessionPeers) {}

CPortal::~CPortal() {
    Synchronization::CFrameworkLock lock;
    m_configuration.reset();
    m_distributions.clear();
    m_pending.clear();
    m_upInstances.clear();
    m_instances.clear();
    m_servers.clear();
    CTav::DestroySystemReference(handle);
}

void CPortal::Open(const TPortalSettings& settings) {
    if (!settings.connectionName.empty()) {
        m_configuration = std::make_unique<CConfiguration>(*this, settings.connectionName);
        m_configuration->Register();
    }
    for (uint16_t port : settings.listenPorts) {
        m_servers.push_back(std::make_unique<CNonConfiguredTcpServer>(*this, port));
        m_servers.back()->Listen();
    }
}

CInstance* CPortal::OnConnected(uint32_t link, bool configured) {
    Connections::CAsyncTcp64& engine = m_services.engine;
    engine.SetConnectionType(link, Connections::CAsyncTcp64::ctTavAsyncSocket, nullptr);
    std::unique_ptr<Connection::CBase> sender;
    if (configured) {
        sender = std::make_unique<Connection::CConfigured>(link, &m_services.connections, &engine);
    } else {
        sender = std::make_unique<Connection::CNonConfigured>(link, &engine);
    }
    std::string address;
    engine.GetRemoteAddress(link, address, nullptr);
    uint16_t port = 0;
    engine.GetPort(link, port, nullptr);
    return AddInstance(std::move(sender), address, port);
}

CInstance* CPortal::AddInstance(std::unique_ptr<Connection::CBase> link, std::string remoteAddress, uint16_t port) {
    m_instances.push_back(
        std::make_unique<CInstance>(*this, std::move(link), std::move(remoteAddress), port, m_localUp));
    CInstance* instance = m_instances.back().get();
    instance->SendIdentification(m_name);
    m_pending.push_back(instance);
    return instance;
}

void CPortal::OnClosed(CInstance* instance) {
    if (instance->m_identified) {
        instance->OnClosed();
    }
    RemovePending(instance);
    RemoveUpInstance(instance);
    if (instance->m_distribution != nullptr) {
        instance->m_distribution->Remove(instance);
        instance->m_distribution = nullptr;
    }
    m_instances.remove_if([instance](const std::unique_ptr<CInstance>& owned) { return owned.get() == instance; });
}

void CPortal::OnMessage(CInstance* instance, const uint8_t* data, uint32_t length) {
    Msg& in = IncomingMessage();
    if (!in.DecodeRaw(data, length)) {
        Log("CPortal::OnMessage{%s} - a message of %u bytes did not decode, dropped", instance->m_remoteAddress.c_str(),
            length);
        return;
    }
    if (in.m_messageTypeV2.IsPresent()) {
        switch (in.m_messageTypeV2.m_value.GetRaw()) {
            case Msg::CIEMessageTypeV2::StartSession:
                OnSessionStart(instance, in);
                return;
            case Msg::CIEMessageTypeV2::StopSession:
                OnSessionEnd(instance, in, false);
                return;
            case Msg::CIEMessageTypeV2::FailSession:
                OnSessionEnd(instance, in, true);
                return;
            case Msg::CIEMessageTypeV2::SessionMessage:
                OnSessionMessage(instance, in);
                return;
            default:
                break;
        }
    }
    if (!in.m_messageType.IsPresent()) return;
    switch (in.m_messageType.m_value.GetRaw()) {
        case Msg::CIEMessageType::Identification:
            for (const auto& server : m_servers) server->OnIdentified(instance->LinkId());
            OnIdentification(instance, in);
            instance->OnIdentification(in);
            break;
        case Msg::CIEMessageType::StateChange:
            instance->OnStateChange(in);
            break;
        case Msg::CIEMessageType::MessageFromClient:
            OnFromClient(instance, in);
            break;
        case Msg::CIEMessageType::SessionFailedAtServer:
            OnFailedAtPeer(instance, in, true);
            break;
        case Msg::CIEMessageType::MessageFromServer:
            OnFromServer(instance, in);
            break;
        case Msg::CIEMessageType::NotificationForClient:
            OnSessionStart(instance, in);
            break;
        case Msg::CIEMessageType::SessionFailedAtClient:
            OnFailedAtPeer(instance, in, false);
            break;
        default:
            break;
    }
}

void CPortal::OnIdentification(CInstance* instance, const Msg& message) {
    m_distributionSize = message.m_processInfo.m_distributionSize;
    const uint32_t number = static_cast<uint32_t>(message.m_processInfo.m_distribution.Get());
    CDistribution* current = instance->m_distribution;
    if (current != nullptr && current->Number() != number) {
        current->Remove(instance);
        instance->m_distribution = nullptr;
        if (current->Instances().empty()) m_distributions.erase(current->Number());
    }
    std::unique_ptr<CDistribution>& found = m_distributions[number];
    if (!found) found = std::make_unique<CDistribution>(*this, number);
    if (instance->m_distribution == nullptr) {
        found->Add(instance);
        instance->m_distribution = found.get();
    }
    RemovePending(instance);
}

bool CPortal::IsSessionPeerAllowed(const CInstance& instance) const { return IsSessionPeer(instance.m_remoteAddress); }

bool CPortal::IsSessionPeer(const std::string& remoteAddress) const {
    const std::string address = AddressWithoutPort(remoteAddress);
    return std::find(m_sessionPeers.begin(), m_sessionPeers.end(), address) != m_sessionPeers.end();
}

void CPortal::OnSessionStart(CInstance* instance, const Msg& message) {
    if (!message.m_query.IsPresent()) return;
    const uint64_t id = message.m_query.m_id;
    const bool allowed = IsSessionPeerAllowed(*instance);
    if (!instance->m_localUp || !allowed) {
        if (!allowed)
            Log("CPortal::OnSessionStart{%s} - a session from a peer that is not allowed to start one refused",
                instance->m_remoteAddress.c_str());
        Msg& out = OutgoingMessage();
        out.Clear();
        out.m_messageType.m_value = Msg::CIEMessageType::SessionFailedAtServer;
        out.m_messageType.SetPresent(true);
        out.m_query.m_id = id;
        out.m_query.m_idCreatedBySender = false;
        out.m_query.SetPresent(true);
        out.m_reason.m_text = allowed ? "instance is down" : "session peer not allowed";
        out.m_reason.SetPresent(true);
        if (allowed) {
            out.m_state.m_value = Msg::CIEState::Down;
            out.m_state.SetPresent(true);
        }
        instance->Send();
        return;
    }
    std::map<uint64_t, CSession*>& sessions = instance->Sessions(false);
    if (sessions.count(id) != 0) {
        Log("CPortal::OnSessionStart{%s} - session %llu started again, ignored", instance->m_remoteAddress.c_str(),
            static_cast<unsigned long long>(id));
        return;
    }
    auto* session = new CSession(false, id, m_statistics);
    session->instance = instance;
    session->ownedByPortal = m_acceptor == nullptr;
    sessions[id] = session;
    const uint32_t sessionHandle = session->handle;
    if (m_acceptor == nullptr) return;
    ISession* callback = nullptr;
    uint32_t userValue = 0;
    // Absent, the field is empty (the message was cleared before decoding).
    const Messaging::CBinaryField& payload = message.m_endPointMsg.m_data;
    m_acceptor->OnSessionStart(handle, m_acceptorContext, sessionHandle, payload, callback, userValue);
    // The acceptor may have ended the session already.
    if (CTav::GetSystemReference(sessionHandle) != session) return;
    session->callback = callback;
    session->userValue = userValue;
}

void CPortal::OnSessionEnd(CInstance* instance, const Msg& message, bool failed) {
    if (!message.m_query.IsPresent()) return;
    CSession* session = instance->FindSession(message.m_query.m_idCreatedBySender, message.m_query.m_id);
    if (session == nullptr) return;
    const uint32_t sessionHandle = session->handle;
    if (session->callback != nullptr) {
        if (failed) {
            session->callback->OnSessionFailed(session->handle, session->userValue, message.m_reason.m_text.Get());
        } else {
            session->callback->OnSessionStopped(
                session->handle, session->userValue,
                message.m_endPointMsg.IsPresent() ? &message.m_endPointMsg.m_data : nullptr);
        }
    } else if (session->createdHere) {
        Log("CPortal::OnSessionEnd - session %llu without a callback ended",
            static_cast<unsigned long long>(session->id));
    }
    // The callback may have closed it.
    if (CTav::GetSystemReference(sessionHandle) != session) return;
    instance->Sessions(session->createdHere).erase(session->id);
    session->instance = nullptr;
    if (session->callback != nullptr || session->createdHere || session->ownedByPortal) delete session;
}

void CPortal::OnSessionMessage(CInstance* instance, const Msg& message) {
    if (!message.m_query.IsPresent() || !message.m_endPointMsg.IsPresent()) return;
    CSession* session = instance->FindSession(message.m_query.m_idCreatedBySender, message.m_query.m_id);
    if (session == nullptr) return;
    if (session->callback != nullptr) {
        session->callback->OnSessionMessage(session->handle, session->userValue, message.m_endPointMsg.m_data);
    } else if (session->createdHere) {
        Log("CPortal::OnSessionMessage - session %llu without a callback",
            static_cast<unsigned long long>(session->id));
    }
}

void CPortal::OnFromClient(CInstance* instance, const Msg& message) {
    if (!message.m_query.IsPresent()) return;
    CSession* session = instance->FindSession(true, message.m_query.m_id);
    if (session == nullptr) {
        OnSessionStart(instance, message);
        return;
    }
    const uint32_t sessionHandle = session->handle;
    if (message.m_notTheLastResponse.IsPresent()) {
        if (session->callback != nullptr)
            session->callback->OnSessionMessage(session->handle, session->userValue, message.m_endPointMsg.m_data);
        return;
    }
    if (session->callback != nullptr)
        session->callback->OnSessionStopped(
            session->handle, session->userValue,
            message.m_endPointMsg.IsPresent() ? &message.m_endPointMsg.m_data : nullptr);
    if (CTav::GetSystemReference(sessionHandle) != session) return;
    instance->Sessions(false).erase(session->id);
    session->instance = nullptr;
    if (session->callback != nullptr || session->ownedByPortal) delete session;
}

void CPortal::OnFromServer(CInstance* instance, const Msg& message) {
    if (!message.m_query.IsPresent()) return;
    CSession* session = instance->FindSession(false, message.m_query.m_id);
    if (session == nullptr) return;
    const uint32_t sessionHandle = session->handle;
    if (message.m_notTheLastResponse.IsPresent()) {
        if (session->callback != nullptr) {
            session->callback->OnSessionMessage(session->handle, session->userValue, message.m_endPointMsg.m_data);
        } else {
            Log("CPortal::OnFromServer - session %llu without a callback",
                static_cast<unsigned long long>(session->id));
        }
        return;
    }
    if (session->callback != nullptr) {
        session->callback->OnSessionStopped(
            session->handle, session->userValue,
            message.m_endPointMsg.IsPresent() ? &message.m_endPointMsg.m_data : nullptr);
    } else {
        Log("CPortal::OnFromServer - session %llu without a callback ended",
            static_cast<unsigned long long>(session->id));
    }
    if (CTav::GetSystemReference(sessionHandle) != session) return;
    instance->Sessions(true).erase(session->id);
    delete session;
}

void CPortal::OnFailedAtPeer(CInstance* instance, const Msg& message, bool atServer) {
    if (!message.m_query.IsPresent()) return;
    // A failure at the server concerns a session this side started.
    CSession* session = instance->FindSession(!atServer, message.m_query.m_id);
    if (session == nullptr) return;
    instance->Sessions(session->createdHere).erase(session->id);
    session->instance = nullptr;
    const bool stateDown = message.m_state.IsPresent() && message.m_state.m_value.GetRaw() == Msg::CIEState::Down;
    OnSessionFailed(session, stateDown, message.m_reason.m_text.Get());
}

void CPortal::OnSessionFailed(CSession* session, bool stateDown, const std::string& reason) {
    const uint32_t sessionHandle = session->handle;
    if (session->createdHere && stateDown) {
        CDistribution* distribution = SelectDistribution(session->requestedDistribution.get(), true);
        CInstance* instance = distribution != nullptr ? distribution->SelectInstance() : nullptr;
        if (instance != nullptr) {
            instance->SendStartSession(*session, nullptr);
            return;
        }
    }
    if (session->callback != nullptr) {
        session->callback->OnSessionFailed(session->handle, session->userValue, reason);
    } else {
        Log("CPortal::OnSessionFailed - session %llu without a callback failed: %s",
            static_cast<unsigned long long>(session->id), reason.c_str());
    }
    if (CTav::GetSystemReference(sessionHandle) == session) delete session;
}

void CPortal::SendIdentifications() {
    const std::vector<CInstance*> pending(m_pending.begin(), m_pending.end());
    for (CInstance* instance : pending) instance->SendIdentification(m_name);
    for (auto& [number, distribution] : m_distributions)
        for (CInstance* instance : distribution->Instances()) instance->SendIdentification(m_name);
}

void CPortal::GoDown() {
    if (!m_localUp) return;
    m_localUp = false;
    for (auto& [number, distribution] : m_distributions)
        for (CInstance* instance : distribution->Instances()) instance->GoDown();
}

void CPortal::EvaluateUp() {
    if (m_up) return;
    for (const auto& [number, distribution] : m_distributions)
        if (!distribution->IsUp()) return;
    m_up = true;
    Signaling().NotifyPortalUp(handle);
}

void CPortal::EvaluateDown() {
    if (!m_up) return;
    m_up = false;
    Signaling().NotifyPortalDown(handle);
}

CDistribution* CPortal::SelectDistribution(const uint32_t* number, bool upRequired) {
    if (m_distributionSize <= 0) return nullptr;
    if (number != nullptr) {
        const auto it = m_distributions.find(*number);
        return it == m_distributions.end() ? nullptr : it->second.get();
    }
    const uint32_t size = static_cast<uint32_t>(m_distributionSize);
    for (uint32_t attempt = 0; attempt < size; ++attempt) {
        const uint32_t key = m_distributionCursor % size;
        ++m_distributionCursor;
        const auto it = m_distributions.find(key);
        if (it != m_distributions.end() && (!upRequired || it->second->IsUp())) return it->second.get();
    }
    return nullptr;
}

CSession* CPortal::StartSession(Messaging::CMessage& payload, ISession* callback, uint32_t userValue) {
    if (m_distributions.empty()) return nullptr;
    CDistribution* distribution = SelectDistribution(nullptr, true);
    if (distribution == nullptr) return nullptr;
    CInstance* instance = distribution->SelectInstance();
    if (instance == nullptr) return nullptr;
    static uint64_t s_nextId = 0;  // process-wide, under the framework lock
    auto* session = new CSession(true, s_nextId++, m_statistics);
    session->callback = callback;
    session->userValue = userValue;
    instance->SendStartSession(*session, &payload);
    return session;
}

void CPortal::AddUpInstance(CInstance* instance) { m_upInstances.push_back(instance); }

void CPortal::RemoveUpInstance(CInstance* instance) {
    m_upInstances.erase(std::remove(m_upInstances.begin(), m_upInstances.end(), instance), m_upInstances.end());
}

void CPortal::RemovePending(CInstance* instance) { m_pending.remove(instance); }

void CPortal::AddPending(CInstance* instance) {
    if (std::find(m_pending.begin(), m_pending.end(), instance) == m_pending.end()) m_pending.push_back(instance);
}

// ------------------------------------------------------------------ CPortalList

CPortalList& CPortalList::GetInstance() {
    static CPortalList list;
    return list;
}

CPortalList::CPortalList() {
    Synchronization::CFrameworkLock lock;
    const CServices services = CurrentServices();
    services.pushService.Register(DistributionSizeKey(services.identity.application), "DistributionSize", this,
                                  nullptr);
    services.pushService.Register("Distribution", "Distribution", this, nullptr);
    services.pushService.Register("Distribution", "Priority", this, nullptr);
}

void CPortalList::Add(std::unique_ptr<CPortal> portal) { m_portals.push_back(std::move(portal)); }

CPortal* CPortalList::Find(uint32_t portalHandle) {
    for (auto& portal : m_portals)
        if (portal->handle == portalHandle) return portal.get();
    return nullptr;
}

void CPortalList::GoDownAll() {
    for (auto& portal : m_portals) portal->GoDown();
}

void CPortalList::DeleteAll() {
    while (!m_portals.empty()) {
        std::unique_ptr<CPortal> first = std::move(m_portals.front());
        m_portals.pop_front();
        first.reset();
    }
}

void CPortalList::OnValueChanged(void*, std::string, std::string, Configuration::CConfigurationValue, bool) {}

void CPortalList::OnChangesApplied(void*) {
    Synchronization::CFrameworkLock lock;
    for (auto& portal : m_portals) portal->SendIdentifications();
}

// ------------------------------------------------------------------ CPortalLayer

CPortalLayer& CPortalLayer::GetInstance() {
    static CPortalLayer layer;
    return layer;
}

void CPortalLayer::BeginShutdown() {
    Synchronization::CFrameworkLock lock;
    CPortalList::GetInstance().GoDownAll();
}

void CPortalLayer::GetTotals(uint32_t (&totals)[6]) {
    Synchronization::CFrameworkLock lock;
    TSessionStatistics statistics;
    CPortalV2::GetInstance().GetStatistics(statistics);
    totals[0] = statistics.serverNow;
    totals[1] = statistics.clientNow;
    totals[2] = statistics.peakServer;
    totals[3] = statistics.peakClient;
    totals[4] = statistics.serverEnded;
    totals[5] = statistics.clientEnded;
}

void CPortalLayer::DestroyAll() {
    Synchronization::CFrameworkLock lock;
    CPortalList::GetInstance().DeleteAll();
}

}  // namespace Tav::Ng::PortalV2::_Private
