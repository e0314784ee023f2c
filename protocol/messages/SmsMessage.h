/*
 * Declares the schema of an SMS exchange: each nested class is one IE with its typed fields, and
 * the message holds one member of each. The IE constructors name the fields, and the message
 * constructor then builds the IE table over the finished members. Request and response share this
 * one class and are told apart by the message type, so the class itself does not say which IEs go
 * with which type.
 */
#pragma once
// CSmsMessage: an SMS request and its response, nested in the envelope's
// "SmsMessage" IE. The client only carries it.
#include <cstdint>

#include "protocol/messages/MessageModel.h"

class CSmsMessage : public NgMessaging::CMessage {
public:
    class CMessageType : public NgMessaging::CIE {
    public:
        TAV_NG_IE(CMessageType, "MessageType")
        enum EMessageType : int32_t { SmsRequest = 1, SmsResponse = 2 };
        CMessageType();
        NgMessaging::CEnumField<EMessageType> m_eMessageType;
    };

    class CANumber : public NgMessaging::CIE {
    public:
        TAV_NG_IE(CANumber, "ANumber")
        CANumber();
        NgMessaging::CStringField m_sNumber;  // sender
    };

    class CBNumber : public NgMessaging::CIE {
    public:
        TAV_NG_IE(CBNumber, "BNumber")
        CBNumber();
        NgMessaging::CStringField m_sNumber;  // destination
    };

    class CText : public NgMessaging::CIE {
    public:
        TAV_NG_IE(CText, "Text")
        CText();
        NgMessaging::CStringField m_sText;
    };

    class CGuid : public NgMessaging::CIE {
    public:
        TAV_NG_IE(CGuid, "Guid")
        CGuid();
        NgMessaging::CStringField m_sGuid;
    };

    class CResult : public NgMessaging::CIE {
    public:
        TAV_NG_IE(CResult, "Result")
        enum ESmsResult : int32_t {
            // The numbers must stay in step with kSmsResults in the source file, or a dump shows
            // the wrong name for a result.
            Success = 1,
            ConnectionFail = 2,
            OperatorFail = 3,
            UnsupportedOperator = 4,
            ExtractResultError = 5,
            DatabaseError = 6,
            NoRoute = 7,
            MissingMandatoryParameter = 8,
            SystemInMaintenance = 9,
            InvalidTimezone = 10,
            MaxScheduleTimeExceeded = 11,
            CarrierNotSupported = 12,
            OperatorDeliveryReportFail = 13,
            ServerError = 14,
            BalanceTooLow = 15,
            ServiceNotAllowdForThisLabel = 16,
        };
        CResult();
        NgMessaging::CEnumField<ESmsResult> m_eResult;
        NgMessaging::CStringField m_sOptionalError;
    };

    class CCharacterCount : public NgMessaging::CIE {
    public:
        TAV_NG_IE(CCharacterCount, "CharacterCount")
        CCharacterCount();
        NgMessaging::CUnsignedIntField m_uiCharacterCount;
    };

    // Members are constructed before a constructor body runs, so all seven IEs exist with named
    // fields when BuildIETable is called.
    CSmsMessage() { BuildIETable(); }

    CMessageType m_cMessageType;
    CANumber m_cANumber;
    CBNumber m_cBNumber;
    CText m_cText;
    CGuid m_cGuid;
    CResult m_cResult;
    CCharacterCount m_cCharacterCount;
};
