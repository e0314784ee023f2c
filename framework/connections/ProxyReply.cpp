/*
 * Decides a proxy's reply from its first bytes and keeps no state, so the caller passes the whole
 * reply so far again when more has arrived. A default TResult asks for more bytes; Decided builds
 * the final answers, and malformed ones carry length 0. The SOCKS5 readers test each leading byte
 * once it is there, so a wrong version shows before the rest arrives.
 */
#include "framework/connections/ProxyReply.h"

namespace ProxyReply {

namespace {

TResult Decided(EOutcome outcome, size_t length, uint8_t code = 0) { return {outcome, length, code}; }

uint8_t At(std::string_view got, size_t i) { return static_cast<uint8_t>(got[i]); }

}  // namespace

TResult ReadSocks4(std::string_view got) {
    // Even a refusal waits for all 8 bytes, as its length covers them.
    if (got.size() < 8) return {};
    return Decided(At(got, 0) == 0 && At(got, 1) == 0x5A ? accepted : refused, 8, At(got, 1));
}

TResult ReadSocks5Method(std::string_view got) {
    if (got.empty()) return {};
    if (At(got, 0) != 0x05) return Decided(malformed, 0);
    if (got.size() < 2) return {};
    const uint8_t method = At(got, 1);
    return Decided(method == 0x00 || method == 0x02 ? accepted : refused, 2, method);
}

TResult ReadSocks5Auth(std::string_view got) {
    if (got.empty()) return {};
    if (At(got, 0) != 0x01) return Decided(malformed, 0);
    if (got.size() < 2) return {};
    return Decided(At(got, 1) == 0 ? accepted : refused, 2, At(got, 1));
}

TResult ReadSocks5Connect(std::string_view got) {
    if (got.empty()) return {};
    if (At(got, 0) != 0x05) return Decided(malformed, 0);
    if (got.size() < 2) return {};
    if (At(got, 1) != 0) return Decided(refused, 2, At(got, 1));
    if (got.size() < 3) return {};
    if (At(got, 2) != 0) return Decided(malformed, 0);
    if (got.size() < 5) return {};
    size_t needed;
    switch (At(got, 3)) {
        case 0x01:
            needed = 10;
            break;
        case 0x03:
            // Four fixed bytes, the length byte, the name and two port bytes: a 9-byte name needs
            // 16.
            needed = 7 + At(got, 4);
            break;
        case 0x04:
            needed = 22;
            break;
        default:
            return Decided(malformed, 0);
    }
    if (got.size() < needed) return {};
    return Decided(accepted, needed);
}

TResult ReadHttpConnect(std::string_view got, size_t maxHead, std::string_view* statusLine) {
    const size_t end = got.find("\r\n\r\n");
    if (end == std::string_view::npos || end + 4 > maxHead) {
        // Within the limit the empty line may still come.
        return got.size() > maxHead ? Decided(malformed, 0) : TResult{};
    }
    const std::string_view line = got.substr(0, got.find("\r\n"));
    if (statusLine) *statusLine = line;
    bool success = line.substr(0, 5) == "HTTP/";
    const size_t space = line.find(' ');
    // The code must end the line or be followed by a space: "HTTP/1.1 200 OK" passes, "HTTP/1.1
    // 2000" is refused.
    success = success && space != std::string_view::npos && line.substr(space + 1, 3) == "200" &&
              (line.size() == space + 4 || line[space + 4] == ' ');
    return Decided(success ? accepted : refused, end + 4);
}

}  // namespace ProxyReply
