#pragma once
// Enumeration fields and arrays of field values.
//
// An enumeration field travels as a 4-byte big-endian value (any 32-bit
// value is accepted) and dumps with the name its enumeration type has
// registered. A field array travels as a 4-byte count N and the N values in
// the encoding of their field type, without lengths of their own.
#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#include "framework/messaging/Coding.h"
#include "framework/messaging/Fields.h"
#include "framework/messaging/Wire.h"

namespace Tav::Ng::Messaging {

// Name functions of an enumeration type, registered once per type (not per
// field) and consulted in this order. Values outside the enumeration's range
// are passed on as they arrived: enumerations received from peers should
// have a fixed underlying type.
template <class E>
class CEnumFieldSpecificFeatures {
public:
    using NameFunction = const char* (*)(E);
    using TextFunction = std::string (*)(E);

    static void RegisterNameFunction(NameFunction function) { s_name = function; }
    static void RegisterSecondNameFunction(NameFunction function) { s_secondName = function; }
    static void RegisterTextFunction(TextFunction function) { s_text = function; }
    static bool HasNameFunction() { return s_name != nullptr || s_secondName != nullptr || s_text != nullptr; }

    // The value's name by the first registered function; false without one.
    static bool GetName(int32_t value, std::string& name) {
        const E e = static_cast<E>(value);
        if (s_name != nullptr) {
            const char* text = s_name(e);
            name = text ? text : "";
        } else if (s_secondName != nullptr) {
            const char* text = s_secondName(e);
            name = text ? text : "";
        } else if (s_text != nullptr) {
            name = s_text(e);
        } else {
            return false;
        }
        return true;
    }

private:
    static inline NameFunction s_name = nullptr;
    static inline NameFunction s_secondName = nullptr;
    static inline TextFunction s_text = nullptr;
};

// The 32-bit codec of CIntField, with its own type name, value text and
// error text.
template <class E>
struct CEnumCodec : CIntegerCodec<int32_t> {
    static constexpr const char* kTypeName = "Enum";
    static bool Decode(Value& v, const uint8_t* in, uint32_t available, uint32_t& length) {
        if (available < 4) {
            GetCodingContext().ReportError(
                "CEnumFieldElement::CPrivate::Decode - Value over IE boundary. uiRemainingBufferSize %u", available);
            return false;
        }
        return CIntegerCodec<int32_t>::Decode(v, in, available, length);
    }
    static void Text(const Value& v, std::string& text) {
        std::string name;
        if (CEnumFieldSpecificFeatures<E>::GetName(v, name)) {
            AppendFormat(text, "%s (%d)", name.c_str(), v);
        } else {
            AppendFormat(text, "%d", v);
        }
    }
};

template <class E>
using CEnumFieldElement = TFieldElement<CEnumCodec<E>>;

template <class E>
class CEnumField : public TField<CEnumCodec<E>, CEnumFieldSpecificFeatures<E>> {
public:
    CEnumField& operator=(E value) {
        this->m_value = static_cast<int32_t>(value);
        return *this;
    }
    bool operator==(E value) const { return this->m_value == static_cast<int32_t>(value); }
    bool operator!=(E value) const { return this->m_value != static_cast<int32_t>(value); }
    E Get() const { return static_cast<E>(this->m_value); }
    int32_t GetRaw() const { return this->m_value; }
    operator E() const { return Get(); }
};

// An array of the values of field type F (CStringField, CIntField,
// CInt64Field or an enumeration field).
template <class F>
class CFieldArray : public CFieldIEMethods, public F::FeaturesType {
public:
    using Codec = typename F::Codec;
    using Value = typename Codec::Value;

    class CPrivate final : public CEncodableField {
    public:
        explicit CPrivate(CFieldArray* array) : m_array(array) {}
        CPrivate(const CPrivate&) = delete;
        CPrivate& operator=(const CPrivate&) = delete;

        bool IsEqual(const CEncodableField& other) const override {
            const CFieldArray& o = *static_cast<const CPrivate&>(other).m_array;
            if (m_array->m_count != o.m_count) return false;
            for (int32_t i = 0; i < m_array->m_count; ++i) {
                if (!Codec::Equal(m_array->m_pool[i], o.m_pool[i])) return false;
            }
            return true;
        }
        void Reset() override { m_array->m_count = 0; }
        uint32_t Encode(uint8_t* output, uint32_t room) override {
            if (room < 4) return kCodingFailed;
            Wire::Put32(output, static_cast<uint32_t>(m_array->m_count));
            uint32_t n = 4;
            for (int32_t i = 0; i < m_array->m_count; ++i) {
                uint32_t k = 0;
                if (!Codec::Encode(m_array->m_pool[i], output + n, room - n, k)) return kCodingFailed;
                n += k;
            }
            return n;
        }
        // The count afterwards is the number of values decoded completely,
        // also when the decode fails part way.
        uint32_t Decode(const uint8_t* input, uint32_t available) override {
            CFieldArray& a = *m_array;
            a.m_count = 0;
            if (available < 4) return kCodingFailed;
            const uint32_t announced = Wire::Get32(input);
            // Every value needs at least one byte.
            if (available - 4 < announced) return kCodingFailed;
            uint32_t consumed = 4;
            for (uint32_t i = 0; i < announced; ++i) {
                if (i == a.m_pool.size()) a.m_pool.emplace_back();
                uint32_t k = 0;
                if (!Codec::Decode(a.m_pool[i], input + consumed, available - consumed, k)) return kCodingFailed;
                a.m_count = static_cast<int32_t>(i + 1);
                consumed += k;
            }
            return consumed;
        }
        void Copy(const CEncodableField& other) override {
            const CFieldArray& o = *static_cast<const CPrivate&>(other).m_array;
            m_array->Assign(o);
        }
        void TypeName(std::string& text) const override { text += Codec::kTypeName; }
        void DumpValue(int indent, std::string& text) const override {
            const int step = GetCodingContext().m_dumpIndentStep;
            for (int32_t i = 0; i < m_array->m_count; ++i) {
                AppendIndent(indent + step, text);
                AppendFormat(text, "[%u]:", static_cast<unsigned>(i));
                Codec::Text(m_array->m_pool[i], text);
                text += '\n';
            }
        }

    private:
        CFieldArray* m_array;
    };

    CFieldArray() : m_private(this) { AttachToOwner(&m_private); }
    CFieldArray(const CFieldArray& other) : CFieldIEMethods(), F::FeaturesType(other), m_private(this) {
        CopyFrom(other);
        AttachToOwner(&m_private);
        Assign(other);
    }
    CFieldArray& operator=(const CFieldArray& other) {
        Assign(other);
        return *this;
    }

    bool HasDynamicContent() const override { return true; }
    void ClearContent() override { m_count = 0; }
    using CFieldIEMethods::DumpLine;
    void DumpLine(int indent, std::string& text, bool masked) const override {
        AppendIndent(indent, text);
        AppendNameAndType(text, masked);
        AppendFormat(text, " (array[%u])", static_cast<unsigned>(m_count));
        if (m_count == 0) {
            text += '\n';
            return;
        }
        text += ":\n";
        if (!masked) {
            m_private.DumpValue(indent, text);
            return;
        }
        const int step = GetCodingContext().m_dumpIndentStep;
        for (int32_t i = 0; i < m_count; ++i) {
            AppendIndent(indent + step, text);
            AppendFormat(text, "[%u]:*****\n", static_cast<unsigned>(i));
        }
    }

    // Appends a value, reusing a pooled one.
    template <class V>
    void Add(const V& value) {
        if (static_cast<size_t>(m_count) == m_pool.size()) m_pool.emplace_back();
        Store(m_pool[m_count], value);
        ++m_count;
    }
    int32_t GetCount() const { return m_count; }
    const Value& operator[](int32_t index) const { return m_pool.at(CheckedIndex(index)); }
    size_t GetPoolSize() const { return m_pool.size(); }
    void Clear() { m_count = 0; }

private:
    template <class V>
    static void Store(Value& slot, const V& value) {
        if constexpr (std::is_enum_v<V>) {
            slot = static_cast<Value>(value);
        } else {
            slot = value;
        }
    }
    void Assign(const CFieldArray& other) {
        if (this == &other) return;
        if (m_pool.size() < static_cast<size_t>(other.m_count)) m_pool.resize(other.m_count);
        for (int32_t i = 0; i < other.m_count; ++i) m_pool[i] = other.m_pool[i];
        m_count = other.m_count;
    }
    size_t CheckedIndex(int32_t index) const {
        return index >= 0 && index < m_count ? static_cast<size_t>(index) : m_pool.size();
    }

    std::vector<Value> m_pool;
    int32_t m_count = 0;
    CPrivate m_private;
};

namespace Fields {
// An array of strings.
class FieldArray : public CFieldArray<CStringField> {
public:
    using CFieldArray::operator=;
};
// An enumeration field.
template <class E>
class EnumField : public CEnumField<E> {
public:
    using CEnumField<E>::operator=;
};
}  // namespace Fields

}  // namespace Tav::Ng::Messaging
