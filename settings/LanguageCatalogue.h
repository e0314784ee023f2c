#pragma once
// The language files the user can switch the user interface to: the
// readable language files of the language folder (at most 99, in the order
// the folder lists them) and, last, the custom language file the user
// loaded from elsewhere. Only each file's header is read.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/text/Case.h"

struct LanguageFileEntry {
    std::string name;  // LANGUAGE, or "Custom language file (" LANGUAGE ")"
    std::string path;
    int32_t languageVersion = 0;
};

class CLanguageCatalogue {
public:
    static constexpr size_t kMaxFolderEntries = 99;

    // Rebuilds the catalogue from the folder's "*.lang" files and the
    // custom file (none when empty; kept as given).
    void Rebuild(const std::string& customPath);
    size_t GetCount() const { return m_entries.size(); }
    // False, the out value untouched, for an index or path not listed.
    bool GetName(size_t index, std::string& name) const;
    bool GetPath(size_t index, std::string& path) const;
    // The path compared without regard to case.
    bool GetLanguageVersion(const std::string& path, int32_t& version) const;

private:
    void Add(LanguageFileEntry entry);

    std::vector<LanguageFileEntry> m_entries;
    std::map<std::string, LanguageFileEntry, platform::text::LessNoCase> m_byPath;
};
