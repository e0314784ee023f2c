#include "platform/text/Escape.h"

#include "platform/text/Utf8.h"

namespace platform::text {

namespace {

void AppendHex(std::string& out, std::string_view bytes) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    for (char ch : bytes) {
        const unsigned char c = static_cast<unsigned char>(ch);
        out += "\\x";
        out += kDigits[c >> 4];
        out += kDigits[c & 0x0F];
    }
}

}  // namespace

std::string EscapeForDisplay(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    Utf8Iterator it(text);
    char32_t cp = 0;
    bool valid = false;
    std::string_view bytes;
    while (it.Next(cp, valid, bytes)) {
        if (!valid) {
            AppendHex(out, bytes);
        } else if (cp == '\n') {
            out += "\\n";
        } else if (cp == '\r') {
            out += "\\r";
        } else if (cp == '\t') {
            out += "\\t";
        } else if (cp == '\\') {
            out += "\\\\";
        } else if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F)) {
            AppendHex(out, bytes);
        } else {
            out += bytes;
        }
    }
    return out;
}

}  // namespace platform::text
