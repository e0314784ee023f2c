#pragma once
// CPelbPortalMessage: a message of a portal session (start, data, end or
// failure of a session), nested in the envelope's "PortalMessage" IE. The
// client only carries it.
#include <cstdint>

#include "protocol/messages/MessageModel.h"

namespace Tav::Pelb::Portal::_Private {

class CPelbPortalMessage : public NgMessaging::CMessage {
public:
    class IEMessageType : public NgMessaging::CIE {
    public:
        TAV_NG_IE(IEMessageType, "MessageType")
        enum EMessageType : int32_t { SessionStart = 1, SessionFailed = 2, SessionMessage = 3, SessionEnd = 4 };
        IEMessageType();
        NgMessaging::CEnumField<EMessageType> m_messageType;
    };

    class IEFailDescription : public NgMessaging::CIE {
    public:
        TAV_NG_IE(IEFailDescription, "FailDescription")
        NgMessaging::CStringField m_text;  // unnamed
    };

    class IESessionId : public NgMessaging::CIE {
    public:
        TAV_NG_IE(IESessionId, "SessionId")
        IESessionId();
        NgMessaging::CUnsignedIntField m_id;
        NgMessaging::CBoolField m_createdBySender;
    };

    class IEPayLoad : public NgMessaging::CIE {
    public:
        TAV_NG_IE(IEPayLoad, "PayLoad")
        IEPayLoad();
        NgMessaging::CBinaryField m_payload;
    };

    CPelbPortalMessage() { BuildIETable(); }

    IEMessageType m_ieMessageType;
    IEFailDescription m_ieFailDescription;
    IESessionId m_ieSessionId;
    IEPayLoad m_iePayLoad;
};

}  // namespace Tav::Pelb::Portal::_Private
