#pragma once
// Byte classes and small text helpers shared by the document's scanners.
#include <cstdint>
#include <string>

#include "platform/text/Format.h"

namespace Tav::Ng::Xml::_Private {

// Classes of bytes that the scanners stop at, one bit each, looked up in
// one table: a scan over a name or a tag tests one byte with one load.
enum EByteClass : uint8_t {
    kClassSpace = 1,           // space, tab, line feed, carriage return
    kClassEndsTagName = 2,     // ends a tag name: the zero that ends the text, a space, '/', '>'
    kClassStopsName = 4,       // ends a name read by ScanName
    kClassStopsAttribute = 8,  // ends an attribute token outside a value
    kClassStopsStartTag = 16,  // the zero, '>', '"', '\''
};

inline constexpr struct ByteClasses {
    uint8_t of[256] = {};
    constexpr ByteClasses() {
        for (unsigned char c : {' ', '\t', '\n', '\r'})
            of[c] |= kClassSpace | kClassEndsTagName | kClassStopsName | kClassStopsAttribute;
        for (unsigned char c : {'\0', '/', '>'}) of[c] |= kClassEndsTagName;
        for (unsigned char c : {'<', '>', '=', '\\', '/', '?', '!'}) of[c] |= kClassStopsName;
        for (unsigned char c : {'=', '>', '/', '?'}) of[c] |= kClassStopsAttribute;
        for (unsigned char c : {'\0', '>', '"', '\''}) of[c] |= kClassStopsStartTag;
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

inline bool IsAsciiLetter(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
inline bool IsAsciiDigit(unsigned char c) { return c >= '0' && c <= '9'; }

// Bytes that may begin and continue a name that XML readers accept; bytes of
// multibyte characters pass.
inline bool IsNameStartByte(unsigned char c) { return IsAsciiLetter(c) || c == '_' || c == ':' || c >= 0x80; }
inline bool IsNameByte(unsigned char c) { return IsNameStartByte(c) || IsAsciiDigit(c) || c == '-' || c == '.'; }

using platform::text::Format;

}  // namespace Tav::Ng::Xml::_Private
