#pragma once
// Builds the byte form of IE messages by hand, for test vectors: an IE
// record is the first 8 bytes of the MD5 digest of the IE name, a 4-byte
// big-endian content length and the contents; IE contents are the version
// byte 1 and the members in order.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <vector>

#include "framework/messaging/Message.h"

namespace msgtest {

using Bytes = std::vector<uint8_t>;

inline Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

inline Bytes Cat(const std::vector<Bytes>& parts) {
    Bytes out;
    for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

// "00 7F 0a" -> {0x00, 0x7F, 0x0A}; blanks are ignored.
inline Bytes Hex(const std::string& text) {
    Bytes out;
    int high = -1;
    for (const char c : text) {
        int nibble = -1;
        if (c >= '0' && c <= '9') nibble = c - '0';
        if (c >= 'a' && c <= 'f') nibble = c - 'a' + 10;
        if (c >= 'A' && c <= 'F') nibble = c - 'A' + 10;
        if (nibble < 0) continue;
        if (high < 0) {
            high = nibble;
        } else {
            out.push_back(static_cast<uint8_t>(high << 4 | nibble));
            high = -1;
        }
    }
    return out;
}

inline std::string ToHex(const Bytes& bytes) {
    std::string text;
    for (size_t i = 0; i < bytes.size(); ++i) {
        char b[4];
        std::snprintf(b, sizeof b, "%s%02x", i == 0 ? "" : " ", bytes[i]);
        text += b;
    }
    return text;
}

// ---- Field encodings ------------------------------------------------------------

inline Bytes U8(uint8_t v) { return {v}; }
inline Bytes U32(uint32_t v) {
    return {static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8),
            static_cast<uint8_t>(v)};
}
inline Bytes I32(int32_t v) { return U32(static_cast<uint32_t>(v)); }
inline Bytes U64(uint64_t v) { return Cat({U32(static_cast<uint32_t>(v >> 32)), U32(static_cast<uint32_t>(v))}); }
inline Bytes I64(int64_t v) { return U64(static_cast<uint64_t>(v)); }
inline Bytes Bool(bool v) { return {static_cast<uint8_t>(v ? 1 : 0)}; }
// Length counting the final 0, the characters, 0.
inline Bytes Str(const std::string& text) {
    Bytes out = U32(static_cast<uint32_t>(text.size() + 1));
    out.insert(out.end(), text.begin(), text.end());
    out.push_back(0);
    return out;
}
inline Bytes Bin(const Bytes& data) { return Cat({U32(static_cast<uint32_t>(data.size())), data}); }
inline Bytes Ip(uint8_t a, uint8_t b, uint8_t c, uint8_t d) { return {a, b, c, d}; }
inline Bytes Date(uint16_t year, uint8_t month, uint8_t day) {
    return {static_cast<uint8_t>(year >> 8), static_cast<uint8_t>(year), month, day};
}
inline Bytes DateTime(uint16_t year, uint8_t month, uint8_t day, uint8_t hour, uint8_t minute, uint8_t second) {
    return Cat({Date(year, month, day), Bytes{hour, minute, second}});
}
// Mantissa and count of decimal places.
inline Bytes Decimal(int64_t mantissa, uint32_t places) { return Cat({I64(mantissa), U32(places)}); }
// A field array: the count, then the values.
inline Bytes Array(const std::vector<Bytes>& values) {
    return Cat({U32(static_cast<uint32_t>(values.size())), Cat(values)});
}

// ---- IEs and messages -----------------------------------------------------------

inline Bytes Md5Id(const std::string& name) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(name.data(), name.size(), digest, &length, EVP_md5(), nullptr);
    return Bytes(digest, digest + 8);
}

// IE contents: the version byte 1, then the members.
inline Bytes Contents(const std::vector<Bytes>& members) { return Cat({Bytes{1}, Cat(members)}); }

// An IE record with the given contents.
inline Bytes RecordOf(const std::string& name, const Bytes& contents) {
    return Cat({Md5Id(name), U32(static_cast<uint32_t>(contents.size())), contents});
}

// An IE record whose contents are the version byte 1 and the members.
inline Bytes Ie(const std::string& name, const std::vector<Bytes>& members = {}) {
    return RecordOf(name, Contents(members));
}

// An IE array record: the element count, then each element as a length and
// its contents (version byte 1 and the members).
inline Bytes IeArray(const std::string& name, const std::vector<std::vector<Bytes>>& elements) {
    std::vector<Bytes> parts{U32(static_cast<uint32_t>(elements.size()))};
    for (const auto& members : elements) {
        const Bytes contents = Contents(members);
        parts.push_back(U32(static_cast<uint32_t>(contents.size())));
        parts.push_back(contents);
    }
    return RecordOf(name, Cat(parts));
}

// A nested IE member: the presence byte 1, the length and its contents.
inline Bytes NestedIe(const std::vector<Bytes>& members) {
    const Bytes contents = Contents(members);
    return Cat({Bytes{1}, U32(static_cast<uint32_t>(contents.size())), contents});
}
inline Bytes AbsentNestedIe() { return {0}; }

// A message field: the length of the nested message's records, the records.
inline Bytes MessageOf(const std::vector<Bytes>& records) {
    const Bytes all = Cat(records);
    return Cat({U32(static_cast<uint32_t>(all.size())), all});
}

// The bytes of the message's last encoding.
inline Bytes EncodedBytes(const Tav::Ng::Messaging::CMessage& message) {
    const uint8_t* start = Tav::Ng::Messaging::CMessage::GetEncodeBuffer() + message.GetHeaderSize();
    return Bytes(start, start + message.GetEncodedSize());
}

template <class M>
Bytes Encoded(M& message) {
    if (!message.Encode()) return {};
    return EncodedBytes(message);
}

// The IE names of a message class, in table order (arrays by their element
// class's name).
inline std::vector<std::string> IENames(const Tav::Ng::Messaging::CMessage& message) {
    std::vector<std::string> names;
    for (size_t i = 0; i < message.GetIECount(); ++i) names.push_back(message.GetIE(i).GetName());
    return names;
}

// Decodes `vector` as an M, checks its dump and that it encodes back to the
// same bytes.
template <class M>
void ExpectRoundTrip(const Bytes& vector, const std::string& expectedDump) {
    M message;
    ASSERT_TRUE(message.Decode(vector.data(), static_cast<uint32_t>(vector.size()))) << message.GetErrorText();
    EXPECT_TRUE(message.GetUnknownIEs().empty());
    EXPECT_EQ(message.Dump(), expectedDump);
    EXPECT_EQ(ToHex(Encoded(message)), ToHex(vector));
}

// Decodes every prefix of `vector` and the vector with each byte flipped in
// turn, into one reused message as the program reuses its messages: each
// decode either fails with an error text or gives a message that encodes
// and decodes again to the same bytes. A failed decode leaves a message that
// still encodes and dumps.
template <class M>
void ExpectDamagedInputHandled(const Bytes& vector) {
    M message;
    M again;
    auto check = [&](const Bytes& input, const std::string& what) {
        if (!message.Decode(input.data(), static_cast<uint32_t>(input.size()))) {
            EXPECT_FALSE(message.GetErrorText().empty()) << what;
            (void)message.Dump();
            (void)Encoded(message);
            return;
        }
        const Bytes encoded = Encoded(message);
        ASSERT_TRUE(again.Decode(encoded.data(), static_cast<uint32_t>(encoded.size()))) << what;
        EXPECT_EQ(ToHex(Encoded(again)), ToHex(encoded)) << what;
        EXPECT_EQ(again.Dump(), message.Dump()) << what;
    };
    for (size_t cut = 0; cut < vector.size(); ++cut)
        check(Bytes(vector.begin(), vector.begin() + static_cast<std::ptrdiff_t>(cut)),
              "cut at " + std::to_string(cut));
    for (size_t at = 0; at < vector.size(); ++at) {
        Bytes flipped = vector;
        flipped[at] ^= 0x80;
        check(flipped, "byte " + std::to_string(at) + " flipped");
    }
}

// With TALMO_USERMESSAGES_CORPUS set to a folder, writes a seed input for
// the user-message fuzzer there (fuzz/corpus/usermessages holds the
// committed ones).
inline void WriteSeedWhenAsked(const std::string& name, const Bytes& bytes) {
    const char* folder = std::getenv("TALMO_USERMESSAGES_CORPUS");
    if (folder == nullptr) return;
    std::FILE* out = std::fopen((std::string(folder) + "/" + name).c_str(), "wb");
    ASSERT_NE(out, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), out);
    std::fclose(out);
}

}  // namespace msgtest
