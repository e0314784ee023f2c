#include "framework/services/resources/ResourceControllerMessage.h"

#include <cstring>

#include "platform/bytes/Bytes.h"

namespace Tav::Ng::ResourceController {

namespace {

using platform::bytes::PutBe16;
using platform::bytes::PutBe32;
using platform::bytes::PutBe64;
using platform::bytes::Reader;

// The text of `length` bytes up to its first zero byte.
std::string TextOf(const uint8_t* text, size_t length) {
    const char* chars = reinterpret_cast<const char*>(text);
    return std::string(chars, ::strnlen(chars, length));
}

// A text of 16-bit length and characters inside an element, kept to the
// first `keep` characters. False when it runs past the element.
bool ReadCountedText(Reader& reader, std::string& text, size_t keep) {
    uint16_t length = 0;
    std::string_view chars;
    if (!reader.Be16(length) || !reader.Bytes(length, chars)) return false;
    text.assign(chars.substr(0, keep));
    return true;
}

// Whether a type can be encoded, and what follows its type element.
bool IsEncodable(uint8_t type) {
    switch (type) {
        case 0:
        case 1:
        case 4:
        case 5:
        case 6:
        case 7:
        case 8:
        case 9:
        case 10:
        case 11:
        case 12:
        case 14:
        case 15:
        case 16:
        case 17:
        case 19:
            return true;
        default:
            return false;
    }
}

}  // namespace

CResourceControllerMessage::CResourceControllerMessage()
    : m_identity(kIdentity), m_buffer(new uint8_t[kInitialCapacity]), m_capacity(kInitialCapacity) {
    m_items.reserve(kReservedItems);
    Reset();
}

void CResourceControllerMessage::Reset() {
    m_type.present = false;
    m_bIdentity = false;
    m_hello.present = false;
    m_kind.present = false;
    m_distribution.present = false;
    m_resourceName.present = false;
    m_resourceName.value.clear();
    m_quota.present = false;
    m_requestReference.present = false;
    m_result.present = false;
    m_requestId.present = false;
    m_unitsInUse.present = false;
    m_instance.present = false;
    m_byte16.present = false;
    m_byte17.present = false;
    m_texts18.present = false;
    m_handle.present = false;
    m_attribute.present = false;
    m_sender.present = false;
    m_bMarker = false;
    m_perPeer.present = false;
    m_total.present = false;
    m_timeStamp.present = false;
    m_items.clear();
    m_data = TDataBlock();
    m_bLongItemSeen = false;
    m_cursor = 0;
}

void CResourceControllerMessage::SetValidation(uint32_t mode) {
    m_bValidation = true;
    m_validationMode = mode;
}

bool CResourceControllerMessage::HasRequiredElements(uint32_t mode) const {
    if (mode != 1 && mode != 3) return true;
    if (!m_type.present) return false;
    switch (m_type.value) {
        case 0:
            return m_instance.present || m_sender.present;
        case 4:
            return m_kind.present && m_distribution.present;
        case 5:
            return m_kind.present && m_quota.present;
        case 6:
            return m_kind.present;
        case 7:
        case 14:
        case 15:
            return m_requestReference.present && m_data.present;
        case 8:
            return m_requestReference.present && m_result.present && (mode == 3 || m_requestId.present);
        case 9:
        case 12:
            return m_requestReference.present;
        case 10:
            return m_kind.present && m_requestReference.present;
        case 11:
            return m_requestReference.present && m_result.present;
        case 16:
            return m_requestId.present;
        case 17:
            return mode == 1 || m_requestId.present;
        case 18:
            return m_perPeer.present;
        case 19:
            return m_unitsInUse.present;
        default:
            return true;
    }
}

// ------------------------------------------------------------------ encode

void CResourceControllerMessage::Reserve(uint32_t valueLength) {
    const uint64_t needed = uint64_t(m_cursor) + 3 + valueLength;
    if (needed <= m_capacity) return;
    uint64_t capacity = m_capacity;
    while (capacity < needed) capacity *= 2;
    std::unique_ptr<uint8_t[]> grown(new uint8_t[capacity]);
    std::memcpy(grown.get(), m_buffer.get(), m_cursor);
    m_buffer = std::move(grown);
    m_capacity = static_cast<uint32_t>(capacity);
}

uint8_t* CResourceControllerMessage::Begin(uint8_t tag, uint32_t valueLength) {
    Reserve(valueLength);
    uint8_t* at = m_buffer.get() + m_cursor;
    at[0] = tag;
    PutBe16(at + 1, static_cast<uint16_t>(valueLength));
    m_cursor += 3 + valueLength;
    return at + 3;
}

void CResourceControllerMessage::PutByte(uint8_t tag, uint8_t value) { *Begin(tag, 1) = value; }

void CResourceControllerMessage::Put32(uint8_t tag, uint32_t value) { PutBe32(Begin(tag, 4), value); }

void CResourceControllerMessage::PutText(uint8_t tag, const std::string& text) {
    uint8_t* value = Begin(tag, static_cast<uint32_t>(text.size() + 1));
    std::memcpy(value, text.data(), text.size());
    value[text.size()] = 0;
}

void CResourceControllerMessage::PutItemLong(const TItem& item) {
    uint8_t* value = Begin(tagItemLong, static_cast<uint32_t>(item.name.size() + 13));
    PutBe32(value, item.a);
    PutBe32(value + 4, item.b);
    PutBe32(value + 8, item.c);
    std::memcpy(value + 12, item.name.data(), item.name.size());
    value[12 + item.name.size()] = 0;
}

void CResourceControllerMessage::PutItemShort(const TItem& item) {
    uint8_t* value = Begin(tagItemShort, static_cast<uint32_t>(item.name.size() + 9));
    PutBe32(value, item.a);
    PutBe32(value + 4, item.b);
    std::memcpy(value + 8, item.name.data(), item.name.size());
    value[8 + item.name.size()] = 0;
}

void CResourceControllerMessage::PutDataLong() {
    uint8_t* value = Begin(tagDataLong, m_data.length + 5);
    value[0] = m_data.kind;
    PutBe32(value + 1, m_data.length);
    if (m_data.length != 0) std::memcpy(value + 5, m_data.data, m_data.length);
}

void CResourceControllerMessage::PutDataShort() {
    uint8_t* value = Begin(tagDataShort, m_data.length);
    if (m_data.length != 0) std::memcpy(value, m_data.data, m_data.length);
}

void CResourceControllerMessage::PutTexts18() {
    const TTexts18& t = m_texts18.value;
    uint8_t* value = Begin(tagTexts18, static_cast<uint32_t>(t.first.size() + t.second.size() + 5));
    value[0] = t.byte;
    PutBe16(value + 1, static_cast<uint16_t>(t.first.size()));
    std::memcpy(value + 3, t.first.data(), t.first.size());
    uint8_t* second = value + 3 + t.first.size();
    PutBe16(second, static_cast<uint16_t>(t.second.size()));
    std::memcpy(second + 2, t.second.data(), t.second.size());
}

void CResourceControllerMessage::PutSender() {
    const TSender& s = m_sender.value;
    uint8_t* value =
        Begin(tagSender, static_cast<uint32_t>(s.application.size() + s.instance.size() + s.computer.size() + 6));
    for (const std::string* text : {&s.application, &s.instance, &s.computer}) {
        PutBe16(value, static_cast<uint16_t>(text->size()));
        std::memcpy(value + 2, text->data(), text->size());
        value += 2 + text->size();
    }
}

CResourceControllerMessage::EResult CResourceControllerMessage::CheckLengths() const {
    // Element 1 of a hello carries the own identity.
    std::vector<uint64_t> lengths = {m_identity.size() + 2};
    if (m_resourceName.present) lengths.push_back(m_resourceName.value.size() + 1);
    if (m_instance.present) lengths.push_back(m_instance.value.size() + 1);
    for (const TItem& item : m_items) lengths.push_back(item.name.size() + 13);
    if (m_data.present) lengths.push_back(uint64_t(m_data.length) + 5);
    if (m_texts18.present) lengths.push_back(m_texts18.value.first.size() + m_texts18.value.second.size() + 5);
    if (m_sender.present) {
        const TSender& s = m_sender.value;
        lengths.push_back(s.application.size() + s.instance.size() + s.computer.size() + 6);
    }
    for (uint64_t length : lengths)
        if (length > kMaxValueLength) return rcBadLength;
    return rcOk;
}

void CResourceControllerMessage::PutOptionals() {
    if (m_kind.present) PutByte(tagKind, m_kind.value);
    if (m_resourceName.present) PutText(tagResourceName, m_resourceName.value);
    if (m_quota.present) Put32(tagQuota, m_quota.value);
    if (m_unitsInUse.present) Put32(tagUnitsInUse, m_unitsInUse.value);
    for (const TItem& item : m_items) PutItemLong(item);
    for (const TItem& item : m_items) PutItemShort(item);
    if (m_hello.present) PutByte(tagHello, m_hello.value);
    if (m_requestId.present) Put32(tagRequestId, m_requestId.value);
    if (m_data.present) {
        PutDataLong();
        PutDataShort();
    }
    if (m_instance.present) PutText(tagInstance, m_instance.value);
    if (m_byte16.present) PutByte(tagByte16, m_byte16.value);
    if (m_byte17.present) PutByte(tagByte17, m_byte17.value);
    if (m_texts18.present) PutTexts18();
    if (m_handle.present) PutBe64(Begin(tagHandle, 8), m_handle.value);
    if (m_attribute.present) PutByte(tagAttribute, m_attribute.value);
    if (m_sender.present) PutSender();
    if (m_bMarker) Begin(tagMarker, 0);
    if (m_perPeer.present) Put32(tagPerPeer, m_perPeer.value);
    if (m_total.present) Put32(tagTotal, m_total.value);
    if (m_timeStamp.present) Put32(tagTimeStamp, m_timeStamp.value);
}

CResourceControllerMessage::EResult CResourceControllerMessage::Encode() {
    if (m_bValidation && !HasRequiredElements(m_validationMode)) return rcValidationFailed;
    m_encodedLength = 0;
    m_cursor = 0;
    const uint8_t type = m_type.value;
    if (!IsEncodable(type)) return rcTypeNotEncodable;
    if (const EResult lengths = CheckLengths(); lengths != rcOk) return lengths;

    PutByte(tagType, type);
    const auto putReference = [this] {
        uint8_t* value = Begin(tagRequestReference, 5);
        PutBe32(value, m_requestReference.value.number);
        value[4] = m_requestReference.value.side;
    };
    switch (type) {
        case 0: {
            uint8_t* value = Begin(tagIdentity, static_cast<uint32_t>(m_identity.size() + 2));
            std::memcpy(value, m_identity.data(), m_identity.size());
            value[m_identity.size()] = 0;
            value[m_identity.size() + 1] = 1;
            break;
        }
        case 4:
        case 5:
            PutByte(tagDistribution, m_distribution.value);
            break;
        case 8:
        case 11:
            putReference();
            PutByte(tagResult, m_result.value);
            break;
        case 7:
        case 9:
        case 10:
        case 12:
        case 14:
        case 15:
            putReference();
            break;
        case 16:
        case 17:
            Put32(tagRequestId, m_requestId.value);
            break;
        default:
            break;
    }
    if (type != 1 && type != 16) PutOptionals();
    m_encodedLength = m_cursor;
    return rcOk;
}

// ------------------------------------------------------------------ decode

CResourceControllerMessage::EResult CResourceControllerMessage::DecodeElement(uint8_t tag, const uint8_t* value,
                                                                              uint32_t length) {
    Reader reader(value, length);
    const auto byteElement = [&](TElement<uint8_t>& element) {
        if (length != 1) return rcBadLength;
        element.Set(value[0]);
        return rcOk;
    };
    const auto wordElement = [&](TElement<uint32_t>& element) {
        if (length != 4) return rcBadLength;
        element.Set(platform::bytes::GetBe32(value));
        return rcOk;
    };
    // A text that must end with its zero byte.
    const auto terminated = [&](uint32_t offset) { return length > offset && value[length - 1] == 0; };

    switch (tag) {
        case tagType:
            return byteElement(m_type);
        case tagIdentity: {
            if (length < 2) return rcBadLength;
            if (value[length - 2] != 0) return rcNotTerminated;
            if (TextOf(value, length - 1) != m_identity) return rcWrongIdentity;
            if (value[length - 1] != 1) return rcBadIdentityFlag;
            m_bIdentity = true;
            return rcOk;
        }
        case tagHello:
            return byteElement(m_hello);
        case tagKind:
            return byteElement(m_kind);
        case tagDistribution:
            return byteElement(m_distribution);
        case tagResourceName:
        case tagInstance: {
            if (!terminated(0)) return rcNotTerminated;
            (tag == tagResourceName ? m_resourceName : m_instance).Set(TextOf(value, length));
            return rcOk;
        }
        case tagQuota:
            return wordElement(m_quota);
        case tagDataShort:
            m_data.present = true;
            m_data.kind = 0;
            m_data.length = length;
            m_data.data = value;
            return rcOk;
        case tagRequestReference: {
            if (length != 5) return rcBadLength;
            m_requestReference.Set({platform::bytes::GetBe32(value), value[4]});
            return rcOk;
        }
        case tagResult:
            return byteElement(m_result);
        case tagRequestId:
            return wordElement(m_requestId);
        case tagUnitsInUse:
            return wordElement(m_unitsInUse);
        case tagDataLong: {
            uint8_t kind = 0;
            uint32_t dataLength = 0;
            std::string_view data;
            if (!reader.U8(kind) || !reader.Be32(dataLength) || !reader.Bytes(dataLength, data)) return rcBadLength;
            m_data.present = true;
            m_data.kind = kind;
            m_data.length = dataLength;
            m_data.data = value + 5;
            return rcOk;
        }
        case tagItemShort:
        case tagItemLong: {
            const uint32_t numbers = tag == tagItemLong ? 12 : 8;
            if (length < numbers) return rcBadLength;
            if (!terminated(numbers)) return rcNotTerminated;
            TItem item;
            reader.Be32(item.a);
            reader.Be32(item.b);
            if (tag == tagItemLong) {
                reader.Be32(item.c);
                m_bLongItemSeen = true;
            }
            item.name = TextOf(value + numbers, length - numbers);
            m_items.push_back(std::move(item));
            return rcOk;
        }
        case tagByte16:
            return byteElement(m_byte16);
        case tagByte17:
            return byteElement(m_byte17);
        case tagTexts18: {
            TTexts18 texts;
            if (!reader.U8(texts.byte) || !ReadCountedText(reader, texts.first, kShortTextLength) ||
                !ReadCountedText(reader, texts.second, kShortTextLength))
                return rcBadLength;
            m_texts18.Set(texts);
            return rcOk;
        }
        case tagHandle:
            if (length != 8) return rcBadLength;
            m_handle.Set(platform::bytes::GetBe64(value));
            return rcOk;
        case tagAttribute:
            return byteElement(m_attribute);
        case tagSender: {
            TSender sender;
            if (!ReadCountedText(reader, sender.application, kShortTextLength) ||
                !ReadCountedText(reader, sender.instance, kShortTextLength) ||
                !ReadCountedText(reader, sender.computer, kShortTextLength))
                return rcBadLength;
            m_sender.Set(sender);
            return rcOk;
        }
        case tagMarker:
            if (length != 0) return rcBadLength;
            m_bMarker = true;
            return rcOk;
        case tagPerPeer:
            return wordElement(m_perPeer);
        case tagTotal:
            return wordElement(m_total);
        case tagTimeStamp:
            return wordElement(m_timeStamp);
        default:
            return rcOk;  // not defined: skipped
    }
}

CResourceControllerMessage::EResult CResourceControllerMessage::Decode(uint32_t length, const uint8_t* data) {
    Reset();
    m_inputLength = length;
    m_cursor = 0;
    // One or two trailing bytes cannot hold a tag and a length: ignored.
    while (uint64_t(m_cursor) + 2 < m_inputLength) {
        const uint8_t tag = data[m_cursor];
        const uint32_t valueLength = platform::bytes::GetBe16(data + m_cursor + 1);
        m_cursor += 3;
        const bool defined = tag <= 32 && tag != 7 && (tag < 26 || tag == 32);
        // Skipped: an undefined tag, a short data block after a long one,
        // a short item after a long one.
        const bool skipped =
            !defined || (tag == tagDataShort && m_data.present) || (tag == tagItemShort && m_bLongItemSeen);
        if (!skipped) {
            if (valueLength > m_inputLength - m_cursor) return rcBadLength;
            if (const EResult result = DecodeElement(tag, data + m_cursor, valueLength); result != rcOk) return result;
        }
        if (valueLength > m_inputLength - m_cursor) break;  // a skipped value that runs past the end
        m_cursor += valueLength;
    }
    if (!m_bValidation) return rcOk;
    if (!m_type.present || (m_type.value == mtHello && !m_bIdentity)) return rcValidationFailed;
    return HasRequiredElements(m_validationMode) ? rcOk : rcValidationFailed;
}

}  // namespace Tav::Ng::ResourceController
