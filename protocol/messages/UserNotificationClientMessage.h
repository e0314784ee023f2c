#pragma once
// CUserNotificationClientMessage: a notification that the connection server
// hands the client for a user, nested in the envelope's
// "UserNotificationClientMessage" IE. The client confirms its delivery by
// filling in "Result" and sending the whole envelope back
// (ConfirmNotificationDelivery in EnvelopeRoute.h).
#include <cstdint>

#include "protocol/messages/MessageModel.h"

class CUserNotificationClientMessage : public NgMessaging::CMessage {
public:
    class IEMessageType : public NgMessaging::CIE {
    public:
        TAV_NG_IE(IEMessageType, "MessageType")
        enum EMessageType : int32_t { userNotification = 1 };
        IEMessageType();
        NgMessaging::CEnumField<EMessageType> m_type;
    };

    class IEUserName : public NgMessaging::CIE {
    public:
        TAV_NG_IE(IEUserName, "UserName")
        IEUserName();
        NgMessaging::CStringField m_userName;
    };

    class IESessionID : public NgMessaging::CIE {
    public:
        TAV_NG_IE(IESessionID, "SessionID")
        IESessionID();
        NgMessaging::CUnsignedIntField m_sessionID;
    };

    class IENotificationID : public NgMessaging::CIE {
    public:
        TAV_NG_IE(IENotificationID, "NotificationID")
        IENotificationID();
        NgMessaging::CUnsignedInt64Field m_notificationID;
    };

    class IEResourceSessionID : public NgMessaging::CIE {
    public:
        TAV_NG_IE(IEResourceSessionID, "ResourceSessionID")
        IEResourceSessionID();
        NgMessaging::CUnsignedIntField m_sessionID;
    };

    class IEResult : public NgMessaging::CIE {
    public:
        TAV_NG_IE(IEResult, "Result")
        enum EResult : int32_t {
            notificationDelivered = 1,
            incorrectClientVersion = 2,
            clientNotFoundOnServer = 3,
            serverError = 4,
            relayError = 6,
        };
        IEResult();
        NgMessaging::CBoolField m_success;
        NgMessaging::CStringField m_description;
        NgMessaging::CEnumField<EResult> m_result;
    };

    CUserNotificationClientMessage() { BuildIETable(); }

    IEMessageType m_ieMessageType;
    IEUserName m_ieUserName;
    IESessionID m_ieSessionID;
    IENotificationID m_ieNotificationID;
    IEResourceSessionID m_ieResourceSessionID;
    IEResult m_ieResult;
};
