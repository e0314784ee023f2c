#include "settings/BandwidthTest.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <random>
#include <unordered_map>

#include "framework/connections/dns/DnsSettings.h"
#include "framework/messaging/IEHash.h"
#include "platform/time/Clock.h"
#include "protocol/crypto/KeyBlobs.h"
#include "protocol/crypto/ProductInfo.h"
#include "settings/BandwidthTestStates.h"

namespace settings {

namespace {

using Tav::Ng::Synchronization::CFrameworkLock;

// The live engines by key; a connection's events find their engine here,
// so an event after the engine's end finds nothing.
std::unordered_map<uintptr_t, CBandwidthTest*>& LiveEngines() REQUIRES(TAV_FRAMEWORK_MUTEX) {
    static std::unordered_map<uintptr_t, CBandwidthTest*> engines;
    return engines;
}

uintptr_t NextKey() {
    static std::atomic<uintptr_t> next{1};
    return next++;
}

uint32_t Ticks() { return static_cast<uint32_t>(platform::MonotonicMilliseconds()); }

// A new UUID as text, hashed into the run's client id.
uint64_t MakeClientId() {
    uint8_t bytes[16] = {};
    if (!protocol_crypto::RandomBytes(bytes, sizeof bytes)) {
        std::random_device device;
        for (uint8_t& b : bytes) b = static_cast<uint8_t>(device());
    }
    bytes[6] = static_cast<uint8_t>((bytes[6] & 0x0f) | 0x40);
    bytes[8] = static_cast<uint8_t>((bytes[8] & 0x3f) | 0x80);
    char text[40];
    std::snprintf(text, sizeof text, "{%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X}", bytes[0],
                  bytes[1], bytes[2], bytes[3], bytes[4], bytes[5], bytes[6], bytes[7], bytes[8], bytes[9], bytes[10],
                  bytes[11], bytes[12], bytes[13], bytes[14], bytes[15]);
    return Tav::Ng::Messaging::ComputeIEHash(text);
}

constexpr uintptr_t kStageSystem = 1;
constexpr uintptr_t kStageServiceServer = 2;
constexpr uintptr_t kStageWeb = 3;

}  // namespace

CBandwidthTest::CBandwidthTest() : CBandwidthTest(Tav::Ng::DnsOld::CDnsQuery::GetInstance()) {}

CBandwidthTest::CBandwidthTest(Tav::Ng::DnsOld::CDnsQuery& dns) : m_dns(dns), m_key(NextKey()) {
    CFrameworkLock lock;
    m_state = &CStateNull::Instance();
    LiveEngines()[m_key] = this;
}

CBandwidthTest::~CBandwidthTest() {
    CFrameworkLock lock;
    LiveEngines().erase(m_key);
    m_dns.Cancel(this);
    if (m_socket != nullptr)
        for (HCONNECTION connection : m_connections) m_socket->EndConnection(connection, nullptr, nullptr);
}

bool CBandwidthTest::Init(CTavAsyncSocket* socket, BandwidthTestCallback listener, uintptr_t listenerData) {
    CFrameworkLock lock;
    Uninit();
    m_socket = socket;
    m_listener = listener;
    m_listenerData = listenerData;
    m_initialised = true;
    return true;
}

bool CBandwidthTest::Uninit() {
    CFrameworkLock lock;
    if (!m_initialised || m_state != &CStateNull::Instance()) return false;
    m_socket = nullptr;
    m_listener = nullptr;
    m_listenerData = 0;
    m_initialised = false;
    return true;
}

void CBandwidthTest::Start(const std::string& host, int32_t port) {
    CFrameworkLock lock;
    m_state->Start(*this, host, port);
}

void CBandwidthTest::Stop() {
    CFrameworkLock lock;
    m_state->Stop(*this);
}

std::string CBandwidthTest::GetStateName() {
    CFrameworkLock lock;
    return m_state->GetName();
}

// ------------------------------------------------------------ name resolution

void CBandwidthTest::OnDnsQueryFailed(void* tag, const std::string&, uint32_t) {
    CFrameworkLock lock;
    OnDnsAnswer(reinterpret_cast<uintptr_t>(tag), false, true);
}

void CBandwidthTest::OnDnsQueryResult(void* tag, const std::vector<std::string>& addresses,
                                      const std::vector<std::string>& aliases, const std::vector<std::string>&) {
    CFrameworkLock lock;
    const bool usable = !addresses.empty() && !aliases.empty();
    if (usable && reinterpret_cast<uintptr_t>(tag) >= kStageSystem && reinterpret_cast<uintptr_t>(tag) <= kStageWeb) {
        m_state->DnsResolved(*this, addresses);
        return;
    }
    OnDnsAnswer(reinterpret_cast<uintptr_t>(tag), false, false);
}

void CBandwidthTest::OnDnsAnswer(uintptr_t tag, bool, bool failed) {
    if (tag < kStageSystem || tag > kStageWeb) return;
    // A stage whose request is refused at once fails like one that was
    // answered with a failure.
    for (uintptr_t stage = tag + 1; stage <= kStageWeb; ++stage) {
        if (RequestStage(stage, failed)) return;
        failed = true;
    }
    m_state->DnsFailed(*this);
}

bool CBandwidthTest::RequestStage(uintptr_t stage, bool afterFailure) {
    void* tag = reinterpret_cast<void*>(stage);
    switch (stage) {
        case kStageSystem:
            return m_dns.Query(m_host, 0, this, tag);
        case kStageServiceServer: {
            const Tav::Ng::Dns::CDnsSettings dns = Tav::Ng::Dns::GetDnsSettings();
            return m_dns.QueryServer(m_host, dns.dnsServerLabel + "." + dns.productDomain, 0, this, tag);
        }
        default: {
            const std::string page = afterFailure ? Tav::Ng::Dns::GetWebDnsPage() : FormatCommonUrl("dnsserver.aspx");
            return m_dns.QueryWeb(m_host, page, 0, this, tag);
        }
    }
}

void CBandwidthTest::StartNameResolution() {
    if (!RequestStage(kStageSystem, false)) OnDnsAnswer(kStageSystem, false, true);
}

void CBandwidthTest::CancelNameResolution() { m_dns.Cancel(this); }

bool CBandwidthTest::NeedsNameResolution() const {
    int parts[4];
    return std::sscanf(m_host.c_str(), "%d.%d.%d.%d", &parts[0], &parts[1], &parts[2], &parts[3]) < 4;
}

void CBandwidthTest::UseHostAsAddress() { m_addresses.assign(1, m_host); }

void CBandwidthTest::TakeAddresses(std::vector<std::string> answer) {
    static std::minstd_rand random(std::random_device{}());
    while (!answer.empty()) {
        const size_t pick = random() % answer.size();
        m_addresses.push_back(std::move(answer[pick]));
        answer.erase(answer.begin() + static_cast<std::ptrdiff_t>(pick));
    }
}

// ------------------------------------------------------------ connections

void CBandwidthTest::SocketCallback(void* context, CTavAsyncSocket*, uint32_t event, uint16_t, HCONNECTION connection,
                                    void*, uint32_t, void*, uint32_t, const void* data, uint32_t dataLength, uintptr_t,
                                    uint32_t, int32_t) {
    CFrameworkLock lock;
    const auto found = LiveEngines().find(reinterpret_cast<uintptr_t>(context));
    if (found != LiveEngines().end()) found->second->OnSocketEvent(event, connection, data, dataLength);
}

void CBandwidthTest::OnSocketEvent(uint32_t event, HCONNECTION connection, const void* data, uint32_t length) {
    switch (event) {
        case CTavAsyncSocket::eConnected:
            m_pendingConnects = std::max(0, m_pendingConnects - 1);
            m_state->Connected(*this, connection);
            break;
        case CTavAsyncSocket::eConnectError:
            if (!IsListed(connection)) m_pendingConnects = std::max(0, m_pendingConnects - 1);
            m_state->Closed(*this, connection);
            break;
        case CTavAsyncSocket::eClosed:
            m_state->Closed(*this, connection);
            break;
        case CTavAsyncSocket::eData:
            m_state->LineReceived(*this, bandwidth::LineOfPayload(data, length), connection);
            break;
        default:
            break;
    }
}

void CBandwidthTest::ConnectCurrentAddress() {
    const std::string& address = m_addresses.at(static_cast<size_t>(m_addressIndex));
    ++m_pendingConnects;
    HCONNECTION handle = nullptr;
    const bool requested =
        m_socket != nullptr && m_socket->Connect(address.c_str(), static_cast<uint16_t>(m_port), nullptr, 0,
                                                 CTavAsyncSocket::ctKeepAliveFramed, &handle, nullptr, nullptr, nullptr,
                                                 &CBandwidthTest::SocketCallback, reinterpret_cast<void*>(m_key));
    if (!requested) {
        // Refused at once: no event will follow, so the refusal is one.
        --m_pendingConnects;
        m_state->Closed(*this, nullptr);
    }
}

bool CBandwidthTest::NextAddress() {
    ++m_addressIndex;
    return static_cast<size_t>(m_addressIndex) < m_addresses.size();
}

void CBandwidthTest::AddConnection(HCONNECTION connection) { m_connections.push_back(connection); }

bool CBandwidthTest::IsListed(HCONNECTION connection) const {
    return std::find(m_connections.begin(), m_connections.end(), connection) != m_connections.end();
}

bool CBandwidthTest::HasNoConnections() const { return m_connections.empty(); }

bool CBandwidthTest::AllConnectionsOpen() const {
    return static_cast<int32_t>(m_connections.size()) == std::max(m_config.connectionCount, 1);
}

void CBandwidthTest::SendLine(const std::string& line, HCONNECTION connection) {
    const std::vector<char> payload = bandwidth::MakeLinePayload(line);
    if (m_socket != nullptr)
        m_socket->Send(connection, payload.data(), static_cast<uint32_t>(payload.size()), nullptr, nullptr, nullptr);
}

void CBandwidthTest::SendClientId(HCONNECTION connection) { SendLine(bandwidth::ClientIdLine(m_clientId), connection); }

void CBandwidthTest::SendVersion(HCONNECTION connection) { SendLine(bandwidth::VersionLine(), connection); }

void CBandwidthTest::SendBurst(int32_t count) {
    if (m_socket == nullptr || m_connections.empty()) return;
    count = std::min(count, m_config.uploadCount - m_sent);
    const std::vector<char> message = bandwidth::MakeDataPayload(m_config.messageSize);
    for (int32_t i = 0; i < count; ++i, ++m_sent) {
        HCONNECTION connection = m_connections[static_cast<size_t>(m_sent) % m_connections.size()];
        m_socket->Send(connection, message.data(), static_cast<uint32_t>(message.size()), nullptr, nullptr, nullptr);
    }
}

void CBandwidthTest::SendNextAck() {
    if (m_connections.empty()) return;
    SendLine("ack", m_connections[static_cast<size_t>(m_ackIndex) % m_connections.size()]);
    ++m_ackIndex;
}

void CBandwidthTest::CloseAllConnections() {
    for (HCONNECTION connection : m_connections) CloseConnection(connection);
}

void CBandwidthTest::CloseConnection(HCONNECTION connection) {
    if (m_socket != nullptr) m_socket->CloseConnection(connection, nullptr, nullptr);
}

void CBandwidthTest::RemoveConnection(HCONNECTION connection) {
    const auto found = std::find(m_connections.begin(), m_connections.end(), connection);
    if (found != m_connections.end()) m_connections.erase(found);
}

// ------------------------------------------------------------ run data

void CBandwidthTest::Prepare(const std::string& host, int32_t port) {
    m_connections.clear();
    m_pendingConnects = 0;
    m_host = host;
    m_port = port;
    Reset();
}

void CBandwidthTest::Reset() {
    m_sent = m_ackIndex = m_acknowledged = m_received = m_addressIndex = 0;
    m_addresses.clear();
    m_lastPercentage = 0;
    m_config = bandwidth::TConfig{};
    m_clientId = MakeClientId();
}

void CBandwidthTest::MarkStart() { m_startMark = Ticks(); }

void CBandwidthTest::MarkEnd() { m_endMark = Ticks(); }

void CBandwidthTest::ParseConfig(const std::string& line) { bandwidth::ParseConfigLine(line, m_config); }

void CBandwidthTest::NotifyConnected(HCONNECTION connection) {
    TResult result;
    std::string address;
    if (m_socket != nullptr && m_socket->GetRemoteAddressText(connection, address, nullptr, nullptr))
        std::snprintf(result.address, sizeof result.address, "%s", address.c_str());
    Notify(Connected, result);
}

void CBandwidthTest::NotifyConfig() {
    TResult result;
    result.qUpload = m_config.qUpload;
    result.qDownload = m_config.qDownload;
    result.qDelay = m_config.qDelay;
    result.qLoss = m_config.qLoss;
    Notify(ServerConfigReceived, result);
}

CBandwidthTest::TResult CBandwidthTest::Rate(int32_t count, uint32_t endMark) {
    TResult result;
    result.bytesPerSecond = bandwidth::RateBytesPerSecond(count, m_config.messageSize, endMark - m_startMark);
    return result;
}

void CBandwidthTest::Progress(EBandwidthTestEvent event, int32_t count, int32_t total) {
    const int32_t percentage = bandwidth::Percentage(count, total);
    if (percentage == m_lastPercentage) return;
    m_lastPercentage = percentage;
    TResult result = Rate(count, Ticks());
    result.percentage = percentage;
    Notify(event, result);
}

bool CBandwidthTest::CountAck() {
    ++m_acknowledged;
    if (!AllAcknowledged()) {
        Progress(UploadProgress, m_acknowledged, m_config.uploadCount);
        return false;
    }
    MarkEnd();
    TResult result = Rate(m_acknowledged, m_endMark);
    result.percentage = 100;
    Notify(UploadFinished, result);
    MarkStart();
    return true;
}

bool CBandwidthTest::CountData() {
    SendNextAck();
    ++m_received;
    return ReportDownload();
}

void CBandwidthTest::HoldEarlyData() {
    SendNextAck();
    ++m_received;
}

bool CBandwidthTest::ReportDownload() {
    if (!AllReceived()) {
        Progress(DownloadProgress, m_received, m_config.downloadCount);
        return false;
    }
    MarkEnd();
    TResult result = Rate(m_received, m_endMark);
    result.percentage = 100;
    Notify(DownloadFinished, result);
    return true;
}

void CBandwidthTest::Notify(EBandwidthTestEvent event) { Notify(event, TResult{}); }

void CBandwidthTest::Notify(EBandwidthTestEvent event, const TResult& result) {
    if (m_listener != nullptr) m_listener(m_listenerData, event, result);
}

}  // namespace settings
