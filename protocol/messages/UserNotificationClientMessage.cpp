#include "protocol/messages/UserNotificationClientMessage.h"

namespace {

using Message = CUserNotificationClientMessage;

const char* MessageTypeName(Message::IEMessageType::EMessageType value) {
    return value == Message::IEMessageType::userNotification ? "userNotification" : "unknown";
}

// 5 has no name.
constexpr MessageNames::SValueName kResults[] = {
    {1, "notificationDelivered"},
    {2, "incorrectClientVersion"},
    {3, "clientNotFoundOnServer"},
    {4, "serverError"},
    {6, "relayError"},
};
const char* ResultName(Message::IEResult::EResult value) { return MessageNames::Find(kResults, value, "unknown"); }

}  // namespace

Message::IEMessageType::IEMessageType() {
    m_type.SetName("type");
    MessageNames::Register(&MessageTypeName);
}

Message::IEUserName::IEUserName() { m_userName.SetName("userName"); }

Message::IESessionID::IESessionID() { m_sessionID.SetName("sessionID"); }

Message::IENotificationID::IENotificationID() { m_notificationID.SetName("notificationID"); }

Message::IEResourceSessionID::IEResourceSessionID() { m_sessionID.SetName("sessionID"); }

Message::IEResult::IEResult() {
    m_success.SetName("success");
    m_description.SetName("description");
    m_result.SetName("result");
    MessageNames::Register(&ResultName);
}
