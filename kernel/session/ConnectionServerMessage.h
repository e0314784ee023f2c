#pragma once
// CConnectionServerMessage: an outbound session through the connection
// server. It travels encoded in the BinaryDataV1 element of signalling
// messages 1000 (request), 1001 (answer); its payload carries an encoded
// CUserServerMessageNG when the session is relayed to the user server.
#include <cstdint>

#include "protocol/messages/MessageModel.h"

class CConnectionServerMessage : public NgMessaging::CMessage {
public:
    class IEMessageType : public NgMessaging::CIE {
    public:
        TAV_NG_IE(IEMessageType, "MessageType")
        enum EMessageType : int32_t { RelayToUserServer = 1, RelayToLocalAccessServer = 2, Test = 3 };
        IEMessageType();
        NgMessaging::CEnumField<EMessageType> m_type;
    };

    class IEResult : public NgMessaging::CIE {
    public:
        TAV_NG_IE(IEResult, "Result")
        IEResult();
        NgMessaging::CBoolField m_success;
        NgMessaging::CStringField m_description;
    };

    class IEPayload : public NgMessaging::CIE {
    public:
        TAV_NG_IE(IEPayload, "Payload")
        NgMessaging::CBinaryField m_value;  // unnamed
    };

    CConnectionServerMessage() { BuildIETable(); }

    IEMessageType m_ieMessageType;
    IEResult m_ieResult;
    IEPayload m_iePayload;
};
