#pragma once
// CPhone2PhoneMessage: a call between two telephone numbers that the service
// sets up, nested in the envelope's "CPhone2PhoneMessage" IE. The client only
// carries it.
#include <cstdint>

#include "protocol/messages/MessageModel.h"

class CPhone2PhoneMessage : public NgMessaging::CMessage {
public:
    class CMessageType : public NgMessaging::CIE {
    public:
        TAV_NG_IE(CMessageType, "MessageType")
        enum EMessageType : int32_t {
            mtSessionStart = 1,
            mtSessionStartResponse = 2,
            mtSessionStop = 3,
            mtASideDialing = 4,
            mtASideRinging = 5,
            mtASideConnected = 6,
            mtBSideDialing = 7,
            mtBSideRinging = 8,
            mtBSideConnected = 9,
        };
        CMessageType();
        NgMessaging::CEnumField<EMessageType> m_messageType;
    };

    class CTotalChargeForCall : public NgMessaging::CIE {
    public:
        TAV_NG_IE(CTotalChargeForCall, "TotalChargeForCall")
        CTotalChargeForCall();
        NgMessaging::CInt64Field m_i64Charge;
        NgMessaging::CUnsignedIntField m_uiCallDuration;
    };

    // The charges of the A side.
    class CChargeInfoA : public NgMessaging::CIE {
    public:
        TAV_NG_IE(CChargeInfoA, "ChargeInfoA")
        CChargeInfoA();
        NgMessaging::CUnsignedInt64Field m_ui64SetupCharge;
        NgMessaging::CUnsignedInt64Field m_ui64Tariff;
        NgMessaging::CUnsignedIntField m_uiTariffInterval;
    };

    // The charges of the B side.
    class CChargeInfoB : public NgMessaging::CIE {
    public:
        TAV_NG_IE(CChargeInfoB, "ChargeInfoB")
        CChargeInfoB();
        NgMessaging::CUnsignedInt64Field m_ui64SetupCharge;
        NgMessaging::CUnsignedInt64Field m_ui64Tariff;
        NgMessaging::CUnsignedIntField m_uiTariffInterval;
    };

    class CANumber : public NgMessaging::CIE {
    public:
        TAV_NG_IE(CANumber, "ANumber")
        CANumber();
        NgMessaging::CStringField m_sNumber;
    };

    class CBNumber : public NgMessaging::CIE {
    public:
        TAV_NG_IE(CBNumber, "BNumber")
        CBNumber();
        NgMessaging::CStringField m_sNumber;
    };

    class CEndCause : public NgMessaging::CIE {
    public:
        TAV_NG_IE(CEndCause, "EndCause")
        enum EEndCause : int32_t {
            Normal = 1,
            Busy = 2,
            NoAnswer = 3,
            SystemFailure = 4,
            ExternalProtocolCause = 5,
            NotFound = 6,
            BalanceTooLow = 7,
            InvalidNumber = 8,
            ServiceNotAllowdForThisLabel = 9,
        };
        CEndCause();
        NgMessaging::CEnumField<EEndCause> m_eValue;
    };

    class CCallId : public NgMessaging::CIE {
    public:
        TAV_NG_IE(CCallId, "IECallId")
        CCallId();
        NgMessaging::CUnsignedIntField m_id;
    };

    class CEndLocation : public NgMessaging::CIE {
    public:
        TAV_NG_IE(CEndLocation, "CEndLocation")
        enum EEndLocation : int32_t {
            Client = 1,
            RemoteNetwork = 2,
            LocalNetworkSP = 3,
            LocalClient = 4,
            OtherClient = 5,
            ASideRemoteNetwork = 6,
            BSideRemoteNetwork = 7,
            Initiator = 8,
            LocalNetworkCS = 9,
            LocalNetworkUS = 10,
            LocalNetworkSS = 11,
        };
        CEndLocation();
        NgMessaging::CEnumField<EEndLocation> m_eValue;
    };

    CPhone2PhoneMessage() { BuildIETable(); }

    CMessageType m_cMessageType;
    CTotalChargeForCall m_cTotalChargeForCall;
    CChargeInfoA m_cChargeInfoA;
    CChargeInfoB m_cChargeInfoB;
    CANumber m_cANumber;
    CBNumber m_cBNumber;
    CEndCause m_cEndCause;
    CCallId m_cCallId;
    CEndLocation m_cEndLocation;
};
