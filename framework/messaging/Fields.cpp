#include "framework/messaging/Fields.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cmath>
#include <cstring>

#include "framework/messaging/Construction.h"
#include "framework/messaging/IE.h"
#include "framework/messaging/Message.h"

namespace Tav::Ng::Messaging {

// --- CFieldIEMethods --------------------------------------------------------

void CFieldIEMethods::SetName(std::string name) {
    KeepSecretWhenRenamed();
    m_ownedName = std::make_unique<char[]>(name.size() + 1);
    std::memcpy(m_ownedName.get(), name.c_str(), name.size() + 1);
    m_name = m_ownedName.get();
}

void CFieldIEMethods::AttachToEnclosingOwner(bool dynamic) {
    CConstructionStack& stack = CConstructionStack::GetInstance();
    // The innermost owner was asked already: it is finished.
    while (stack.HasEnclosingOwner()) {
        stack.PopOwner();
        CMemberList* owner = stack.GetTopOwner();
        if (owner != nullptr && owner->Contains(this)) {
            owner->AddField(this, dynamic);
            return;
        }
    }
    FatalDefinitionError("field constructed outside every IE under construction", m_name);
}

void CFieldIEMethods::CopyFrom(const CFieldIEMethods& other) {
    if (other.m_ownedName != nullptr) {
        SetName(std::string(other.m_name));
    } else {
        m_name = other.m_name;
        m_ownedName.reset();
    }
    m_secret = other.m_secret;
    m_nameChecked = other.m_nameChecked;
    m_retired = other.m_retired;
    m_retiredSince = other.m_retiredSince;
}

void CFieldIEMethods::AppendNameAndType(std::string& text, bool masked) const {
    if (*m_name != '\0') {
        text += m_name;
    } else if (m_encodable != nullptr) {
        m_encodable->TypeName(text);
    }
    if (masked) text += " (secret)";
}

void CFieldIEMethods::Definition(std::string& text) const {
    std::string nameAndType;
    AppendNameAndType(nameAndType);
    std::string typeName;
    if (m_encodable != nullptr) m_encodable->TypeName(typeName);
    text += "f'";
    text += DefinitionName(nameAndType);
    text += "','";
    text += DefinitionName(typeName);
    text += "'.";
}

// --- String ----------------------------------------------------------------

void CStringCodec::Text(const Value& v, std::string& text) {
    text += '"';
    text += v;
    text += '"';
}

// --- Bool ------------------------------------------------------------------

bool CBoolCodec::Encode(const Value& v, uint8_t* out, uint32_t room, uint32_t& length) {
    if (room < 1) return false;
    out[0] = v ? 1 : 0;
    length = 1;
    return true;
}

bool CBoolCodec::Decode(Value& v, const uint8_t* in, uint32_t available, uint32_t& length) {
    if (available < 1) return false;
    v = in[0] == 1;
    length = 1;
    return true;
}

// --- Decimal ---------------------------------------------------------------

int64_t CDecimalCodec::PowerOfTen(int32_t places) {
    int64_t power = 1;
    for (int32_t i = 0; i < places; ++i) power *= 10;
    return power;
}

bool CDecimalCodec::Set(Value& v, double value, int32_t places) {
    if (places < 0 || places > kMaximumPlaces || !std::isfinite(value)) return false;
    const double scaled = value * static_cast<double>(PowerOfTen(places));
    const double rounded = std::trunc(scaled + (value > 0 ? 0.5 : -0.5));
    // 2^63: the first value that no signed 64-bit number holds.
    constexpr double kLimit = 9223372036854775808.0;
    if (!(rounded > -kLimit && rounded < kLimit)) return false;
    v.value = value;
    v.places = places;
    v.mantissa = static_cast<int64_t>(rounded);
    return true;
}

bool CDecimalCodec::Encode(const Value& v, uint8_t* out, uint32_t room, uint32_t& length) {
    if (room < 12) return false;
    Wire::Put64(out, static_cast<uint64_t>(v.mantissa));
    Wire::Put32(out + 8, static_cast<uint32_t>(v.places));
    length = 12;
    return true;
}

bool CDecimalCodec::Decode(Value& v, const uint8_t* in, uint32_t available, uint32_t& length) {
    if (available < 12) return false;
    const int64_t mantissa = static_cast<int64_t>(Wire::Get64(in));
    const int32_t places = static_cast<int32_t>(Wire::Get32(in + 8));
    if (places < 0 || places > kMaximumPlaces) return false;
    v.mantissa = mantissa;
    v.places = places;
    v.value = static_cast<double>(mantissa) / static_cast<double>(PowerOfTen(places));
    length = 12;
    return true;
}

bool CDecimalCodec::Equal(const Value& a, const Value& b) {
    return a.value == b.value || (a.mantissa == b.mantissa && a.places == b.places);
}

void CDecimalCodec::Text(const Value& v, std::string& text) {
    const int32_t places = v.places < 0 || v.places > kMaximumPlaces ? 0 : v.places;
    AppendFormat(text, "%f", static_cast<double>(v.mantissa) / static_cast<double>(PowerOfTen(places)));
}

// --- IP address ------------------------------------------------------------

bool CIPAddressValue::SetText(std::string_view text) {
    if (text.size() > kMaximumTextLength) return false;
    m_text.assign(text);
    m_textValid = true;
    m_networkValid = false;
    m_hostValid = false;
    return true;
}

void CIPAddressValue::SetHostOrder(uint32_t value) {
    m_host = value;
    m_hostValid = true;
    m_textValid = false;
    m_networkValid = false;
}

namespace {
// Classic inet_aton rules; all bits set when the text is no address.
uint32_t ParseNetworkOrder(const std::string& text) {
    struct in_addr address {};
    if (::inet_aton(text.c_str(), &address) == 0) return 0xFFFFFFFFu;
    return address.s_addr;
}
}  // namespace

uint32_t CIPAddressValue::GetNetworkOrder() const {
    if (!m_networkValid) {
        if (m_hostValid) {
            m_network = htonl(m_host);
        } else if (m_textValid) {
            m_network = ParseNetworkOrder(m_text);
        } else {
            return 0;
        }
        m_networkValid = true;
    }
    return m_network;
}

uint32_t CIPAddressValue::GetHostOrder() const {
    if (!m_hostValid) {
        if (m_networkValid) {
            m_host = ntohl(m_network);
        } else if (m_textValid) {
            m_host = ntohl(ParseNetworkOrder(m_text));
        } else {
            return 0;
        }
        m_hostValid = true;
    }
    return m_host;
}

const std::string& CIPAddressValue::GetText() const {
    if (!m_textValid) {
        if (!m_networkValid && !m_hostValid) {
            static const std::string kNoAddress = "0.0.0.0";
            return kNoAddress;
        }
        const uint32_t network = GetNetworkOrder();
        uint8_t octets[4];
        std::memcpy(octets, &network, 4);
        m_text.clear();
        AppendFormat(m_text, "%u.%u.%u.%u", octets[0], octets[1], octets[2], octets[3]);
        m_textValid = true;
    }
    return m_text;
}

void CIPAddressValue::Reset() {
    m_textValid = false;
    m_networkValid = false;
    m_hostValid = false;
}

bool CIPAddressCodec::Encode(const Value& v, uint8_t* out, uint32_t room, uint32_t& length) {
    if (room < 4) return false;
    Wire::Put32(out, v.GetHostOrder());
    length = 4;
    return true;
}

bool CIPAddressCodec::Decode(Value& v, const uint8_t* in, uint32_t available, uint32_t& length) {
    if (available < 4) return false;
    v.SetHostOrder(Wire::Get32(in));
    length = 4;
    return true;
}

// --- Binary ----------------------------------------------------------------

void CBinaryValue::SetData(const uint8_t* data, uint32_t length, bool copy) {
    if (length == 0) {
        m_count = 0;
        return;
    }
    if (copy) {
        if (m_capacity < length) {
            std::unique_ptr<uint8_t[]> block(new uint8_t[length]);
            std::memcpy(block.get(), data, length);
            m_owned = std::move(block);
            m_capacity = length;
        } else if (m_owned.get() != data) {
            std::memmove(m_owned.get(), data, length);
        }
        m_data = m_owned.get();
    } else {
        m_owned.reset();
        m_capacity = 0;
        m_data = data;
    }
    m_count = length;
}

bool CBinaryCodec::Encode(const Value& v, uint8_t* out, uint32_t room, uint32_t& length) {
    const uint32_t n = v.GetLength();
    if (room < 4 || n > room - 4) return false;
    Wire::Put32(out, n);
    if (n != 0) std::memcpy(out + 4, v.GetData(), n);
    length = n + 4;
    return true;
}

bool CBinaryCodec::Decode(Value& v, const uint8_t* in, uint32_t available, uint32_t& length) {
    if (available < 4) return false;
    const uint32_t n = Wire::Get32(in);
    if (n > available - 4) return false;
    v.SetData(in + 4, n, true);
    length = n + 4;
    return true;
}

bool CBinaryCodec::Equal(const Value& a, const Value& b) {
    return a.GetLength() == b.GetLength() &&
           (a.GetLength() == 0 || std::memcmp(a.GetData(), b.GetData(), a.GetLength()) == 0);
}

bool CBinaryField::SetFromMessage(CMessage& message) {
    if (!message.Encode()) return false;
    m_value.SetData(CMessage::GetEncodeBuffer() + message.GetHeaderSize(), message.GetEncodedSize(), true);
    return true;
}

// --- Date and time ---------------------------------------------------------

bool CDateCodec::Encode(const Value& v, uint8_t* out, uint32_t room, uint32_t& length) {
    if (room < 4) return false;
    Wire::Put16(out, static_cast<uint16_t>(v.year));
    out[2] = static_cast<uint8_t>(v.month);
    out[3] = static_cast<uint8_t>(v.day);
    length = 4;
    return true;
}

bool CDateCodec::Decode(Value& v, const uint8_t* in, uint32_t available, uint32_t& length) {
    if (available < 4) return false;
    v.year = Wire::Get16(in);
    v.month = in[2];
    v.day = in[3];
    length = 4;
    return true;
}

bool CTimeCodec::Encode(const Value& v, uint8_t* out, uint32_t room, uint32_t& length) {
    if (room < 3) return false;
    out[0] = static_cast<uint8_t>(v.hour);
    out[1] = static_cast<uint8_t>(v.minute);
    out[2] = static_cast<uint8_t>(v.second);
    length = 3;
    return true;
}

bool CTimeCodec::Decode(Value& v, const uint8_t* in, uint32_t available, uint32_t& length) {
    if (available < 3) return false;
    v.hour = in[0];
    v.minute = in[1];
    v.second = in[2];
    length = 3;
    return true;
}

bool CDateTimeCodec::Encode(const Value& v, uint8_t* out, uint32_t room, uint32_t& length) {
    uint32_t dateLength = 0;
    uint32_t timeLength = 0;
    if (!CDateCodec::Encode(v.date, out, room, dateLength)) return false;
    if (!CTimeCodec::Encode(v.time, out + dateLength, room - dateLength, timeLength)) return false;
    length = dateLength + timeLength;
    return true;
}

bool CDateTimeCodec::Decode(Value& v, const uint8_t* in, uint32_t available, uint32_t& length) {
    uint32_t dateLength = 0;
    uint32_t timeLength = 0;
    if (!CDateCodec::Decode(v.date, in, available, dateLength)) return false;
    if (!CTimeCodec::Decode(v.time, in + dateLength, available - dateLength, timeLength)) return false;
    length = dateLength + timeLength;
    return true;
}

void CDateTimeCodec::Text(const Value& v, std::string& text) {
    std::string date;
    std::string time;
    CDateCodec::Text(v.date, date);
    CTimeCodec::Text(v.time, time);
    AppendFormat(text, "%s %s", date.c_str(), time.c_str());
}

}  // namespace Tav::Ng::Messaging
