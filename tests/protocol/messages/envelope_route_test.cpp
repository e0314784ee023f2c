// Signalling messages on their roads in the envelope: wrapped for the
// connection-server session and unwrapped again, frames of the server route
// steered by their flags byte, and user notifications confirmed. A fake
// cipher, session and kernel stand in for the call router's session cipher,
// the connection-server session and the session kernel.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MessageBytes.h"
#include "protocol/messages/EnvelopeRoute.h"
#include "protocol/signaling/VoipSignalingMessageV2.h"

namespace {

using namespace msgtest;
using Envelope = CQuennixAndConnectionServerMessage;
using Signaling = CVoipSignalingMessageV2;
using namespace EnvelopeRoute;

// The bytes that the signalling encoder reserves in front of the flags byte.
constexpr uint32_t kReserved = 18;

// A stream cipher of the test's own: enciphering and deciphering are alike.
class CXorCipher : public IRouteCipher {
public:
    void Decipher(uint8_t* bytes, size_t length) override {
        ++m_calls;
        for (size_t i = 0; i < length; ++i) bytes[i] ^= static_cast<uint8_t>(0xA5 + 7 * i);
    }
    Bytes Encipher(Bytes bytes, size_t from) {
        Decipher(bytes.data() + from, bytes.size() - from);
        --m_calls;
        return bytes;
    }
    int m_calls = 0;
};

// What the kernel receives from an envelope frame.
class CFakeKernel : public IEnvelopeFrameHandler {
public:
    void OnSignalingMessage(const uint8_t* message, size_t length) override {
        m_messages.emplace_back(message, message + length);
    }
    void SendFrame(const uint8_t* frame, size_t length) override { m_sent.emplace_back(frame, frame + length); }
    std::vector<Bytes> m_messages;
    std::vector<Bytes> m_sent;
};

// A logon of the client, encoded as the kernel encodes it.
Signaling Logon() {
    Signaling logon;
    logon.HeaderV2.MessageType = 1;
    logon.HeaderV2.SessionId = 0x01020304;
    logon.HeaderV2.SenderName = "alice";
    logon.UsernameV1 = {"alice"};
    logon.UsernameV1Present = true;
    logon.PasswordV1Present = true;
    logon.UserstatusV2 = {Signaling::usOnline, false};
    logon.UserstatusV2Present = true;
    logon.ProcessVersionV1 = {Signaling::procClient, 4, 1, 462};
    logon.ProcessVersionV1Present = true;
    logon.LogonMediaInfoV1 = {3, {0, 8, 18, 0, 0}, {true, false, true, false}};
    logon.LogonMediaInfoV1Present = true;
    return logon;
}

// The encoded logon from its flags byte on.
Bytes EncodedLogon(bool encrypted) {
    Signaling logon = Logon();
    EXPECT_TRUE(logon.Encode(Signaling::procClient, kReserved, encrypted)) << logon.ErrorCode;
    return Bytes(logon.Buffer.get() + kReserved, logon.Buffer.get() + logon.EncodedLength);
}

void ExpectTheLogon(const Bytes& bytes) {
    Signaling decoded;
    ASSERT_TRUE(decoded.Decode(Signaling::procConnectionServer, bytes.data(), bytes.size(), true)) << decoded.ErrorCode;
    EXPECT_EQ(decoded.HeaderV2.MessageType, 1);
    EXPECT_EQ(decoded.UsernameV1.Username, "alice");
    EXPECT_EQ(decoded.ProcessVersionV1, Logon().ProcessVersionV1);
}

TEST(EnvelopeRoute, WrappingAddsOneRecordOf17Bytes) {
    Signaling logon = Logon();
    ASSERT_TRUE(logon.Encode(Signaling::procClient, kReserved, true));
    const uint8_t* message = logon.Buffer.get() + kReserved;
    const uint32_t n = logon.EncodedLength - kReserved;
    ASSERT_EQ(message[0], kFlagEncrypted);

    // Whatever the envelope held before goes.
    Envelope envelope;
    const Bytes before = Cat({Ie("AckRequest"), Ie("SomethingNew", {U32(1)})});
    ASSERT_TRUE(envelope.Decode(before.data(), static_cast<uint32_t>(before.size())));

    ASSERT_TRUE(WrapSignalingMessage(envelope, message, n));
    EXPECT_EQ(envelope.GetEncodedSize(), 17 + n);
    const Bytes expected =
        Cat({Hex("1e 37 41 8c 49 37 63 80"), U32(5 + n), Bytes{1}, U32(n), Bytes(message, message + n)});
    EXPECT_EQ(ToHex(EncodedBytes(envelope)), ToHex(expected));
    // The envelope refers to the message's bytes.
    EXPECT_EQ(envelope.m_cVoipSignalingMessage.m_cMessage.GetData(), message);
}

TEST(EnvelopeRoute, SessionDeliveryIsDecipheredWhenItsFlagSaysSo) {
    for (const bool encrypted : {true, false}) {
        // The router enciphers behind the flags byte when asked, wraps and sends.
        CXorCipher cipher;
        const Bytes plain = EncodedLogon(encrypted);
        const Bytes onWire = encrypted ? cipher.Encipher(plain, 1) : plain;
        Envelope sending;
        ASSERT_TRUE(WrapSignalingMessage(sending, onWire.data(), static_cast<uint32_t>(onWire.size())));
        const Bytes delivery = EncodedBytes(sending);

        Envelope receiving;
        Bytes signaling;
        ASSERT_EQ(
            UnwrapDelivery(receiving, delivery.data(), static_cast<uint32_t>(delivery.size()), &cipher, signaling),
            EUnwrapResult::SignalingMessage);
        EXPECT_EQ(cipher.m_calls, encrypted ? 1 : 0);
        EXPECT_EQ(ToHex(signaling), ToHex(plain));
        ExpectTheLogon(signaling);

        // Without a cipher the bytes stay as they came.
        ASSERT_EQ(
            UnwrapDelivery(receiving, delivery.data(), static_cast<uint32_t>(delivery.size()), nullptr, signaling),
            EUnwrapResult::SignalingMessage);
        EXPECT_EQ(ToHex(signaling), ToHex(onWire));
    }
}

TEST(EnvelopeRoute, DeliveriesThatCarryNoSignalingMessage) {
    CXorCipher cipher;
    Envelope envelope;
    Bytes signaling{1, 2, 3};
    const Bytes garbage = Hex("00 01 02 03 04 05 06 07 00 00 00 09");
    EXPECT_EQ(UnwrapDelivery(envelope, garbage.data(), static_cast<uint32_t>(garbage.size()), &cipher, signaling),
              EUnwrapResult::DecodeFailed);
    EXPECT_TRUE(signaling.empty());
    const Bytes ack = Ie("AckRequest");
    EXPECT_EQ(UnwrapDelivery(envelope, ack.data(), static_cast<uint32_t>(ack.size()), &cipher, signaling),
              EUnwrapResult::NoSignalingMessage);
    EXPECT_EQ(cipher.m_calls, 0);
}

// Frames of the server route as the router receives them: the flags byte
// says whether the rest is enciphered and whether it is an envelope.
TEST(EnvelopeRoute, FlagsByteSteersDecipheringAndUnwrapping) {
    for (const uint8_t flags : {0x00, 0x01, 0x02, 0x03}) {
        SCOPED_TRACE(static_cast<int>(flags));
        CXorCipher cipher;
        const bool envelopeFrame = (flags & kFlagEnvelope) != 0;
        const bool encrypted = (flags & kFlagEncrypted) != 0;
        // A plain frame is the signalling message itself, its flags byte first.
        const Bytes plain = EncodedLogon(!envelopeFrame && encrypted);
        Bytes frame = plain;
        if (envelopeFrame) {
            Envelope envelope;
            ASSERT_TRUE(WrapSignalingMessage(envelope, plain.data(), static_cast<uint32_t>(plain.size())));
            frame = Cat({Bytes{flags}, EncodedBytes(envelope)});
        }
        if (encrypted) frame = cipher.Encipher(frame, 1);

        // The router's step, then the kernel's.
        ASSERT_TRUE(DecipherFrame(frame.data(), frame.size(), &cipher));
        EXPECT_EQ(cipher.m_calls, encrypted ? 1 : 0);
        EXPECT_EQ(IsEnvelopeFrame(frame[0]), envelopeFrame);
        CFakeKernel kernel;
        if (IsEnvelopeFrame(frame[0])) {
            Envelope envelope;
            ASSERT_TRUE(HandleEnvelopeFrame(frame.data(), frame.size(), envelope, kernel));
        } else {
            kernel.OnSignalingMessage(frame.data(), frame.size());
        }
        ASSERT_EQ(kernel.m_messages.size(), 1u);
        EXPECT_EQ(ToHex(Bytes(kernel.m_messages[0].begin() + 1, kernel.m_messages[0].end())),
                  ToHex(Bytes(plain.begin() + 1, plain.end())));
        ExpectTheLogon(kernel.m_messages[0]);
        EXPECT_TRUE(kernel.m_sent.empty());
    }
    EXPECT_FALSE(DecipherFrame(nullptr, 0, nullptr));
}

class EnvelopeRouteNotification : public testing::Test {
protected:
    static Bytes Notification(const std::vector<Bytes>& records) {
        return Ie("UserNotificationClientMessage", {MessageOf(records)});
    }
    static Bytes Confirmation() { return Ie("Result", {Bool(true), Str(kNotificationDelivered), I32(1)}); }
    // Hands an envelope frame with `envelope` to the kernel.
    void Receive(const Bytes& envelope, bool expectDecoded = true) {
        const Bytes frame = Cat({Bytes{kFlagEnvelope}, envelope});
        Envelope local;
        EXPECT_EQ(HandleEnvelopeFrame(frame.data(), frame.size(), local, m_kernel), expectDecoded);
    }
    CFakeKernel m_kernel;
};

TEST_F(EnvelopeRouteNotification, ConfirmedWithTheWholeEnvelope) {
    const Bytes signaling = Ie("VoipSignalingMessage", {Bin(EncodedLogon(false))});
    const Bytes identity = Cat({Ie("MessageType", {I32(1)}), Ie("UserName", {Str("alice")}), Ie("SessionID", {U32(5)}),
                                Ie("NotificationID", {U64(99)})});
    const Bytes unknownInside = Ie("FutureNotificationIE", {U32(3)});
    const Bytes unknownOutside = Ie("FutureEnvelopeIE", {U32(4)});
    Receive(Cat({signaling, Notification({identity, unknownInside}), Ie("AckRequest"), unknownOutside}));

    // The signalling message is handled, then the envelope goes back with
    // Result filled in and everything else as received.
    ASSERT_EQ(m_kernel.m_messages.size(), 1u);
    ExpectTheLogon(m_kernel.m_messages[0]);
    ASSERT_EQ(m_kernel.m_sent.size(), 1u);
    EXPECT_EQ(ToHex(m_kernel.m_sent[0]),
              ToHex(Cat({Bytes{0x02}, signaling, Notification({identity, Confirmation(), unknownInside}),
                         Ie("AckRequest"), unknownOutside})));
}

TEST_F(EnvelopeRouteNotification, AResultOfTheServerIsReplaced) {
    Receive(Notification({Ie("Result", {Bool(false), Str("server says no"), I32(4)})}));
    EXPECT_TRUE(m_kernel.m_messages.empty());
    ASSERT_EQ(m_kernel.m_sent.size(), 1u);
    EXPECT_EQ(ToHex(m_kernel.m_sent[0]), ToHex(Cat({Bytes{0x02}, Notification({Confirmation()})})));
}

TEST_F(EnvelopeRouteNotification, AnEmptyNotificationIsConfirmedToo) {
    Receive(Notification({}));
    ASSERT_EQ(m_kernel.m_sent.size(), 1u);
    EXPECT_EQ(ToHex(m_kernel.m_sent[0]), ToHex(Cat({Bytes{0x02}, Notification({Confirmation()})})));
}

TEST_F(EnvelopeRouteNotification, NothingIsConfirmedOrHandedOnFromABrokenEnvelope) {
    const Bytes notification = Notification({Ie("UserName", {Str("alice")})});
    Receive(Cat({Ie("VoipSignalingMessage", {Bin(EncodedLogon(false))}),
                 Bytes(notification.begin(), notification.end() - 1)}),
            false);
    EXPECT_TRUE(m_kernel.m_messages.empty());
    EXPECT_TRUE(m_kernel.m_sent.empty());

    // An empty frame holds no envelope at all.
    Envelope local;
    EXPECT_FALSE(HandleEnvelopeFrame(nullptr, 0, local, m_kernel));
}

TEST_F(EnvelopeRouteNotification, WithoutANotificationNothingIsSent) {
    Receive(Ie("VoipSignalingMessage", {Bin(EncodedLogon(false))}));
    EXPECT_EQ(m_kernel.m_messages.size(), 1u);
    EXPECT_TRUE(m_kernel.m_sent.empty());

    Envelope envelope;
    EXPECT_FALSE(ConfirmNotificationDelivery(envelope));
    EXPECT_FALSE(envelope.m_cUserNotificationClientMessage.m_cMessage->m_ieResult.IsPresent());
}

TEST(EnvelopeRoute, FrameEncodingKeepsTheEnvelopesOwnHeader) {
    Envelope envelope;
    envelope.m_cAckResponse.SetPresent(true);
    Bytes frame;
    ASSERT_TRUE(EncodeEnvelopeFrame(envelope, frame));
    EXPECT_EQ(ToHex(frame), ToHex(Cat({Bytes{0x02}, Ie("AckResponse")})));
    EXPECT_EQ(envelope.GetHeaderSize(), 0u);
    EXPECT_EQ(ToHex(Encoded(envelope)), ToHex(Ie("AckResponse")));
}

}  // namespace
