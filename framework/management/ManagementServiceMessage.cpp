/*
 * Names the fields and enum values of the management message and offers helpers that fill it in.
 * The constructors give each field its dump name, and some also register the function that turns
 * an enum value into text. A sender marks the type and version through the setters and appends
 * elements with the Add methods; these parts are independent, so adding an element sets neither
 * type nor version. On the receiving side, the version getter supplies a default when the peer
 * sent none.
 */
#include "framework/management/ManagementServiceMessage.h"

namespace Tav::Ng::Configuration {

namespace Msg = Tav::Ng::Messaging;
using M = CManagementServiceMessage;

// There is no default label, so compilers can warn when an enumerator is added without a name
// here. The enum has a fixed 32-bit underlying type, so a received number outside the list is
// still a valid value: type 1, for example, matches no case and yields "UNKNOWN".
const char* ManagementMessageTypeName(M::EMessageType type) {
    switch (type) {
        case M::eMT_REGISTER_FOR_CONFIGURATION:
            return "eMT_REGISTER_FOR_CONFIGURATION";
        case M::eMT_CONFIGURATION:
            return "eMT_CONFIGURATION";
        case M::eMT_INITIAL_CONFIGURATION_REQUEST:
            return "eMT_INITIAL_CONFIGURATION_REQUEST";
        case M::eMT_INITIAL_CONFIGURATION_ANSWER:
            return "eMT_INITIAL_CONFIGURATION_ANSWER";
        case M::eMT_STATUS:
            return "eMT_STATUS";
        case M::eMT_FUNSTATUS:
            return "eMT_FUNSTATUS";
        case M::eMT_REGISTER_FOR_STATUS:
            return "eMT_REGISTER_FOR_STATUS";
        case M::eMT_UNREGISTER_FOR_STATUS:
            return "eMT_UNREGISTER_FOR_STATUS";
        case M::eMT_GET_CONFIG:
            return "eMT_GET_CONFIG";
        case M::eMT_SET_CONFIG:
            return "eMT_SET_CONFIG";
    }
    return "UNKNOWN";
}

const char* ManagementOperationName(M::EOperation operation) {
    switch (operation) {
        case M::eO_INSERT:
            return "eO_INSERT";
        case M::eO_DELETE:
            return "eO_DELETE";
    }
    return "UNKNOWN";
}

M::CMessageType::CMessageType() {
    m_messageType.SetName("MessageType");
    // The registration is tied to the enum type rather than to this object, and it runs again with
    // every message constructed.
    Msg::CEnumFieldSpecificFeatures<EMessageType>::RegisterNameFunction(&ManagementMessageTypeName);
}

M::CRegisterElement::CRegisterElement() {
    m_key.SetName("Key       ");
    m_valueName.SetName("ValueName ");
    m_unregister.SetName("Unregister");
}

M::CIntDataElement::CIntDataElement() {
    m_operation.SetName("Operation");
    m_key.SetName("Key      ");
    m_valueName.SetName("ValueName");
    m_data.SetName("Data     ");
    Msg::CEnumFieldSpecificFeatures<EOperation>::RegisterNameFunction(&ManagementOperationName);
}

M::CStringDataElement::CStringDataElement() {
    m_operation.SetName("Operation    ");
    m_key.SetName("Key          ");
    m_valueName.SetName("ValueName    ");
    m_data.SetName("Data         ");
    m_encrypt.SetName("Encrypt      ");
    m_hideFromTrace.SetName("HideFromTrace");
    m_isAlreadyEncrypted.SetName("IsAlreadyEncrypted");
    // The integer element registers the same function for this enum, so it makes no difference
    // which of the two is constructed first.
    Msg::CEnumFieldSpecificFeatures<EOperation>::RegisterNameFunction(&ManagementOperationName);
}

M::CKeyDataElement::CKeyDataElement() { m_key.SetName("Key"); }

M::CInitial::CInitial() { m_key.SetName("Key"); }

M::CApplicationInfo::CApplicationInfo() {
    m_applicationName.SetName("ApplicationName   ");
    m_applicationVersion.SetName("ApplicationVersion");
}

M::CMessageInfo::CMessageInfo() { m_version.SetName("Version"); }

M::CResult::CResult() {
    m_success.SetName("Success    ");
    m_description.SetName("Description");
}

void M::SetType(EMessageType type) {
    m_messageType.m_messageType = type;
    m_messageType.SetPresent(true);
}

void M::SetVersion(int32_t version) {
    // The enum has no enumerators but a fixed underlying type, so the cast keeps any 32-bit number
    // unchanged.
    m_messageInfo.m_version = static_cast<EVersion>(version);
    // Without this mark GetVersion would return 0 whatever number was stored.
    m_messageInfo.SetPresent(true);
}

// A result of 0 can mean a peer that sent no MessageInfo or one that sent 0 explicitly; callers
// cannot tell them apart.
int32_t M::GetVersion() const { return m_messageInfo.IsPresent() ? m_messageInfo.m_version.GetRaw() : 0; }

void M::AddInt(EOperation operation, const std::string& key, const std::string& valueName, int32_t data) {
    // Declared before the element, so it is destroyed after it; keep this order in all three Add
    // methods.
    Msg::CConstructionFrame frame;
    CIntDataElement element;
    element.m_operation = operation;
    element.m_key = key;
    element.m_valueName = valueName;
    element.m_data = data;
    m_intDataElement.Add(element);
}

// Nothing is encrypted or masked here. The text is stored as given and the flags merely travel
// with it, so the caller must pass flags that match the text.
void M::AddString(EOperation operation, const std::string& key, const std::string& valueName, const std::string& data,
                  bool encrypt, bool hideFromTrace, bool isAlreadyEncrypted) {
    Msg::CConstructionFrame frame;
    CStringDataElement element;
    element.m_operation = operation;
    element.m_key = key;
    element.m_valueName = valueName;
    element.m_data = data;
    element.m_encrypt = encrypt;
    element.m_hideFromTrace = hideFromTrace;
    element.m_isAlreadyEncrypted = isAlreadyEncrypted;
    m_stringDataElement.Add(element);
}

// The unregister flag belongs to the element, so one message can mix registrations and
// withdrawals.
void M::AddRegister(const std::string& key, const std::string& valueName, bool unregister) {
    Msg::CConstructionFrame frame;
    CRegisterElement element;
    element.m_key = key;
    element.m_valueName = valueName;
    element.m_unregister = unregister;
    m_registerElement.Add(element);
}

}  // namespace Tav::Ng::Configuration
