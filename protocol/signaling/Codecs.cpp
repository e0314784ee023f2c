// The field codecs and element codecs of CVoipSignalingMessageV2 as members.
#include <cstring>

#include "protocol/signaling/MessageAccess.h"

using namespace signaling_codec;

using Msg = CVoipSignalingMessageV2;

// ---- Field codecs ----------------------------------------------------------------

#define TALMO_SIG_FIELD(Kind, Type)                                   \
    bool Msg::Write##Kind(uint16_t limit, Type value) {               \
        return WriteWith(limit, [&](auto& v) { v.Kind("", value); }); \
    }                                                                 \
    bool Msg::Read##Kind(uint16_t limit, Type& value) {               \
        return ReadWith(limit, [&](auto& v) { v.Kind("", value); });  \
    }
TALMO_SIG_FIELD(U8, uint8_t)
TALMO_SIG_FIELD(Bool, bool)
TALMO_SIG_FIELD(U16, uint16_t)
TALMO_SIG_FIELD(I16, int16_t)
TALMO_SIG_FIELD(U32, uint32_t)
TALMO_SIG_FIELD(I32, int32_t)
TALMO_SIG_FIELD(U64, uint64_t)
#undef TALMO_SIG_FIELD

bool Msg::WriteBoundedString(uint16_t limit, std::string& text, uint16_t bound) {
    return WriteWith(limit, [&](auto& v) { v.Text("", text, Bounded(bound)); });
}

bool Msg::ReadBoundedString(uint16_t limit, std::string& text, uint16_t bound) {
    return ReadWith(limit, [&](auto& v) { v.Text("", text, Bounded(bound)); });
}

bool Msg::WriteString(uint16_t limit, const std::string& text) {
    std::string copy = text;
    return WriteWith(limit, [&](auto& v) { v.Text("", copy, kUnbounded); });
}

bool Msg::ReadString(uint16_t limit, std::string& text) {
    return ReadWith(limit, [&](auto& v) { v.Text("", text, kUnbounded); });
}

#define TALMO_SIG_COMPOSITE(Kind, Visit, Type)                        \
    bool Msg::Write##Kind(uint16_t limit, const Type& value) {        \
        Type copy = value;                                            \
        return WriteWith(limit, [&](auto& v) { v.Visit("", copy); }); \
    }                                                                 \
    bool Msg::Read##Kind(uint16_t limit, Type& value) {               \
        return ReadWith(limit, [&](auto& v) { v.Visit("", value); }); \
    }
TALMO_SIG_COMPOSITE(IPv4Endpoint, IPv4, IEIPv4Endpoint)
TALMO_SIG_COMPOSITE(IPv6Endpoint, IPv6, IEIPv6Endpoint)
TALMO_SIG_COMPOSITE(Date, Date, TDateValue)
TALMO_SIG_COMPOSITE(Time, Time, TTimeValue)
TALMO_SIG_COMPOSITE(DateTime, DateTime, TDateTimeValue)
TALMO_SIG_COMPOSITE(Interval, Interval, IEInterval)
#undef TALMO_SIG_COMPOSITE

// ---- Element codecs ----------------------------------------------------------------

#define TALMO_SIG_DEFINE_VALUE(index, tag, Name, Type)                    \
    uint16_t Msg::GetLength##Name(Type& value) {                          \
        CLengthVisitor measure;                                           \
        Visit##Name(measure, value);                                      \
        return static_cast<uint16_t>(measure.length);                     \
    }                                                                     \
    bool Msg::Write##Name(Type& value, uint16_t limit) {                  \
        return WriteWith(limit, [&](auto& v) { Visit##Name(v, value); }); \
    }                                                                     \
    bool Msg::Read##Name(uint16_t limit, Type& value) {                   \
        return ReadWith(limit, [&](auto& v) { Visit##Name(v, value); });  \
    }
#define TALMO_SIG_DEFINE_NONE(index, tag, Name, Type)
#define TALMO_SIG_DEFINE_P TALMO_SIG_DEFINE_VALUE
#define TALMO_SIG_DEFINE_S TALMO_SIG_DEFINE_VALUE
#define TALMO_SIG_DEFINE_R TALMO_SIG_DEFINE_VALUE
#define TALMO_SIG_DEFINE_W TALMO_SIG_DEFINE_VALUE
#define TALMO_SIG_DEFINE_Z TALMO_SIG_DEFINE_NONE
#define TALMO_SIG_DEFINE_L TALMO_SIG_DEFINE_NONE
#define TALMO_SIG_DEFINE_TS TALMO_SIG_DEFINE_NONE
#define TALMO_SIG_DEFINE_TU TALMO_SIG_DEFINE_NONE
#define TALMO_SIG_DEFINE(kind, index, tag, Name, Type) TALMO_SIG_DEFINE_##kind(index, tag, Name, Type)
TALMO_SIGNALING_ELEMENTS(TALMO_SIG_DEFINE)
TALMO_SIG_DEFINE_VALUE(0, 1, HeaderV1, IEHeader)
#undef TALMO_SIG_DEFINE

// ---- Tagged values ------------------------------------------------------------------

uint16_t Msg::GetLengthTaggedString(const IETaggedString& value) {
    return static_cast<uint16_t>(value.Value.size() + 3);
}

bool Msg::WriteTaggedString(IETaggedString& value, uint16_t limit) {
    const size_t length = value.Value.size() + 3;
    if (length > 0xFFFF) {
        ErrorCode = ErrWriteOverflow;
        return false;
    }
    return WriteWith(limit, [&](auto& v) {
        uint16_t tag = value.Tag;
        uint16_t length16 = static_cast<uint16_t>(length);
        v.U16("", tag);
        v.U16("", length16);
        VisitTaggedString(v, value);
    });
}

bool Msg::ReadTaggedString(uint16_t limit, IETaggedString& value) {
    return ReadWith(limit, [&](auto& v) { VisitTaggedString(v, value); });
}

uint16_t Msg::GetLengthTaggedUint32(const IETaggedUint32&) { return 4; }

bool Msg::WriteTaggedUint32(IETaggedUint32& value, uint16_t limit) {
    return WriteWith(limit, [&](auto& v) {
        uint16_t tag = value.Tag;
        uint16_t length = 4;
        v.U16("", tag);
        v.U16("", length);
        VisitTaggedUint32(v, value);
    });
}

bool Msg::ReadTaggedUint32(uint16_t limit, IETaggedUint32& value) {
    return ReadWith(limit, [&](auto& v) { VisitTaggedUint32(v, value); });
}

// ---- Unknown elements -------------------------------------------------------------

uint16_t Msg::GetLengthUnknown(const IEUnknown& value) { return value.GetLength(); }

bool Msg::WriteUnknown(const IEUnknown& value, uint16_t limit) {
    std::vector<uint8_t> bytes = value.Data;
    return WriteWith(limit, [&](auto& v) { v.Raw("", bytes.data(), bytes.size()); });
}

bool Msg::ReadUnknown(uint16_t limit, IEUnknown& value) {
    return ReadWith(limit, [&](auto& v) { v.Raw("", value.Data.data(), value.Data.size()); });
}
