// Media payloads: the sender encrypts each payload in stream mode with its
// RTP time stamp as offset; the receiver decrypts it at the same key-stream
// position, for every codec's frame size, with loss, late joining and
// sequence wrap.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "crypto_test_support.h"
#include "protocol/crypto/SignalingEncryption.h"

namespace crypto_test {
namespace {

using Blob = CVoipSignalingTypes::IECryptoKeyV1;

struct Codec {
    const char* name;
    uint32_t bytes;    // L: payload bytes of one packet
    uint32_t samples;  // P: time-stamp step of one packet
};

const Codec kCodecs[] = {
    {"G.711", 160, 160},
    {"G.726 32 kbit/s", 80, 160},
    {"G.726 16 kbit/s", 40, 160},
    {"G.729 Annex A", 20, 160},
    {"iLBC 20 ms", 38, 160},
    {"iLBC 30 ms", 50, 240},
    {"Speex narrow band", 38, 160},
    {"Speex wide band", 70, 320},
    {"IMA ADPCM", 84, 160},
    {"raw PCM 8000 Hz", 320, 160},
    {"raw PCM 16000 Hz", 640, 320},
    {"raw PCM 22050 Hz", 882, 441},
};

// The key-stream position the sender's stream mode uses for packet k of a
// stream whose time stamps start at 0: k x L when L >= P, else the first
// multiple of L at or above k x P.
uint64_t SenderPosition(const Codec& c, uint64_t k) {
    if (c.bytes >= c.samples) return k * c.bytes;
    return (k * c.samples + c.bytes - 1) / c.bytes * c.bytes;
}

// The client receives what one of its calls (same session key) sends.
class RtpTest : public KeyedTest {
protected:
    static Bytes Payload(const Codec& c, uint64_t k) {
        Bytes b(c.bytes);
        for (size_t n = 0; n < b.size(); ++n) b[n] = static_cast<uint8_t>(k * 31 + n);
        return b;
    }

    CSignalingEncryption& m_receiver = m_client;
    CSignalingEncryption& m_sender = m_call;
};

TEST_F(RtpTest, SenderStreamModePositionsForEveryCodec) {
    for (const Codec& c : kCodecs) {
        m_sender.ResetStreams();
        for (uint64_t k = 0; k < 40; ++k) {
            const Bytes plain = Payload(c, k);
            Bytes data = plain;
            ASSERT_TRUE(m_sender.Encrypt(data.data(), c.bytes, false, static_cast<uint32_t>(k * c.samples)));
            const uint64_t at = SenderPosition(c, k);
            ASSERT_LE(at + c.bytes, m_stream.size());
            for (size_t n = 0; n < c.bytes; ++n)
                ASSERT_EQ(data[n] ^ plain[n], m_stream[at + n]) << c.name << " packet " << k << " byte " << n;
        }
    }
}

struct Scenario {
    const char* what;
    uint16_t firstSequence;
    std::set<uint64_t> lost;  // packets that never arrive
    uint64_t count = 60;
};

const Scenario kScenarios[] = {
    {"every packet", 1000, {}},
    {"losses", 7, {1, 5, 6, 7, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 58}},
    {"sequence wrap", 65530, {}},
    {"sequence wrap with losses across it", 65530, {4, 5, 6, 7}},
    {"joined late", 300, {0, 1, 2, 3, 4}},
    {"joined late across the wrap", 65533, {0, 1, 2, 3, 4, 9}},
};

TEST_F(RtpTest, ReceiverDecryptsEveryPayloadWhereTheSenderEncryptedIt) {
    for (const Codec& c : kCodecs) {
        for (const Scenario& s : kScenarios) {
            m_sender.ResetStreams();
            m_receiver.ResetStreams();
            bool first = true;
            for (uint64_t k = 0; k < s.count; ++k) {
                const Bytes plain = Payload(c, k);
                Bytes data = plain;
                const uint32_t timestamp = static_cast<uint32_t>(k * c.samples);
                ASSERT_TRUE(m_sender.Encrypt(data.data(), c.bytes, false, timestamp));
                if (s.lost.count(k)) continue;
                const uint16_t sequence = static_cast<uint16_t>(s.firstSequence + k);
                const Bytes sent = data;
                const bool decrypted = m_receiver.DecryptRtpPayload(data.data(), c.bytes, sequence, timestamp);
                if (first && timestamp != 0) {
                    // A stream joined late: the first packet only shows where it stands.
                    EXPECT_FALSE(decrypted) << c.name << ", " << s.what;
                    EXPECT_EQ(data, sent);
                } else {
                    EXPECT_TRUE(decrypted) << c.name << ", " << s.what << ", packet " << k;
                    EXPECT_EQ(data, plain) << c.name << ", " << s.what << ", packet " << k;
                }
                first = false;
            }
        }
    }
}

TEST_F(RtpTest, FirstPacketsOfTheStream) {
    const Codec g711 = kCodecs[0];
    const Codec g729 = kCodecs[3];
    struct Case {
        Codec codec;
        uint32_t firstTimestamp, secondTimestamp;
        uint64_t secondPosition;
    } cases[] = {
        {g711, 0, 160, 160},
        {g711, 800, 960, 6 * 160},  // joined at packet 5: packet 6 at 6 x L
        {g729, 800, 960, 960},      // 20-byte payloads: the first multiple of 20 at or above 960
        {g729, 0, 160, 160},
    };
    for (const Case& c : cases) {
        m_receiver.ResetStreams();
        Bytes first(c.codec.bytes, 0);
        EXPECT_EQ(m_receiver.DecryptRtpPayload(first.data(), c.codec.bytes, 100, c.firstTimestamp),
                  c.firstTimestamp == 0);
        if (c.firstTimestamp == 0) {
            EXPECT_EQ(ToHex(first), ToHex(m_stream.data(), c.codec.bytes));
        }
        Bytes second(c.codec.bytes, 0);
        ASSERT_TRUE(m_receiver.DecryptRtpPayload(second.data(), c.codec.bytes, 101, c.secondTimestamp));
        EXPECT_EQ(ToHex(second), ToHex(m_stream.data() + c.secondPosition, c.codec.bytes)) << c.codec.name;
    }
}

TEST_F(RtpTest, SequenceWrapSkipsTheLostPackets) {
    m_receiver.ResetStreams();
    Bytes data(160, 0);
    ASSERT_TRUE(m_receiver.DecryptRtpPayload(data.data(), 160, 65534, 0));
    ASSERT_TRUE(m_receiver.DecryptRtpPayload(data.data(), 160, 65535, 160));
    // 0 and 1 are lost: 2 is packet 4.
    data.assign(160, 0);
    ASSERT_TRUE(m_receiver.DecryptRtpPayload(data.data(), 160, 2, 4 * 160));
    EXPECT_EQ(ToHex(data), ToHex(m_stream.data() + 4 * 160, 160));
}

TEST_F(RtpTest, PacketsNotAheadOfTheLastOneAreRefusedAndTheStreamGoesOn) {
    for (const Codec& c : {kCodecs[0], kCodecs[3], kCodecs[9]}) {
        m_receiver.ResetStreams();
        Bytes data(c.bytes, 0);
        ASSERT_TRUE(m_receiver.DecryptRtpPayload(data.data(), c.bytes, 10, 0));
        ASSERT_TRUE(m_receiver.DecryptRtpPayload(data.data(), c.bytes, 11, c.samples));
        struct Bad {
            const char* what;
            uint16_t sequence;
        } bad[] = {{"repeated", 11},
                   {"older", 10},
                   {"far behind", static_cast<uint16_t>(11 - 20000)},
                   {"half the sequence space ahead", static_cast<uint16_t>(11 + 32768)}};
        for (const Bad& b : bad) {
            Bytes untouched(c.bytes, 0x33);
            EXPECT_FALSE(m_receiver.DecryptRtpPayload(untouched.data(), c.bytes, b.sequence, c.samples))
                << c.name << ": " << b.what;
            EXPECT_EQ(untouched, Bytes(c.bytes, 0x33));
        }
        data.assign(c.bytes, 0);
        ASSERT_TRUE(m_receiver.DecryptRtpPayload(data.data(), c.bytes, 12, 2 * c.samples));
        EXPECT_EQ(ToHex(data), ToHex(m_stream.data() + SenderPosition(c, 2), c.bytes)) << c.name;
    }
}

TEST_F(RtpTest, UnusableSecondPacketIsRefusedUntilAUsableOneComes) {
    m_receiver.ResetStreams();
    Bytes data(160, 0);
    EXPECT_FALSE(m_receiver.DecryptRtpPayload(data.data(), 160, 50, 1600));  // joined at packet 10
    // A time-stamp step smaller than the sequence step gives no samples per packet.
    EXPECT_FALSE(m_receiver.DecryptRtpPayload(data.data(), 160, 53, 1601));
    data.assign(160, 0);
    ASSERT_TRUE(m_receiver.DecryptRtpPayload(data.data(), 160, 51, 1760));
    EXPECT_EQ(ToHex(data), ToHex(m_stream.data() + 11 * 160, 160));
}

TEST_F(RtpTest, AGapOfTheStreamLimitOrMoreIsRefused) {
    m_receiver.ResetStreams();
    Bytes data(160, 0);
    ASSERT_TRUE(m_receiver.DecryptRtpPayload(data.data(), 160, 0, 0));
    ASSERT_TRUE(m_receiver.DecryptRtpPayload(data.data(), 160, 1, 160));
    // 30000 packets of 160 bytes lie 4,800,000 bytes ahead of the position 320.
    EXPECT_FALSE(m_receiver.DecryptRtpPayload(data.data(), 160, 30002, 30002u * 160u));
    EXPECT_TRUE(m_receiver.DecryptRtpPayload(data.data(), 160, 30001, 30001u * 160u));
}

TEST_F(RtpTest, ResetStreamsStartsTheRtpBookkeepingAgain) {
    Bytes data(160, 0);
    ASSERT_TRUE(m_receiver.DecryptRtpPayload(data.data(), 160, 5, 0));
    ASSERT_TRUE(m_receiver.DecryptRtpPayload(data.data(), 160, 6, 160));
    m_receiver.ResetStreams();
    data.assign(160, 0);
    ASSERT_TRUE(m_receiver.DecryptRtpPayload(data.data(), 160, 900, 0));
    EXPECT_EQ(ToHex(data), ToHex(m_stream.data(), 160));
}

}  // namespace
}  // namespace crypto_test
