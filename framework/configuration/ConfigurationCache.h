#pragma once
// Values that a subscriber stopped watching, remembered under a tag so that
// their later changes can be handed over in one go. A member of the push
// service, which runs every operation under the framework lock. Keys, value
// names and tags compare exactly (the push service passes lower-case
// absolute keys).
#include <map>
#include <set>
#include <string>

#include "framework/configuration/ConfigurationValue.h"
#include "framework/configuration/KeyPath.h"

namespace Tav::Ng::Configuration {

class CConfigurationCache {
public:
    // The tag watches the pair from now on (an entry it already has stays).
    void AddTaggedValue(const std::string& tag, const std::string& key, const std::string& valueName);
    // Every tag that watches the pair gets {deleted, value} as its entry.
    void UpdateValue(const std::string& key, const std::string& valueName, const CConfigurationValue& value,
                     bool deleted);
    // The tag's entries in pair order; false for a tag never added.
    bool GetFirstTaggedValue(const std::string& tag, std::string& key, std::string& valueName,
                             CConfigurationValue& value, bool& deleted);
    bool GetNextTaggedValue(std::string& key, std::string& valueName, CConfigurationValue& value, bool& deleted);
    // Drops the tag with its entries, and pairs that no tag watches any more.
    void RemoveTaggedValues(const std::string& tag);

private:
    struct CEntry {
        bool deleted = false;
        CConfigurationValue value;
    };
    using Entries = std::map<CKeyPair, CEntry>;

    bool Report(std::string& key, std::string& valueName, CConfigurationValue& value, bool& deleted);

    std::map<CKeyPair, std::set<std::string>> m_index;
    std::map<std::string, Entries> m_tags;
    std::string m_currentTag;  // of the running walk; empty when none
    bool m_walking = false;
    Entries::iterator m_entryCursor;
};

}  // namespace Tav::Ng::Configuration
