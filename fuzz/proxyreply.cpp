// Fuzzes the readers of proxy replies (SOCKS4, SOCKS5, HTTP CONNECT): on any
// bytes they stay within them, and once a reader has decided on a front
// part, more bytes never change what it decided.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "framework/connections/ProxyReply.h"

using namespace ProxyReply;

namespace {

template <class Reader>
void Check(std::string_view got, Reader read) {
    const TResult whole = read(got);
    if (whole.outcome != incomplete && whole.length > got.size()) std::abort();
    if ((whole.outcome == accepted || whole.outcome == refused) && whole.length == 0) std::abort();
    for (size_t n = 0; n < got.size(); ++n) {
        const TResult part = read(got.substr(0, n));
        if (part.outcome == incomplete) continue;
        if (part.outcome != whole.outcome || part.length != whole.length || part.code != whole.code) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    // The first byte sets the HTTP head limit; the rest is the reply.
    const size_t maxHead = 4 + data[0] % 128;
    const std::string_view got(reinterpret_cast<const char*>(data) + 1, size - 1);
    Check(got, ReadSocks4);
    Check(got, ReadSocks5Method);
    Check(got, ReadSocks5Auth);
    Check(got, ReadSocks5Connect);
    Check(got, [maxHead](std::string_view g) {
        std::string_view line;
        const TResult result = ReadHttpConnect(g, maxHead, &line);
        if (result.outcome == accepted || result.outcome == refused) {
            if (line.size() > result.length || line.data() != g.data()) std::abort();
        }
        return result;
    });
    return 0;
}
