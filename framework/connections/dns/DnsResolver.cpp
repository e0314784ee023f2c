#include "framework/connections/dns/DnsResolver.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "framework/connections/dns/DnsSettings.h"
#include "framework/connections/dns/SystemDns.h"
#include "framework/connections/dns/WebRequest.h"
#include "framework/core/sync/Synchronization.h"
#include "platform/text/Case.h"
#include "platform/time/Clock.h"

using namespace Tav::Ng::Dns;
using namespace Tav::Ng::Dns::_Private;
using Tav::Ng::Synchronization::CFrameworkLock;

namespace {

bool IsTimeout(int32_t status) { return status == kDnsErrorTimeout || status == kDnsErrorSocketTimeout; }

// Skips `count` occurrences of `marker` one after the other; the text after
// the last one, or null when there are fewer.
const char* SkipMarkers(const std::string& text, const char* marker, int count) {
    size_t at = 0;
    const size_t length = std::strlen(marker);
    for (int i = 0; i < count; ++i) {
        const size_t found = text.find(marker, at);
        if (found == std::string::npos) return nullptr;
        at = found + length;
    }
    return text.c_str() + at;
}

int CountMarkers(const std::string& text, const char* marker) {
    int count = 0;
    const size_t length = std::strlen(marker);
    for (size_t at = text.find(marker); at != std::string::npos; at = text.find(marker, at + length)) ++count;
    return count;
}

}  // namespace

CDnsResolver::CDnsResolver() = default;

CDnsResolver::~CDnsResolver() = default;

bool CDnsResolver::Start(const std::string& domain, TCallback callback, void* context) {
    std::srand(platform::GetTickCount());
    m_domain = domain;
    m_domain = platform::text::FoldCase(m_domain);
    m_callback = callback;
    m_context = context;
    m_api = LoadDnsApi();
    if (m_api == nullptr) return false;
    if (m_callback != nullptr) {
        m_stopEvent.Reset();
        if (!m_queue.Init(1)) {
            m_api = nullptr;
            return false;
        }
        {
            platform::MutexLock lock(m_workerLock);
            m_workerWanted = true;
        }
        if (!EnsureWorker()) {
            platform::MutexLock lock(m_workerLock);
            m_workerWanted = false;
            m_callback = nullptr;
            m_context = nullptr;
            m_api = nullptr;
            return false;
        }
    }
    return true;
}

bool CDnsResolver::EnsureWorker() {
    platform::MutexLock lock(m_workerLock);
    if (m_workerRunning || !m_workerWanted) return true;
    // A worker that ended itself has left the lock for good: joining it
    // here is short.
    if (m_worker) m_worker->Join();
    m_worker = std::make_unique<platform::Thread>();
    if (!m_worker->Start([this] { Run(); })) {
        m_worker.reset();
        return false;
    }
    m_workerRunning = true;
    return true;
}

bool CDnsResolver::EndWhenIdle() {
    platform::MutexLock lock(m_workerLock);
    if (m_queue.GetCount() != 0) return false;
    m_workerRunning = false;
    return true;
}

void CDnsResolver::Stop() {
    std::unique_ptr<platform::Thread> worker;
    {
        platform::MutexLock lock(m_workerLock);
        m_workerWanted = false;
        worker = std::move(m_worker);
    }
    if (worker) {
        m_stopEvent.Set();
        m_queue.Abort();
        worker->Join();
        m_callback = nullptr;
        m_context = nullptr;
        m_domain.clear();
    }
    m_api = nullptr;
}

void CDnsResolver::CancelQueries() {
    CFrameworkLock lock;
    ++m_generation;
}

bool CDnsResolver::BuildQueryName(std::string& name, std::string& qualifiedName) const {
    if (m_api == nullptr) return false;
    name = platform::text::FoldCase(name);
    qualifiedName = name + "." + m_domain;
    in_addr dotted{};
    if (inet_aton(qualifiedName.c_str(), &dotted) != 0) {
        const uint8_t* octets = reinterpret_cast<const uint8_t*>(&dotted.s_addr);
        char reverse[64];
        std::snprintf(reverse, sizeof reverse, "%u.%u.%u.%u.in-addr.arpa", octets[3], octets[2], octets[1], octets[0]);
        qualifiedName = reverse;
    }
    return true;
}

bool CDnsResolver::Query(const std::string& name, uint32_t flags, uint16_t port, sockaddr_in& address, bool useTcp,
                         bool requireCname) {
    std::string lowered = name;
    std::string qualifiedName;
    // Without the DNS API nothing is asked.
    if (!BuildQueryName(lowered, qualifiedName)) return false;

    if ((flags & flagAsynchronous) != 0 && m_callback != nullptr) {
        TRequest request;
        std::memset(&request, 0, sizeof request);
        // A name that does not fit the record is answered "not found".
        request.tooLong = qualifiedName.size() >= sizeof request.qualifiedName || lowered.size() >= sizeof request.name;
        std::snprintf(request.qualifiedName, sizeof request.qualifiedName, "%s", qualifiedName.c_str());
        std::snprintf(request.name, sizeof request.name, "%s", lowered.c_str());
        request.flags = flags;
        request.port = port;
        request.address = address;
        request.useTcp = useTcp;
        request.requireCname = requireCname;
        {
            CFrameworkLock lock;
            request.generation = m_generation;
        }
        m_queue.Put(request);
        // A worker that cannot start now leaves the request queued for the
        // next one.
        EnsureWorker();
        return false;
    }
    return Resolve(qualifiedName, lowered, flags, port, address, useTcp, requireCname);
}

bool CDnsResolver::Resolve(const std::string& qualifiedName, const std::string& name, uint32_t flags, uint16_t port,
                           sockaddr_in& address, bool useTcp, bool requireCname) {
    std::vector<sockaddr_in> entries;
    if (LookUpAddresses(qualifiedName, name, flags & 0xFFFF, port, useTcp, requireCname, entries) &&
        PickAddress(entries, address))
        return true;
    sockaddr_in plain{};
    if (!ResolvePlainAddress(qualifiedName, port, plain)) return false;
    address = plain;
    return true;
}

uint32_t CDnsResolver::QueryOptions(bool useTcp) const {
    return kDnsQueryReturnMessage | (useTcp ? kDnsQueryUseTcpOnly : 0);
}

bool CDnsResolver::HasCname(const std::vector<CRecord>& records) {
    return std::any_of(records.begin(), records.end(),
                       [](const CRecord& r) { return r.section == secAnswer && r.type == kTypeCname; });
}

bool CDnsResolver::FindServiceDnsServer(bool useTcp, sockaddr_in& server) {
    std::string label = GetDnsSettings().dnsServerLabel;
    std::string serverName;
    if (!BuildQueryName(label, serverName)) return false;
    std::vector<CRecord> records;
    if (m_api->Query(serverName, kTypeA, QueryOptions(useTcp), nullptr, records) != kDnsStatusSuccess) return false;
    for (const CRecord& record : records) {
        if (record.section != secAnswer || record.type != kTypeA || record.dataLength != 4) continue;
        std::memset(&server, 0, sizeof server);
        server.sin_family = AF_INET;
        server.sin_addr.s_addr = record.address;
        server.sin_port = htons(GetDnsSettings().dnsPort);
        return true;
    }
    return false;
}

bool CDnsResolver::LookUpAddresses(const std::string& qualifiedName, const std::string& name, uint32_t mode,
                                   uint16_t port, bool useTcp, bool requireCname, std::vector<sockaddr_in>& entries) {
    entries.clear();
    if (m_api == nullptr) return false;
    std::vector<CRecord> records;
    bool accepted = false;
    const int32_t status = m_api->Query(qualifiedName, kTypeA, QueryOptions(useTcp), nullptr, records);
    if (!IsTimeout(status)) {
        if (status == kDnsStatusSuccess && (!requireCname || HasCname(records))) {
            accepted = true;
        } else {
            records.clear();
            sockaddr_in server{};
            if (FindServiceDnsServer(useTcp, server)) {
                const std::vector<sockaddr_in> servers = {server};
                const uint32_t options = kDnsQueryBypassCache | (useTcp ? kDnsQueryUseTcpOnly : 0);
                accepted = m_api->Query(qualifiedName, kTypeA, options, &servers, records) == kDnsStatusSuccess;
            }
        }
    }
    if (!accepted) {
        records.clear();
        int errorCode = 0;
        std::string errorText;
        if (!QueryWebDns(GetWebDnsPage(m_domain), qualifiedName, records, errorCode, errorText)) return false;
    }

    int addressCount = 0;
    bool cnameSeen = false;
    std::string portText;
    for (const CRecord& record : records) {
        if (record.type == kTypeA && (record.section == secAnswer || record.section == secQuestion)) ++addressCount;
        if (record.type == kTypeCname && record.section == secAnswer) {
            cnameSeen = true;
            ExtractPortText(record.host, name, m_domain, portText);
        }
    }
    if (addressCount == 0) return false;

    const int ports = cnameSeen ? CountPorts(portText) : 1;
    for (const CRecord& record : records) {
        if (record.type != kTypeA || (record.section != secAnswer && record.section != secQuestion)) continue;
        sockaddr_in entry{};
        entry.sin_family = AF_INET;
        entry.sin_addr.s_addr = record.address;
        switch (mode) {
            case modeBasePort:
                entry.sin_port = htons(port);
                entries.push_back(entry);
                break;
            case modePortOffsets:
                for (int j = 0; j < ports; ++j) {
                    entry.sin_port = htons(static_cast<uint16_t>(GetPortOffset(portText, j) + port));
                    entries.push_back(entry);
                }
                break;
            case modePorts:
                for (int j = 0; j < ports; ++j) {
                    entry.sin_port = htons(static_cast<uint16_t>(GetPort(portText, j)));
                    entries.push_back(entry);
                }
                break;
            default:
                break;
        }
    }
    return true;
}

void CDnsResolver::ExtractPortText(const std::string& target, const std::string& name, const std::string& domain,
                                   std::string& portText) {
    if (name.empty() || domain.empty()) return;
    const size_t at = target.find(name);
    if (at == std::string::npos) return;
    const size_t start = at + name.size() + 1;
    if (start > target.size()) return;
    const size_t end = target.find(domain, start);
    if (end == std::string::npos || end == 0) return;
    portText = end > start ? target.substr(start, end - 1 - start) : std::string();
}

int CDnsResolver::CountPorts(const std::string& portText) {
    if (portText.rfind("po", 0) == 0) return CountMarkers(portText, "po");
    if (portText.rfind("p", 0) == 0) return CountMarkers(portText, "p");
    return 0;
}

int CDnsResolver::GetPortOffset(const std::string& portText, int index) {
    const char* rest = SkipMarkers(portText, "po", index + 1);
    return rest != nullptr ? std::atoi(rest) : 0;
}

int CDnsResolver::GetPort(const std::string& portText, int index) {
    const char* rest = SkipMarkers(portText, "p", index + 1);
    return rest != nullptr ? std::atoi(rest) : 0;
}

bool CDnsResolver::PickAddress(const std::vector<sockaddr_in>& entries, sockaddr_in& address) {
    if (entries.empty()) return false;
    size_t index = static_cast<size_t>(std::rand()) % entries.size();
    const sockaddr_in& drawn = entries[index];
    // Not the address the caller uses now: compare the first three octets
    // and the port.
    if (std::memcmp(&drawn.sin_addr.s_addr, &address.sin_addr.s_addr, 3) == 0 && drawn.sin_port == address.sin_port)
        index = (index + 1) % entries.size();
    address = entries[index];
    return true;
}

bool CDnsResolver::QueryWebDns(const std::string& url, const std::string& name, std::vector<CRecord>& records,
                               int& errorCode, std::string& errorText) {
    CWebReply reply;
    FetchWebText(BuildWebDnsRequest(url, name), "dns lookup", reply);
    if (!reply.transferred) {
        errorCode = reply.errorCode;
        errorText = reply.errorText;
        return false;
    }
    if (reply.status < 200 || reply.status > 299) {
        errorCode = static_cast<int>(reply.status);
        errorText = "QueryInfoStatusCode returned a http error";
        return false;
    }
    for (const std::string& line : SplitLines(reply.body)) {
        if (line.rfind("ADDRESS=", 0) == 0) {
            in_addr parsed{};
            // A line that holds no address gives no record.
            if (inet_aton(line.c_str() + 8, &parsed) == 0) continue;
            CRecord record;
            record.section = secAnswer;
            record.type = kTypeA;
            record.dataLength = 4;
            record.address = parsed.s_addr;
            records.push_back(record);
        } else if (line.rfind("NAME=", 0) == 0) {
            CRecord record;
            record.section = secAnswer;
            record.type = kTypeCname;
            record.dataLength = 4;
            record.host = line.substr(5);
            records.push_back(record);
        } else if (line.rfind("ERRORCODE=", 0) == 0) {
            errorCode = std::atoi(line.c_str() + 10);
        } else if (line.rfind("ERRORMESSAGE=", 0) == 0) {
            errorText = line.substr(13);
        }
    }
    return !records.empty();
}

void CDnsResolver::Run() {
    platform::SetCurrentThreadName("DnsResolver");
    std::srand(platform::GetTickCount());
    using Queue = Tav::CBlockingQueue<TRequest>;
    for (;;) {
        TRequest request;
        const unsigned got = m_queue.Get(request, m_idleMilliseconds.load());
        if (got == Queue::kDone && m_callback != nullptr) {
            sockaddr_in address = request.address;
            const bool found = !request.tooLong && Resolve(request.qualifiedName, request.name, request.flags,
                                                           request.port, address, request.useTcp, request.requireCname);
            CFrameworkLock lock;
            if (request.generation == m_generation)
                m_callback(m_context, request.name, found ? 0 : 1, found ? &address : &request.address);
        }
        if (m_stopEvent.Wait(0)) break;
        if (got == Queue::kEmpty && EndWhenIdle()) return;
    }
    platform::MutexLock lock(m_workerLock);
    m_workerRunning = false;
}
