/*
 * Sets the dump names of the SMS message's fields and supplies texts for its two enumerations.
 * Building a CSmsMessage constructs its IE members first, and each IE constructor here names its
 * own fields. The two IEs with an enumeration also register a lookup function, which searches a
 * value table and falls back to "Unknown".
 */
#include "protocol/messages/SmsMessage.h"

namespace {

using Sms = CSmsMessage;
using MessageNames::Find;
using MessageNames::Register;
using MessageNames::SValueName;

constexpr SValueName kSmsMessageTypes[] = {{1, "SmsRequest"}, {2, "SmsResponse"}};
// 2 gives "SmsResponse", while 0 or 3 has no row in the table and gives "Unknown".
const char* SmsMessageTypeName(Sms::CMessageType::EMessageType value) {
    return Find(kSmsMessageTypes, value, "Unknown");
}

// 0 has no name.
constexpr SValueName kSmsResults[] = {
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
const char* SmsResultName(Sms::CResult::ESmsResult value) { return Find(kSmsResults, value, "Unknown"); }

}  // namespace

Sms::CMessageType::CMessageType() {
    m_eMessageType.SetName("eMessageType");
    Register(&SmsMessageTypeName);
}

Sms::CANumber::CANumber() { m_sNumber.SetName("sNumber"); }

Sms::CBNumber::CBNumber() { m_sNumber.SetName("sNumber"); }

Sms::CText::CText() { m_sText.SetName("sText"); }

Sms::CGuid::CGuid() { m_sGuid.SetName("sGuid"); }

Sms::CResult::CResult() {
    m_eResult.SetName("eResult");
    m_sOptionalError.SetName("sOptionalError");
    Register(&SmsResultName);
}

Sms::CCharacterCount::CCharacterCount() { m_uiCharacterCount.SetName("uiCharacterCount"); }
