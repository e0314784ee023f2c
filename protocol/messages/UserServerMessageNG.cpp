#include "protocol/messages/UserServerMessageNG.h"

#include "protocol/messages/SharedEnumNames.h"

namespace {

using UserServer = CUserServerMessageNG;
using MessageNames::Find;
using MessageNames::Register;
using MessageNames::SValueName;

constexpr SValueName kUserServerMessageTypes[] = {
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
const char* UserServerMessageTypeName(UserServer::IEMessageType::EMessageType value) {
    return Find(kUserServerMessageTypes, value, "Unknown");
}

constexpr SValueName kEmailStatuses[] = {{1, "NotVerified"}, {2, "Verified"}};
const char* EmailStatusName(UserServer::IEEmailAddress::EStatus value) {
    return Find(kEmailStatuses, value, "Unknown");
}

constexpr SValueName kUserServerVerificationTypes[] = {
    {1, "StartSmsVerify"},       {2, "StartNarratorVerify"}, {3, "ValidateVerification"}, {4, "StartEmailVerify"},
    {5, "StartEmailRevocation"}, {6, "StartEmailChange"},    {7, "StartEmailNewAccount"},
};
const char* UserServerVerificationTypeName(UserServer::IEVerificationType::EVerificationType value) {
    return Find(kUserServerVerificationTypes, value, "Unknown");
}

constexpr SValueName kVerifyTypes[] = {{1, "Sms"}, {2, "Narrator"}};
const char* VerifyTypeName(UserServer::IEVerifyType::EVerifyType value) { return Find(kVerifyTypes, value, "Unknown"); }

constexpr SValueName kUserStatuses[] = {{0, "SignedOut"}, {1, "SignedIn"}};
const char* UserStatusName(UserServer::IEUserStatus::EUserStatus value) {
    return Find(kUserStatuses, value, "Unknown");
}

constexpr SValueName kAccountStatuses[] = {{0, "Disabled"}, {1, "Enabled"}};
const char* AccountStatusName(UserServer::IEAccountStatus::EAccountStatus value) {
    return Find(kAccountStatuses, value, "Unknown");
}

constexpr SValueName kDisableReasons[] = {{1, "Customer"}, {2, "Adac"}, {3, "Hacked"}};
const char* DisableReasonName(UserServer::IEAccountDisableReason::EReason value) {
    return Find(kDisableReasons, value, "Unknown");
}

constexpr SValueName kUnits[] = {{1, "Milliseconds"}, {2, "Seconds"}, {3, "Minutes"}, {4, "Hours"}, {5, "Days"}};
const char* UnitsName(UserServer::IEDuration::EUnits value) { return Find(kUnits, value, "Unknown"); }

}  // namespace

bool CUserServerMessageNG::Encode() {
    if (m_ieResult.IsPresent() && m_ieResult.m_success) m_ieResult.m_description = "";
    return CMessage::Encode();
}

UserServer::IEMessageType::IEMessageType() {
    m_type.SetName("Type");
    Register(&UserServerMessageTypeName);
}

UserServer::IEResult::IEResult() {
    m_success.SetName("Success    ");
    m_description.SetName("Description");
    m_result.SetName("Result     ");
}

UserServer::IEZelProductNumber::IEZelProductNumber() { m_zelProductNumber.SetName("ZelProductNumber"); }

UserServer::IEZelCustomerNumber::IEZelCustomerNumber() { m_zelCustomerNumber.SetName("ZelCustomerNumber"); }

UserServer::IEBrand::IEBrand() { m_brand.SetName("Brand"); }

UserServer::IEProduct::IEProduct() { m_product.SetName("Product"); }

UserServer::IEUserName::IEUserName() { m_userName.SetName("UserName"); }

UserServer::IEPassword::IEPassword() {
    m_password.SetName("Password");
    m_password.MakeSecret();
}

UserServer::IEEmailAddress::IEEmailAddress() {
    m_emailAddress.SetName("EmailAddress");
    m_status.SetName("Status      ");
    Register(&EmailStatusName);
}

UserServer::IEPhoneNumber::IEPhoneNumber() { m_phoneNumber.SetName("PhoneNumber"); }

UserServer::IEPhoneNumberType::IEPhoneNumberType() {
    m_type.SetName("Type");
    Register(&MessageNames::PhoneNrType);
}

UserServer::IEIpAddress::IEIpAddress() { m_ipAddress.SetName("IpAddress"); }

UserServer::IEIpAddressV2::IEIpAddressV2() { m_ipAddress.SetName("IpAddress"); }

UserServer::IEVerificationCode::IEVerificationCode() { m_verificationCode.SetName("VerificationCode"); }

UserServer::IECountry::IECountry() {
    m_country.SetName("Country");
    Register(&MessageNames::Country);
}

UserServer::IEVerificationType::IEVerificationType() {
    m_type.SetName("Type");
    Register(&UserServerVerificationTypeName);
}

UserServer::IEError::IEError() {
    m_description.SetName("Description");
    m_code.SetName("Code       ");
    Register(&MessageNames::Unknown<ECode>);
}

UserServer::IEVoipSignalingMessage::IEVoipSignalingMessage() { m_message.SetName("Message"); }

UserServer::IEIsoCountryCode::IEIsoCountryCode() { m_isoCountryCode.SetName("IsoCountryCode"); }

UserServer::IEVerifyType::IEVerifyType() {
    m_type.SetName("Type");
    Register(&VerifyTypeName);
}

UserServer::IEProcessVersion::IEProcessVersion() {
    m_process.SetName("Process     ");
    m_majorVersion.SetName("MajorVersion");
    m_minorVersion.SetName("MinorVersion");
    m_buildNumber.SetName("BuildNumber ");
    Register(&MessageNames::Process);
}

UserServer::IEConnectionMethod::IEConnectionMethod() {
    m_connectionMethod.SetName("ConnectionMethod");
    Register(&MessageNames::ConnectionMethod);
}

UserServer::IEPlatform::IEPlatform() {
    m_platform.SetName("Platform");
    Register(&MessageNames::Platform);
}

UserServer::IEUserStatus::IEUserStatus() {
    m_status.SetName("Status");
    Register(&UserStatusName);
}

UserServer::IESessionInfo::IESessionInfo() {
    m_serverID.SetName("ServerID ");
    m_sessionID.SetName("SessionID");
}

UserServer::IEAccountStatus::IEAccountStatus() {
    m_status.SetName("Status");
    Register(&AccountStatusName);
}

UserServer::IEAccountDisableReason::IEAccountDisableReason() {
    m_reason.SetName("Reason");
    Register(&DisableReasonName);
}

UserServer::IEInitials::IEInitials() { m_value.SetName("Value"); }

UserServer::IERemark::IERemark() { m_value.SetName("Value"); }

UserServer::IEDuration::IEDuration() {
    m_duration.SetName("Duration");
    m_units.SetName("Units   ");
    Register(&UnitsName);
}

UserServer::IEBandwidthStats::IEBandwidthStats() {
    m_wanNr.SetName("WanNr         ");
    m_minDelay.SetName("MinDelay      ");
    m_maxDelay.SetName("MaxDelay      ");
    m_avgDelay.SetName("AvgDelay      ");
    m_lost.SetName("Lost          ");
    m_lostPercentage.SetName("LostPercentage");
    m_serverAddress.SetName("ServerAddress ");
}

UserServer::IEClientSession::IEClientSession() {
    m_status.SetName("Status                   ");
    m_platform.SetName("Platform                 ");
    m_connectionServerInstance.SetName("ConnectionServerInstance ");
    m_connectionServerSessionId.SetName("ConnectionServerSessionId");
    m_callerId.SetName("CallerId                 ");
}

UserServer::IEBalance::IEBalance() {
    m_condition.SetName("Condition  ");
    m_balance.SetName("Balance    ");
    m_userType.SetName("UserType   ");
    m_paymentType.SetName("PaymentType");
    m_rating.SetName("Rating     ");
    m_currency.SetName("Currency   ");
}

UserServer::CIEUsernameDetails::CIEUsernameDetails() {
    m_firstName.SetName("FirstName ");
    m_middleName.SetName("MiddleName");
    m_lastname.SetName("Lastname  ");
}

UserServer::CIEPhoneNrs::CIEPhoneNrs() {
    m_phoneNr.SetName("PhoneNr");
    m_type.SetName("Type   ");
}

UserServer::CIEAddressDetails::CIEAddressDetails() {
    m_address.SetName("Address ");
    m_zipCode.SetName("ZIPCode ");
    m_city.SetName("City    ");
    m_state.SetName("State   ");
    m_country.SetName("Country ");
    m_areaCode.SetName("AreaCode");
    Register(&MessageNames::Country);
}

UserServer::CIEPersonalInfo::CIEPersonalInfo() {
    m_displayName.SetName("DisplayName");
    m_birthDate.SetName("BirthDate  ");
    m_gender.SetName("Gender     ");
    m_language.SetName("Language   ");
    m_homepage.SetName("Homepage   ");
    m_company.SetName("Company    ");
    Register(&MessageNames::Gender);
    Register(&MessageNames::Language);
}

UserServer::CPhoneNrInfo::CPhoneNrInfo() {
    m_type.SetName("Type      ");
    m_phoneNr.SetName("PhoneNr   ");
    m_verified.SetName("Verified  ");
    m_verifyType.SetName("VerifyType");
    Register(&MessageNames::PhoneNrType);
    Register(&MessageNames::VerifyType);
}

UserServer::CIEForwardInfo::CIEForwardInfo() {
    m_condition.SetName("Condition  ");
    m_enabled.SetName("Enabled    ");
    m_alternative.SetName("Alternative");
    m_active.SetName("Active     ");
    Register(&MessageNames::ForwardCondition);
}
