/*
 * Gives the account message its dump texts and its behaviour around encoding and decoding. The
 * unnamed namespace holds value tables and lookup functions, which the IE and record constructors
 * register while they name their fields. On the way out, Encode, EncodeAt and the nested-field
 * encoder all call PrepareForEncoding before the generic coding. On the way in, Decode runs the
 * generic decoder first and then fills the product list. These steps change the message itself, so
 * preparing must come before the body is written and the list fill after decoding has succeeded.
 */
#include "protocol/messages/UserAccountMessage.h"

#include <cstdio>
#include <string>

namespace {

using UserAccount = CUserAccountMessage;
using MessageNames::Find;
using MessageNames::Register;
using MessageNames::SValueName;

// 6, 19 and 20 have no name.
constexpr SValueName kUserAccountMessageTypes[] = {
    {1, "LogonRequest"},
    {2, "LogonRequestAnswer"},
    {3, "UserLogon"},
    {4, "UserLogonResponse"},
    {5, "CreateAccount"},
    {7, "Disconnect"},
    {8, "Balance"},
    {9, "Alive"},
    {10, "ValidateVerificationCode"},
    {11, "SetPushToken"},
    {12, "SetContactList"},
    {13, "VerificationStatusUpdate"},
    {14, "SendInvitation"},
    {15, "ContactRegistered"},
    {16, "ForgotPassword"},
    {17, "RequestNewVerficationCode"},
    {18, "SubscriptionInfo"},
    {21, "QuennixContact"},
    {22, "Logoff"},
    {23, "LabelQuery"},
    {24, "SetPhoneNumbers"},
    {25, "CreateAccountResult"},
    {26, "VerifyPhoneNumber"},
    {27, "VerifyPhoneNumberResult"},
    {28, "VerifyPhoneNumberCode"},
    {29, "VerifyPhoneNumberProgress"},
    {30, "ExportContact"},
    {31, "PaymentData"},
    {32, "PaymentResult"},
    {33, "IsPaymentAllowed"},
    {34, "IsPaymentAllowedResult"},
    {35, "AllowedInAppProducts"},
    {36, "NotificationConfirmation"},
    {37, "PurchaseStateChanged"},
    {38, "SendFeedBack"},
    {39, "ProviderQuery"},
    {40, "ProviderNameQuery"},
    {41, "OwnIpQuery"},
    {42, "LastContact"},
    {43, "RequestAutoLoginCode"},
    {44, "RequestAutoLoginCodeResponse"},
    {1000, "Test1"},
};
// The enumeration has int32_t as its base, so a value without an enumerator can still arrive here.
// 24 gives "SetPhoneNumbers" and 1000 gives "Test1", while 6 or 45 finds no row and gives
// "Unknown".
const char* UserAccountMessageTypeName(UserAccount::CMessageType::EMessageType value) {
    return Find(kUserAccountMessageTypes, value, "Unknown");
}

constexpr SValueName kResponses[] = {
    {1, "Success"},
    {2, "InvalidUserNamePassword"},
    {3, "LogonRequestRateBlocked"},
    {4, "SystemError"},
    {5, "NotAQuilloraLabel"},
    {6, "InvalidUsername"},
    {7, "InvalidPassword"},
    {8, "EmailAddressNotValid"},
    {9, "InvalidPasswordTooShort"},
    {10, "InvalidPasswordSameAsAccountName"},
    {11, "InvalidPasswordAllTheSameCharacters"},
    {12, "InvalidPasswordReservedWord"},
    {13, "UsernameAlreadyExists"},
    {14, "RegisterRequestRateBlocked"},
    {15, "PasswordIncreaseDecrease"},
    {16, "AccountDisabled"},
    {17, "InvalidClientVersion"},
};
const char* ResponseName(UserAccount::CUserResponse::EResponse value) { return Find(kResponses, value, "Unknown"); }

// 20 has the empty name.
constexpr SValueName kClientStatuses[] = {
    {0, "Offline"}, {1, "Disconnected"}, {2, "Online"}, {3, "Busy"}, {4, "Away"}, {20, ""},
};
const char* ClientStatusName(UserAccount::CClientStatus::EClientStatus value) {
    return Find(kClientStatuses, value, "Unknown");
}

constexpr SValueName kPlatforms[] = {
    {-1, "Error"},        {1, "Windows"},       {2, "iOS"},           {3, "Android"},
    {4, "Symbian"},       {5, "BlackBerry"},    {6, "WindowsPhone7"}, {7, "Quennix-Mac"},
    {8, "WindowsMobile"}, {9, "WindowsPhone8"}, {10, "WindowsRT"},    {11, "HTML"},
};
const char* UserAccountPlatformName(UserAccount::CVersionInformation::EPlatform value) {
    return Find(kPlatforms, value, "Unknown");
}

// The service's client applications: 1 is this program, 100 a test build
// of the application of 2.
constexpr SValueName kApplicationTypes[] = {
    {1, "applicationTypeQuillora"}, {2, "applicationType2"}, {3, "applicationType3"}, {4, "applicationType4"},
    {5, "applicationType5"},        {6, "applicationType6"}, {7, "applicationType7"}, {100, "applicationType2Test"},
};
const char* ApplicationTypeName(UserAccount::CVersionInformation::EApplicationType value) {
    return Find(kApplicationTypes, value, "Unknown");
}
// A second function over the same table is needed because CFeedback declares an enumeration of its
// own. The two are distinct C++ types, and names are registered per type, so ApplicationTypeName
// cannot serve this one.
const char* FeedbackApplicationTypeName(UserAccount::CFeedback::EApplicationType value) {
    return Find(kApplicationTypes, value, "Unknown");
}

// 17 to 19 and 32 to 200 have no name.
constexpr SValueName kErrors[] = {
    {0, "Unspecified"},
    {1, "SystemError"},
    {2, "AccountDoesntExist"},
    {3, "InvalidUsername"},
    {4, "UserAlreadyRegistered"},
    {5, "EmptyVerificationCode"},
    {6, "RegistrationInProgressOnAnotherDevice"},
    {7, "WrongVerificationCode"},
    {8, "TooManyVerificationAttempts"},
    {9, "PhoneBusy"},
    {10, "DialingFailed"},
    {11, "PhoneNotAnswered"},
    {12, "VerificationCallInProgress"},
    {13, "ZelProductNotConfigured"},
    {14, "NotMobileNumber"},
    {15, "SmsFailed"},
    {16, "HangupBeforeAnnounceCode"},
    {20, "InvalidPasswordTooShort"},
    {21, "InvalidPasswordTooLong"},
    {22, "InvalidPasswordInvalidCharacter"},
    {23, "InvalidPasswordSameAsAccountName"},
    {24, "InvalidPasswordAllTheSameCharacters"},
    {25, "InvalidPasswordIncreasingOrDecreasing"},
    {26, "InvalidPasswordReservedWord"},
    {27, "EmailAddressNotValid"},
    {28, "RegistrationDenied"},
    {29, "InvalidPassword"},
    {30, "InvalidVerificationCode"},
    {31, "ServiceNotAllowdForThisLabel"},
    {201, "eVelocityHitCustomerDayTrx"},
    {202, "eVelocityHitCustomerWeekTrx"},
    {203, "eVelocityHitCustomerMonthTrx"},
    {204, "eVelocityHitDeviceDayTrx"},
    {205, "eVelocityHitDeviceWeekTrx"},
    {206, "eVelocityHitDeviceMonthTrx"},
};
// A value without a name reads "Unknown error %u" (a text of its own per
// call: several may stand in one dump).
std::string ErrorText(UserAccount::CResult::EError value) {
    // A null fallback tells a missing row apart from a found name, so the number can be put into
    // the text below. With "Unknown" as the fallback, as in the other lookups, the value would be
    // lost.
    const char* name = Find(kErrors, value, nullptr);
    if (name != nullptr) return name;
    // 32 bytes are enough for the longest text: "Unknown error " takes 14 characters and a 32-bit
    // unsigned number at most 10, which makes 25 with the terminator. The cast turns a negative
    // value into a large one, so -1 reads "Unknown error 4294967295", while 17 reads "Unknown
    // error 17".
    char text[32];
    std::snprintf(text, sizeof text, "Unknown error %u", static_cast<unsigned>(value));
    return text;
}

constexpr SValueName kUserAccountVerificationTypes[] = {{1, "Sms"}, {2, "Narrator"}};
const char* UserAccountVerificationTypeName(UserAccount::CVerificationType::EType value) {
    return Find(kUserAccountVerificationTypes, value, "Unknown");
}

constexpr SValueName kUserAccountConnectionTypes[] = {
    {1, "WiFi"}, {2, "3G"}, {3, "NoInternet"}, {4, "Cdma"}, {5, "Ethernet"}, {6, "BlackBerryBis"}, {7, "BlackBerryMds"},
};
const char* UserAccountConnectionTypeName(UserAccount::CConnectionType::EConnectionType value) {
    return Find(kUserAccountConnectionTypes, value, "Unknown");
}

constexpr SValueName kIssueTypes[] = {
    {0, "Audio"},   {1, "Connectivity"}, {2, "Stability"}, {3, "UserInterface"},
    {4, "Account"}, {5, "Suggestion"},   {6, "NotListed"},
};
const char* IssueTypeName(UserAccount::CFeedback::EIssueType value) { return Find(kIssueTypes, value, "Unknown"); }

constexpr SValueName kProcedureResults[] = {
    {0, "resultAccepted"}, {1, "resultUnknown"}, {2, "resultInvalidProxyAddress"}};
const char* ProcedureResultName(UserAccount::CThirdPartySIPProviderProcedureResult::Result value) {
    return Find(kProcedureResults, value, "Unknown");
}

constexpr SValueName kPhoneNrTypes[] = {
    {0, "Unspecified"}, {1, "Home"}, {2, "Office"}, {3, "Mobile"}, {4, "Voip"}, {5, "Fax"},
};
const char* PhoneNrTypeName(UserAccount::CQuennixContact::EPhoneNrType value) {
    return Find(kPhoneNrTypes, value, "Unknown");
}

constexpr SValueName kProviderTypes[] = {{1, "providerTypeOwn"}, {2, "providerTypeThirdParty"}};
const char* ProviderTypeName(UserAccount::CProviderInfo::EProviderType value) {
    return Find(kProviderTypes, value, "Unknown");
}

}  // namespace

// ---- The message ----------------------------------------------------------------

void CUserAccountMessage::CopyInAppProductsToIPhoneProducts() {
    // Two things must hold: there is something to copy, and the target list is still empty. A
    // target with even one entry is left as it is, so names are not added twice when the message
    // is prepared again. With "a" and "b" in the source and an empty target, the target receives
    // "a" and "b"; with "c" already there, it stays "c".
    if (m_aInAppPurchaseProduct.GetCount() == 0 || m_aIPhoneInAppPurchaseProduct.GetCount() != 0) return;
    // The frame is declared before the temporary record, so it is constructed first and destroyed
    // last, and the record lives entirely inside it. Keep this order when changing either copy.
    NgMessaging::CConstructionFrame frame;
    CIPhoneInAppPurchaseProduct product;
    for (int32_t i = 0; i < m_aInAppPurchaseProduct.GetCount(); ++i) {
        product.m_sProductName = m_aInAppPurchaseProduct[i].m_sProductName.Get();
        m_aIPhoneInAppPurchaseProduct.Add(product);
    }
}

void CUserAccountMessage::CopyIPhoneProductsToInAppProducts() {
    // This mirrors the test in the other copy: it lets the fill run when names arrived without the
    // richer list. If both lists were decoded, the credit amounts that came with the message are
    // kept.
    if (m_aInAppPurchaseProduct.GetCount() != 0 || m_aIPhoneInAppPurchaseProduct.GetCount() == 0) return;
    NgMessaging::CConstructionFrame frame;
    CInAppPurchaseProduct product;
    for (int32_t i = 0; i < m_aIPhoneInAppPurchaseProduct.GetCount(); ++i) {
        product.m_sProductName = m_aIPhoneInAppPurchaseProduct[i].m_sProductName.Get();
        // The source record has a name only, so the credit is set to 0 explicitly. A reader cannot
        // tell this 0 from a product that was really sent with no credit.
        product.m_uiCreditCents = 0;
        m_aInAppPurchaseProduct.Add(product);
    }
}

// Repeating this call changes nothing more: the copy finds its target filled or its source still
// empty, and a successful result already has its error cleared. It may therefore run more than
// once on the same message during an encoding.
void CUserAccountMessage::PrepareForEncoding() {
    CopyInAppProductsToIPhoneProducts();
    // Presence is tested first, so an absent Result is neither read nor written. A present one
    // with Success true and ErrorCode 7 goes out with ErrorCode 0 and no error text, while one
    // with Success false keeps both.
    if (m_cResult.IsPresent() && m_cResult.m_success) {
        m_cResult.m_errorCode = CResult::Unspecified;
        m_cResult.m_errorString = "";
    }
}

void CUserAccountMessage::EncodeAt(uint32_t offset) {
    PrepareForEncoding();
    // The qualified call goes straight to the base version. An unqualified EncodeAt would dispatch
    // to this override again and never end.
    CMessage::EncodeAt(offset);
}

// Preparation has to come before the base call, as changes made afterwards would stay in the
// message but miss the bytes already written. The result of the base encoder is passed on
// unchanged.
bool CUserAccountMessage::Encode() {
    PrepareForEncoding();
    return CMessage::Encode();
}

bool CUserAccountMessage::Decode(const uint8_t* data, uint32_t length) {
    const bool ok = CMessage::Decode(data, length);
    // The fill waits for success, so a failed decode adds no products built from a partly read
    // list. A message with three iPhone names and no other product list ends with three products
    // of credit 0, which then belong to the message like any others.
    if (ok) CopyIPhoneProductsToInAppProducts();
    return ok;
}

// This full specialisation replaces the generic field encoder for this one message type. The
// header declares it as well, because a specialisation must be declared before the first use that
// would instantiate the generic version. Without that declaration, other source files could use
// the generic code and skip the preparation.
template <>
uint32_t NgMessaging::CMessageFieldElement<CUserAccountMessage>::CPrivate::Encode(uint8_t* output, uint32_t room) {
    if (room < 4) return NgMessaging::kCodingFailed;
    CUserAccountMessage& message = *m_element->m_message;
    // Preparing comes before the body is encoded because it can lengthen the body by filling the
    // product list. If the body then fails to encode, those changes still stay in the message.
    message.PrepareForEncoding();
    // The body is written behind a gap of four bytes for the length, and its room shrinks by the
    // same 4. The check above keeps that subtraction from wrapping, since room is unsigned. With
    // 20 bytes of room, the body may use 16.
    if (!message.EncodeInto(output + 4, room - 4)) return NgMessaging::kCodingFailed;
    // The length goes in last because the size is read from the message once its body has been
    // encoded. It counts the body alone, while the return value adds the four prefix bytes: a body
    // of 10 bytes stores 10 and returns 14.
    Wire::Put32(output, message.GetEncodedSize());
    return message.GetEncodedSize() + 4;
}

// ---- IEs ----------------------------------------------------------------------

UserAccount::CMessageType::CMessageType() {
    m_eMessageType.SetName("eMessageType");
    Register(&UserAccountMessageTypeName);
}

UserAccount::CPasswordNonce::CPasswordNonce() {
    m_uc64TimerTick.SetName("uc64TimerTick");
    m_cNonceValue.SetName("cNonceValue");
}

UserAccount::CAutoLoginInfo::CAutoLoginInfo() {
    m_i64UserHash.SetName("i64UserHash");
    m_i64Nonce.SetName("i64Nonce");
    m_i64LoginHash.SetName("i64LoginHash");
}

UserAccount::CAutoLoginProperties::CMaxLoginCount::CMaxLoginCount() { m_uiCount.SetName("uiCount"); }

UserAccount::CAutoLoginProperties::CExpirationTime::CExpirationTime() { m_uiSeconds.SetName("uiSeconds"); }

UserAccount::CUserInfo::CUserInfo() {
    m_cUserName.SetName("cUserName");
    m_cPassword.SetName("cPassword");
    // The password gets this mark and the user name does not. It is set in the constructor, before
    // any value can be stored in the field.
    m_cPassword.MakeSecret();
}

UserAccount::CUserResponse::CUserResponse() {
    m_eResponse.SetName("eResponse");
    Register(&ResponseName);
}

UserAccount::CClientStatus::CClientStatus() {
    m_eClientStatus.SetName("eClientStatus");
    m_sCustomClientStatus.SetName("sCustomClientStatus");
    Register(&ClientStatusName);
}

UserAccount::CVersionInformation::CVersionInformation() {
    m_sApplicationId.SetName("sApplicationId");
    // The trailing spaces are part of the name: they bring the first five names to 14 characters,
    // the length of sApplicationId. A comparison with the bare name would not match the padded
    // ones.
    m_uiMajor.SetName("uiMajor       ");
    m_uiMinor.SetName("uiMinor       ");
    m_uiBuild.SetName("uiBuild       ");
    m_ePlatform.SetName("ePlatform     ");
    m_eApplicationType.SetName("eApplicationType     ");
    Register(&UserAccountPlatformName);
    Register(&ApplicationTypeName);
}

UserAccount::CZelProductInformation::CZelProductInformation() { m_uiZelProductNr.SetName("uiZelProductNr"); }

UserAccount::CUsedLabelName::CUsedLabelName() { m_sLabelName.SetName("sLabelName"); }

UserAccount::CBalanceInformation::CBalanceInformation() {
    m_i64Balance.SetName("i64Balance");
    m_sCurrency.SetName("sCurrency");
}

UserAccount::CCountry::CCountry() { m_iCountryCode.SetName("iCountryCode"); }

UserAccount::CResult::CResult() {
    m_success.SetName("Success    ");
    m_errorCode.SetName("ErrorCode  ");
    m_errorString.SetName("ErrorString");
    // ErrorText returns a std::string and not a const char*, so it is installed through
    // RegisterTextFunction with the enumeration type named explicitly. The other constructors here
    // that install a lookup use Register.
    NgMessaging::CEnumFieldSpecificFeatures<EError>::RegisterTextFunction(&ErrorText);
}

UserAccount::CAuthenticationToken::CAuthenticationToken() { m_authenticationToken.SetName("AuthenticationToken"); }

UserAccount::CUrl::CUrl() { m_url.SetName("Url"); }

UserAccount::CUserName::CUserName() { m_sUserName.SetName("sUserName"); }

UserAccount::CVerificationType::CVerificationType() {
    m_type.SetName("Type");
    Register(&UserAccountVerificationTypeName);
}

UserAccount::CVerificationCode::CVerificationCode() { m_sVerificationCode.SetName("sVerificationCode"); }

UserAccount::CDeviceIdentifier::CDeviceIdentifier() { m_sDeviceIdentifier.SetName("sDeviceIdentifier"); }

UserAccount::CPushToken::CPushToken() { m_sPushToken.SetName("sPushToken"); }

UserAccount::CConnectionType::CConnectionType() {
    m_connectionType.SetName("ConnectionType");
    m_description.SetName("Description   ");
    Register(&UserAccountConnectionTypeName);
}

UserAccount::CInvitationInformation::CInvitationInformation() {
    m_sDestination.SetName("sDestination   ");
    m_sSender.SetName("sSender        ");
    m_eInvitationType.SetName("eInvitationType");
}

UserAccount::CDeviceModelInformation::CDeviceModelInformation() { m_sModel.SetName("sModel"); }

UserAccount::CDevicePlatformInformation::CDevicePlatformInformation() { m_sVersion.SetName("sVersion"); }

UserAccount::CVoipInNr::CVoipInNr() { m_sVoipInPhoneNr.SetName("sVoipInPhoneNr"); }

UserAccount::CQueryId::CQueryId() { m_uiId.SetName("uiId"); }

UserAccount::COptions::COptions() {
    m_bVoipCall.SetName("bVoipCall");
    m_bLocalAccess.SetName("bLocalAccess");
    m_bPhone2Phone.SetName("bPhone2Phone");
    m_bSMS.SetName("bSMS");
    m_bCallerID.SetName("bCallerID");
    m_bFeature1.SetName("bFeature1");
}

UserAccount::CClientReference::CClientReference() { m_uiRequestNr.SetName("uiRequestNr"); }

UserAccount::CPaymentId::CPaymentId() {
    m_sProductIdentifier.SetName("sProductIdentifier");
    m_sTransactionIdentifier.SetName("sTransactionIdentifier");
    m_sLocalizedPrice.SetName("sLocalizedPrice");
    m_sPrice.SetName("sPrice");
    m_sCurrencySymbol.SetName("sCurrencySymbol");
    m_sCurrencyCode.SetName("sCurrencyCode");
}

UserAccount::CPaymentData::CPaymentData() { m_pTransactionReceiptData.SetName("pTransactionReceiptData"); }

UserAccount::CEmailAddress::CEmailAddress() { m_sEmailAddress.SetName("sEmailAddress"); }

UserAccount::CPurchaseStateData::CPurchaseStateData() {
    m_inappSignedData.SetName("Inapp_Signed_Data");
    m_inappSignature.SetName("Inapp_Signature");
}

UserAccount::CNotificationConfirmation::CNotificationConfirmation() {
    m_notificationIdList.SetName("NotificationIdList");
}

UserAccount::CCallIsActive::CCallIsActive() { m_uiUniqueCallReference.SetName("uiUniqueCallReference"); }

UserAccount::CFeedback::CFeedback() {
    m_applicationType.SetName("ApplicationType");
    m_userName.SetName("UserName       ");
    m_issueType.SetName("IssueType      ");
    m_userFeedBack.SetName("UserFeedBack   ");
    m_issueTypeDescription.SetName("IssueTypeDescription");
    Register(&FeedbackApplicationTypeName);
    Register(&IssueTypeName);
}

UserAccount::CSIPProviderName::CSIPProviderName() { m_name.SetName("Name"); }

UserAccount::CSIPProviderDetails::CSIPProviderDetails() {
    m_proxyHost.SetName("ProxyHost");
    m_proxyPort.SetName("ProxyPort");
    m_registrarHost.SetName("RegistrarHost");
    m_registrarPort.SetName("RegistrarPort");
}

UserAccount::CThirdPartySIPProviderProcedureResult::CThirdPartySIPProviderProcedureResult() {
    m_result.SetName("Result");
    Register(&ProcedureResultName);
}

UserAccount::CProductInfo::CProductInfo() {
    m_uiProduct.SetName("uiProduct");
    m_uiBrand.SetName("uiBrand");
}

// ---- Records --------------------------------------------------------------------

UserAccount::CSubscriptionInformation::CSubscriptionInformation() {
    m_sSubscriptionDescription.SetName("sSubscriptionDescription");
}

UserAccount::CContact::CContact() {
    m_sPhoneNumber.SetName("sPhoneNumber");
    m_sName.SetName("sName       ");
}

UserAccount::CRegisteredContact::CRegisteredContact() {
    m_sPhoneNumberOriginal.SetName("sPhoneNumberOriginal");
    m_sPhoneNumberClean.SetName("sPhoneNumberClean   ");
}

UserAccount::CQuennixContact::CQuennixContact() {
    m_sFirstName.SetName("sFirstName");
    m_sMiddleName.SetName("sMiddleName");
    m_sLastName.SetName("sLastName");
    m_sCompanyName.SetName("sCompanyName");
    m_aePhoneNumberType.SetName("aePhoneNumberType");
    m_asPhoneNumber.SetName("asPhoneNumber");
    m_sEmailAddress.SetName("sEmailAddress");
    m_sAddressStreet.SetName("sAddressStreet");
    m_sAddressZIP.SetName("sAddressZIP");
    m_sAddressCity.SetName("sAddressCity");
    m_sAddressState.SetName("sAddressState");
    m_uiIsoCountryCode.SetName("uiIsoCountryCode");
    Register(&PhoneNrTypeName);
}

UserAccount::CLabelInfo::CLabelInfo() {
    m_uiProduct.SetName("uiProduct");
    m_uiBrand.SetName("uiBrand");
    m_uiZelProduct.SetName("uiZelProduct");
    m_sDescription.SetName("sDescription");
}

UserAccount::CPhoneNrInfo::CPhoneNrInfo() {
    // No Register call stands here although the field is an enumeration: names belong to the type,
    // and the constructor of CQuennixContact, which declares it, registers them.
    m_ePhoneNrType.SetName("ePhoneNrType");
    m_sPhoneNumber.SetName("sPhoneNumber");
    m_bVerified.SetName("bVerified");
}

UserAccount::CPhoneNumber::CPhoneNumber() {
    m_ePhoneNrType.SetName("ePhoneNrType");
    m_sPhoneNumber.SetName("sPhoneNumber");
}

UserAccount::CIPhoneInAppPurchaseProduct::CIPhoneInAppPurchaseProduct() { m_sProductName.SetName("sProductName"); }

UserAccount::CInAppPurchaseProduct::CInAppPurchaseProduct() {
    m_sProductName.SetName("sProductName");
    m_uiCreditCents.SetName("uiCreditCents");
}

UserAccount::CProviderInfo::CProviderInfo() {
    m_eProviderType.SetName("eProviderType");
    m_sName.SetName("sName");
    m_sRegistrar.SetName("sRegistrar");
    m_uiRegistrarPort.SetName("uiRegistrarPort");
    m_sProxy.SetName("sProxy");
    m_uiProxyPort.SetName("uiProxyPort");
    Register(&ProviderTypeName);
}

// The field has the same name as in CSIPProviderName. The difference is the base class: this one
// is an array record and can occur many times in a message.
UserAccount::CSIPProviderNameArrayElement::CSIPProviderNameArrayElement() { m_name.SetName("Name"); }

UserAccount::COwnIp::COwnIp() {
    m_ipFrom.SetName("IpFrom");
    m_ipTo.SetName("IpTo");
}
