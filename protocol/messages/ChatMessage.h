/*
 * Declares one message class that serves both for chat content and for the notices about it, with
 * the number in IEMessageType telling them apart. Parties, references, time and content sit in
 * separate IEs, so each can be present or absent by itself and is tested before it is read.
 * Constructors with names to set are defined in the .cpp.
 */
#pragma once
// CChatMessage: a chat message between two parties with its delivery and
// read notices, nested in the envelope's "ChatMessage" IE. The client only
// carries it.
#include <cstdint>

#include "protocol/messages/MessageModel.h"
#include "protocol/messages/PelbError.h"

class CChatMessage : public NgMessaging::CMessage {
public:
    class IEMessageType : public NgMessaging::CIE {
    public:
        TAV_NG_IE(IEMessageType, "MessageType")
        enum EMessageType : int32_t {
            Test = 1,
            ChatText = 2,
            // The notices are numbered from 100, apart from the content types 1 and 2.
            MessageDelivering = 100,
            MessageDelivered = 101,
            MessageRead = 102,
        };
        IEMessageType();
        NgMessaging::CEnumField<EMessageType> m_messageType;
    };

    // Present or absent; no members.
    class IEOutbound : public NgMessaging::CIE {
    public:
        TAV_NG_IE(IEOutbound, "Outbound")
    };

    class IEResult : public NgMessaging::CIE {
    public:
        TAV_NG_IE(IEResult, "Result")
        IEResult();
        // False is a reported failure; an absent Result IE reports nothing, so test presence
        // first.
        NgMessaging::CBoolField m_bSuccess;
        NgMessaging::CStringField m_text;  // unnamed
    };

    class IEError : public NgMessaging::CIE {
    public:
        // Has no constructor because both fields are unnamed. The error numbers come from
        // PelbError.h, so a change there also affects this message.
        TAV_NG_IE(IEError, "Error")
        NgMessaging::CEnumField<Tav::Pelb::Error::EError> m_error;  // unnamed
        NgMessaging::CStringField m_text;                           // unnamed
    };

    class IESource : public NgMessaging::CIE {
    public:
        TAV_NG_IE(IESource, "Source")
        IESource();
        NgMessaging::CStringField m_source;
    };

    class IEDestination : public NgMessaging::CIE {
    public:
        TAV_NG_IE(IEDestination, "Destination")
        IEDestination();
        NgMessaging::CStringField m_destination;
    };

    class IEUniqueReference : public NgMessaging::CIE {
    public:
        TAV_NG_IE(IEUniqueReference, "UniqueReference")
        IEUniqueReference();
        NgMessaging::CInt64Field m_reference;
    };

    class IEUniqueReferenceList : public NgMessaging::CIE {
    public:
        TAV_NG_IE(IEUniqueReferenceList, "UniqueReferenceList")
        IEUniqueReferenceList();
        // One IE holding many plain values, unlike CIEArray, which repeats whole IEs. The elements
        // have the same type as IEUniqueReference::m_reference, so references fit either place.
        NgMessaging::CFieldArray<NgMessaging::CInt64Field> m_references;
    };

    class IEUtcTimestamp : public NgMessaging::CIE {
    public:
        TAV_NG_IE(IEUtcTimestamp, "UtcTimestamp")
        IEUtcTimestamp();
        NgMessaging::CDateTimeField m_utcTimestamp;
    };

    class IEData : public NgMessaging::CIE {
    public:
        TAV_NG_IE(IEData, "Data")
        IEData();
        // Raw bytes, not a string: they may contain zeros and have no terminator, so read them by
        // length.
        NgMessaging::CBinaryField m_data;
    };

    class IEQueuedInfo : public NgMessaging::CIE {
    public:
        TAV_NG_IE(IEQueuedInfo, "QueuedInfo")
        IEQueuedInfo();
        NgMessaging::CBoolField m_first;
    };

    // Stays in the constructor body, where the IE members below already exist.
    CChatMessage() { BuildIETable(); }

    IEMessageType m_ieMessageType;
    IEOutbound m_ieOutbound;
    IEResult m_ieResult;
    IEError m_ieError;
    IESource m_ieSource;
    IEDestination m_ieDestination;
    IEUniqueReference m_ieUniqueReference;
    IEUniqueReferenceList m_ieUniqueReferenceList;
    IEUtcTimestamp m_ieUtcTimestamp;
    IEData m_ieData;
    IEQueuedInfo m_ieQueuedInfo;
};
