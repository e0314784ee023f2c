/*
 * Passes configuration reads to one replaceable reader and change notices to subscribed listeners.
 * Reads fail until SetReader has supplied a reader. Listeners subscribe either to a key's entries
 * or to one value under a key, and the Notify methods call those that match, on the notifying
 * thread. Reader and subscriptions have separate locks, so a listener can read configuration while
 * it is being told of a change.
 */
#include "framework/core/storage/ConfigurationAccess.h"

#include <algorithm>
#include <cstdlib>

namespace Tav::Ng::Storage {

// ----------------------------------------------------------------- CConfigValue

CConfigValue CConfigValue::Integer(int32_t value) {
    CConfigValue v;
    v.SetInteger(value);
    return v;
}

CConfigValue CConfigValue::String(std::string text, bool encrypted) {
    CConfigValue v;
    v.SetString(std::move(text));
    // SetString leaves the encrypted flag alone, so it is set separately here.
    v.m_encrypted = encrypted;
    return v;
}

void CConfigValue::SetInteger(int32_t value) {
    m_type = eInteger;
    m_integer = value;
}

// Only type and text change; an earlier integer stays stored but ToString ignores it, because the
// type selects the member.
void CConfigValue::SetString(std::string text) {
    m_type = eString;
    m_text = std::move(text);
}

std::string CConfigValue::ToString() const { return m_type == eInteger ? std::to_string(m_integer) : m_text; }

// ----------------------------------------------------------------- CConfigEntry

const CConfigValue* CConfigEntry::Find(const std::string& valueName) const {
    const auto it = values.find(valueName);
    return it == values.end() ? nullptr : &it->second;
}

// The fallback covers only a missing value. Text is parsed as a decimal prefix: "12abc" gives 12,
// and "abc" gives 0, not the fallback.
int32_t CConfigEntry::GetInteger(const std::string& valueName, int32_t fallback) const {
    const CConfigValue* value = Find(valueName);
    if (value == nullptr) return fallback;
    if (value->GetType() == CConfigValue::eString)
        return static_cast<int32_t>(std::strtol(value->GetString().c_str(), nullptr, 10));
    return value->GetInteger();
}

std::string CConfigEntry::GetString(const std::string& valueName, const std::string& fallback) const {
    const CConfigValue* value = Find(valueName);
    return value == nullptr ? fallback : value->ToString();
}

// --------------------------------------------------------- CConfigurationAccess

CConfigurationAccess& CConfigurationAccess::GetInstance() {
    // Never destroyed: the storage and the trace unsubscribe during static
    // destruction, whatever the order.
    static CConfigurationAccess* const instance = new CConfigurationAccess;
    return *instance;
}

void CConfigurationAccess::SetReader(IConfigurationReader* reader) {
    std::lock_guard<std::mutex> guard(m_readerLock);
    // Reads hold this lock during the reader's call, so once SetReader returns, the previous
    // reader is no longer in use. The mutex is not recursive: a reader must not call back into
    // GetValue, GetEntries or SetReader.
    m_reader = reader;
}

bool CConfigurationAccess::GetValue(const std::string& key, const std::string& valueName, CConfigValue& out) {
    std::lock_guard<std::mutex> guard(m_readerLock);
    return m_reader != nullptr && m_reader->GetValue(key, valueName, out);
}

bool CConfigurationAccess::GetEntries(const std::string& key, std::vector<CConfigEntry>& out) {
    // Cleared first, so that without a reader the caller gets false and an empty list rather than
    // old entries.
    out.clear();
    std::lock_guard<std::mutex> guard(m_readerLock);
    return m_reader != nullptr && m_reader->GetEntries(key, out);
}

void CConfigurationAccess::RegisterSet(const std::string& key, IConfigurationSetListener* listener) {
    // The notify loops call through the pointer unchecked, so null must never enter the list.
    if (listener == nullptr) return;
    std::lock_guard<std::recursive_mutex> guard(m_listenerLock);
    // Duplicates are kept: a listener registered twice for a key is told twice per change.
    m_sets.push_back({key, listener});
}

void CConfigurationAccess::Register(const std::string& key, const std::string& valueName,
                                    IConfigurationValueListener* listener) {
    if (listener == nullptr) return;
    std::lock_guard<std::recursive_mutex> guard(m_listenerLock);
    m_values.push_back({key, valueName, listener});
}

void CConfigurationAccess::Unregister(IConfigurationSetListener* listener) {
    std::lock_guard<std::recursive_mutex> guard(m_listenerLock);
    // Removes every subscription of this listener, whatever its key. Called from another thread,
    // it first waits for a running notification to end.
    std::erase_if(m_sets, [listener](const CSetSubscription& s) { return s.listener == listener; });
}

void CConfigurationAccess::Unregister(IConfigurationValueListener* listener) {
    std::lock_guard<std::recursive_mutex> guard(m_listenerLock);
    std::erase_if(m_values, [listener](const CValueSubscription& s) { return s.listener == listener; });
}

void CConfigurationAccess::NotifyEntryChanged(const std::string& key, const CConfigEntry* oldEntry,
                                              const CConfigEntry& newEntry) {
    // Held throughout the callbacks; being recursive, it lets a listener subscribe or unsubscribe
    // on this thread without deadlock. A subscription added meanwhile is first told of the next
    // change.
    std::lock_guard<std::recursive_mutex> guard(m_listenerLock);
    // A copy: a listener may subscribe or unsubscribe while it is told.
    const std::vector<CSetSubscription> sets = m_sets;
    for (const CSetSubscription& s : sets)
        if (EqualsNoCase(s.key, key)) s.listener->OnEntryChanged(key, oldEntry, newEntry);
}

void CConfigurationAccess::NotifyEntryDeleted(const std::string& key, const CConfigEntry& entry) {
    std::lock_guard<std::recursive_mutex> guard(m_listenerLock);
    const std::vector<CSetSubscription> sets = m_sets;
    for (const CSetSubscription& s : sets)
        if (EqualsNoCase(s.key, key)) s.listener->OnEntryDeleted(key, entry);
}

// Key and value name must both match; set subscriptions are not told from here.
void CConfigurationAccess::NotifyValueChanged(const std::string& key, const std::string& valueName,
                                              const CConfigValue& value, bool deleted) {
    std::lock_guard<std::recursive_mutex> guard(m_listenerLock);
    const std::vector<CValueSubscription> values = m_values;
    for (const CValueSubscription& s : values)
        if (EqualsNoCase(s.key, key) && EqualsNoCase(s.valueName, valueName))
            s.listener->OnValueChanged(key, valueName, value, deleted);
}

}  // namespace Tav::Ng::Storage
