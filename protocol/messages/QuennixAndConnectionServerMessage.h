#pragma once
// CQuennixAndConnectionServerMessage: the envelope that the client and the
// connection server exchange. One IE per kind of content, no type field: the
// receiver learns what an envelope holds from the IEs that are present. The
// client fills only "VoipSignalingMessage" and reads only that and
// "UserNotificationClientMessage"; every other IE is decoded, kept and
// encoded again, so an envelope sent back carries it unchanged. IE records
// of unknown hashes are kept too and written after the known IEs.
//
// The helpers that wrap signalling messages into it, unwrap them and confirm
// notifications are in EnvelopeRoute.h.
#include <cstdint>

#include "protocol/messages/CallControlMessage.h"
#include "protocol/messages/ChatMessage.h"
#include "protocol/messages/GsmProxyMessage.h"
#include "protocol/messages/LocationMessage.h"
#include "protocol/messages/MessageModel.h"
#include "protocol/messages/PelbPortalMessage.h"
#include "protocol/messages/Phone2PhoneMessage.h"
#include "protocol/messages/SmsMessage.h"
#include "protocol/messages/UserAccountMessage.h"
#include "protocol/messages/UserNotificationClientMessage.h"

class CQuennixAndConnectionServerMessage : public NgMessaging::CMessage {
public:
    // An encoded signalling message, from its flags byte on (bit 0 of that
    // byte: the bytes after it are enciphered).
    class CVoipSignalingMessage : public NgMessaging::CIE {
    public:
        TAV_NG_IE(CVoipSignalingMessage, "VoipSignalingMessage")
        CVoipSignalingMessage();
        NgMessaging::CBinaryField m_cMessage;
    };

    class CUserNotificationClientMessage : public NgMessaging::CIE {
    public:
        TAV_NG_IE(CUserNotificationClientMessage, "UserNotificationClientMessage")
        CUserNotificationClientMessage();
        NgMessaging::CMessageField<::CUserNotificationClientMessage> m_cMessage;
    };

    class CUserAccountMessage : public NgMessaging::CIE {
    public:
        TAV_NG_IE(CUserAccountMessage, "UserAccountMessage")
        CUserAccountMessage();
        NgMessaging::CMessageField<::CUserAccountMessage> m_cMessage;
    };

    class CCallControlMessage : public NgMessaging::CIE {
    public:
        TAV_NG_IE(CCallControlMessage, "CallControlMessage")
        CCallControlMessage();
        NgMessaging::CMessageField<::CCallControlMessage> m_cMessage;
    };

    // Opaque bytes.
    class CP2PSessionMessage : public NgMessaging::CIE {
    public:
        TAV_NG_IE(CP2PSessionMessage, "P2PSessionMessage")
        CP2PSessionMessage();
        NgMessaging::CBinaryField m_cMessage;
    };

    class CPelbPortalMessage : public NgMessaging::CIE {
    public:
        TAV_NG_IE(CPelbPortalMessage, "PortalMessage")
        CPelbPortalMessage();
        NgMessaging::CMessageField<Tav::Pelb::Portal::_Private::CPelbPortalMessage> m_message;
    };

    class CChatMessage : public NgMessaging::CIE {
    public:
        TAV_NG_IE(CChatMessage, "ChatMessage")
        CChatMessage();
        NgMessaging::CMessageField<::CChatMessage> m_message;
    };

    // Opaque bytes.
    class CChargeMessage : public NgMessaging::CIE {
    public:
        TAV_NG_IE(CChargeMessage, "ChargeMessage")
        CChargeMessage();
        NgMessaging::CBinaryField m_cMessage;
    };

    // Present: an acknowledgement is requested.
    class CAckRequest : public NgMessaging::CIE {
    public:
        TAV_NG_IE(CAckRequest, "AckRequest")
    };

    // Present: this is an acknowledgement.
    class CAckResponse : public NgMessaging::CIE {
    public:
        TAV_NG_IE(CAckResponse, "AckResponse")
    };

    class CPELBVersion : public NgMessaging::CIE {
    public:
        TAV_NG_IE(CPELBVersion, "PELBVersion")
        CPELBVersion();
        NgMessaging::CIntField m_cVersionMax;
        NgMessaging::CIntField m_cVersionMin;
    };

    class CPhone2PhoneMessage : public NgMessaging::CIE {
    public:
        TAV_NG_IE(CPhone2PhoneMessage, "CPhone2PhoneMessage")
        CPhone2PhoneMessage();
        NgMessaging::CMessageField<::CPhone2PhoneMessage> m_message;
    };

    class CLocationMessage : public NgMessaging::CIE {
    public:
        TAV_NG_IE(CLocationMessage, "LocationMessage")
        CLocationMessage();
        NgMessaging::CMessageField<::CLocationMessage> m_message;
    };

    class CSmsMessage : public NgMessaging::CIE {
    public:
        TAV_NG_IE(CSmsMessage, "SmsMessage")
        CSmsMessage();
        NgMessaging::CMessageField<::CSmsMessage> m_message;
    };

    class CLocalAccessMessage : public NgMessaging::CIE {
    public:
        TAV_NG_IE(CLocalAccessMessage, "LocalAccessMessage")
        CLocalAccessMessage();
        NgMessaging::CMessageField<GsmProxyMessage> m_message;
    };

    class IEResourceSessionID : public NgMessaging::CIE {
    public:
        TAV_NG_IE(IEResourceSessionID, "ResourceSessionID")
        IEResourceSessionID();
        NgMessaging::CUnsignedIntField m_sessionID;
    };

    // Opaque bytes.
    class CConnectionServerMessage : public NgMessaging::CIE {
    public:
        TAV_NG_IE(CConnectionServerMessage, "ConnectionServerMessage")
        CConnectionServerMessage();
        NgMessaging::CBinaryField m_message;
    };

    // An IPv4 address that replaces the client's public address.
    class COverruleClientPublicIpAddress : public NgMessaging::CIE {
    public:
        TAV_NG_IE(COverruleClientPublicIpAddress, "OverruleClientPublicIpAddress")
        COverruleClientPublicIpAddress();
        NgMessaging::CIPAddressField m_address;
    };

    CQuennixAndConnectionServerMessage() { BuildIETable(); }

    CVoipSignalingMessage m_cVoipSignalingMessage;
    CUserNotificationClientMessage m_cUserNotificationClientMessage;
    CUserAccountMessage m_cUserAccountMessage;
    CCallControlMessage m_cCallControlMessage;
    CP2PSessionMessage m_cP2PSessionMessage;
    CPelbPortalMessage m_cPelbPortalMessage;
    CChatMessage m_cChatMessage;
    CChargeMessage m_cChargeMessage;
    CAckRequest m_cAckRequest;
    CAckResponse m_cAckResponse;
    CPELBVersion m_cPELBVersion;
    CPhone2PhoneMessage m_cPhone2PhoneMessage;
    CLocationMessage m_cLocationMessage;
    CSmsMessage m_cSmsMessage;
    CLocalAccessMessage m_cLocalAccessMessage;
    IEResourceSessionID m_ieResourceSessionID;
    CConnectionServerMessage m_cConnectionServerMessage;
    COverruleClientPublicIpAddress m_cOverruleClientPublicIpAddress;
};
