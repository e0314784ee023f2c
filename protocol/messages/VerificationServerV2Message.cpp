#include "protocol/messages/VerificationServerV2Message.h"

#include <iterator>

#include "protocol/messages/SharedEnumNames.h"

namespace {

using Verification = CVerificationServerV2Message;
using MessageNames::Find;
using MessageNames::Register;
using MessageNames::SValueName;

template <size_t N>
const char* NameAt(const char* const (&names)[N], int32_t value) {
    if (value < 0 || static_cast<size_t>(value) >= N) return "Unknown";
    return names[value];
}

constexpr const char* kMessageTypes[] = {nullptr,
                                         "StartSmsVerify",
                                         "StartNarratorVerify",
                                         "ValidateVerification",
                                         "StartEmailVerify",
                                         "StartEmailRevocation",
                                         "StartEmailChange",
                                         "StartEmailNewAccount",
                                         "StartBonusQuery",
                                         "PayPerCall",
                                         "GetVerificationInfo",
                                         "GetAllowedVerificationTypesForPayments",
                                         "IsVerified"};
const char* VerificationMessageTypeName(Verification::IEMessageType::EMessageType value) {
    return value == 0 ? "Unknown" : NameAt(kMessageTypes, value);
}

constexpr SValueName kStatuses[] = {
    {1, "NarratorCallStarted"}, {2, "NarratorCallEnded"}, {3, "ValidateReady"}, {4, "SmsStarted"}, {5, "SmsEnded"},
};
const char* StatusName(Verification::IEVerificationStatus::EVerificationStatus value) {
    return Find(kStatuses, value, "Unknown");
}

// 14 and 15 have no name.
constexpr SValueName kVerificationResults[] = {
    {1, "ServerError"},
    {2, "CliBlocked"},
    {3, "Fraud"},
    {4, "VelocityExceeded"},
    {5, "IncorrectCode"},
    {6, "NarratorNoCodeAnnounced"},
    {7, "NarratorNoanswer"},
    {8, "NarratorBusy"},
    {9, "NarratorInvalidNumber"},
    {10, "NarratorDialingFailed"},
    {11, "NarratorUndefined"},
    {12, "NotMobileNumber"},
    {13, "SmsFailed"},
    {16, "BonusReceived"},
    {17, "BonusNotReceived"},
    {18, "BonusDisabled"},
    {19, "AlreadyVerified"},
};
const char* VerificationResultName(Verification::IEResult::EVerificationResult value) {
    return Find(kVerificationResults, value, "Unknown");
}

// 108 has no name.
constexpr SValueName kResultCodes[] = {
    {1, "Success"},
    {2, "SystemError"},
    {3, "AlreadyVerified"},
    {100, "AccountCliInBlockedPrefixes"},
    {101, "AccountCliInBnrFraudBlock"},
    {102, "AccountCliInBlockedPRSPrefixes"},
    {103, "AccountCliInvalidNumber"},
    {104, "AccountCliVelocityExceeded"},
    {105, "AccountUsernameVelocityExceeded"},
    {106, "AccountLockVelocityExceeded"},
    {107, "AccountFraudDetectionByHitList"},
    {109, "AccountCliInvalidByCarrierResult"},
    {1000, "NarratorFailedToStartCall"},
    {1002, "NarratorConnectedNoCodePlayed"},
    {1003, "NarratorNoAnswer"},
    {1004, "NarratorBusy"},
    {10000, "SmsNotMobileNumber"},
    {10001, "SmsFailed"},
    {100000, "ValidateInvalidCode"},
};
const char* ResultCodeName(Verification::IEResult::EResultCode value) { return Find(kResultCodes, value, "Unknown"); }

constexpr const char* kEndCauses[] = {"Undefined",
                                      "Normal",
                                      "Busy",
                                      "NoAnswer",
                                      "NetworkFailure",
                                      "BalanceTooLow",
                                      "DestinationNotFree",
                                      "TimeLimitReached",
                                      "IpAddressCountryBlocked",
                                      "InvalidNumber",
                                      "NoChargeInfo",
                                      "ZELConditionRed",
                                      "ZELNoUserInfo",
                                      "NoRDCResponse",
                                      "ZELDayAmountExceeded",
                                      "ZELWeekAmountExceeded",
                                      "UserBlockedByIpAndMacAddress",
                                      "UserBlockedByIpAddress",
                                      "UserBlockedByMacAddress",
                                      "FreeTimeLimitReached",
                                      "TestTimeLimitReached",
                                      "SoundDeviceProblems",
                                      "ClientLoggedOff",
                                      "ClientStopped",
                                      "Rejected",
                                      "ClientSystemError",
                                      "CryptoError",
                                      "NoMediaReceived",
                                      "OtherPartyNotLoggedOn",
                                      "OtherPartyNotFound",
                                      "MaxFreeTrialCallsReached",
                                      "Answered",
                                      "P2PCommunicationImpossible",
                                      "UserBlockedByFraudDetection",
                                      "FairUsePolicyLimitReached",
                                      "DestinationNotSupported",
                                      "EmptyMessage",
                                      "MaxTariffExceeded",
                                      "RecordingLimitReached",
                                      "ClockError",
                                      "MaxScheduleOffset",
                                      "NoRouteFound",
                                      "SystemInMaintenance",
                                      "CarrierFailure",
                                      "SipCallNotAllowed",
                                      "InvalidVersion",
                                      "IpDdiPerHourExceeded",
                                      "ResellerBalanceTooLow",
                                      "UnsupportedFeature",
                                      "Phone2PhoneUserLimitReached",
                                      "Phone2PhoneIPLimitReached",
                                      "NoResellerModuleResponse",
                                      "SMSTotalPerHourIpLimitReached",
                                      "SMSTotalPerHourUserLimitReached",
                                      "BonusReceived",
                                      "BonusNotReceived",
                                      "BonusDisabled",
                                      "LowCallerDownloadLimitReachedBnr",
                                      "LowCallerDownlandLimitReachedIP",
                                      "UserBlocked",
                                      "CallSetupTimeout",
                                      "NoCode",
                                      "WrongCode",
                                      "Disconnected",
                                      "DialingFailed",
                                      "DisplauncherProcessingError",
                                      "DtmfReceived",
                                      "CodeAnnounced",
                                      "NoCodeAnnounced",
                                      "VerifyVelocityExceeded",
                                      "TooManyAttempts",
                                      "NoTransactionFound",
                                      "TransactionOngoing",
                                      "NewVerifyAttempt",
                                      "RPSMSTotalPerHourLimitReached",
                                      "RPDemoSmsBlocked",
                                      "UserBlockedByZelRings",
                                      "MediaTypeNotSupported"};
static_assert(std::size(kEndCauses) == 78);
const char* VerificationEndCauseName(Verification::IEEndCause::EVerificationEndCause value) {
    return NameAt(kEndCauses, value);
}

constexpr const char* kProcesses[] = {"ptUnspecified",
                                      "ptClient",
                                      "ptConnectionServer",
                                      "ptUserServer",
                                      "ptQueryServer",
                                      "ptRuleServer",
                                      "ptSIPClient",
                                      "ptWebCallDirectTool",
                                      "ptSIPRegistration",
                                      "ptH323Client",
                                      "ptBulkSmsServer",
                                      "ptWebClient",
                                      "ptDisplauncher",
                                      "ptUserServerPortal",
                                      "ptVerificationServer",
                                      "ptServiceProcessor",
                                      "ptNgClientUnspecified",
                                      "ptZupWindowsClient",
                                      "ptZupiPhoneClient",
                                      "ptTcpiPhoneClient",
                                      "ptZupAndroidClient",
                                      "ptTcpAndroidClient",
                                      "ptZupSymbianClient",
                                      "ptTcpSymbianClient",
                                      "ptMobileRegistrationServer",
                                      "ptZupBlackBerryClient",
                                      "ptTcpBlackBerryClient",
                                      "ptZupWindowsPhone7Client",
                                      "ptTcpWindowsPhone7Client",
                                      "ptMobileClient"};
static_assert(std::size(kProcesses) == 30);
const char* ProcessName(Verification::IEProcessVersion::EProcess value) { return NameAt(kProcesses, value); }

constexpr SValueName kVerificationV2Types[] = {{1, "Sms"}, {2, "Narrator"}, {3, "Email"}};
const char* VerificationV2TypeName(Verification::EVerificationType value) {
    return Find(kVerificationV2Types, value, "Unknown");
}

}  // namespace

Verification::IEMessageType::IEMessageType() {
    m_type.SetName("Type");
    Register(&VerificationMessageTypeName);
}

Verification::IEVerificationStatus::IEVerificationStatus() {
    m_status.SetName("Status");
    Register(&StatusName);
}

Verification::IEUserName::IEUserName() { m_userName.SetName("UserName"); }

Verification::IEPassword::IEPassword() {
    m_password.SetName("Password");
    m_password.MakeSecret();
}

Verification::IEPhoneNumber::IEPhoneNumber() { m_number.SetName("Number"); }

Verification::IEEmailAddress::IEEmailAddress() {
    m_emailAddress.SetName("EmailAddress   ");
    m_newEmailAddress.SetName("NewEmailAddress");
}

Verification::IEGuid::IEGuid() { m_guid.SetName("Guid"); }

Verification::IEZelInfo::IEZelInfo() {
    m_zelCustomerNumber.SetName("ZelCustomerNumber");
    m_zelProductNumber.SetName("ZelProductNumber ");
}

Verification::IEProductInfo::IEProductInfo() {
    m_product.SetName("Product");
    m_brand.SetName("Brand  ");
}

Verification::IELabel::IELabel() { m_label.SetName("Label"); }

Verification::IEVerificationTime::IEVerificationTime() { m_verificationTime.SetName("VerificationTime"); }

Verification::IEVerificationCode::IEVerificationCode() { m_code.SetName("Code"); }

Verification::IECountry::IECountry() {
    m_country.SetName("Country");
    Register(&MessageNames::Country);
}

Verification::IELanguage::IELanguage() { m_language.SetName("Language"); }

Verification::IEResult::IEResult() {
    m_success.SetName("Success    ");
    m_description.SetName("Description");
    m_result.SetName("Result     ");
    m_resultCode.SetName("ResultCode ");
    Register(&VerificationResultName);
    Register(&ResultCodeName);
}

Verification::IEEndCause::IEEndCause() {
    m_endCause.SetName("EndCause");
    Register(&VerificationEndCauseName);
}

Verification::IEVerificationInfo::IEVerificationInfo() {
    m_phonenumber.SetName("Phonenumber        ");
    m_verificationtype.SetName("Verificationtype   ");
    m_utcVerificationTime.SetName("UtcVerificationTime");
    m_validForPayment.SetName("ValidForPayment    ");
    Register(&VerificationV2TypeName);
}

Verification::IEAllowedVerificationTypesForPayments::IEAllowedVerificationTypesForPayments() {
    m_sms.SetName("Sms     ");
    m_narrator.SetName("Narrator");
}

Verification::IEProcessVersion::IEProcessVersion() {
    m_process.SetName("Process     ");
    m_majorVersion.SetName("MajorVersion");
    m_minorVersion.SetName("MinorVersion");
    m_buildNumber.SetName("BuildNumber ");
    Register(&ProcessName);
}

Verification::IEPlatform::IEPlatform() {
    m_platform.SetName("Platform");
    Register(&MessageNames::Platform);
}

Verification::IEParseInfo::IEParseInfo() { m_regex.SetName("Regex"); }

Verification::IEAlreadyVerified::IEAlreadyVerified() { m_check.SetName("Check"); }
