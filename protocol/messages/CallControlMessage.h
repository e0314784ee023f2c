/*
 * Declares the IEs of three call messages and the outer message that nests them. An IE is a small
 * class holding its fields, a message holds its IEs as members, and the message constructor calls
 * BuildIETable() once those members exist. The outer message puts each inner message into a
 * wrapper IE with a single message field. The IE constructors declared here are defined in the
 * .cpp, where fields get their names and enums their text, so adding a named field or an
 * enumerator means changing both places.
 */
#pragma once
// CCallControlMessage: the call-control sub-message of the envelope (its
// "CallControlMessage" IE), bundling up to three nested messages: call
// progress (CSimpleCallControlMessage), the media bearer of a voice-over-IP
// leg (CAdditionalCallControlVoipBearerMessage) and information during and
// after a call (CAdditionalTavVoipSignalingMessage). The client only carries
// them; the media key and salt and the ICE passwords never show in dumps.
#include <cstdint>

#include "protocol/messages/MessageModel.h"

// The IEs are independent members: nothing in the class ties an end cause to the type End or a
// number to the type Start. Code that fills the message keeps such pairs consistent, and code that
// reads it tests each IE for presence.
class CSimpleCallControlMessage : public NgMessaging::CMessage {
public:
    class CMessageType : public NgMessaging::CIE {
    public:
        // The string names the IE within its message only: "MessageType" and "EndCause" are also
        // IEs of CAdditionalTavVoipSignalingMessage, with other enums behind them.
        TAV_NG_IE(CMessageType, "MessageType")
        enum EMessageType : int32_t { Start = 1, Ringing = 2, Connected = 3, End = 4 };
        CMessageType();
        // The fixed int32_t base lets the enum hold a number outside its list without undefined
        // behaviour, so a switch over it needs a default branch.
        NgMessaging::CEnumField<EMessageType> m_eMessageType;
    };

    class CANumber : public NgMessaging::CIE {
    public:
        TAV_NG_IE(CANumber, "ANumber")
        CANumber();
        NgMessaging::CStringField m_sNumber;
    };

    // Present: the A number must not be shown to the called party.
    class CANumberPresentationNotAllowed : public NgMessaging::CIE {
    public:
        // There are no fields and so no constructor to write; the whole information is whether the
        // IE is present.
        TAV_NG_IE(CANumberPresentationNotAllowed, "ANumberPresentationNotAllowed")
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
            // Sent as ExternalProtocolCause, with the cause in the EndCause IE
            // of CAdditionalTavVoipSignalingMessage.
            NotFound = 6,
            // For a low balance, m_eValue here is ExternalProtocolCause (5) and m_eValue in the
            // other message's EndCause is that enum's own BalanceTooLow (2), not 7. Copying the
            // number across would give a different cause or none.
            BalanceTooLow = 7,
        };
        CEndCause();
        NgMessaging::CEnumField<EEndCause> m_eValue;
    };

    // The call belongs in this constructor's body: the IE members below are constructed by then,
    // whereas the base class constructor runs before they exist.
    CSimpleCallControlMessage() { BuildIETable(); }

    CMessageType m_cMessageType;
    CANumber m_cANumber;
    CANumberPresentationNotAllowed m_cANumberPresentationNotAllowed;
    CBNumber m_cBNumber;
    CEndCause m_cEndCause;
};

// Payload infos and ICE candidates are lists; every other IE is a single member and so occurs at
// most once in a message object.
class CAdditionalCallControlVoipBearerMessage : public NgMessaging::CMessage {
public:
    // Derives from CIEArrayElement instead of CIE because the message keeps these in a CIEArray,
    // one element for each codec entry.
    class CPayLoadInfo : public NgMessaging::CIEArrayElement {
    public:
        TAV_NG_IE(CPayLoadInfo, "PayLoadInfo")
        enum ECodec : int32_t {};  // codec numbers; none has a name
        CPayLoadInfo();
        // An enum without enumerators but with an int32_t base can hold any codec number. A plain
        // integer has to be cast to ECodec first, as C++ does not convert it implicitly.
        NgMessaging::CEnumField<ECodec> m_eCodec;
        NgMessaging::CByteField m_btPayloadType;
        NgMessaging::CUnsignedIntField m_eFrameSize;  // a plain number
    };

    class CMediaAddress : public NgMessaging::CIE {
    public:
        TAV_NG_IE(CMediaAddress, "MediaAddress")
        CMediaAddress();
        NgMessaging::CIPAddressField m_cIPAddress;
        NgMessaging::CUnsignedIntField m_uiPort;
    };

    class CRfc2833PayloadType : public NgMessaging::CIE {
    public:
        TAV_NG_IE(CRfc2833PayloadType, "Rfc2833PayloadType")
        CRfc2833PayloadType();
        // RTP payload types have seven bits, so meaningful values are 0 to 127 although a byte
        // reaches 255. Nothing in the class stops this IE and CRfc2833Disabled from both being
        // present.
        NgMessaging::CByteField m_btRfc2833PayloadType;
    };

    // Present: no RFC 2833 telephone events.
    class CRfc2833Disabled : public NgMessaging::CIE {
    public:
        TAV_NG_IE(CRfc2833Disabled, "Rfc2833Disabled")
    };

    class CT38 : public NgMessaging::CIE {
    public:
        TAV_NG_IE(CT38, "T38")
        CT38();
        NgMessaging::CUnsignedIntField m_uiFaxMaxDatagram;
        NgMessaging::CUnsignedIntField m_uiFaxSpeed;
    };

    // Present: the media goes through an HTTPS connection.
    class CUseHttpsConnection : public NgMessaging::CIE {
    public:
        TAV_NG_IE(CUseHttpsConnection, "UseHttpsConnection")
    };

    // Independent of CUseHttpsConnection: the presence of one IE does not set or imply the other,
    // so both are tested separately.
    class CHttpsProxyAddress : public NgMessaging::CIE {
    public:
        TAV_NG_IE(CHttpsProxyAddress, "HttpsProxyAddress")
        CHttpsProxyAddress();
        NgMessaging::CIPAddressField m_cIPAddress;
        NgMessaging::CUnsignedIntField m_uiPort;
    };

    class CEncryption : public NgMessaging::CIE {
    public:
        TAV_NG_IE(CEncryption, "Encryption")
        enum EAuthenticationType : int32_t { None = 0, HmacSha1_32 = 1, HmacSha1_80 = 2 };
        CEncryption();
        // None is a value that is carried (0). That differs from an absent Encryption IE, which
        // only the presence test shows.
        NgMessaging::CEnumField<EAuthenticationType> m_eAuthenticationType;
        // Neither binary field fixes a length here, so code that uses the key or salt has to check
        // the length against what its algorithm expects.
        NgMessaging::CBinaryField m_btKey;   // secret
        NgMessaging::CBinaryField m_btSalt;  // secret
    };

    // ICE user fragments and passwords of both ends.
    class CStunInfo : public NgMessaging::CIE {
    public:
        TAV_NG_IE(CStunInfo, "StunInfo")
        CStunInfo();
        NgMessaging::CStringField m_sLocalUFrag;
        NgMessaging::CStringField m_sRemoteUFrag;
        NgMessaging::CStringField m_sLocalPassword;   // secret
        NgMessaging::CStringField m_sRemotePassword;  // secret
    };

    // An array element like CPayLoadInfo. It holds an address, a port and a priority only; the
    // transport and candidate type found in an SDP candidate line have no field here.
    class CIceCandidate : public NgMessaging::CIEArrayElement {
    public:
        TAV_NG_IE(CIceCandidate, "IceCandidate")
        CIceCandidate();
        NgMessaging::CIPAddressField m_cIPAddress;
        NgMessaging::CUnsignedIntField m_uiPort;
        // In ICE a larger number means a more preferred candidate. The array itself is not sorted
        // by this class.
        NgMessaging::CUnsignedIntField m_uiPriority;
    };

    class CIEDtls : public NgMessaging::CIE {
    public:
        TAV_NG_IE(CIEDtls, "Dtls")
        enum EMode : int32_t { eClient = 0, eServer = 1 };
        enum EHashFunction : int32_t {
            None = 0,
            SHA1 = 1,
            SHA224 = 2,
            SHA256 = 3,
            SHA384 = 4,
            SHA512 = 5,
            MD5 = 6,
            MD2 = 7,
        };
        CIEDtls();
        // A DTLS handshake needs one client and one server, so the two ends of a connection cannot
        // both act in the same mode.
        NgMessaging::CEnumField<EMode> m_mode;
        NgMessaging::CEnumField<EHashFunction> m_hashFunction;
        // Has meaning only together with m_hashFunction: a SHA1 fingerprint is 20 bytes long and a
        // SHA256 one 32. The class does not compare the length with the chosen function, so change
        // the two together.
        NgMessaging::CBinaryField m_fingerprint;
    };

    CAdditionalCallControlVoipBearerMessage() { BuildIETable(); }

    NgMessaging::CIEArray<CPayLoadInfo> m_aPayLoadInfo;
    CMediaAddress m_cMediaAddress;
    CRfc2833PayloadType m_cRfc2833PayloadType;
    CRfc2833Disabled m_cRfc2833Disabled;
    CT38 m_cT38;
    CUseHttpsConnection m_cUseHttpsConnection;
    CHttpsProxyAddress m_cHttpsProxyAddress;
    CEncryption m_cEncryption;
    CStunInfo m_cStunInfo;
    NgMessaging::CIEArray<CIceCandidate> m_aIceCandidate;
    CIEDtls m_cDtls;
};

// The message type has four values, yet there are IEs with no matching type, among them the end
// cause and the currency details. Test the presence of an IE instead of deducing it from the type.
class CAdditionalTavVoipSignalingMessage : public NgMessaging::CMessage {
public:
    class CMessageType : public NgMessaging::CIE {
    public:
        TAV_NG_IE(CMessageType, "MessageType")
        enum EMessageType : int32_t { DTMF = 1, TotalCharge = 2, Charge = 3, VoiceQualityStatistics = 4 };
        CMessageType();
        NgMessaging::CEnumField<EMessageType> m_eMessageType;
    };

    class CDtmf : public NgMessaging::CIE {
    public:
        TAV_NG_IE(CDtmf, "Dtmf")
        CDtmf();
        NgMessaging::CStringField m_sDtmf;
    };

    // Present: DTMF is generated on the B side only.
    class CDtmfGenerationBSideOnly : public NgMessaging::CIE {
    public:
        TAV_NG_IE(CDtmfGenerationBSideOnly, "DtmfGenerationBSideOnly")
    };

    class CTotalChargeForCall : public NgMessaging::CIE {
    public:
        TAV_NG_IE(CTotalChargeForCall, "TotalChargeForCall")
        CTotalChargeForCall();
        // Signed, while the setup charge and tariff in CChargeInfo are unsigned. A negative total
        // is therefore possible, and converting between the two kinds needs a range check.
        NgMessaging::CInt64Field m_i64Charge;
        NgMessaging::CUnsignedIntField m_uiCallDuration;
    };

    // Present: no total charge is available.
    class CTotalChargeUnknown : public NgMessaging::CIE {
    public:
        // Kept apart from the amount, so that a charge of 0 still means a known total of nothing.
        TAV_NG_IE(CTotalChargeUnknown, "TotalChargeUnknown")
    };

    class CChargeInfo : public NgMessaging::CIE {
    public:
        TAV_NG_IE(CChargeInfo, "ChargeInfo")
        CChargeInfo();
        NgMessaging::CUnsignedInt64Field m_ui64SetupCharge;
        NgMessaging::CUnsignedInt64Field m_ui64Tariff;
        NgMessaging::CUnsignedIntField m_uiTariffInterval;
    };

    class CEndCause : public NgMessaging::CIE {
    public:
        TAV_NG_IE(CEndCause, "EndCause")
        enum EEndCause : int32_t {
            NotFound = 1,
            BalanceTooLow = 2,
            // This cause and the SIP ones have no counterpart in the simple message's enum, which
            // can only say ExternalProtocolCause for them.
            InvalidNumber = 3,
            SIP_Unauthorized = 4,
            SIP_PaymentRequired = 5,
            SIP_Unspecified_Error = 6,
        };
        CEndCause();
        NgMessaging::CEnumField<EEndCause> m_eValue;
    };

    // Needs no constructor of its own, since neither field is given a name and there is no enum to
    // register.
    class CReference : public NgMessaging::CIE {
    public:
        TAV_NG_IE(CReference, "Reference")
        NgMessaging::CUnsignedIntField m_value;  // unnamed
        NgMessaging::CBoolField m_flag;          // unnamed
    };

    class CUniqueCallReference : public NgMessaging::CIE {
    public:
        TAV_NG_IE(CUniqueCallReference, "UniqueCallReference")
        CUniqueCallReference();
        // A 64-bit field, although the prefix ui stands on CUnsignedIntField members elsewhere.
        // Keeping it in a uint32_t would cut it: 4294967297 would become 1.
        NgMessaging::CUnsignedInt64Field m_uiReference;
    };

    class CCurrencyDetails : public NgMessaging::CIE {
    public:
        TAV_NG_IE(CCurrencyDetails, "CurrencyDetails")
        CCurrencyDetails();
        NgMessaging::CStringField m_sCurrency;
        // A whole number, so a fractional rate can only be carried in scaled form.
        NgMessaging::CInt64Field m_i64CurrencyConversion;
    };

    class CVoipStatReference : public NgMessaging::CIE {
    public:
        TAV_NG_IE(CVoipStatReference, "VoipStatReference")
        CVoipStatReference();
        NgMessaging::CStringField m_sGenerationPoint;
        NgMessaging::CUnsignedIntField m_uiTransactionNumber;
        NgMessaging::CUnsignedIntField m_uiUsrISOCountry;
        NgMessaging::CUnsignedIntField m_uiASN;
        NgMessaging::CIPAddressField m_ipGateway;
    };

    class CVoiceQualityStatistics : public NgMessaging::CIE {
    public:
        TAV_NG_IE(CVoiceQualityStatistics, "VoiceQualityStatistics")
        CVoiceQualityStatistics();
        NgMessaging::CUnsignedIntField m_uiReceivedPackets;
        NgMessaging::CUnsignedIntField m_uiTransmittedPackets;
        // Uses a field type of its own, not the NgMessaging::CBoolField of CReference, so the two
        // should not be exchanged without comparing their starting values.
        CBoolFieldTrueByDefault m_bZUP;
    };

    class CUDPZUPStatistics : public NgMessaging::CIE {
    public:
        TAV_NG_IE(CUDPZUPStatistics, "UDPZUPStatistics")
        CUDPZUPStatistics();
        NgMessaging::CUnsignedIntField m_uiTotalDurationSeconds;
        NgMessaging::CUnsignedIntField m_uiUDPDurationSeconds;
        NgMessaging::CIPAddressField m_ipZupProxy;
    };

    CAdditionalTavVoipSignalingMessage() { BuildIETable(); }

    CMessageType m_cMessageType;
    CDtmf m_cDtmf;
    CDtmfGenerationBSideOnly m_cDtmfGenerationBSideOnly;
    CTotalChargeForCall m_cTotalChargeForCall;
    CTotalChargeUnknown m_cTotalChargeUnknown;
    CChargeInfo m_cChargeInfo;
    CEndCause m_cEndCause;
    CReference m_cReference;
    CUniqueCallReference m_cUniqueCallReference;
    CCurrencyDetails m_cCurrencyDetails;
    CVoipStatReference m_cVoipStatReference;
    CVoiceQualityStatistics m_cVoiceQualityStatistics;
    CUDPZUPStatistics m_cUDPZUPStatistics;
};

// Any combination of the three inner messages can be carried; the presence of each wrapper IE
// tells which ones are there.
class CCallControlMessage : public NgMessaging::CMessage {
public:
    // Inside this class the wrapper hides the global message class of the same name. Outside it,
    // the unqualified name still means the message, so the two are easy to confuse.
    class CSimpleCallControlMessage : public NgMessaging::CIE {
    public:
        TAV_NG_IE(CSimpleCallControlMessage, "SimpleCallControlMessage")
        CSimpleCallControlMessage();
        // The leading :: selects the global message class. Without it the name would mean the
        // wrapper being defined, which is still incomplete here.
        NgMessaging::CMessageField<::CSimpleCallControlMessage> m_cMessage;
    };

    class CAdditionalCallControlVoipBearerMessage : public NgMessaging::CIE {
    public:
        TAV_NG_IE(CAdditionalCallControlVoipBearerMessage, "AdditionalCallControlVoipBearerMessage")
        CAdditionalCallControlVoipBearerMessage();
        NgMessaging::CMessageField<::CAdditionalCallControlVoipBearerMessage> m_cMessage;
    };

    class CAdditionalTavVoipSignalingMessage : public NgMessaging::CIE {
    public:
        TAV_NG_IE(CAdditionalTavVoipSignalingMessage, "AdditionalTavVoipSignalingMessage")
        CAdditionalTavVoipSignalingMessage();
        NgMessaging::CMessageField<::CAdditionalTavVoipSignalingMessage> m_cMessage;
    };

    CCallControlMessage() { BuildIETable(); }

    CSimpleCallControlMessage m_cSimpleCallControlMessage;
    CAdditionalCallControlVoipBearerMessage m_cAdditionalCallControlVoipBearerMessage;
    CAdditionalTavVoipSignalingMessage m_cAdditionalTavVoipSignalingMessage;
};
