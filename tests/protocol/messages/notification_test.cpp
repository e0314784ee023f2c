// The user-notification message: its wire form and dump names.
#include <gtest/gtest.h>

#include "EveryIEVectors.h"
#include "MessageBytes.h"
#include "protocol/messages/UserNotificationClientMessage.h"

namespace {

using namespace msgtest;
using Message = CUserNotificationClientMessage;

TEST(UserNotificationMessage, EveryIERoundTrip) {
    ExpectRoundTrip<Message>(NotificationEveryIE(), R"(MessageType:
  type= userNotification (1)
UserName:
  userName= "alice"
SessionID:
  sessionID= 3735928559
NotificationID:
  notificationID= 72623859790382856
ResourceSessionID:
  sessionID= 17
Result:
  success= false
  description= "later"
  result= serverError (4))");
}

TEST(UserNotificationMessage, ValuesWithoutNames) {
    const Bytes vector = Cat({Ie("MessageType", {I32(0)}), Ie("Result", {Bool(true), Str(""), I32(5)})});
    ExpectRoundTrip<Message>(vector, R"(MessageType:
  type= unknown (0)
Result:
  success= true
  description= ""
  result= unknown (5))");
    const Bytes relay = Ie("Result", {Bool(false), Str(""), I32(6)});
    ExpectRoundTrip<Message>(relay, "Result:\n  success= false\n  description= \"\"\n  result= relayError (6)");
}

}  // namespace
