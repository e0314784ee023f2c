#pragma once
// Byte classes and small text helpers shared by the document's scanners.
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/text/Format.h"

namespace Tav::Ng::Xml::_Private {

// Classes of bytes that the scanners stop at, one bit each, looked up in
// one table: a scan over a name or a tag tests one byte with one load.
enum EByteClass : uint8_t {
    kClassSpace = 1,               // space, tab, line feed, carriage return
    kClassEndsTagName = 2,         // ends a tag name: the zero that ends the text, a space, '/', '>'
    kClassStopsName = 4,           // ends a name read by ScanName (the zero too)
    kClassStopsAttribute = 8,      // ends an attribute token outside a value (the zero too)
    kClassStopsStartTag = 16,      // the zero, '>', '"', '\''
    kClassEndsValue = 32,          // ends an unquoted attribute value: the zero, whitespace, '>'
    kClassMarkupOrReference = 64,  // '<' or '&' in character data
    kClassEndsText = 128,          // ends character data: '<' or the zero
};

inline constexpr struct ByteClasses {
    uint8_t of[256] = {};
    constexpr ByteClasses() {
        for (unsigned char c : {' ', '\t', '\n', '\r'})
            of[c] |= kClassSpace | kClassEndsTagName | kClassStopsName | kClassStopsAttribute;
        for (unsigned char c : {'\0', '/', '>'}) of[c] |= kClassEndsTagName;
        of[0] |= kClassStopsName | kClassStopsAttribute;
        for (unsigned char c : {'\0', ' ', '\t', '\n', '\r', '>'}) of[c] |= kClassEndsValue;
        for (unsigned char c : {'<', '>', '=', '\\', '/', '?', '!'}) of[c] |= kClassStopsName;
        for (unsigned char c : {'=', '>', '/', '?'}) of[c] |= kClassStopsAttribute;
        for (unsigned char c : {'\0', '>', '"', '\''}) of[c] |= kClassStopsStartTag;
        for (unsigned char c : {'<', '&'}) of[c] |= kClassMarkupOrReference;
        for (unsigned char c : {'<', '\0'}) of[c] |= kClassEndsText;
    }
} kByteClasses;

inline bool HasClass(unsigned char c, uint8_t classes) { return (kByteClasses.of[c] & classes) != 0; }

inline bool IsSpace(unsigned char c) { return HasClass(c, kClassSpace); }

// A byte that may begin the name of a start tag, as the scanner reads it:
// the lower-case letters, every byte from 0x7B up, the upper-case letters,
// the underscore and the colon.
inline bool IsTagNameStart(unsigned char c) { return c > 0x60 || (c >= 'A' && c <= 'Z') || c == '_' || c == ':'; }

// A byte that ends a tag name in the scanner (the zero that ends the text included).
inline bool EndsTagName(unsigned char c) { return HasClass(c, kClassEndsTagName); }

// Pointer scans shared by the node scanner, the parser and the readers; each
// returns where its run stops. The text they run over ends with a zero.

// To the first byte of one of `classes`, which must hold the zero that ends
// the text. Four bytes a round: names and tags run to tens of bytes, and a
// byte is only read once the one before it is known not to end the text.
[[gnu::always_inline]] inline const unsigned char* FindClass(const unsigned char* p, uint8_t classes) {
    for (;; p += 4) {
        if (HasClass(p[0], classes)) return p;
        if (HasClass(p[1], classes)) return p + 1;
        if (HasClass(p[2], classes)) return p + 2;
        if (HasClass(p[3], classes)) return p + 3;
    }
}

// Past a tag name: to the zero, a space, '/' or '>'.
inline const unsigned char* SkipTagName(const unsigned char* p) { return FindClass(p, kClassEndsTagName); }

// To the '>' that ends a start tag, stepping over quoted values whole, or to
// the zero that ends the text.
inline const unsigned char* FindStartTagEnd(const unsigned char* p) {
    for (;;) {
        p = FindClass(p, kClassStopsStartTag);
        const unsigned char c = *p;
        if (c == '>' || !c) return p;
        // A quote: the value runs to the same quote; a '>' in it ends nothing.
        for (++p; *p && *p != c;) ++p;
        if (!*p) return p;
        ++p;
    }
}

// To the next '<' or the zero that ends the text. Short runs (the line
// breaks between tags) are looked through here, which costs less than a call.
inline const unsigned char* FindMarkup(const unsigned char* p) {
    for (int k = 0; k < 2; ++k, p += 4) {
        if (HasClass(p[0], kClassEndsText)) return p;
        if (HasClass(p[1], kClassEndsText)) return p + 1;
        if (HasClass(p[2], kClassEndsText)) return p + 2;
        if (HasClass(p[3], kClassEndsText)) return p + 3;
    }
    return reinterpret_cast<const unsigned char*>(strchrnul(reinterpret_cast<const char*>(p), '<'));
}

// The first '<' or '&' of the `n` bytes at `p`; `p + n` when there is
// none. Element texts are mostly short: they are looked through here, which
// costs less than the calls that a long one is worth.
inline const char* FindMarkupOrReference(const char* p, size_t n) {
    if (n <= 32) {
        const char* end = p + n;
        while (p < end && !HasClass(static_cast<unsigned char>(*p), kClassMarkupOrReference)) ++p;
        return p;
    }
    const char* lt = static_cast<const char*>(memchr(p, '<', n));
    const size_t before = lt ? size_t(lt - p) : n;
    const char* amp = static_cast<const char*>(memchr(p, '&', before));
    return amp ? amp : p + before;
}

// The first '&' of the `n` bytes at `p`; `p + n` when there is none.
inline const char* FindReference(const char* p, size_t n) {
    if (n > 32) {
        const void* reference = memchr(p, '&', n);
        return reference ? static_cast<const char*>(reference) : p + n;
    }
    const char* end = p + n;
    while (p < end && *p != '&') ++p;
    return p;
}

// True when the name `found` is the name `given`, or begins it up to a
// space, '=', '/', '[' or ']' that follows in `given`.
inline bool NameMatches(const char* given, size_t givenLength, const char* found, size_t foundLength) {
    if (foundLength > givenLength) return false;
    for (size_t k = 0; k < foundLength; ++k) {
        if (given[k] != found[k]) return false;
    }
    if (foundLength == givenLength) return true;
    switch (given[foundLength]) {
        case ' ':
        case '=':
        case '/':
        case '[':
        case ']':
            return true;
        default:
            return false;
    }
}

inline bool IsAsciiLetter(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
inline bool IsAsciiDigit(unsigned char c) { return c >= '0' && c <= '9'; }

// Bytes that may begin and continue a name that XML readers accept; bytes of
// multibyte characters pass.
inline bool IsNameStartByte(unsigned char c) { return IsAsciiLetter(c) || c == '_' || c == ':' || c >= 0x80; }
inline bool IsNameByte(unsigned char c) { return IsNameStartByte(c) || IsAsciiDigit(c) || c == '-' || c == '.'; }

using platform::text::Format;

}  // namespace Tav::Ng::Xml::_Private
