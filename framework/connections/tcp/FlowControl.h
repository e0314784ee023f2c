#pragma once
// Flow control of the framework's TCP engine: on a connection with flow
// control on, every user message carries the header 01 01 in front of its
// payload, the receiver answers each with the acknowledgement 01 02, and the
// sender lets at most 200 messages go unacknowledged. Further messages wait
// in a queue of at most 500 messages and less than 1048576 payload bytes; a
// message that does not fit is refused with error 37. Each acknowledgement
// that arrives while messages wait sends the oldest of them.
//
// Every operation runs under the engine's lock (the framework lock).
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <vector>

#include "framework/connections/tcp/ConnectionError.h"

namespace Tav::Ng::Connections {

class CFlowControl {
public:
    static constexpr uint32_t kMaxUnacknowledged = 200;
    static constexpr uint32_t kMaxQueuedMessages = 500;
    static constexpr uint32_t kMaxQueuedBytes = 1048576;
    static constexpr uint8_t kUserMessage[2] = {1, 1};
    static constexpr uint8_t kAcknowledgement[2] = {1, 2};

    // Results of OnSend.
    enum ESend : uint32_t {
        sendUnchanged = 0,  // no flow control on the connection
        sendParts = 1,      // send the two parts (header, data) as one frame
        sendQueued = 2,     // queued: Send succeeds
        sendRefused = 3,    // error 37
        sendNoRoom = 4,     // error 38
    };
    // Results of OnReceive.
    enum EReceive : uint32_t {
        receiveNoRoom = 4,      // not delivered
        receiveDropped = 5,     // not a flow-control message, or an acknowledgement with nothing queued
        receiveSendQueued = 6,  // send the one part (a queued message) as one frame
        receiveDeliver = 7,     // send the part (the acknowledgement) and deliver without the header
    };

    // A queued message: header and data.
    using TQueueMessage = std::vector<uint8_t>;

    CFlowControl() = default;
    CFlowControl(const CFlowControl&) = delete;
    CFlowControl& operator=(const CFlowControl&) = delete;

    // Starts the connection afresh: counts 0, an empty queue.
    void Register(uint32_t id);
    // Forgets the connection; returns how many queued messages were never
    // sent.
    uint32_t Unregister(uint32_t id);
    bool IsRegistered(uint32_t id) const { return m_entries.count(id) != 0; }

    // `partCount`: in, the room in the arrays; out, the parts used.
    uint32_t OnSend(uint32_t id, const uint8_t* data, uint32_t length, uint32_t& partCount, const uint8_t** parts,
                    uint32_t* partLengths, CConnectionError* error);
    // For receiveSendQueued, `queued` receives the message taken from the
    // queue, and the one part points into it.
    uint32_t OnReceive(uint32_t id, const uint8_t* data, uint32_t length, uint32_t& skip, uint32_t& partCount,
                       const uint8_t** parts, uint32_t* partLengths, TQueueMessage& queued);

    uint32_t GetUnacknowledged(uint32_t id) const;
    uint32_t GetQueuedCount(uint32_t id) const;
    uint32_t GetQueuedBytes(uint32_t id) const;

private:
    struct TEntry {
        uint32_t unacknowledged = 0;
        uint32_t queuedBytes = 0;  // user data only, without headers
        std::deque<TQueueMessage> queue;
    };
    std::map<uint32_t, TEntry> m_entries;
};

}  // namespace Tav::Ng::Connections
