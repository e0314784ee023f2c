#include "protocol/messages/PelbPortalMessage.h"

namespace Tav::Pelb::Portal::_Private {

namespace {

constexpr MessageNames::SValueName kPortalMessageTypes[] = {
    {1, "SessionStart"}, {2, "SessionFailed"}, {3, "SessionMessage"}, {4, "SessionEnd"}};
const char* PortalMessageTypeName(CPelbPortalMessage::IEMessageType::EMessageType value) {
    return MessageNames::Find(kPortalMessageTypes, value, "Unknown");
}

}  // namespace

CPelbPortalMessage::IEMessageType::IEMessageType() {
    m_messageType.SetName("MessageType");
    MessageNames::Register(&PortalMessageTypeName);
}

CPelbPortalMessage::IESessionId::IESessionId() {
    m_id.SetName("Id             ");
    m_createdBySender.SetName("CreatedBySender");
}

CPelbPortalMessage::IEPayLoad::IEPayLoad() { m_payload.SetName("Payload"); }

}  // namespace Tav::Pelb::Portal::_Private
