/*
 * Declares the schema of the account message as nested classes: IEs that occur once and records
 * that repeat in arrays, with a public member of the message for each kind. Constructing the
 * message constructs and names its parts, then builds the IE table. The class does not fix which
 * IEs belong to which message type. Outgoing paths go through PrepareForEncoding, which works on
 * the message in place, and Decode finishes with the reverse product copy, so callers can see both
 * effects in the members afterwards.
 */
#pragma once
// CUserAccountMessage: the client-server message of the account services
// (logon, account creation, balance, contact lists, verification, push
// tokens, in-app purchases, feedback, SIP providers, own address). It travels
// nested in the envelope's "UserAccountMessage" IE; the client neither fills
// nor reads one, it only carries it whole.
//
// Beyond its schema the message keeps its two purchase-product lists in step
// and normalises its result, and it does so alike on every way it is
// encoded (Encode, EncodeAt, nested in another message):
// - before encoding, an empty "IPhoneInAppPurchaseProduct" list is filled
//   with the names of the "InAppPurchaseProduct" list;
// - before encoding, a present "Result" with Success true gets ErrorCode 0
//   and an empty ErrorString;
// - after a successful decode, an empty "InAppPurchaseProduct" list is
//   filled from the "IPhoneInAppPurchaseProduct" list (credit 0).
// The changes stay in the message. Assignment copies without them.
#include <cstdint>

#include "protocol/messages/MessageModel.h"
#include "protocol/messages/PelbError.h"

class CUserAccountMessage : public NgMessaging::CMessage {
public:
    // ---- IEs ------------------------------------------------------------------

    class CMessageType : public NgMessaging::CIE {
    public:
        TAV_NG_IE(CMessageType, "MessageType")
        enum EMessageType : int32_t {
            // The numbers are written out because they are not continuous: some are left free, and
            // Test1 stands apart at 1000. A new type needs a row in kUserAccountMessageTypes as
            // well, or dumps show it as "Unknown".
            LogonRequest = 1,
            LogonRequestAnswer = 2,
            UserLogon = 3,
            UserLogonResponse = 4,
            CreateAccount = 5,
            Disconnect = 7,
            Balance = 8,
            Alive = 9,
            ValidateVerificationCode = 10,
            SetPushToken = 11,
            SetContactList = 12,
            VerificationStatusUpdate = 13,
            SendInvitation = 14,
            ContactRegistered = 15,
            ForgotPassword = 16,
            RequestNewVerficationCode = 17,
            SubscriptionInfo = 18,
            QuennixContact = 21,
            Logoff = 22,
            LabelQuery = 23,
            SetPhoneNumbers = 24,
            CreateAccountResult = 25,
            VerifyPhoneNumber = 26,
            VerifyPhoneNumberResult = 27,
            VerifyPhoneNumberCode = 28,
            VerifyPhoneNumberProgress = 29,
            ExportContact = 30,
            PaymentData = 31,
            PaymentResult = 32,
            IsPaymentAllowed = 33,
            IsPaymentAllowedResult = 34,
            AllowedInAppProducts = 35,
            NotificationConfirmation = 36,
            PurchaseStateChanged = 37,
            SendFeedBack = 38,
            ProviderQuery = 39,
            ProviderNameQuery = 40,
            OwnIpQuery = 41,
            LastContact = 42,
            RequestAutoLoginCode = 43,
            RequestAutoLoginCodeResponse = 44,
            Test1 = 1000,
        };
        CMessageType();
        // The type is an ordinary field in an IE of its own, and this class checks nothing against
        // it. Setting it to Balance, for example, neither fills nor requires
        // m_cBalanceInformation.
        NgMessaging::CEnumField<EMessageType> m_eMessageType;
    };

    class CPasswordNonce : public NgMessaging::CIE {
    public:
        TAV_NG_IE(CPasswordNonce, "PasswordNonce")
        CPasswordNonce();
        NgMessaging::CUnsignedInt64Field m_uc64TimerTick;
        NgMessaging::CStringField m_cNonceValue;
    };

    class CAutoLoginInfo : public NgMessaging::CIE {
    public:
        TAV_NG_IE(CAutoLoginInfo, "AutoLoginInfo")
        CAutoLoginInfo();
        // All three are signed 64-bit fields. A value with its top bit set therefore reads as
        // negative, which matters when it is printed or ordered but not when it is compared for
        // equality.
        NgMessaging::CInt64Field m_i64UserHash;
        NgMessaging::CInt64Field m_i64Nonce;
        NgMessaging::CInt64Field m_i64LoginHash;
    };

    class CAutoLoginProperties : public NgMessaging::CIE {
    public:
        TAV_NG_IE(CAutoLoginProperties, "AutoLoginProperties")

        class CMaxLoginCount : public NgMessaging::CIE {
        public:
            TAV_NG_IE(CMaxLoginCount, "MaxLoginCount")
            CMaxLoginCount();
            NgMessaging::CUnsignedIntField m_uiCount;
        };

        class CExpirationTime : public NgMessaging::CIE {
        public:
            TAV_NG_IE(CExpirationTime, "ExpirationTime")
            CExpirationTime();
            NgMessaging::CUnsignedIntField m_uiSeconds;
        };

        // This IE has no fields of its own and so no constructor to name them. Its data sits in
        // two nested IEs, which name their own fields.
        CMaxLoginCount m_cMaxLoginCount;
        CExpirationTime m_cExpirationTime;
    };

    class CUserInfo : public NgMessaging::CIE {
    public:
        TAV_NG_IE(CUserInfo, "UserInfo")
        CUserInfo();
        NgMessaging::CStringField m_cUserName;
        NgMessaging::CStringField m_cPassword;  // secret
    };

    class CUserResponse : public NgMessaging::CIE {
    public:
        TAV_NG_IE(CUserResponse, "UserResponse")
        enum EResponse : int32_t {
            // Success is 1 and the other listed values are refusals, so the field cannot be tested
            // as a truth value. The numbers differ from those of CResult::EError even where names
            // agree: InvalidPassword is 7 here and 29 there, where 7 is WrongVerificationCode.
            Success = 1,
            InvalidUserNamePassword = 2,
            LogonRequestRateBlocked = 3,
            SystemError = 4,
            NotAQuilloraLabel = 5,
            InvalidUsername = 6,
            InvalidPassword = 7,
            EmailAddressNotValid = 8,
            InvalidPasswordTooShort = 9,
            InvalidPasswordSameAsAccountName = 10,
            InvalidPasswordAllTheSameCharacters = 11,
            InvalidPasswordReservedWord = 12,
            UsernameAlreadyExists = 13,
            RegisterRequestRateBlocked = 14,
            PasswordIncreaseDecrease = 15,
            AccountDisabled = 16,
            InvalidClientVersion = 17,
        };
        CUserResponse();
        NgMessaging::CEnumField<EResponse> m_eResponse;
    };

    class CClientStatus : public NgMessaging::CIE {
    public:
        TAV_NG_IE(CClientStatus, "ClientStatus")
        enum EClientStatus : int32_t { Offline = 0, Disconnected = 1, Online = 2, Busy = 3, Away = 4, Custom = 20 };
        CClientStatus();
        NgMessaging::CEnumField<EClientStatus> m_eClientStatus;
        // A free text beside the status. The class does not tie it to Custom, so it can be filled
        // with any status, and Custom can be set without it.
        NgMessaging::CStringField m_sCustomClientStatus;
    };

    class CVersionInformation : public NgMessaging::CIE {
    public:
        TAV_NG_IE(CVersionInformation, "VersionInformation")
        enum EPlatform : int32_t {
            // The signed base type allows this -1. 0 is no platform at all: it has no enumerator,
            // and a dump shows it as "Unknown".
            Error = -1,
            Windows = 1,
            iOS = 2,
            Android = 3,
            Symbian = 4,
            BlackBerry = 5,
            WindowsPhone7 = 6,
            // The dump name is "Quennix-Mac", with a hyphen that an enumerator cannot contain, so
            // searching a dump for the identifier finds nothing.
            QuennixMac = 7,
            WindowsMobile = 8,
            WindowsPhone8 = 9,
            WindowsRT = 10,
            HTML = 11,
        };
        // The service's client applications; 1 is this program.
        enum EApplicationType : int32_t { applicationTypeQuillora = 1 };
        CVersionInformation();
        NgMessaging::CStringField m_sApplicationId;
        NgMessaging::CUnsignedIntField m_uiMajor;
        NgMessaging::CUnsignedIntField m_uiMinor;
        NgMessaging::CUnsignedIntField m_uiBuild;
        NgMessaging::CEnumField<EPlatform> m_ePlatform;
        // One enumerator is declared, but the fixed base type lets the field hold any 32-bit
        // number, so the other applications listed in kApplicationTypes, such as 7 or 100, can be
        // carried too. A switch over this type needs a default case.
        NgMessaging::CEnumField<EApplicationType> m_eApplicationType;
    };

    class CZelProductInformation : public NgMessaging::CIE {
    public:
        TAV_NG_IE(CZelProductInformation, "ZelProductInformation")
        CZelProductInformation();
        NgMessaging::CUnsignedIntField m_uiZelProductNr;
    };

    class CUsedLabelName : public NgMessaging::CIE {
    public:
        TAV_NG_IE(CUsedLabelName, "UsedLabelName")
        CUsedLabelName();
        NgMessaging::CStringField m_sLabelName;
    };

    class CBalanceInformation : public NgMessaging::CIE {
    public:
        TAV_NG_IE(CBalanceInformation, "BalanceInformation")
        CBalanceInformation();
        // The amount is signed, so a balance below zero can be carried. The class does not state
        // its unit, and the currency travels beside it as text.
        NgMessaging::CInt64Field m_i64Balance;
        NgMessaging::CStringField m_sCurrency;
    };

    class CCountry : public NgMessaging::CIE {
    public:
        TAV_NG_IE(CCountry, "Country")
        CCountry();
        NgMessaging::CIntField m_iCountryCode;
    };

    class CResult : public NgMessaging::CIE {
    public:
        TAV_NG_IE(CResult, "Result")
        enum EError : int32_t {
            // The encoder writes 0 for a successful result, so this value does not by itself show
            // a failure of unknown kind. Look at Success first.
            Unspecified = 0,
            SystemError = 1,
            AccountDoesntExist = 2,
            InvalidUsername = 3,
            UserAlreadyRegistered = 4,
            EmptyVerificationCode = 5,
            RegistrationInProgressOnAnotherDevice = 6,
            WrongVerificationCode = 7,
            TooManyVerificationAttempts = 8,
            PhoneBusy = 9,
            DialingFailed = 10,
            PhoneNotAnswered = 11,
            VerificationCallInProgress = 12,
            ZelProductNotConfigured = 13,
            NotMobileNumber = 14,
            SmsFailed = 15,
            HangupBeforeAnnounceCode = 16,
            // Numbering jumps from 16 to 20 here and from 31 to 201 further down. The field can
            // still hold a value in a gap, and a dump then shows its number: 18 reads "Unknown
            // error 18".
            InvalidPasswordTooShort = 20,
            InvalidPasswordTooLong = 21,
            InvalidPasswordInvalidCharacter = 22,
            InvalidPasswordSameAsAccountName = 23,
            InvalidPasswordAllTheSameCharacters = 24,
            InvalidPasswordIncreasingOrDecreasing = 25,
            InvalidPasswordReservedWord = 26,
            EmailAddressNotValid = 27,
            RegistrationDenied = 28,
            InvalidPassword = 29,
            InvalidVerificationCode = 30,
            ServiceNotAllowdForThisLabel = 31,
            // These values pair a subject with a period: 201 to 203 are the customer for day, week
            // and month, and 204 to 206 the device in the same order. A device code is thus the
            // matching customer code plus 3.
            eVelocityHitCustomerDayTrx = 201,
            eVelocityHitCustomerWeekTrx = 202,
            eVelocityHitCustomerMonthTrx = 203,
            eVelocityHitDeviceDayTrx = 204,
            eVelocityHitDeviceWeekTrx = 205,
            eVelocityHitDeviceMonthTrx = 206,
        };
        CResult();
        // Success decides what becomes of the other two fields. If it is true when the message is
        // encoded, they are cleared in the message itself, so an error code that has to reach the
        // other side needs Success false.
        NgMessaging::CBoolField m_success;
        NgMessaging::CEnumField<EError> m_errorCode;
        NgMessaging::CStringField m_errorString;
    };

    // A second error IE beside CResult, with an error type from another header. PrepareForEncoding
    // does not touch it, so it stays as set even when the Result reports success. It has no
    // constructor because neither field gets a name.
    class IEError : public NgMessaging::CIE {
    public:
        TAV_NG_IE(IEError, "Error")
        NgMessaging::CEnumField<Tav::Pelb::Error::EError> m_error;  // unnamed
        NgMessaging::CStringField m_text;                           // unnamed
    };

    class CAuthenticationToken : public NgMessaging::CIE {
    public:
        TAV_NG_IE(CAuthenticationToken, "AuthenticationToken")
        CAuthenticationToken();
        NgMessaging::CInt64Field m_authenticationToken;
    };

    class CUrl : public NgMessaging::CIE {
    public:
        TAV_NG_IE(CUrl, "Url")
        CUrl();
        NgMessaging::CStringField m_url;
    };

    class CUserName : public NgMessaging::CIE {
    public:
        TAV_NG_IE(CUserName, "UserName")
        CUserName();
        NgMessaging::CStringField m_sUserName;
    };

    class CVerificationType : public NgMessaging::CIE {
    public:
        TAV_NG_IE(CVerificationType, "VerificationType")
        enum EType : int32_t { Sms = 1, Narrator = 2 };
        CVerificationType();
        NgMessaging::CEnumField<EType> m_type;
    };

    class CVerificationCode : public NgMessaging::CIE {
    public:
        TAV_NG_IE(CVerificationCode, "VerificationCode")
        CVerificationCode();
        NgMessaging::CStringField m_sVerificationCode;
    };

    class CDeviceIdentifier : public NgMessaging::CIE {
    public:
        TAV_NG_IE(CDeviceIdentifier, "DeviceIdentifier")
        CDeviceIdentifier();
        NgMessaging::CStringField m_sDeviceIdentifier;
    };

    class CPushToken : public NgMessaging::CIE {
    public:
        TAV_NG_IE(CPushToken, "PushToken")
        CPushToken();
        NgMessaging::CStringField m_sPushToken;
    };

    class CConnectionType : public NgMessaging::CIE {
    public:
        TAV_NG_IE(CConnectionType, "ConnectionType")
        enum EConnectionType : int32_t {
            WiFi = 1,
            // Dumped as "3G", a text that no enumerator could spell, since a C++ name cannot begin
            // with a digit.
            ThreeG = 2,
            NoInternet = 3,
            Cdma = 4,
            Ethernet = 5,
            BlackBerryBis = 6,
            BlackBerryMds = 7,
        };
        CConnectionType();
        NgMessaging::CEnumField<EConnectionType> m_connectionType;
        NgMessaging::CStringField m_description;
    };

    class CInvitationInformation : public NgMessaging::CIE {
    public:
        TAV_NG_IE(CInvitationInformation, "InvitationInformation")
        enum EInvitationType : int32_t {};  // the server's values; none has a name
        CInvitationInformation();
        NgMessaging::CStringField m_sDestination;
        NgMessaging::CStringField m_sSender;
        NgMessaging::CEnumField<EInvitationType> m_eInvitationType;
    };

    class CDeviceModelInformation : public NgMessaging::CIE {
    public:
        TAV_NG_IE(CDeviceModelInformation, "DeviceModelInformation")
        CDeviceModelInformation();
        NgMessaging::CStringField m_sModel;
    };

    class CDevicePlatformInformation : public NgMessaging::CIE {
    public:
        TAV_NG_IE(CDevicePlatformInformation, "DevicePlatformInformation")
        CDevicePlatformInformation();
        NgMessaging::CStringField m_sVersion;
    };

    // An IE without fields: all it can tell is whether it is present. It therefore declares no
    // constructor to name anything.
    class CAliveResponseRequest : public NgMessaging::CIE {
    public:
        TAV_NG_IE(CAliveResponseRequest, "AliveResponseRequest")
    };

    // This IE also works by presence alone. Setting it is the whole request, and there is no field
    // for a reason or a delay.
    class CReconnectRequest : public NgMessaging::CIE {
    public:
        TAV_NG_IE(CReconnectRequest, "ReconnectRequest")
    };

    class CVoipInNr : public NgMessaging::CIE {
    public:
        TAV_NG_IE(CVoipInNr, "VoipInNr")
        CVoipInNr();
        NgMessaging::CStringField m_sVoipInPhoneNr;
    };

    class CQueryId : public NgMessaging::CIE {
    public:
        TAV_NG_IE(CQueryId, "QueryId")
        CQueryId();
        NgMessaging::CUnsignedIntField m_uiId;
    };

    class COptions : public NgMessaging::CIE {
    public:
        TAV_NG_IE(COptions, "Options")
        COptions();
        NgMessaging::CBoolField m_bVoipCall;
        NgMessaging::CBoolField m_bLocalAccess;
        NgMessaging::CBoolField m_bPhone2Phone;
        NgMessaging::CBoolField m_bSMS;
        NgMessaging::CBoolField m_bCallerID;
        NgMessaging::CBoolField m_bFeature1;
    };

    class CClientReference : public NgMessaging::CIE {
    public:
        TAV_NG_IE(CClientReference, "ClientReference")
        CClientReference();
        NgMessaging::CUnsignedIntField m_uiRequestNr;
    };

    class CPaymentId : public NgMessaging::CIE {
    public:
        TAV_NG_IE(CPaymentId, "PaymentId")
        CPaymentId();
        NgMessaging::CStringField m_sProductIdentifier;
        NgMessaging::CStringField m_sTransactionIdentifier;
        // The price appears twice, as sLocalizedPrice and as sPrice, both strings. The class
        // derives neither from the other, so whoever fills the IE has to keep them consistent with
        // each other and with the currency symbol and code.
        NgMessaging::CStringField m_sLocalizedPrice;
        NgMessaging::CStringField m_sPrice;
        NgMessaging::CStringField m_sCurrencySymbol;
        NgMessaging::CStringField m_sCurrencyCode;
    };

    class CPaymentData : public NgMessaging::CIE {
    public:
        TAV_NG_IE(CPaymentData, "PaymentData")
        CPaymentData();
        // The receipt is held in a binary field and not in a string, so it need not be valid text
        // and should not be handled as such.
        NgMessaging::CBinaryField m_pTransactionReceiptData;
    };

    class CEmailAddress : public NgMessaging::CIE {
    public:
        TAV_NG_IE(CEmailAddress, "EmailAddress")
        CEmailAddress();
        NgMessaging::CStringField m_sEmailAddress;
    };

    class CPurchaseStateData : public NgMessaging::CIE {
    public:
        TAV_NG_IE(CPurchaseStateData, "PurchaseStateData")
        CPurchaseStateData();
        // A signature depends on the exact bytes it was made over, so signed data has to be passed
        // on unchanged, without trimming, reformatting or a change of encoding.
        NgMessaging::CStringField m_inappSignedData;
        NgMessaging::CStringField m_inappSignature;
    };

    class CNotificationConfirmation : public NgMessaging::CIE {
    public:
        TAV_NG_IE(CNotificationConfirmation, "NotificationConfirmation")
        CNotificationConfirmation();
        NgMessaging::Fields::FieldArray m_notificationIdList;
    };

    class CCallIsActive : public NgMessaging::CIE {
    public:
        TAV_NG_IE(CCallIsActive, "CallIsActive")
        CCallIsActive();
        // This reference is 64 bits wide, unlike the request number and the query id in this
        // message, so storing it in a 32-bit variable would cut it.
        NgMessaging::CUnsignedInt64Field m_uiUniqueCallReference;
    };

    class CDontSendContacts : public NgMessaging::CIE {
    public:
        TAV_NG_IE(CDontSendContacts, "DontSendContacts")
    };

    class CFeedback : public NgMessaging::CIE {
    public:
        TAV_NG_IE(CFeedback, "Feedback")
        // The values of CVersionInformation::EApplicationType, with the same names.
        enum EApplicationType : int32_t { applicationTypeQuillora = 1 };
        enum EIssueType : int32_t {
            // 0 is a real issue here, so a zero cannot stand for "nothing chosen". NotListed is a
            // separate value, 6.
            Audio = 0,
            Connectivity = 1,
            Stability = 2,
            UserInterface = 3,
            Account = 4,
            Suggestion = 5,
            NotListed = 6,
        };
        CFeedback();
        // Although the numbers agree, this type and the one in CVersionInformation do not convert
        // to each other, and copying a value across needs a cast. Each also has its own registered
        // name function.
        NgMessaging::CEnumField<EApplicationType> m_applicationType;
        NgMessaging::CStringField m_userName;
        NgMessaging::CEnumField<EIssueType> m_issueType;
        NgMessaging::CStringField m_userFeedBack;
        NgMessaging::CStringField m_issueTypeDescription;
    };

    class CSIPProviderName : public NgMessaging::CIE {
    public:
        TAV_NG_IE(CSIPProviderName, "SIPProviderName")
        CSIPProviderName();
        NgMessaging::CStringField m_name;
    };

    class CSIPProviderDetails : public NgMessaging::CIE {
    public:
        TAV_NG_IE(CSIPProviderDetails, "SIPProviderDetails")
        CSIPProviderDetails();
        NgMessaging::CStringField m_proxyHost;
        // The port is an unsigned int field, so the type itself does not hold it to 65535. Code
        // that passes it to a socket has to check the range first, and the same goes for the
        // registrar port.
        NgMessaging::CUnsignedIntField m_proxyPort;
        NgMessaging::CStringField m_registrarHost;
        NgMessaging::CUnsignedIntField m_registrarPort;
    };

    class CThirdPartySIPProviderProcedureResult : public NgMessaging::CIE {
    public:
        TAV_NG_IE(CThirdPartySIPProviderProcedureResult, "ThirdPartySIPProviderProcedureResult")
        enum Result : int32_t { resultAccepted = 0, resultUnknown = 1, resultInvalidProxyAddress = 2 };
        CThirdPartySIPProviderProcedureResult();
        // 0 is the accepted outcome here, whereas CUserResponse counts success as 1. A zero test
        // that suits one of them is wrong for the other.
        NgMessaging::Fields::EnumField<Result> m_result;
    };

    class CProductInfo : public NgMessaging::CIE {
    public:
        TAV_NG_IE(CProductInfo, "ProductInfo")
        CProductInfo();
        NgMessaging::CUnsignedIntField m_uiProduct;
        NgMessaging::CUnsignedIntField m_uiBrand;
    };

    // ---- Records of the IE arrays ------------------------------------------------

    class CSubscriptionInformation : public NgMessaging::CIEArrayElement {
    public:
        // The record classes from here on derive from CIEArrayElement and not from CIE. The
        // message holds them in CIEArray members, so each kind can occur several times or not at
        // all.
        TAV_NG_IE(CSubscriptionInformation, "SubscriptionInformation")
        CSubscriptionInformation();
        NgMessaging::CStringField m_sSubscriptionDescription;
    };

    class CContact : public NgMessaging::CIEArrayElement {
    public:
        TAV_NG_IE(CContact, "Contact")
        CContact();
        NgMessaging::CStringField m_sPhoneNumber;
        NgMessaging::CStringField m_sName;
    };

    class CRegisteredContact : public NgMessaging::CIEArrayElement {
    public:
        TAV_NG_IE(CRegisteredContact, "RegisteredContact")
        CRegisteredContact();
        NgMessaging::CStringField m_sPhoneNumberOriginal;
        NgMessaging::CStringField m_sPhoneNumberClean;
    };

    // A full contact card.
    class CQuennixContact : public NgMessaging::CIEArrayElement {
    public:
        TAV_NG_IE(CQuennixContact, "QuennixContact")
        enum EPhoneNrType : int32_t { Unspecified = 0, Home = 1, Office = 2, Mobile = 3, Voip = 4, Fax = 5 };
        CQuennixContact();
        NgMessaging::CStringField m_sFirstName;
        NgMessaging::CStringField m_sMiddleName;
        NgMessaging::CStringField m_sLastName;
        NgMessaging::CStringField m_sCompanyName;
        // Phone types and phone numbers are two separate arrays here, where CPhoneNumber keeps
        // each pair in one record. The class does not tie the two lengths together, so code that
        // pairs entries by index has to check both counts first.
        NgMessaging::CFieldArray<NgMessaging::CEnumField<EPhoneNrType>> m_aePhoneNumberType;
        NgMessaging::CFieldArray<NgMessaging::CStringField> m_asPhoneNumber;
        NgMessaging::CStringField m_sEmailAddress;
        NgMessaging::CStringField m_sAddressStreet;
        NgMessaging::CStringField m_sAddressZIP;
        NgMessaging::CStringField m_sAddressCity;
        NgMessaging::CStringField m_sAddressState;
        NgMessaging::CUnsignedIntField m_uiIsoCountryCode;
    };

    class CLabelInfo : public NgMessaging::CIEArrayElement {
    public:
        TAV_NG_IE(CLabelInfo, "LabelInfo")
        CLabelInfo();
        NgMessaging::CUnsignedIntField m_uiProduct;
        NgMessaging::CUnsignedIntField m_uiBrand;
        NgMessaging::CUnsignedIntField m_uiZelProduct;
        NgMessaging::CStringField m_sDescription;
    };

    class CPhoneNrInfo : public NgMessaging::CIEArrayElement {
    public:
        TAV_NG_IE(CPhoneNrInfo, "PhoneNrInfo")
        CPhoneNrInfo();
        // The type comes from CQuennixContact, so the contact card and both phone number records
        // share one set of values and one set of dump names.
        NgMessaging::CEnumField<CQuennixContact::EPhoneNrType> m_ePhoneNrType;
        NgMessaging::CStringField m_sPhoneNumber;
        NgMessaging::CBoolField m_bVerified;
    };

    // This is CPhoneNrInfo without the verified flag. The two are unrelated C++ types, so moving
    // an entry from one list to the other means copying it field by field.
    class CPhoneNumber : public NgMessaging::CIEArrayElement {
    public:
        TAV_NG_IE(CPhoneNumber, "PhoneNumber")
        CPhoneNumber();
        NgMessaging::CEnumField<CQuennixContact::EPhoneNrType> m_ePhoneNrType;
        NgMessaging::CStringField m_sPhoneNumber;
    };

    // A product of an application store, by name only.
    class CIPhoneInAppPurchaseProduct : public NgMessaging::CIEArrayElement {
    public:
        TAV_NG_IE(CIPhoneInAppPurchaseProduct, "IPhoneInAppPurchaseProduct")
        CIPhoneInAppPurchaseProduct();
        NgMessaging::CStringField m_sProductName;
    };

    // A product of an application store with its calling credit.
    class CInAppPurchaseProduct : public NgMessaging::CIEArrayElement {
    public:
        TAV_NG_IE(CInAppPurchaseProduct, "InAppPurchaseProduct")
        CInAppPurchaseProduct();
        NgMessaging::CStringField m_sProductName;
        // A product that Decode took over from the name-only list has 0 here, just like one that
        // was sent with 0. A zero therefore does not prove that the product gives no credit.
        NgMessaging::CUnsignedIntField m_uiCreditCents;
    };

    class CProviderInfo : public NgMessaging::CIEArrayElement {
    public:
        TAV_NG_IE(CProviderInfo, "ProviderInfo")
        enum EProviderType : int32_t { providerTypeOwn = 1, providerTypeThirdParty = 2 };
        CProviderInfo();
        NgMessaging::CEnumField<EProviderType> m_eProviderType;
        NgMessaging::CStringField m_sName;
        NgMessaging::CStringField m_sRegistrar;
        NgMessaging::CUnsignedIntField m_uiRegistrarPort;
        NgMessaging::CStringField m_sProxy;
        NgMessaging::CUnsignedIntField m_uiProxyPort;
    };

    class CSIPProviderNameArrayElement : public NgMessaging::CIEArrayElement {
    public:
        TAV_NG_IE(CSIPProviderNameArrayElement, "SIPProviderNameArrayElement")
        CSIPProviderNameArrayElement();
        NgMessaging::CStringField m_name;
    };

    // A range of IPv4 addresses, each as a 32-bit number.
    class COwnIp : public NgMessaging::CIEArrayElement {
    public:
        TAV_NG_IE(COwnIp, "OwnIp")
        COwnIp();
        NgMessaging::CUnsignedIntField m_ipFrom;
        NgMessaging::CUnsignedIntField m_ipTo;
    };

    // ---- Message ---------------------------------------------------------------

    CUserAccountMessage() { BuildIETable(); }

    // The three overrides add the preparation or the product fill around the base versions, and
    // being virtual they also take effect through a CMessage reference. PrepareForEncoding is
    // public because the nested field encoder, which is no member of this class, calls it too.
    void EncodeAt(uint32_t offset) override;
    bool Encode() override;
    // DecodeBuffer and DecodeRaw reach this one.
    bool Decode(const uint8_t* data, uint32_t length) override;

    // What every encoding does first: the purchase-product copy, then the
    // result normalisation (see above).
    void PrepareForEncoding();

    // The members from here on are constructed in the order they are declared. All of them are
    // complete before the constructor body builds the IE table.
    CMessageType m_cMessageType;
    CPasswordNonce m_cPasswordNonce;
    CAutoLoginInfo m_cAutoLoginInfo;
    CAutoLoginProperties m_cAutoLoginProperties;
    CUserInfo m_cUserInfo;
    CUserResponse m_cUserResponse;
    CClientStatus m_cClientStatus;
    CVersionInformation m_cVersionInformation;
    CZelProductInformation m_cZelProductInformation;
    CUsedLabelName m_cUsedLabelName;
    CBalanceInformation m_cBalanceInformation;
    NgMessaging::CIEArray<CSubscriptionInformation> m_aSubscriptionInformation;
    CCountry m_cCountry;
    // PrepareForEncoding may change this member in place, so after an encode its error code and
    // text can differ from what the caller had set.
    CResult m_cResult;
    IEError m_ieError;
    CAuthenticationToken m_cAuthenticationToken;
    CUrl m_cUrl;
    CUserName m_cUserName;
    CVerificationType m_cVerificationType;
    CVerificationCode m_cVerificationCode;
    CDeviceIdentifier m_cDeviceIdentifier;
    CPushToken m_cPushToken;
    CConnectionType m_cConnectionType;
    NgMessaging::CIEArray<CContact> m_aContact;
    NgMessaging::CIEArray<CRegisteredContact> m_aRegisteredContact;
    CInvitationInformation m_cInvitationInformation;
    CDeviceModelInformation m_cDeviceModelInformation;
    CDevicePlatformInformation m_cDevicePlatformInformation;
    CAliveResponseRequest m_cAliveResponseRequest;
    CReconnectRequest m_cReconnectRequest;
    NgMessaging::CIEArray<CQuennixContact> m_aQuennixContact;
    NgMessaging::CIEArray<CLabelInfo> m_aLabelInfo;
    CVoipInNr m_cVoipInNr;
    CQueryId m_cQueryId;
    NgMessaging::CIEArray<CPhoneNrInfo> m_aPhoneNrInfo;
    NgMessaging::CIEArray<CPhoneNumber> m_aPhoneNumber;
    COptions m_cOptions;
    // This list and the next are tied: an empty one is filled from the other, this one before
    // encoding and the next after decoding. A list that has entries is not refreshed, so a product
    // added to one of them after that has to be added to the other by hand.
    NgMessaging::CIEArray<CIPhoneInAppPurchaseProduct> m_aIPhoneInAppPurchaseProduct;
    NgMessaging::CIEArray<CInAppPurchaseProduct> m_aInAppPurchaseProduct;
    CClientReference m_cClientReference;
    CPaymentId m_cPaymentId;
    CPaymentData m_cPaymentData;
    CEmailAddress m_cEmailAddress;
    CPurchaseStateData m_cPurchaseStateData;
    CNotificationConfirmation m_cNotificationConfirmation;
    CCallIsActive m_cCallIsActive;
    CDontSendContacts m_cDontSendContacts;
    CFeedback m_cFeedback;
    NgMessaging::CIEArray<CProviderInfo> m_aProviderInfo;
    CSIPProviderName m_cSIPProviderName;
    NgMessaging::CIEArray<CSIPProviderNameArrayElement> m_aSIPProviderNameArrayElement;
    CSIPProviderDetails m_cSIPProviderDetails;
    CThirdPartySIPProviderProcedureResult m_cThirdPartySIPProviderProcedureResult;
    NgMessaging::CIEArray<COwnIp> m_aOwnIp;
    CProductInfo m_cProductInfo;

private:
    // Both helpers do nothing unless their target list is empty and their source is not, so they
    // neither merge two lists nor overwrite entries. They are private because they are steps of
    // PrepareForEncoding and Decode, not operations for callers.
    void CopyInAppProductsToIPhoneProducts();
    void CopyIPhoneProductsToInAppProducts();
};

// An account message nested in another message (the envelope's) is encoded
// by its message field, which writes the IEs without going through
// EncodeAt; the field prepares it there like one encoded on its own.
template <>
uint32_t NgMessaging::CMessageFieldElement<CUserAccountMessage>::CPrivate::Encode(uint8_t* output, uint32_t room);
