#include "ui/shell/StringUtilities.h"

#include <cstdlib>

namespace ui::shell {

void SplitStringArrayElements(std::vector<std::string>& array, std::string_view separator) {
    if (separator.empty()) return;
    std::vector<std::string> result;
    for (const std::string& element : array) {
        size_t start = 0;
        for (size_t at; (at = element.find(separator, start)) != std::string::npos; start = at + separator.size()) {
            result.push_back(element.substr(start, at - start));
        }
        result.push_back(element.substr(start));
    }
    array = std::move(result);
}

void AddAndSplitStringArray(std::string_view text, std::string_view separator, std::vector<std::string>& array) {
    array.emplace_back(text);
    SplitStringArrayElements(array, separator);
}

void JoinStringArray(const std::vector<std::string>& array, std::string_view separator, std::string& text) {
    text.clear();
    for (size_t i = 0; i < array.size(); ++i) {
        if (i) text += separator;
        text += array[i];
    }
}

bool IsAllDigits(std::string_view text) {
    for (char c : text) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

std::string MakeRandomLetters(size_t length, std::string_view excluded) {
    // With every letter excluded no draw could ever be kept.
    bool any = false;
    for (int c = 'A'; c <= 'y' && !any; ++c) {
        if ((c <= 'Z' || c >= 'a') && excluded.find(static_cast<char>(c)) == std::string_view::npos) any = true;
    }
    std::string text;
    if (!any) return text;
    while (text.size() < length) {
        const char c = static_cast<char>(std::rand() % 57 + 65);
        if ((c > 'Z' && c < 'a') || excluded.find(c) != std::string_view::npos) continue;
        text += c;
    }
    return text;
}

}  // namespace ui::shell
