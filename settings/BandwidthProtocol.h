#pragma once
// The bandwidth test's line protocol: the server's configuration line, the
// lines the client sends, the line a received payload holds, and the
// progress figures (percentages and rates) of a run.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace settings::bandwidth {

// The server's values for one run, as read from its configuration line.
struct TConfig {
    int32_t version = -1;
    int32_t connectionCount = 1;
    int32_t uploadCount = -1;
    int32_t downloadCount = -1;
    int32_t messageSize = -1;
    int32_t burstCount = -1;
    int32_t minOutstanding = -1;
    int32_t qUpload = -1;
    int32_t qDownload = -1;
    int32_t qDelay = -1;
    int32_t qLoss = -1;
};

// Upper bounds on what a server may ask for; larger values are lowered to
// them, so that a hostile or broken server can't make the client allocate,
// send or connect without limit.
inline constexpr int32_t kMaxMessageSize = 1 << 20;
inline constexpr int32_t kMaxMessageCount = 1000000;
inline constexpr int32_t kMaxConnections = 16;

// The rate given when a phase's elapsed time is 0 ms: no rate can be told.
inline constexpr int32_t kNoRate = -1;

// Reads a configuration line into `config`: items separated by ";", each
// matched by its key's prefix without regard to case, the last of a key
// winning; items that match no key are ignored. Values beyond the bounds
// above are lowered to them.
void ParseConfigLine(std::string_view line, TConfig& config);
// True when the server's values allow a run.
bool IsConfigValid(const TConfig& config);

// The line a received payload holds: its text up to its first NUL; empty
// when it holds no NUL.
std::string LineOfPayload(const void* data, uint32_t length);
// A line as sent: its text and one NUL.
std::vector<char> MakeLinePayload(std::string_view text);
// A data message of `size` bytes: "data", a NUL and zero bytes.
std::vector<char> MakeDataPayload(int32_t size);
std::string ClientIdLine(uint64_t clientId);
std::string VersionLine();
bool IsAckLine(std::string_view line);
bool IsDataLine(std::string_view line);

// `count` of `total` in whole percent, truncated.
int32_t Percentage(int32_t count, int32_t total);
// Bytes per second for `count` messages of `messageSize` bytes in
// `elapsedMs`, truncated; the byte total is counted in 64 bits and the rate
// saturates at the largest 32-bit value. kNoRate when `elapsedMs` is 0.
int32_t RateBytesPerSecond(int32_t count, int32_t messageSize, uint32_t elapsedMs);

}  // namespace settings::bandwidth
