#pragma once
// Field codecs of the signalling message, as visitors.
//
// Each element describes its value once, field by field in wire order (see
// ElementCodecs.h); the visitors below measure, write or read those fields.
// All integers are big-endian. Every visitor keeps its own cursor and stops
// at the first failure: later fields are then neither written nor read.
//
// Internal to protocol/signaling.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>

#include "platform/bytes/Bytes.h"
#include "protocol/signaling/SignalingTypes.h"

namespace signaling_codec {

using Types = CVoipSignalingTypes;

// Name of an enumeration value, for dumps.
using NameFn = const char* (*)(int32_t);

// How a text field is bounded. writeBound N cuts the text to N-1 characters
// before it is measured or written; readBound N refuses a received length
// field above N. 0 is no bound. A secret text is not shown in dumps.
struct TextRule {
    uint16_t writeBound;
    uint16_t readBound;
    bool secret;
};

constexpr TextRule Bounded(uint16_t n) { return {n, n, false}; }
// Written with a bound, read without one.
constexpr TextRule Lenient(uint16_t n) { return {n, 0, false}; }
constexpr TextRule kUnbounded{0, 0, false};
constexpr TextRule kSecret40{40, 40, true};
// The verification code: cut to 9 characters, read without a bound.
constexpr TextRule kVerificationCode{10, 0, true};

template <class T>
constexpr auto ToInteger(T value) {
    if constexpr (std::is_enum_v<T>)
        return static_cast<std::underlying_type_t<T>>(value);
    else
        return value;
}

inline void CutText(std::string& text, uint16_t bound) {
    if (bound != 0 && text.size() > static_cast<size_t>(bound - 1)) text.resize(bound - 1);
}

inline uint32_t ClampCount(uint32_t count) { return std::min<uint32_t>(count, Types::kFixedCount); }

// Sums the bytes that the writer will write. Cuts bounded texts in place, as
// the writer does.
class CLengthVisitor {
public:
    static constexpr bool kEncoding = true;
    static constexpr bool kDecoding = false;

    size_t length = 0;

    void Item(int) {}
    template <class T>
    void U8(const char*, T&, NameFn = nullptr) {
        length += 1;
    }
    void Bool(const char*, bool&) { length += 1; }
    template <class T>
    void U16(const char*, T&, NameFn = nullptr) {
        length += 2;
    }
    template <class T>
    void I16(const char*, T&, NameFn = nullptr) {
        length += 2;
    }
    template <class T>
    void U32(const char*, T&, NameFn = nullptr) {
        length += 4;
    }
    template <class T>
    void I32(const char*, T&) {
        length += 4;
    }
    void U64(const char*, uint64_t&) { length += 8; }
    void I64(const char*, int64_t&) { length += 8; }
    void Text(const char*, std::string& text, TextRule rule) {
        CutText(text, rule.writeBound);
        length += text.size() + 3;
    }
    void IPv4(const char*, Types::IEIPv4Endpoint&) { length += 8; }
    void IPv6(const char*, Types::IEIPv6Endpoint&) { length += 20; }
    void Date(const char*, Types::TDateValue&) { length += 6; }
    void Time(const char*, Types::TTimeValue&) { length += 6; }
    void DateTime(const char*, Types::TDateTimeValue&) { length += 12; }
    void Interval(const char*, Types::IEInterval&) { length += 6; }
    void Raw(const char*, uint8_t*, size_t n) { length += n; }
    void Blob(const char*, Types::IEBinaryBlob& blob) { length += blob.Data.size() + 2; }
    void Key(const char*, Types::IECryptoKeyV1& key) { length += static_cast<size_t>(key.Length) + 1; }
    template <class T>
    void Count(const char*, T&) {
        length += 1;
    }
};

// Writes fields at `pos` into `buf`, never at or beyond `limit`.
class CWriteVisitor {
public:
    static constexpr bool kEncoding = true;
    static constexpr bool kDecoding = false;

    CWriteVisitor(uint8_t* buffer, size_t position, size_t limit) : buf(buffer), pos(position), limit(limit) {}

    uint8_t* buf;
    size_t pos;
    size_t limit;
    uint32_t error = 0;

    bool Room(size_t n) {
        if (error != 0) return false;
        if (pos > limit || limit - pos < n) {
            error = Types::ErrWriteOverflow;
            return false;
        }
        return true;
    }
    void Put8(uint8_t v) { buf[pos++] = v; }
    void Put16(uint16_t v) {
        platform::bytes::PutBe16(buf + pos, v);
        pos += 2;
    }
    void Put32(uint32_t v) {
        platform::bytes::PutBe32(buf + pos, v);
        pos += 4;
    }
    void Put64(uint64_t v) {
        Put32(static_cast<uint32_t>(v >> 32));
        Put32(static_cast<uint32_t>(v));
    }

    void Item(int) {}
    template <class T>
    void U8(const char*, T& v, NameFn = nullptr) {
        if (Room(1)) Put8(static_cast<uint8_t>(ToInteger(v)));
    }
    void Bool(const char*, bool& v) {
        if (Room(1)) Put8(v ? 1 : 0);
    }
    template <class T>
    void U16(const char*, T& v, NameFn = nullptr) {
        if (Room(2)) Put16(static_cast<uint16_t>(ToInteger(v)));
    }
    template <class T>
    void I16(const char*, T& v, NameFn = nullptr) {
        if (Room(2)) Put16(static_cast<uint16_t>(ToInteger(v)));
    }
    template <class T>
    void U32(const char*, T& v, NameFn = nullptr) {
        if (Room(4)) Put32(static_cast<uint32_t>(ToInteger(v)));
    }
    template <class T>
    void I32(const char*, T& v) {
        if (Room(4)) Put32(static_cast<uint32_t>(ToInteger(v)));
    }
    void U64(const char*, uint64_t& v) {
        if (Room(8)) Put64(v);
    }
    void I64(const char*, int64_t& v) {
        if (Room(8)) Put64(static_cast<uint64_t>(v));
    }
    void Text(const char*, std::string& text, TextRule rule) {
        CutText(text, rule.writeBound);
        const size_t n = text.size();
        // The length field counts the 0 byte and must fit 16 bits.
        if (n + 1 > 0xFFFF) {
            if (error == 0) error = Types::ErrWriteOverflow;
            return;
        }
        if (!Room(n + 3)) return;
        Put16(static_cast<uint16_t>(n + 1));
        if (n != 0) std::memcpy(buf + pos, text.data(), n);
        pos += n;
        Put8(0);
    }
    void IPv4(const char*, Types::IEIPv4Endpoint& e) {
        if (!Room(8)) return;
        std::memcpy(buf + pos, e.Address.data(), 4);
        pos += 4;
        Put32(e.Port);
    }
    void IPv6(const char*, Types::IEIPv6Endpoint& e) {
        if (!Room(20)) return;
        std::memcpy(buf + pos, e.Address.data(), 16);
        pos += 16;
        Put32(e.Port);
    }
    void Date(const char*, Types::TDateValue& d) {
        if (!Room(6)) return;
        Put16(d.Year), Put16(d.Month), Put16(d.Day);
    }
    void Time(const char*, Types::TTimeValue& t) {
        if (!Room(6)) return;
        Put16(t.Hour), Put16(t.Minute), Put16(t.Second);
    }
    void DateTime(const char*, Types::TDateTimeValue& t) {
        if (!Room(12)) return;
        Put16(t.Year), Put16(t.Month), Put16(t.Day);
        Put16(t.Hour), Put16(t.Minute), Put16(t.Second);
    }
    void Interval(const char*, Types::IEInterval& i) {
        if (!Room(6)) return;
        Put16(static_cast<uint16_t>(i.Unit));
        Put32(i.Interval);
    }
    void Raw(const char*, uint8_t* p, size_t n) {
        if (!Room(n)) return;
        std::memcpy(buf + pos, p, n);
        pos += n;
    }
    void Blob(const char*, Types::IEBinaryBlob& blob) {
        const size_t n = blob.Data.size();
        if (n > 0xFFFF) {
            if (error == 0) error = Types::ErrWriteOverflow;
            return;
        }
        if (!Room(n + 2)) return;
        Put16(static_cast<uint16_t>(n));
        if (n != 0) std::memcpy(buf + pos, blob.Data.data(), n);
        pos += n;
    }
    void Key(const char*, Types::IECryptoKeyV1& key) {
        if (error != 0) return;
        if (key.Length > Types::kMaxCryptoKeyLength) {
            error = Types::ErrBadKeyLength;
            return;
        }
        if (!Room(key.Length + 1)) return;
        Put8(static_cast<uint8_t>(key.Length));
        std::memcpy(buf + pos, key.Key.data(), key.Length);
        pos += key.Length;
    }
    template <class T>
    void Count(const char*, T& count) {
        if (Room(1)) Put8(static_cast<uint8_t>(ClampCount(count)));
    }
};

// Reads fields at `pos` from `buf`, never at or beyond `limit`. A field that
// cannot be read leaves its target unchanged.
class CReadVisitor {
public:
    static constexpr bool kEncoding = false;
    static constexpr bool kDecoding = true;

    CReadVisitor(const uint8_t* buffer, size_t position, size_t limit) : buf(buffer), pos(position), limit(limit) {}

    const uint8_t* buf;
    size_t pos;
    size_t limit;
    uint32_t error = 0;

    bool Have(size_t n) {
        if (error != 0) return false;
        if (pos > limit || limit - pos < n) {
            error = Types::ErrReadUnderflow;
            return false;
        }
        return true;
    }
    uint8_t Get8() { return buf[pos++]; }
    uint16_t Get16() {
        const uint16_t v = platform::bytes::GetBe16(buf + pos);
        pos += 2;
        return v;
    }
    uint32_t Get32() {
        const uint32_t v = platform::bytes::GetBe32(buf + pos);
        pos += 4;
        return v;
    }
    uint64_t Get64() {
        const uint64_t high = Get32();
        return (high << 32) | Get32();
    }

    void Item(int) {}
    template <class T>
    void U8(const char*, T& v, NameFn = nullptr) {
        if (Have(1)) v = static_cast<T>(Get8());
    }
    void Bool(const char*, bool& v) {
        if (Have(1)) v = Get8() != 0;
    }
    template <class T>
    void U16(const char*, T& v, NameFn = nullptr) {
        if (Have(2)) v = static_cast<T>(Get16());
    }
    template <class T>
    void I16(const char*, T& v, NameFn = nullptr) {
        if (Have(2)) v = static_cast<T>(static_cast<int16_t>(Get16()));
    }
    template <class T>
    void U32(const char*, T& v, NameFn = nullptr) {
        if (Have(4)) v = static_cast<T>(Get32());
    }
    template <class T>
    void I32(const char*, T& v) {
        if (Have(4)) v = static_cast<T>(static_cast<int32_t>(Get32()));
    }
    void U64(const char*, uint64_t& v) {
        if (Have(8)) v = Get64();
    }
    void I64(const char*, int64_t& v) {
        if (Have(8)) v = static_cast<int64_t>(Get64());
    }
    // uint16 n (counting the final 0 byte), n-1 characters, a 0 byte. The text
    // ends at the first 0 byte; the cursor moves past all n bytes.
    void Text(const char*, std::string& text, TextRule rule) {
        if (!Have(3)) return;
        const size_t n = Get16();
        if (n == 0 || (rule.readBound != 0 && n > rule.readBound)) {
            error = Types::ErrBadString;
            return;
        }
        if (limit - pos < n) {  // the count runs past the input
            error = Types::ErrReadUnderflow;
            return;
        }
        const uint8_t* p = buf + pos;
        if (p[n - 1] != 0) {
            error = Types::ErrBadString;
            return;
        }
        const void* zero = std::memchr(p, 0, n);
        text.assign(reinterpret_cast<const char*>(p), static_cast<const uint8_t*>(zero) - p);
        pos += n;
    }
    void IPv4(const char*, Types::IEIPv4Endpoint& e) {
        if (!Have(8)) return;
        std::memcpy(e.Address.data(), buf + pos, 4);
        pos += 4;
        e.Port = Get32();
    }
    void IPv6(const char*, Types::IEIPv6Endpoint& e) {
        if (!Have(20)) return;
        std::memcpy(e.Address.data(), buf + pos, 16);
        pos += 16;
        e.Port = Get32();
    }
    void Date(const char*, Types::TDateValue& d) {
        if (!Have(6)) return;
        d.Year = Get16();
        d.Month = Get16();
        d.Day = Get16();
    }
    void Time(const char*, Types::TTimeValue& t) {
        if (!Have(6)) return;
        t.Hour = Get16();
        t.Minute = Get16();
        t.Second = Get16();
    }
    void DateTime(const char*, Types::TDateTimeValue& t) {
        if (!Have(12)) return;
        t.Year = Get16();
        t.Month = Get16();
        t.Day = Get16();
        t.Hour = Get16();
        t.Minute = Get16();
        t.Second = Get16();
    }
    void Interval(const char*, Types::IEInterval& i) {
        if (!Have(6)) return;
        i.Unit = static_cast<ETimeUnit>(Get16());
        i.Interval = Get32();
    }
    void Raw(const char*, uint8_t* p, size_t n) {
        if (!Have(n)) return;
        std::memcpy(p, buf + pos, n);
        pos += n;
    }
    void Blob(const char*, Types::IEBinaryBlob& blob) {
        if (!Have(2)) return;
        const size_t n = Get16();
        if (n > Types::kMaxBinaryLength) {
            error = Types::ErrBinaryTooLong;
            return;
        }
        if (limit - pos < n) {
            error = Types::ErrReadUnderflow;
            return;
        }
        blob.Data.assign(buf + pos, buf + pos + n);  // keeps the array when it is large enough
        pos += n;
    }
    void Key(const char*, Types::IECryptoKeyV1& key) {
        if (!Have(1)) return;
        const uint32_t n = Get8();
        if (n > Types::kMaxCryptoKeyLength) {
            error = Types::ErrBadKeyLength;
            return;
        }
        if (limit - pos < n) {
            error = Types::ErrReadUnderflow;
            return;
        }
        key.Length = n;
        std::memcpy(key.Key.data(), buf + pos, n);
        pos += n;
    }
    // A count byte of a fixed array of five, cut to five.
    template <class T>
    void Count(const char*, T& count) {
        if (Have(1)) count = static_cast<T>(ClampCount(Get8()));
    }
};

}  // namespace signaling_codec
