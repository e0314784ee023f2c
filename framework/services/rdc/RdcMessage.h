#pragma once
// CRdcNgMessage: the message of the remote data connections, an
// information-element message (framework/messaging):
//
//   IE                 field
//   "MessageType"      eMessageType (EMessageType)
//   "ProcessName"      sProcessName (string)
//   "MessageId"        uiMessageId (32-bit unsigned): pairs a query with its answer
//   "EndPointMessage"  cEndPointMessage (binary): the payload for the remote end point
#include <cstdint>

#include "framework/messaging/Messaging.h"

namespace Tav::Ng::Rdc {

class CRdcNgMessage : public Tav::Ng::Messaging::CMessage {
public:
    enum EMessageType : int32_t {
        mtSetup = 1,
        mtQuery = 2,
        mtResponse = 3,
        mtClose = 4,
    };

    class CMessageType : public Tav::Ng::Messaging::CIE {
    public:
        TAV_NG_IE(CMessageType, "MessageType")
        CMessageType();
        Tav::Ng::Messaging::CEnumField<EMessageType> eMessageType;
    };
    class CProcessName : public Tav::Ng::Messaging::CIE {
    public:
        TAV_NG_IE(CProcessName, "ProcessName")
        CProcessName() { sProcessName.SetName("sProcessName"); }
        Tav::Ng::Messaging::CStringField sProcessName;
    };
    class CMessageId : public Tav::Ng::Messaging::CIE {
    public:
        TAV_NG_IE(CMessageId, "MessageId")
        CMessageId() { uiMessageId.SetName("uiMessageId"); }
        Tav::Ng::Messaging::CUnsignedIntField uiMessageId;
    };
    class CEndPointMessage : public Tav::Ng::Messaging::CIE {
    public:
        TAV_NG_IE(CEndPointMessage, "EndPointMessage")
        CEndPointMessage() { cEndPointMessage.SetName("cEndPointMessage"); }
        Tav::Ng::Messaging::CBinaryField cEndPointMessage;
    };

    CRdcNgMessage() { BuildIETable(); }

    // "mtSetup" ... "mtClose", "Unknown" for any other value.
    static const char* MessageTypeName(EMessageType type);

    CMessageType m_messageType;
    CProcessName m_processName;
    CMessageId m_messageId;
    CEndPointMessage m_endPointMessage;
};

}  // namespace Tav::Ng::Rdc
