#include "framework/connections/dns/DnsQuery.h"

#include <arpa/inet.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <unordered_map>

#include "framework/connections/dns/DnsSettings.h"
#include "framework/connections/dns/SystemDns.h"
#include "framework/connections/dns/WebRequest.h"
#include "framework/core/sync/Synchronization.h"
#include "platform/text/Format.h"

namespace Tav::Ng::Dns {

namespace {

// A lock object: taken in one call and released in another.
class CFrameworkLockObject final : public ILockObject {
public:
    bool Lock(uint32_t timeoutMs) override NO_THREAD_SAFETY_ANALYSIS {
        platform::RecursiveMutex* mutex = Synchronization::CSynchronization::GetFrameworkMutex();
        if (timeoutMs == platform::kInfinite) {
            mutex->Lock();
            return true;
        }
        return mutex->TryLockFor(timeoutMs);
    }
    void Unlock() override NO_THREAD_SAFETY_ANALYSIS {
        Synchronization::CSynchronization::GetFrameworkMutex()->Unlock();
    }
};

using platform::text::Format;

void Clear(std::vector<std::string>* list) {
    if (list != nullptr) list->clear();
}

void Add(std::vector<std::string>* list, const std::string& value) {
    if (list != nullptr) list->push_back(value);
}

std::string WithoutTrailingDot(std::string name) {
    if (name.size() > 1 && name.back() == '.') name.pop_back();
    return name;
}

}  // namespace

ILockObject& GetFrameworkLockObject() {
    static CFrameworkLockObject lock;
    return lock;
}

namespace _Private {

CDnsQueryCore::CDnsQueryCore(EVariant variant) : m_variant(variant) {}

CDnsQueryCore::~CDnsQueryCore() { Stop(); }

bool CDnsQueryCore::Start(ILockObject* lock, CError& error) {
    if (m_started) return true;
    m_lock = lock;
    m_api = LoadDnsApi();
    if (m_api == nullptr) {
        error = {"Unable to load the system resolver", 0};
        Stop();
        return false;
    }
    if (m_lock != nullptr) {
        m_stopEvent.Reset();
        m_queueEvent.Reset();
        bool running = false;
        {
            platform::RecursiveLock guard(m_queueSection);
            m_workerWanted = true;
            running = EnsureWorkerLocked(error);
        }
        if (!running) {
            Stop();
            return false;
        }
    }
    m_started = true;
    return true;
}

bool CDnsQueryCore::EnsureWorkerLocked(CError& error) {
    if (m_workerRunning || !m_workerWanted) return true;
    // A worker that ended itself has left the queue section for good:
    // joining it here is short.
    if (m_worker) m_worker->Join();
    m_worker = std::make_unique<platform::Thread>();
    if (!m_worker->Start([this] { Run(); })) {
        m_worker.reset();
        error = {"Unable to start the workerthread", static_cast<uint32_t>(errno)};
        return false;
    }
    m_workerRunning = true;
    return true;
}

void CDnsQueryCore::Stop() {
    std::unique_ptr<platform::Thread> worker;
    {
        platform::RecursiveLock guard(m_queueSection);
        m_workerWanted = false;
        worker = std::move(m_worker);
    }
    if (worker) {
        m_stopEvent.Set();
        worker->Join();
    }
    m_api = nullptr;
    m_started = false;
}

// The queue section guards the queue for both services; the older one holds
// the lock given to Start around it as well (taken first, as the worker takes
// both for its reports).
bool CDnsQueryCore::LockQueue() {
    if (m_variant == varFramework && m_lock != nullptr && !m_lock->Lock(platform::kInfinite)) return false;
    m_queueSection.Lock();
    return true;
}

void CDnsQueryCore::UnlockQueue() {
    m_queueSection.Unlock();
    if (m_variant == varFramework && m_lock != nullptr) m_lock->Unlock();
}

bool CDnsQueryCore::Post(const TDnsQuery& record, CError& error) {
    if (m_lock == nullptr) return false;
    if (!m_started) {
        error = {"The class is not inited", 0};
        return false;
    }
    if (!LockQueue()) return false;
    const bool running = EnsureWorkerLocked(error);
    if (running) {
        m_queue.push_back(record);
        m_queueEvent.Set();
    }
    UnlockQueue();
    return running;
}

void CDnsQueryCore::Cancel(DnsOld::IDnsQuery* callback) {
    if (m_lock == nullptr && m_variant == varFramework) return;
    if (!LockQueue()) return;
    if (m_current == callback) m_current = nullptr;
    for (auto it = m_queue.begin(); it != m_queue.end();) it = it->callback == callback ? m_queue.erase(it) : it + 1;
    UnlockQueue();
}

size_t CDnsQueryCore::GetQueuedCount() {
    if (!LockQueue()) return 0;
    const size_t count = m_queue.size();
    UnlockQueue();
    return count;
}

bool CDnsQueryCore::TakeNext(TDnsQuery& record) {
    if (!LockQueue()) {
        // Nothing can be taken without the lock: the worker ends.
        platform::RecursiveLock guard(m_queueSection);
        m_workerRunning = false;
        return false;
    }
    const bool taken = !m_queue.empty();
    if (taken) {
        record = std::move(m_queue.front());
        m_queue.pop_front();
        m_current = record.callback;
    } else {
        m_workerRunning = false;
    }
    UnlockQueue();
    return taken;
}

void CDnsQueryCore::Run() {
    platform::SetCurrentThreadName("DnsQuery");
    platform::Event* events[2] = {&m_stopEvent, &m_queueEvent};
    for (;;) {
        if (platform::WaitAny(events, 2, m_idleMilliseconds.load()) == 0) break;
        TDnsQuery record;
        if (!TakeNext(record)) return;

        std::vector<std::string> addresses, aliases, texts;
        CError error;
        const bool found = Resolve(record.name, &record.server, record.queryType, record.transport, record.options,
                                   &addresses, &aliases, &texts, error);

        m_lock->Lock(platform::kInfinite);
        m_queueSection.Lock();
        if (m_current != nullptr) {
            if (found)
                m_current->OnDnsQueryResult(record.tag, addresses, aliases, texts);
            else
                m_current->OnDnsQueryFailed(record.tag, error.text, error.code);
        }
        m_current = nullptr;
        if (!m_queue.empty()) m_queueEvent.Set();
        m_queueSection.Unlock();
        m_lock->Unlock();
    }
    platform::RecursiveLock guard(m_queueSection);
    m_workerRunning = false;
}

bool CDnsQueryCore::Resolve(const std::string& name, const std::string* server, int queryType, ETransport transport,
                            uint32_t options, std::vector<std::string>* addresses, std::vector<std::string>* aliases,
                            std::vector<std::string>* texts, CError& error) {
    Clear(addresses);
    Clear(aliases);
    Clear(texts);
    if (transport == trWeb) return ResolveWeb(name, server, addresses, aliases, texts, error);
    return ResolveDns(name, server, queryType, transport, options, addresses, aliases, texts, error);
}

bool CDnsQueryCore::ResolveDns(const std::string& name, const std::string* server, int queryType, ETransport transport,
                               uint32_t options, std::vector<std::string>* addresses, std::vector<std::string>* aliases,
                               std::vector<std::string>* texts, CError& error) {
    IDnsApi* api = m_api;
    if (api == nullptr) {
        error = {Format("{%s}The dns libraries where not loaded", name.c_str()), 0};
        return false;
    }
    uint32_t queryOptions = kDnsQueryReturnMessage;
    if (transport == trTcp) queryOptions |= kDnsQueryUseTcpOnly;
    if (m_variant == varFramework) queryOptions |= options;

    std::vector<sockaddr_in> serverList;
    const bool haveServer = server != nullptr && !server->empty();
    if (haveServer) {
        int a, b, c, d;
        if (std::sscanf(server->c_str(), "%d.%d.%d.%d", &a, &b, &c, &d) == 4) {
            sockaddr_in address{};
            if (!ParseServerAddress(*server, address)) {
                error = {Format("{%s}No valid address found for remote dns server %s", name.c_str(), server->c_str()),
                         0};
                return false;
            }
            serverList.push_back(address);
        } else {
            std::vector<std::string> serverAddresses;
            CError serverError;
            if (!ResolveDns(*server, nullptr, 0, transport, options, &serverAddresses, nullptr, nullptr, serverError)) {
                error = {Format("{%s}The address of remote dns server %s could not be resolved (%s)", name.c_str(),
                                server->c_str(), serverError.text.c_str()),
                         serverError.code};
                return false;
            }
            if (serverAddresses.empty()) {
                error = {Format("{%s}No valid address found for remote dns server %s", name.c_str(), server->c_str()),
                         0};
                return false;
            }
            for (const std::string& text : serverAddresses) {
                sockaddr_in address{};
                if (ParseServerAddress(text, address)) serverList.push_back(address);
            }
        }
    }

    uint16_t type = 0;
    if (queryType == 0) {
        type = kTypeA;
    } else if (queryType == 1) {
        type = kTypeTxt;
    } else {
        error = {Format("{%s}Query type %d is not supported", name.c_str(), queryType), 0};
        return false;
    }
    std::string asked = name;
    in_addr dotted{};
    if (inet_aton(name.c_str(), &dotted) != 0) {
        const uint8_t* octets = reinterpret_cast<const uint8_t*>(&dotted.s_addr);
        asked = Format("%u.%u.%u.%u.in-addr.arpa", octets[3], octets[2], octets[1], octets[0]);
        type = kTypePtr;
        queryOptions = m_variant == varFramework ? (options | kDnsQueryNoLocalName) : 0;
    }

    std::vector<CDnsRecord> records;
    const int32_t status = api->Query(asked, type, queryOptions, haveServer ? &serverList : nullptr, records);
    if (status != kDnsStatusSuccess) {
        std::string text = api->GetStatusText(status);
        if (text.empty()) text = Format("%u", static_cast<uint32_t>(status));
        error = {Format("{%s}QueryDns returned status {%d}{%s}", name.c_str(), status, text.c_str()),
                 static_cast<uint32_t>(status)};
        return false;
    }

    bool found = false;
    for (const CDnsRecord& record : records) {
        if (record.section != secAnswer) continue;
        switch (record.type) {
            case kTypeA:
                if (record.dataLength == 4) Add(addresses, FormatAddress(record.address));
                found = true;
                break;
            case kTypeCname:
            case kTypePtr:
                Add(aliases, WithoutTrailingDot(record.host));
                found = true;
                break;
            case kTypeTxt:
                for (const std::string& text : record.texts) Add(texts, text);
                if (!record.texts.empty()) found = true;
                break;
            default:
                break;
        }
    }
    if (!found) {
        error = {Format("{%s}The dns returned no address, cname or text", name.c_str()), 0};
        return false;
    }
    return true;
}

bool CDnsQueryCore::ResolveWeb(const std::string& name, const std::string* page, std::vector<std::string>* addresses,
                               std::vector<std::string>* aliases, std::vector<std::string>* texts, CError& error) {
    if (page == nullptr || page->empty()) {
        error = {Format("{%s}No http dns server specified", name.c_str()), 0};
        return false;
    }
    CWebReply reply;
    FetchWebText(BuildWebDnsRequest(*page, name), "dns query", reply);
    if (!reply.transferred) {
        error = {Format("{%s}%s", name.c_str(), reply.errorText.c_str()), static_cast<uint32_t>(reply.errorCode)};
        return false;
    }
    if (reply.status < 200 || reply.status > 299) {
        error = {Format("{%s}QueryInfoStatusCode returned http error code %u", name.c_str(),
                        static_cast<unsigned>(reply.status)),
                 static_cast<uint32_t>(reply.status)};
        return false;
    }
    bool found = false;
    CError pageError{Format("{%s}The dns returned no address, cname or text", name.c_str()), 0};
    auto rest = [](const std::string& line, const char* key) -> const char* {
        const size_t length = std::char_traits<char>::length(key);
        return line.compare(0, length, key) == 0 ? line.c_str() + length : nullptr;
    };
    for (const std::string& line : SplitLines(reply.body)) {
        if (const char* value = rest(line, "ADDRESS=")) {
            Add(addresses, value);
            found = true;
        } else if (const char* value = rest(line, "NAME=")) {
            Add(aliases, value);
            found = true;
        } else if (const char* value = rest(line, "CNAME=")) {
            Add(aliases, value);
            found = true;
        } else if (const char* value = rest(line, "TEXT=")) {
            Add(texts, value);
            found = true;
        } else if (const char* value = rest(line, "ERRORCODE=")) {
            pageError.code = static_cast<uint32_t>(std::atoi(value));
        } else if (const char* value = rest(line, "ERRORMESSAGE=")) {
            pageError.text = value;
        }
    }
    if (!found) error = pageError;
    return found;
}

}  // namespace _Private

// ------------------------------------------------------- socket engine's

namespace {

using CError = _Private::CDnsQueryCore::CError;

// The last failure of each thread with each service, by the service's
// serial: a service made where an ended one lay never sees its failures.
thread_local std::unordered_map<uint64_t, CError> t_lastErrors;
std::atomic<uint64_t> s_nextSerial{1};

}  // namespace

CAsyncSocketDnsQuery& CAsyncSocketDnsQuery::GetInstance() {
    static CAsyncSocketDnsQuery instance;
    return instance;
}

CAsyncSocketDnsQuery::CAsyncSocketDnsQuery()
    : m_core(_Private::CDnsQueryCore::varSocketEngine), m_serial(s_nextSerial++) {}

CAsyncSocketDnsQuery::~CAsyncSocketDnsQuery() {
    Stop();
    t_lastErrors.erase(m_serial);
}

void CAsyncSocketDnsQuery::KeepError(const CError& error) const { t_lastErrors[m_serial] = error; }

std::string CAsyncSocketDnsQuery::GetLastErrorText() const {
    auto found = t_lastErrors.find(m_serial);
    return found == t_lastErrors.end() ? std::string() : found->second.text;
}

uint32_t CAsyncSocketDnsQuery::GetLastErrorCode() const {
    auto found = t_lastErrors.find(m_serial);
    return found == t_lastErrors.end() ? 0 : found->second.code;
}

bool CAsyncSocketDnsQuery::Start(ILockObject* lock) {
    CError error;
    if (m_core.Start(lock, error)) return true;
    KeepError(error);
    return false;
}

void CAsyncSocketDnsQuery::Stop() { m_core.Stop(); }

void CAsyncSocketDnsQuery::Cancel(IDnsQuery* callback) { m_core.Cancel(callback); }

bool CAsyncSocketDnsQuery::Post(const TDnsQuery& record) {
    CError error;
    if (m_core.Post(record, error)) return true;
    if (!error.text.empty()) KeepError(error);
    return false;
}

bool CAsyncSocketDnsQuery::Query(const std::string& name, int queryType, IDnsQuery* callback, void* tag) {
    return Post({name, "", queryType, ETransport::trUdp, callback, tag, 0});
}

bool CAsyncSocketDnsQuery::QueryServer(const std::string& name, const std::string& server, int queryType,
                                       IDnsQuery* callback, void* tag) {
    return Post({name, server, queryType, ETransport::trUdp, callback, tag, 0});
}

bool CAsyncSocketDnsQuery::QueryTcp(const std::string& name, int queryType, IDnsQuery* callback, void* tag) {
    return Post({name, "", queryType, ETransport::trTcp, callback, tag, 0});
}

bool CAsyncSocketDnsQuery::QueryServerTcp(const std::string& name, const std::string& server, int queryType,
                                          IDnsQuery* callback, void* tag) {
    return Post({name, server, queryType, ETransport::trTcp, callback, tag, 0});
}

bool CAsyncSocketDnsQuery::QueryWeb(const std::string& name, const std::string& page, int queryType,
                                    IDnsQuery* callback, void* tag) {
    return Post({name, page, queryType, ETransport::trWeb, callback, tag, 0});
}

bool CAsyncSocketDnsQuery::QueryEx(const std::string& name, const std::string* server, int queryType,
                                   ETransport transport, IDnsQuery* callback, void* tag) {
    return Post({name, server != nullptr ? *server : std::string(), queryType, transport, callback, tag, 0});
}

bool CAsyncSocketDnsQuery::ResolveOnCaller(const std::string& name, const std::string* server, int queryType,
                                           ETransport transport, std::vector<std::string>& addresses,
                                           std::vector<std::string>& aliases, std::vector<std::string>& texts) {
    CError error;
    if (m_core.Resolve(name, server, queryType, transport, 0, &addresses, &aliases, &texts, error)) return true;
    KeepError(error);
    return false;
}

bool CAsyncSocketDnsQuery::ResolveNow(const std::string& name, int queryType, std::vector<std::string>& addresses,
                                      std::vector<std::string>& aliases, std::vector<std::string>& texts) {
    return ResolveOnCaller(name, nullptr, queryType, ETransport::trUdp, addresses, aliases, texts);
}

bool CAsyncSocketDnsQuery::ResolveNowServer(const std::string& name, const std::string& server, int queryType,
                                            std::vector<std::string>& addresses, std::vector<std::string>& aliases,
                                            std::vector<std::string>& texts) {
    return ResolveOnCaller(name, &server, queryType, ETransport::trUdp, addresses, aliases, texts);
}

bool CAsyncSocketDnsQuery::ResolveNowTcp(const std::string& name, int queryType, std::vector<std::string>& addresses,
                                         std::vector<std::string>& aliases, std::vector<std::string>& texts) {
    return ResolveOnCaller(name, nullptr, queryType, ETransport::trTcp, addresses, aliases, texts);
}

bool CAsyncSocketDnsQuery::ResolveNowServerTcp(const std::string& name, const std::string& server, int queryType,
                                               std::vector<std::string>& addresses, std::vector<std::string>& aliases,
                                               std::vector<std::string>& texts) {
    return ResolveOnCaller(name, &server, queryType, ETransport::trTcp, addresses, aliases, texts);
}

bool CAsyncSocketDnsQuery::ResolveNowWeb(const std::string& name, const std::string& page, int queryType,
                                         std::vector<std::string>& addresses, std::vector<std::string>& aliases,
                                         std::vector<std::string>& texts) {
    return ResolveOnCaller(name, &page, queryType, ETransport::trWeb, addresses, aliases, texts);
}

}  // namespace Tav::Ng::Dns

// --------------------------------------------------------------- older one

namespace Tav::Ng::DnsOld {

CDnsQuery& CDnsQuery::GetInstance() {
    static CDnsQuery instance;
    return instance;
}

CDnsQuery::CDnsQuery() : m_core(Dns::_Private::CDnsQueryCore::varFramework) {}

CDnsQuery::~CDnsQuery() { Stop(); }

bool CDnsQuery::Start(Dns::ILockObject* lock) {
    Dns::_Private::CDnsQueryCore::CError error;
    return m_core.Start(lock, error);
}

void CDnsQuery::Stop() { m_core.Stop(); }

void CDnsQuery::Cancel(IDnsQuery* callback) { m_core.Cancel(callback); }

bool CDnsQuery::Post(const TDnsQuery& record) {
    Dns::_Private::CDnsQueryCore::CError error;
    return m_core.Post(record, error);
}

bool CDnsQuery::Query(const std::string& name, int queryType, IDnsQuery* callback, void* tag) {
    return Post({name, "", queryType, ETransport::trUdp, callback, tag, 0});
}

bool CDnsQuery::QueryWithOptions(const std::string& name, int queryType, uint32_t options, IDnsQuery* callback,
                                 void* tag) {
    return Post({name, "", queryType, ETransport::trUdp, callback, tag, options});
}

bool CDnsQuery::QueryServer(const std::string& name, const std::string& server, int queryType, IDnsQuery* callback,
                            void* tag) {
    return Post({name, server, queryType, ETransport::trUdp, callback, tag, 0});
}

bool CDnsQuery::QueryWeb(const std::string& name, const std::string& page, int queryType, IDnsQuery* callback,
                         void* tag) {
    return Post({name, page, queryType, ETransport::trWeb, callback, tag, 0});
}

}  // namespace Tav::Ng::DnsOld
