// The send queue both engines write through: frames one after the other in
// one buffer, each reported on its own with its part of a write.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/connections/SendQueue.h"

namespace send_queue_test {

namespace {

using Tav::Ng::Connections::CSendQueue;
using Tav::Ng::Connections::kKeptSendBuffer;
using Queue = CSendQueue<int>;

struct Report {
    int write;
    uint32_t length;
    int error;
    size_t bytes;
    bool operator==(const Report&) const = default;
};

void Append(Queue& queue, int write, const std::string& header, const std::vector<std::string>& parts) {
    std::vector<const void*> data;
    std::vector<uint32_t> lengths;
    for (const std::string& part : parts) {
        data.push_back(part.data());
        lengths.push_back(static_cast<uint32_t>(part.size()));
    }
    ASSERT_TRUE(queue.Append(write, header.data(), header.size(), data.data(), lengths.data(),
                             static_cast<uint32_t>(parts.size())));
}

std::vector<Report> Reports(const Queue::Buffer& done, int error, size_t bytes) {
    std::vector<Report> out;
    Queue::Report(done, error, bytes, [&](int write, uint32_t length, int result, size_t part) {
        out.push_back({write, length, result, part});
    });
    return out;
}

// Frames of 3, 0 (a disconnect's place) and 5 bytes; then headers of every
// length.
TEST(SendQueue, FramesGoOutTogetherAndEachReportsItsPart) {
    Queue queue;
    Append(queue, 1, "h", {"ab"});
    Append(queue, 2, "", {});
    Append(queue, 3, "hd", {"x", "yz"});
    Queue::Buffer inFlight;
    queue.Take(inFlight);
    EXPECT_TRUE(queue.Empty());
    EXPECT_EQ(std::string(inFlight.bytes.begin(), inFlight.bytes.end()), "habhdxyz");

    struct Case {
        int error;
        size_t bytes;
        std::vector<Report> expected;
    };
    const Case cases[] = {
        {0, 8, {{1, 3, 0, 3}, {2, 0, 0, 0}, {3, 5, 0, 5}}},
        // The bytes that went out cover the first frame and the empty one
        // behind it; the last carries the error and its part.
        {32, 4, {{1, 3, 0, 3}, {2, 0, 0, 0}, {3, 5, 32, 1}}},
        // Just the first frame: the empty one is whole only before bytes
        // that went out after it.
        {32, 3, {{1, 3, 0, 3}, {2, 0, 32, 0}, {3, 5, 32, 0}}},
        {32, 0, {{1, 3, 32, 0}, {2, 0, 32, 0}, {3, 5, 32, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "error " << c.error << ", " << c.bytes << " bytes");
        EXPECT_TRUE(Reports(inFlight, c.error, c.bytes) == c.expected);
    }

    // Headers of every length, up to beyond the ones moved in place: each
    // frame holds its header, then its payload, behind the frames before it.
    Queue headers;
    std::string expected;
    const std::string letters = "ABCDEFGHIJ";
    for (size_t length = 0; length <= letters.size(); ++length) {
        const std::string header = letters.substr(0, length);
        const std::string payload(1, static_cast<char>('a' + length));
        Append(headers, static_cast<int>(length), header, {payload});
        expected += header + payload;
    }
    Queue::Buffer taken;
    headers.Take(taken);
    EXPECT_EQ(std::string(taken.bytes.begin(), taken.bytes.end()), expected);
}

// A reported buffer comes back for the next frames, unless it grew beyond
// the kept size; frames queued while a write was in flight stay in order.
TEST(SendQueue, ReportedBuffersComeBackUpToTheKeptSize) {
    for (const size_t size : {size_t{100}, kKeptSendBuffer + 1}) {
        SCOPED_TRACE(size);
        Queue queue;
        Append(queue, 1, "", {std::string(size, 'a')});
        Queue::Buffer first;
        queue.Take(first);
        const size_t capacity = first.bytes.capacity();
        Append(queue, 2, "", {"b"});
        Queue::Buffer second;
        queue.Take(second);
        Append(queue, 3, "", {"c"});
        queue.Keep(first);
        queue.Keep(second);
        Queue::Buffer third;
        queue.Take(third);
        EXPECT_EQ(std::string(third.bytes.begin(), third.bytes.end()), "c");
        ASSERT_EQ(third.entries.size(), 1u);
        EXPECT_EQ(third.entries[0].write, 3);
        // The first buffer is the spare now when it was kept.
        Append(queue, 4, "", {"d"});
        Queue::Buffer fourth;
        queue.Take(fourth);
        EXPECT_EQ(fourth.bytes.capacity() == capacity, size <= kKeptSendBuffer);
        EXPECT_TRUE(first.Unused() || size > kKeptSendBuffer);
    }
}

}  // namespace

}  // namespace send_queue_test
