// Entity encoding and decoding of text, CDATA wrapping, and the escaping of
// arbitrary byte strings (device names) into element names.
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "framework/xml/XmlDocument.h"
#include "framework/xml/XmlText.h"
#include "platform/text/Utf8.h"

namespace Tav::Ng::Xml {

using _Private::Format;
using _Private::IsAsciiDigit;
using _Private::IsAsciiLetter;

namespace {

struct Entity {
    std::string_view name;  // with its final ';'
    unsigned code;          // the character it stands for
};

// The five XML entities, then the HTML 4.01 names of the ISO-8859-1 letters
// from 0xC0 to 0xFF without 0xD7 and 0xF7, tried in this order.
constexpr Entity kEntities[] = {
    {"lt;", '<'},      {"amp;", '&'},     {"gt;", '>'},      {"apos;", '\''},   {"quot;", '"'},    {"Agrave;", 0xC0},
    {"Aacute;", 0xC1}, {"Acirc;", 0xC2},  {"Atilde;", 0xC3}, {"Auml;", 0xC4},   {"Aring;", 0xC5},  {"AElig;", 0xC6},
    {"Ccedil;", 0xC7}, {"Egrave;", 0xC8}, {"Eacute;", 0xC9}, {"Ecirc;", 0xCA},  {"Euml;", 0xCB},   {"Igrave;", 0xCC},
    {"Iacute;", 0xCD}, {"Icirc;", 0xCE},  {"Iuml;", 0xCF},   {"ETH;", 0xD0},    {"Ntilde;", 0xD1}, {"Ograve;", 0xD2},
    {"Oacute;", 0xD3}, {"Ocirc;", 0xD4},  {"Otilde;", 0xD5}, {"Ouml;", 0xD6},   {"Oslash;", 0xD8}, {"Ugrave;", 0xD9},
    {"Uacute;", 0xDA}, {"Ucirc;", 0xDB},  {"Uuml;", 0xDC},   {"Yacute;", 0xDD}, {"THORN;", 0xDE},  {"szlig;", 0xDF},
    {"agrave;", 0xE0}, {"aacute;", 0xE1}, {"acirc;", 0xE2},  {"atilde;", 0xE3}, {"auml;", 0xE4},   {"aring;", 0xE5},
    {"aelig;", 0xE6},  {"ccedil;", 0xE7}, {"egrave;", 0xE8}, {"eacute;", 0xE9}, {"ecirc;", 0xEA},  {"euml;", 0xEB},
    {"igrave;", 0xEC}, {"iacute;", 0xED}, {"icirc;", 0xEE},  {"iuml;", 0xEF},   {"eth;", 0xF0},    {"ntilde;", 0xF1},
    {"ograve;", 0xF2}, {"oacute;", 0xF3}, {"ocirc;", 0xF4},  {"otilde;", 0xF5}, {"ouml;", 0xF6},   {"oslash;", 0xF8},
    {"ugrave;", 0xF9}, {"uacute;", 0xFA}, {"ucirc;", 0xFB},  {"uuml;", 0xFC},   {"yacute;", 0xFD}, {"thorn;", 0xFE},
    {"yuml;", 0xFF},
};
static_assert(sizeof kEntities / sizeof kEntities[0] == 67);

// Writes a character in the text's encoding (UTF-8) at `out` and moves past
// it; false for a value that is no character.
bool WriteCharacter(char*& out, long code) {
    if (code <= 0 || code > 0x10FFFF) return false;
    if (code < 0x80) {
        *out++ = char(code);
        return true;
    }
    std::string encoded;
    if (!platform::text::AppendUtf8(encoded, static_cast<char32_t>(code))) return false;
    memcpy(out, encoded.data(), encoded.size());
    out += encoded.size();
    return true;
}

// The first entity of the table whose name the `available` bytes at `p`
// begin with; null when none. Most names fail on their first byte, so they
// are compared here rather than by a call each.
const Entity* FindEntity(const char* p, size_t available) {
    for (const Entity& entity : kEntities) {
        const std::string_view name = entity.name;
        if (name.size() > available || p[0] != name[0]) continue;
        size_t k = 1;
        while (k < name.size() && p[k] == name[k]) ++k;
        if (k == name.size()) return &entity;
    }
    return nullptr;
}

// Writes the character of the character reference at `text[i]` ("&#"
// digits ";" or "&#x" hex digits ";", up to 7 characters before the ';');
// the length read, or 0 when there is no such character.
size_t DecodeCharacterReference(const char* text, size_t i, size_t n, char*& out) {
    size_t semicolon = 0;
    for (size_t k = i + 2; k < n && k <= i + 9 && text[k]; ++k) {
        if (text[k] == ';') {
            semicolon = k;
            break;
        }
    }
    if (!semicolon) return 0;
    const bool hex = text[i + 2] == 'x';
    const size_t from = i + 2 + (hex ? 1 : 0);
    char digits[8] = {};
    memcpy(digits, text + from, semicolon > from ? semicolon - from : 0);
    const long value = strtol(digits, nullptr, hex ? 16 : 10);
    return WriteCharacter(out, value) ? semicolon + 1 - i : 0;
}

// Length of the entity or character reference at `p` ('&', a letter, '#',
// '_' or ':', then letters, digits, '_', ':', '-' or '.', then ';'); 0 when
// there is none.
size_t ReferenceLength(const char* p, const char* end) {
    const char* q = p + 1;
    if (q >= end) return 0;
    unsigned char c = static_cast<unsigned char>(*q);
    if (!IsAsciiLetter(c) && c != '#' && c != '_' && c != ':') return 0;
    for (++q; q < end; ++q) {
        c = static_cast<unsigned char>(*q);
        if (c == ';') return size_t(q - p) + 1;
        if (!IsAsciiLetter(c) && !IsAsciiDigit(c) && c != '_' && c != ':' && c != '-' && c != '.') return 0;
    }
    return 0;
}

int HexValue(unsigned char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Copies a run of text to `out`; the end of the copy. The runs between
// references are mostly a few bytes: those are copied here, not by a call.
char* CopyRun(char* out, const char* from, size_t n) {
    if (n > 16) {
        memcpy(out, from, n);
        return out + n;
    }
    for (size_t k = 0; k < n; ++k) *out++ = from[k];
    return out;
}

// Writes what the '&' at `text[i]` stands for; the length read.
size_t DecodeReference(const char* text, size_t i, size_t n, char*& out) {
    if (i + 1 < n && text[i + 1] == '#') {
        if (const size_t length = DecodeCharacterReference(text, i, n, out)) return length;
    } else if (i + 1 < n) {
        if (const Entity* entity = FindEntity(text + i + 1, n - i - 1)) {
            WriteCharacter(out, long(entity->code));
            return 1 + entity->name.size();
        }
    }
    *out++ = '&';
    return 1;
}

}  // namespace

std::string CXmlDocument::EncodeText(const std::string& text, uint32_t flags) {
    std::string out;
    out.reserve(text.size() + text.size() / 10 + 7);
    const char* p = text.data();
    const char* end = p + text.size();
    for (; p < end; ++p) {
        switch (*p) {
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '&':
                if (flags & XMLF_KEEP_REFERENCES) {
                    if (size_t n = ReferenceLength(p, end)) {
                        out.append(p, n);
                        p += n - 1;
                        break;
                    }
                }
                out += "&amp;";
                break;
            case '\'':
                if (flags & XMLF_ESCAPE_QUOTES) {
                    out += "&apos;";
                } else {
                    out += '\'';
                }
                break;
            case '"':
                if (flags & XMLF_ESCAPE_QUOTES) {
                    out += "&quot;";
                } else {
                    out += '"';
                }
                break;
            default:
                out += *p;
        }
    }
    return out;
}

std::string CXmlDocument::DecodeText(const char* text, int length) {
    if (!text) return {};
    const size_t n = length < 0 ? strlen(text) : size_t(length);
    // Most texts hold no reference: they are copied whole.
    const char* reference = _Private::FindReference(text, n);
    if (reference == text + n) return std::string(text, n);
    // A reference is never shorter than the UTF-8 of its character, so the
    // decoded text fits the length of the text.
    std::string decoded(n, '\0');
    char* out = decoded.data();
    size_t i = 0;
    for (;;) {
        // The run up to the reference goes over whole.
        const size_t end = size_t(reference - text);
        out = CopyRun(out, text + i, end - i);
        i = end;
        if (i == n) break;
        i += DecodeReference(text, i, n, out);
        reference = _Private::FindReference(text + i, n - i);
    }
    decoded.resize(size_t(out - decoded.data()));
    return decoded;
}

std::string CXmlDocument::EncodeCData(const std::string& text) {
    std::string out = "<![CDATA[";
    size_t from = 0;
    for (size_t at; (at = text.find("]]>", from)) != std::string::npos; from = at + 3) {
        out.append(text, from, at - from);
        out += "]]]]><![CDATA[>";
    }
    out.append(text, from, std::string::npos);
    out += "]]>";
    return out;
}

std::string CXmlDocument::EscapeName(const std::string& name) {
    std::string out;
    out.reserve(name.size());
    for (size_t i = 0; i < name.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        // A digit cannot begin an element name: the first one is escaped too,
        // so that the document reads back.
        if (IsAsciiLetter(c) || (IsAsciiDigit(c) && i > 0)) {
            out += char(c);
        } else {
            out += Format("_x%.4x_", unsigned(c));
        }
    }
    return out;
}

std::string CXmlDocument::UnescapeName(const std::string& name) {
    std::string out;
    out.reserve(name.size());
    const size_t n = name.size();
    for (size_t i = 0; i < n;) {
        if (name[i] == '_' && i + 6 < n) {
            unsigned value = 0;
            int digits = 0;
            for (; digits < 4; ++digits) {
                const int h = HexValue(static_cast<unsigned char>(name[i + 2 + size_t(digits)]));
                if (h < 0) break;
                value = value * 16 + unsigned(h);
            }
            if (digits) {
                out += char(value & 0xFF);
                i += 7;
                continue;
            }
        }
        out += name[i];
        ++i;
    }
    return out;
}

}  // namespace Tav::Ng::Xml
