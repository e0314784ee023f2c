/*
 * Sets the names of the chat IE fields and registers the text for the message type numbers. Fields
 * without a SetName call, such as the text in IEResult, stay unnamed.
 */
#include "protocol/messages/ChatMessage.h"

namespace {

// The numbers jump from 2 to 100; one in between, such as 50, has no row and falls back to
// "Unknown".
constexpr MessageNames::SValueName kChatMessageTypes[] = {
    {1, "Test"}, {2, "ChatText"}, {100, "MessageDelivering"}, {101, "MessageDelivered"}, {102, "MessageRead"}};
const char* ChatMessageTypeName(CChatMessage::IEMessageType::EMessageType value) {
    return MessageNames::Find(kChatMessageTypes, value, "Unknown");
}

}  // namespace

CChatMessage::IEMessageType::IEMessageType() {
    m_messageType.SetName("MessageType");
    MessageNames::Register(&ChatMessageTypeName);
}

CChatMessage::IEResult::IEResult() { m_bSuccess.SetName("bSuccess"); }

CChatMessage::IESource::IESource() { m_source.SetName("Source"); }

CChatMessage::IEDestination::IEDestination() { m_destination.SetName("Destination"); }

CChatMessage::IEUniqueReference::IEUniqueReference() { m_reference.SetName("Reference"); }

CChatMessage::IEUniqueReferenceList::IEUniqueReferenceList() { m_references.SetName("References"); }

CChatMessage::IEUtcTimestamp::IEUtcTimestamp() { m_utcTimestamp.SetName("UtcTimestamp"); }

CChatMessage::IEData::IEData() { m_data.SetName("Data"); }

CChatMessage::IEQueuedInfo::IEQueuedInfo() { m_first.SetName("First"); }
