// The portal-session and chat messages: wire form and dumps.
#include <gtest/gtest.h>

#include "EveryIEVectors.h"
#include "MessageBytes.h"
#include "protocol/messages/ChatMessage.h"
#include "protocol/messages/PelbPortalMessage.h"

namespace {

using namespace msgtest;
using Tav::Pelb::Portal::_Private::CPelbPortalMessage;

TEST(PortalMessage, EveryIERoundTrip) {
    ExpectRoundTrip<CPelbPortalMessage>(PortalEveryIE(), R"(MessageType:
  MessageType= SessionMessage (3)
FailDescription:
  String= "gone"
SessionId:
  Id             = 42
  CreatedBySender= true
PayLoad:
  Payload, length  2)");
}

TEST(PortalMessage, OnlySessionIdLeavesTheTypeAbsent) {
    CPelbPortalMessage message;
    message.m_ieSessionId.SetPresent(true);
    message.m_ieSessionId.m_id = 7;
    const Bytes bytes = Encoded(message);
    EXPECT_EQ(ToHex(bytes), ToHex(Ie("SessionId", {U32(7), Bool(false)})));
    CPelbPortalMessage decoded;
    ASSERT_TRUE(decoded.Decode(bytes.data(), static_cast<uint32_t>(bytes.size())));
    EXPECT_FALSE(decoded.m_ieMessageType.IsPresent());
    EXPECT_EQ(decoded.m_ieMessageType.m_messageType.GetRaw(), 0);

    ExpectRoundTrip<CPelbPortalMessage>(Ie("MessageType", {I32(0)}), "MessageType:\n  MessageType= Unknown (0)");
}

TEST(ChatMessage, EveryIERoundTrip) {
    ExpectRoundTrip<CChatMessage>(ChatEveryIE(), R"(MessageType:
  MessageType= MessageDelivered (101)
Outbound:
Result:
  bSuccess= true
  String= "fine"
Error:
  Enum= 12
  String= "no route"
Source:
  Source= "alice"
Destination:
  Destination= "bob"
UniqueReference:
  Reference= -9
UniqueReferenceList:
  References (array[3]):
    [0]:1
    [1]:2
    [2]:3
UtcTimestamp:
  UtcTimestamp= 2024-05-06 07:08:09
Data:
  Data, length  2
QueuedInfo:
  First= true)");
}

TEST(ChatMessage, EdgeCases) {
    // A flag IE alone: one record whose contents are the version byte.
    CChatMessage message;
    message.m_ieOutbound.SetPresent(true);
    EXPECT_EQ(ToHex(Encoded(message)), ToHex(RecordOf("Outbound", {1})));

    ExpectRoundTrip<CChatMessage>(Cat({Ie("MessageType", {I32(3)}), Ie("UniqueReferenceList", {Array({})})}),
                                  "MessageType:\n  MessageType= Unknown (3)\nUniqueReferenceList:\n  References "
                                  "(array[0])");
}

}  // namespace
