#include "framework/connections/dns/DnsMessage.h"

#include <arpa/inet.h>

#include <cstdio>
#include <cstring>
#include <string_view>

#include "platform/bytes/Bytes.h"
#include "platform/text/Case.h"

namespace Tav::Ng::Dns::_Private {

namespace {

using platform::bytes::PutBe16;

}  // namespace

bool CDnsPacket::EncodeQuestion(uint16_t id, const std::string& name, uint16_t type) {
    uint8_t buffer[kCapacity] = {};
    PutBe16(buffer, id);
    buffer[2] = 0x01;  // recursion desired
    buffer[3] = 0x00;
    PutBe16(buffer + 4, 1);
    size_t at = 12;

    if (name.empty() || name == ".") {
        buffer[at++] = 0;
    } else {
        std::string text = name;
        if (text.back() != '.') text += '.';
        size_t start = 0;
        while (start < text.size()) {
            const size_t dot = text.find('.', start);
            const size_t labelLength = dot - start;
            if (labelLength == 0 || labelLength > kMaxLabelLength) return false;
            // The label, its length octet and the final zero must still fit.
            if (at - 12 + 1 + labelLength + 1 > kMaxNameLength) return false;
            buffer[at++] = static_cast<uint8_t>(labelLength);
            std::memcpy(buffer + at, text.data() + start, labelLength);
            at += labelLength;
            start = dot + 1;
        }
        buffer[at++] = 0;
    }
    PutBe16(buffer + at, type);
    PutBe16(buffer + at + 2, 1);  // class IN
    at += 4;

    std::memcpy(m_data, buffer, at);
    m_length = at;
    return true;
}

std::string ReverseLookupName(const std::string& dottedAddress) {
    // inet_pton takes exactly four decimal numbers (no "10.1", no octal).
    in_addr address{};
    if (inet_pton(AF_INET, dottedAddress.c_str(), &address) != 1) return {};
    const auto* octets = reinterpret_cast<const uint8_t*>(&address.s_addr);
    char text[96];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u.in-addr.arpa", octets[3], octets[2], octets[1], octets[0]);
    return text;
}

bool ParseReverseLookupName(const std::string& name, uint32_t& networkOrder) {
    static constexpr std::string_view kSuffix = ".in-addr.arpa";
    const std::string trimmed = TrimDots(name);
    if (trimmed.size() <= kSuffix.size() ||
        !platform::text::EqualsNoCase(std::string_view(trimmed).substr(trimmed.size() - kSuffix.size()), kSuffix))
        return false;
    // The four numbers in reverse order.
    const std::string reversed = trimmed.substr(0, trimmed.size() - kSuffix.size());
    in_addr address{};
    if (inet_pton(AF_INET, reversed.c_str(), &address) != 1) return false;
    networkOrder = platform::bytes::Swap32(address.s_addr);
    return true;
}

// ------------------------------------------------------------------ reader

uint8_t CDnsReader::Read8() {
    if (m_error || m_position + 1 > m_length) {
        m_error = true;
        return 0;
    }
    return m_data[m_position++];
}

uint16_t CDnsReader::Read16() {
    if (m_error || m_position + 2 > m_length) {
        m_error = true;
        return 0;
    }
    const uint16_t value = platform::bytes::GetBe16(m_data + m_position);
    m_position += 2;
    return value;
}

uint32_t CDnsReader::Read32() {
    const uint32_t high = Read16();
    const uint32_t low = Read16();
    return m_error ? 0 : (high << 16 | low);
}

bool CDnsReader::Skip(size_t count) {
    if (m_error || count > m_length - m_position) {
        m_error = true;
        return false;
    }
    m_position += count;
    return true;
}

void CDnsReader::SetPosition(size_t position) {
    if (position > m_length) {
        m_error = true;
        return;
    }
    m_position = position;
}

std::string CDnsReader::ReadName() {
    if (m_error) return std::string();
    std::string text;
    size_t at = m_position;
    size_t wireLength = 0;
    int pointers = 0;
    bool jumped = false;
    for (;;) {
        if (at >= m_length) break;
        const uint8_t length = m_data[at];
        if ((length & 0xC0) == 0xC0) {
            if (at + 1 >= m_length || ++pointers > kMaxPointers) break;
            const size_t target = static_cast<size_t>(length & 0x3F) << 8 | m_data[at + 1];
            if (!jumped) m_position = at + 2;
            jumped = true;
            at = target;
            continue;
        }
        if ((length & 0xC0) != 0) break;  // reserved label types
        ++at;
        if (length == 0) {
            if (!jumped) m_position = at;
            return text.empty() ? std::string(".") : text;
        }
        wireLength += 1 + length;
        if (wireLength + 1 > kMaxNameLength || length > m_length - at) break;
        text.append(reinterpret_cast<const char*>(m_data + at), length);
        text += '.';
        at += length;
    }
    m_error = true;
    return std::string();
}

// ------------------------------------------------------------------ parser

bool ParseDnsMessage(const uint8_t* data, size_t length, CDnsMessage& message, bool allSections) {
    message = CDnsMessage();
    CDnsReader reader(data, length);
    message.id = reader.Read16();
    message.flags = reader.Read16();
    for (uint16_t& count : message.counts) count = reader.Read16();
    if (reader.HasError()) return false;

    for (uint16_t i = 0; i < message.counts[0]; ++i) {
        CDnsRecord question;
        question.section = secQuestion;
        question.name = reader.ReadName();
        question.type = reader.Read16();
        question.recordClass = reader.Read16();
        if (reader.HasError()) return false;
        message.records.push_back(std::move(question));
    }

    const int sections = allSections ? 3 : 1;
    for (int section = 1; section <= sections; ++section) {
        for (uint16_t i = 0; i < message.counts[section]; ++i) {
            CDnsRecord record;
            record.section = static_cast<ESection>(section);
            record.name = reader.ReadName();
            record.type = reader.Read16();
            record.recordClass = reader.Read16();
            record.ttl = reader.Read32();
            record.dataLength = reader.Read16();
            if (reader.HasError()) return false;
            const size_t start = reader.GetPosition();
            if (record.dataLength > length - start) return false;
            const size_t end = start + record.dataLength;
            switch (record.type) {
                case kTypeA:
                    if (record.dataLength == 4) record.address = htonl(reader.Read32());
                    break;
                case kTypeCname:
                case kTypePtr:
                case kTypeNs:
                    record.host = reader.ReadName();
                    break;
                case kTypeMx:
                    record.preference = reader.Read16();
                    record.host = reader.ReadName();
                    break;
                case kTypeTxt:
                    while (!reader.HasError() && reader.GetPosition() < end) {
                        const uint8_t textLength = reader.Read8();
                        if (textLength > end - reader.GetPosition()) return false;
                        record.texts.emplace_back(reinterpret_cast<const char*>(data + reader.GetPosition()),
                                                  textLength);
                        reader.Skip(textLength);
                    }
                    break;
                default:
                    break;
            }
            // The data read must lie within the record's own length.
            if (reader.HasError() || reader.GetPosition() > end) return false;
            reader.SetPosition(end);
            message.records.push_back(std::move(record));
        }
    }
    return true;
}

std::string TrimDots(const std::string& name) {
    const size_t first = name.find_first_not_of('.');
    if (first == std::string::npos) return std::string();
    const size_t last = name.find_last_not_of('.');
    return name.substr(first, last - first + 1);
}

std::string FormatAddress(uint32_t networkOrder) {
    const uint8_t* octets = reinterpret_cast<const uint8_t*>(&networkOrder);
    char text[16];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", octets[0], octets[1], octets[2], octets[3]);
    return text;
}

// ----------------------------------------------------------------- decoder

bool CDnsDecoder::Decode(const uint8_t* data, size_t length) {
    m_id = 0;
    m_wellFormed = false;
    m_responseCode = 0;
    m_questionName.clear();
    m_answers.clear();
    CDnsMessage message;
    if (!ParseDnsMessage(data, length, message, false)) return false;
    m_wellFormed = true;
    m_responseCode = message.GetResponseCode();
    m_id = message.id;
    for (const CDnsRecord& record : message.records) {
        if (record.section == secQuestion) {
            m_questionName = TrimDots(record.name);
            continue;
        }
        switch (record.type) {
            case kTypeA:
                if (record.dataLength == 4) m_answers.push_back(FormatAddress(record.address));
                break;
            case kTypePtr:
            case kTypeMx:
                m_answers.push_back(TrimDots(record.host));
                break;
            case kTypeTxt:
                m_answers.insert(m_answers.end(), record.texts.begin(), record.texts.end());
                break;
            default:
                break;
        }
    }
    return !m_answers.empty();
}

}  // namespace Tav::Ng::Dns::_Private
