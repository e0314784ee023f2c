#pragma once
// Byte classes and small text helpers shared by the document's scanners.
#include <string>

#include "platform/text/Format.h"

namespace Tav::Ng::Xml::_Private {

inline bool IsSpace(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// A byte that may begin the name of a start tag, as the scanner reads it:
// the lower-case letters, every byte from 0x7B up, the upper-case letters,
// the underscore and the colon.
inline bool IsTagNameStart(unsigned char c) { return c > 0x60 || (c >= 'A' && c <= 'Z') || c == '_' || c == ':'; }

// A byte that ends a tag name in the scanner (the zero that ends the text included).
inline bool EndsTagName(unsigned char c) { return c == 0 || IsSpace(c) || c == '/' || c == '>'; }

inline bool IsAsciiLetter(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
inline bool IsAsciiDigit(unsigned char c) { return c >= '0' && c <= '9'; }

// Bytes that may begin and continue a name that XML readers accept; bytes of
// multibyte characters pass.
inline bool IsNameStartByte(unsigned char c) { return IsAsciiLetter(c) || c == '_' || c == ':' || c >= 0x80; }
inline bool IsNameByte(unsigned char c) { return IsNameStartByte(c) || IsAsciiDigit(c) || c == '-' || c == '.'; }

using platform::text::Format;

}  // namespace Tav::Ng::Xml::_Private
