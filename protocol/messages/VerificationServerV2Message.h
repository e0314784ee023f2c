#pragma once
// CVerificationServerV2Message: requests to the verification server (proof
// that a subscriber owns a phone number, by an SMS code or an announced code)
// and its answers. It travels encoded in the BinaryDataV1 element of
// signalling messages of type 806.
#include <cstdint>

#include "protocol/messages/MessageModel.h"
#include "protocol/signaling/VoipCommonTypes.h"

class CVerificationServerV2Message : public NgMessaging::CMessage {
public:
    enum EVerificationType : int32_t { Sms = 1, Narrator = 2, Email = 3 };

    class IEMessageType : public NgMessaging::CIE {
    public:
        TAV_NG_IE(IEMessageType, "MessageType")
        enum EMessageType : int32_t {
            StartSmsVerify = 1,
            StartNarratorVerify = 2,
            ValidateVerification = 3,
            StartEmailVerify = 4,
            StartEmailRevocation = 5,
            StartEmailChange = 6,
            StartEmailNewAccount = 7,
            StartBonusQuery = 8,
            PayPerCall = 9,
            GetVerificationInfo = 10,
            GetAllowedVerificationTypesForPayments = 11,
            IsVerified = 12,
        };
        IEMessageType();
        NgMessaging::CEnumField<EMessageType> m_type;
    };

    class IEVerificationStatus : public NgMessaging::CIE {
    public:
        TAV_NG_IE(IEVerificationStatus, "VerificationStatus")
        enum EVerificationStatus : int32_t {
            NarratorCallStarted = 1,
            NarratorCallEnded = 2,
            ValidateReady = 3,
            SmsStarted = 4,
            SmsEnded = 5,
        };
        IEVerificationStatus();
        NgMessaging::CEnumField<EVerificationStatus> m_status;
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

    class IEPhoneNumber : public NgMessaging::CIE {
    public:
        TAV_NG_IE(IEPhoneNumber, "PhoneNumber")
        IEPhoneNumber();
        NgMessaging::CStringField m_number;
    };

    class IEEmailAddress : public NgMessaging::CIE {
    public:
        TAV_NG_IE(IEEmailAddress, "EmailAddress")
        IEEmailAddress();
        NgMessaging::CStringField m_emailAddress;
        NgMessaging::CStringField m_newEmailAddress;
    };

    class IEGuid : public NgMessaging::CIE {
    public:
        TAV_NG_IE(IEGuid, "Guid")
        IEGuid();
        NgMessaging::CInt64Field m_guid;
    };

    class IEZelInfo : public NgMessaging::CIE {
    public:
        TAV_NG_IE(IEZelInfo, "ZelInfo")
        IEZelInfo();
        NgMessaging::CUnsignedIntField m_zelCustomerNumber;
        NgMessaging::CUnsignedIntField m_zelProductNumber;
    };

    class IEProductInfo : public NgMessaging::CIE {
    public:
        TAV_NG_IE(IEProductInfo, "ProductInfo")
        IEProductInfo();
        NgMessaging::CUnsignedIntField m_product;
        NgMessaging::CUnsignedIntField m_brand;
    };

    class IELabel : public NgMessaging::CIE {
    public:
        TAV_NG_IE(IELabel, "Label")
        IELabel();
        NgMessaging::CIntField m_label;
    };

    class IEVerificationTime : public NgMessaging::CIE {
    public:
        TAV_NG_IE(IEVerificationTime, "VerificationTime")
        IEVerificationTime();
        NgMessaging::CDateTimeField m_verificationTime;
    };

    class IEVerificationCode : public NgMessaging::CIE {
    public:
        TAV_NG_IE(IEVerificationCode, "VerificationCode")
        IEVerificationCode();
        NgMessaging::CStringField m_code;
    };

    class IECountry : public NgMessaging::CIE {
    public:
        TAV_NG_IE(IECountry, "Country")
        IECountry();
        NgMessaging::CEnumField<CVoipCommonTypes::ECountry> m_country;
    };

    class IELanguage : public NgMessaging::CIE {
    public:
        TAV_NG_IE(IELanguage, "Language")
        IELanguage();
        NgMessaging::CStringField m_language;  // text, not a language code
    };

    class IEResult : public NgMessaging::CIE {
    public:
        TAV_NG_IE(IEResult, "Result")
        enum EVerificationResult : int32_t {
            ServerError = 1,
            CliBlocked = 2,
            Fraud = 3,
            VelocityExceeded = 4,
            IncorrectCode = 5,
            NarratorNoCodeAnnounced = 6,
            NarratorNoanswer = 7,
            NarratorBusy = 8,
            NarratorInvalidNumber = 9,
            NarratorDialingFailed = 10,
            NarratorUndefined = 11,
            NotMobileNumber = 12,
            SmsFailed = 13,
            BonusReceived = 16,
            BonusNotReceived = 17,
            BonusDisabled = 18,
            AlreadyVerified = 19,
        };
        enum EResultCode : int32_t {
            rcSuccess = 1,
            rcSystemError = 2,
            rcAlreadyVerified = 3,
            rcAccountCliInBlockedPrefixes = 100,
            rcAccountCliInBnrFraudBlock = 101,
            rcAccountCliInBlockedPRSPrefixes = 102,
            rcAccountCliInvalidNumber = 103,
            rcAccountCliVelocityExceeded = 104,
            rcAccountUsernameVelocityExceeded = 105,
            rcAccountLockVelocityExceeded = 106,
            rcAccountFraudDetectionByHitList = 107,
            rcAccountCliInvalidByCarrierResult = 109,
            rcNarratorFailedToStartCall = 1000,
            rcNarratorConnectedNoCodePlayed = 1002,
            rcNarratorNoAnswer = 1003,
            rcNarratorBusy = 1004,
            rcSmsNotMobileNumber = 10000,
            rcSmsFailed = 10001,
            rcValidateInvalidCode = 100000,
        };
        IEResult();
        NgMessaging::CBoolField m_success;
        NgMessaging::CStringField m_description;
        NgMessaging::CEnumField<EVerificationResult> m_result;
        NgMessaging::CEnumField<EResultCode> m_resultCode;
    };

    class IEEndCause : public NgMessaging::CIE {
    public:
        TAV_NG_IE(IEEndCause, "EndCause")
        // Values 0 to 77, named in the .cpp file.
        enum EVerificationEndCause : int32_t { Undefined = 0, Normal = 1, MediaTypeNotSupported = 77 };
        IEEndCause();
        NgMessaging::CEnumField<EVerificationEndCause> m_endCause;
    };

    class IEVerificationInfo : public NgMessaging::CIEArrayElement {
    public:
        TAV_NG_IE(IEVerificationInfo, "VerificationInfo")
        IEVerificationInfo();
        NgMessaging::CStringField m_phonenumber;
        NgMessaging::CEnumField<EVerificationType> m_verificationtype;
        NgMessaging::CDateTimeField m_utcVerificationTime;
        NgMessaging::CBoolField m_validForPayment;
    };

    class IEAllowedVerificationTypesForPayments : public NgMessaging::CIE {
    public:
        TAV_NG_IE(IEAllowedVerificationTypesForPayments, "AllowedVerificationTypesForPayments")
        IEAllowedVerificationTypesForPayments();
        NgMessaging::CBoolField m_sms;
        NgMessaging::CBoolField m_narrator;
    };

    class IEProcessVersion : public NgMessaging::CIE {
    public:
        TAV_NG_IE(IEProcessVersion, "ProcessVersion")
        // Values 0 to 29, named in the .cpp file.
        enum EProcess : int32_t { ptUnspecified = 0, ptClient = 1, ptVerificationServer = 14, ptMobileClient = 29 };
        IEProcessVersion();
        NgMessaging::CEnumField<EProcess> m_process;
        NgMessaging::CUnsignedIntField m_majorVersion;
        NgMessaging::CUnsignedIntField m_minorVersion;
        NgMessaging::CUnsignedIntField m_buildNumber;
    };

    class IEPlatform : public NgMessaging::CIE {
    public:
        TAV_NG_IE(IEPlatform, "Platform")
        IEPlatform();
        NgMessaging::CEnumField<CVoipCommonTypes::EPlatform> m_platform;
    };

    class IEParseInfo : public NgMessaging::CIE {
    public:
        TAV_NG_IE(IEParseInfo, "ParseInfo")
        IEParseInfo();
        NgMessaging::CStringField m_regex;
    };

    class IEAlreadyVerified : public NgMessaging::CIE {
    public:
        TAV_NG_IE(IEAlreadyVerified, "AlreadyVerified")
        IEAlreadyVerified();
        NgMessaging::CBoolField m_check;
    };

    CVerificationServerV2Message() { BuildIETable(); }

    IEMessageType m_ieMessageType;
    IEVerificationStatus m_ieVerificationStatus;
    IEUserName m_ieUserName;
    IEPassword m_iePassword;
    IEPhoneNumber m_iePhoneNumber;
    IEEmailAddress m_ieEmailAddress;
    IEGuid m_ieGuid;
    IEZelInfo m_ieZelInfo;
    IEProductInfo m_ieProductInfo;
    IELabel m_ieLabel;
    IEVerificationTime m_ieVerificationTime;
    IEVerificationCode m_ieVerificationCode;
    IECountry m_ieCountry;
    IELanguage m_ieLanguage;
    IEResult m_ieResult;
    IEEndCause m_ieEndCause;
    NgMessaging::CIEArray<IEVerificationInfo> m_aVerificationInfo;
    IEAllowedVerificationTypesForPayments m_ieAllowedVerificationTypesForPayments;
    IEProcessVersion m_ieProcessVersion;
    IEPlatform m_iePlatform;
    IEParseInfo m_ieParseInfo;
    IEAlreadyVerified m_ieAlreadyVerified;
};
