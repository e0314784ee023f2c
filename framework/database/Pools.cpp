/*
 * Keeps the table of pools by name and, in each pool, the connections it starts, hands out and
 * counts. Open takes parameters from its caller, OpenConfigured from the stored configurations; a
 * configuration that arrives later is passed on to the open pool of that name. Connections report
 * every status update to their pool, which turns them into available and unavailable calls to its
 * owner. All this runs under the framework lock. A closed pool deletes itself, at once or with its
 * last connection, so its table entry has to be removed or replaced along with the close.
 */
#include <algorithm>

#include "framework/configuration/encryption/AesV2.h"
#include "framework/connections/SystemReferences.h"
#include "framework/core/logtrace/LogTrace.h"
#include "framework/core/timers/TimersImplementation.h"
#include "framework/database/PoolPrivate.h"
#include "platform/text/Format.h"

namespace Tav::Ng::DbsV2 {

using Synchronization::CFrameworkLock;
using CImplementation = ConnectionPool::Private::CConnectionPoolImplementation;
using CInstance = ConnectionPool::Private::CConnectionPoolInstance;
using CConnection = ConnectionPool::Private::CDatabaseConnection;

namespace {

bool EqualNoCase(const std::string& a, const std::string& b) {
    // The sizes are compared first because std::equal reads as many characters from b as a has.
    // The casts are needed because tolower is undefined for negative char values.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

}  // namespace

// ------------------------------------------------------------ configuration

CPoolConfiguration::CPoolConfiguration() {
    BindString(name, "Name");
    BindString(dataSource, "DataSource");
    BindString(userName, "Username");
    BindString(password, "Password");
    BindInteger(poolSize, "PoolSize", 1);
}

// ----------------------------------------------------------- implementation

CImplementation& CImplementation::GetInstance() {
    static CConnectionPoolImplementation instance;
    return instance;
}

CImplementation::~CConnectionPoolImplementation() { Stop(); }

// Pools and configurations share this key, which is how one finds the other: "Main" and "MAIN"
// both give "main". Two names that differ only after the 70th character share one slot.
std::string CImplementation::NameKey(const std::string& name) {
    // Names of at most 70 characters, compared without regard to case.
    std::string key = name.substr(0, 70);
    for (char& c : key)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return key;
}

TimersV2::Timers& CImplementation::GetTimers() const {
    return m_timers ? *m_timers : TimersV2::_Private::TimersImplementation::GetInstance();
}

void CImplementation::SetTimings(uint32_t reconnectIntervalMs, uint32_t idleTimeoutMs) {
    m_reconnectIntervalMs = reconnectIntervalMs;
    m_idleTimeoutMs = idleTimeoutMs;
}

size_t CImplementation::GetPoolCount() const {
    CFrameworkLock lock;
    return m_pools.size();
}

void CImplementation::Start() {
    CFrameworkLock lock;
    // A repeated start does nothing. The flag also tells Stop whether there is a registration to
    // undo.
    if (m_started) return;
    m_started = true;
    Configuration::CPushService::GetInstance().RegisterSet(kConfigurationKey, this, this);
}

void CImplementation::Stop() {
    CFrameworkLock lock;
    if (m_started) Configuration::CPushService::GetInstance().UnregisterSet(this, false, std::string());
    m_started = false;
    // Starts from the beginning each time instead of iterating, and erases before closing: Close
    // may delete the pool at once and call subscribers, so neither an iterator nor the entry
    // should be relied on across it.
    while (!m_pools.empty()) {
        CInstance* pool = m_pools.begin()->second;
        m_pools.erase(m_pools.begin());
        pool->Close();
    }
}

// Searches by pointer, not by name: the slot of a replaced pool already belongs to its successor,
// which must stay. Such a pool is simply not found.
void CImplementation::RemovePool(CInstance* pool) {
    for (auto it = m_pools.begin(); it != m_pools.end(); ++it) {
        if (it->second == pool) {
            m_pools.erase(it);
            return;
        }
    }
}

bool CImplementation::Open(IConnectionPoolStatus* owner, uintptr_t context, Reference*& pool, const std::string& name,
                           uint32_t poolSize, const std::string& dataSource, const std::string& userName,
                           const std::string& password, uint32_t minimumAvailable) {
    // Held to the end, so no connection thread can report to the owner before the caller's pool
    // reference is set. The result is true whether or not the database can be reached; the owner
    // learns that through its status calls.
    CFrameworkLock lock;
    auto* instance = new CInstance(*this, owner, name, context, minimumAvailable);
    // A second pool under a name in use replaces the first, which is
    // closed rather than left running outside the table.
    CInstance*& slot = m_pools[NameKey(name)];
    if (slot != nullptr) slot->Close();
    slot = instance;
    pool = instance;
    instance->ApplyParameters(poolSize, dataSource, userName, password);
    return true;
}

bool CImplementation::OpenConfigured(IConnectionPoolStatus* owner, uintptr_t context, Reference*& pool,
                                     const std::string& name, uint32_t minimumAvailable) {
    CFrameworkLock lock;
    auto* instance = new CInstance(*this, owner, name, context, minimumAvailable);
    CInstance*& slot = m_pools[NameKey(name)];
    if (slot != nullptr) slot->Close();
    slot = instance;
    pool = instance;
    // Without a known configuration the pool stays open with no connections, and true is still
    // returned. AddConfiguration supplies the parameters when they arrive.
    const auto found = m_configurations.find(NameKey(name));
    if (found != m_configurations.end())
        instance->ApplyParameters(found->second.poolSize, found->second.dataSource, found->second.userName,
                                  found->second.password);
    return true;
}

void CImplementation::Close(Reference* pool) {
    CFrameworkLock lock;
    // A reference may also be a transaction, for which the cast below would be wrong.
    if (pool == nullptr || pool->IsTransaction()) return;
    auto* instance = static_cast<CInstance*>(pool);
    // Out of the table first, since Close deletes a pool without connections immediately.
    RemovePool(instance);
    instance->Close();
}

void CImplementation::AddSignaling(IConnectionPoolSignaling* subscriber) {
    CFrameworkLock lock;
    // A subscriber is listed once, so it hears of each event once. A new one is then told of the
    // pools that already exist.
    if (std::find(m_subscribers.begin(), m_subscribers.end(), subscriber) != m_subscribers.end()) return;
    m_subscribers.push_back(subscriber);
    for (const auto& [key, pool] : m_pools) subscriber->OnPoolCreated(pool, pool->GetName());
}

void CImplementation::RemoveSignaling(IConnectionPoolSignaling* subscriber) {
    CFrameworkLock lock;
    m_subscribers.erase(std::remove(m_subscribers.begin(), m_subscribers.end(), subscriber), m_subscribers.end());
}

// Appends pointers to the live figures, not copies. They end with their pool and change under the
// framework lock, so a reader should hold it; the vector is not cleared first.
void CImplementation::GetPools(std::vector<TPoolStatistics*>& pools) {
    CFrameworkLock lock;
    for (const auto& [key, pool] : m_pools) pools.push_back(pool->GetStatistics());
}

void CImplementation::TellCreated(CInstance* pool, const std::string& name) {
    // Works on a copy, because a subscriber may add or remove subscriptions from inside the call,
    // which would invalidate the iteration.
    const std::vector<IConnectionPoolSignaling*> subscribers = m_subscribers;
    for (IConnectionPoolSignaling* subscriber : subscribers) subscriber->OnPoolCreated(pool, name);
}

// Called from the pool's destructor, so subscribers may drop their pointer but should not start
// new work on the pool.
void CImplementation::TellDestroyed(CInstance* pool) {
    const std::vector<IConnectionPoolSignaling*> subscribers = m_subscribers;
    for (IConnectionPoolSignaling* subscriber : subscribers) subscriber->OnPoolDestroyed(pool);
}

Configuration::CConfigurationBindings* CImplementation::CreateElement(void*, const std::string&) {
    return new CPoolConfiguration();
}

void CImplementation::DestroyElement(void*, const std::string&, Configuration::CConfigurationBindings* element) {
    delete element;
}

void CImplementation::IPushServiceSetChange(void*, const std::string&,
                                            const Configuration::CConfigurationBindings* oldElement,
                                            const Configuration::CConfigurationBindings* newElement) {
    CFrameworkLock lock;
    // The old name goes first, or a renamed configuration would remain under both names. A pool
    // open under the old name keeps running with what it has.
    if (oldElement) m_configurations.erase(NameKey(static_cast<const CPoolConfiguration*>(oldElement)->name));
    if (newElement == nullptr) return;
    // The push service reuses its element objects: the values are copied.
    CPoolParameters parameters;
    if (ToParameters(*static_cast<const CPoolConfiguration*>(newElement),
                     Configuration::CConfigurationStore::GetInstance(), parameters))
        AddConfiguration(parameters);
}

// Copies the element and replaces an encrypted password by its plain text. On false the parameters
// still hold the stored text and must be dropped, as both callers do.
bool CImplementation::ToParameters(const CPoolConfiguration& element, Configuration::CConfigurationStore& store,
                                   CPoolParameters& parameters) {
    parameters.name = element.name;
    parameters.dataSource = element.dataSource;
    parameters.userName = element.userName;
    parameters.password = element.password;
    // A negative size becomes 0; a plain cast would turn -5 into 4294967291, which the pool would
    // then cap at its maximum.
    parameters.poolSize = element.poolSize < 0 ? 0 : static_cast<uint32_t>(element.poolSize);
    Configuration::CConfigurationValue stored;
    // The bound string does not show whether it was encrypted, so the stored value is looked up
    // again. If it is absent or plain, the element's own text is the password.
    if (!store.LookupValue(element.GetKey(), "password", stored, Configuration::CConfigurationStore::kScopeSystem) ||
        !stored.IsEncrypted())
        return true;
    std::string plain;
    if (Encryption::AesV2::_Private::AesImplementation::GetInstance().Decrypt(stored.GetText(), plain)) {
        parameters.password = plain;
        return true;
    }
    // Neither the value nor its cipher text goes to the log.
    Tav::Ng::LogTrace::CLogTraceFacade::GetInstance().LogFormat(
        "CConnectionPoolImplementation - the password of pool %s could not be decrypted; the pool is not configured",
        element.name.c_str());
    return false;
}

void CImplementation::ReadConfiguration(Configuration::CConfigurationStore& store) {
    CFrameworkLock lock;
    // The enumeration and the look-ups share the store's cursor: the
    // elements are gathered first.
    std::vector<std::unique_ptr<CPoolConfiguration>> elements;
    auto element = std::make_unique<CPoolConfiguration>();
    for (bool found = store.EnumerateSubKeys(kConfigurationKey, *element); found;
         found = store.ContinueEnumeration(*element)) {
        // The filled element moves to the list and a fresh one takes its place for the next step,
        // so no entry is overwritten. The last one, for which nothing was found, is dropped at the
        // end.
        auto next = std::make_unique<CPoolConfiguration>();
        elements.push_back(std::move(element));
        element = std::move(next);
        element->BeginAssign();
    }
    for (const auto& each : elements) {
        CPoolParameters parameters;
        // An element whose password cannot be decrypted is skipped; the others are still taken.
        if (ToParameters(*each, store, parameters)) AddConfiguration(parameters);
    }
}

void CImplementation::AddConfiguration(const CPoolParameters& parameters) {
    const std::string key = NameKey(parameters.name);
    // Stored even when no pool is open, for a later OpenConfigured. An open pool gets the values
    // at once, within the limits ApplyParameters sets.
    m_configurations[key] = parameters;
    const auto open = m_pools.find(key);
    if (open != m_pools.end())
        open->second->ApplyParameters(parameters.poolSize, parameters.dataSource, parameters.userName,
                                      parameters.password);
}

void CImplementation::IPushServiceSetDelete(void*, const std::string&,
                                            const Configuration::CConfigurationBindings* oldElement) {
    CFrameworkLock lock;
    // Only the stored parameters go. A pool already open under this name keeps its connections
    // until it is closed.
    if (oldElement) m_configurations.erase(NameKey(static_cast<const CPoolConfiguration*>(oldElement)->name));
}

// ------------------------------------------------------------------ a pool

CInstance::CConnectionPoolInstance(CImplementation& implementation, IConnectionPoolStatus* owner,
                                   const std::string& name, uintptr_t context, uint32_t minimumAvailable)
    : m_implementation(implementation),
      m_minimumAvailable(minimumAvailable),
      m_context(context),
      m_name(name),
      m_owner(owner) {
    m_statistics.pool = this;
    // The name alone serves until ApplyParameters knows the data source.
    m_statistics.displayName = name;
    // Subscribers hear of the pool from inside its constructor, so it has neither connections nor
    // parameters yet.
    m_implementation.TellCreated(this, name);
}

CInstance::~CConnectionPoolInstance() {
    // Both places that delete a pool already hold this lock, so it is taken a second time here.
    // Both also check that the connection list is empty, so no connection is left pointing at the
    // pool.
    CFrameworkLock lock;
    m_implementation.TellDestroyed(this);
}

void CInstance::StartConnection(bool onDemand) {
    auto* connection = new CConnection(this, onDemand);
    m_connections.push_back(connection);
    m_statistics.connections = static_cast<uint32_t>(m_connections.size());
    // Without a thread nobody else will delete the connection, so it is removed here. It is still
    // the last in the list because the lock was held throughout. Callers detect the failure by the
    // unchanged list size.
    if (!connection->Start()) {
        m_connections.pop_back();
        m_statistics.connections = static_cast<uint32_t>(m_connections.size());
        delete connection;
    }
}

void CInstance::ApplyParameters(uint32_t poolSize, const std::string& dataSource, const std::string& userName,
                                const std::string& password) {
    if (m_closing) return;
    m_poolSize = std::min(poolSize, CImplementation::kMaximumConnections);
    // Data source and credentials are taken only while there are no connections, so the
    // connections of a pool all use the same ones. The size counts in any case: going from 2 to 5
    // starts three connections, going from 5 to 2 stops none.
    if (m_connections.empty()) {
        m_dataSource = dataSource;
        m_userName = userName;
        m_password = password;
        // A pool "sales" on data source "SALES" shows as "SALES"; a pool "orders" on it shows as
        // "orders (SALES)".
        m_statistics.displayName = EqualNoCase(m_name, dataSource)
                                       ? dataSource
                                       : platform::text::Format("%s (%s)", m_name.c_str(), dataSource.c_str());
    }
    while (m_connections.size() < m_poolSize) {
        const size_t before = m_connections.size();
        StartConnection(false);
        // The list did not grow, so no thread could be started; without this the loop would never
        // end.
        if (m_connections.size() == before) break;
    }
}

void CInstance::Close() {
    // Set before anything else: from now on parameters are ignored and the owner gets no more
    // status calls. After Close the caller must not use the pool, which may already be gone.
    m_closing = true;
    if (m_connections.empty()) {
        delete this;
        return;
    }
    for (CConnection* connection : m_connections) connection->Stop();
}

// Looks for a free connection, then for one that can take work soon. On false the caller's pointer
// is left as it was.
bool CInstance::GetConnection(CConnection*& connection) {
    bool anyConnected = false;
    // With three connections, handing out index 2 starts a fourth, while handing out index 0 or 1
    // starts none. At 150 connections no more are added.
    auto answer = [&](size_t index) REQUIRES(TAV_FRAMEWORK_MUTEX) {
        connection = m_connections[index];
        // A free connection stays ready: the last one handed out brings a
        // new one that closes itself when idle.
        if (index + 1 == m_connections.size() && m_connections.size() < CImplementation::kMaximumConnections)
            StartConnection(true);
        return true;
    };
    // The first free connection in list order wins. Light load therefore stays on the early ones,
    // and on-demand connections further back can reach their idle time-out.
    for (size_t i = 0; i < m_connections.size(); ++i) {
        if (m_connections[i]->IsConnected()) anyConnected = true;
        if (m_connections[i]->IsAvailable()) return answer(i);
    }
    // Another live connection suggests that the database can be reached, so one still connecting,
    // such as a fresh spare, is accepted. The work waits in its queue until it is up.
    if (anyConnected) {
        for (size_t i = 0; i < m_connections.size(); ++i)
            if (!m_connections[i]->IsStopping() && !m_connections[i]->IsBusy()) return answer(i);
    }
    CStatusMessage message(1002, stUnattended);
    message.AddStringField(1012, m_name.c_str());
    if (!anyConnected)
        message.AddTextField(1043,
                             "Could not get a connection because there are no connected connections at this "
                             "moment.");
    else
        message.AddTextFieldFormat(1043, "Could not get a connection because we've reached the maximum pool size of %d",
                                   static_cast<int>(CImplementation::kMaximumConnections));
    CStatusMessageInterface::PostStatusMessage(message, nullptr, 0, -1, 0, 1);
    return false;
}

// Counts everything afresh on each report, so repeated or unchanged reports do no harm.
void CInstance::OnConnectionStatus(CConnection* connection, bool available) {
    uint32_t connected = 0, busy = 0, availableCount = 0;
    for (CConnection* each : m_connections) {
        if (!each->IsStopping()) {
            if (each->IsConnected()) ++connected;
            if (each->IsBusy()) ++busy;
        }
        if (each->IsAvailable()) ++availableCount;
    }
    m_statistics.connected = connected;
    m_statistics.busy = busy;
    m_statistics.available = availableCount;
    m_statistics.peakBusy = std::max(m_statistics.peakBusy, busy);
    // A connection that has left the list still refreshes the figures but no longer affects what
    // the owner is told.
    if (std::find(m_connections.begin(), m_connections.end(), connection) == m_connections.end()) return;
    if (m_closing || m_owner == nullptr) return;
    if (available && !m_up) {
        // The first time every connection must be available, later the minimum is enough. With
        // five connections and a minimum of 2, the pool comes up at five, goes down at one and
        // comes up again at two. With a minimum of 0 it never goes down. m_up makes each change
        // told once.
        const bool up = m_everUp ? availableCount >= m_minimumAvailable : availableCount == m_connections.size();
        if (up) {
            m_everUp = true;
            m_up = true;
            m_owner->OnPoolAvailable(this, m_context);
        }
    } else if (!available && m_up && availableCount < m_minimumAvailable) {
        m_up = false;
        m_owner->OnPoolUnavailable(this, m_context);
    }
}

void CInstance::RemoveConnection(CConnection* connection) {
    m_connections.erase(std::remove(m_connections.begin(), m_connections.end(), connection), m_connections.end());
    m_statistics.connections = static_cast<uint32_t>(m_connections.size());
    // An open pool survives the loss of its last connection; only a closing one goes here, and the
    // calling connection must not use it afterwards.
    if (m_closing && m_connections.empty()) delete this;
}

// Started when one connection breaks: a small query on each idle connection lets the others find
// out too, before a caller's query does. Busy ones are skipped because their own work will show
// it.
void CInstance::HealthProbe() {
    for (CConnection* connection : m_connections) {
        if (!connection->IsAvailable()) continue;
        auto* probe = new Query::Private::CReaderQuery(connection, "SELECT * FROM sysibm.sysdummy1 WITH UR", 0, nullptr,
                                                       this, 100, nullptr);
        // The connection takes ownership of the probe, which counts as a queued query in the
        // statistics.
        connection->Enqueue(CConnection::eQuery, probe, nullptr);
    }
}

void CInstance::OnQueryError(Query::Handle query, uintptr_t, const std::string&, const std::string&) {
    CFrameworkLock lock;
    // The pool is the reader of its own probes and has no use for their results, so it only
    // switches error reporting off for the failed one.
    Query::GetInstance().SetErrorReporting(query, false);
}

}  // namespace Tav::Ng::DbsV2
