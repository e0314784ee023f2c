#pragma once
// CPortalMsg: every exchange on a portal link. An information-element
// message (framework/messaging); each IE is optional.
//
//   IE                    fields
//   "MessageType"         Value (EMessageType): first-generation kind
//   "MessageTypeV2"       Value (EMessageType): session kinds
//   "PortalVersion"       Version (int), Language (ELanguage)
//   "ProcessInfo"         Name, InstanceNumber, Distribution, Version,
//                         DistributionSize, InstanceString, ComputerName,
//                         Priority
//   "State"               Value (EState)
//   "Query"               Reserved (EReserved, 1), Id (64-bit), IdCreatedBySender
//   "EndPointMsg"         the session's payload (an encoded message)
//   "Reason"              failure text
//   "NotTheLastResponse"  no fields: more answers follow
//   "InstanceSpecifier"   the name of the sender's portal
//
// Everything this side sends carries PortalVersion 4, language 1.
#include <cstdint>

#include "framework/messaging/Messaging.h"

namespace Tav::Ng::PortalV2::_Private {

class CPortalMsg : public Tav::Ng::Messaging::CMessage {
public:
    // The protocol generation this side speaks.
    static constexpr int32_t kPortalVersion = 4;

    class CIEMessageType : public Tav::Ng::Messaging::CIE {
    public:
        TAV_NG_IE(CIEMessageType, "MessageType")
        enum EMessageType : int32_t {
            Identification = 1,
            StateChange = 2,
            NotificationForServer = 3,
            MessageFromClient = 4,
            SessionFailedAtServer = 5,
            MessageFromServer = 6,
            NotificationForClient = 8,
            SessionFailedAtClient = 9,
        };
        CIEMessageType();
        static const char* Name(EMessageType value);
        Tav::Ng::Messaging::CEnumField<EMessageType> m_value;
    };
    class CIEMessageTypeV2 : public Tav::Ng::Messaging::CIE {
    public:
        TAV_NG_IE(CIEMessageTypeV2, "MessageTypeV2")
        enum EMessageType : int32_t {
            Identification = 1,
            StateChange = 2,
            StartSession = 3,
            StopSession = 4,
            FailSession = 5,
            SessionMessage = 6,
        };
        CIEMessageTypeV2();
        static const char* Name(EMessageType value);
        Tav::Ng::Messaging::CEnumField<EMessageType> m_value;
    };
    class CIEPortalVersion : public Tav::Ng::Messaging::CIE {
    public:
        TAV_NG_IE(CIEPortalVersion, "PortalVersion")
        enum ELanguage : int32_t { Cpp = 1, CSharp = 2 };
        CIEPortalVersion();
        static const char* Name(ELanguage value);
        Tav::Ng::Messaging::CIntField m_version;
        Tav::Ng::Messaging::CEnumField<ELanguage> m_language;
    };
    class CIEProcessInfo : public Tav::Ng::Messaging::CIE {
    public:
        TAV_NG_IE(CIEProcessInfo, "ProcessInfo")
        CIEProcessInfo();
        Tav::Ng::Messaging::CStringField m_name;
        Tav::Ng::Messaging::CIntField m_instanceNumber;
        Tav::Ng::Messaging::CIntField m_distribution;
        Tav::Ng::Messaging::CStringField m_version;
        Tav::Ng::Messaging::CIntField m_distributionSize;
        Tav::Ng::Messaging::CStringField m_instanceString;
        Tav::Ng::Messaging::CStringField m_computerName;
        Tav::Ng::Messaging::CIntField m_priority;
    };
    class CIEState : public Tav::Ng::Messaging::CIE {
    public:
        TAV_NG_IE(CIEState, "State")
        enum EState : int32_t { Up = 1, Down = 2, RequestDown = 3, AckDown = 4 };
        CIEState();
        static const char* Name(EState value);
        Tav::Ng::Messaging::CEnumField<EState> m_value;
    };
    class CIEQuery : public Tav::Ng::Messaging::CIE {
    public:
        TAV_NG_IE(CIEQuery, "Query")
        // Reserved has no names: it dumps as its number.
        enum EReserved : int32_t { Reserved = 1 };
        CIEQuery();
        Tav::Ng::Messaging::CEnumField<EReserved> m_reserved;
        Tav::Ng::Messaging::CUnsignedInt64Field m_id;
        Tav::Ng::Messaging::CBoolField m_idCreatedBySender;
    };
    class CIEEndPointMsg : public Tav::Ng::Messaging::CIE {
    public:
        TAV_NG_IE(CIEEndPointMsg, "EndPointMsg")
        Tav::Ng::Messaging::CBinaryField m_data;
    };
    class CIEReason : public Tav::Ng::Messaging::CIE {
    public:
        TAV_NG_IE(CIEReason, "Reason")
        Tav::Ng::Messaging::CStringField m_text;
    };
    class CIENotTheLastResponse : public Tav::Ng::Messaging::CIE {
    public:
        TAV_NG_IE(CIENotTheLastResponse, "NotTheLastResponse")
    };
    class CIEInstanceSpecifier : public Tav::Ng::Messaging::CIE {
    public:
        TAV_NG_IE(CIEInstanceSpecifier, "InstanceSpecifier")
        Tav::Ng::Messaging::CStringField m_text;
    };

    CPortalMsg();
    // Every IE absent and every value back to its start (Reserved 1).
    void Clear() override;

    CIEMessageType m_messageType;
    CIEMessageTypeV2 m_messageTypeV2;
    CIEPortalVersion m_portalVersion;
    CIEProcessInfo m_processInfo;
    CIEState m_state;
    CIEQuery m_query;
    CIEEndPointMsg m_endPointMsg;
    CIEReason m_reason;
    CIENotTheLastResponse m_notTheLastResponse;
    CIEInstanceSpecifier m_instanceSpecifier;
};

}  // namespace Tav::Ng::PortalV2::_Private
