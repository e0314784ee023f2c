#pragma once
// Helpers of the services' message tests that write the expected bytes on
// the wire as hex: IE records, string fields, and a message's encoding.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "framework/messaging/Messaging.h"
#include "tests/framework/messaging/messaging_test_support.h"
#include "tests/framework/services/text_message.h"

namespace services_test {

// One IE record: hash, 4-byte length, contents (hex).
inline std::string Record(const char* hash, const std::string& contents) {
    char prefix[16];
    std::snprintf(prefix, sizeof prefix, "%08zx", messaging_test::Hex(contents).size());
    return std::string(hash) + prefix + contents;
}

// A string field: 4-byte length with the terminating zero, the bytes, zero.
inline std::string StringField(const std::string& text) {
    char length[16];
    std::snprintf(length, sizeof length, "%08zx", text.size() + 1);
    return std::string(length) + HexOf(text) + "00";
}

// The encoded message without its header.
inline std::vector<uint8_t> Encode(Tav::Ng::Messaging::CMessage& m) {
    EXPECT_TRUE(m.Encode());
    const uint8_t* at = Tav::Ng::Messaging::CMessage::GetEncodeBuffer() + m.GetHeaderSize();
    return std::vector<uint8_t>(at, at + m.GetEncodedSize());
}

}  // namespace services_test
