/*
 * Sends numbered queries over the links of one configured connection and hands the answer, or a
 * time-out, back to the caller. Start reads the settings and registers for links and for setting
 * changes; OnConnected and OnClosed then keep m_links current, and Query can send once it holds a
 * link. A sent query rests in m_pending until OnMessage or OnTimer takes it out through Take and
 * tells its callback through HandOver. One m_message serves for both encoding and decoding, so its
 * content lasts only until the next use.
 */
#include "framework/services/rdc/Rdc.h"

#include <algorithm>

#include "framework/configuration/ConfigurationStore.h"
#include "framework/configuration/ConfigurationValue.h"
#include "framework/connections/SystemReferences.h"
#include "framework/core/timers/TimerClock.h"

namespace Tav::Ng::Rdc {

CRdc& CRdc::GetInstance() {
    static CRdc service;
    return service;
}

CRdc::CRdc(const Services::CServiceEnvironment& environment) : m_environment(Services::Resolve(environment)) {}

// Stop leaves the link registration in place, so it is given up here; otherwise the links would
// keep a pointer to a destroyed object.
CRdc::~CRdc() {
    Synchronization::CFrameworkLock lock;
    Stop();
    if (!m_connectionName.empty()) m_environment.links.UnregisterUser(m_connectionName);
}

// An absent value leaves its member as it is. Without a name no link is registered here, and
// OnValueChanged does that once a name is set.
bool CRdc::Start() {
    if (m_bStarted) return false;
    m_bStarted = true;
    Configuration::CConfigurationValue value;
    if (m_environment.store.GetValue(kConfigurationKey, "name", value)) m_connectionName = value.GetString();
    value.Clear();
    if (m_environment.store.GetValue(kConfigurationKey, "loadbalance", value)) m_loadBalance = value.GetInteger();
    if (!m_connectionName.empty()) m_environment.links.RegisterUser(m_connectionName, this);
    m_environment.pushService.Register(kConfigurationKey, "name", this, nullptr);
    m_environment.pushService.Register(kConfigurationKey, "loadbalance", this, nullptr);
    return true;
}

void CRdc::Stop() {
    if (!m_bStarted) return;
    // The address of the pending query is the timer's id, so the timers go before clear() frees
    // the queries.
    for (auto& [id, query] : m_pending) m_environment.oldTimers.KillTimer(query.get());
    m_pending.clear();
    m_bStarted = false;
    m_environment.pushService.Unregister(kConfigurationKey, "name", nullptr);
    m_environment.pushService.Unregister(kConfigurationKey, "loadbalance", nullptr);
}

// Start registers just two values, so whatever is not "name" is taken as the load-balance setting,
// which falls back to 1 when deleted. A new name moves the registration: old connection off, name
// stored, new one on. An empty name only takes the old one off.
void CRdc::OnValueChanged(void*, std::string, std::string valueName, Configuration::CConfigurationValue value,
                          bool deleted) {
    Synchronization::CFrameworkLock lock;
    if (valueName != "name") {
        m_loadBalance = deleted ? 1 : value.GetInteger();
        return;
    }
    if (deleted) {
        m_environment.links.UnregisterUser(m_connectionName);
        m_connectionName.clear();
        return;
    }
    const std::string name = value.GetString();
    // The same name written again must not tear down the registration in use.
    if (name == m_connectionName) return;
    if (!m_connectionName.empty()) m_environment.links.UnregisterUser(m_connectionName);
    m_connectionName = name;
    if (!m_connectionName.empty()) m_environment.links.RegisterUser(m_connectionName, this);
}

void CRdc::OnChangesApplied(void*) {}

// Listeners are held by plain pointer and not owned, so one must be removed before it is
// destroyed. Adding it twice has no effect, so it hears of an event once.
void CRdc::AddListener(IRdcListener* listener) {
    if (std::find(m_listeners.begin(), m_listeners.end(), listener) == m_listeners.end())
        m_listeners.push_back(listener);
}

void CRdc::RemoveListener(IRdcListener* listener) {
    m_listeners.erase(std::remove(m_listeners.begin(), m_listeners.end(), listener), m_listeners.end());
}

// ------------------------------------------------------------------ links

void CRdc::OnConnected(uint32_t connection, const std::string& name, const std::string& address, uint32_t port,
                       bool flowControl, void*&) {
    Synchronization::CFrameworkLock lock;
    CConnection link;
    link.address = address;
    link.port = port;
    link.connection = connection;
    link.name = name;
    link.flowControl = flowControl;
    const uint32_t now = static_cast<uint32_t>(m_environment.clock.NowMs());
    link.answerWindowTick = now;
    link.timeoutWindowTick = now;
    // The link is stored before the listeners are told, so a listener can call Query straight
    // away.
    m_links.push_back(link);

    m_message.Clear();
    m_message.m_messageType.SetPresent(true);
    m_message.m_messageType.eMessageType = CRdcNgMessage::mtSetup;
    m_message.m_processName.SetPresent(true);
    m_message.m_processName.sProcessName = m_environment.identity.application;
    // A setup message that cannot be encoded or sent does not keep the listeners from being told.
    if (m_message.Encode())
        m_environment.links.Send(connection, CRdcNgMessage::GetEncodeBuffer(), m_message.GetEncodedSize());

    // Works on a copy, because a listener that adds or removes listeners during the call would
    // invalidate an iteration over m_listeners.
    const std::vector<IRdcListener*> listeners = m_listeners;
    for (IRdcListener* listener : listeners) listener->OnLinkUp(connection, name, address, port, flowControl);
}

void CRdc::OnClosed(void* context, uint32_t connection, const std::string& name, const std::string& address,
                    uint32_t port, bool flowControl) {
    Synchronization::CFrameworkLock lock;
    const auto it = std::find_if(m_links.begin(), m_links.end(),
                                 [&](const CConnection& link) { return link.connection == connection; });
    if (it != m_links.end()) m_links.erase(it);
    const std::vector<IRdcListener*> listeners = m_listeners;
    for (IRdcListener* listener : listeners)
        listener->OnLinkDown(context, connection, name, address, port, flowControl);
}

// ------------------------------------------------------------------ queries

bool CRdc::Query(const uint8_t* payload, uint32_t length, IRdcQuery* callback, uintptr_t userValue, uint32_t timeoutMs,
                 uint32_t& messageId) {
    // The query is recorded only after it was sent, so a failed encode or send leaves no entry, no
    // timer and messageId unwritten. The number and the link's turn are used up even then.
    if (!m_bStarted || m_links.empty() || callback == nullptr) return false;
    // 0 is not handed out, and after the counter wraps from 4294967295 the numbers still pending
    // are passed over, so an answer matches one query only.
    uint32_t id = m_nextMessageId++;
    while (id == 0 || m_pending.count(id) != 0) id = m_nextMessageId++;
    size_t index = 0;
    if (m_loadBalance != 0) {
        // With 3 links and m_nextLink at 3, the index is 0 and the next turn 1. The modulo also
        // copes with links that have gone since the last query.
        index = m_nextLink % m_links.size();
        m_nextLink = index + 1;
    }
    m_message.Clear();
    m_message.m_messageType.SetPresent(true);
    m_message.m_messageType.eMessageType = CRdcNgMessage::mtQuery;
    m_message.m_messageId.SetPresent(true);
    m_message.m_messageId.uiMessageId = id;
    m_message.m_endPointMessage.SetPresent(true);
    m_message.m_endPointMessage.cEndPointMessage.SetData(payload, length);
    if (!m_message.Encode()) return false;
    if (!m_environment.links.Send(m_links[index].connection, CRdcNgMessage::GetEncodeBuffer(),
                                  m_message.GetEncodedSize()))
        return false;
    auto query = std::make_unique<CPendingQuery>();
    query->callback = callback;
    query->userValue = userValue;
    query->messageId = id;
    query->messageIdPresent = true;
    query->messageIdValue = id;
    query->linkIndex = index;
    // OnTimer looks for this address. Moving the unique_ptr into the map afterwards does not
    // change it.
    m_environment.oldTimers.SetTimer(this, query.get(), timeoutMs, false);
    m_pending[id] = std::move(query);
    messageId = id;
    return true;
}

void CRdc::DropQueries(IRdcQuery* callback, const uintptr_t* userValue) {
    for (auto it = m_pending.begin(); it != m_pending.end();) {
        // The conditions are joined by "or": when both are given, a query goes if either its
        // callback or its user value matches.
        const CPendingQuery& query = *it->second;
        const bool matches = (callback == nullptr && userValue == nullptr) ||
                             (callback != nullptr && query.callback == callback) ||
                             (userValue != nullptr && query.userValue == *userValue);
        if (!matches) {
            ++it;
            continue;
        }
        m_environment.oldTimers.KillTimer(it->second.get());
        it = m_pending.erase(it);
    }
}

// Moves the query out of the map to the caller, or returns null for an unknown number. As it is
// gone before its callback runs, the callback can start or drop queries without reaching this one.
std::unique_ptr<CRdc::CPendingQuery> CRdc::Take(uint32_t messageId) {
    const auto it = m_pending.find(messageId);
    if (it == m_pending.end()) return nullptr;
    std::unique_ptr<CPendingQuery> query = std::move(it->second);
    m_pending.erase(it);
    return query;
}

// Restores the query's number, which a time-out has cleared from m_message. The callback receives
// the shared message itself, so it must read what it needs before it sends another query.
void CRdc::HandOver(CPendingQuery& query, uint32_t result) {
    m_message.m_messageId.SetPresent(query.messageIdPresent);
    m_message.m_messageId.uiMessageId = query.messageIdValue;
    query.callback->OnQueryDone(result, m_message, query.userValue);
}

void CRdc::Count(uint32_t& count, uint32_t& rate, uint32_t& windowTick, uint32_t& windowCount) {
    ++count;
    const uint32_t now = static_cast<uint32_t>(m_environment.clock.NowMs());
    // Unsigned subtraction stays right when the 32-bit tick wraps: from 4294967290 to 5 it gives
    // 11.
    const uint32_t elapsed = now - windowTick;
    if (elapsed > kRateWindowMs) {
        rate = (count - windowCount) / elapsed;
        windowTick = now;
        windowCount = count;
    }
}

void CRdc::OnMessage(void*, uint32_t, const std::string&, const std::string&, uint32_t, bool, const uint8_t* data,
                     uint32_t length) {
    Synchronization::CFrameworkLock lock;
    // An answer that arrives after its time-out also ends here, at the lookup below, because its
    // number is no longer pending.
    if (!m_message.DecodeRaw(data, length) || !m_message.m_messageId.IsPresent()) return;
    const uint32_t id = m_message.m_messageId.uiMessageId;
    const auto it = m_pending.find(id);
    if (it == m_pending.end()) return;
    if (it->second->linkIndex < m_links.size()) {
        CConnection& link = m_links[it->second->linkIndex];
        Count(link.answers, link.answerRate, link.answerWindowTick, link.answerWindowCount);
    }
    // The timer goes first, as the query is freed when this method returns.
    m_environment.oldTimers.KillTimer(it->second.get());
    std::unique_ptr<CPendingQuery> query = Take(id);
    HandOver(*query, 0);
}

void CRdc::OnTimer(void* timerId) {
    Synchronization::CFrameworkLock lock;
    // Compares addresses only and does not read through timerId, so a timer whose query has gone
    // finds nothing.
    const auto it = std::find_if(m_pending.begin(), m_pending.end(),
                                 [&](const auto& entry) { return entry.second.get() == timerId; });
    if (it == m_pending.end()) return;
    // Read before Take, which empties and erases the entry.
    const size_t index = it->second->linkIndex;
    if (index < m_links.size()) {
        CConnection& link = m_links[index];
        Count(link.timeouts, link.timeoutRate, link.timeoutWindowTick, link.timeoutWindowCount);
    }
    std::unique_ptr<CPendingQuery> query = Take(it->first);

    CStatusMessage status(kTimeoutCode, stUnattended);
    status.AddCodeField(1064, 1064 * 10000 + 2187);
    // When the index no longer lies within m_links, the status goes out without address and port.
    if (index < m_links.size()) {
        status.AddStringField(1003, m_links[index].address.c_str());
        const uint32_t port = m_links[index].port;
        status.AddField(3, 1046, &port, 4, 1);
    }
    CStatusMessageInterface::PostStatusMessage(status, nullptr, 0, -1, 0, 1);

    m_message.Clear();
    HandOver(*query, 1);
}

}  // namespace Tav::Ng::Rdc
