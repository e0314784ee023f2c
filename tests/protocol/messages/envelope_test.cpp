// The envelope: every IE, every carried message, unknown IEs and malformed
// nested messages.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "EveryIEVectors.h"
#include "MessageBytes.h"
#include "protocol/messages/QuennixAndConnectionServerMessage.h"
#include "protocol/signaling/VoipSignalingMessageV2.h"

namespace {

using namespace msgtest;
using Envelope = CQuennixAndConnectionServerMessage;

// A signalling message as the connection server sends one: flags byte 0,
// the header and a user name.
Bytes SignalingMessage() {
    CVoipSignalingMessageV2 message;
    message.HeaderV2.MessageType = 2;
    message.HeaderV2.SessionId = 7;
    message.HeaderV2.SenderName = "server";
    message.UsernameV1 = {"alice"};
    message.UsernameV1Present = true;
    EXPECT_TRUE(message.Encode(CVoipSignalingMessageV2::procConnectionServer, 0, false)) << message.ErrorCode;
    return Bytes(message.Buffer.get(), message.Buffer.get() + message.EncodedLength);
}

struct SCarried {
    const char* ie;
    Bytes contents;  // the IE's contents
};

// One envelope IE of each kind with its contents.
std::vector<SCarried> EveryKind() {
    return {
        {"VoipSignalingMessage", Contents({Bin(SignalingMessage())})},
        {"UserNotificationClientMessage", Contents({MessageOf({NotificationEveryIE()})})},
        {"UserAccountMessage", Contents({MessageOf({AccountEveryIE()})})},
        {"CallControlMessage", Contents({MessageOf({CallControlEveryIE()})})},
        {"P2PSessionMessage", Contents({Bin(Hex("01 02 03"))})},
        {"PortalMessage", Contents({MessageOf({PortalEveryIE()})})},
        {"ChatMessage", Contents({MessageOf({ChatEveryIE()})})},
        {"ChargeMessage", Contents({Bin(Hex("04 05"))})},
        {"AckRequest", Contents({})},
        {"AckResponse", Contents({})},
        {"PELBVersion", Contents({I32(3), I32(1)})},
        {"CPhone2PhoneMessage", Contents({MessageOf({Phone2PhoneEveryIE()})})},
        {"LocationMessage", Contents({MessageOf({LocationEveryIE()})})},
        {"SmsMessage", Contents({MessageOf({SmsEveryIE()})})},
        {"LocalAccessMessage", Contents({MessageOf({GsmProxyEveryIE()})})},
        {"ResourceSessionID", Contents({U32(4242)})},
        {"ConnectionServerMessage", Contents({Bin(Hex("06"))})},
        {"OverruleClientPublicIpAddress", Contents({Ip(203, 0, 113, 5)})},
    };
}

TEST(Envelope, EachCarriedKindSurvivesDecodeAndEncode) {
    for (const SCarried& carried : EveryKind()) {
        const Bytes vector = RecordOf(carried.ie, carried.contents);
        Envelope envelope;
        ASSERT_TRUE(envelope.Decode(vector.data(), static_cast<uint32_t>(vector.size())))
            << carried.ie << ": " << envelope.GetErrorText();
        EXPECT_TRUE(envelope.GetUnknownIEs().empty()) << carried.ie;
        EXPECT_EQ(envelope.Dump().rfind(std::string(carried.ie) + ":", 0), 0u) << carried.ie;
        EXPECT_EQ(ToHex(Encoded(envelope)), ToHex(vector)) << carried.ie;
    }
}

TEST(Envelope, EveryIEAtOnce) {
    std::vector<Bytes> records;
    for (const SCarried& carried : EveryKind()) records.push_back(RecordOf(carried.ie, carried.contents));
    const Bytes vector = Cat(records);
    Envelope envelope;
    ASSERT_TRUE(envelope.Decode(vector.data(), static_cast<uint32_t>(vector.size()))) << envelope.GetErrorText();
    EXPECT_EQ(ToHex(Encoded(envelope)), ToHex(vector));

    // A copy carries the same.
    Envelope copy;
    copy = envelope;
    EXPECT_EQ(ToHex(Encoded(copy)), ToHex(vector));
    EXPECT_EQ(copy.Dump(), envelope.Dump());

    // After Clear nothing is written.
    envelope.Clear();
    EXPECT_TRUE(Encoded(envelope).empty());
    EXPECT_EQ(envelope.Dump(), "");
}

TEST(Envelope, Dump) {
    const Bytes vector = Cat({
        Ie("VoipSignalingMessage", {Bin(Hex("02 00 2e 00 00"))}),
        Ie("UserNotificationClientMessage", {MessageOf({Ie("MessageType", {I32(1)}), Ie("NotificationID", {U64(7)})})}),
        Ie("ChargeMessage", {Bin(Hex("04 05"))}),
        Ie("AckRequest"),
        Ie("PELBVersion", {I32(3), I32(1)}),
        Ie("CPhone2PhoneMessage", {MessageOf({})}),
        Ie("ResourceSessionID", {U32(4242)}),
        Ie("OverruleClientPublicIpAddress", {Ip(203, 0, 113, 5)}),
    });
    ExpectRoundTrip<Envelope>(vector, R"(VoipSignalingMessage:
  cMessage, length  5
UserNotificationClientMessage:
  cMessage=
    MessageType:
      type= userNotification (1)
    NotificationID:
      notificationID= 7
ChargeMessage:
  cMessage, length  2
AckRequest:
PELBVersion:
  cVersionMax= 3
  cVersionMin= 1
CPhone2PhoneMessage:
  Message=

ResourceSessionID:
  sessionID= 4242
OverruleClientPublicIpAddress:
  Address= 203.0.113.5)");
}

TEST(Envelope, FixedRecords) {
    Envelope envelope;
    envelope.m_cPELBVersion.SetPresent(true);
    envelope.m_cPELBVersion.m_cVersionMax = 3;
    envelope.m_cPELBVersion.m_cVersionMin = 1;
    EXPECT_EQ(ToHex(Encoded(envelope)), ToHex(RecordOf("PELBVersion", Hex("01 00 00 00 03 00 00 00 01"))));

    envelope.Clear();
    envelope.m_cAckRequest.SetPresent(true);
    const Bytes ack = Encoded(envelope);
    EXPECT_EQ(ToHex(ack), "66 7a 64 e3 e9 b7 b5 94 00 00 00 01 01");
    Envelope decoded;
    ASSERT_TRUE(decoded.Decode(ack.data(), static_cast<uint32_t>(ack.size())));
    EXPECT_TRUE(decoded.m_cAckRequest.IsPresent());
    EXPECT_FALSE(decoded.m_cAckResponse.IsPresent());
}

TEST(Envelope, UnknownIEsComeBackAfterTheKnownOnes) {
    const Bytes unknown = RecordOf("SomeFutureIE", Hex("01 de ad be ef"));
    const Bytes signaling = Ie("VoipSignalingMessage", {Bin(Hex("00 00 2e 00 00"))});
    const Bytes input = Cat({unknown, signaling});
    Envelope envelope;
    ASSERT_TRUE(envelope.Decode(input.data(), static_cast<uint32_t>(input.size())));
    ASSERT_EQ(envelope.GetUnknownIEs().size(), 1u);
    EXPECT_EQ(ToHex(Encoded(envelope)), ToHex(Cat({signaling, unknown})));
    EXPECT_EQ(envelope.Dump(), "VoipSignalingMessage:\n  cMessage, length  5\nUnknown Information Element, length 17");
}

// A nested length beyond the bytes that follow, in any carried message,
// fails the whole envelope.
TEST(Envelope, MalformedNestedLengthFailsTheEnvelope) {
    const char* const nestedIEs[] = {
        "UserNotificationClientMessage", "UserAccountMessage", "CallControlMessage", "PortalMessage",     "ChatMessage",
        "CPhone2PhoneMessage",           "LocationMessage",    "SmsMessage",         "LocalAccessMessage"};
    const Bytes account = AccountEveryIE();
    for (const char* ie : nestedIEs) {
        const Bytes bad = RecordOf(ie, Cat({Bytes{1}, U32(static_cast<uint32_t>(account.size() + 1)), account}));
        const Bytes input = Cat({Ie("VoipSignalingMessage", {Bin(Hex("00"))}), bad});
        Envelope envelope;
        EXPECT_FALSE(envelope.Decode(input.data(), static_cast<uint32_t>(input.size()))) << ie;
        EXPECT_NE(envelope.GetErrorText().find(ie), std::string::npos) << envelope.GetErrorText();
    }

    // Inside the nested message: an IE record running past the nested length.
    const Bytes truncated(account.begin(), account.end() - 1);
    const Bytes input = Ie("UserAccountMessage", {MessageOf({truncated})});
    Envelope envelope;
    EXPECT_FALSE(envelope.Decode(input.data(), static_cast<uint32_t>(input.size())));

    // The next decode of the same object starts afresh.
    const Bytes good = Ie("UserAccountMessage", {MessageOf({account})});
    ASSERT_TRUE(envelope.Decode(good.data(), static_cast<uint32_t>(good.size())));
    EXPECT_EQ(ToHex(Encoded(envelope)), ToHex(good));
}

}  // namespace

namespace {

// With TALMO_ENVELOPE_CORPUS set to a folder, writes seed inputs for the
// envelope fuzzer there (fuzz/corpus/envelope holds the committed ones).
TEST(EnvelopeSeedCorpus, WritesSeedsWhenAsked) {
    const char* folder = std::getenv("TALMO_ENVELOPE_CORPUS");
    if (folder == nullptr) GTEST_SKIP() << "TALMO_ENVELOPE_CORPUS not set";
    auto write = [&](const std::string& name, const Bytes& bytes) {
        std::ofstream out(std::string(folder) + "/" + name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    };
    std::vector<Bytes> all;
    for (const SCarried& carried : EveryKind()) {
        std::string name = carried.ie;
        for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        all.push_back(RecordOf(carried.ie, carried.contents));
        write(name, all.back());
    }
    write("every-ie", Cat(all));
    write("signaling-and-notification",
          Cat({Ie("VoipSignalingMessage", {Bin(SignalingMessage())}),
               Ie("UserNotificationClientMessage", {MessageOf({Ie("MessageType", {I32(1)})})})}));
    write("unknown-ie", Cat({Ie("SomeFutureIE", {U32(1)}), Ie("AckRequest")}));
    write("nested-unknown-ie", Ie("CallControlMessage", {MessageOf({Ie("SomeFutureIE", {U32(1)})})}));
}

}  // namespace
