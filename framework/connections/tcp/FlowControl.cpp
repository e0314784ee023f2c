#include "framework/connections/tcp/FlowControl.h"

#include <cstring>

namespace Tav::Ng::Connections {

void CFlowControl::Register(uint32_t id) { m_entries[id] = TEntry(); }

uint32_t CFlowControl::Unregister(uint32_t id) {
    const auto found = m_entries.find(id);
    if (found == m_entries.end()) return 0;
    const auto unsent = static_cast<uint32_t>(found->second.queue.size());
    m_entries.erase(found);
    return unsent;
}

uint32_t CFlowControl::OnSend(uint32_t id, const uint8_t* data, uint32_t length, uint32_t& partCount,
                              const uint8_t** parts, uint32_t* partLengths, CConnectionError* error) {
    if (partCount < 2) {
        if (error) error->Set(CConnectionError::FlowControlArraySizeError, static_cast<int32_t>(partCount));
        return sendNoRoom;
    }
    const auto found = m_entries.find(id);
    if (found == m_entries.end()) return sendUnchanged;
    TEntry& entry = found->second;
    if (entry.unacknowledged < kMaxUnacknowledged) {
        ++entry.unacknowledged;
        parts[0] = kUserMessage;
        partLengths[0] = sizeof(kUserMessage);
        parts[1] = data;
        partLengths[1] = length;
        partCount = 2;
        return sendParts;
    }
    if (entry.queue.size() < kMaxQueuedMessages && uint64_t(entry.queuedBytes) + length < kMaxQueuedBytes) {
        TQueueMessage copy(sizeof(kUserMessage) + length);
        std::memcpy(copy.data(), kUserMessage, sizeof(kUserMessage));
        if (length != 0) std::memcpy(copy.data() + sizeof(kUserMessage), data, length);
        entry.queue.push_back(std::move(copy));
        entry.queuedBytes += length;
        partCount = 0;
        return sendQueued;
    }
    if (error)
        error->Set(CConnectionError::FlowControlMaxQueuedMessagesReached, static_cast<int32_t>(kMaxQueuedMessages));
    partCount = 0;
    return sendRefused;
}

uint32_t CFlowControl::OnReceive(uint32_t id, const uint8_t* data, uint32_t length, uint32_t& skip, uint32_t& partCount,
                                 const uint8_t** parts, uint32_t* partLengths, TQueueMessage& queued) {
    skip = 0;
    if (partCount == 0) return receiveNoRoom;
    partCount = 0;
    const auto found = m_entries.find(id);
    if (found == m_entries.end() || length < 2 || data[0] != 1 || (data[1] != 1 && data[1] != 2)) return receiveDropped;
    TEntry& entry = found->second;
    if (data[1] == 2) {
        if (entry.queue.empty()) {
            if (entry.unacknowledged > 0) --entry.unacknowledged;
            return receiveDropped;
        }
        // One acknowledged, one more in flight: the count stays.
        queued = std::move(entry.queue.front());
        entry.queue.pop_front();
        entry.queuedBytes -= static_cast<uint32_t>(queued.size() - sizeof(kUserMessage));
        parts[0] = queued.data();
        partLengths[0] = static_cast<uint32_t>(queued.size());
        partCount = 1;
        return receiveSendQueued;
    }
    parts[0] = kAcknowledgement;
    partLengths[0] = sizeof(kAcknowledgement);
    partCount = 1;
    skip = 2;
    return receiveDeliver;
}

uint32_t CFlowControl::GetUnacknowledged(uint32_t id) const {
    const auto found = m_entries.find(id);
    return found == m_entries.end() ? 0 : found->second.unacknowledged;
}

uint32_t CFlowControl::GetQueuedCount(uint32_t id) const {
    const auto found = m_entries.find(id);
    return found == m_entries.end() ? 0 : static_cast<uint32_t>(found->second.queue.size());
}

uint32_t CFlowControl::GetQueuedBytes(uint32_t id) const {
    const auto found = m_entries.find(id);
    return found == m_entries.end() ? 0 : found->second.queuedBytes;
}

}  // namespace Tav::Ng::Connections
