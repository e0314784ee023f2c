#pragma once
// Fields: the leaves of an information element. A field is declared as a
// data member of an IE or array element class, attaches itself to it while
// it is constructed and is written in declaration order, with no tag or
// length of its own unless its type has one.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "framework/messaging/Coding.h"
#include "framework/messaging/IE.h"
#include "framework/messaging/Wire.h"

namespace Tav::Ng::Messaging {

class CMessage;

// Codec of one field value.
class CEncodableField {
public:
    virtual ~CEncodableField() = default;
    virtual bool IsEqual(const CEncodableField& other) const = 0;
    // Sets the value to the type's default (zero, false, empty).
    virtual void Reset() = 0;
    // Writes the value: the bytes written, or kCodingFailed when `room` is
    // too small.
    virtual uint32_t Encode(uint8_t* output, uint32_t room) = 0;
    // Reads the value: the bytes consumed, or kCodingFailed when the input
    // is too short or malformed.
    virtual uint32_t Decode(const uint8_t* input, uint32_t available) = 0;
    virtual void Copy(const CEncodableField& other) = 0;
    virtual void TypeName(std::string& text) const = 0;
    virtual void DumpValue(int indent, std::string& text) const = 0;
};

// The IE-facing part of every field.
class CFieldIEMethods {
public:
    CFieldIEMethods() = default;
    CFieldIEMethods(const CFieldIEMethods&) = delete;
    CFieldIEMethods& operator=(const CFieldIEMethods&) = delete;
    virtual ~CFieldIEMethods() = default;

    // True for fields that must be emptied when their IE is cleared.
    virtual bool HasDynamicContent() const { return false; }
    virtual void ClearContent() {}
    // Appends the dump line; a masked field shows no value.
    virtual void DumpLine(int indent, std::string& text, bool masked) const = 0;
    void DumpLine(int indent, std::string& text) const { DumpLine(indent, text, IsSecret()); }

    // Names the field; a credential's name (password, key, token, salt,
    // secret, PIN) makes it secret. The field keeps a copy of the text.
    void SetName(std::string name);
    // The usual literal: the field keeps the pointer, so the characters
    // must live as long as the field.
    template <size_t N>
    void SetName(const char (&name)[N]) {
        // Usually the first name of a field just constructed.
        if (*m_name != '\0' || m_ownedName != nullptr) [[unlikely]] {
            KeepSecretWhenRenamed();
            m_ownedName.reset();
        }
        m_nameChecked = false;
        m_name = name;
    }
    std::string_view GetName() const { return m_name; }
    // A secret field's value is never written into dumps.
    void MakeSecret() { m_secret = true; }
    // Whether the name is a credential's is worked out on first asking:
    // only dumps ask, and most messages are never dumped.
    bool IsSecret() const {
        if (!m_secret && !m_nameChecked) {
            m_secret = IsCredentialName(m_name);
            m_nameChecked = true;
        }
        return m_secret;
    }

    // Retired by the definition (CMemberList::RetireField).
    bool IsRetired() const { return m_retired; }
    uint32_t GetRetiredSince() const { return m_retiredSince; }

    // Stores the codec and attaches the field to the innermost IE or array
    // element under construction that contains it. `dynamic` is what the
    // field's HasDynamicContent answers (a class that knows it says so).
    inline void AttachToOwner(CEncodableField* encodable, bool dynamic);
    void AttachToOwner(CEncodableField* encodable) { AttachToOwner(encodable, HasDynamicContent()); }
    CEncodableField* GetEncodable() const { return m_encodable; }
    // Name, secret and retired flags.
    void CopyFrom(const CFieldIEMethods& other);

    // The name (the type name when it has none) and " (secret)".
    void AppendNameAndType(std::string& text, bool masked) const;
    void AppendNameAndType(std::string& text) const { AppendNameAndType(text, IsSecret()); }
    void Definition(std::string& text) const;

private:
    friend class CMemberList;
    void SetRetired(uint32_t sinceVersion) {
        m_retired = true;
        m_retiredSince = sinceVersion;
    }
    // A field once named as a credential stays secret when renamed; the
    // judgement itself waits until someone asks (IsSecret).
    void KeepSecretWhenRenamed() {
        if (!m_nameChecked && *m_name != '\0') IsSecret();
        m_nameChecked = false;
    }
    // Attaches to an owner further out when the innermost one does not
    // contain the field.
    void AttachToEnclosingOwner(bool dynamic);

    mutable bool m_secret = false;
    mutable bool m_nameChecked = false;
    bool m_retired = false;
    uint32_t m_retiredSince = 0;
    CEncodableField* m_encodable = nullptr;
    // The name's characters: a literal's, or those of m_ownedName.
    const char* m_name = "";
    std::unique_ptr<char[]> m_ownedName;
};

// Feature bases shared by a field and its element (enumeration fields have
// their own, see FieldArray.h).
class CNoSpecificFeatures {};
class CStringFieldSpecificFeatures {};

// ---------------------------------------------------------------------------
// Values and their codecs. A codec is a set of static operations on a value
// type: fields, field arrays and the dumps share them.

struct CStringCodec {
    using Value = std::string;
    static constexpr const char* kTypeName = "String";
    static constexpr bool kDynamic = false;
    static constexpr const char* kLineSeparator = "= ";
    static bool Encode(const Value& v, uint8_t* out, uint32_t room, uint32_t& length) {
        if (v.size() > 0xFFFFFFFAu || room < v.size() + 5) return false;
        const uint32_t n = static_cast<uint32_t>(v.size()) + 1;
        Wire::Put32(out, n);
        std::memcpy(out + 4, v.data(), n);  // with the terminating NUL
        length = n + 4;
        return true;
    }
    static bool Decode(Value& v, const uint8_t* in, uint32_t available, uint32_t& length) {
        if (available < 4) return false;
        const uint32_t n = Wire::Get32(in);
        if (n == 0 || n > available - 4 || in[4 + n - 1] != 0) return false;
        // The text ends at its first NUL; the usual one has no other than
        // the last. (The value's own storage is reused.)
        const char* text = reinterpret_cast<const char*>(in + 4);
        v.clear();
        v.append(text, ::strnlen(text, n - 1));
        length = n + 4;
        return true;
    }
    static bool Equal(const Value& a, const Value& b) { return a == b; }
    static void Reset(Value& v) { v.clear(); }
    static void Text(const Value& v, std::string& text);
};

template <class T>
struct CIntegerCodec {
    using Value = T;
    static constexpr bool kDynamic = false;
    static constexpr const char* kLineSeparator = "= ";
    static bool Encode(const Value& v, uint8_t* out, uint32_t room, uint32_t& length) {
        if (room < sizeof(T)) return false;
        if constexpr (sizeof(T) == 1) {
            out[0] = static_cast<uint8_t>(v);
        } else if constexpr (sizeof(T) == 4) {
            Wire::Put32(out, static_cast<uint32_t>(v));
        } else {
            Wire::Put64(out, static_cast<uint64_t>(v));
        }
        length = sizeof(T);
        return true;
    }
    static bool Decode(Value& v, const uint8_t* in, uint32_t available, uint32_t& length) {
        if (available < sizeof(T)) return false;
        if constexpr (sizeof(T) == 1) {
            v = static_cast<T>(in[0]);
        } else if constexpr (sizeof(T) == 4) {
            v = static_cast<T>(Wire::Get32(in));
        } else {
            v = static_cast<T>(Wire::Get64(in));
        }
        length = sizeof(T);
        return true;
    }
    static bool Equal(const Value& a, const Value& b) { return a == b; }
    static void Reset(Value& v) { v = 0; }
};

struct CIntCodec : CIntegerCodec<int32_t> {
    static constexpr const char* kTypeName = "Int";
    static void Text(const Value& v, std::string& text) { AppendFormat(text, "%d", v); }
};
struct CUnsignedIntCodec : CIntegerCodec<uint32_t> {
    static constexpr const char* kTypeName = "UnsignedInt";
    static void Text(const Value& v, std::string& text) { AppendFormat(text, "%u", v); }
};
struct CInt64Codec : CIntegerCodec<int64_t> {
    static constexpr const char* kTypeName = "Int64";
    static void Text(const Value& v, std::string& text) { AppendFormat(text, "%lld", static_cast<long long>(v)); }
};
struct CUnsignedInt64Codec : CIntegerCodec<uint64_t> {
    static constexpr const char* kTypeName = "UnsignedInt64";
    static void Text(const Value& v, std::string& text) {
        AppendFormat(text, "%llu", static_cast<unsigned long long>(v));
    }
};
struct CByteCodec : CIntegerCodec<uint8_t> {
    static constexpr const char* kTypeName = "Byte";
    static void Text(const Value& v, std::string& text) { AppendFormat(text, "%u", static_cast<unsigned>(v)); }
};

struct CBoolCodec {
    using Value = bool;
    static constexpr const char* kTypeName = "Bool";
    static constexpr bool kDynamic = false;
    static constexpr const char* kLineSeparator = "= ";
    static bool Encode(const Value& v, uint8_t* out, uint32_t room, uint32_t& length);
    // The byte 1 reads as true, every other byte as false.
    static bool Decode(Value& v, const uint8_t* in, uint32_t available, uint32_t& length);
    static bool Equal(const Value& a, const Value& b) { return a == b; }
    static void Reset(Value& v) { v = false; }
    static void Text(const Value& v, std::string& text) { text += v ? "true" : "false"; }
};

// A decimal number: the value, and the mantissa and count of decimal places
// that travel (value = mantissa / 10^places).
struct CDecimalValue {
    double value = 0.0;
    int64_t mantissa = 0;
    int32_t places = 0;
};

struct CDecimalCodec {
    using Value = CDecimalValue;
    static constexpr const char* kTypeName = "Decimal";
    static constexpr bool kDynamic = false;
    static constexpr const char* kLineSeparator = "= ";
    // Places a decimal may have: 10^places must fit a signed 64-bit number.
    static constexpr int32_t kMaximumPlaces = 18;
    static int64_t PowerOfTen(int32_t places);
    // Stores value, places and the mantissa rounded half away from zero;
    // false (and nothing changed) for places outside 0 to 18 and for values
    // whose mantissa does not fit 64 bits.
    static bool Set(Value& v, double value, int32_t places);
    static bool Encode(const Value& v, uint8_t* out, uint32_t room, uint32_t& length);
    // Fails for places outside 0 to 18, which no sender can mean.
    static bool Decode(Value& v, const uint8_t* in, uint32_t available, uint32_t& length);
    static bool Equal(const Value& a, const Value& b);
    static void Reset(Value& v) { v = CDecimalValue(); }
    static void Text(const Value& v, std::string& text);
};

// An IPv4 address, kept as dotted text, network-order value and host-order
// value; a form that is read and not valid is computed from a valid one.
class CIPAddressValue {
public:
    static constexpr size_t kMaximumTextLength = 15;

    // False (and nothing changed) for a text longer than 15 characters. A
    // text that is no address reads as 255.255.255.255.
    bool SetText(std::string_view text);
    void SetHostOrder(uint32_t value);
    const std::string& GetText() const;
    uint32_t GetNetworkOrder() const;
    uint32_t GetHostOrder() const;
    // Marks all three forms invalid (reads as 0 and "0.0.0.0").
    void Reset();

private:
    mutable std::string m_text;
    mutable uint32_t m_network = 0;
    mutable uint32_t m_host = 0;
    mutable bool m_textValid = false;
    mutable bool m_networkValid = false;
    mutable bool m_hostValid = false;
};

struct CIPAddressCodec {
    using Value = CIPAddressValue;
    static constexpr const char* kTypeName = "IPAddress";
    static constexpr bool kDynamic = false;
    static constexpr const char* kLineSeparator = "= ";
    static bool Encode(const Value& v, uint8_t* out, uint32_t room, uint32_t& length);
    static bool Decode(Value& v, const uint8_t* in, uint32_t available, uint32_t& length);
    static bool Equal(const Value& a, const Value& b) { return a.GetHostOrder() == b.GetHostOrder(); }
    static void Reset(Value& v) { v.Reset(); }
    static void Text(const Value& v, std::string& text) { text += v.GetText(); }
};

// A byte string, in a buffer of its own or (when set without copying) in
// the caller's bytes.
class CBinaryValue {
public:
    CBinaryValue() = default;
    CBinaryValue(const CBinaryValue& other) { SetData(other.m_data, other.m_count, true); }
    CBinaryValue& operator=(const CBinaryValue& other) {
        if (this != &other) SetData(other.m_data, other.m_count, true);
        return *this;
    }
    ~CBinaryValue() = default;

    // With `copy` the bytes go into the owned buffer (reused when large
    // enough); without it the value refers to the caller's bytes, which the
    // caller keeps alive and unchanged. Length 0 only empties the value.
    void SetData(const uint8_t* data, uint32_t length, bool copy);
    const uint8_t* GetData() const { return m_data; }
    uint32_t GetLength() const { return m_count; }
    uint32_t GetCapacity() const { return m_capacity; }
    bool OwnsData() const { return m_count == 0 || m_data == m_owned.get(); }
    void Empty() { m_count = 0; }

private:
    std::unique_ptr<uint8_t[]> m_owned;
    uint32_t m_capacity = 0;
    const uint8_t* m_data = nullptr;
    uint32_t m_count = 0;
};

struct CBinaryCodec {
    using Value = CBinaryValue;
    static constexpr const char* kTypeName = "Binary";
    static constexpr bool kDynamic = true;
    static constexpr const char* kLineSeparator = ", ";
    static bool Encode(const Value& v, uint8_t* out, uint32_t room, uint32_t& length);
    // A decoded value owns a copy of its bytes: the receive buffer may be
    // reused as soon as the decode returns.
    static bool Decode(Value& v, const uint8_t* in, uint32_t available, uint32_t& length);
    static bool Equal(const Value& a, const Value& b);
    static void Reset(Value& v) { v.Empty(); }
    static void Text(const Value& v, std::string& text) { AppendFormat(text, "length  %u", v.GetLength()); }
};

struct CDateValue {
    int32_t year = 0;
    int32_t month = 0;
    int32_t day = 0;
};

struct CDateCodec {
    using Value = CDateValue;
    static constexpr const char* kTypeName = "Date";
    static constexpr bool kDynamic = false;
    static constexpr const char* kLineSeparator = "= ";
    static bool Encode(const Value& v, uint8_t* out, uint32_t room, uint32_t& length);
    static bool Decode(Value& v, const uint8_t* in, uint32_t available, uint32_t& length);
    static bool Equal(const Value& a, const Value& b) {
        return a.year == b.year && a.month == b.month && a.day == b.day;
    }
    static void Reset(Value& v) { v = CDateValue(); }
    static void Text(const Value& v, std::string& text) {
        AppendFormat(text, "%.4d-%.2d-%.2d", v.year, v.month, v.day);
    }
};

// The time part of a date and time; there is no field for a time alone.
struct CTimeValue {
    int32_t hour = 0;
    int32_t minute = 0;
    int32_t second = 0;
};

struct CTimeCodec {
    using Value = CTimeValue;
    static constexpr const char* kTypeName = "Time";
    static bool Encode(const Value& v, uint8_t* out, uint32_t room, uint32_t& length);
    static bool Decode(Value& v, const uint8_t* in, uint32_t available, uint32_t& length);
    static bool Equal(const Value& a, const Value& b) {
        return a.hour == b.hour && a.minute == b.minute && a.second == b.second;
    }
    static void Text(const Value& v, std::string& text) {
        AppendFormat(text, "%.2d:%.2d:%.2d", v.hour, v.minute, v.second);
    }
};

struct CDateTimeValue {
    CDateValue date;
    CTimeValue time;
};

struct CDateTimeCodec {
    using Value = CDateTimeValue;
    static constexpr const char* kTypeName = "DateTime";
    static constexpr bool kDynamic = false;
    static constexpr const char* kLineSeparator = "= ";
    static bool Encode(const Value& v, uint8_t* out, uint32_t room, uint32_t& length);
    static bool Decode(Value& v, const uint8_t* in, uint32_t available, uint32_t& length);
    static bool Equal(const Value& a, const Value& b) {
        return CDateCodec::Equal(a.date, b.date) && CTimeCodec::Equal(a.time, b.time);
    }
    static void Reset(Value& v) { v = CDateTimeValue(); }
    static void Text(const Value& v, std::string& text);
};

// ---------------------------------------------------------------------------
// The value element of a field: the value and, inside it, its codec.

template <class Codec>
class TFieldElement {
public:
    using Value = typename Codec::Value;

    class CPrivate final : public CEncodableField {
    public:
        explicit CPrivate(TFieldElement* element) : m_element(element) {}
        CPrivate(const CPrivate&) = delete;
        CPrivate& operator=(const CPrivate&) = delete;

        bool IsEqual(const CEncodableField& other) const override {
            return Codec::Equal(m_element->m_value, static_cast<const CPrivate&>(other).m_element->m_value);
        }
        void Reset() override { Codec::Reset(m_element->m_value); }
        uint32_t Encode(uint8_t* output, uint32_t room) override {
            uint32_t length = 0;
            return Codec::Encode(m_element->m_value, output, room, length) ? length : kCodingFailed;
        }
        uint32_t Decode(const uint8_t* input, uint32_t available) override {
            uint32_t length = 0;
            return Codec::Decode(m_element->m_value, input, available, length) ? length : kCodingFailed;
        }
        void Copy(const CEncodableField& other) override {
            m_element->m_value = static_cast<const CPrivate&>(other).m_element->m_value;
        }
        void TypeName(std::string& text) const override { text += Codec::kTypeName; }
        void DumpValue(int, std::string& text) const override { Codec::Text(m_element->m_value, text); }

    private:
        TFieldElement* m_element;
    };

    TFieldElement() : m_private(this) {}
    TFieldElement(const TFieldElement& other) : m_value(other.m_value), m_private(this) {}
    TFieldElement& operator=(const TFieldElement& other) {
        m_value = other.m_value;
        return *this;
    }

protected:
    Value m_value{};
    CPrivate m_private;
};

// A field of one codec: the IE-facing part, the value element and the
// feature base; attached to its owner when constructed.
template <class CodecT, class Features = CNoSpecificFeatures>
class TField : public CFieldIEMethods, public TFieldElement<CodecT>, public Features {
public:
    using Codec = CodecT;
    using FeaturesType = Features;
    using Value = typename Codec::Value;

    TField() { AttachToOwner(&this->m_private, Codec::kDynamic); }
    TField(const TField& other) : CFieldIEMethods(), TFieldElement<Codec>(other), Features(other) {
        // Name and flags first: the owner's member list notes the retired flag.
        CopyFrom(other);
        AttachToOwner(&this->m_private, Codec::kDynamic);
    }
    // Copies the value only.
    TField& operator=(const TField& other) {
        TFieldElement<Codec>::operator=(other);
        return *this;
    }

    bool HasDynamicContent() const override { return Codec::kDynamic; }
    void ClearContent() override {
        if constexpr (Codec::kDynamic) Codec::Reset(this->m_value);
    }
    using CFieldIEMethods::DumpLine;
    void DumpLine(int indent, std::string& text, bool masked) const override {
        AppendIndent(indent, text);
        AppendNameAndType(text, masked);
        text += Codec::kLineSeparator;
        if (masked) {
            text += "*****";
        } else {
            Codec::Text(this->m_value, text);
        }
        text += '\n';
    }

    const Value& GetValue() const { return this->m_value; }
    bool IsEqual(const TField& other) const { return Codec::Equal(this->m_value, other.m_value); }
};

using CStringFieldElement = TFieldElement<CStringCodec>;
using CIntFieldElement = TFieldElement<CIntCodec>;
using CUnsignedIntFieldElement = TFieldElement<CUnsignedIntCodec>;
using CInt64FieldElement = TFieldElement<CInt64Codec>;
using CUnsignedInt64FieldElement = TFieldElement<CUnsignedInt64Codec>;
using CByteFieldElement = TFieldElement<CByteCodec>;
using CBoolFieldElement = TFieldElement<CBoolCodec>;
using CDecimalFieldElement = TFieldElement<CDecimalCodec>;
using CIPAddressFieldElement = TFieldElement<CIPAddressCodec>;
using CBinaryFieldElement = TFieldElement<CBinaryCodec>;
using CDateFieldElement = TFieldElement<CDateCodec>;
using CDateTimeFieldElement = TFieldElement<CDateTimeCodec>;

class CStringField : public TField<CStringCodec, CStringFieldSpecificFeatures> {
public:
    CStringField& operator=(const std::string& text) {
        m_value = text;
        return *this;
    }
    CStringField& operator=(const char* text) {
        m_value = text ? text : "";
        return *this;
    }
    bool operator==(const std::string& text) const { return m_value == text; }
    bool operator!=(const std::string& text) const { return m_value != text; }
    const std::string& Get() const { return m_value; }
    operator const std::string&() const { return m_value; }
};

template <class Codec>
class TIntegerField : public TField<Codec> {
public:
    using Value = typename Codec::Value;
    TIntegerField& operator=(Value value) {
        this->m_value = value;
        return *this;
    }
    Value Get() const { return this->m_value; }
    operator Value() const { return this->m_value; }
};

class CIntField : public TIntegerField<CIntCodec> {
public:
    using TIntegerField::operator=;
};
class CUnsignedIntField : public TIntegerField<CUnsignedIntCodec> {
public:
    using TIntegerField::operator=;
};
class CInt64Field : public TIntegerField<CInt64Codec> {
public:
    using TIntegerField::operator=;
};
class CUnsignedInt64Field : public TIntegerField<CUnsignedInt64Codec> {
public:
    using TIntegerField::operator=;
};
class CByteField : public TIntegerField<CByteCodec> {
public:
    using TIntegerField::operator=;
};

class CBoolField : public TField<CBoolCodec> {
public:
    CBoolField& operator=(bool value) {
        m_value = value;
        return *this;
    }
    bool Get() const { return m_value; }
    operator bool() const { return m_value; }
};

class CDecimalField : public TField<CDecimalCodec> {
public:
    // Value and count of decimal places (0 to 18); the mantissa is the value
    // times 10^places rounded half away from zero. False, with nothing
    // changed, for other places or a mantissa beyond 64 bits.
    bool Set(double value, int32_t places) { return CDecimalCodec::Set(m_value, value, places); }
    double GetValue() const { return m_value.value; }
    int64_t GetMantissa() const { return m_value.mantissa; }
    int32_t GetPlaces() const { return m_value.places; }
};

class CIPAddressField : public TField<CIPAddressCodec> {
public:
    // False, with nothing changed, for a text longer than 15 characters.
    bool SetText(std::string_view text) { return m_value.SetText(text); }
    bool SetText(const char* text) { return m_value.SetText(text ? std::string_view(text) : std::string_view()); }
    // First octet in the most significant byte.
    void SetHostOrder(uint32_t value) { m_value.SetHostOrder(value); }
    const std::string& GetText() const { return m_value.GetText(); }
    // As it stands in a socket address.
    uint32_t GetNetworkOrder() const { return m_value.GetNetworkOrder(); }
    uint32_t GetHostOrder() const { return m_value.GetHostOrder(); }
};

class CBinaryField : public TField<CBinaryCodec> {
public:
    void SetData(const uint8_t* data, uint32_t length, bool copy = true) { m_value.SetData(data, length, copy); }
    const uint8_t* GetData() const { return m_value.GetData(); }
    uint32_t GetLength() const { return m_value.GetLength(); }
    bool OwnsData() const { return m_value.OwnsData(); }
    // Encodes `message` and keeps a copy of its bytes; the receiver reads it
    // back with CMessage::DecodeBuffer. False when it cannot be encoded.
    bool SetFromMessage(CMessage& message);
};

class CDateField : public TField<CDateCodec> {
public:
    void Set(int32_t year, int32_t month, int32_t day) { m_value = {year, month, day}; }
    int32_t GetYear() const { return m_value.year; }
    int32_t GetMonth() const { return m_value.month; }
    int32_t GetDay() const { return m_value.day; }
    void SetYear(int32_t year) { m_value.year = year; }
    void SetMonth(int32_t month) { m_value.month = month; }
    void SetDay(int32_t day) { m_value.day = day; }
};

class CDateTimeField : public TField<CDateTimeCodec> {
public:
    void SetDate(int32_t year, int32_t month, int32_t day) { m_value.date = {year, month, day}; }
    void SetTime(int32_t hour, int32_t minute, int32_t second) { m_value.time = {hour, minute, second}; }
    int32_t GetYear() const { return m_value.date.year; }
    int32_t GetMonth() const { return m_value.date.month; }
    int32_t GetDay() const { return m_value.date.day; }
    int32_t GetHour() const { return m_value.time.hour; }
    int32_t GetMinute() const { return m_value.time.minute; }
    int32_t GetSecond() const { return m_value.time.second; }
};

// --- Attaching fields to their owners ----------------------------------------
// Every field of every message object runs this while constructed: the
// usual case (the innermost owner contains it) stays inline.

inline void CMemberList::AddField(CFieldIEMethods* field, bool dynamic) {
    m_entries.push_back({field, nullptr, field->GetEncodable(), field->IsRetired(), dynamic});
    if (dynamic) ++m_clearableCount;
}

inline void CFieldIEMethods::AttachToOwner(CEncodableField* encodable, bool dynamic) {
    m_encodable = encodable;
    CMemberList* owner = CConstructionStack::GetInstance().GetTopOwner();
    if (owner != nullptr && owner->Contains(this)) [[likely]] {
        owner->AddField(this, dynamic);
        return;
    }
    AttachToEnclosingOwner(dynamic);
}

}  // namespace Tav::Ng::Messaging
