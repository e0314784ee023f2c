#pragma once
// Helpers shared by the messaging tests.
#include <gtest/gtest.h>

#include <cstdint>
#include <string_view>
#include <vector>

#include "framework/messaging/Messaging.h"

namespace messaging_test {

// The bytes written in `text` as pairs of hex digits; anything else (spaces
// between the bytes) is skipped.
inline std::vector<uint8_t> Hex(std::string_view text) {
    std::vector<uint8_t> bytes;
    int high = -1;
    for (char c : text) {
        int v;
        if (c >= '0' && c <= '9') {
            v = c - '0';
        } else if (c >= 'A' && c <= 'F') {
            v = c - 'A' + 10;
        } else if (c >= 'a' && c <= 'f') {
            v = c - 'a' + 10;
        } else {
            continue;
        }
        if (high < 0) {
            high = v;
        } else {
            bytes.push_back(static_cast<uint8_t>(high * 16 + v));
            high = -1;
        }
    }
    return bytes;
}

// The encoded contents of one IE (its members, without the record header).
inline std::vector<uint8_t> EncodeContents(Tav::Ng::Messaging::CIEMessageMethods& ie) {
    uint8_t buffer[512];
    const uint32_t length = ie.Encode(buffer, sizeof buffer);
    EXPECT_NE(length, Tav::Ng::Messaging::kCodingFailed);
    if (length == Tav::Ng::Messaging::kCodingFailed) return {};
    return {buffer, buffer + length};
}

}  // namespace messaging_test
