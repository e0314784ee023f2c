#include "framework/connections/configured/ConfigurationConnection.h"

#include <atomic>
#include <cstdlib>
#include <limits>

#include "framework/configuration/ConfigurationStore.h"
#include "framework/configuration/PushService.h"
#include "framework/connections/SystemReferences.h"
#include "framework/connections/configured/ConfigurationConnectionPrivate.h"
#include "framework/connections/tcp/Tcp.h"
#include "framework/core/logtrace/LogTrace.h"
#include "platform/text/Case.h"

namespace Tav::Ng::Connections {

using Configuration::CConfigurationBindings;
using Configuration::CConfigurationStore;
using Configuration::CConfigurationValue;
using Configuration::CPushService;
using Configured::CConnectionBindings;
using Synchronization::CFrameworkLock;

namespace {

constexpr const char* kServerKey = "Connections\\tcp\\Server";
constexpr const char* kLinkKey = "Connections\\tcp\\links";
constexpr const char* kFrameworkLinkKey = "\\tav.ng.framework\\Connections\\tcp\\links";
constexpr const char* kFrameworkPrefix = "\\tav.ng.framework\\";
constexpr const char* kMachinesKey = "\\tooling\\machines";

// Status numbers and fields of the reports.
constexpr int32_t kStatusRegistration = 1390;
constexpr int32_t kStatusEnabled = 1771;
constexpr uint32_t kFieldName = 1416;
constexpr uint32_t kFieldKind = 1053;
constexpr uint32_t kFieldAddress = 1003;
constexpr uint32_t kFieldPort = 1046;
constexpr uint32_t kFieldText = 1043;
constexpr int32_t kKindServer = 10531079;
constexpr int32_t kKindLink = 10532121;

std::atomic<IConfiguredTlsLayer*> g_tlsLayer{nullptr};

const char* StateName(uint32_t state) {
    switch (state) {
        case Configured::kStateIdle:
            return "Idle";
        case Configured::kStateUp:
            return "Connected";
        case Configured::kStateDown:
            return "Closed";
        default:
            return "Unknown";
    }
}

bool StartsWithNoCase(const std::string& text, const std::string& prefix) {
    return text.size() >= prefix.size() && platform::text::EqualsNoCase(text.substr(0, prefix.size()), prefix);
}

// Entries of a list value, split at each ";" until the rest begins with one
// (that rest is the last entry, separators and all).
std::vector<std::string> SplitList(std::string text) {
    std::vector<std::string> entries;
    for (size_t at = text.find(';'); at != std::string::npos && at > 0; at = text.find(';')) {
        entries.push_back(text.substr(0, at));
        text.erase(0, at + 1);
    }
    if (!text.empty()) entries.push_back(text);
    return entries;
}

}  // namespace

IConfiguredTlsLayer* SetConfiguredTlsLayer(IConfiguredTlsLayer* layer) { return g_tlsLayer.exchange(layer); }
IConfiguredTlsLayer* GetConfiguredTlsLayer() { return g_tlsLayer.load(); }

// --------------------------------------------------------------- records

namespace Configured {

CConnectionBindings::CConnectionBindings(bool server) : m_server(server) {
    BindString(m_name, "Name");
    BindBool(m_port, "PortNr");
    if (server) {
        BindString(m_address, "Address", "");
    } else {
        BindString(m_address, "Address");
    }
    BindInteger(m_flowControl, "FlowControl", 0);
    BindInteger(m_connectionType, "ConnectionType", 0);
    BindInteger(m_disable, "Disable", 0);
    BindInteger(m_disableWatchdogFcr, "DisableWatchdogFcr", 0);
    BindInteger(m_maxAcceptSockets, "MaxAcceptSockets", 15);
    BindInteger(m_minAcceptSockets, "MinAcceptSockets", 10);
    BindInteger(m_guardOff, "GuardOff", 0);
    BindString(m_certificateName, "Ssl_CertificateName", "");
    BindInteger(m_useClientCertificate, "Ssl_UseClientCertificate", 0);
    BindInteger(m_maxClientProtocol, "Ssl_MaxClientProtocol", 0);
    // A link checks its TLS server's certificate and name unless told not to.
    BindInteger(m_verifyServerCertificate, "Ssl_VerifyServerCertificate", 1);
    BindInteger(m_enforceTrusted, "Ssl_EnforceTrusted", 0);
}

uint32_t EngineType(int32_t connectionType, bool server) {
    switch (connectionType) {
        case 0:
            return server ? CAsyncTcp64::ctUnknown : CAsyncTcp64::ctTavAsyncSocket;
        case 1:
            return CAsyncTcp64::ctSyncSocket;
        case 2:
        case 3:
            return CAsyncTcp64::ctRawSocket;
        default:
            return CAsyncTcp64::ctTavAsyncSocket;
    }
}

bool IsTlsType(int32_t connectionType) { return connectionType == 3; }

void CConnectionBindings::Fill(TConfiguredConnection& record) const {
    record.kind = m_server ? kServer : kLink;
    record.name = m_name;
    record.address = m_address;
    record.port = static_cast<uint32_t>(m_port);
    record.flowControl = m_flowControl != 0;
    record.connectionType = EngineType(m_connectionType, m_server);
    record.disable = m_disable != 0;
    record.disableWatchdogFcr = m_disableWatchdogFcr != 0;
    record.maxAcceptSockets = static_cast<uint32_t>(m_maxAcceptSockets);
    record.minAcceptSockets = static_cast<uint32_t>(m_minAcceptSockets);
    record.guardOff = m_guardOff != 0;
    record.clientTls = TClientTls();
    record.serverTls = TServerTls();
    if (m_server) {
        record.serverTls.tls = IsTlsType(m_connectionType);
        record.serverTls.certificateName = m_certificateName;
        record.serverTls.enforceTrusted = m_enforceTrusted == 1;
    } else {
        record.clientTls.tls = IsTlsType(m_connectionType);
        record.clientTls.certificateName = m_certificateName;
        record.clientTls.verifyServerCertificate = m_verifyServerCertificate == 1;
        record.clientTls.maxProtocol = m_maxClientProtocol;
        record.clientTls.useClientCertificate = m_useClientCertificate == 1;
    }
}

bool CConnectionBindings::DiffersInConnection(const CConnectionBindings& other) const {
    TConfiguredConnection a;
    TConfiguredConnection b;
    Fill(a);
    other.Fill(b);
    return a.Identity() != b.Identity() || a.connectionType != b.connectionType || a.clientTls.tls != b.clientTls.tls ||
           a.clientTls.maxProtocol != b.clientTls.maxProtocol ||
           a.clientTls.useClientCertificate != b.clientTls.useClientCertificate ||
           a.clientTls.verifyServerCertificate != b.clientTls.verifyServerCertificate ||
           a.serverTls.tls != b.serverTls.tls || m_certificateName != other.m_certificateName ||
           a.serverTls.enforceTrusted != b.serverTls.enforceTrusted;
}

void TTcpConnection::CopyFrom(const TConfiguredConnection& record) {
    kind = record.kind;
    address = record.address;
    name = record.name;
    port = record.port;
    state = record.state;
    flowControl = record.flowControl;
    maxAcceptSockets = record.maxAcceptSockets;
    minAcceptSockets = record.minAcceptSockets;
    connectionType = record.connectionType;
    disable = record.disable;
    disableWatchdogFcr = record.disableWatchdogFcr;
    guardOff = record.guardOff;
    clientTls = record.clientTls;
    serverTls = record.serverTls;
    user = record.user;
}

}  // namespace Configured

// ---------------------------------------------------------- the instance

CConfigurationConnection& CConfigurationConnection::GetInstance() {
    static CConfigurationConnection instance([] {
        CConfiguredConnectionServices services;
        services.timers = &Timers::CTimers::GetInstance();
        services.store = &CConfigurationStore::GetInstance();
        services.pushService = &CPushService::GetInstance();
        services.engine = &CTcp::GetInstance();
        return services;
    }());
    return instance;
}

CConfigurationConnection::CConfigurationConnection(const CConfiguredConnectionServices& services)
    : m_private(std::make_unique<CPrivate>(services)) {}

CConfigurationConnection::~CConfigurationConnection() { m_private->Stop(); }

bool CConfigurationConnection::Start() { return m_private->Start(); }
void CConfigurationConnection::Stop() { m_private->Stop(); }
bool CConfigurationConnection::IsStarted() const { return m_private->IsStarted(); }
bool CConfigurationConnection::RegisterUser(const std::string& name, IConfigurationConnection* user) {
    return m_private->RegisterUser(name, user);
}
bool CConfigurationConnection::UnregisterUser(const std::string& name, bool closeAll, bool closeConnections,
                                              bool notify) {
    return m_private->UnregisterUser(name, closeAll, closeConnections, notify);
}
bool CConfigurationConnection::Send(uint32_t connectionId, const void* data, uint32_t length, CConnectionError* error) {
    return m_private->Send(connectionId, data, length, error);
}
void CConfigurationConnection::IdentifyPeer(const std::string& address, uint32_t port, bool& machineKnown,
                                            std::string& machineName, bool& portKnown, int32_t& processType,
                                            int32_t& instance) {
    m_private->IdentifyPeer(address, port, machineKnown, machineName, portKnown, processType, instance);
}
bool CConfigurationConnection::GetCounters(uint32_t connectionId, CConfiguredConnectionCounters& counters) {
    return m_private->GetCounters(connectionId, counters);
}
bool CConfigurationConnection::IsSecure(uint32_t connectionId) { return m_private->IsSecure(connectionId); }
bool CConfigurationConnection::AddSignalingStatistics(IConfiguredStatisticsListener* listener, uint32_t windowSize,
                                                      uint32_t intervalMs) {
    return m_private->AddSignalingStatistics(listener, windowSize, intervalMs);
}
void CConfigurationConnection::RemoveSignalingStatistics(IConfiguredStatisticsListener* listener) {
    m_private->RemoveSignalingStatistics(listener);
}

// --------------------------------------------------------------- CPrivate

using CPrivate = CConfigurationConnection::CPrivate;

CPrivate::CPrivate(const CConfiguredConnectionServices& services)
    : m_services(services),
      m_inbound(std::make_unique<CInboundTcpConnections>(*this)),
      m_outbound(std::make_unique<COutboundTcpConnections>(*this)) {}

CPrivate::~CPrivate() = default;

IConfiguredTlsLayer* CPrivate::Tls() const {
    return m_services.tls != nullptr ? m_services.tls : GetConfiguredTlsLayer();
}

bool CPrivate::IsStarted() const {
    CFrameworkLock lock;
    return m_started;
}

CConnectionBindings* CPrivate::BindingsOf(void* context) {
    if (context == &m_serverBindings) return &m_serverBindings;
    if (context == &m_linkBindings) return &m_linkBindings;
    if (context == &m_frameworkLinkBindings) return &m_frameworkLinkBindings;
    return nullptr;
}

CPrivate::Table::KeyType CPrivate::TableKey(const TIdentity& identity) {
    const auto& [name, address, port] = identity;
    return {name, {address, static_cast<int>(port)}};
}

template <class TVisit>
void CPrivate::ForEachRecord(TVisit&& visit) {
    Table::KeyType key;
    TConfiguredConnection* record = nullptr;
    for (bool more = m_table.GetFirstRef(key, record); more; more = m_table.GetNextRef(key, record)) visit(*record);
}

CPrivate::TConfiguredConnection* CPrivate::Find(const TIdentity& identity) {
    TConfiguredConnection* found = nullptr;
    return m_table.LookupRef(TableKey(identity), found) ? found : nullptr;
}

CPrivate::TConfiguredConnection* CPrivate::FindBySerial(uint64_t serial) {
    TConfiguredConnection* found = nullptr;
    ForEachRecord([&](TConfiguredConnection& record) {
        if (found == nullptr && record.serial == serial) found = &record;
    });
    return found;
}

CPrivate::TConfiguredConnection* CPrivate::FindByTimer(void* timerId) {
    TConfiguredConnection* found = nullptr;
    ForEachRecord([&](TConfiguredConnection& record) {
        if (&record == timerId) found = &record;
    });
    return found;
}

// The records of a name (letter case aside) lie together in key order, from
// (name, empty address, the lowest port) on.
std::vector<uint64_t> CPrivate::SerialsOf(const std::string& name) {
    std::vector<uint64_t> serials;
    Table::KeyType key = TableKey({name, std::string(), 0});
    key.m_b.m_b = std::numeric_limits<int>::min();
    TConfiguredConnection* record = nullptr;
    for (bool more = m_table.GetNextOrEqualRef(key, record); more && NameKey::PlainEqual(key.m_a, name);
         more = m_table.GetNextRef(key, record))
        serials.push_back(record->serial);
    return serials;
}

CPrivate::TConfiguredConnection CPrivate::MakeRecord(const CConnectionBindings& bindings, const std::string& key) {
    TConfiguredConnection record;
    bindings.Fill(record);
    record.serial = ++m_lastSerial;
    record.configurationKey = key;
    return record;
}

void CPrivate::Insert(const TConfiguredConnection& record) {
    // Two descriptions of one identity: the first stays.
    if (Find(record.Identity()) != nullptr) return;
    if (!m_table.Add(TableKey(record.Identity()), record))
        LogTrace::CLogTraceFacade::GetInstance().LogFormat(
            "Configured connection %s (%s:%u) - not kept: its name or address agrees with another one's in the "
            "first 80 characters",
            record.name.c_str(), record.address.c_str(), record.port);
}

void CPrivate::Remove(TConfiguredConnection* record) {
    KillTimer(*record);
    m_table.Remove(TableKey(record->Identity()));
}

void CPrivate::KillTimer(TConfiguredConnection& record) { m_services.timers->KillTimer(&record); }

void CPrivate::StartRetryTimer(uint64_t serial, uint32_t milliseconds) {
    if (TConfiguredConnection* record = FindBySerial(serial))
        m_services.timers->SetTimer(this, record, milliseconds, false);
}

void CPrivate::KillRecordTimer(uint64_t serial) {
    if (TConfiguredConnection* record = FindBySerial(serial)) KillTimer(*record);
}

void CPrivate::SetRecordState(uint64_t serial, uint32_t state, uint32_t connectionId) {
    if (TConfiguredConnection* record = FindBySerial(serial)) {
        record->state = state;
        record->connectionId = connectionId;
    }
}

bool CPrivate::Start() {
    CFrameworkLock lock;
    if (m_started) return true;
    CConfigurationStore& store = *m_services.store;
    const std::pair<const char*, CConnectionBindings*> sets[] = {
        {kServerKey, &m_serverBindings}, {kLinkKey, &m_linkBindings}, {kFrameworkLinkKey, &m_frameworkLinkBindings}};
    for (const auto& [key, bindings] : sets) {
        for (bool found = store.EnumerateSubKeys(key, *bindings); found; found = store.ContinueEnumeration(*bindings))
            Insert(MakeRecord(*bindings, key));
        m_services.pushService->RegisterSet(key, this, bindings);
    }
    ReadMachines();
    m_services.pushService->Register(kMachinesKey, std::string(), this, this);
    m_services.timers->SetTimer(this, this, Configured::kStatusReportMs, false);
    m_started = true;
    return true;
}

void CPrivate::ReadMachines() {
    CConfigurationStore& store = *m_services.store;
    std::vector<std::tuple<std::string, std::string, CConfigurationValue>> values;
    std::string subKey;
    std::string valueName;
    CConfigurationValue value;
    for (bool found = store.FindFirstValue(kMachinesKey, subKey, valueName, value); found;
         found = store.FindNextValue(subKey, valueName, value))
        values.emplace_back(subKey, valueName, value);
    for (const auto& [key, name, text] : values)
        OnValueChanged(this, std::string(kMachinesKey) + "\\" + key, name, text, false);
}

void CPrivate::Stop() {
    CFrameworkLock lock;
    if (!m_started) return;
    m_started = false;
    m_services.timers->KillTimer(this);
    m_statistics.clear();
    std::vector<uint64_t> serials;
    ForEachRecord([&](TConfiguredConnection& record) { serials.push_back(record.serial); });
    for (uint64_t serial : serials) {
        TConfiguredConnection* record = FindBySerial(serial);
        if (record == nullptr) continue;
        if (record->connectionId != 0) CloseRecordConnection(*record);
        record = FindBySerial(serial);
        if (record == nullptr) continue;
        record->registered = false;
        Remove(record);
    }
    // Whatever is left (connections accepted by servers already gone) closes now.
    m_inbound->CloseAll();
    m_outbound->CloseAll();
    for (CConnectionBindings* bindings : {&m_serverBindings, &m_linkBindings, &m_frameworkLinkBindings})
        m_services.pushService->UnregisterSet(bindings, false, std::string());
    m_services.pushService->Unregister(kMachinesKey, std::string(), this);
    m_users.RemoveAll();
    platform::MutexLock machines(m_machineLock);
    m_addresses.RemoveAll();
    m_machines.RemoveAll();
    m_ports.RemoveAll();
}

void CPrivate::CloseRecordConnection(TConfiguredConnection& record) {
    if (record.kind == Configured::kServer) {
        const std::string name = record.name;
        m_inbound->StopListener(record.connectionId);
        m_inbound->CloseServer(name, true, true);
    } else {
        m_outbound->CloseLink(record.connectionId, true, true);
    }
}

void CPrivate::StartRecord(TConfiguredConnection& record) {
    if (record.kind == Configured::kServer) {
        if (record.state == Configured::kStateUp) {
            m_inbound->SetUser(record.name, record.user);
        } else if (record.state == Configured::kStateIdle) {
            m_inbound->Listen(record);
        }
    } else {
        if (record.state == Configured::kStateUp) {
            m_outbound->SetUserAndNotify(record.connectionId, record.user);
        } else if (record.state == Configured::kStateIdle) {
            m_outbound->Connect(record);
        }
    }
}

bool CPrivate::RegisterUser(const std::string& name, IConfigurationConnection* user) {
    CFrameworkLock lock;
    bool counted = false;
    for (uint64_t serial : SerialsOf(name)) {
        TConfiguredConnection* record = FindBySerial(serial);
        if (record == nullptr) continue;
        record->user = user;
        record->registered = true;
        if (!record->disable) {
            StartRecord(*record);
            record = FindBySerial(serial);
            if (record != nullptr) ReportState(*record);
            counted = true;
        }
    }
    m_users.Add(name, user);
    return counted;
}

bool CPrivate::UnregisterUser(const std::string& name, bool closeAll, bool closeConnections, bool notify) {
    CFrameworkLock lock;
    bool found = false;
    for (uint64_t serial : SerialsOf(name)) {
        TConfiguredConnection* record = FindBySerial(serial);
        if (record == nullptr) continue;
        found = true;
        // The record's own name: the user's may differ in letter case.
        const std::string recordName = record->name;
        record->registered = false;
        KillTimer(*record);
        if (record->state != Configured::kStateUp) record->state = Configured::kStateIdle;
        if (closeAll || record->state != Configured::kStateUp) {
            if (!notify) record->user = nullptr;
            if (record->kind == Configured::kServer) {
                m_inbound->CloseServer(recordName, closeConnections, closeConnections);
            } else {
                const uint32_t connectionId = record->connectionId;
                m_outbound->CloseLink(connectionId, closeConnections, notify);
                // A link left up no longer reaches the user that went.
                m_outbound->ClearUser(connectionId);
            }
            record = FindBySerial(serial);
            if (record == nullptr) continue;
            if (notify) record->user = nullptr;
        }
        if (record->kind == Configured::kServer) {
            m_inbound->StopListening(recordName);
            record->state = Configured::kStateIdle;
            record->connectionId = 0;
        }
    }
    m_users.Remove(name);
    return found;
}

bool CPrivate::Send(uint32_t connectionId, const void* data, uint32_t length, CConnectionError* error) {
    CFrameworkLock lock;
    CConnectionError local;
    CConnectionError* result = error != nullptr ? error : &local;
    if (m_inbound->IsKnown(connectionId)) {
        const bool sent = m_inbound->Send(connectionId, data, length, result);
        CountSendResult(m_inbound->Find(connectionId), sent, *result);
        return sent;
    }
    if (m_outbound->IsKnown(connectionId)) {
        const bool sent = m_outbound->Send(connectionId, data, length, result);
        CountSendResult(m_outbound->Find(connectionId), sent, *result);
        return sent;
    }
    result->Set(CConnectionError::InvalidHandle, 0);
    return false;
}

void CPrivate::CountSendResult(TTcpConnection* connection, bool sent, const CConnectionError& error) {
    if (connection == nullptr) return;
    CConfiguredConnectionCounters& counters = connection->counters;
    LogTrace::CLogTraceFacade& log = LogTrace::CLogTraceFacade::GetInstance();
    if (sent) {
        if (counters.refusedInARow != 0) {
            log.LogFormat(
                "Configured connection %s (%s:%u, id %u) - sending again after %llu messages refused by "
                "flow control",
                connection->name.c_str(), connection->address.c_str(), connection->port, connection->connectionId,
                static_cast<unsigned long long>(counters.refusedInARow));
            counters.refusedInARow = 0;
        }
        return;
    }
    if (error.GetCode() != CConnectionError::FlowControlMaxQueuedMessagesReached) return;
    ++counters.refusedByFlowControl;
    if (counters.refusedInARow++ == 0)
        log.LogFormat(
            "Configured connection %s (%s:%u, id %u) - flow control refuses messages: the peer does not "
            "acknowledge",
            connection->name.c_str(), connection->address.c_str(), connection->port, connection->connectionId);
}

bool CPrivate::IsSecure(uint32_t connectionId) {
    CFrameworkLock lock;
    TTcpConnection* connection = m_inbound->Find(connectionId);
    if (connection == nullptr) connection = m_outbound->Find(connectionId);
    return connection != nullptr && connection->tlsActive && connection->tlsEstablished;
}

bool CPrivate::GetCounters(uint32_t connectionId, CConfiguredConnectionCounters& counters) {
    CFrameworkLock lock;
    TTcpConnection* connection = m_inbound->Find(connectionId);
    if (connection == nullptr) connection = m_outbound->Find(connectionId);
    if (connection == nullptr) return false;
    counters = connection->counters;
    return true;
}

// --------------------------------------------------- connection events

bool CPrivate::OnInboundConnected(const TTcpConnection& listener, uint64_t configuredSerial, uint32_t connectionId,
                                  const std::string& peerAddress, TTcpConnection& connection) {
    TConfiguredConnection* record = Find(listener.Identity());
    if (record == nullptr || record->serial != configuredSerial) return false;
    connection.inbound = true;
    connection.name = record->name;
    connection.address = peerAddress;
    connection.port = record->port;
    connection.user = record->user;
    connection.flowControl = record->flowControl;
    if (record->registered && record->user != nullptr) {
        if (record->disableWatchdogFcr) Engine().DisableWatchdogReports(connectionId, true);
        void* context = nullptr;
        IConfigurationConnection* user = record->user;
        const std::string name = connection.name;
        const std::string address = connection.address;
        const uint32_t port = connection.port;
        const bool flowControl = connection.flowControl;
        user->OnConnected(connectionId, name, address, port, flowControl, context);
        // The user may have closed it meanwhile.
        if (TTcpConnection* still = m_inbound->Find(connectionId)) still->context = context;
    }
    if (TTcpConnection* still = m_inbound->Find(connectionId)) StatisticsOpened(connectionId, *still, 0);
    return true;
}

void CPrivate::OnLinkConnected(TTcpConnection& connection, uint32_t connectionId) {
    TConfiguredConnection* record = Find(connection.Identity());
    if (record == nullptr) return;
    const uint64_t serial = record->serial;
    record->state = Configured::kStateUp;
    record->connectionId = connectionId;
    connection.user = record->user;
    if (record->registered && record->user != nullptr) {
        if (record->disableWatchdogFcr) Engine().DisableWatchdogReports(connectionId, true);
        void* context = nullptr;
        IConfigurationConnection* user = record->user;
        const std::string name = connection.name;
        const std::string address = connection.address;
        const uint32_t port = connection.port;
        const bool flowControl = connection.flowControl;
        user->OnConnected(connectionId, name, address, port, flowControl, context);
        if (TTcpConnection* still = m_outbound->Find(connectionId)) {
            still->context = context;
            StatisticsOpened(connectionId, *still, 1);
        }
    }
    record = FindBySerial(serial);
    if (record == nullptr) return;
    ReportState(*record);
    KillTimer(*record);
}

void CPrivate::OnLinkConnectError(const TTcpConnection& connection) {
    TConfiguredConnection* record = Find(connection.Identity());
    if (record == nullptr) return;
    if (record->registered) {
        record->connectionId = 0;
        m_services.timers->SetTimer(this, record, Configured::kRetryMs, false);
    }
    ReportState(*record);
}

void CPrivate::OnConnectionClosed(const TTcpConnection& connection, uint32_t connectionId) {
    // A connection that a server accepted never stands for a configured
    // record, even when its peer's address is the server's own.
    TConfiguredConnection* record = connection.inbound ? nullptr : Find(connection.Identity());
    if (record == nullptr) {
        if (connection.user != nullptr) {
            StatisticsClosed(connectionId, connection, connection.inbound ? 0 : 1);
            connection.user->OnClosed(connection.context, connectionId, connection.name, connection.address,
                                      connection.port, connection.flowControl);
        }
        return;
    }
    const uint64_t serial = record->serial;
    record->state = Configured::kStateDown;
    record->connectionId = 0;
    if (!record->peer.valid) {
        Configured::TPeerIdentification& peer = record->peer;
        uint32_t flags = 0;
        std::string version;
        peer.valid = Engine().GetIdentification(connectionId, peer.hostName, &peer.processType, peer.application,
                                                peer.instanceText, peer.instanceNumber, flags, version);
    }
    StatisticsClosed(connectionId, connection, 1);
    if (IConfigurationConnection* user = record->user)
        user->OnClosed(connection.context, connectionId, connection.name, connection.address, connection.port,
                       connection.flowControl);
    record = FindBySerial(serial);
    if (record == nullptr) return;
    if (record->registered) {
        m_services.timers->SetTimer(this, record, Configured::kRetryMs, false);
    } else {
        record->state = Configured::kStateIdle;
    }
    ReportState(*record);
}

// ------------------------------------------------------------ statistics

uint64_t CPrivate::Now() const {
    return (m_services.clock != nullptr ? *m_services.clock : FrameworkTimerClock()).NowMs();
}

bool CPrivate::AddSignalingStatistics(IConfiguredStatisticsListener* listener, uint32_t windowSize,
                                      uint32_t intervalMs) {
    CFrameworkLock lock;
    if (listener == nullptr || m_statistics.count(listener) != 0) return false;
    m_statistics[listener] =
        std::make_unique<CConfigurationConnectionSignalingStatistics>(*this, listener, windowSize, intervalMs);
    return true;
}

void CPrivate::RemoveSignalingStatistics(IConfiguredStatisticsListener* listener) {
    CFrameworkLock lock;
    m_statistics.erase(listener);
}

void CPrivate::StatisticsOpened(uint32_t connectionId, const TTcpConnection& connection, uint32_t side) {
    const uint64_t now = Now();
    for (auto& [listener, statistics] : m_statistics) statistics->Opened(connectionId, connection, side, now);
}

void CPrivate::StatisticsClosed(uint32_t connectionId, const TTcpConnection& connection, uint32_t side) {
    for (auto& [listener, statistics] : m_statistics) statistics->Closed(connectionId, connection, side);
}

void CPrivate::SampleStatistics(CConfigurationConnectionSignalingStatistics& statistics) {
    const std::pair<std::vector<TTcpConnection>, uint32_t> sides[] = {{m_inbound->Active(), 0},
                                                                      {m_outbound->Active(), 1}};
    for (const auto& [connections, side] : sides) {
        for (const TTcpConnection& connection : connections) {
            uint64_t received = 0;
            uint64_t sent = 0;
            if (!Engine().GetMessageCounters(connection.connectionId, received, sent, nullptr)) continue;
            statistics.Sample(connection.connectionId, connection, side, received, sent, Now());
        }
    }
}

using CStatistics = CPrivate::CConfigurationConnectionSignalingStatistics;

CStatistics::CConfigurationConnectionSignalingStatistics(CPrivate& owner, IConfiguredStatisticsListener* listener,
                                                         uint32_t windowSize, uint32_t intervalMs)
    : m_owner(owner), m_listener(listener), m_windowSize(windowSize) {
    if (intervalMs != 0) m_owner.TimerService().SetTimer(this, this, intervalMs, true);
}

CStatistics::~CConfigurationConnectionSignalingStatistics() { m_owner.TimerService().KillTimer(this); }

void CStatistics::Opened(uint32_t connectionId, const TTcpConnection& connection, uint32_t side, uint64_t now) {
    if (m_counters.count(connectionId) != 0) return;
    m_counters[connectionId].previousTick = now;
    m_listener->OnStatisticsOpened(connection.context, connectionId, connection.name, connection.address,
                                   connection.port, connection.flowControl, side);
}

void CStatistics::Closed(uint32_t connectionId, const TTcpConnection& connection, uint32_t side) {
    if (m_counters.count(connectionId) == 0) return;  // never heard of as opened
    m_listener->OnStatisticsClosed(connection.context, connectionId, connection.name, connection.address,
                                   connection.port, connection.flowControl, side);
    m_counters.erase(connectionId);
}

void CStatistics::Sample(uint32_t connectionId, const TTcpConnection& connection, uint32_t side, uint64_t received,
                         uint64_t sent, uint64_t now) {
    const auto found = m_counters.find(connectionId);
    if (found == m_counters.end()) return;
    CCounterData& data = found->second;
    data.AddSample(received, sent, m_windowSize, now);
    m_listener->OnStatisticsSample(connection.context, connectionId, connection.name, connection.address,
                                   connection.port, connection.flowControl, side, received, data.rate1, data.average1,
                                   sent, data.rate2, data.average2);
}

void CStatistics::OnTimer(void*) {
    CFrameworkLock lock;
    m_owner.SampleStatistics(*this);
}

// --------------------------------------------------------- configuration

CConfigurationBindings* CPrivate::CreateElement(void* context, const std::string&) {
    CConnectionBindings* bindings = BindingsOf(context);
    return new CConnectionBindings(bindings == nullptr || bindings->IsServer());
}

void CPrivate::DestroyElement(void*, const std::string&, CConfigurationBindings* element) { delete element; }

void CPrivate::IPushServiceSetChange(void* context, const std::string& elementKey,
                                     const CConfigurationBindings* oldElement,
                                     const CConfigurationBindings* newElement) {
    CFrameworkLock lock;
    if (BindingsOf(context) == nullptr || newElement == nullptr) return;
    const auto& now = static_cast<const CConnectionBindings&>(*newElement);
    if (oldElement != nullptr) {
        const auto& before = static_cast<const CConnectionBindings&>(*oldElement);
        if (before.DiffersInConnection(now)) {
            TConfiguredConnection old;
            before.Fill(old);
            if (TConfiguredConnection* record = Find(old.Identity())) {
                const uint64_t serial = record->serial;
                if (record->state != Configured::kStateIdle && record->connectionId != 0)
                    CloseRecordConnection(*record);
                if ((record = FindBySerial(serial)) != nullptr) Remove(record);
            }
        }
    }
    TConfiguredConnection fresh;
    now.Fill(fresh);
    if (TConfiguredConnection* record = Find(fresh.Identity())) {
        // The same connection with other settings: restarted 1 ms later.
        const uint64_t serial = record->serial;
        record->flowControl = fresh.flowControl;
        record->kind = fresh.kind;
        record->disable = fresh.disable;
        record->disableWatchdogFcr = fresh.disableWatchdogFcr;
        record->guardOff = fresh.guardOff;
        record->maxAcceptSockets = fresh.maxAcceptSockets;
        record->minAcceptSockets = fresh.minAcceptSockets;
        record->connectionType = fresh.connectionType;
        record->clientTls = fresh.clientTls;
        record->serverTls = fresh.serverTls;
        if (record->connectionId != 0) {
            CloseRecordConnection(*record);
            if ((record = FindBySerial(serial)) == nullptr) return;
            record->connectionId = 0;
            if (record->kind == Configured::kServer) record->state = Configured::kStateIdle;
        }
        // After the close, whose retry timer it replaces.
        if (!record->disable && record->user != nullptr) m_services.timers->SetTimer(this, record, 1, false);
        return;
    }
    TConfiguredConnection created = MakeRecord(now, elementKey);
    created.user = nullptr;
    m_users.Lookup(created.name, created.user);
    const uint64_t serial = created.serial;
    Insert(created);
    TConfiguredConnection* record = FindBySerial(serial);
    if (record == nullptr || record->user == nullptr) return;
    if (!record->disable) {
        record->registered = true;
        StartRecord(*record);
        record = FindBySerial(serial);
        if (record == nullptr) return;
    }
    ReportState(*record);
}

void CPrivate::IPushServiceSetDelete(void* context, const std::string&, const CConfigurationBindings* oldElement) {
    CFrameworkLock lock;
    if (BindingsOf(context) == nullptr || oldElement == nullptr) return;
    TConfiguredConnection old;
    static_cast<const CConnectionBindings&>(*oldElement).Fill(old);
    TConfiguredConnection* record = Find(old.Identity());
    if (record == nullptr) return;
    const uint64_t serial = record->serial;
    if (record->state != Configured::kStateIdle && record->connectionId != 0) CloseRecordConnection(*record);
    if ((record = FindBySerial(serial)) != nullptr) Remove(record);
}

// Every (machine, address) pair of the machine, and the machine of each of
// those addresses.
void CPrivate::ForgetMachine(const std::string& machine) {
    std::vector<std::string> addresses;
    MachineTable::KeyType key{machine, std::string()};
    int32_t none = 0;
    for (bool more = m_machines.GetNextOrEqual(key, none); more && NameKey::PlainEqual(key.m_a, machine);
         more = m_machines.GetNext(key, none))
        addresses.push_back(key.m_b);
    for (const std::string& address : addresses) {
        m_addresses.Remove(address);
        while (m_machines.Remove({machine, address})) {
        }
    }
}

void CPrivate::OnValueChanged(void*, std::string key, std::string valueName, CConfigurationValue value, bool deleted) {
    platform::MutexLock lock(m_machineLock);
    const std::string text = value.GetText();
    if (platform::text::EqualsNoCase(valueName, "ipaddresses")) {
        const size_t slash = key.rfind('\\');
        const std::string machine = slash == std::string::npos ? key : key.substr(slash + 1);
        if (!deleted) ForgetMachine(machine);
        for (const std::string& address : SplitList(text)) {
            if (!deleted) {
                m_addresses.Add(address, machine);
                m_machines.Add({machine, address}, 0);
            } else {
                m_addresses.Remove(address);
                m_machines.Remove({machine, address});
            }
        }
    } else if (platform::text::EqualsNoCase(valueName, "ports")) {
        const std::string prefix = std::string(kMachinesKey) + "\\";
        if (!StartsWithNoCase(key, prefix)) return;
        std::vector<std::string> parts;
        std::string rest = key.substr(prefix.size());
        for (size_t at = rest.find('\\'); at != std::string::npos; at = rest.find('\\')) {
            parts.push_back(rest.substr(0, at));
            rest.erase(0, at + 1);
        }
        parts.push_back(rest);
        if (parts.size() != 3) return;
        const int32_t instance = static_cast<int32_t>(std::strtol(parts[2].c_str(), nullptr, 10));
        for (const std::string& entry : SplitList(text)) {
            const uint32_t port = static_cast<uint32_t>(std::strtoul(entry.c_str(), nullptr, 10));
            if (!deleted) {
                m_ports.Add({parts[0], static_cast<int>(port)}, {parts[1], instance});
            } else {
                m_ports.Remove({parts[0], static_cast<int>(port)});
            }
        }
    }
}

void CPrivate::IdentifyPeer(const std::string& address, uint32_t port, bool& machineKnown, std::string& machineName,
                            bool& portKnown, int32_t& processType, int32_t& instance) {
    platform::MutexLock lock(m_machineLock);
    std::string machine;
    machineKnown = m_addresses.Lookup(address, machine);
    if (!machineKnown) {
        portKnown = false;
        return;
    }
    machineName = machine;
    std::pair<std::string, int32_t> entry;
    portKnown = m_ports.Lookup({machineName, static_cast<int>(port)}, entry);
    // No application name maps to a process type of its own.
    processType = 0;
    instance = portKnown ? entry.second : -1;
}

// ------------------------------------------------------------- timers

void CPrivate::OnTimer(void* timerId) {
    CFrameworkLock lock;
    if (!m_started) return;
    if (timerId == this) {
        std::vector<uint64_t> serials;
        ForEachRecord([&](TConfiguredConnection& record) { serials.push_back(record.serial); });
        for (uint64_t serial : serials)
            if (TConfiguredConnection* record = FindBySerial(serial)) ReportState(*record);
        return;
    }
    TConfiguredConnection* record = FindByTimer(timerId);
    if (record == nullptr) return;
    const uint64_t serial = record->serial;
    if (!record->disable) {
        record->state = Configured::kStateIdle;
        record->registered = true;
        StartRecord(*record);
        record = FindBySerial(serial);
        if (record == nullptr) return;
    }
    ReportState(*record);
}

// ------------------------------------------------------------- reports

void CPrivate::ReportState(const TConfiguredConnection& record) {
    if (record.guardOff) return;
    const bool server = record.kind == Configured::kServer;
    auto post = [&](int32_t number, int32_t type, const char* text, const char* host, int32_t processType,
                    int32_t instance) {
        CStatusMessage message(number, type);
        message.AddStringField(kFieldName, record.name.c_str());
        message.AddCodeField(kFieldKind, server ? kKindServer : kKindLink);
        message.AddStringField(kFieldAddress, record.address.c_str());
        message.AddInt32Field(kFieldPort, static_cast<int32_t>(record.port));
        if (text != nullptr) message.AddTextField(kFieldText, text);
        CStatusMessageInterface::PostStatusMessage(message, host, processType, instance, 0, 1);
    };
    if (record.disable) {
        post(kStatusRegistration, stOk, nullptr, nullptr, 0, -1);
        post(kStatusEnabled, stError, nullptr, nullptr, 0, -1);
        return;
    }
    post(kStatusEnabled, stOk, nullptr, nullptr, 0, -1);
    if (server) return;
    std::string text;
    int32_t type = stError;
    if (!record.registered) {
        if (StartsWithNoCase(record.configurationKey, kFrameworkPrefix)) return;
        text = std::string("State{") + StateName(record.state) +
               "}. Application is not registered (anymore) for this connection.";
    } else if (record.state == Configured::kStateIdle) {
        text = "State[Idle]. Application did register for this connection, but state is Idle.";
    } else if (record.state == Configured::kStateUp) {
        type = stOk;
        text = "State[Connected]. Application did register for this connection, and the connection is up.";
    } else {
        text = "State[Closed]. Application did register for this connection, but connection is down.";
    }
    // The other side: as the link's peer identified itself, else from the
    // machine tables.
    std::string host;
    int32_t processType = 0;
    int32_t instance = -1;
    if (record.peer.valid) {
        host = record.peer.hostName;
        processType = record.peer.processType;
        instance = record.peer.instanceNumber != -1
                       ? record.peer.instanceNumber
                       : static_cast<int32_t>(std::strtol(record.peer.instanceText.c_str(), nullptr, 10));
    } else {
        bool machineKnown = false;
        bool portKnown = false;
        IdentifyPeer(record.address, record.port, machineKnown, host, portKnown, processType, instance);
        if (!machineKnown) host.clear();
    }
    post(kStatusRegistration, type, text.c_str(), host.empty() ? nullptr : host.c_str(), processType, instance);
}

}  // namespace Tav::Ng::Connections
