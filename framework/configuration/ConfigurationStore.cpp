#include "framework/configuration/ConfigurationStore.h"

#include <algorithm>

namespace Tav::Ng::Configuration {

CConfigurationStore& CConfigurationStore::GetInstance() {
    static CConfigurationStore instance;
    return instance;
}

// ------------------------------------------------------------------ key rules

void CConfigurationStore::MakeAbsoluteKey(std::string& key, int scope) const {
    LowerKeyPath(key);
    if (!key.empty() && key[0] == '\\') return;
    if (scope == kScopeSystem) {
        key = m_base + "system\\" + key;
    } else if (scope == kScopeApplication) {
        key = m_base + "application\\" + key;
    } else {
        key = m_base + key;
    }
    key = TrimKeyPath(std::move(key));
}

void CConfigurationStore::MakeRelativeKey(std::string& key) const {
    LowerKeyPath(key);
    if (key.empty() || key[0] != '\\' || m_base == "\\") return;
    for (const std::string& prefix : {m_base + "application\\", m_base + "system\\", m_base}) {
        if (KeyPathStartsWith(key, prefix)) {
            key.erase(0, prefix.size());
            return;
        }
    }
}

void CConfigurationStore::SetInstanceBase(const std::string& computer, const std::string& application,
                                          const std::string& instance) {
    m_base = LowerCase("\\machines\\" + computer + "\\" + application + "\\" + instance + "\\");
}

void CConfigurationStore::SetMachineBase(const std::string& computer) {
    m_base = LowerCase("\\machines\\" + computer + "\\");
}

void CConfigurationStore::SetRootBase() { m_base = "\\"; }

// -------------------------------------------------------------------- lookups

bool CConfigurationStore::GetValue(std::string key, std::string valueName, CConfigurationValue& out) {
    return LookupValue(std::move(key), std::move(valueName), out, kScopeSystem);
}

bool CConfigurationStore::LookupValue(std::string key, std::string valueName, CConfigurationValue& out, int scope) {
    MakeAbsoluteKey(key, scope);
    LowerKeyPath(valueName);
    m_cursor = m_tree.find(CKeyPair(key, valueName));
    if (m_cursor == m_tree.end()) return false;
    out = m_cursor->second;
    return true;
}

bool CConfigurationStore::ReportFound(std::string& subKey, std::string& absoluteKey, std::string& valueName,
                                      CConfigurationValue& value) {
    if (m_cursor == m_tree.end() || !KeyPathStartsWith(m_cursor->first.first, m_prefix)) return false;
    absoluteKey = m_cursor->first.first;
    std::string rest = absoluteKey.substr(m_prefix.size());
    const size_t begin = rest.find_first_not_of('\\');
    const size_t end = rest.find_last_not_of('\\');
    subKey = begin == std::string::npos ? std::string() : rest.substr(begin, end - begin + 1);
    valueName = m_cursor->first.second;
    value = m_cursor->second;
    return true;
}

bool CConfigurationStore::FindFirst(std::string key, std::string& subKey, std::string& absoluteKey,
                                    std::string& valueName, CConfigurationValue& value, int scope) {
    MakeAbsoluteKey(key, scope);
    m_prefix = key;
    m_cursor = m_tree.lower_bound(CKeyPair(m_prefix, std::string()));
    return ReportFound(subKey, absoluteKey, valueName, value);
}

bool CConfigurationStore::FindNext(std::string& subKey, std::string& absoluteKey, std::string& valueName,
                                   CConfigurationValue& value) {
    if (m_cursor == m_tree.end()) return false;
    ++m_cursor;
    return ReportFound(subKey, absoluteKey, valueName, value);
}

bool CConfigurationStore::FindFirstValue(std::string key, std::string& subKey, std::string& valueName,
                                         CConfigurationValue& value) {
    std::string absoluteKey;
    return FindFirst(std::move(key), subKey, absoluteKey, valueName, value, kScopeSystem);
}

bool CConfigurationStore::FindNextValue(std::string& subKey, std::string& valueName, CConfigurationValue& value) {
    std::string absoluteKey;
    return FindNext(subKey, absoluteKey, valueName, value);
}

bool CConfigurationStore::GetFirstEntry(std::string& key, std::string& valueName, CConfigurationValue& value) {
    m_cursor = m_tree.begin();
    if (m_cursor == m_tree.end()) return false;
    key = m_cursor->first.first;
    valueName = m_cursor->first.second;
    value = m_cursor->second;
    return true;
}

bool CConfigurationStore::GetNextEntry(std::string& key, std::string& valueName, CConfigurationValue& value) {
    if (m_cursor == m_tree.end() || ++m_cursor == m_tree.end()) return false;
    key = m_cursor->first.first;
    valueName = m_cursor->first.second;
    value = m_cursor->second;
    return true;
}

// ----------------------------------------------------- sub-key enumeration

bool CConfigurationStore::EnumerateSubKeys(std::string key, CConfigurationBindings& bindings) {
    return EnumerateSubKeysInScope(std::move(key), bindings, kScopeSystem);
}

bool CConfigurationStore::EnumerateSubKeysInScope(std::string key, CConfigurationBindings& bindings, int scope) {
    MakeAbsoluteKey(key, scope);
    m_prefix = key;
    m_cursor = m_tree.lower_bound(CKeyPair(m_prefix, std::string()));
    if (m_cursor == m_tree.end()) return false;
    return ContinueEnumeration(bindings);
}

bool CConfigurationStore::ContinueEnumeration(CConfigurationBindings& bindings) {
    for (;;) {
        const int step = EnumerationStep(bindings);
        if (step == 1) return true;
        if (step == 2) return false;
    }
}

int CConfigurationStore::EnumerationStep(CConfigurationBindings& bindings) {
    // The prefix key itself and its direct sub-keys count; deeper keys, and
    // keys that only share the prefix's text (\a\bc for \a\b), are passed
    // over. They all lie in the one range of keys that begin with the text.
    const std::string childBase = !m_prefix.empty() && m_prefix.back() == '\\' ? m_prefix : m_prefix + "\\";
    const auto counts = [&](const std::string& key) {
        if (key == m_prefix) return true;
        if (!KeyPathStartsWith(key, childBase) || key.size() == childBase.size()) return false;
        return key.find('\\', childBase.size()) == std::string::npos;
    };
    while (m_cursor != m_tree.end() && KeyPathStartsWith(m_cursor->first.first, m_prefix) &&
           !counts(m_cursor->first.first))
        ++m_cursor;
    if (m_cursor == m_tree.end() || !KeyPathStartsWith(m_cursor->first.first, m_prefix)) return 2;

    bindings.BeginAssign();
    const std::string key = m_cursor->first.first;
    for (; m_cursor != m_tree.end() && m_cursor->first.first == key; ++m_cursor) {
        const CConfigurationValue& value = m_cursor->second;
        if (value.GetType() == CConfigurationValue::vtInteger) {
            bindings.AssignInteger(m_cursor->first.second, value.GetInteger());
        } else if (value.GetType() == CConfigurationValue::vtString) {
            bindings.AssignString(m_cursor->first.second, value.GetText());
        }
    }
    return bindings.EndAssign(key) ? 1 : 0;
}

// ------------------------------------------------------------ tree changes

bool CConfigurationStore::InsertLoaded(std::string key, std::string valueName, const CConfigurationValue& value) {
    LowerKeyPath(key);
    LowerKeyPath(valueName);
    return m_tree.insert_or_assign(CKeyPair(std::move(key), std::move(valueName)), value).second;
}

void CConfigurationStore::RemoveValue(std::string key, std::string valueName) {
    LowerKeyPath(key);
    LowerKeyPath(valueName);
    // The cursor moves on past an entry that goes.
    if (!valueName.empty()) {
        const Tree::iterator at = m_tree.find(CKeyPair(key, valueName));
        if (at == m_tree.end()) return;
        const bool atCursor = at == m_cursor;
        const Tree::iterator next = m_tree.erase(at);
        if (atCursor) m_cursor = next;
        return;
    }
    Tree::iterator at = m_tree.lower_bound(CKeyPair(key, std::string()));
    while (at != m_tree.end() && at->first.first == key) {
        const bool atCursor = at == m_cursor;
        at = m_tree.erase(at);
        if (atCursor) m_cursor = at;
    }
}

// --------------------------------------------------------------- requests

int CConfigurationStore::Load(IConfigurationStore* owner, uintptr_t context) {
    if (m_physicalStore == nullptr) return 0;
    auto request = std::make_unique<CStoreRequest>(CStoreRequest{context, owner});
    return m_physicalStore->LoadConfiguration(this, std::move(request));
}

int CConfigurationStore::WriteValue(std::string key, std::string valueName, const CConfigurationValue& value,
                                    IConfigurationStore* owner, uintptr_t context, bool last) {
    if (m_physicalStore == nullptr) return 0;
    LowerKeyPath(key);
    LowerKeyPath(valueName);
    auto request = std::make_unique<CStoreRequest>(CStoreRequest{context, owner});
    return m_physicalStore->WriteValue(key, valueName, value, this, std::move(request), last);
}

int CConfigurationStore::DeleteValue(std::string key, std::string valueName, IConfigurationStore* owner,
                                     uintptr_t context, bool last) {
    if (m_physicalStore == nullptr) return 0;
    LowerKeyPath(key);
    LowerKeyPath(valueName);
    auto request = std::make_unique<CStoreRequest>(CStoreRequest{context, owner});
    return m_physicalStore->DeleteValue(key, valueName, this, std::move(request), last);
}

int CConfigurationStore::Commit(IConfigurationStore* owner, uintptr_t context) {
    if (m_physicalStore == nullptr) return 0;
    auto request = std::make_unique<CStoreRequest>(CStoreRequest{context, owner});
    return m_physicalStore->Commit(this, std::move(request));
}

int CConfigurationStore::Reconnect(IConfigurationStore* owner, uintptr_t context) {
    if (m_physicalStore == nullptr) return 0;
    auto request = std::make_unique<CStoreRequest>(CStoreRequest{context, owner});
    return m_physicalStore->Reconnect(this, std::move(request));
}

void CConfigurationStore::OnResult(StoreRequestPtr request, bool success, const std::string& errorText, bool last) {
    if (request == nullptr) return;
    if (request->owner) request->owner->OnResult(request->context, success, errorText, last);
}

}  // namespace Tav::Ng::Configuration
