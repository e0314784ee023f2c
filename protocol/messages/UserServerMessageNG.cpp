#include "protocol/messages/UserServerMessageNG.h"

#include "protocol/messages/SharedEnumNames.h"

namespace {

using Message = CUserServerMessageNG;
using MessageNames::Find;
using MessageNames::Register;
using MessageNames::SValueName;

constexpr SValueName kMessageTypes[] = {
    {1, "SyncDataRequest"},
    {2, "SyncData"},
    {3, "SyncDataComplete"},
    {4, "SyncDataBlockEnd"},
    {5, "SyncDataBlockEndAck"},
    {6, "PayPerCall"},
    {7, "MobileRegistration"},
    {8, "UserStatus"},
    {9, "UserValidation"},
    {10, "ChangeForgottenPassword"},
    {11, "AddPhoneNumber"},
    {12, "DeletePhoneNumber"},
    {13, "SetAccountStatus"},
    {14, "RemovePincode"},
    {15, "RelayToVerificationServer"},
    {16, "IsPincodeAvailable"},
    {17, "BanUser"},
    {18, "BanCheck"},
    {19, "StoreWanTestResults"},
    {20, "GetActiveSessions"},
    {21, "Balance"},
    {22, "GetUserInfo"},
    {23, "ClientInformation"},
};
const char* MessageTypeName(Message::IEMessageType::EMessageType value) {
    return Find(kMessageTypes, value, "Unknown");
}

constexpr SValueName kEmailStatuses[] = {{1, "NotVerified"}, {2, "Verified"}};
const char* EmailStatusName(Message::IEEmailAddress::EStatus value) { return Find(kEmailStatuses, value, "Unknown"); }

constexpr SValueName kVerificationTypes[] = {
    {1, "StartSmsVerify"},       {2, "StartNarratorVerify"}, {3, "ValidateVerification"}, {4, "StartEmailVerify"},
    {5, "StartEmailRevocation"}, {6, "StartEmailChange"},    {7, "StartEmailNewAccount"},
};
const char* VerificationTypeName(Message::IEVerificationType::EVerificationType value) {
    return Find(kVerificationTypes, value, "Unknown");
}

constexpr SValueName kVerifyTypes[] = {{1, "Sms"}, {2, "Narrator"}};
const char* VerifyTypeName(Message::IEVerifyType::EVerifyType value) { return Find(kVerifyTypes, value, "Unknown"); }

constexpr SValueName kUserStatuses[] = {{0, "SignedOut"}, {1, "SignedIn"}};
const char* UserStatusName(Message::IEUserStatus::EUserStatus value) { return Find(kUserStatuses, value, "Unknown"); }

constexpr SValueName kAccountStatuses[] = {{0, "Disabled"}, {1, "Enabled"}};
const char* AccountStatusName(Message::IEAccountStatus::EAccountStatus value) {
    return Find(kAccountStatuses, value, "Unknown");
}

constexpr SValueName kDisableReasons[] = {{1, "Customer"}, {2, "Adac"}, {3, "Hacked"}};
const char* DisableReasonName(Message::IEAccountDisableReason::EReason value) {
    return Find(kDisableReasons, value, "Unknown");
}

constexpr SValueName kUnits[] = {{1, "Milliseconds"}, {2, "Seconds"}, {3, "Minutes"}, {4, "Hours"}, {5, "Days"}};
const char* UnitsName(Message::IEDuration::EUnits value) { return Find(kUnits, value, "Unknown"); }

}  // namespace

bool CUserServerMessageNG::Encode() {
    if (m_ieResult.IsPresent() && m_ieResult.m_success) m_ieResult.m_description = "";
    return CMessage::Encode();
}

Message::IEMessageType::IEMessageType() {
    m_type.SetName("Type");
    Register(&MessageTypeName);
}

Message::IEResult::IEResult() {
    m_success.SetName("Success    ");
    m_description.SetName("Description");
    m_result.SetName("Result     ");
}

Message::IEZelProductNumber::IEZelProductNumber() { m_zelProductNumber.SetName("ZelProductNumber"); }

Message::IEZelCustomerNumber::IEZelCustomerNumber() { m_zelCustomerNumber.SetName("ZelCustomerNumber"); }

Message::IEBrand::IEBrand() { m_brand.SetName("Brand"); }

Message::IEProduct::IEProduct() { m_product.SetName("Product"); }

Message::IEUserName::IEUserName() { m_userName.SetName("UserName"); }

Message::IEPassword::IEPassword() {
    m_password.SetName("Password");
    m_password.MakeSecret();
}

Message::IEEmailAddress::IEEmailAddress() {
    m_emailAddress.SetName("EmailAddress");
    m_status.SetName("Status      ");
    Register(&EmailStatusName);
}

Message::IEPhoneNumber::IEPhoneNumber() { m_phoneNumber.SetName("PhoneNumber"); }

Message::IEPhoneNumberType::IEPhoneNumberType() {
    m_type.SetName("Type");
    Register(&MessageNames::PhoneNrType);
}

Message::IEIpAddress::IEIpAddress() { m_ipAddress.SetName("IpAddress"); }

Message::IEIpAddressV2::IEIpAddressV2() { m_ipAddress.SetName("IpAddress"); }

Message::IEVerificationCode::IEVerificationCode() { m_verificationCode.SetName("VerificationCode"); }

Message::IECountry::IECountry() {
    m_country.SetName("Country");
    Register(&MessageNames::Country);
}

Message::IEVerificationType::IEVerificationType() {
    m_type.SetName("Type");
    Register(&VerificationTypeName);
}

Message::IEError::IEError() {
    m_description.SetName("Description");
    m_code.SetName("Code       ");
    Register(&MessageNames::Unknown<ECode>);
}

Message::IEVoipSignalingMessage::IEVoipSignalingMessage() { m_message.SetName("Message"); }

Message::IEIsoCountryCode::IEIsoCountryCode() { m_isoCountryCode.SetName("IsoCountryCode"); }

Message::IEVerifyType::IEVerifyType() {
    m_type.SetName("Type");
    Register(&VerifyTypeName);
}

Message::IEProcessVersion::IEProcessVersion() {
    m_process.SetName("Process     ");
    m_majorVersion.SetName("MajorVersion");
    m_minorVersion.SetName("MinorVersion");
    m_buildNumber.SetName("BuildNumber ");
    Register(&MessageNames::Process);
}

Message::IEConnectionMethod::IEConnectionMethod() {
    m_connectionMethod.SetName("ConnectionMethod");
    Register(&MessageNames::ConnectionMethod);
}

Message::IEPlatform::IEPlatform() {
    m_platform.SetName("Platform");
    Register(&MessageNames::Platform);
}

Message::IEUserStatus::IEUserStatus() {
    m_status.SetName("Status");
    Register(&UserStatusName);
}

Message::IESessionInfo::IESessionInfo() {
    m_serverID.SetName("ServerID ");
    m_sessionID.SetName("SessionID");
}

Message::IEAccountStatus::IEAccountStatus() {
    m_status.SetName("Status");
    Register(&AccountStatusName);
}

Message::IEAccountDisableReason::IEAccountDisableReason() {
    m_reason.SetName("Reason");
    Register(&DisableReasonName);
}

Message::IEInitials::IEInitials() { m_value.SetName("Value"); }

Message::IERemark::IERemark() { m_value.SetName("Value"); }

Message::IEDuration::IEDuration() {
    m_duration.SetName("Duration");
    m_units.SetName("Units   ");
    Register(&UnitsName);
}

Message::IEBandwidthStats::IEBandwidthStats() {
    m_wanNr.SetName("WanNr         ");
    m_minDelay.SetName("MinDelay      ");
    m_maxDelay.SetName("MaxDelay      ");
    m_avgDelay.SetName("AvgDelay      ");
    m_lost.SetName("Lost          ");
    m_lostPercentage.SetName("LostPercentage");
    m_serverAddress.SetName("ServerAddress ");
}

Message::IEClientSession::IEClientSession() {
    m_status.SetName("Status                   ");
    m_platform.SetName("Platform                 ");
    m_connectionServerInstance.SetName("ConnectionServerInstance ");
    m_connectionServerSessionId.SetName("ConnectionServerSessionId");
    m_callerId.SetName("CallerId                 ");
}

Message::IEBalance::IEBalance() {
    m_condition.SetName("Condition  ");
    m_balance.SetName("Balance    ");
    m_userType.SetName("UserType   ");
    m_paymentType.SetName("PaymentType");
    m_rating.SetName("Rating     ");
    m_currency.SetName("Currency   ");
}

Message::CIEUsernameDetails::CIEUsernameDetails() {
    m_firstName.SetName("FirstName ");
    m_middleName.SetName("MiddleName");
    m_lastname.SetName("Lastname  ");
}

Message::CIEPhoneNrs::CIEPhoneNrs() {
    m_phoneNr.SetName("PhoneNr");
    m_type.SetName("Type   ");
}

Message::CIEAddressDetails::CIEAddressDetails() {
    m_address.SetName("Address ");
    m_zipCode.SetName("ZIPCode ");
    m_city.SetName("City    ");
    m_state.SetName("State   ");
    m_country.SetName("Country ");
    m_areaCode.SetName("AreaCode");
    Register(&MessageNames::Country);
}

Message::CIEPersonalInfo::CIEPersonalInfo() {
    m_displayName.SetName("DisplayName");
    m_birthDate.SetName("BirthDate  ");
    m_gender.SetName("Gender     ");
    m_language.SetName("Language   ");
    m_homepage.SetName("Homepage   ");
    m_company.SetName("Company    ");
    Register(&MessageNames::Gender);
    Register(&MessageNames::Language);
}

Message::CPhoneNrInfo::CPhoneNrInfo() {
    m_type.SetName("Type      ");
    m_phoneNr.SetName("PhoneNr   ");
    m_verified.SetName("Verified  ");
    m_verifyType.SetName("VerifyType");
    Register(&MessageNames::PhoneNrType);
    Register(&MessageNames::VerifyType);
}

Message::CIEForwardInfo::CIEForwardInfo() {
    m_condition.SetName("Condition  ");
    m_enabled.SetName("Enabled    ");
    m_alternative.SetName("Alternative");
    m_active.SetName("Active     ");
    Register(&MessageNames::ForwardCondition);
}
