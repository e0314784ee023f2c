#include "settings/LanguageCatalogue.h"

#include <dirent.h>
#include <sys/stat.h>

#include "settings/LanguageFiles.h"
#include "settings/Translator.h"

namespace {

bool EndsWithLang(const std::string& name) {
    constexpr std::string_view kExtension = ".lang";
    return name.size() > kExtension.size() &&
           platform::text::EqualsNoCase(std::string_view(name).substr(name.size() - kExtension.size()), kExtension);
}

// Regular files directly in the folder (no links, nothing hidden) named
// "*.lang", in the order the folder lists them.
std::vector<std::string> LanguageFilesIn(const std::string& folder) {
    std::vector<std::string> paths;
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return paths;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        struct stat st {};
        if (name[0] == '.' || !EndsWithLang(name)) continue;
        const std::string path = folder + name;
        if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) paths.push_back(path);
    }
    ::closedir(dir);
    return paths;
}

}  // namespace

void CLanguageCatalogue::Add(LanguageFileEntry entry) {
    m_byPath[entry.path] = entry;
    m_entries.push_back(std::move(entry));
}

void CLanguageCatalogue::Rebuild(const std::string& customPath) {
    m_entries.clear();
    m_byPath.clear();
    CTranslator reader;
    for (const std::string& path : LanguageFilesIn(settings::GetLanguageFolder())) {
        if (m_entries.size() >= kMaxFolderEntries) break;
        if (reader.ReadLangHeader(path)) Add({reader.GetLanguage(), path, reader.GetLanguageVersion()});
    }
    if (!customPath.empty() && reader.ReadLangHeader(customPath)) {
        Add({"Custom language file (" + reader.GetLanguage() + ")", customPath, reader.GetLanguageVersion()});
    }
}

bool CLanguageCatalogue::GetName(size_t index, std::string& name) const {
    if (index >= m_entries.size()) return false;
    name = m_entries[index].name;
    return true;
}

bool CLanguageCatalogue::GetPath(size_t index, std::string& path) const {
    if (index >= m_entries.size()) return false;
    path = m_entries[index].path;
    return true;
}

bool CLanguageCatalogue::GetLanguageVersion(const std::string& path, int32_t& version) const {
    const auto it = m_byPath.find(path);
    if (it == m_byPath.end()) return false;
    version = it->second.languageVersion;
    return true;
}
