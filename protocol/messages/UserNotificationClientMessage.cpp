#include "protocol/messages/UserNotificationClientMessage.h"

namespace {

using UserNotification = CUserNotificationClientMessage;

const char* UserNotificationMessageTypeName(UserNotification::IEMessageType::EMessageType value) {
    return value == UserNotification::IEMessageType::userNotification ? "userNotification" : "unknown";
}

// 5 has no name.
constexpr MessageNames::SValueName kUserNotificationResults[] = {
    {1, "notificationDelivered"},
    {2, "incorrectClientVersion"},
    {3, "clientNotFoundOnServer"},
    {4, "serverError"},
    {6, "relayError"},
};
const char* UserNotificationResultName(UserNotification::IEResult::EResult value) {
    return MessageNames::Find(kUserNotificationResults, value, "unknown");
}

}  // namespace

UserNotification::IEMessageType::IEMessageType() {
    m_type.SetName("type");
    MessageNames::Register(&UserNotificationMessageTypeName);
}

UserNotification::IEUserName::IEUserName() { m_userName.SetName("userName"); }

UserNotification::IESessionID::IESessionID() { m_sessionID.SetName("sessionID"); }

UserNotification::IENotificationID::IENotificationID() { m_notificationID.SetName("notificationID"); }

UserNotification::IEResourceSessionID::IEResourceSessionID() { m_sessionID.SetName("sessionID"); }

UserNotification::IEResult::IEResult() {
    m_success.SetName("success");
    m_description.SetName("description");
    m_result.SetName("result");
    MessageNames::Register(&UserNotificationResultName);
}
