// The binary form, the comparisons, the key text and the dumps of
// CStatusMessage (its fields and adders are in SystemReferences.cpp).
#include <cstring>
#include <string>

#include "framework/connections/SystemReferences.h"
#include "framework/core/utilities/Utilities.h"
#include "platform/bytes/Bytes.h"
#include "platform/text/Case.h"
#include "platform/text/Format.h"

namespace {

using platform::text::AppendFormat;
namespace bytes = platform::bytes;

// Encode puts this byte before each field; Decode steps over elements with another one.
constexpr uint8_t kFieldTag = 2;
// A field of kind 7 holds its id times this factor plus the bare value: value 3 of field 12 is
// held as 120003. Encode and GetKeyText take the id's part off again; the dumps show the number
// whole.
constexpr uint32_t kEnumFactor = 10000;

// Bytes a number of this kind takes (0 for kinds that are no number).
uint32_t NumberWidth(uint32_t kind) {
    // Kinds 5 (text) and 6 (binary) get 0 like unknown kinds, so a width of 0 alone does not tell
    // that a kind is unknown.
    switch (kind) {
        case 0:
            return 1;
        case 2:
            return 2;
        case 3:
        case 4:
        case 7:
            return 4;
        default:
            return 0;
    }
}

// A number field's value, zero-extended; false when the field is no number
// or its value is shorter than its kind.
bool ReadNumber(const CStatusMessage::TFieldTypeStructV1& field, uint32_t& value) {
    const uint32_t width = NumberWidth(field.m_dwFieldKind);
    // `value` stays unset on failure, so callers start it at 0 or test the result. A value longer
    // than its kind is accepted, and just its first bytes count.
    if (width == 0 || field.m_data.size() < width) return false;
    if (width == 1) {
        value = field.m_data[0];
    } else if (width == 2) {
        // The bytes are held in host order and may be unaligned, hence the copy. Nothing is
        // sign-extended: an int of -1 reads as 0xFFFFFFFF, and callers cast it back for printing.
        uint16_t v;
        std::memcpy(&v, field.m_data.data(), 2);
        value = v;
    } else {
        std::memcpy(&value, field.m_data.data(), 4);
    }
    return true;
}

// A text field's text: up to its NUL, never past its value.
std::string ReadText(const CStatusMessage::TFieldTypeStructV1& field) {
    const char* text = reinterpret_cast<const char*>(field.m_data.data());
    const size_t size = field.m_data.size();
    // An empty value may have a null data pointer, which memchr must not get. The bytes "ab", NUL,
    // "cd" give "ab"; without a NUL the whole value is the text.
    const void* nul = size == 0 ? nullptr : std::memchr(text, '\0', size);
    return std::string(text, nul ? static_cast<const char*>(nul) - text : size);
}

bool ValuesEqual(const CStatusMessage::TFieldTypeStructV1& x, const CStatusMessage::TFieldTypeStructV1& y) {
    // With equal kind and size the raw bytes decide, so texts compare with their letter case and
    // with what follows a NUL. Otherwise both must be numbers: a byte 5 equals a uint 5, but a
    // ushort 65535 differs from an int -1, which reads as 4294967295. Texts of different sizes are
    // unequal.
    if (x.m_dwFieldKind == y.m_dwFieldKind && x.m_data.size() == y.m_data.size()) return x.m_data == y.m_data;
    uint32_t a = 0;
    uint32_t b = 0;
    return ReadNumber(x, a) && ReadNumber(y, b) && a == b;
}

const CStatusMessage::TFieldTypeStructV1* FindField(const std::vector<CStatusMessage::TFieldTypeStructV1>& fields,
                                                    uint32_t id) {
    // The first field with the id wins, so a later duplicate is not seen by the comparisons. The
    // pointer goes into the vector and holds until that changes.
    for (const auto& field : fields)
        if (field.m_dwFieldId == id) return &field;
    return nullptr;
}

// Every key field of `a` has a key field of `b` with its id and value.
bool KeysIn(const std::vector<CStatusMessage::TFieldTypeStructV1>& a,
            const std::vector<CStatusMessage::TFieldTypeStructV1>& b) {
    for (const auto& field : a) {
        // Fields that are no keys are passed over, so a list without keys is contained in any
        // other. That is why KeyMatches asks in both directions.
        if (!field.m_flag) continue;
        const auto* other = FindField(b, field.m_dwFieldId);
        if (other == nullptr || !other->m_flag || !ValuesEqual(field, *other)) return false;
    }
    return true;
}

bool FieldsIn(const std::vector<CStatusMessage::TFieldTypeStructV1>& a,
              const std::vector<CStatusMessage::TFieldTypeStructV1>& b) {
    for (const auto& field : a) {
        const auto* other = FindField(b, field.m_dwFieldId);
        // Here the key flag must agree too; it is compared as zero or non-zero, not by its number.
        if (other == nullptr || (other->m_flag != 0) != (field.m_flag != 0) || !ValuesEqual(field, *other))
            return false;
    }
    return true;
}

}  // namespace

// Returns string literals, so nothing is to be freed. Decode takes the type byte unchecked, and a
// number without a name here ends as "Unknown".
const char* CStatusMessage::GetStatusTypeName(int32_t type) {
    switch (type) {
        case stOk:
            return "Ok";
        case stError:
            return "Error";
        case stUnattended:
            return "Unattended";
        case stInfo:
            return "Info";
        case stWatchDog:
            return "WatchDog";
        case stClearAll:
            return "ClearAll";
        case stMaintenance:
            return "Maintenance";
        default:
            return "Unknown";
    }
}

// Writes the status number (big-endian), the type byte and then the fields in their order. On
// failure `length` is not set and m_lastError says why, but the buffer may already hold the fields
// that fitted.
bool CStatusMessage::Encode(uint8_t* buffer, uint32_t capacity, uint32_t& length) {
    if (capacity < kHeaderSize) {
        m_lastError = platform::text::Format("::Encode - Max length to small : %d", static_cast<int>(capacity));
        return false;
    }
    bytes::PutBe32(buffer, static_cast<uint32_t>(m_nStatusNumber));
    // Just the low byte of the type travels.
    buffer[4] = static_cast<uint8_t>(m_nStatusType);
    uint32_t position = kHeaderSize;
    for (const auto& field : m_fields) {
        const uint32_t size = static_cast<uint32_t>(field.m_data.size());
        // The sum is made in 64 bits so that a huge value cannot wrap round and seem to fit.
        if (static_cast<uint64_t>(position) + size + kFieldHeaderSize > capacity) {
            m_lastError =
                platform::text::Format("::Encode - Max length to small : %u {%u}", capacity, position + size + 10);
            return false;
        }
        uint8_t* at = buffer + position;
        at[0] = kFieldTag;
        // The element length counts what follows it: kind 1, id 4, flag 1 and size 4 bytes make
        // 10, plus the value. A 4-byte number gives 14. Decode relies on this to reach the next
        // element.
        bytes::PutBe32(at + 1, size + 10);
        // Kind 7 travels as kind 4, together with the subtraction below: 120003 in field 12 goes
        // out as the uint 3. Both steps must stay in line, or the receiver gets a number with the
        // id still in it.
        at[5] = static_cast<uint8_t>(field.m_dwFieldKind == 7 ? 4 : field.m_dwFieldKind);
        bytes::PutBe32(at + 6, field.m_dwFieldId);
        at[10] = field.m_flag ? 1 : 0;
        bytes::PutBe32(at + 11, size);
        uint8_t* value = at + kFieldHeaderSize;
        uint32_t number = 0;
        // Only the number itself is turned to big-endian; bytes beyond its width follow as they
        // are. A number too short for its kind fails ReadNumber and is copied raw at the end of
        // this chain, and Decode then leaves it out.
        if (field.m_dwFieldKind == 2 && ReadNumber(field, number)) {
            bytes::PutBe16(value, static_cast<uint16_t>(number));
            if (size > 2) std::memcpy(value + 2, field.m_data.data() + 2, size - 2);
        } else if ((field.m_dwFieldKind == 3 || field.m_dwFieldKind == 4 || field.m_dwFieldKind == 7) &&
                   ReadNumber(field, number)) {
            if (field.m_dwFieldKind == 7) number -= field.m_dwFieldId * kEnumFactor;
            bytes::PutBe32(value, number);
            if (size > 4) std::memcpy(value + 4, field.m_data.data() + 4, size - 4);
        } else if (size != 0) {
            std::memcpy(value, field.m_data.data(), size);
        }
        position += size + kFieldHeaderSize;
    }
    length = position;
    return true;
}

bool CStatusMessage::Decode(const uint8_t* buffer, uint32_t length) {
    // The old contents go before anything is checked, so a failed Decode never leaves the previous
    // message in place.
    Clear();
    if (length < kHeaderSize) {
        m_lastError = platform::text::Format("::Decode - length to small : %u", length);
        return false;
    }
    m_nStatusNumber = static_cast<int32_t>(bytes::GetBe32(buffer));
    m_nStatusType = buffer[4];
    // Kept in 64 bits, as the lengths added to it come from the buffer: a size of 0xFFFFFFFF must
    // end up beyond `length` rather than wrap to a small offset.
    uint64_t position = kHeaderSize;
    // An element needs its 5 bytes of tag and length and at least one more; a shorter tail is
    // ignored without an error. Each round moves on by at least 5, so the loop ends even for
    // element lengths of 0.
    while (position + 5 < length) {
        const uint8_t tag = buffer[position];
        const uint32_t elementLength = bytes::GetBe32(buffer + position + 1);
        position += 5;
        if (tag == kFieldTag) {
            // The element's fixed part must be there before it is read.
            if (position + 10 > length) {
                // The text is built first and stored after Clear, so that it stays whatever Clear
                // does to m_lastError. Clear also drops the fields read so far: a caller gets the
                // whole message or none of it.
                const std::string keep = platform::text::Format(
                    "::Decode - decoding beyond message limit : %d{%d,%d} , %d", static_cast<int>(position + 10), 0,
                    static_cast<int>(position), static_cast<int>(length));
                Clear();
                m_lastError = keep;
                return false;
            }
            const uint8_t* at = buffer + position;
            TFieldTypeStructV1 field;
            field.m_dwFieldKind = at[0];
            field.m_dwFieldId = bytes::GetBe32(at + 1);
            field.m_flag = at[5] != 0 ? 1 : 0;
            const uint32_t size = bytes::GetBe32(at + 6);
            // Must come before the value is touched: `size` is the sender's claim, and the reads
            // below trust it.
            if (position + size + 10 > length) {
                const std::string keep = platform::text::Format(
                    "::Decode - decoding beyond message limit : %d{%d,%d} , %d", static_cast<int>(position + size + 10),
                    static_cast<int>(size), static_cast<int>(position), static_cast<int>(length));
                Clear();
                m_lastError = keep;
                return false;
            }
            const uint8_t* value = at + 10;
            const uint32_t width = NumberWidth(field.m_dwFieldKind);
            // A number shorter than its kind is not taken (it would be read
            // past its value).
            if (width == 0 || width == 1 || size >= width) {
                // Numbers are turned to host order and cut to their width, as ReadNumber expects:
                // a ushort sent with 4 value bytes keeps 2. Bytes, texts, binaries and unknown
                // kinds are kept as sent.
                if (field.m_dwFieldKind == 2) {
                    const uint16_t v = bytes::GetBe16(value);
                    field.m_data.resize(2);
                    std::memcpy(field.m_data.data(), &v, 2);
                } else if (field.m_dwFieldKind == 3 || field.m_dwFieldKind == 4 || field.m_dwFieldKind == 7) {
                    const uint32_t v = bytes::GetBe32(value);
                    field.m_data.resize(4);
                    std::memcpy(field.m_data.data(), &v, 4);
                } else {
                    field.m_data.assign(value, value + size);
                }
                // The size follows the bytes kept, which can be fewer than the size sent.
                field.m_dwSize = static_cast<uint32_t>(field.m_data.size());
                // Kind 0 passed the width test above without a look at its size, so an empty byte
                // field is turned away here.
                if (field.m_dwFieldKind != 0 || size >= 1) InsertField(field);
            }
        }
        // The step uses the element's own length, not the value's size, so unknown tags and bytes
        // after a value are skipped. A step past the end just ends the loop.
        position += elementLength;
    }
    return true;
}

bool CStatusMessage::KeyMatches(const CStatusMessage& other) const {
    // Type and non-key fields play no part. Keys {1=5} are contained in {1=5, 2=7} but not the
    // reverse, so one direction would not do. Without any keys the status number alone decides.
    return m_nStatusNumber == other.m_nStatusNumber && KeysIn(other.m_fields, m_fields) &&
           KeysIn(m_fields, other.m_fields);
}

bool CStatusMessage::IsEqual(const CStatusMessage& other) const {
    // The order of the fields does not matter, as they are looked up by id. The cheap comparisons
    // come first and spare the searches.
    return m_nStatusNumber == other.m_nStatusNumber && m_nStatusType == other.m_nStatusType &&
           m_fields.size() == other.m_fields.size() && FieldsIn(m_fields, other.m_fields) &&
           FieldsIn(other.m_fields, m_fields);
}

bool CStatusMessage::CopyFrom(const CStatusMessage& other) {
    // Copying a message onto itself must stop here, as Clear would empty the source. The last
    // error is not copied, and the result is true in either case.
    if (&other == this) return true;
    Clear();
    m_nStatusNumber = other.m_nStatusNumber;
    m_nStatusType = other.m_nStatusType;
    m_fields = other.m_fields;
    return true;
}

bool CStatusMessage::GetFirstField(size_t& position, uint32_t& id, uint32_t& kind, const uint8_t*& value,
                                   uint32_t& size, bool& key) const {
    // `position` is the index of the next field, held by the caller, so several walks can run over
    // one message. Changing the fields during a walk can skip or repeat some.
    position = 0;
    return GetNextField(position, id, kind, value, size, key);
}

bool CStatusMessage::GetNextField(size_t& position, uint32_t& id, uint32_t& kind, const uint8_t*& value, uint32_t& size,
                                  bool& key) const {
    // At the end the output arguments keep their former values. Otherwise `value` points into the
    // message and holds until its fields change; numbers there are in host order, with the id's
    // part still in a kind 7.
    if (position >= m_fields.size()) return false;
    const TFieldTypeStructV1& field = m_fields[position++];
    id = field.m_dwFieldId;
    kind = field.m_dwFieldKind;
    value = field.m_data.data();
    size = static_cast<uint32_t>(field.m_data.size());
    key = field.m_flag != 0;
    return true;
}

// Joins the key values in field order, with a "-" after each, the last included: an int key 5 and
// a text key "ab" give "5-AB-". A number too short for its kind adds just the "-".
std::string CStatusMessage::GetKeyText() const {
    std::string text;
    for (const auto& field : m_fields) {
        if (!field.m_flag) continue;
        uint32_t number = 0;
        const bool isNumber = ReadNumber(field, number);
        switch (field.m_dwFieldKind) {
            case 0:
            case 2:
            case 3:
                if (isNumber) AppendFormat(text, "%d", static_cast<int32_t>(number));
                break;
            case 4:
                if (isNumber) AppendFormat(text, "%u", number);
                break;
            case 5:
                // Keys that differ only in letter case give the same text here, though KeyMatches
                // tells them apart.
                text += platform::text::UpperCase(ReadText(field));
                break;
            case 6:
                text += "<binary>";
                break;
            case 7:
                // Prints the bare value, as Encode sends it: 120003 in field 12 becomes "3".
                if (isNumber) AppendFormat(text, "%u", number - field.m_dwFieldId * kEnumFactor);
                break;
            default:
                AppendFormat(text, "Unknown=%d", static_cast<int>(field.m_dwFieldKind));
                break;
        }
        text += "-";
    }
    return text;
}

namespace {

// Used as a format itself, so each use must pass exactly one string, the separator.
constexpr const char* kRule = "=========================================================%s";

}  // namespace

std::string CStatusMessage::Dump(const std::string& separator, bool showTypes) const {
    // Only a separator of exactly "\n" gives the framed form with aligned heads; any other gives
    // the compact one. The separator also follows the last item.
    const bool multi = separator == "\n";
    const char* sep = separator.c_str();
    std::string text;
    if (multi) AppendFormat(text, kRule, sep);
    const std::string code = m_nStatusType == stWatchDog ? platform::text::Format("Watchdog {%d}", m_nStatusNumber)
                                                         : Tav::Ng::FormatUnknown(m_nStatusNumber);
    AppendFormat(text, "STATUSMESSAGE = %s%s", code.c_str(), sep);
    AppendFormat(text, multi ? "TYPE          = %s%s" : "TYPE = %s%s", GetStatusTypeName(m_nStatusType), sep);
    const char* lead = multi ? "- " : "";
    for (const auto& field : m_fields) {
        const std::string id = Tav::Ng::FormatUnknown(static_cast<int32_t>(field.m_dwFieldId));
        const char* marker = field.m_flag ? "[K]" : "";
        uint32_t number = 0;
        const bool isNumber = ReadNumber(field, number);
        text += lead;
        // A number too short for its kind is sent to 1, which has no case, so it is reported as
        // unknown with its real kind instead of as a false 0. Texts and binaries have width 0 and
        // keep their own case.
        switch (isNumber || NumberWidth(field.m_dwFieldKind) == 0 ? field.m_dwFieldKind : 1u) {
            case 0:
                // The two formats take the same arguments in the same order; a change to one must
                // keep that, here and in the cases below.
                AppendFormat(text, showTypes ? "%s =%s %d(Byte)%s" : "%s =%s %d%s", id.c_str(), marker,
                             static_cast<int>(number), sep);
                break;
            case 2:
                AppendFormat(text, showTypes ? "%s =%s %u(ushort)%s" : "%s =%s %u%s", id.c_str(), marker, number, sep);
                break;
            case 3:
                AppendFormat(text, showTypes ? "%s =%s %d(int)%s" : "%s =%s %d%s", id.c_str(), marker,
                             static_cast<int32_t>(number), sep);
                break;
            case 4:
                AppendFormat(text, showTypes ? "%s =%s %u(uint)%s" : "%s =%s %u%s", id.c_str(), marker, number, sep);
                break;
            case 5:
                AppendFormat(text, showTypes ? "%s =%s %s(string)%s" : "%s =%s %s%s", id.c_str(), marker,
                             ReadText(field).c_str(), sep);
                break;
            case 6:
                AppendFormat(text, "%s =%s <binary>%s", id.c_str(), marker, sep);
                break;
            case 7: {
                // The whole number, id part included, goes to the lookup: 120003, not 3. The
                // braces keep this string's scope from reaching into the default case.
                const std::string value = Tav::Ng::FormatUnknown(static_cast<int32_t>(number));
                AppendFormat(text, showTypes ? "%s =%s %s(enum)%s" : "%s =%s %s%s", id.c_str(), marker, value.c_str(),
                             sep);
                break;
            }
            default:
                AppendFormat(text, "%s =%s [UNKNOWN FIELD TYPE %d]%s", id.c_str(), marker,
                             static_cast<int>(field.m_dwFieldKind), sep);
                break;
        }
    }
    if (multi) AppendFormat(text, kRule, sep);
    return text;
}

// The counterpart of Dump without the FormatUnknown lookups: status number, ids and enum values
// stay numbers, and just the type is named. A key int 5 in field 12 with types shown reads "12
// =[K] 5(int)" in the multi-line form and "12 =[K] 5(int)" otherwise.
std::string CStatusMessage::DumpNumeric(const std::string& separator, bool showTypes) const {
    const bool multi = separator == "\n";
    const char* sep = separator.c_str();
    std::string text;
    if (multi) AppendFormat(text, kRule, sep);
    AppendFormat(text, "STATUSMESSAGE = %d%s", m_nStatusNumber, sep);
    AppendFormat(text, multi ? "TYPE          = %s%s" : "TYPE = %s%s", GetStatusTypeName(m_nStatusType), sep);
    if (multi) AppendFormat(text, "---------------------------------------------------------%s", sep);
    for (const auto& field : m_fields) {
        const int id = static_cast<int>(field.m_dwFieldId);
        const char* marker = field.m_flag ? "[K]" : "";
        uint32_t number = 0;
        const bool isNumber = ReadNumber(field, number);
        // The id's format: padded in the multi-line form.
        auto pick = [&](const char* padded, const char* plain) { return multi ? padded : plain; };
        // As in Dump, a number too short for its kind falls to the default case.
        switch (isNumber || NumberWidth(field.m_dwFieldKind) == 0 ? field.m_dwFieldKind : 1u) {
            case 0:
                AppendFormat(
                    text,
                    showTypes ? pick("%-4d =%s %d(byte)%s", "%d =%s %d(byte)%s") : pick("%-4d =%s %d%s", "%d =%s %d%s"),
                    id, marker, static_cast<int>(number), sep);
                break;
            case 2:
                AppendFormat(text,
                             showTypes ? pick("%-4d =%s %d(ushort)%s", "%d =%s %d(ushort)%s")
                                       : pick("%-4d =%s %d%s", "%d =%s %d%s"),
                             id, marker, static_cast<int>(number), sep);
                break;
            case 3:
                AppendFormat(
                    text,
                    showTypes ? pick("%-4d =%s %d(int)%s", "%d =%s %d(int)%s") : pick("%-4d =%s %d%s", "%d =%s %d%s"),
                    id, marker, static_cast<int32_t>(number), sep);
                break;
            case 4:
                AppendFormat(
                    text,
                    showTypes ? pick("%-4d =%s %u(uint)%s", "%d =%s %u(uint)%s") : pick("%-4d =%s %u%s", "%d =%s %u%s"),
                    id, marker, number, sep);
                break;
            case 7:
                // The number is shown as held, with the id's part: 120003, where GetKeyText gives
                // 3.
                AppendFormat(
                    text,
                    showTypes ? pick("%-4d =%s %u(enum)%s", "%d =%s %u(enum)%s") : pick("%-4d =%s %u%s", "%d =%s %u%s"),
                    id, marker, number, sep);
                break;
            case 5:
                AppendFormat(text,
                             showTypes ? pick("%-4d =%s %s(string)%s", "%d =%s %s(string)%s")
                                       : pick("%-4d =%s %s%s", "%d =%s %s%s"),
                             id, marker, ReadText(field).c_str(), sep);
                break;
            case 6:
                AppendFormat(text, pick("%-4d =%s <binary>%s", "%d =%s <binary>%s"), id, marker, sep);
                break;
            default:
                AppendFormat(text, pick("%-4d =%s [UNKNOWN FIELD TYPE %d]%s", "%d =%s [UNKNOWN FIELD TYPE %d]%s"), id,
                             marker, static_cast<int>(field.m_dwFieldKind), sep);
                break;
        }
    }
    if (multi) AppendFormat(text, kRule, sep);
    return text;
}
