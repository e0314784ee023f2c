// The TCP engine's frame reader: every framing cut at every byte gives the
// same frames as the stream in one read; codes it does not know, oversized
// and identification frames; the frames the writer builds.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/connections/tcp/AsyncTcp64Frames.h"

namespace {

using Tav::Ng::Connections::CAsyncTcp64FrameReader;
namespace Frames = Tav::Ng::Connections::Frames;

std::string Bytes(std::initializer_list<int> values) {
    std::string out;
    for (int v : values) out.push_back(static_cast<char>(v));
    return out;
}

std::string Be32(uint32_t value) {
    return Bytes({int(value >> 24), int((value >> 16) & 0xFF), int((value >> 8) & 0xFF), int(value & 0xFF)});
}

class Recorder final : public CAsyncTcp64FrameReader::ISink {
public:
    explicit Recorder(uint32_t mode, uint32_t maxPayload = Frames::kMaxPayload)
        : m_mode(mode), m_maxPayload(maxPayload) {}
    uint32_t GetMode() override { return m_mode; }
    uint32_t GetMaxPayload() override { return m_maxPayload; }
    void OnModeDetected(uint32_t mode) override {
        m_mode = mode;
        log.push_back("mode " + std::to_string(mode));
    }
    void OnControl(uint8_t code) override { log.push_back("control " + std::to_string(code)); }
    void OnPayload(uint8_t code, const uint8_t* data, uint32_t length) override {
        log.push_back("payload " + std::to_string(code) + " " +
                      std::string(reinterpret_cast<const char*>(data), length));
    }
    void OnBadFrame(uint8_t code, uint32_t length) override {
        log.push_back("bad " + std::to_string(code) + " " + std::to_string(length));
    }
    std::vector<std::string> log;

private:
    uint32_t m_mode;
    uint32_t m_maxPayload;
};

// Feeds the stream in two reads cut at `cut` (or whole for npos).
std::vector<std::string> Read(uint32_t mode, const std::string& stream, size_t cut = std::string::npos,
                              uint32_t maxPayload = Frames::kMaxPayload) {
    CAsyncTcp64FrameReader reader;
    Recorder sink(mode, maxPayload);
    const auto* data = reinterpret_cast<const uint8_t*>(stream.data());
    if (cut == std::string::npos || cut >= stream.size()) {
        if (!reader.Consume(data, stream.size(), sink)) sink.log.push_back("end");
    } else if (!reader.Consume(data, cut, sink) || !reader.Consume(data + cut, stream.size() - cut, sink)) {
        sink.log.push_back("end");
    }
    return sink.log;
}

struct Case {
    const char* name;
    uint32_t mode;
    std::string stream;
    std::vector<std::string> expected;
    uint32_t maxPayload = Frames::kMaxPayload;  // the connection's own limit
};

std::vector<Case> Cases() {
    const std::string big(5000, 'b');
    return {
        {"type 1 data", 1, Be32(3) + Bytes({3}) + "abc", {"payload 3 abc"}},
        {"type 1 controls",
         1,
         Be32(0) + Bytes({1}) + Be32(0) + Bytes({2}) + Be32(0) + Bytes({4}) + Be32(0) + Bytes({5}),
         {"control 1", "control 2", "control 4", "control 5"}},
        {"type 1 empty data", 1, Be32(0) + Bytes({3}) + Be32(1) + Bytes({3}) + "x", {"payload 3 ", "payload 3 x"}},
        {"type 1 identification",
         1,
         Be32(2) + Bytes({6}) + "id" + Be32(2) + Bytes({7}) + "re",
         {"payload 6 id", "payload 7 re"}},
        {"type 1 heap payload", 1, Be32(5000) + Bytes({3}) + big, {"payload 3 " + big}},
        {"type 1 unknown codes without payload",
         1,
         Be32(0) + Bytes({8}) + Be32(0) + Bytes({0}) + Be32(1) + Bytes({3}) + "z",
         {"control 8", "control 0", "payload 3 z"}},
        {"type 1 unknown code with payload",
         1,
         Be32(4) + Bytes({9}) + "junk" + Be32(1) + Bytes({3}) + "z",
         {"bad 9 4", "end"}},
        {"type 1 ping with payload", 1, Be32(2) + Bytes({1}) + "pp", {"bad 1 2", "end"}},
        {"type 1 oversized",
         1,
         Be32(Frames::kMaxPayload + 1) + Bytes({3}) + "abc",
         {"bad 3 " + std::to_string(Frames::kMaxPayload + 1), "end"}},
        {"type 2 messages", 2, Be32(2) + "hi" + Be32(3) + "you", {"payload 3 hi", "payload 3 you"}},
        {"type 2 zero length reads a code", 2, Be32(0) + Bytes({1}) + Be32(1) + "k", {"control 1", "payload 3 k"}},
        {"type 2 oversized",
         2,
         Be32(Frames::kMaxPayload + 1) + "abc",
         {"bad 3 " + std::to_string(Frames::kMaxPayload + 1), "end"}},
        {"detect type 1", 0, Be32(0) + Bytes({1}) + Be32(1) + Bytes({3}) + "a", {"mode 1", "control 1", "payload 3 a"}},
        {"detect type 2", 0, Be32(5) + "hello" + Be32(0) + Bytes({2}), {"mode 2", "payload 3 hello", "control 2"}},
        {"type 1 at the connection's limit", 1, Be32(3) + Bytes({3}) + "abc", {"payload 3 abc"}, 3},
        {"type 1 above the connection's limit", 1, Be32(4) + Bytes({3}) + "abcd", {"bad 3 4", "end"}, 3},
        {"type 1 identification above the limit", 1, Be32(4) + Bytes({6}) + "abcd", {"bad 6 4", "end"}, 3},
        {"type 2 above the connection's limit", 2, Be32(4) + "abcd", {"bad 3 4", "end"}, 3},
    };
}

TEST(Tcp64FrameReader, EveryFramingCutAtEveryByteGivesTheSameFrames) {
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Read(c.mode, c.stream, std::string::npos, c.maxPayload), c.expected);
        for (size_t cut = 1; cut < c.stream.size(); ++cut) {
            SCOPED_TRACE(cut);
            ASSERT_EQ(Read(c.mode, c.stream, cut, c.maxPayload), c.expected);
        }
    }
}

TEST(Tcp64FrameReader, LargestPayloadIsAcceptedOneMoreIsRefused) {
    CAsyncTcp64FrameReader reader;
    Recorder sink(1);
    const std::string header = Be32(Frames::kMaxPayload) + Bytes({3});
    EXPECT_TRUE(reader.Consume(reinterpret_cast<const uint8_t*>(header.data()), header.size(), sink));
    EXPECT_TRUE(sink.log.empty());
    EXPECT_TRUE(reader.IsInsideFrame());
    reader.Reset();
    EXPECT_FALSE(reader.IsInsideFrame());
}

TEST(Tcp64FrameReader, AfterABadFrameTheReaderStartsAfresh) {
    CAsyncTcp64FrameReader reader;
    Recorder sink(1);
    const std::string bad = Be32(3) + Bytes({42}) + "xyz";
    EXPECT_FALSE(reader.Consume(reinterpret_cast<const uint8_t*>(bad.data()), bad.size(), sink));
    const std::string good = Be32(2) + Bytes({3}) + "ok";
    EXPECT_TRUE(reader.Consume(reinterpret_cast<const uint8_t*>(good.data()), good.size(), sink));
    EXPECT_EQ(sink.log, (std::vector<std::string>{"bad 42 3", "payload 3 ok"}));
}

TEST(Tcp64Frames, WriterBuildsEachTypesFrame) {
    EXPECT_EQ(Frames::BuildFrame(1, 3, "abc", 3), (std::vector<uint8_t>{0, 0, 0, 3, 3, 'a', 'b', 'c'}));
    EXPECT_EQ(Frames::BuildFrame(1, 1, nullptr, 0), (std::vector<uint8_t>{0, 0, 0, 0, 1}));
    EXPECT_EQ(Frames::BuildFrame(2, 3, "abc", 3), (std::vector<uint8_t>{0, 0, 0, 3, 'a', 'b', 'c'}));
    EXPECT_EQ(Frames::BuildFrame(3, 3, "abc", 3), (std::vector<uint8_t>{'a', 'b', 'c'}));
}

}  // namespace
