#include "settings/BandwidthProtocol.h"

#include <algorithm>
#include <cctype>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <limits>

#include "platform/text/Case.h"

namespace settings::bandwidth {

namespace {

struct TKey {
    const char* text;
    int32_t TConfig::*value;
};

constexpr TKey kKeys[] = {
    {"VERSION=", &TConfig::version},
    {"CONNECTIONCOUNT=", &TConfig::connectionCount},
    {"UPLOADCOUNT=", &TConfig::uploadCount},
    {"DOWNLOADCOUNT=", &TConfig::downloadCount},
    {"MESSAGESIZE=", &TConfig::messageSize},
    {"BURSTCOUNT=", &TConfig::burstCount},
    {"MINOUTSTANDING=", &TConfig::minOutstanding},
    {"Q UPLOAD=", &TConfig::qUpload},
    {"Q DOWNLOAD=", &TConfig::qDownload},
    {"Q DELAY=", &TConfig::qDelay},
    {"Q LOSS=", &TConfig::qLoss},
};

// Leading white space, an optional sign, then digits up to the first other
// character; no digits give 0. Saturates at the 32-bit bounds.
int32_t ReadInteger(std::string_view text) {
    size_t at = 0;
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
    int64_t value = 0;
    for (; at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])); ++at)
        value = std::min<int64_t>(value * 10 + (text[at] - '0'), int64_t{1} << 32);
    value = negative ? -value : value;
    return static_cast<int32_t>(
        std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

void ParseItem(std::string_view item, TConfig& config) {
    for (const TKey& key : kKeys) {
        const size_t length = std::strlen(key.text);
        if (item.size() >= length && platform::text::EqualsNoCase(item.substr(0, length), key.text)) {
            config.*key.value = ReadInteger(item.substr(length));
            return;
        }
    }
}

void ClampConfig(TConfig& config) {
    config.messageSize = std::min(config.messageSize, kMaxMessageSize);
    config.uploadCount = std::min(config.uploadCount, kMaxMessageCount);
    config.downloadCount = std::min(config.downloadCount, kMaxMessageCount);
    config.burstCount = std::min(config.burstCount, kMaxMessageCount);
    config.minOutstanding = std::min(config.minOutstanding, kMaxMessageCount);
    config.connectionCount = std::min(config.connectionCount, kMaxConnections);
}

}  // namespace

void ParseConfigLine(std::string_view line, TConfig& config) {
    while (true) {
        const size_t end = line.find(';');
        ParseItem(line.substr(0, end), config);
        if (end == std::string_view::npos) break;
        line.remove_prefix(end + 1);
    }
    ClampConfig(config);
}

bool IsConfigValid(const TConfig& config) {
    return config.version >= 2 && config.uploadCount >= 1 && config.downloadCount >= 1 && config.messageSize > 10 &&
           config.burstCount > 2 && config.minOutstanding > 2;
}

std::string LineOfPayload(const void* data, uint32_t length) {
    const char* text = static_cast<const char*>(data);
    if (text == nullptr) return {};
    const void* nul = std::memchr(text, 0, length);
    return nul == nullptr ? std::string() : std::string(text, static_cast<const char*>(nul));
}

std::vector<char> MakeLinePayload(std::string_view text) {
    std::vector<char> payload(text.begin(), text.end());
    payload.push_back('\0');
    return payload;
}

std::vector<char> MakeDataPayload(int32_t size) {
    std::vector<char> payload(static_cast<size_t>(std::max(size, 5)), '\0');
    std::memcpy(payload.data(), "data", 4);
    return payload;
}

std::string ClientIdLine(uint64_t clientId) {
    char line[48];
    std::snprintf(line, sizeof line, "clientid=%" PRIu64, clientId);
    return line;
}

std::string VersionLine() { return "VERSION=2"; }

bool IsAckLine(std::string_view line) { return platform::text::EqualsNoCase(line, "ack"); }

bool IsDataLine(std::string_view line) { return platform::text::EqualsNoCase(line, "data"); }

int32_t Percentage(int32_t count, int32_t total) {
    if (total <= 0) return 0;
    return static_cast<int32_t>(static_cast<double>(count) / total * 100.0);
}

int32_t RateBytesPerSecond(int32_t count, int32_t messageSize, uint32_t elapsedMs) {
    if (elapsedMs == 0) return kNoRate;
    const int64_t bytes = static_cast<int64_t>(count) * messageSize;
    const double rate = static_cast<double>(bytes) / elapsedMs * 1000.0;
    return rate >= std::numeric_limits<int32_t>::max() ? std::numeric_limits<int32_t>::max()
                                                       : static_cast<int32_t>(rate);
}

}  // namespace settings::bandwidth
