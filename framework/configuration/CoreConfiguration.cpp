#include "framework/configuration/CoreConfiguration.h"

#include <tuple>

#include "framework/configuration/KeyPath.h"
#include "framework/core/sync/Synchronization.h"

namespace Tav::Ng::Configuration {

using Synchronization::CFrameworkLock;

namespace {

constexpr const char* kApplicationsKey = "\\applications";

}  // namespace

CCoreConfiguration& CCoreConfiguration::GetInstance() {
    static CCoreConfiguration instance(CConfigurationStore::GetInstance(), CPushService::GetInstance());
    return instance;
}

CCoreConfiguration::CCoreConfiguration(CConfigurationStore& store, CPushService& pushService)
    : m_store(store), m_pushService(pushService) {}

CCoreConfiguration::~CCoreConfiguration() { Detach(); }

void CCoreConfiguration::Attach() {
    {
        CFrameworkLock lock;
        if (m_attached) return;
        m_attached = true;
        std::lock_guard<std::mutex> guard(m_copyLock);
        m_base = m_store.GetBase();
        m_copy.clear();
        m_pushService.RegisterInBase("system", std::string(), this, this);
        m_pushService.RegisterInBase(kApplicationsKey, std::string(), this, this);
    }
    Storage::CConfigurationAccess::GetInstance().SetReader(this);
}

void CCoreConfiguration::Detach() {
    {
        CFrameworkLock lock;
        if (!m_attached) return;
        m_attached = false;
        m_pushService.UnregisterSetInBase(this, false, std::string());
    }
    Storage::CConfigurationAccess::GetInstance().SetReader(nullptr);
    std::lock_guard<std::mutex> guard(m_copyLock);
    m_copy.clear();
}

Storage::CConfigValue CCoreConfiguration::ToCore(const CConfigurationValue& value) {
    if (value.GetType() == CConfigurationValue::vtInteger) return Storage::CConfigValue::Integer(value.GetInteger());
    return Storage::CConfigValue::String(value.GetText(), value.IsEncrypted());
}

std::string CCoreConfiguration::AbsoluteKey(const std::string& key) const {
    std::string absolute = LowerCase(key);
    if (absolute.empty() || absolute[0] != '\\') absolute = m_base + "system\\" + absolute;
    while (absolute.size() > 1 && absolute.back() == '\\') absolute.pop_back();
    return absolute;
}

std::string CCoreConfiguration::CoreKey(const std::string& absoluteKey) const {
    const std::string system = m_base + "system\\";
    if (KeyPathStartsWith(absoluteKey, system)) return absoluteKey.substr(system.size());
    if (absoluteKey + "\\" == system) return std::string();
    return absoluteKey;
}

bool CCoreConfiguration::GetValue(const std::string& key, const std::string& valueName, Storage::CConfigValue& out) {
    std::lock_guard<std::mutex> guard(m_copyLock);
    const auto found = m_copy.find({AbsoluteKey(key), LowerCase(valueName)});
    if (found == m_copy.end()) return false;
    out = found->second;
    return true;
}

bool CCoreConfiguration::GetEntries(const std::string& key, std::vector<Storage::CConfigEntry>& out) {
    std::lock_guard<std::mutex> guard(m_copyLock);
    const std::string prefix = AbsoluteKey(key);
    const std::string below = prefix == "\\" ? prefix : prefix + "\\";
    Storage::CConfigEntry own;
    std::map<std::string, Storage::CConfigEntry> subKeys;
    std::vector<std::string> order;  // the copy's (lower-case) key order
    bool exists = false;
    for (auto it = m_copy.lower_bound({prefix, std::string()}); it != m_copy.end(); ++it) {
        const std::string& absolute = it->first.first;
        if (!KeyPathStartsWith(absolute, prefix)) break;
        if (absolute == prefix) {
            exists = true;
            own.values[it->first.second] = it->second;
            continue;
        }
        if (!KeyPathStartsWith(absolute, below)) continue;  // "\a\bc" below the prefix "\a\b"
        exists = true;
        const std::string rest = absolute.substr(below.size());
        if (rest.find('\\') != std::string::npos) continue;  // deeper keys are not groups of this key
        auto [entry, created] = subKeys.try_emplace(rest);
        if (created) {
            entry->second.name = rest;
            order.push_back(rest);
        }
        entry->second.values[it->first.second] = it->second;
    }
    if (!exists) return false;
    out.clear();
    if (!own.values.empty()) out.push_back(std::move(own));
    for (const std::string& name : order) out.push_back(std::move(subKeys[name]));
    return true;
}

bool CCoreConfiguration::ReadGroup(const std::string& absoluteKey, Storage::CConfigEntry& entry) {
    std::lock_guard<std::mutex> guard(m_copyLock);
    for (auto it = m_copy.lower_bound({absoluteKey, std::string()});
         it != m_copy.end() && it->first.first == absoluteKey; ++it)
        entry.values[it->first.second] = it->second;
    return !entry.values.empty();
}

void CCoreConfiguration::Notify(const std::string& absoluteKey, const std::string& valueName,
                                const CConfigurationValue& value, bool deleted) {
    const std::string key = CoreKey(absoluteKey);
    const Storage::CConfigValue coreValue = ToCore(value);

    // The copy first, so that a listener that reads hears the new value.
    Storage::CConfigEntry before;
    const bool existed = ReadGroup(absoluteKey, before);
    {
        std::lock_guard<std::mutex> guard(m_copyLock);
        if (deleted) {
            m_copy.erase({absoluteKey, valueName});
        } else {
            m_copy[{absoluteKey, valueName}] = coreValue;
        }
    }
    Storage::CConfigEntry after;
    ReadGroup(absoluteKey, after);
    Storage::CConfigurationAccess::GetInstance().NotifyValueChanged(key, valueName, coreValue, deleted);

    TellGroup(key, existed ? &before : nullptr, after);
}

void CCoreConfiguration::TellGroup(const std::string& coreKey, const Storage::CConfigEntry* before,
                                   const Storage::CConfigEntry& after) {
    Storage::CConfigurationAccess& access = Storage::CConfigurationAccess::GetInstance();
    const auto tell = [&](const std::string& groupKey, const std::string& groupName) {
        Storage::CConfigEntry now = after;
        now.name = groupName;
        if (before == nullptr) {
            if (!now.values.empty()) access.NotifyEntryChanged(groupKey, nullptr, now);
            return;
        }
        Storage::CConfigEntry old = *before;
        old.name = groupName;
        if (now.values.empty()) {
            access.NotifyEntryDeleted(groupKey, old);
        } else {
            access.NotifyEntryChanged(groupKey, &old, now);
        }
    };
    // The key's own group, and the same group as a sub-key group of its
    // parent (relative keys only: the parent of an absolute one is no key
    // of the core).
    tell(coreKey, std::string());
    if (coreKey.empty() || coreKey[0] == '\\') return;
    const size_t slash = coreKey.rfind('\\');
    if (slash == std::string::npos) {
        tell(std::string(), coreKey);
    } else {
        tell(coreKey.substr(0, slash), coreKey.substr(slash + 1));
    }
}

void CCoreConfiguration::OnValueChanged(void*, std::string key, std::string valueName, CConfigurationValue value,
                                        bool deleted) {
    CFrameworkLock lock;
    if (!m_attached) return;
    Notify(LowerCase(key), LowerCase(valueName), value, deleted);
}

void CCoreConfiguration::AnnounceLoadedTree() {
    std::vector<std::tuple<std::string, std::string, Storage::CConfigValue>> values;
    CFrameworkLock lock;
    if (!m_attached) return;
    {
        std::string key, valueName;
        CConfigurationValue value;
        std::lock_guard<std::mutex> guard(m_copyLock);
        m_copy.clear();
        for (bool found = m_store.GetFirstEntry(key, valueName, value); found;
             found = m_store.GetNextEntry(key, valueName, value)) {
            m_copy[{key, valueName}] = ToCore(value);
            values.emplace_back(key, valueName, ToCore(value));
        }
    }
    Storage::CConfigurationAccess& access = Storage::CConfigurationAccess::GetInstance();
    std::map<std::string, Storage::CConfigEntry> groups;
    for (const auto& [absolute, name, loaded] : values) {
        access.NotifyValueChanged(CoreKey(absolute), name, loaded, false);
        groups[absolute].values[name] = loaded;
    }
    for (const auto& [absolute, entry] : groups) TellGroup(CoreKey(absolute), nullptr, entry);
}

}  // namespace Tav::Ng::Configuration
