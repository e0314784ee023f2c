#include "protocol/messages/QuennixAndConnectionServerMessage.h"

using Envelope = CQuennixAndConnectionServerMessage;

Envelope::CVoipSignalingMessage::CVoipSignalingMessage() { m_cMessage.SetName("cMessage"); }

Envelope::CUserNotificationClientMessage::CUserNotificationClientMessage() { m_cMessage.SetName("cMessage"); }

Envelope::CUserAccountMessage::CUserAccountMessage() { m_cMessage.SetName("cMessage"); }

Envelope::CCallControlMessage::CCallControlMessage() { m_cMessage.SetName("cMessage"); }

Envelope::CP2PSessionMessage::CP2PSessionMessage() { m_cMessage.SetName("cMessage"); }

Envelope::CPelbPortalMessage::CPelbPortalMessage() { m_message.SetName("Message"); }

Envelope::CChatMessage::CChatMessage() { m_message.SetName("Message"); }

Envelope::CChargeMessage::CChargeMessage() { m_cMessage.SetName("cMessage"); }

Envelope::CPELBVersion::CPELBVersion() {
    m_cVersionMax.SetName("cVersionMax");
    m_cVersionMin.SetName("cVersionMin");
}

Envelope::CPhone2PhoneMessage::CPhone2PhoneMessage() { m_message.SetName("Message"); }

Envelope::CLocationMessage::CLocationMessage() { m_message.SetName("Message"); }

Envelope::CSmsMessage::CSmsMessage() { m_message.SetName("Message"); }

Envelope::CLocalAccessMessage::CLocalAccessMessage() { m_message.SetName("Message"); }

Envelope::IEResourceSessionID::IEResourceSessionID() { m_sessionID.SetName("sessionID"); }

Envelope::CConnectionServerMessage::CConnectionServerMessage() { m_message.SetName("Message"); }

Envelope::COverruleClientPublicIpAddress::COverruleClientPublicIpAddress() { m_address.SetName("Address"); }
