#pragma once
// What the client-server messages of this folder share: the framework's
// information-element model under a short name, and the value-name tables
// their enumeration fields dump with.
//
// Every message here is a plain schema on the framework model: its IEs are
// public members in wire order, each IE names its fields in its constructor
// and installs the name functions of its enumeration fields (one function
// per enumeration type, process-wide; every constructor installs the same
// one). Callers hold the framework lock around construction, encoding,
// decoding and dumps, as for every framework message.
#include <cstddef>
#include <cstdint>

#include "framework/messaging/Messaging.h"

namespace NgMessaging = Tav::Ng::Messaging;

namespace MessageNames {

struct SValueName {
    int32_t value;
    const char* name;
};

// The name of `value` in `table`, or `other` when the table has none.
template <size_t N>
const char* Find(const SValueName (&table)[N], int32_t value, const char* other) {
    for (const SValueName& entry : table) {
        if (entry.value == value) return entry.name;
    }
    return other;
}

// Installs the dump-name function of enumeration E.
template <class E>
void Register(const char* (*function)(E)) {
    NgMessaging::CEnumFieldSpecificFeatures<E>::RegisterNameFunction(function);
}

// For enumerations whose values have no names: every value is "Unknown".
template <class E>
const char* Unknown(E) {
    return "Unknown";
}

}  // namespace MessageNames

// A bool field whose default is true: what it holds after construction and
// after Clear, and what a sender's IE contents that end before it give it.
// Encoded, decoded and dumped as a CBoolField.
struct CBoolTrueByDefaultCodec : NgMessaging::CBoolCodec {
    static constexpr bool kDynamic = true;  // so that Clear resets it
    static void Reset(Value& value) { value = true; }
};

class CBoolFieldTrueByDefault : public NgMessaging::TField<CBoolTrueByDefaultCodec> {
public:
    CBoolFieldTrueByDefault() { m_value = true; }
    CBoolFieldTrueByDefault& operator=(bool value) {
        m_value = value;
        return *this;
    }
    bool Get() const { return m_value; }
    operator bool() const { return m_value; }
};
