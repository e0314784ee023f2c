#include "framework/configuration/KeyPath.h"

#include "framework/configuration/ConfigurationStore.h"
#include "framework/configuration/Framework.h"
#include "platform/text/Case.h"

namespace Tav::Ng::Configuration {

std::string LowerCase(std::string_view text) { return platform::text::FoldCase(text); }

void LowerKeyPath(std::string& text) { text = LowerCase(text); }

void LowerKeyAndValueName(std::string& key, std::string& valueName) {
    LowerKeyPath(key);
    LowerKeyPath(valueName);
}

bool KeyPathStartsWith(std::string_view text, std::string_view prefix) { return text.starts_with(prefix); }

std::string TrimKeyPath(std::string key) {
    const size_t last = key.find_last_not_of('\\');
    if (last == std::string::npos) return key;  // empty, or backslashes only
    key.erase(last + 1);
    return key;
}

bool ModeResolvesRelativeKeys(uint32_t mode) { return mode == cskMemoryInstance || mode == cskRegistry; }

namespace {

void MakeAbsolute(std::string& key, const std::string& root, uint32_t mode) {
    if (key.starts_with('\\')) return;
    if (ModeResolvesRelativeKeys(mode)) key.insert(0, root);
    LowerKeyPath(key);
}

void MakeRelative(std::string& key, const std::string& root, uint32_t mode) {
    if (ModeResolvesRelativeKeys(mode) && key.starts_with(root)) key.erase(0, root.size());
    LowerKeyPath(key);
}

}  // namespace

std::string MakeAbsoluteKeyPath(std::string key, const std::string& root, uint32_t mode) {
    MakeAbsolute(key, root, mode);
    return key;
}

std::string MakeAbsoluteKeyPath(std::string key) {
    const uint32_t mode = FrameworkStoreKind();
    MakeAbsolute(key, CConfigurationStore::GetInstance().GetBase(), mode);
    return key;
}

std::string MakeRelativeKeyPath(std::string key, const std::string& root, uint32_t mode) {
    MakeRelative(key, root, mode);
    return key;
}

std::string MakeRelativeKeyPath(std::string key) {
    const uint32_t mode = FrameworkStoreKind();
    MakeRelative(key, CConfigurationStore::GetInstance().GetBase(), mode);
    return key;
}

bool StepToParentKey(CKeyPair& pair, int& level) {
    if (!pair.second.empty()) {
        pair.second.clear();
        level = 0;
        return true;
    }
    std::string& key = pair.first;
    if (key.empty() || key == "\\") return false;
    const size_t slash = key.rfind('\\');
    if (slash == std::string::npos) {
        key.clear();
    } else if (slash == 0) {
        key = "\\";
    } else {
        key.erase(slash);
    }
    ++level;
    return true;
}

}  // namespace Tav::Ng::Configuration
