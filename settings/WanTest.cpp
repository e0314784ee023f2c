#include "settings/WanTest.h"

#include <netinet/in.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <numeric>
#include <utility>
#include <vector>

#include "audio/codecs/AudioClock.h"
#include "framework/connections/Entries.h"
#include "framework/connections/Udp.h"
#include "framework/connections/dns/DnsWrapper.h"
#include "framework/core/logtrace/TraceIndent.h"
#include "framework/core/sync/Synchronization.h"
#include "framework/core/timers/TimersImplementation.h"
#include "p2p/RtpHeader.h"
#include "platform/net/Net.h"

namespace WanTest {

void IWanTest::OnProgress(uintptr_t, int32_t) {}

namespace _Private {

using Tav::Ng::Synchronization::CFrameworkLock;
namespace Udp = Tav::Ng::Connections::Udp;
namespace TimersV2 = Tav::Ng::TimersV2;

namespace {

std::string Format(const char* format, auto... values) {
    char text[512];
    std::snprintf(text, sizeof text, format, values...);
    return text;
}

// "<wan>-<server>." followed by the domain, both numbers decimal.
bool ReadNumber(const std::string& text, size_t& at, int32_t& value) {
    const size_t start = at;
    uint64_t number = 0;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9' && at - start < 9)
        number = number * 10 + static_cast<uint64_t>(text[at++] - '0');
    value = static_cast<int32_t>(number);
    return at > start && (at == text.size() || text[at] < '0' || text[at] > '9');
}

bool ParseWanAnswer(const std::string& answer, const std::string& domain, int32_t& wan, int32_t& server) {
    size_t at = 0;
    if (!ReadNumber(answer, at, wan) || at == answer.size() || answer[at++] != '-') return false;
    if (!ReadNumber(answer, at, server) || at == answer.size() || answer[at++] != '.') return false;
    return answer.compare(at, std::string::npos, domain) == 0;
}

}  // namespace

class CWanTest final : public Dns::IDnsWrapper, public Udp::IUdp, public TimersV2::ITimers {
public:
    enum EEvent { Start = 0, Cancel = 1, DnsSuccess = 2, DnsError = 3, Data = 4, Timer = 5, evtSocketOpened = 6 };

    struct TWan {
        struct TServer {
            int32_t number = 0;
            std::string hostName;
            std::string addressText;
            uint16_t port = 0;  // network order
            int32_t minimum = -1;
            int32_t maximum = -1;
            int32_t average = -1;
            std::vector<uint32_t> roundTrips;

            int32_t Lost() const { return kProbesPerServer - static_cast<int32_t>(roundTrips.size()); }
            int32_t LossPercent() const {
                return static_cast<int32_t>(static_cast<uint32_t>(Lost()) * 100u / kProbesPerServer);
            }
            // Computed on first use and kept.
            int32_t Average();
            int32_t Minimum();
            int32_t Maximum();
            bool IsAtLeastAsGood(TServer& other);
        };
        int32_t number = 0;
        std::vector<TServer*> servers;
        std::map<int32_t, TServer*> byNumber;
    };
    using TServer = TWan::TServer;

    CWanTest(IWanTest* owner, uintptr_t ownerData, const TWanTestSettings& settings);
    ~CWanTest();
    CWanTest(const CWanTest&) = delete;
    CWanTest& operator=(const CWanTest&) = delete;

    // Delivers an event to the current state.
    void Deliver(EEvent event) { (this->*m_state)(event); }
    // Set during a call that may end the test: becomes true when it does.
    bool* m_endedFlag = nullptr;

    int32_t GetProbesSent() const { return m_probesSent; }
    int32_t GetRepliesReceived() const { return m_repliesReceived; }
    TWan* FindWan(int32_t number) {
        auto found = m_wansByNumber.find(number);
        return found == m_wansByNumber.end() ? nullptr : found->second;
    }

    // Dns::IDnsWrapper
    void OnResolved(Dns::_Private::CDnsWrapper* wrapper, void* context,
                    const std::vector<std::string>& answers) override;
    void OnFailed(Dns::_Private::CDnsWrapper* wrapper, void* context, const std::string& text) override;
    // Udp::IUdp
    void OnUdpOpened(uint32_t id, uintptr_t context, const char* address, uint16_t port) override;
    void OnUdpError(uint32_t id, uintptr_t context, const Udp::TUdpError& error) override;
    void OnUdpData(uint32_t id, uintptr_t context, const sockaddr_in& from, const void* data, uint32_t length) override;
    // TimersV2::ITimers
    void OnTimer(TimersV2::TimerHandle handle, uintptr_t userData) override;

private:
    using THandler = void (CWanTest::*)(EEvent);

    void StateIdle(EEvent event);
    void StateResolvingWans(EEvent event);
    void StateResolvingServers(EEvent event);
    void StateProbing(EEvent event);
    void StateWaitingForReplies(EEvent event);

    void QueryWanList();
    bool ParseWanList();
    void QueryServer();
    void OpenSocket();
    bool SendProbe();
    void CountReply();
    void Finish();
    void StoreResults();
    void SortServers(std::vector<TServer*>& servers);
    void SortWans();

    void Fail(const std::string& text);
    void StopTimer();
    void CloseSocket();
    void CancelDns();
    void Destroy();

    IWanTest* m_owner;
    uintptr_t m_ownerData;
    TWanTestSettings m_settings;
    std::vector<std::unique_ptr<TWan>> m_wanRecords;
    std::vector<std::unique_ptr<TServer>> m_serverRecords;
    std::vector<TWan*> m_wans;
    std::map<int32_t, TWan*> m_wansByNumber;
    std::vector<TServer*> m_servers;
    size_t m_position = 0;
    THandler m_state = &CWanTest::StateIdle;
    VoiceEngine::CHighResolutionClock m_clock;
    TimersV2::Timers& m_timers;
    Dns::_Private::CDnsWrapper* m_dns = nullptr;
    int m_dnsAttempts = 0;
    std::vector<std::string> m_wanAnswers;
    std::vector<std::string> m_serverAnswers;
    uint32_t m_socket = 0;
    bool m_socketOpened = false;
    uint16_t m_nextSequence = 0;
    std::map<uint16_t, TServer*> m_serversBySequence;
    // Sequences whose reply has been counted: a repeated echo counts once.
    std::vector<bool> m_answered;
    int32_t m_probesSent = 0;
    int32_t m_repliesReceived = 0;
    const uint8_t* m_replyData = nullptr;
    uint32_t m_replyLength = 0;
    uint32_t m_replyFrom = 0;  // network order
    uint16_t m_replyPort = 0;  // network order
    TimersV2::TimerHandle m_timer = nullptr;
};

int32_t CWanTest::TServer::Average() {
    if (average == -1 && !roundTrips.empty()) {
        const uint64_t sum = std::accumulate(roundTrips.begin(), roundTrips.end(), uint64_t{0});
        average = static_cast<int32_t>(sum / roundTrips.size());
    }
    return average;
}

int32_t CWanTest::TServer::Minimum() {
    if (minimum == -1 && !roundTrips.empty())
        minimum = static_cast<int32_t>(*std::min_element(roundTrips.begin(), roundTrips.end()));
    return minimum;
}

int32_t CWanTest::TServer::Maximum() {
    if (maximum == -1 && !roundTrips.empty())
        maximum = static_cast<int32_t>(*std::max_element(roundTrips.begin(), roundTrips.end()));
    return maximum;
}

// Fewer lost, then a lower average, then a lower minimum, then a maximum no
// higher. A server without replies has lost all 50 and sorts behind every
// server with one.
bool CWanTest::TServer::IsAtLeastAsGood(TServer& other) {
    if (Lost() != other.Lost()) return Lost() < other.Lost();
    if (Average() != other.Average()) return Average() < other.Average();
    if (Minimum() != other.Minimum()) return Minimum() < other.Minimum();
    return Maximum() <= other.Maximum();
}

CWanTest::CWanTest(IWanTest* owner, uintptr_t ownerData, const TWanTestSettings& settings)
    : m_owner(owner),
      m_ownerData(ownerData),
      m_settings(settings),
      m_clock(settings.clock ? *settings.clock : VoiceEngine::GetSystemMultimediaTimer()),
      m_timers(settings.timers
                   ? *settings.timers
                   : static_cast<TimersV2::Timers&>(TimersV2::_Private::TimersImplementation::GetInstance())),
      m_answered(65536, false) {}

CWanTest::~CWanTest() {
    if (m_timer) {
        m_timers.StopTimer(m_timer);
        m_timer = nullptr;
        if (m_settings.services)
            m_settings.services->SendErrorReport("WanTest error", "A timer is still running in the destructor");
    }
    if (m_endedFlag) *m_endedFlag = true;
}

// --- states -------------------------------------------------------------

void CWanTest::StateIdle(EEvent event) {
    if (event != Start) return;
    m_dnsAttempts = 1;
    m_state = &CWanTest::StateResolvingWans;
    QueryWanList();
}

void CWanTest::StateResolvingWans(EEvent event) {
    switch (event) {
        case Cancel:
            CancelDns();
            Destroy();
            return;
        case DnsSuccess:
            if (!ParseWanList()) {
                Destroy();
                return;
            }
            m_position = 0;
            m_state = &CWanTest::StateResolvingServers;
            QueryServer();
            return;
        case DnsError:
            if (m_dnsAttempts == 1) {
                m_dnsAttempts = 2;
                QueryWanList();
                return;
            }
            Fail("Main Dns could not be retrieved");
            return;
        default:
            return;
    }
}

void CWanTest::StateResolvingServers(EEvent event) {
    switch (event) {
        case Cancel:
            CancelDns();
            StopTimer();
            CloseSocket();
            Destroy();
            return;
        case DnsSuccess: {
            if (m_serverAnswers.empty()) {
                Fail("Unable to get the address of a WAN b");
                return;
            }
            TServer& server = *m_servers[m_position];
            server.addressText = m_serverAnswers.front();
            server.port = htons(m_settings.probePort);
            if (++m_position < m_servers.size())
                QueryServer();
            else
                OpenSocket();
            return;
        }
        case DnsError:
            Fail("Unable to get the address of a WAN");
            return;
        case evtSocketOpened:
            m_position = 0;
            // The interval runs from the first probe on: armed before it goes,
            // so that whoever sees the probe sees the next one coming.
            m_timers.StartTimer(kProbeIntervalMs, true, this, 0, m_timer);
            if (!SendProbe()) {
                StopTimer();
                CloseSocket();
                Destroy();
                return;
            }
            m_state = &CWanTest::StateProbing;
            return;
        default:
            return;
    }
}

void CWanTest::StateProbing(EEvent event) {
    Tav::Ng::LogTrace::CTraceSuspendScope::CTraceSuspendScopeIf quiet(event == Timer || event == Data);
    switch (event) {
        case Timer: {
            if (++m_position == m_servers.size()) {
                m_position = 0;
                const auto total = static_cast<uint32_t>(m_servers.size() * kProbesPerServer);
                m_owner->OnProgress(m_ownerData,
                                    static_cast<int32_t>(static_cast<uint32_t>(m_probesSent) * 100u / total));
            }
            if (!SendProbe()) {
                StopTimer();
                CloseSocket();
                Destroy();
                return;
            }
            if (static_cast<size_t>(m_probesSent) == m_servers.size() * kProbesPerServer) {
                StopTimer();
                m_timers.StartOneShotTimer(kLateReplyWaitMs, this, 0, m_timer);
                m_state = &CWanTest::StateWaitingForReplies;
            }
            return;
        }
        case Data:
            CountReply();
            return;
        case Cancel:
            CloseSocket();
            StopTimer();
            Destroy();
            return;
        default:
            return;
    }
}

void CWanTest::StateWaitingForReplies(EEvent event) {
    switch (event) {
        case Data:
            CountReply();
            if (m_repliesReceived == m_probesSent) {
                StopTimer();
                CloseSocket();
                Finish();
            }
            return;
        case Timer:
            // The one-shot timer has fired and is gone.
            m_timer = nullptr;
            CloseSocket();
            Finish();
            return;
        case Cancel:
            StopTimer();
            CloseSocket();
            Destroy();
            return;
        default:
            return;
    }
}

// --- steps --------------------------------------------------------------

void CWanTest::QueryWanList() {
    m_wanAnswers.clear();
    Dns::CreateDnsWrapper(m_settings.wanListHost, Tav::Ng::Dns::qtText, this, &m_wanAnswers, m_dns);
}

bool CWanTest::ParseWanList() {
    if (m_wanAnswers.empty()) {
        m_owner->OnError(m_ownerData, "No WAN's found");
        return false;
    }
    for (const std::string& answer : m_wanAnswers) {
        int32_t wanNumber = 0;
        int32_t serverNumber = 0;
        if (!ParseWanAnswer(answer, m_settings.testDomain, wanNumber, serverNumber)) {
            m_owner->OnError(m_ownerData, Format("The address %s is not in the correct format", answer.c_str()));
            return false;
        }
        TWan* wan = FindWan(wanNumber);
        if (!wan) {
            m_wanRecords.push_back(std::make_unique<TWan>());
            wan = m_wanRecords.back().get();
            wan->number = wanNumber;
            m_wans.push_back(wan);
            m_wansByNumber[wanNumber] = wan;
        }
        if (wan->byNumber.count(serverNumber)) {
            m_owner->OnError(m_ownerData,
                             Format("Server %d is already in the list of wan %d", serverNumber, wanNumber));
            return false;
        }
        m_serverRecords.push_back(std::make_unique<TServer>());
        TServer* server = m_serverRecords.back().get();
        server->number = serverNumber;
        server->hostName = answer;
        wan->servers.push_back(server);
        wan->byNumber[serverNumber] = server;
        m_servers.push_back(server);
    }
    return true;
}

void CWanTest::QueryServer() {
    m_serverAnswers.clear();
    Dns::CreateDnsWrapper(m_servers[m_position]->hostName, Tav::Ng::Dns::qtAddress, this, &m_serverAnswers, m_dns);
}

void CWanTest::OpenSocket() { Udp::Open(17, 0, this, &m_socket, 0, 0, 0); }

bool CWanTest::SendProbe() {
    TServer& server = *m_servers[m_position];
    CRtpHeader header;
    header.m_payloadType = static_cast<uint8_t>(GetRtpPayloadType(1));
    header.m_sequence = m_nextSequence++;
    header.m_timestamp = static_cast<uint32_t>(m_clock.GetTime());
    header.m_ssrc = 1;
    uint8_t probe[CRtpHeader::kSize + kProbePayload] = {};
    header.EncodeHeader(probe);
    Udp::CError error;
    if (!Udp::SendTo(m_socket, server.addressText, ntohs(server.port), probe, sizeof probe, error)) {
        m_owner->OnError(m_ownerData, Format("Unable to send a packet to %s", server.addressText.c_str()));
        return false;
    }
    m_serversBySequence[header.m_sequence] = &server;
    m_answered[header.m_sequence] = false;
    ++m_probesSent;
    return true;
}

// A datagram that is no probe of this test, that comes from another address
// than the server the probe went to, or that repeats a counted reply is
// ignored: one stray datagram must not end or skew the measurement.
void CWanTest::CountReply() {
    CRtpHeader header;
    if (!header.Decode(m_replyData, m_replyLength)) return;
    auto found = m_serversBySequence.find(header.m_sequence);
    if (found == m_serversBySequence.end()) return;
    TServer& server = *found->second;
    uint32_t address = 0;
    if (!platform::net::ParseDottedAddress(server.addressText, address) || address != m_replyFrom ||
        server.port != m_replyPort)
        return;
    if (m_answered[header.m_sequence]) return;
    m_answered[header.m_sequence] = true;
    server.roundTrips.push_back(static_cast<uint32_t>(m_clock.GetTime()) - header.m_timestamp);
    ++m_repliesReceived;
}

void CWanTest::Finish() {
    for (TWan* wan : m_wans) SortServers(wan->servers);
    SortWans();
    if (m_settings.services && m_settings.services->IsWanTestResultEnabled()) StoreResults();
    m_owner->OnFinished(m_ownerData, m_wans.front()->number);
    Destroy();
}

void CWanTest::StoreResults() {
    TResults results;
    for (TWan* wan : m_wans) {
        auto& servers = results[wan->number];
        for (TServer* server : wan->servers) {
            Session::Outbound::ConnectionServer::UserServer::StoreWanTestResults::TServerResult result;
            result.m_csAddress = server->addressText;
            result.m_RoundTripTimes.assign(server->roundTrips.begin(), server->roundTrips.end());
            result.m_iMinimum = server->Minimum();
            result.m_iMaximum = server->Maximum();
            result.m_iAverage = server->Average();
            result.m_iLost = server->Lost();
            servers.push_back(std::move(result));
        }
    }
    m_settings.services->StoreResults(results);
}

// Each element taken from the front goes before the first element of the
// new list it is at least as good as; equal ones end in reverse order.
void CWanTest::SortServers(std::vector<TServer*>& servers) {
    std::vector<TServer*> sorted;
    for (TServer* server : servers) {
        auto place = sorted.begin();
        while (place != sorted.end() && !server->IsAtLeastAsGood(**place)) ++place;
        sorted.insert(place, server);
    }
    servers = std::move(sorted);
}

void CWanTest::SortWans() {
    std::vector<TWan*> sorted;
    for (TWan* wan : m_wans) {
        auto place = sorted.begin();
        while (place != sorted.end() && !wan->servers.front()->IsAtLeastAsGood(*(*place)->servers.front())) ++place;
        sorted.insert(place, wan);
    }
    m_wans = std::move(sorted);
}

// --- endings ------------------------------------------------------------

void CWanTest::Fail(const std::string& text) {
    m_owner->OnError(m_ownerData, text);
    StopTimer();
    CloseSocket();
    Destroy();
}

void CWanTest::StopTimer() {
    if (!m_timer) return;
    m_timers.StopTimer(m_timer);
    m_timer = nullptr;
}

void CWanTest::CloseSocket() {
    if (m_socket) Udp::Close(m_socket);
    m_socketOpened = false;
}

void CWanTest::CancelDns() {
    if (!m_dns) return;
    Dns::CancelDnsWrapper(m_dns);
    m_dns = nullptr;
}

void CWanTest::Destroy() { delete this; }

// --- callbacks ----------------------------------------------------------

void CWanTest::OnResolved(Dns::_Private::CDnsWrapper*, void* context, const std::vector<std::string>& answers) {
    CFrameworkLock lock;
    m_dns = nullptr;
    *static_cast<std::vector<std::string>*>(context) = answers;
    Deliver(DnsSuccess);
}

void CWanTest::OnFailed(Dns::_Private::CDnsWrapper*, void*, const std::string&) {
    CFrameworkLock lock;
    m_dns = nullptr;
    Deliver(DnsError);
}

void CWanTest::OnUdpOpened(uint32_t, uintptr_t, const char*, uint16_t) {
    CFrameworkLock lock;
    m_socketOpened = true;
    Deliver(evtSocketOpened);
}

// A socket that cannot be opened would leave the test waiting for good.
void CWanTest::OnUdpError(uint32_t, uintptr_t, const Udp::TUdpError& error) {
    CFrameworkLock lock;
    if (m_socketOpened) return;
    Fail(Format("Unable to open a socket: %s", error.m_text.c_str()));
}

void CWanTest::OnUdpData(uint32_t, uintptr_t, const sockaddr_in& from, const void* data, uint32_t length) {
    CFrameworkLock lock;
    m_replyData = static_cast<const uint8_t*>(data);
    m_replyLength = length;
    m_replyFrom = from.sin_addr.s_addr;
    m_replyPort = from.sin_port;
    Deliver(Data);
}

void CWanTest::OnTimer(TimersV2::TimerHandle, uintptr_t) {
    CFrameworkLock lock;
    Deliver(Timer);
}

}  // namespace _Private

// --- factory ------------------------------------------------------------

TWanTestSettings CFactory::Configure(TWanTestSettings settings) {
    Tav::Ng::Synchronization::CFrameworkLock lock;
    return std::exchange(m_settings, std::move(settings));
}

void CFactory::CreateTest(IWanTest* owner, uintptr_t ownerData, _Private::CWanTest*& test) {
    Tav::Ng::Synchronization::CFrameworkLock lock;
    auto* fresh = new _Private::CWanTest(owner, ownerData, m_settings);  // deletes itself
    bool ended = false;
    fresh->m_endedFlag = &ended;
    fresh->Deliver(_Private::CWanTest::Start);
    if (ended) {
        test = nullptr;
        return;
    }
    fresh->m_endedFlag = nullptr;
    test = fresh;
}

void CFactory::ReleaseTest(_Private::CWanTest* test) {
    if (!test) return;
    Tav::Ng::Synchronization::CFrameworkLock lock;
    test->Deliver(_Private::CWanTest::Cancel);
}

int32_t CFactory::GetAverageRtt(_Private::CWanTest* test, int32_t wan) {
    auto* found = test ? test->FindWan(wan) : nullptr;
    return found && !found->servers.empty() ? found->servers.front()->Average() : 0;
}

int32_t CFactory::GetLossPercent(_Private::CWanTest* test, int32_t wan) {
    auto* found = test ? test->FindWan(wan) : nullptr;
    return found && !found->servers.empty() ? found->servers.front()->LossPercent() : 0;
}

int32_t CFactory::GetProbesSent(_Private::CWanTest* test) {
    Tav::Ng::Synchronization::CFrameworkLock lock;
    return test ? test->GetProbesSent() : 0;
}

int32_t CFactory::GetRepliesReceived(_Private::CWanTest* test) {
    Tav::Ng::Synchronization::CFrameworkLock lock;
    return test ? test->GetRepliesReceived() : 0;
}

CFactory& GetFactory() {
    static CFactory factory;
    return factory;
}

}  // namespace WanTest
