// The bandwidth test's configuration line, payload lines and figures.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>

#include "settings/BandwidthProtocol.h"

namespace bw = settings::bandwidth;

namespace {

constexpr const char* kRequired =
    "VERSION=2;UPLOADCOUNT=10;DOWNLOADCOUNT=20;MESSAGESIZE=1000;BURSTCOUNT=5;MINOUTSTANDING=3";

struct TLineCase {
    const char* name;
    std::string line;
    bool valid;
    bw::TConfig expected;
};

bw::TConfig Required() {
    bw::TConfig config;
    config.version = 2;
    config.uploadCount = 10;
    config.downloadCount = 20;
    config.messageSize = 1000;
    config.burstCount = 5;
    config.minOutstanding = 3;
    return config;
}

template <typename F>
bw::TConfig RequiredWith(F change) {
    bw::TConfig config = Required();
    change(config);
    return config;
}

void ExpectSame(const bw::TConfig& a, const bw::TConfig& b, const char* name) {
    const int32_t left[] = {a.version,     a.connectionCount, a.uploadCount,    a.downloadCount,
                            a.messageSize, a.burstCount,      a.minOutstanding, a.qUpload,
                            a.qDownload,   a.qDelay,          a.qLoss};
    const int32_t right[] = {b.version,     b.connectionCount, b.uploadCount,    b.downloadCount,
                             b.messageSize, b.burstCount,      b.minOutstanding, b.qUpload,
                             b.qDownload,   b.qDelay,          b.qLoss};
    for (size_t i = 0; i < std::size(left); ++i) EXPECT_EQ(left[i], right[i]) << name << ", value " << i;
}

}  // namespace

TEST(BandwidthProtocol, ConfigurationLines) {
    const std::string required = kRequired;
    const TLineCase cases[] = {
        {"the six required keys", required, true, Required()},
        {"all keys", required + ";CONNECTIONCOUNT=3;Q UPLOAD=128;Q DOWNLOAD=256;Q DELAY=150;Q LOSS=5", true,
         RequiredWith([](bw::TConfig& c) {
             c.connectionCount = 3;
             c.qUpload = 128;
             c.qDownload = 256;
             c.qDelay = 150;
             c.qLoss = 5;
         })},
        {"keys in lower case",
         "version=2;uploadcount=10;downloadcount=20;messagesize=1000;burstcount=5;"
         "minoutstanding=3;q loss=7",
         true, RequiredWith([](bw::TConfig& c) { c.qLoss = 7; })},
        {"version 1", required + ";VERSION=1", false, RequiredWith([](bw::TConfig& c) { c.version = 1; })},
        {"no burst count", "VERSION=2;UPLOADCOUNT=10;DOWNLOADCOUNT=20;MESSAGESIZE=1000;MINOUTSTANDING=3", false,
         RequiredWith([](bw::TConfig& c) { c.burstCount = -1; })},
        {"message size 10", required + ";MESSAGESIZE=10", false,
         RequiredWith([](bw::TConfig& c) { c.messageSize = 10; })},
        {"message size 11", required + ";MESSAGESIZE=11", true,
         RequiredWith([](bw::TConfig& c) { c.messageSize = 11; })},
        {"digits up to the first other character", required + ";MESSAGESIZE=1000xyz", true, Required()},
        {"no digits read 0", required + ";MESSAGESIZE=abc", false,
         RequiredWith([](bw::TConfig& c) { c.messageSize = 0; })},
        {"white space and a sign", required + ";Q DELAY=  -42;Q LOSS=+9", true, RequiredWith([](bw::TConfig& c) {
             c.qDelay = -42;
             c.qLoss = 9;
         })},
        {"the last item of a key wins", required + ";UPLOADCOUNT=50;UPLOADCOUNT=80", true,
         RequiredWith([](bw::TConfig& c) { c.uploadCount = 80; })},
        {"trailing and empty items", required + ";;", true, Required()},
        {"a space before the key", required + "; UPLOADCOUNT=50;Q  LOSS=3;QLOSS=4", true, Required()},
        {"unknown items", required + ";COLOUR=blue;=5", true, Required()},
        {"an empty line", "", false, bw::TConfig{}},
        {"minimum outstanding 2", required + ";MINOUTSTANDING=2", false,
         RequiredWith([](bw::TConfig& c) { c.minOutstanding = 2; })},
        {"no download", required + ";DOWNLOADCOUNT=0", false,
         RequiredWith([](bw::TConfig& c) { c.downloadCount = 0; })},
        // What a server asks for is bounded.
        {"a huge message size", required + ";MESSAGESIZE=2147483647", true,
         RequiredWith([](bw::TConfig& c) { c.messageSize = bw::kMaxMessageSize; })},
        {"a value beyond 32 bits", required + ";MESSAGESIZE=99999999999999999999", true,
         RequiredWith([](bw::TConfig& c) { c.messageSize = bw::kMaxMessageSize; })},
        {"huge counts",
         required + ";UPLOADCOUNT=2000000000;DOWNLOADCOUNT=2000000000;BURSTCOUNT=2000000000;"
                    "MINOUTSTANDING=2000000000",
         true, RequiredWith([](bw::TConfig& c) {
             c.uploadCount = c.downloadCount = c.burstCount = c.minOutstanding = bw::kMaxMessageCount;
         })},
        {"many connections", required + ";CONNECTIONCOUNT=100000", true,
         RequiredWith([](bw::TConfig& c) { c.connectionCount = bw::kMaxConnections; })},
    };
    for (const TLineCase& c : cases) {
        bw::TConfig config;
        bw::ParseConfigLine(c.line, config);
        ExpectSame(config, c.expected, c.name);
        EXPECT_EQ(bw::IsConfigValid(config), c.valid) << c.name;
    }
}

TEST(BandwidthProtocol, PayloadLines) {
    EXPECT_EQ(bw::LineOfPayload("ack\0", 4), "ack");
    EXPECT_EQ(bw::LineOfPayload("ack", 3), "");
    EXPECT_EQ(bw::LineOfPayload("data\0garbage\0", 13), "data");
    EXPECT_EQ(bw::LineOfPayload("", 0), "");
    EXPECT_EQ(bw::LineOfPayload(nullptr, 0), "");
    for (const char* line : {"ack", "ACK", "Ack"}) EXPECT_TRUE(bw::IsAckLine(line)) << line;
    for (const char* line : {"data", "DATA", "Data"}) EXPECT_TRUE(bw::IsDataLine(line)) << line;
    EXPECT_FALSE(bw::IsAckLine("acks"));
    EXPECT_FALSE(bw::IsDataLine("ack"));

    const std::vector<char> line = bw::MakeLinePayload("VERSION=2");
    EXPECT_EQ(std::string(line.begin(), line.end()), std::string("VERSION=2\0", 10));
    EXPECT_EQ(bw::ClientIdLine(18446744073709551615ull), "clientid=18446744073709551615");
    EXPECT_EQ(bw::VersionLine(), "VERSION=2");

    const std::vector<char> data = bw::MakeDataPayload(1000);
    ASSERT_EQ(data.size(), 1000u);
    EXPECT_EQ(bw::LineOfPayload(data.data(), 1000), "data");
}

TEST(BandwidthProtocol, PercentagesAndRates) {
    struct {
        int32_t count, total, percent;
    } const percentages[] = {{1, 3, 33}, {2, 3, 66}, {3, 3, 100}, {1, 200, 0}, {2, 200, 1}, {0, 5, 0}, {1, 0, 0}};
    for (const auto& p : percentages)
        EXPECT_EQ(bw::Percentage(p.count, p.total), p.percent) << p.count << " of " << p.total;

    struct {
        int32_t count, size;
        uint32_t ms;
        int32_t rate;
    } const rates[] = {
        {100, 1000, 1000, 100000},
        {3, 1000, 7, 428571},
        {1, 11, 3, 3666},
        // No division by zero: a phase that took no time has no rate.
        {10, 1000, 0, bw::kNoRate},
        // The byte total does not wrap at 32 bits.
        {1000000, 1 << 20, 1000000, 1048576000},
        {1000000, 1 << 20, 1000, std::numeric_limits<int32_t>::max()},
    };
    for (const auto& r : rates)
        EXPECT_EQ(bw::RateBytesPerSecond(r.count, r.size, r.ms), r.rate) << r.count << "x" << r.size << "/" << r.ms;
}
