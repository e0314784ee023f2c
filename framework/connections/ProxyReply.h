#pragma once
// Reading a proxy's replies during the handshake (SOCKS4, SOCKS5, HTTP
// CONNECT) from the bytes received so far. Each reader looks only at the
// front of the bytes: it says whether the reply is whole yet, and if so
// whether the proxy accepted, refused or sent something that is no reply,
// and how many bytes the reply takes. More bytes never change a decision
// once made.
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace ProxyReply {

enum EOutcome { incomplete, accepted, refused, malformed };

struct TResult {
    EOutcome outcome = incomplete;
    size_t length = 0;  // the reply's bytes (accepted or refused)
    uint8_t code = 0;   // SOCKS: the reply code, or the method chosen
};

// 8 bytes: 00, 5A (granted) or another code, port, address.
TResult ReadSocks4(std::string_view got);
// 05 and the method chosen: accepted for 00 (none) and 02 (user name and
// password), refused for any other.
TResult ReadSocks5Method(std::string_view got);
// 01 and the status: accepted for 00.
TResult ReadSocks5Auth(std::string_view got);
// 05, the reply code (00: succeeded), 00, the address type and the bound
// address (IPv4, a name, IPv6) and port. A refusal is decided as soon as its
// code is there.
TResult ReadSocks5Connect(std::string_view got);
// The head up to the empty line; accepted for a status line "HTTP/x 200"
// ("HTTP/x 200 text"). Malformed when no empty line comes within
// `maxHead` bytes. `statusLine` is the head's first line once it is whole.
TResult ReadHttpConnect(std::string_view got, size_t maxHead, std::string_view* statusLine);

}  // namespace ProxyReply
