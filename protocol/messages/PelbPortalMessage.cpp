#include "protocol/messages/PelbPortalMessage.h"

namespace Tav::Pelb::Portal::_Private {

namespace {

constexpr MessageNames::SValueName kMessageTypes[] = {
    {1, "SessionStart"}, {2, "SessionFailed"}, {3, "SessionMessage"}, {4, "SessionEnd"}};
const char* MessageTypeName(CPelbPortalMessage::IEMessageType::EMessageType value) {
    return MessageNames::Find(kMessageTypes, value, "Unknown");
}

}  // namespace

CPelbPortalMessage::IEMessageType::IEMessageType() {
    m_messageType.SetName("MessageType");
    MessageNames::Register(&MessageTypeName);
}

CPelbPortalMessage::IESessionId::IESessionId() {
    m_id.SetName("Id             ");
    m_createdBySender.SetName("CreatedBySender");
}

CPelbPortalMessage::IEPayLoad::IEPayLoad() { m_payload.SetName("Payload"); }

}  // namespace Tav::Pelb::Portal::_Private
