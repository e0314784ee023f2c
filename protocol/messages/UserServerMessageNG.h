#pragma once
// CUserServerMessageNG: requests to the user server (the service that keeps
// the subscriber accounts) and its replies. It travels encoded in the payload
// of a connection-server message, or in the BinaryDataV1 element of a
// signalling message; the client fills a few IEs per request and relies on
// IEResult in a reply, and every other IE is carried, decoded and dumped.
#include <cstdint>

#include "protocol/messages/MessageModel.h"
#include "protocol/signaling/VoipCommonTypes.h"
#include "protocol/signaling/VoipSignalingMessageV2.h"

class CUserServerMessageNG : public NgMessaging::CMessage {
public:
    using Sig = CVoipSignalingMessageV2;

    class IEMessageType : public NgMessaging::CIE {
    public:
        TAV_NG_IE(IEMessageType, "MessageType")
        enum EMessageType : int32_t {
            SyncDataRequest = 1,
            SyncData = 2,
            SyncDataComplete = 3,
            SyncDataBlockEnd = 4,
            SyncDataBlockEndAck = 5,
            PayPerCall = 6,
            MobileRegistration = 7,
            UserStatus = 8,
            UserValidation = 9,
            ChangeForgottenPassword = 10,
            AddPhoneNumber = 11,
            DeletePhoneNumber = 12,
            SetAccountStatus = 13,
            RemovePincode = 14,
            RelayToVerificationServer = 15,
            IsPincodeAvailable = 16,
            BanUser = 17,
            BanCheck = 18,
            StoreWanTestResults = 19,
            GetActiveSessions = 20,
            Balance = 21,
            GetUserInfo = 22,
            ClientInformation = 23,
        };
        IEMessageType();
        NgMessaging::CEnumField<EMessageType> m_type;
    };

    class IEResult : public NgMessaging::CIE {
    public:
        TAV_NG_IE(IEResult, "Result")
        IEResult();
        NgMessaging::CBoolField m_success;
        NgMessaging::CStringField m_description;
        NgMessaging::CIntField m_result;
    };

    class IEZelProductNumber : public NgMessaging::CIE {
    public:
        TAV_NG_IE(IEZelProductNumber, "ZelProductNumber")
        IEZelProductNumber();
        NgMessaging::CIntField m_zelProductNumber;
    };

    class IEZelCustomerNumber : public NgMessaging::CIE {
    public:
        TAV_NG_IE(IEZelCustomerNumber, "ZelCustomerNumber")
        IEZelCustomerNumber();
        NgMessaging::CIntField m_zelCustomerNumber;
    };

    class IEBrand : public NgMessaging::CIE {
    public:
        TAV_NG_IE(IEBrand, "Brand")
        IEBrand();
        NgMessaging::CIntField m_brand;
    };

    class IEProduct : public NgMessaging::CIE {
    public:
        TAV_NG_IE(IEProduct, "Product")
        IEProduct();
        NgMessaging::CIntField m_product;
    };

    class IEUserName : public NgMessaging::CIE {
    public:
        TAV_NG_IE(IEUserName, "UserName")
        IEUserName();
        NgMessaging::CStringField m_userName;
    };

    class IEPassword : public NgMessaging::CIE {
    public:
        TAV_NG_IE(IEPassword, "Password")
        IEPassword();
        NgMessaging::CStringField m_password;  // secret
    };

    class IEEmailAddress : public NgMessaging::CIE {
    public:
        TAV_NG_IE(IEEmailAddress, "EmailAddress")
        enum EStatus : int32_t { NotVerified = 1, Verified = 2 };
        IEEmailAddress();
        NgMessaging::CStringField m_emailAddress;
        NgMessaging::CEnumField<EStatus> m_status;
    };

    class IEPhoneNumber : public NgMessaging::CIE {
    public:
        TAV_NG_IE(IEPhoneNumber, "PhoneNumber")
        IEPhoneNumber();
        NgMessaging::CStringField m_phoneNumber;
    };

    class IEVoipInPhoneNumber : public NgMessaging::CIE {
    public:
        TAV_NG_IE(IEVoipInPhoneNumber, "VoipInPhoneNumber")
        NgMessaging::CStringField m_value;  // unnamed
    };

    class IEPhoneNumberType : public NgMessaging::CIE {
    public:
        TAV_NG_IE(IEPhoneNumberType, "PhoneNumberType")
        IEPhoneNumberType();
        NgMessaging::CEnumField<Sig::EPhoneNrType> m_type;
    };

    class IEIpAddress : public NgMessaging::CIE {
    public:
        TAV_NG_IE(IEIpAddress, "IpAddress")
        IEIpAddress();
        NgMessaging::CStringField m_ipAddress;  // the address as text
    };

    class IEIpAddressV2 : public NgMessaging::CIE {
    public:
        TAV_NG_IE(IEIpAddressV2, "IpAddressV2")
        IEIpAddressV2();
        NgMessaging::CIPAddressField m_ipAddress;
    };

    class IEVerificationCode : public NgMessaging::CIE {
    public:
        TAV_NG_IE(IEVerificationCode, "VerificationCode")
        IEVerificationCode();
        NgMessaging::CStringField m_verificationCode;
    };

    class IECountry : public NgMessaging::CIE {
    public:
        TAV_NG_IE(IECountry, "Country")
        IECountry();
        NgMessaging::CEnumField<CVoipCommonTypes::ECountry> m_country;
    };

    class IEVerificationType : public NgMessaging::CIE {
    public:
        TAV_NG_IE(IEVerificationType, "VerificationType")
        enum EVerificationType : int32_t {
            StartSmsVerify = 1,
            StartNarratorVerify = 2,
            ValidateVerification = 3,
            StartEmailVerify = 4,
            StartEmailRevocation = 5,
            StartEmailChange = 6,
            StartEmailNewAccount = 7,
        };
        IEVerificationType();
        NgMessaging::CEnumField<EVerificationType> m_type;
    };

    class IEError : public NgMessaging::CIE {
    public:
        TAV_NG_IE(IEError, "Error")
        enum ECode : int32_t {};  // the server's codes; none has a name
        IEError();
        NgMessaging::CStringField m_description;
        NgMessaging::CEnumField<ECode> m_code;
    };

    class IEVoipSignalingMessage : public NgMessaging::CIE {
    public:
        TAV_NG_IE(IEVoipSignalingMessage, "VoipSignalingMessage")
        IEVoipSignalingMessage();
        NgMessaging::CBinaryField m_message;  // an encoded signalling message
    };

    class IEIsoCountryCode : public NgMessaging::CIE {
    public:
        TAV_NG_IE(IEIsoCountryCode, "IsoCountryCode")
        IEIsoCountryCode();
        NgMessaging::CIntField m_isoCountryCode;
    };

    class IEVerifyType : public NgMessaging::CIE {
    public:
        TAV_NG_IE(IEVerifyType, "VerifyType")
        enum EVerifyType : int32_t { Sms = 1, Narrator = 2 };
        IEVerifyType();
        NgMessaging::CEnumField<EVerifyType> m_type;
    };

    class IEProcessVersion : public NgMessaging::CIE {
    public:
        TAV_NG_IE(IEProcessVersion, "ProcessVersion")
        IEProcessVersion();
        NgMessaging::CEnumField<Sig::EProcess> m_process;
        NgMessaging::CUnsignedIntField m_majorVersion;
        NgMessaging::CUnsignedIntField m_minorVersion;
        NgMessaging::CUnsignedIntField m_buildNumber;
    };

    class IEConnectionMethod : public NgMessaging::CIE {
    public:
        TAV_NG_IE(IEConnectionMethod, "ConnectionMethod")
        IEConnectionMethod();
        NgMessaging::CEnumField<Sig::EConnectionMethod> m_connectionMethod;
    };

    class IEPlatform : public NgMessaging::CIE {
    public:
        TAV_NG_IE(IEPlatform, "Platform")
        IEPlatform();
        NgMessaging::CEnumField<CVoipCommonTypes::EPlatform> m_platform;
    };

    class IEUserStatus : public NgMessaging::CIE {
    public:
        TAV_NG_IE(IEUserStatus, "UserStatus")
        enum EUserStatus : int32_t { SignedOut = 0, SignedIn = 1 };
        IEUserStatus();
        NgMessaging::CEnumField<EUserStatus> m_status;
    };

    class IESessionInfo : public NgMessaging::CIE {
    public:
        TAV_NG_IE(IESessionInfo, "SessionInfo")
        IESessionInfo();
        NgMessaging::CUnsignedIntField m_serverID;
        NgMessaging::CUnsignedIntField m_sessionID;
    };

    class IEAccountStatus : public NgMessaging::CIE {
    public:
        TAV_NG_IE(IEAccountStatus, "AccountStatus")
        enum EAccountStatus : int32_t { Disabled = 0, Enabled = 1 };
        IEAccountStatus();
        NgMessaging::CEnumField<EAccountStatus> m_status;
    };

    class IEAccountDisableReason : public NgMessaging::CIE {
    public:
        TAV_NG_IE(IEAccountDisableReason, "AccountDisableReason")
        enum EReason : int32_t { Customer = 1, Adac = 2, Hacked = 3 };
        IEAccountDisableReason();
        NgMessaging::CEnumField<EReason> m_reason;
    };

    class IEInitials : public NgMessaging::CIE {
    public:
        TAV_NG_IE(IEInitials, "Initials")
        IEInitials();
        NgMessaging::CStringField m_value;
    };

    class IERemark : public NgMessaging::CIE {
    public:
        TAV_NG_IE(IERemark, "Remark")
        IERemark();
        NgMessaging::CStringField m_value;
    };

    class IEPayload : public NgMessaging::CIE {
    public:
        TAV_NG_IE(IEPayload, "Payload")
        NgMessaging::CBinaryField m_value;  // unnamed
    };

    class IEPincode : public NgMessaging::CIE {
    public:
        TAV_NG_IE(IEPincode, "Pincode")
        NgMessaging::CStringField m_value;  // unnamed
    };

    class IEDuration : public NgMessaging::CIE {
    public:
        TAV_NG_IE(IEDuration, "Duration")
        enum EUnits : int32_t { Milliseconds = 1, Seconds = 2, Minutes = 3, Hours = 4, Days = 5 };
        IEDuration();
        NgMessaging::CUnsignedIntField m_duration;
        NgMessaging::CEnumField<EUnits> m_units;
    };

    // The results of one tested path of the WAN test.
    class IEBandwidthStats : public NgMessaging::CIEArrayElement {
    public:
        TAV_NG_IE(IEBandwidthStats, "BandwidthStatsElement")
        IEBandwidthStats();
        NgMessaging::CIntField m_wanNr;
        NgMessaging::CIntField m_minDelay;
        NgMessaging::CIntField m_maxDelay;
        NgMessaging::CIntField m_avgDelay;
        NgMessaging::CIntField m_lost;
        NgMessaging::CIntField m_lostPercentage;
        NgMessaging::CStringField m_serverAddress;
    };

    class IEClientSession : public NgMessaging::CIEArrayElement {
    public:
        TAV_NG_IE(IEClientSession, "ClientSession")
        IEClientSession();
        NgMessaging::CEnumField<Sig::EUserStatus> m_status;  // no names: dumps the number
        NgMessaging::CEnumField<CVoipCommonTypes::EPlatform> m_platform;
        NgMessaging::CUnsignedIntField m_connectionServerInstance;
        NgMessaging::CUnsignedIntField m_connectionServerSessionId;
        NgMessaging::CStringField m_callerId;
    };

    class IEBalance : public NgMessaging::CIE {
    public:
        TAV_NG_IE(IEBalance, "Balance")
        IEBalance();
        NgMessaging::CStringField m_condition;
        NgMessaging::CInt64Field m_balance;
        NgMessaging::CIntField m_userType;
        NgMessaging::CIntField m_paymentType;
        NgMessaging::CIntField m_rating;
        NgMessaging::CStringField m_currency;
    };

    class CIEUsernameDetails : public NgMessaging::CIE {
    public:
        TAV_NG_IE(CIEUsernameDetails, "UsernameDetails")
        CIEUsernameDetails();
        NgMessaging::CStringField m_firstName;
        NgMessaging::CStringField m_middleName;
        NgMessaging::CStringField m_lastname;
    };

    class CIEPhoneNrs : public NgMessaging::CIE {
    public:
        TAV_NG_IE(CIEPhoneNrs, "PhoneNrs")
        CIEPhoneNrs();
        NgMessaging::CFieldArray<NgMessaging::CStringField> m_phoneNr;
        NgMessaging::CFieldArray<NgMessaging::CIntField> m_type;
    };

    class CIEAddressDetails : public NgMessaging::CIE {
    public:
        TAV_NG_IE(CIEAddressDetails, "AddressDetails")
        CIEAddressDetails();
        NgMessaging::CStringField m_address;
        NgMessaging::CStringField m_zipCode;
        NgMessaging::CStringField m_city;
        NgMessaging::CStringField m_state;
        NgMessaging::CEnumField<CVoipCommonTypes::ECountry> m_country;
        NgMessaging::CStringField m_areaCode;
    };

    class CIEPersonalInfo : public NgMessaging::CIE {
    public:
        TAV_NG_IE(CIEPersonalInfo, "PersonalInfo")
        CIEPersonalInfo();
        NgMessaging::CStringField m_displayName;
        NgMessaging::CDateField m_birthDate;
        NgMessaging::CEnumField<Sig::EGender> m_gender;
        NgMessaging::CEnumField<CVoipCommonTypes::ELanguage> m_language;
        NgMessaging::CStringField m_homepage;
        NgMessaging::CStringField m_company;
    };

    class CPhoneNrInfo : public NgMessaging::CIEArrayElement {
    public:
        TAV_NG_IE(CPhoneNrInfo, "PhoneNrInfo")
        CPhoneNrInfo();
        NgMessaging::CEnumField<Sig::EPhoneNrType> m_type;
        NgMessaging::CStringField m_phoneNr;
        NgMessaging::CBoolField m_verified;
        NgMessaging::CEnumField<Sig::EVerifyType> m_verifyType;
    };

    class IECallerId : public NgMessaging::CIE {
    public:
        TAV_NG_IE(IECallerId, "CallerId")
        NgMessaging::CStringField m_value;  // unnamed
    };

    class IECreation : public NgMessaging::CIE {
    public:
        TAV_NG_IE(IECreation, "Creation")
        NgMessaging::CDateTimeField m_value;  // unnamed
    };

    // Present or absent; no members.
    class IEGetPassword : public NgMessaging::CIE {
    public:
        TAV_NG_IE(IEGetPassword, "GetPassword")
    };

    class CIEForwardInfo : public NgMessaging::CIE {
    public:
        TAV_NG_IE(CIEForwardInfo, "ForwardInfo")
        CIEForwardInfo();
        NgMessaging::CEnumField<Sig::EForwardCondition> m_condition;
        NgMessaging::CBoolField m_enabled;
        NgMessaging::CStringField m_alternative;
        NgMessaging::CBoolField m_active;
    };

    CUserServerMessageNG() { BuildIETable(); }

    // With IEResult present and Success true, empties Description (in the
    // message too) before encoding.
    bool Encode() override;

    IEMessageType m_ieMessageType;
    IEResult m_ieResult;
    IEZelProductNumber m_ieZelProductNumber;
    IEZelCustomerNumber m_ieZelCustomerNumber;
    IEBrand m_ieBrand;
    IEProduct m_ieProduct;
    IEUserName m_ieUserName;
    IEPassword m_iePassword;
    IEEmailAddress m_ieEmailAddress;
    IEPhoneNumber m_iePhoneNumber;
    IEVoipInPhoneNumber m_ieVoipInPhoneNumber;
    IEPhoneNumberType m_iePhoneNumberType;
    IEIpAddress m_ieIpAddress;
    IEIpAddressV2 m_ieIpAddressV2;
    IEVerificationCode m_ieVerificationCode;
    IECountry m_ieCountry;
    IEVerificationType m_ieVerificationType;
    IEError m_ieError;
    IEVoipSignalingMessage m_ieVoipSignalingMessage;
    IEIsoCountryCode m_ieIsoCountryCode;
    IEVerifyType m_ieVerifyType;
    IEProcessVersion m_ieProcessVersion;
    IEConnectionMethod m_ieConnectionMethod;
    IEPlatform m_iePlatform;
    IEUserStatus m_ieUserStatus;
    IESessionInfo m_ieSessionInfo;
    IEAccountStatus m_ieAccountStatus;
    IEAccountDisableReason m_ieAccountDisableReason;
    IEInitials m_ieInitials;
    IERemark m_ieRemark;
    IEPayload m_iePayload;
    IEPincode m_iePincode;
    IEDuration m_ieDuration;
    NgMessaging::CIEArray<IEBandwidthStats> m_aBandwidthStats;
    NgMessaging::CIEArray<IEClientSession> m_aClientSession;
    IEBalance m_ieBalance;
    CIEUsernameDetails m_ieUsernameDetails;
    CIEPhoneNrs m_iePhoneNrs;
    CIEAddressDetails m_ieAddressDetails;
    CIEPersonalInfo m_iePersonalInfo;
    NgMessaging::CIEArray<CPhoneNrInfo> m_aPhoneNrInfo;
    IECallerId m_ieCallerId;
    IECreation m_ieCreation;
    IEGetPassword m_ieGetPassword;
    CIEForwardInfo m_ieForwardInfo;
};
