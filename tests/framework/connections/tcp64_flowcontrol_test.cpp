// Flow control's bookkeeping: 200 in flight, 500 or fewer than 1048576 bytes
// queued, then refusal; acknowledgements release the oldest queued message.
#include <gtest/gtest.h>

#include <string>

#include "framework/connections/tcp/FlowControl.h"

namespace {

using Tav::Ng::Connections::CConnectionError;
using Tav::Ng::Connections::CFlowControl;

struct Sent {
    uint32_t result;
    uint32_t parts;
    CConnectionError error;
};

Sent SendOne(CFlowControl& flow, uint32_t id, const std::string& data) {
    Sent sent;
    const uint8_t* parts[2] = {};
    uint32_t lengths[2] = {};
    sent.parts = 2;
    sent.result = flow.OnSend(id, reinterpret_cast<const uint8_t*>(data.data()), static_cast<uint32_t>(data.size()),
                              sent.parts, parts, lengths, &sent.error);
    return sent;
}

uint32_t Receive(CFlowControl& flow, uint32_t id, const std::string& data, std::string* part = nullptr,
                 uint32_t* skip = nullptr) {
    const uint8_t* parts[1] = {};
    uint32_t lengths[1] = {};
    uint32_t count = 1;
    uint32_t skipped = 0;
    CFlowControl::TQueueMessage queued;
    const uint32_t result = flow.OnReceive(id, reinterpret_cast<const uint8_t*>(data.data()),
                                           static_cast<uint32_t>(data.size()), skipped, count, parts, lengths, queued);
    if (part && count == 1) part->assign(reinterpret_cast<const char*>(parts[0]), lengths[0]);
    if (skip) *skip = skipped;
    return result;
}

const std::string kAck("\x01\x02", 2);

TEST(FlowControl, TwoHundredInFlightFiveHundredQueuedThenRefused) {
    CFlowControl flow;
    flow.Register(7);
    for (int i = 0; i < 200; ++i) ASSERT_EQ(SendOne(flow, 7, "m").result, CFlowControl::sendParts) << i;
    for (int i = 0; i < 500; ++i)
        ASSERT_EQ(SendOne(flow, 7, "q" + std::to_string(i)).result, CFlowControl::sendQueued) << i;
    const Sent refused = SendOne(flow, 7, "x");
    EXPECT_EQ(refused.result, CFlowControl::sendRefused);
    EXPECT_EQ(refused.error.GetCode(), CConnectionError::FlowControlMaxQueuedMessagesReached);
    EXPECT_EQ(refused.error.GetSystemCode(), 500);

    // Each acknowledgement sends the oldest queued message; the count in
    // flight stays.
    std::string part;
    EXPECT_EQ(Receive(flow, 7, kAck, &part), CFlowControl::receiveSendQueued);
    EXPECT_EQ(part, std::string("\x01\x01q0", 4));
    EXPECT_EQ(Receive(flow, 7, kAck, &part), CFlowControl::receiveSendQueued);
    EXPECT_EQ(part, std::string("\x01\x01q1", 4));
    EXPECT_EQ(flow.GetUnacknowledged(7), 200u);
    EXPECT_EQ(flow.GetQueuedCount(7), 498u);
    EXPECT_EQ(flow.Unregister(7), 498u);
}

TEST(FlowControl, QueuedBytesMustStayBelowTheLimit) {
    CFlowControl flow;
    flow.Register(1);
    for (int i = 0; i < 200; ++i) SendOne(flow, 1, "m");
    const std::string half(CFlowControl::kMaxQueuedBytes / 2, 'h');
    EXPECT_EQ(SendOne(flow, 1, half).result, CFlowControl::sendQueued);
    EXPECT_EQ(SendOne(flow, 1, half).result, CFlowControl::sendRefused);  // would reach the limit exactly
    EXPECT_EQ(SendOne(flow, 1, std::string(half.size() - 1, 'h')).result, CFlowControl::sendQueued);
    EXPECT_EQ(flow.GetQueuedBytes(1), CFlowControl::kMaxQueuedBytes - 1);
}

TEST(FlowControl, ReceivedMessages) {
    CFlowControl flow;
    flow.Register(3);
    std::string part;
    uint32_t skip = 0;
    EXPECT_EQ(Receive(flow, 3, std::string("\x01\x01", 2) + "0123456789", &part, &skip), CFlowControl::receiveDeliver);
    EXPECT_EQ(part, kAck);
    EXPECT_EQ(skip, 2u);
    EXPECT_EQ(Receive(flow, 3, std::string("\x02\x01", 2)), CFlowControl::receiveDropped);
    EXPECT_EQ(Receive(flow, 3, std::string("\x01\x03", 2)), CFlowControl::receiveDropped);
    EXPECT_EQ(Receive(flow, 3, std::string("\x01", 1)), CFlowControl::receiveDropped);
    EXPECT_EQ(Receive(flow, 99, std::string("\x01\x01x", 3)), CFlowControl::receiveDropped);  // not registered
    // An acknowledgement with nothing queued counts one in flight less.
    SendOne(flow, 3, "a");
    EXPECT_EQ(flow.GetUnacknowledged(3), 1u);
    EXPECT_EQ(Receive(flow, 3, kAck), CFlowControl::receiveDropped);
    EXPECT_EQ(flow.GetUnacknowledged(3), 0u);
    EXPECT_EQ(Receive(flow, 3, kAck), CFlowControl::receiveDropped);
    EXPECT_EQ(flow.GetUnacknowledged(3), 0u);  // never below 0
}

TEST(FlowControl, RegisteringAgainStartsAfreshAndTooLittleRoomIsRefused) {
    CFlowControl flow;
    flow.Register(5);
    for (int i = 0; i < 201; ++i) SendOne(flow, 5, "m");
    flow.Register(5);
    EXPECT_EQ(flow.GetUnacknowledged(5), 0u);
    EXPECT_EQ(flow.GetQueuedCount(5), 0u);
    EXPECT_EQ(SendOne(flow, 6, "m").result, CFlowControl::sendUnchanged);

    const uint8_t* parts[1] = {};
    uint32_t lengths[1] = {};
    uint32_t room = 1;
    CConnectionError error;
    EXPECT_EQ(flow.OnSend(5, reinterpret_cast<const uint8_t*>("m"), 1, room, parts, lengths, &error),
              CFlowControl::sendNoRoom);
    EXPECT_EQ(error.GetCode(), CConnectionError::FlowControlArraySizeError);
    EXPECT_EQ(error.GetSystemCode(), 1);
}

}  // namespace
