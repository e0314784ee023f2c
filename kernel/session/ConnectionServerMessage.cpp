#include "kernel/session/ConnectionServerMessage.h"

namespace {

constexpr MessageNames::SValueName kMessageTypes[] = {
    {1, "RelayToUserServer"}, {2, "RelayToLocalAccessServer"}, {3, "Test"}};

const char* MessageTypeName(CConnectionServerMessage::IEMessageType::EMessageType value) {
    return MessageNames::Find(kMessageTypes, value, "Unknown");
}

}  // namespace

CConnectionServerMessage::IEMessageType::IEMessageType() {
    m_type.SetName("Value");
    MessageNames::Register(&MessageTypeName);
}

CConnectionServerMessage::IEResult::IEResult() {
    m_success.SetName("Success    ");
    m_description.SetName("Description");
}
