// Text form of CVoipSignalingMessageV2, and balance amounts as numbers.
#include <cinttypes>
#include <cstdio>
#include <string>

#include "protocol/signaling/ElementCodecs.h"
#include "protocol/signaling/VoipSignalingMessageV2.h"

using namespace signaling_codec;

namespace {

// Appends "name=value" pairs, separated by blanks. A field without a name
// shows its value alone; array entries get their index.
class CDumpVisitor {
public:
    static constexpr bool kEncoding = false;
    static constexpr bool kDecoding = false;

    explicit CDumpVisitor(std::string& out) : m_out(out) {}

    void Item(int index) { m_index = index; }
    template <class T>
    void U8(const char* name, T& x, NameFn names = nullptr) {
        Number(name, ToInteger(x), names);
    }
    void Bool(const char* name, bool& x) { Field(name, x ? "1" : "0"); }
    template <class T>
    void U16(const char* name, T& x, NameFn names = nullptr) {
        Number(name, ToInteger(x), names);
    }
    template <class T>
    void I16(const char* name, T& x, NameFn names = nullptr) {
        Number(name, ToInteger(x), names);
    }
    template <class T>
    void U32(const char* name, T& x, NameFn names = nullptr) {
        Number(name, ToInteger(x), names);
    }
    template <class T>
    void I32(const char* name, T& x) {
        Number(name, ToInteger(x), nullptr);
    }
    void U64(const char* name, uint64_t& x) { Field(name, std::to_string(x)); }
    void I64(const char* name, int64_t& x) { Field(name, std::to_string(x)); }
    void Text(const char* name, std::string& text, TextRule rule) {
        Field(name, rule.secret ? std::string("(hidden)") : Quote(text));
    }
    void IPv4(const char* name, Sig::IEIPv4Endpoint& e) {
        char s[48];
        std::snprintf(s, sizeof s, "%u.%u.%u.%u:%" PRIu32, e.Address[0], e.Address[1], e.Address[2], e.Address[3],
                      e.Port);
        Field(name, s);
    }
    void IPv6(const char* name, Sig::IEIPv6Endpoint& e) {
        std::string s = "[";
        for (int i = 0; i < 16; i += 2) {
            char group[8];
            std::snprintf(group, sizeof group, "%s%x", i == 0 ? "" : ":", (e.Address[i] << 8) | e.Address[i + 1]);
            s += group;
        }
        s += "]:" + std::to_string(e.Port);
        Field(name, s);
    }
    void Date(const char* name, Sig::TDateValue& d) {
        char s[32];
        std::snprintf(s, sizeof s, "%04u-%02u-%02u", d.Year, d.Month, d.Day);
        Field(name, s);
    }
    void Time(const char* name, Sig::TTimeValue& t) {
        char s[32];
        std::snprintf(s, sizeof s, "%02u:%02u:%02u", t.Hour, t.Minute, t.Second);
        Field(name, s);
    }
    void DateTime(const char* name, Sig::TDateTimeValue& t) {
        char s[48];
        std::snprintf(s, sizeof s, "%04u-%02u-%02u %02u:%02u:%02u", t.Year, t.Month, t.Day, t.Hour, t.Minute, t.Second);
        Field(name, s);
    }
    void Interval(const char* name, Sig::IEInterval& i) {
        Field(name, FormatIntervalText(static_cast<int32_t>(i.Interval), i.Unit));
    }
    void Raw(const char* name, uint8_t* p, size_t n) {
        std::string s;
        for (size_t i = 0; i < n; ++i) {
            char byte[4];
            std::snprintf(byte, sizeof byte, "%s%02x", i == 0 ? "" : ":", p[i]);
            s += byte;
        }
        Field(name, s);
    }
    // Opaque bytes may carry anything, codes and keys among them: only their length is shown.
    void Blob(const char* name, Sig::IEBinaryBlob& blob) { Field(name, std::to_string(blob.Data.size()) + " bytes"); }
    void Key(const char* name, Sig::IECryptoKeyV1& key) { Field(name, std::to_string(key.Length) + " bytes (hidden)"); }
    template <class T>
    void Count(const char* name, T& count) {
        Number(name, ToInteger(count), nullptr);
    }

private:
    void Field(const char* name, const std::string& value) {
        if (!m_first) m_out += ' ';
        m_first = false;
        if (name != nullptr && *name != 0) {
            m_out += name;
            if (m_index >= 0) {
                m_out += '[';
                m_out += std::to_string(m_index);
                m_out += ']';
            }
            m_out += '=';
        }
        m_index = -1;
        m_out += value;
    }
    template <class N>
    void Number(const char* name, N value, NameFn names) {
        if (names != nullptr) {
            Field(name, std::string(names(static_cast<int32_t>(value))) + " (" + std::to_string(value) + ")");
        } else {
            Field(name, std::to_string(value));
        }
    }
    // A text in double quotes; quotes, backslashes and control bytes escaped
    // so that a text can never break a line of the dump.
    static std::string Quote(const std::string& text) {
        std::string s = "\"";
        for (const unsigned char c : text) {
            if (c == '"' || c == '\\') {
                s += '\\';
                s += static_cast<char>(c);
            } else if (c < 0x20 || c == 0x7F) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
                s += escaped;
            } else {
                s += static_cast<char>(c);
            }
        }
        s += '"';
        return s;
    }

    std::string& m_out;
    bool m_first = true;
    int m_index = -1;
};

template <class Fn>
void DumpValue(std::string& out, const char* name, Fn&& visit) {
    out += name;
    out += ':';
    const size_t mark = out.size();
    out += ' ';
    CDumpVisitor visitor(out);
    visit(visitor);
    if (out.size() == mark + 1) out.resize(mark);  // no fields
}

template <class List, class Fn>
void DumpList(std::string& out, const char* name, List& list, Fn&& visit) {
    out += name;
    out += "List:";
    for (auto& entry : list) {
        out += " {";
        CDumpVisitor visitor(out);
        visit(visitor, entry);
        out += '}';
    }
}

}  // namespace

std::string CVoipSignalingMessageV2::Dump() const {
    // The visitors take values by reference to share one description with
    // the codec; the dump visitor only reads them.
    auto& self = const_cast<CVoipSignalingMessageV2&>(*this);
    std::string out;
    for (int index = 0; index < kFlagCount; ++index) {
        if (!Flag(index)) continue;
        if (!out.empty()) out += '\n';
        switch (index) {
#define TALMO_SIG_DUMP_VALUE(index, tag, Name, Type)                        \
    case index:                                                             \
        DumpValue(out, #Name, [&](auto& v) { Visit##Name(v, self.Name); }); \
        break;
#define TALMO_SIG_DUMP_TSTRING(index, tag, Name, Type)                            \
    case index:                                                                   \
        DumpValue(out, #Name, [&](auto& v) { VisitTaggedString(v, self.Name); }); \
        break;
#define TALMO_SIG_DUMP_TUINT(index, tag, Name, Type)                              \
    case index:                                                                   \
        DumpValue(out, #Name, [&](auto& v) { VisitTaggedUint32(v, self.Name); }); \
        break;
#define TALMO_SIG_DUMP_EMPTY(index, tag, Name, Type) \
    case index:                                      \
        out += #Name;                                \
        break;
#define TALMO_SIG_DUMP_LIST(index, tag, Name, Type)                                                 \
    case index:                                                                                     \
        DumpList(out, #Name, self.Name##List, [](auto& v, auto& entry) { Visit##Name(v, entry); }); \
        break;
#define TALMO_SIG_DUMP_P TALMO_SIG_DUMP_VALUE
#define TALMO_SIG_DUMP_S TALMO_SIG_DUMP_VALUE
#define TALMO_SIG_DUMP_R TALMO_SIG_DUMP_VALUE
#define TALMO_SIG_DUMP_W TALMO_SIG_DUMP_VALUE
#define TALMO_SIG_DUMP_TS TALMO_SIG_DUMP_TSTRING
#define TALMO_SIG_DUMP_TU TALMO_SIG_DUMP_TUINT
#define TALMO_SIG_DUMP_Z TALMO_SIG_DUMP_EMPTY
#define TALMO_SIG_DUMP_L TALMO_SIG_DUMP_LIST
#define TALMO_SIG_DUMP(kind, index, tag, Name, Type) TALMO_SIG_DUMP_##kind(index, tag, Name, Type)
            TALMO_SIGNALING_ELEMENTS(TALMO_SIG_DUMP)
#undef TALMO_SIG_DUMP
            default:
                break;
        }
    }
    for (const IEUnknown& unknown : UnknownElements) {
        if (!out.empty()) out += '\n';
        out += "Unknown element: tag " + std::to_string(unknown.Tag) + ", " + std::to_string(unknown.Data.size()) +
               " bytes";
    }
    return out;
}

std::string FormatBalanceAmount(const CVoipSignalingMessageV2::IEBalanceV4& value, bool withValue) {
    if (!withValue) return std::string();
    // The amount is shown negated. Work on its magnitude so that every 64-bit
    // amount prints, and put the sign only before digits that are not all 0.
    const int64_t amount = value.Amount;
    const uint64_t magnitude = amount < 0 ? 0 - static_cast<uint64_t>(amount) : static_cast<uint64_t>(amount);
    const uint64_t whole = magnitude / 100000;
    const unsigned hundredths = static_cast<unsigned>((magnitude / 1000) % 100);
    const bool negative = amount > 0 && (whole != 0 || hundredths != 0);
    char text[48];
    std::snprintf(text, sizeof text, "%s%" PRIu64 ".%02u", negative ? "-" : "", whole, hundredths);
    return text;
}
