#include "protocol/messages/Phone2PhoneMessage.h"

namespace {

using Phone2Phone = CPhone2PhoneMessage;
using MessageNames::Find;
using MessageNames::Register;
using MessageNames::SValueName;

constexpr SValueName kPhone2PhoneMessageTypes[] = {
    {1, "mtSessionStart"}, {2, "mtSessionStartResponse"}, {3, "mtSessionStop"},
    {4, "mtASideDialing"}, {5, "mtASideRinging"},         {6, "mtASideConnected"},
    {7, "mtBSideDialing"}, {8, "mtBSideRinging"},         {9, "mtBSideConnected"},
};
const char* Phone2PhoneMessageTypeName(Phone2Phone::CMessageType::EMessageType value) {
    return Find(kPhone2PhoneMessageTypes, value, "Unknown");
}

constexpr SValueName kPhone2PhoneEndCauses[] = {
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
const char* Phone2PhoneEndCauseName(Phone2Phone::CEndCause::EEndCause value) {
    return Find(kPhone2PhoneEndCauses, value, "Unknown");
}

constexpr SValueName kEndLocations[] = {
    {1, "Client"},         {2, "RemoteNetwork"},      {3, "LocalNetworkSP"},     {4, "LocalClient"},
    {5, "OtherClient"},    {6, "ASideRemoteNetwork"}, {7, "BSideRemoteNetwork"}, {8, "Initiator"},
    {9, "LocalNetworkCS"}, {10, "LocalNetworkUS"},    {11, "LocalNetworkSS"},
};
const char* EndLocationName(Phone2Phone::CEndLocation::EEndLocation value) {
    return Find(kEndLocations, value, "Unknown");
}

}  // namespace

Phone2Phone::CMessageType::CMessageType() {
    m_messageType.SetName("MessageType");
    Register(&Phone2PhoneMessageTypeName);
}

Phone2Phone::CTotalChargeForCall::CTotalChargeForCall() {
    m_i64Charge.SetName("i64Charge");
    m_uiCallDuration.SetName("_uiCallDuration");
}

Phone2Phone::CChargeInfoA::CChargeInfoA() {
    m_ui64SetupCharge.SetName("ui64SetupCharge");
    m_ui64Tariff.SetName("ui64Tariff");
    m_uiTariffInterval.SetName("uiTariffInterval");
}

Phone2Phone::CChargeInfoB::CChargeInfoB() {
    m_ui64SetupCharge.SetName("ui64SetupCharge");
    m_ui64Tariff.SetName("ui64Tariff");
    m_uiTariffInterval.SetName("uiTariffInterval");
}

Phone2Phone::CANumber::CANumber() { m_sNumber.SetName("sNumber"); }

Phone2Phone::CBNumber::CBNumber() { m_sNumber.SetName("sNumber"); }

Phone2Phone::CEndCause::CEndCause() {
    m_eValue.SetName("eValue");
    Register(&Phone2PhoneEndCauseName);
}

Phone2Phone::CCallId::CCallId() { m_id.SetName("Id"); }

Phone2Phone::CEndLocation::CEndLocation() {
    m_eValue.SetName("eValue");
    Register(&EndLocationName);
}
