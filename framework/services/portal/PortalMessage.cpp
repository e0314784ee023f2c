/*
 * Gives the information elements of a portal message their field names, the texts for their enum
 * values and their starting values. Each constructor names its fields and, where the element's
 * enum has texts, registers the matching Name function for that enum type. One CPortalMsg serves
 * many messages in turn: Clear brings it back to the starting state before it is filled again, as
 * SendAnswer in PortalV2.cpp does.
 */
#include "framework/services/portal/PortalMessage.h"

namespace Tav::Ng::PortalV2::_Private {

namespace Messaging = Tav::Ng::Messaging;

// The enum skips 7, so 7 ends in "Unknown", as do the 0 that Clear sets and every other number
// without an enumerator. With no default case, a compiler can warn when an enumerator is added
// without its text.
const char* CPortalMsg::CIEMessageType::Name(EMessageType value) {
    switch (value) {
        case Identification:
            return "Identification";
        case StateChange:
            return "StateChange";
        case NotificationForServer:
            return "NotificationForServer";
        case MessageFromClient:
            return "MessageFromClient";
        case SessionFailedAtServer:
            return "SessionFailedAtServer";
        case MessageFromServer:
            return "MessageFromServer";
        case NotificationForClient:
            return "NotificationForClient";
        case SessionFailedAtClient:
            return "SessionFailedAtClient";
    }
    return "Unknown";
}

CPortalMsg::CIEMessageType::CIEMessageType() {
    m_value.SetName("Value");
    // The registration belongs to the enum type, not to this object. CIEMessageTypeV2 has its own
    // nested EMessageType, a distinct type, so the two Name functions are registered separately.
    Messaging::CEnumFieldSpecificFeatures<EMessageType>::RegisterNameFunction(&Name);
}

// Only 1 and 2 carry the same text as in CIEMessageType. A 6, for example, is SessionMessage here
// but MessageFromServer there, so a number must not be carried over from one enum to the other.
const char* CPortalMsg::CIEMessageTypeV2::Name(EMessageType value) {
    switch (value) {
        case Identification:
            return "Identification";
        case StateChange:
            return "StateChange";
        case StartSession:
            return "StartSession";
        case StopSession:
            return "StopSession";
        case FailSession:
            return "FailSession";
        case SessionMessage:
            return "SessionMessage";
    }
    return "Unknown";
}

CPortalMsg::CIEMessageTypeV2::CIEMessageTypeV2() {
    m_value.SetName("Value");
    Messaging::CEnumFieldSpecificFeatures<EMessageType>::RegisterNameFunction(&Name);
}

const char* CPortalMsg::CIEPortalVersion::Name(ELanguage value) {
    switch (value) {
        case Cpp:
            return "C++";
        case CSharp:
            return "C#";
    }
    return "Unknown";
}

CPortalMsg::CIEPortalVersion::CIEPortalVersion() {
    m_version.SetName("Version ");
    m_language.SetName("Language");
    Messaging::CEnumFieldSpecificFeatures<ELanguage>::RegisterNameFunction(&Name);
}

CPortalMsg::CIEProcessInfo::CIEProcessInfo() {
    // The names are padded to 16 characters, the length of "DistributionSize", and the blanks are
    // part of the name. A longer name would need the others widened to keep the columns even.
    m_name.SetName("Name            ");
    m_instanceNumber.SetName("InstanceNumber  ");
    m_distribution.SetName("Distribution    ");
    m_version.SetName("Version         ");
    m_distributionSize.SetName("DistributionSize");
    m_instanceString.SetName("InstanceString  ");
    m_computerName.SetName("ComputerName    ");
    m_priority.SetName("Priority        ");
}

const char* CPortalMsg::CIEState::Name(EState value) {
    switch (value) {
        case Up:
            return "Up";
        case Down:
            return "Down";
        case RequestDown:
            return "RequestDown";
        case AckDown:
            return "AckDown";
    }
    return "Unknown";
}

CPortalMsg::CIEState::CIEState() {
    m_value.SetName("Value");
    Messaging::CEnumFieldSpecificFeatures<EState>::RegisterNameFunction(&Name);
}

CPortalMsg::CIEQuery::CIEQuery() {
    m_reserved.SetName("Reserved");
    m_id.SetName("Id               ");
    m_idCreatedBySender.SetName("IdCreatedBySender");
    m_reserved = Reserved;
}

CPortalMsg::CPortalMsg() { BuildIETable(); }

void CPortalMsg::Clear() {
    Messaging::CMessage::Clear();
    // Every value back to its start, so that nothing of an earlier message
    // travels in a later one or shows through an absent IE.
    m_messageType.m_value = static_cast<CIEMessageType::EMessageType>(0);
    // 0 is not an enumerator of any of these enums, so a cleared type, language or state cannot be
    // taken for a real one.
    m_messageTypeV2.m_value = static_cast<CIEMessageTypeV2::EMessageType>(0);
    m_portalVersion.m_version = 0;
    m_portalVersion.m_language = static_cast<CIEPortalVersion::ELanguage>(0);
    m_processInfo.m_name = "";
    m_processInfo.m_instanceNumber = 0;
    m_processInfo.m_distribution = 0;
    m_processInfo.m_version = "";
    m_processInfo.m_distributionSize = 0;
    m_processInfo.m_instanceString = "";
    m_processInfo.m_computerName = "";
    m_processInfo.m_priority = 0;
    m_state.m_value = static_cast<CIEState::EState>(0);
    // The exception to the zeros: SendAnswer fills only the two id fields of the query and relies
    // on finding Reserved set here.
    m_query.m_reserved = CIEQuery::Reserved;
    m_query.m_id = 0;
    m_query.m_idCreatedBySender = false;
    m_reason.m_text = "";
    m_instanceSpecifier.m_text = "";
}

}  // namespace Tav::Ng::PortalV2::_Private
