// ZL1: every message type through the encoder and the stream reader, the
// stream cut at every byte; and what the reader refuses.
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <string>
#include <vector>

#include "zup/Records.h"
#include "zup/Zl1.h"

using namespace Zup;
using namespace Zup::Zl1;

namespace {

struct Case {
    const char* name;
    TMessage message;
    std::vector<uint8_t> body;  // the record body on the wire
};

TMessage With(uint8_t type, uint16_t channel, uint32_t value = 0) { return Make(type, channel, value); }

std::vector<Case> Cases() {
    std::vector<Case> cases;
    TMessage hello = With(typeHello, 0);
    hello.m_major = 4;
    hello.m_minor = 1;
    hello.m_build = 462;
    hello.m_product = "Talmo";
    hello.m_service = "svc";
    cases.push_back({"hello", hello, {1,    0, 0,   'Z', 'L', '1', 0,   4, 0,   1,   0x01,
                                      0xCE, 5, 'T', 'a', 'l', 'm', 'o', 3, 's', 'v', 'c'}});
    cases.push_back({"welcome", With(typeWelcome, 0), {2, 0, 0, 'Z', 'L', '1'}});
    cases.push_back({"ping", With(typePing, 0, 0x01020304), {3, 0, 0, 1, 2, 3, 4}});
    cases.push_back({"pong", With(typePong, 0, 7), {4, 0, 0, 0, 0, 0, 7}});
    TMessage cs = With(typeOpen, 1);
    cs.m_kind = kindConnectionServer;
    cases.push_back({"open cs, proxy chooses", cs, {5, 0, 1, 1, 0}});
    cs.m_text = "cs1";
    cases.push_back({"open cs to a server", cs, {5, 0, 1, 1, 3, 'c', 's', '1'}});
    TMessage rtp = With(typeOpen, 0x0203);
    rtp.m_kind = kindRtp;
    inet_pton(AF_INET, "10.1.2.3", &rtp.m_address);
    rtp.m_port = 4000;
    rtp.m_payloadType = 8;
    rtp.m_timestampStep = 160;
    rtp.m_payloadSize = 160;
    cases.push_back({"open rtp", rtp, {5, 2, 3, 2, 10, 1, 2, 3, 0x0F, 0xA0, 8, 0, 160, 0, 160}});
    TMessage tcp = With(typeOpen, 5);
    tcp.m_kind = kindTcp;
    tcp.m_text = "web";
    cases.push_back({"open tcp", tcp, {5, 0, 5, 3, 3, 'w', 'e', 'b'}});
    cases.push_back({"open ok", With(typeOpenOk, 1), {6, 0, 1}});
    TMessage fail = With(typeOpenFail, 1, 30);
    fail.m_text = "busy";
    cases.push_back({"open fail", fail, {7, 0, 1, 0, 0, 0, 30, 0, 4, 'b', 'u', 's', 'y'}});
    const uint8_t bytes[] = {0xAA, 0, 0xBB};
    cases.push_back({"data", MakeData(1, bytes, sizeof bytes), {8, 0, 1, 0xAA, 0, 0xBB}});
    cases.push_back({"empty data", MakeData(9, nullptr, 0), {8, 0, 9}});
    cases.push_back({"close", With(typeClose, 3, 2), {9, 0, 3, 0, 0, 0, 2}});
    cases.push_back({"stop the link", With(typeStopRequest, 0, 1), {10, 0, 0, 0, 0, 0, 1}});
    cases.push_back({"stop a channel", With(typeStopRequest, 4, 9), {10, 0, 4, 0, 0, 0, 9}});
    cases.push_back({"wan", With(typeWan, 0, 2), {11, 0, 0, 0, 0, 0, 2}});
    return cases;
}

}  // namespace

TEST(Zl1Codec, EachMessageEncodesToItsBytesAndBack) {
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> encoded;
        ASSERT_TRUE(Encode(c.message, encoded));
        EXPECT_EQ(encoded, c.body);
        TMessage decoded;
        ASSERT_TRUE(Decode(c.body.data(), c.body.size(), decoded));
        EXPECT_EQ(decoded, c.message);
    }
}

TEST(Zl1Codec, StreamCutAtEveryByteGivesTheSameMessages) {
    const std::vector<Case> cases = Cases();
    std::vector<uint8_t> stream;
    // An engine ping and pong between messages are skipped by the reader.
    CKeepAliveRecords::Append(stream, CKeepAliveRecords::ctrlPing, nullptr, 0);
    for (const Case& c : cases) {
        ASSERT_TRUE(AppendRecord(c.message, stream));
        CKeepAliveRecords::Append(stream, CKeepAliveRecords::ctrlPong, nullptr, 0);
    }
    for (size_t cut = 0; cut <= stream.size(); ++cut) {
        for (size_t second = cut; second <= stream.size(); second += std::max<size_t>(1, stream.size() / 7)) {
            CFrameReader reader;
            std::vector<TMessage> got;
            ASSERT_TRUE(reader.Feed(stream.data(), cut, got));
            ASSERT_TRUE(reader.Feed(stream.data() + cut, second - cut, got));
            ASSERT_TRUE(reader.Feed(stream.data() + second, stream.size() - second, got));
            ASSERT_EQ(got.size(), cases.size()) << "cut at " << cut << " and " << second;
            for (size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(got[i], cases[i].message) << cases[i].name;
            EXPECT_EQ(reader.Pending(), 0u);
        }
    }
    // One byte at a time.
    CFrameReader reader;
    std::vector<TMessage> got;
    for (const uint8_t byte : stream) ASSERT_TRUE(reader.Feed(&byte, 1, got));
    EXPECT_EQ(got.size(), cases.size());
}

TEST(Zl1Codec, MalformedMessagesAreRefused) {
    const struct {
        const char* name;
        std::vector<uint8_t> body;
    } bad[] = {
        {"empty", {}},
        {"no channel", {2, 0}},
        {"unknown type", {99, 0, 0}},
        {"type zero", {0, 0, 0}},
        {"welcome with a bad magic", {2, 0, 0, 'Z', 'L', '2'}},
        {"welcome with bytes after it", {2, 0, 0, 'Z', 'L', '1', 0}},
        {"link message on a channel", {3, 0, 1, 0, 0, 0, 1}},
        {"channel message on channel 0", {8, 0, 0, 1, 2}},
        {"open of an unknown kind", {5, 0, 1, 9, 0}},
        {"open rtp cut short", {5, 0, 1, 2, 127, 0, 0, 1, 0x0F}},
        {"text longer than the body", {5, 0, 1, 1, 9, 'a'}},
        {"open fail without its text", {7, 0, 1, 0, 0, 0, 1, 0, 5, 'a'}},
        {"close without a code", {9, 0, 1, 0, 0}},
        {"hello cut in its version", {1, 0, 0, 'Z', 'L', '1', 0, 4}},
    };
    for (const auto& b : bad) {
        SCOPED_TRACE(b.name);
        TMessage message;
        EXPECT_FALSE(Decode(b.body.data(), b.body.size(), message));
        // In a stream, the reader stops at it and reads nothing after it.
        std::vector<uint8_t> stream;
        CKeepAliveRecords::Append(stream, CKeepAliveRecords::ctrlData, b.body.data(), b.body.size());
        ASSERT_TRUE(AppendRecord(With(typeWelcome, 0), stream));
        CFrameReader reader;
        std::vector<TMessage> got;
        EXPECT_FALSE(reader.Feed(stream.data(), stream.size(), got));
        EXPECT_TRUE(got.empty());
        EXPECT_FALSE(reader.Feed(stream.data(), stream.size(), got));
    }
}

TEST(Zl1Codec, OversizedRecordEndsTheStreamBeforeItsBody) {
    // A header that announces one byte more than a message may have: refused
    // at once, without waiting for (or keeping) the body.
    std::vector<uint8_t> stream;
    ASSERT_TRUE(AppendRecord(With(typeWelcome, 0), stream));
    const uint32_t announced = kMaxMessage + 1;
    const uint8_t header[] = {static_cast<uint8_t>(announced >> 24), static_cast<uint8_t>(announced >> 16),
                              static_cast<uint8_t>(announced >> 8), static_cast<uint8_t>(announced),
                              CKeepAliveRecords::ctrlData};
    stream.insert(stream.end(), header, header + sizeof header);
    CFrameReader reader;
    std::vector<TMessage> got;
    EXPECT_FALSE(reader.Feed(stream.data(), stream.size(), got));
    ASSERT_EQ(got.size(), 1u);  // the message before it still counts
    EXPECT_EQ(got[0].m_type, typeWelcome);
    EXPECT_EQ(reader.Pending(), 0u);

    // The largest allowed message passes; the encoder refuses one byte more.
    TMessage largest = MakeData(1, nullptr, 0);
    largest.m_body.assign(kMaxMessage - 3, 0x5A);
    std::vector<uint8_t> body;
    EXPECT_TRUE(Encode(largest, body));
    largest.m_body.push_back(0);
    EXPECT_FALSE(Encode(largest, body));
}

TEST(Zl1Codec, RtpBodyCarriesSequenceTimestampAndPayload) {
    const uint8_t payload[] = {1, 2, 3};
    std::vector<uint8_t> body;
    EncodeRtp(0xFFFF, 0x80000000u, payload, sizeof payload, body);
    EXPECT_EQ(body, (std::vector<uint8_t>{0xFF, 0xFF, 0x80, 0, 0, 0, 1, 2, 3}));
    uint16_t sequence = 0;
    uint32_t timestamp = 0;
    const uint8_t* at = nullptr;
    size_t length = 0;
    ASSERT_TRUE(DecodeRtp(body, sequence, timestamp, at, length));
    EXPECT_EQ(sequence, 0xFFFF);
    EXPECT_EQ(timestamp, 0x80000000u);
    EXPECT_EQ(std::vector<uint8_t>(at, at + length), std::vector<uint8_t>(payload, payload + 3));
    EXPECT_FALSE(DecodeRtp(std::vector<uint8_t>(5, 0), sequence, timestamp, at, length));
}
