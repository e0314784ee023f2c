#include "framework/configuration/CoreConfiguration.h"

#include <map>
#include <tuple>
#include <utility>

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
    CFrameworkLock lock;
    if (m_attached) return;
    m_attached = true;
    m_pushService.RegisterInBase("system", std::string(), this, this);
    m_pushService.RegisterInBase(kApplicationsKey, std::string(), this, this);
    Storage::CConfigurationAccess::GetInstance().SetReader(this);
}

void CCoreConfiguration::Detach() {
    CFrameworkLock lock;
    if (!m_attached) return;
    m_attached = false;
    Storage::CConfigurationAccess::GetInstance().SetReader(nullptr);
    m_pushService.UnregisterSetInBase(this, false, std::string());
}

Storage::CConfigValue CCoreConfiguration::ToCore(const CConfigurationValue& value) {
    if (value.GetType() == CConfigurationValue::vtInteger) return Storage::CConfigValue::Integer(value.GetInteger());
    return Storage::CConfigValue::String(value.GetText(), value.IsEncrypted());
}

std::string CCoreConfiguration::CoreKey(const std::string& absoluteKey) const {
    const std::string system = m_store.GetBase() + "system\\";
    if (StartsWith(absoluteKey, system)) return absoluteKey.substr(system.size());
    if (absoluteKey + "\\" == system) return std::string();
    return absoluteKey;
}

bool CCoreConfiguration::GetValue(const std::string& key, const std::string& valueName, Storage::CConfigValue& out) {
    CFrameworkLock lock;
    CConfigurationValue value;
    if (!m_store.GetValue(key, valueName, value)) return false;
    out = ToCore(value);
    return true;
}

bool CCoreConfiguration::GetEntries(const std::string& key, std::vector<Storage::CConfigEntry>& out) {
    CFrameworkLock lock;
    std::string prefix = key;
    m_store.MakeAbsoluteKey(prefix, CConfigurationStore::kScopeSystem);
    const std::string below = prefix == "\\" ? prefix : prefix + "\\";
    Storage::CConfigEntry own;
    std::map<std::string, Storage::CConfigEntry> subKeys;  // in the store's (lower-case) key order
    std::vector<std::string> order;
    bool exists = false;
    std::string subKey, absolute, valueName;
    CConfigurationValue value;
    for (bool found = m_store.FindFirst(prefix, subKey, absolute, valueName, value, CConfigurationStore::kScopeBase);
         found; found = m_store.FindNext(subKey, absolute, valueName, value)) {
        if (absolute == prefix) {
            exists = true;
            own.values[valueName] = ToCore(value);
            continue;
        }
        if (!StartsWith(absolute, below)) continue;  // "\a\bc" below the prefix "\a\b"
        exists = true;
        const std::string rest = absolute.substr(below.size());
        if (rest.find('\\') != std::string::npos) continue;  // deeper keys are not groups of this key
        auto [entry, created] = subKeys.try_emplace(rest);
        if (created) {
            entry->second.name = rest;
            order.push_back(rest);
        }
        entry->second.values[valueName] = ToCore(value);
    }
    if (!exists) return false;
    out.clear();
    if (!own.values.empty()) out.push_back(std::move(own));
    for (const std::string& name : order) out.push_back(std::move(subKeys[name]));
    return true;
}

bool CCoreConfiguration::ReadGroup(const std::string& absoluteKey, Storage::CConfigEntry& entry) {
    std::string subKey, absolute, valueName;
    CConfigurationValue value;
    for (bool found =
             m_store.FindFirst(absoluteKey, subKey, absolute, valueName, value, CConfigurationStore::kScopeBase);
         found; found = m_store.FindNext(subKey, absolute, valueName, value)) {
        if (absolute == absoluteKey) entry.values[valueName] = ToCore(value);
    }
    return !entry.values.empty();
}

void CCoreConfiguration::Notify(const std::string& absoluteKey, const std::string& valueName,
                                const CConfigurationValue& value, bool deleted) {
    Storage::CConfigurationAccess& access = Storage::CConfigurationAccess::GetInstance();
    const std::string key = CoreKey(absoluteKey);
    const Storage::CConfigValue coreValue = ToCore(value);
    access.NotifyValueChanged(key, valueName, coreValue, deleted);

    // The group of the key itself and the same group as a sub-key group of
    // its parent: the store's image with the change applied.
    Storage::CConfigEntry before;
    const bool existed = ReadGroup(absoluteKey, before);
    Storage::CConfigEntry after = before;
    if (deleted) {
        after.values.erase(valueName);
    } else {
        after.values[valueName] = coreValue;
    }
    const size_t slash = key.rfind('\\');
    const std::string parent = slash == std::string::npos ? std::string() : key.substr(0, slash);
    const std::string name = slash == std::string::npos ? key : key.substr(slash + 1);
    const auto tell = [&](const std::string& groupKey, const std::string& groupName) {
        Storage::CConfigEntry old = before;
        Storage::CConfigEntry now = after;
        old.name = groupName;
        now.name = groupName;
        if (now.values.empty()) {
            if (existed) access.NotifyEntryDeleted(groupKey, old);
        } else {
            access.NotifyEntryChanged(groupKey, existed ? &old : nullptr, now);
        }
    };
    tell(key, std::string());
    if (!key.empty() && key[0] != '\\') tell(parent, name);
}

void CCoreConfiguration::OnValueChanged(void*, std::string key, std::string valueName, CConfigurationValue value,
                                        bool deleted) {
    CFrameworkLock lock;
    Notify(key, valueName, value, deleted);
}

void CCoreConfiguration::AnnounceLoadedTree() {
    CFrameworkLock lock;
    if (!m_attached) return;
    // Copied first: a listener may read the store while it hears of a value.
    std::vector<std::tuple<std::string, std::string, CConfigurationValue>> values;
    std::string key, valueName;
    CConfigurationValue value;
    for (bool found = m_store.GetFirstEntry(key, valueName, value); found;
         found = m_store.GetNextEntry(key, valueName, value))
        values.emplace_back(key, valueName, value);
    Storage::CConfigurationAccess& access = Storage::CConfigurationAccess::GetInstance();
    std::map<std::string, Storage::CConfigEntry> groups;
    for (const auto& [absolute, name, loaded] : values) {
        access.NotifyValueChanged(CoreKey(absolute), name, ToCore(loaded), false);
        groups[absolute].values[name] = ToCore(loaded);
    }
    for (auto& [absolute, entry] : groups) {
        const std::string coreKey = CoreKey(absolute);
        access.NotifyEntryChanged(coreKey, nullptr, entry);
        const size_t slash = coreKey.rfind('\\');
        if (coreKey.empty() || coreKey[0] == '\\') continue;
        Storage::CConfigEntry asSubKey = entry;
        asSubKey.name = slash == std::string::npos ? coreKey : coreKey.substr(slash + 1);
        access.NotifyEntryChanged(slash == std::string::npos ? std::string() : coreKey.substr(0, slash), nullptr,
                                  asSubKey);
    }
}

}  // namespace Tav::Ng::Configuration
