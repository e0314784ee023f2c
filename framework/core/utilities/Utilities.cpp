/*
 * Holds small stateless helpers for text, addresses and key order, plus two pieces of per-thread
 * state: the random generator and the buffer behind FormatIpAddress. ParseNetworkAddress builds on
 * ParseIpAddress and SwapBytes32.
 */
#include "framework/core/utilities/Utilities.h"

#include <cstdio>

#include "platform/bytes/Bytes.h"
#include "platform/text/Ipv4.h"
#include "platform/time/Clock.h"

namespace Tav::Ng {

namespace {

struct CRandomState {
    bool seeded = false;
    uint32_t state = 0;
};
thread_local CRandomState t_random;

}  // namespace

int32_t GetRandom() {
    CRandomState& r = t_random;
    if (!r.seeded) {
        r.state = platform::GetTickCount();
        r.seeded = true;
    }
    // Unsigned arithmetic wraps modulo 2^32. The result is taken from bits 16 to 30, as the low
    // bits of such a generator repeat quickly: state 1 becomes 2745024 and yields 41.
    r.state = r.state * 214013u + 2531011u;
    return static_cast<int32_t>((r.state >> 16) & kRandomMax);
}

std::string FormatUnknown(int32_t value) {
    // The longest text, "Unknown (-2147483648)", takes 22 bytes with its NUL.
    char text[32];
    std::snprintf(text, sizeof text, "Unknown (%d)", value);
    return text;
}

int32_t ProcessNumberFromName(std::string) { return 0; }

}  // namespace Tav::Ng

int ParseIpAddress(const char* text, uint32_t* result) {
    uint32_t address = 0;
    if (text == nullptr || !platform::text::ParseIpv4(text, address)) return 0;
    if (result != nullptr) *result = address;
    return 1;
}

const char* FormatIpAddress(uint32_t networkOrder) {
    // One buffer per thread: callers on other threads cannot overwrite it.
    thread_local char t_text[16];
    const std::string text = platform::text::FormatIpv4Network(networkOrder);
    std::snprintf(t_text, sizeof t_text, "%s", text.c_str());
    return t_text;
}

namespace Tav::Ng::Configuration {

bool KeyPathLess::operator()(const std::pair<std::string, std::string>& a,
                             const std::pair<std::string, std::string>& b) const {
    const std::string& x = a.first;
    const std::string& y = b.first;
    const size_t n = x.size() < y.size() ? x.size() : y.size();
    for (size_t i = 0; i < n; ++i) {
        const signed char cx = static_cast<signed char>(x[i]);
        const signed char cy = static_cast<signed char>(y[i]);
        // Equal characters, two backslashes included, must be passed over first, or a path could
        // sort before itself.
        if (cx == cy) continue;
        // Keeps a key's subkeys right behind it: "net", "net\a", "net-x", where plain byte order
        // would put "net-x" second.
        if (cx == '\\') return true;
        if (cy == '\\') return false;
        return cx < cy;
    }
    if (x.size() != y.size()) return x.size() < y.size();
    return a.second < b.second;
}

}  // namespace Tav::Ng::Configuration

namespace Tav::Ng::Messaging {

uint32_t SwapBytes32(uint32_t value) {
    if (!g_bHostByteOrder) return value;
    return platform::bytes::Swap32(value);
}

uint32_t ParseNetworkAddress(const std::string& text) {
    uint32_t address = 0;
    if (ParseIpAddress(text.c_str(), &address) == 0) return 0xFFFFFFFFu;
    return SwapBytes32(address);
}

}  // namespace Tav::Ng::Messaging
