#include "framework/configuration/KeyPath.h"

#include "platform/text/Case.h"

namespace Tav::Ng::Configuration {

std::string LowerCase(std::string_view text) { return platform::text::FoldCase(text); }

void LowerCaseInPlace(std::string& text) { text = LowerCase(text); }

bool StartsWith(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

void RemoveTrailingBackslash(std::string& key) {
    if (key.size() > 1 && key.back() == '\\') key.pop_back();
}

bool NextKeyLevel(CKeyPair& pair, int& level) {
    if (!pair.second.empty()) {
        pair.second.clear();
        level = 0;
        return true;
    }
    if (pair.first.empty() || pair.first == "\\") return false;
    const size_t slash = pair.first.rfind('\\');
    pair.first = slash == std::string::npos || slash == 0 ? std::string("\\") : pair.first.substr(0, slash);
    ++level;
    return true;
}

}  // namespace Tav::Ng::Configuration
