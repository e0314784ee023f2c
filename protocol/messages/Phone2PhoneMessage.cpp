#include "protocol/messages/Phone2PhoneMessage.h"

namespace {

using Message = CPhone2PhoneMessage;
using MessageNames::Find;
using MessageNames::Register;
using MessageNames::SValueName;

constexpr SValueName kMessageTypes[] = {
    {1, "mtSessionStart"}, {2, "mtSessionStartResponse"}, {3, "mtSessionStop"},
    {4, "mtASideDialing"}, {5, "mtASideRinging"},         {6, "mtASideConnected"},
    {7, "mtBSideDialing"}, {8, "mtBSideRinging"},         {9, "mtBSideConnected"},
};
const char* MessageTypeName(Message::CMessageType::EMessageType value) { return Find(kMessageTypes, value, "Unknown"); }

constexpr SValueName kEndCauses[] = {
    {1, "Normal"},
    {2, "Busy"},
    {3, "NoAnswer"},
    {4, "SystemFailure"},
    {5, "ExternalProtocolCause"},
    {6, "NotFound"},
    {7, "BalanceTooLow"},
    {8, "InvalidNumber"},
    {9, "ServiceNotAllowdForThisLabel"},
};
const char* EndCauseName(Message::CEndCause::EEndCause value) { return Find(kEndCauses, value, "Unknown"); }

constexpr SValueName kEndLocations[] = {
    {1, "Client"},         {2, "RemoteNetwork"},      {3, "LocalNetworkSP"},     {4, "LocalClient"},
    {5, "OtherClient"},    {6, "ASideRemoteNetwork"}, {7, "BSideRemoteNetwork"}, {8, "Initiator"},
    {9, "LocalNetworkCS"}, {10, "LocalNetworkUS"},    {11, "LocalNetworkSS"},
};
const char* EndLocationName(Message::CEndLocation::EEndLocation value) { return Find(kEndLocations, value, "Unknown"); }

}  // namespace

Message::CMessageType::CMessageType() {
    m_messageType.SetName("MessageType");
    Register(&MessageTypeName);
}

Message::CTotalChargeForCall::CTotalChargeForCall() {
    m_i64Charge.SetName("i64Charge");
    m_uiCallDuration.SetName("_uiCallDuration");
}

Message::CChargeInfoA::CChargeInfoA() {
    m_ui64SetupCharge.SetName("ui64SetupCharge");
    m_ui64Tariff.SetName("ui64Tariff");
    m_uiTariffInterval.SetName("uiTariffInterval");
}

Message::CChargeInfoB::CChargeInfoB() {
    m_ui64SetupCharge.SetName("ui64SetupCharge");
    m_ui64Tariff.SetName("ui64Tariff");
    m_uiTariffInterval.SetName("uiTariffInterval");
}

Message::CANumber::CANumber() { m_sNumber.SetName("sNumber"); }

Message::CBNumber::CBNumber() { m_sNumber.SetName("sNumber"); }

Message::CEndCause::CEndCause() {
    m_eValue.SetName("eValue");
    Register(&EndCauseName);
}

Message::CCallId::CCallId() { m_id.SetName("Id"); }

Message::CEndLocation::CEndLocation() {
    m_eValue.SetName("eValue");
    Register(&EndLocationName);
}
