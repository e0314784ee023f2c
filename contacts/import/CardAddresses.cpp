#include "contacts/import/CardAddresses.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>

#include "platform/text/Case.h"

namespace contacts::import {

namespace {

// The logical lines: line ends taken off, folded lines (a line end followed
// by a blank or a tab) joined. False for a text that is not one.
bool UnfoldedLines(const std::string& text, std::vector<std::string>& lines, std::string& why) {
    if (text.find('\0') != std::string::npos) {
        why = "not a text file";
        return false;
    }
    size_t start = 0;
    size_t number = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        ++number;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const bool folded = !line.empty() && (line[0] == ' ' || line[0] == '\t') && !lines.empty();
        std::string& target = folded ? lines.back() : lines.emplace_back();
        target += folded ? line.substr(1) : line;
        if (target.size() > kMaxCardLineLength) {
            why = "line " + std::to_string(number) + " too long";
            return false;
        }
    }
    return true;
}

// The property's name (without a group, upper case) and its value.
bool SplitProperty(const std::string& line, std::string& name, std::string& value) {
    bool quoted = false;
    size_t colon = std::string::npos;
    for (size_t i = 0; i < line.size() && colon == std::string::npos; ++i) {
        if (line[i] == '"') quoted = !quoted;
        if (line[i] == ':' && !quoted) colon = i;
    }
    if (colon == std::string::npos) return false;
    name = line.substr(0, std::min(line.find(';'), colon));
    if (const size_t dot = name.find('.'); dot != std::string::npos) name.erase(0, dot + 1);
    name = platform::text::FoldCase(name);
    value = line.substr(colon + 1);
    return true;
}

}  // namespace

bool ParseCardAddresses(const std::string& text, const std::string& name, std::vector<std::string>& addresses,
                        std::string& error) {
    std::vector<std::string> lines;
    std::string why;
    std::vector<std::string> found;
    bool inCard = false;
    if (UnfoldedLines(text, lines, why)) {
        for (size_t i = 0; i < lines.size() && why.empty(); ++i) {
            std::string property, value;
            if (lines[i].empty() || !SplitProperty(lines[i], property, value)) continue;
            const std::string folded = platform::text::FoldCase(value);
            if (property == "begin" && folded == "vcard") {
                if (inCard) why = "a card starts inside a card at line " + std::to_string(i + 1);
                inCard = true;
            } else if (property == "end" && folded == "vcard") {
                if (!inCard) why = "a card ends outside a card at line " + std::to_string(i + 1);
                inCard = false;
            } else if (property == "email" && inCard && !value.empty() &&
                       std::find(found.begin(), found.end(), value) == found.end()) {
                found.push_back(value);
            }
        }
        if (why.empty() && inCard) why = "the last card has no end";
    }
    if (!why.empty()) {
        error = name + ": File corrupt (" + why + ")";
        return false;
    }
    addresses = std::move(found);
    return true;
}

bool ReadCardAddresses(const std::string& path, std::vector<std::string>& addresses, std::string& error) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        error = path + ": " + std::strerror(errno != 0 ? errno : ENOENT);
        return false;
    }
    std::string text;
    char block[65536];
    while (file.read(block, sizeof block) || file.gcount() > 0) {
        text.append(block, static_cast<size_t>(file.gcount()));
        if (text.size() > kMaxCardFileSize) {
            error = path + ": File corrupt (larger than a contact file can be)";
            return false;
        }
    }
    return ParseCardAddresses(text, path, addresses, error);
}

}  // namespace contacts::import
