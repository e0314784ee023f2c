#include "framework/configuration/KeyPath.h"

#include <locale.h>
#include <wctype.h>

namespace Tav::Ng::Configuration {

namespace {

locale_t Utf8Locale() {
    static const locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    return locale;
}

// One well-formed UTF-8 character at `at`: its length, or 0.
size_t Decode(std::string_view s, size_t at, char32_t& cp) {
    const unsigned char lead = static_cast<unsigned char>(s[at]);
    size_t length;
    char32_t min;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, cp = lead & 0x1F, min = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, cp = lead & 0x0F, min = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, cp = lead & 0x07, min = 0x10000;
    } else {
        return 0;
    }
    if (s.size() - at < length) return 0;
    for (size_t i = 1; i < length; ++i) {
        const unsigned char c = static_cast<unsigned char>(s[at + i]);
        if ((c & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (c & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return length;
}

void Encode(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

}  // namespace

std::string LowerCase(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    const locale_t locale = Utf8Locale();
    for (size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            out.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : static_cast<char>(c));
            ++i;
            continue;
        }
        char32_t cp = 0;
        const size_t length = Decode(text, i, cp);
        if (length == 0) {
            out.push_back(static_cast<char>(c));
            ++i;
            continue;
        }
        char32_t lower = cp;
        if (locale != static_cast<locale_t>(nullptr)) {
            const wint_t mapped = towlower_l(static_cast<wint_t>(cp), locale);
            if (mapped != WEOF) lower = static_cast<char32_t>(mapped);
        }
        Encode(out, lower);
        i += length;
    }
    return out;
}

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
