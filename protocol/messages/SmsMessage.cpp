#include "protocol/messages/SmsMessage.h"

namespace {

using Message = CSmsMessage;
using MessageNames::Find;
using MessageNames::Register;
using MessageNames::SValueName;

constexpr SValueName kMessageTypes[] = {{1, "SmsRequest"}, {2, "SmsResponse"}};
const char* MessageTypeName(Message::CMessageType::EMessageType value) { return Find(kMessageTypes, value, "Unknown"); }

// 0 has no name.
constexpr SValueName kResults[] = {
    {1, "Success"},
    {2, "ConnectionFail"},
    {3, "OperatorFail"},
    {4, "UnsupportedOperator"},
    {5, "ExtractResultError"},
    {6, "DatabaseError"},
    {7, "NoRoute"},
    {8, "MissingMandatoryParameter"},
    {9, "SystemInMaintenance"},
    {10, "InvalidTimezone"},
    {11, "MaxScheduleTimeExceeded"},
    {12, "CarrierNotSupported"},
    {13, "OperatorDeliveryReportFail"},
    {14, "ServerError"},
    {15, "BalanceTooLow"},
    {16, "ServiceNotAllowdForThisLabel"},
};
const char* ResultName(Message::CResult::ESmsResult value) { return Find(kResults, value, "Unknown"); }

}  // namespace

Message::CMessageType::CMessageType() {
    m_eMessageType.SetName("eMessageType");
    Register(&MessageTypeName);
}

Message::CANumber::CANumber() { m_sNumber.SetName("sNumber"); }

Message::CBNumber::CBNumber() { m_sNumber.SetName("sNumber"); }

Message::CText::CText() { m_sText.SetName("sText"); }

Message::CGuid::CGuid() { m_sGuid.SetName("sGuid"); }

Message::CResult::CResult() {
    m_eResult.SetName("eResult");
    m_sOptionalError.SetName("sOptionalError");
    Register(&ResultName);
}

Message::CCharacterCount::CCharacterCount() { m_uiCharacterCount.SetName("uiCharacterCount"); }
