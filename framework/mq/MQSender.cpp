#include "framework/mq/MQSender.h"

#include <algorithm>

#include "framework/core/logtrace/LogTrace.h"
#include "framework/mq/MQLibrary.h"

namespace Tav::Ng::Connections::MQ::_Private {

using Synchronization::CFrameworkLock;

// --- CMQDestinationElement

CMQDestinationElement::CMQDestinationElement() {
    BindString(m_name, "name");
    BindString(m_loadBalanceGroup, "loadbalancegroup", "");
    BindString(m_remoteAddress, "remoteaddress");
    BindString(m_remoteQueue, "remotequeue");
    BindInteger(m_disable, "disable", 0);
}

// --- CMQNamedConfiguration

namespace {

std::string DestinationKey(const std::string& queue, const std::string& address) { return queue + "@" + address; }

}  // namespace

CMQNamedConfiguration::CMQNamedConfiguration(const CMQServices& services, IMQNamedConfiguration* owner,
                                             const std::string& outputName)
    : m_services(services), m_owner(owner), m_outputName(outputName) {
    CFrameworkLock lock;
    m_firstGroup = std::make_unique<CMQLoadbalanceGroup>(m_services, m_outputName, "");
}

CMQNamedConfiguration::~CMQNamedConfiguration() {
    CFrameworkLock lock;
    m_firstGroup.reset();
    m_singleGroups.clear();
    m_namedGroups.clear();
    m_stoppingGroups.clear();
}

void CMQNamedConfiguration::AddDestination(const std::string& groupName, const std::string& queue,
                                           const std::string& address) {
    CFrameworkLock lock;
    const std::string key = DestinationKey(queue, address);
    if (m_firstGroup) {
        std::unique_ptr<CMQLoadbalanceGroup> group = std::move(m_firstGroup);
        group->SetGroupName(groupName);
        group->AddDestination(queue, address);
        (groupName.empty() ? m_singleGroups[key] : m_namedGroups[groupName]) = std::move(group);
        return;
    }
    if (groupName.empty()) {
        if (m_singleGroups.count(key) != 0) {
            CMQAlarms::GetInstance().DuplicateConfiguration(true, m_outputName, key);
            m_duplicates.push_back(key);
            return;
        }
        auto group = std::make_unique<CMQLoadbalanceGroup>(m_services, m_outputName, "");
        group->AddDestination(queue, address);
        m_singleGroups[key] = std::move(group);
        return;
    }
    std::unique_ptr<CMQLoadbalanceGroup>& named = m_namedGroups[groupName];
    if (!named) named = std::make_unique<CMQLoadbalanceGroup>(m_services, m_outputName, groupName);
    named->AddDestination(queue, address);
}

void CMQNamedConfiguration::StopGroup(Groups& groups, Groups::iterator found) {
    CMQLoadbalanceGroup* group = found->second.get();
    m_stoppingGroups.push_back(std::move(found->second));
    groups.erase(found);
    group->Stop(this);
}

void CMQNamedConfiguration::RemoveDestination(const std::string& groupName, const std::string& queue,
                                              const std::string& address) {
    CFrameworkLock lock;
    const std::string key = DestinationKey(queue, address);
    if (m_firstGroup) {
        m_firstGroup->RemoveDestination(queue, address);
        return;
    }
    if (groupName.empty()) {
        const auto duplicate = std::find_if(m_duplicates.begin(), m_duplicates.end(), [&](const std::string& known) {
            return platform::text::EqualsNoCase(known, key);
        });
        if (duplicate != m_duplicates.end()) {
            m_duplicates.erase(duplicate);
            const bool left = std::any_of(m_duplicates.begin(), m_duplicates.end(), [&](const std::string& known) {
                return platform::text::EqualsNoCase(known, key);
            });
            if (!left) CMQAlarms::GetInstance().DuplicateConfiguration(false, m_outputName, key);
            return;
        }
        const auto found = m_singleGroups.find(key);
        if (found != m_singleGroups.end()) StopGroup(m_singleGroups, found);
        return;
    }
    const auto found = m_namedGroups.find(groupName);
    if (found == m_namedGroups.end()) return;
    found->second->RemoveDestination(queue, address);
    if (found->second->GetDestinationCount() == 0 && found->second->GetQueuedCount() == 0)
        StopGroup(m_namedGroups, found);
}

void CMQNamedConfiguration::OnGroupStopped(CMQLoadbalanceGroup* group) {
    CFrameworkLock lock;
    bool found = false;
    if (m_firstGroup.get() == group) {
        m_firstGroup.reset();
        found = true;
    }
    for (Groups* groups : {&m_singleGroups, &m_namedGroups}) {
        for (auto it = groups->begin(); !found && it != groups->end(); ++it) {
            if (it->second.get() != group) continue;
            groups->erase(it);
            found = true;
            break;
        }
    }
    for (auto it = m_stoppingGroups.begin(); !found && it != m_stoppingGroups.end(); ++it) {
        if (it->get() != group) continue;
        m_stoppingGroups.erase(it);
        found = true;
        break;
    }
    if (!found) return;
    if (!m_firstGroup && m_singleGroups.empty() && m_namedGroups.empty() && m_stoppingGroups.empty())
        m_owner->OnConfigurationStopped(this);  // this output is gone now
}

void CMQNamedConfiguration::Stop() {
    CFrameworkLock lock;
    if (m_firstGroup) {
        m_firstGroup->Stop(this);
        return;
    }
    // Stopping a group can end it at once; walk over a list of them.
    std::vector<CMQLoadbalanceGroup*> groups;
    for (Groups* map : {&m_singleGroups, &m_namedGroups})
        for (auto& [name, group] : *map) groups.push_back(group.get());
    for (CMQLoadbalanceGroup* group : groups) group->Stop(this);
}

void CMQNamedConfiguration::Flush() {
    CFrameworkLock lock;
    if (m_firstGroup) m_firstGroup->Flush();
    for (Groups* map : {&m_singleGroups, &m_namedGroups})
        for (auto& [name, group] : *map) group->Flush();
}

size_t CMQNamedConfiguration::Put(const CMQMessage& message) {
    CFrameworkLock lock;
    size_t taken = 0;
    for (Groups* map : {&m_singleGroups, &m_namedGroups})
        for (auto& [name, group] : *map)
            if (group->Put(std::make_unique<CMQMessage>(message))) ++taken;
    return taken;
}

size_t CMQNamedConfiguration::GiveUp() {
    CFrameworkLock lock;
    size_t discarded = 0;
    if (m_firstGroup) discarded += m_firstGroup->GiveUp();
    for (Groups* map : {&m_singleGroups, &m_namedGroups})
        for (auto& [name, group] : *map) discarded += group->GiveUp();
    for (auto& group : m_stoppingGroups) discarded += group->GiveUp();
    return discarded;
}

std::vector<CMQLoadbalanceGroup*> CMQNamedConfiguration::GetGroups() const {
    CFrameworkLock lock;
    std::vector<CMQLoadbalanceGroup*> groups;
    for (const Groups* map : {&m_singleGroups, &m_namedGroups})
        for (const auto& [name, group] : *map) groups.push_back(group.get());
    return groups;
}

CMQLoadbalanceGroup* CMQNamedConfiguration::FindSingleGroup(const std::string& destinationKey) const {
    CFrameworkLock lock;
    const auto found = m_singleGroups.find(destinationKey);
    return found == m_singleGroups.end() ? nullptr : found->second.get();
}

CMQLoadbalanceGroup* CMQNamedConfiguration::FindNamedGroup(const std::string& groupName) const {
    CFrameworkLock lock;
    const auto found = m_namedGroups.find(groupName);
    return found == m_namedGroups.end() ? nullptr : found->second.get();
}

size_t CMQNamedConfiguration::GetDuplicateCount() const {
    CFrameworkLock lock;
    return m_duplicates.size();
}

// --- CMQSender

CMQSender& CMQSender::GetInstance() {
    static CMQSender instance(Configuration::CConfigurationStore::GetInstance(),
                              Configuration::CPushService::GetInstance());
    return instance;
}

CMQSender::CMQSender(Configuration::CConfigurationStore& store, Configuration::CPushService& push,
                     const CMQServices& services)
    : m_store(store), m_push(push), m_services(services) {}

CMQSender::~CMQSender() {
    CFrameworkLock lock;
    m_outputs.clear();
}

void CMQSender::AddDestination(const CMQDestinationElement& element) {
    std::unique_ptr<CMQNamedConfiguration>& output = m_outputs[element.m_name];
    if (!output) output = std::make_unique<CMQNamedConfiguration>(m_services, this, element.m_name);
    output->AddDestination(element.m_loadBalanceGroup, element.m_remoteQueue, element.m_remoteAddress);
}

void CMQSender::RemoveDestination(const CMQDestinationElement& element) {
    const auto found = m_outputs.find(element.m_name);
    if (found == m_outputs.end()) return;
    found->second->RemoveDestination(element.m_loadBalanceGroup, element.m_remoteQueue, element.m_remoteAddress);
}

void CMQSender::Start() {
    CMQLibrary::GetInstance().Load();
    CFrameworkLock lock;
    CMQDestinationElement element;
    for (bool more = m_store.EnumerateSubKeys(kKey, element); more; more = m_store.ContinueEnumeration(element))
        if (!element.IsDisabled()) AddDestination(element);
    Configuration::CConfigurationValue value;
    if (m_store.GetValue(kKey, "flushall", value) && value.GetType() == Configuration::CConfigurationValue::vtInteger)
        m_flushAll = value.GetInteger() != 0;
    m_push.RegisterSet(kKey, this, &m_setContext);
    m_push.Register(kKey, "flushall", this, &m_valueContext);
}

void CMQSender::Stop() {
    CFrameworkLock lock;
    if (m_outputs.empty()) {
        m_allStopped.Set();
        return;
    }
    std::vector<CMQNamedConfiguration*> outputs;
    for (auto& [name, output] : m_outputs) {
        m_stopping.push_back(name);
        outputs.push_back(output.get());
    }
    for (CMQNamedConfiguration* output : outputs) output->Stop();
}

void CMQSender::WaitUntilStopped() {
    if (m_allStopped.Wait(m_shutdownGraceMs)) return;
    {
        CFrameworkLock lock;
        size_t discarded = 0;
        for (auto& [name, output] : m_outputs) discarded += output->GiveUp();
        LogTrace::CLogTraceFacade::GetInstance().LogFormat(
            "MQ: the outputs did not finish their queues in %u ms: %zu queued message(s) discarded", m_shutdownGraceMs,
            discarded);
    }
    m_allStopped.Wait(platform::kInfinite);
}

void CMQSender::UnregisterConfiguration() {
    m_push.UnregisterSet(&m_setContext, false, std::string());
    m_push.UnregisterSet(&m_valueContext, false, std::string());
}

bool CMQSender::Send(const std::string& outputName, const CMQMessage& message) {
    CFrameworkLock lock;
    const auto found = m_outputs.find(outputName);
    if (found == m_outputs.end()) return false;
    return found->second->Put(message) > 0;
}

bool CMQSender::IsFlushAll() const {
    CFrameworkLock lock;
    return m_flushAll;
}

CMQNamedConfiguration* CMQSender::FindOutput(const std::string& outputName) const {
    CFrameworkLock lock;
    const auto found = m_outputs.find(outputName);
    return found == m_outputs.end() ? nullptr : found->second.get();
}

std::vector<std::string> CMQSender::GetOutputNames() const {
    CFrameworkLock lock;
    std::vector<std::string> names;
    for (const auto& [name, output] : m_outputs) names.push_back(name);
    return names;
}

Configuration::CConfigurationBindings* CMQSender::CreateElement(void*, const std::string&) {
    return new CMQDestinationElement();
}

void CMQSender::DestroyElement(void*, const std::string&, Configuration::CConfigurationBindings* element) {
    delete element;
}

void CMQSender::IPushServiceSetChange(void*, const std::string&,
                                      const Configuration::CConfigurationBindings* oldElement,
                                      const Configuration::CConfigurationBindings* newElement) {
    CFrameworkLock lock;
    const auto* before = dynamic_cast<const CMQDestinationElement*>(oldElement);
    const auto* after = dynamic_cast<const CMQDestinationElement*>(newElement);
    if (before != nullptr && !before->IsDisabled()) RemoveDestination(*before);
    if (after != nullptr && !after->IsDisabled()) AddDestination(*after);
}

void CMQSender::IPushServiceSetDelete(void*, const std::string&,
                                      const Configuration::CConfigurationBindings* oldElement) {
    CFrameworkLock lock;
    const auto* before = dynamic_cast<const CMQDestinationElement*>(oldElement);
    if (before != nullptr && !before->IsDisabled()) RemoveDestination(*before);
}

void CMQSender::OnValueChanged(void*, std::string, std::string valueName, Configuration::CConfigurationValue value,
                               bool deleted) {
    if (!platform::text::EqualsNoCase(valueName, "flushall")) return;
    CFrameworkLock lock;
    const bool isInteger = value.GetType() == Configuration::CConfigurationValue::vtInteger;
    if (m_flushAll) {
        if (deleted || !isInteger || value.GetInteger() == 0) m_flushAll = false;
        return;
    }
    if (deleted || !isInteger || value.GetInteger() == 0) return;
    m_flushAll = true;
    for (auto& [name, output] : m_outputs) output->Flush();
}

void CMQSender::OnConfigurationStopped(CMQNamedConfiguration* configuration) {
    CFrameworkLock lock;
    const std::string name = configuration->GetOutputName();
    const auto stopping = std::find_if(m_stopping.begin(), m_stopping.end(), [&](const std::string& known) {
        return platform::text::EqualsNoCase(known, name);
    });
    const bool wasStopping = stopping != m_stopping.end();
    if (wasStopping) m_stopping.erase(stopping);
    // Deletes the named configuration.
    for (auto it = m_outputs.begin(); it != m_outputs.end(); ++it) {
        if (it->second.get() != configuration) continue;
        m_outputs.erase(it);
        break;
    }
    if (wasStopping && m_stopping.empty()) m_allStopped.Set();
}

}  // namespace Tav::Ng::Connections::MQ::_Private
