#pragma once
// Helpers shared by the signalling message tests.
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "protocol/signaling/ElementCodecs.h"
#include "protocol/signaling/VoipSignalingMessageV2.h"

namespace sigtest {

using Msg = CVoipSignalingMessageV2;
using Bytes = std::vector<uint8_t>;

// "00 7F 0a" -> {0x00, 0x7F, 0x0A}; blanks are ignored.
inline Bytes Hex(const std::string& text) {
    Bytes out;
    int high = -1;
    for (const char c : text) {
        int nibble;
        if (c >= '0' && c <= '9')
            nibble = c - '0';
        else if (c >= 'a' && c <= 'f')
            nibble = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            nibble = c - 'A' + 10;
        else
            continue;
        if (high < 0) {
            high = nibble;
        } else {
            out.push_back(static_cast<uint8_t>(high << 4 | nibble));
            high = -1;
        }
    }
    return out;
}

inline std::string ToHex(const uint8_t* p, size_t n) {
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        char b[4];
        std::snprintf(b, sizeof b, "%s%02X", i == 0 ? "" : " ", p[i]);
        s += b;
    }
    return s;
}
inline std::string ToHex(const Bytes& b) { return ToHex(b.data(), b.size()); }

inline Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// An element record: tag, length and value.
inline Bytes Record(uint16_t tag, const Bytes& value) {
    Bytes out{static_cast<uint8_t>(tag >> 8), static_cast<uint8_t>(tag), static_cast<uint8_t>(value.size() >> 8),
              static_cast<uint8_t>(value.size())};
    out.insert(out.end(), value.begin(), value.end());
    return out;
}

inline Bytes TextBytes(const std::string& text) {
    Bytes out{static_cast<uint8_t>((text.size() + 1) >> 8), static_cast<uint8_t>(text.size() + 1)};
    out.insert(out.end(), text.begin(), text.end());
    out.push_back(0);
    return out;
}

// A HeaderV2 value: version 1, session, sequence, type, name, peer flag.
inline Bytes HeaderV2Value(uint16_t type, const std::string& name = "bob", uint32_t session = 0x01020304,
                           uint32_t sequence = 0x0A0B0C0D, bool peer = false) {
    Bytes out{0x00, 0x01};
    for (const uint32_t v : {session, sequence})
        for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(v >> shift));
    out.push_back(static_cast<uint8_t>(type >> 8));
    out.push_back(static_cast<uint8_t>(type));
    const Bytes text = TextBytes(name);
    out.insert(out.end(), text.begin(), text.end());
    out.push_back(peer ? 1 : 0);
    return out;
}

// A whole message: flags byte, HeaderV2 of `type`, the given records, EndOfMessage.
inline Bytes MessageBytes(uint16_t type, const Bytes& records) {
    return Concat({Bytes{0x00}, Record(37, HeaderV2Value(type)), records, Record(46, {})});
}

// The element records of encoded bytes (from the flags byte on).
struct ElementRecord {
    uint16_t tag;
    Bytes value;
};
inline std::vector<ElementRecord> Records(const uint8_t* p, size_t n) {
    std::vector<ElementRecord> out;
    size_t pos = 1;
    while (pos + 4 <= n) {
        const uint16_t tag = static_cast<uint16_t>(p[pos] << 8 | p[pos + 1]);
        const size_t length = static_cast<size_t>(p[pos + 2] << 8 | p[pos + 3]);
        pos += 4;
        if (pos + length > n) break;
        out.push_back({tag, Bytes(p + pos, p + pos + length)});
        pos += length;
        if (tag == 46) break;
    }
    return out;
}

// The records of a message's last encoding (reserved bytes skipped).
inline std::vector<ElementRecord> EncodedRecords(const Msg& m, uint32_t reserved = 0) {
    return Records(m.Buffer.get() + reserved, m.EncodedLength - reserved);
}

inline std::vector<uint16_t> Tags(const std::vector<ElementRecord>& records) {
    std::vector<uint16_t> tags;
    for (const auto& r : records) tags.push_back(r.tag);
    return tags;
}

inline std::optional<Bytes> FirstValue(const std::vector<ElementRecord>& records, uint16_t tag) {
    for (const auto& r : records)
        if (r.tag == tag) return r.value;
    return std::nullopt;
}

inline Bytes EncodedBytes(const Msg& m, uint32_t reserved = 0) {
    return Bytes(m.Buffer.get() + reserved, m.Buffer.get() + m.EncodedLength);
}

// Fills every field a visitor reaches with varied values that travel
// unchanged: numbers within their wire width, texts within their bound and
// without blanks at their ends, counts up to 5, bools 0 or 1.
class CFillVisitor {
public:
    static constexpr bool kEncoding = false;
    static constexpr bool kDecoding = false;

    explicit CFillVisitor(uint32_t seed) : m_next(seed * 2654435761u + 1) {}

    void Item(int) {}
    template <class T>
    void U8(const char*, T& x, signaling_codec::NameFn = nullptr) {
        x = static_cast<T>(Next() & 0xFF);
    }
    void Bool(const char*, bool& x) { x = (Next() & 1) != 0; }
    template <class T>
    void U16(const char*, T& x, signaling_codec::NameFn = nullptr) {
        x = static_cast<T>(Next() & 0xFFFF);
    }
    template <class T>
    void I16(const char*, T& x, signaling_codec::NameFn = nullptr) {
        x = static_cast<T>(static_cast<int16_t>(Next() & 0xFFFF));
    }
    template <class T>
    void U32(const char*, T& x, signaling_codec::NameFn = nullptr) {
        x = static_cast<T>(Next());
    }
    template <class T>
    void I32(const char*, T& x) {
        x = static_cast<T>(static_cast<int32_t>(Next()));
    }
    void U64(const char*, uint64_t& x) { x = (static_cast<uint64_t>(Next()) << 32) | Next(); }
    void I64(const char*, int64_t& x) { x = static_cast<int64_t>((static_cast<uint64_t>(Next()) << 32) | Next()); }
    void Text(const char*, std::string& text, signaling_codec::TextRule rule) {
        const uint32_t n = Next();
        text = "t" + std::to_string(n % 100000) + "-x" + std::string(n % 7, 'y');
        if (rule.writeBound != 0 && text.size() > static_cast<size_t>(rule.writeBound - 1))
            text.resize(rule.writeBound - 1);
    }
    void IPv4(const char*, CVoipSignalingTypes::IEIPv4Endpoint& e) {
        for (auto& b : e.Address) b = static_cast<uint8_t>(Next());
        e.Port = Next();
    }
    void IPv6(const char*, CVoipSignalingTypes::IEIPv6Endpoint& e) {
        for (auto& b : e.Address) b = static_cast<uint8_t>(Next());
        e.Port = Next();
    }
    void Date(const char*, CVoipSignalingTypes::TDateValue& d) {
        d.Year = static_cast<uint16_t>(1990 + Next() % 40);
        d.Month = static_cast<uint16_t>(1 + Next() % 12);
        d.Day = static_cast<uint16_t>(1 + Next() % 28);
    }
    void Time(const char*, CVoipSignalingTypes::TTimeValue& t) {
        t.Hour = static_cast<uint16_t>(Next() % 24);
        t.Minute = static_cast<uint16_t>(Next() % 60);
        t.Second = static_cast<uint16_t>(Next() % 60);
    }
    void DateTime(const char*, CVoipSignalingTypes::TDateTimeValue& t) {
        t.Year = static_cast<uint16_t>(1990 + Next() % 40);
        t.Month = static_cast<uint16_t>(1 + Next() % 12);
        t.Day = static_cast<uint16_t>(1 + Next() % 28);
        t.Hour = static_cast<uint16_t>(Next() % 24);
        t.Minute = static_cast<uint16_t>(Next() % 60);
        t.Second = static_cast<uint16_t>(Next() % 60);
    }
    void Interval(const char*, CVoipSignalingTypes::IEInterval& i) {
        i.Unit = static_cast<ETimeUnit>(Next() % 6);
        i.Interval = Next();
    }
    void Raw(const char*, uint8_t* p, size_t n) {
        for (size_t i = 0; i < n; ++i) p[i] = static_cast<uint8_t>(Next());
    }
    void Blob(const char*, CVoipSignalingTypes::IEBinaryBlob& blob) {
        blob.Data.resize(Next() % 40);
        for (auto& b : blob.Data) b = static_cast<uint8_t>(Next());
    }
    void Key(const char*, CVoipSignalingTypes::IECryptoKeyV1& key) {
        key.Length = Next() % 101;
        for (uint32_t i = 0; i < key.Length; ++i) key.Key[i] = static_cast<uint8_t>(Next());
    }
    template <class T>
    void Count(const char*, T& count) {
        count = static_cast<T>(Next() % 6);
    }

private:
    uint32_t Next() {
        m_next ^= m_next << 13;
        m_next ^= m_next >> 17;
        m_next ^= m_next << 5;
        return m_next;
    }
    uint32_t m_next;
};

// Sets every element that has both a writer and a reader (all but Tag310),
// two entries in every list, and two unknown elements.
inline void FillEveryElement(Msg& m, uint32_t seed) {
    using namespace signaling_codec;
    CFillVisitor fill(seed);
#define SIGTEST_FILL_VALUE(index, tag, Name, Type) \
    Visit##Name(fill, m.Name);                     \
    m.Name##Present = true;
#define SIGTEST_FILL_TSTRING(index, tag, Name, Type) \
    VisitTaggedString(fill, m.Name);                 \
    m.Name##Present = true;
#define SIGTEST_FILL_TUINT(index, tag, Name, Type) \
    VisitTaggedUint32(fill, m.Name);               \
    m.Name##Present = true;
#define SIGTEST_FILL_EMPTY(index, tag, Name, Type) m.Name##Present = true;
#define SIGTEST_FILL_LIST(index, tag, Name, Type) \
    m.Name##List.resize(2);                       \
    Visit##Name(fill, m.Name##List[0]);           \
    Visit##Name(fill, m.Name##List[1]);           \
    m.Name##ListPresent = true;
#define SIGTEST_FILL_NONE(index, tag, Name, Type)
#define SIGTEST_FILL_P SIGTEST_FILL_VALUE
#define SIGTEST_FILL_S SIGTEST_FILL_VALUE
#define SIGTEST_FILL_R SIGTEST_FILL_VALUE
#define SIGTEST_FILL_W SIGTEST_FILL_NONE
#define SIGTEST_FILL_TS SIGTEST_FILL_TSTRING
#define SIGTEST_FILL_TU SIGTEST_FILL_TUINT
#define SIGTEST_FILL_Z SIGTEST_FILL_EMPTY
#define SIGTEST_FILL_L SIGTEST_FILL_LIST
#define SIGTEST_FILL(kind, index, tag, Name, Type) SIGTEST_FILL_##kind(index, tag, Name, Type)
    TALMO_SIGNALING_ELEMENTS(SIGTEST_FILL)
#undef SIGTEST_FILL
    m.HeaderV2.HeaderVersion = 1;
    m.HeaderV2.MessageType = 301;
    // Tag 35 goes out twice, its own value and then the one made from
    // ChargeInfoV2; a receiver keeps the last. The two agree here so that
    // the message survives a round trip byte for byte.
    m.ChargeInfoV1 = {m.ChargeInfoV2.ConnectionFee, m.ChargeInfoV2.MinuteRate, m.ChargeInfoV2.SecondsPerUnit};
    m.UnknownElements.push_back({400, {1, 2, 3}});
    m.UnknownElements.push_back({0, {}});
}

}  // namespace sigtest
