#include "platform/text/Case.h"

#include <locale.h>
#include <wctype.h>

#include "platform/text/Utf8.h"

namespace platform::text {

namespace {

locale_t Utf8Locale() {
    static const locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    return locale;
}

char32_t Mapped(char32_t cp, wint_t (*map)(wint_t, locale_t)) {
    if (cp < 0x80) return cp;
    const locale_t locale = Utf8Locale();
    if (locale == static_cast<locale_t>(nullptr)) return cp;
    const wint_t mapped = map(static_cast<wint_t>(cp), locale);
    return mapped != WEOF && IsScalarValue(static_cast<char32_t>(mapped)) ? static_cast<char32_t>(mapped) : cp;
}

bool IsAscii(std::string_view s) {
    for (char c : s)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

constexpr char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

char32_t UpperCaseCharacter(char32_t cp) {
    if (cp < 0x80) return cp >= 'a' && cp <= 'z' ? cp - ('a' - 'A') : cp;
    return Mapped(cp, towupper_l);
}

char32_t FoldCharacter(char32_t cp) {
    const char32_t upper = UpperCaseCharacter(cp);
    if (upper < 0x80) return static_cast<char32_t>(AsciiLower(static_cast<char>(upper)));
    return Mapped(upper, towlower_l);
}

std::string FoldCase(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            out.push_back(AsciiLower(static_cast<char>(c)));
            ++i;
            continue;
        }
        char32_t cp = 0;
        const size_t length = DecodeUtf8(text, i, cp);
        if (length == 0) {
            out.push_back(static_cast<char>(c));
            ++i;
            continue;
        }
        AppendUtf8(out, FoldCharacter(cp));
        i += length;
    }
    return out;
}

std::string UpperCase(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            out.push_back(c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : static_cast<char>(c));
            ++i;
            continue;
        }
        char32_t cp = 0;
        const size_t length = DecodeUtf8(text, i, cp);
        if (length == 0) {
            out.push_back(static_cast<char>(c));
            ++i;
            continue;
        }
        AppendUtf8(out, UpperCaseCharacter(cp));
        i += length;
    }
    return out;
}

int CompareNoCase(std::string_view a, std::string_view b) {
    if (IsAscii(a) && IsAscii(b)) {
        const size_t n = a.size() < b.size() ? a.size() : b.size();
        for (size_t i = 0; i < n; ++i) {
            const unsigned char x = static_cast<unsigned char>(AsciiLower(a[i]));
            const unsigned char y = static_cast<unsigned char>(AsciiLower(b[i]));
            if (x != y) return x < y ? -1 : 1;
        }
        return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
    }
    return FoldCase(a).compare(FoldCase(b));
}

bool EqualsNoCase(std::string_view a, std::string_view b) { return CompareNoCase(a, b) == 0; }

}  // namespace platform::text
