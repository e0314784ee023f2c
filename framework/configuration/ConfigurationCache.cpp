#include "framework/configuration/ConfigurationCache.h"

namespace Tav::Ng::Configuration {

void CConfigurationCache::AddTaggedValue(const std::string& tag, const std::string& key, const std::string& valueName) {
    const CKeyPair pair(key, valueName);
    m_index[pair].insert(tag);
    m_tags[tag].try_emplace(pair);
}

void CConfigurationCache::UpdateValue(const std::string& key, const std::string& valueName,
                                      const CConfigurationValue& value, bool deleted) {
    const CKeyPair pair(key, valueName);
    const auto watched = m_index.find(pair);
    if (watched == m_index.end()) return;
    for (const std::string& tag : watched->second) {
        CEntry& entry = m_tags[tag][pair];
        entry.deleted = deleted;
        entry.value = value;
    }
}

bool CConfigurationCache::Report(std::string& key, std::string& valueName, CConfigurationValue& value, bool& deleted) {
    if (!m_walking || m_entryCursor == m_tags[m_currentTag].end()) return false;
    key = m_entryCursor->first.first;
    valueName = m_entryCursor->first.second;
    value = m_entryCursor->second.value;
    deleted = m_entryCursor->second.deleted;
    return true;
}

bool CConfigurationCache::GetFirstTaggedValue(const std::string& tag, std::string& key, std::string& valueName,
                                              CConfigurationValue& value, bool& deleted) {
    const auto found = m_tags.find(tag);
    m_walking = found != m_tags.end();
    if (!m_walking) return false;
    m_currentTag = tag;
    m_entryCursor = found->second.begin();
    return Report(key, valueName, value, deleted);
}

bool CConfigurationCache::GetNextTaggedValue(std::string& key, std::string& valueName, CConfigurationValue& value,
                                             bool& deleted) {
    if (!m_walking || m_entryCursor == m_tags[m_currentTag].end()) return false;
    ++m_entryCursor;
    return Report(key, valueName, value, deleted);
}

void CConfigurationCache::RemoveTaggedValues(const std::string& tag) {
    const auto found = m_tags.find(tag);
    if (found == m_tags.end()) return;
    for (const auto& [pair, entry] : found->second) {
        const auto watched = m_index.find(pair);
        if (watched == m_index.end()) continue;
        watched->second.erase(tag);
        if (watched->second.empty()) m_index.erase(watched);
    }
    if (m_walking && m_currentTag == tag) m_walking = false;
    m_tags.erase(found);
}

}  // namespace Tav::Ng::Configuration
