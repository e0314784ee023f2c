/*
 * Turns a CFcrPacket into the bytes of one packet and back: a type byte followed by tagged,
 * length-prefixed elements. Encoding runs through one Writer, and a chain of && stops at the first
 * piece that does not fit. Decoding gives each element body its own Reader, so a field cannot read
 * into the next element. The presence flags join both directions: Encode looks at them to choose
 * what to write, and Decode clears them and then sets one for each element it accepts.
 */
#include "framework/services/status/FcrPacket.h"

#include <cstring>
#include <string_view>

#include "platform/bytes/Bytes.h"

namespace Tav::Ng::Fcr {

namespace {

using platform::bytes::Reader;
using platform::bytes::Writer;

// A fixed-width text: at most width - 1 characters, a NUL, zeros after it.
bool PutText(Writer& out, const std::string& text, uint32_t width) {
    // The field starts as zeros, which supplies both the NUL and the padding. With width 40, a
    // text of 45 characters is cut to 39 and the last byte stays zero. The width must be at least
    // 1, or width - 1 would wrap.
    std::string field(width, '\0');
    std::memcpy(field.data(), text.data(), std::min<size_t>(text.size(), width - 1));
    return out.Bytes(field);
}

// A fixed-width text as the peer wrote it: up to its NUL, never past its
// width (a text that fills the width without a NUL ends there).
bool GetText(Reader& in, uint32_t width, std::string& text) {
    std::string_view field;
    if (!in.Bytes(width, field)) return false;
    // Without a NUL, find returns npos and substr takes the whole field, so 40 bytes can give 40
    // characters, one more than PutText writes.
    text.assign(field.substr(0, field.find('\0')));
    return true;
}

// A length-prefixed text of at most `maximum` bytes inside the element.
bool GetLengthText(Reader& in, uint32_t maximum, std::string& text) {
    uint32_t length = 0;
    // The limit is tested before the bytes are taken, so a length above the maximum fails even
    // when the element does hold that many bytes.
    if (!in.Be32(length) || length > maximum) return false;
    return in.Bytes(length, text);
}

// Signed numbers travel as their 32-bit pattern: 0xFFFFFFFF comes back as -1, the default of
// relatedInstance.
bool GetInt(Reader& in, int32_t& value) {
    uint32_t v = 0;
    if (!in.Be32(v)) return false;
    value = static_cast<int32_t>(v);
    return true;
}

// Takes 1 + 4 + 40 + 4 + 4 = 53 bytes, the exact body length Decode demands before calling it, so
// Decode does not test the result.
bool GetRecord(Reader& in, CFcrPacket::TRecord& record) {
    return in.U8(record.byte) && in.Be32(record.value1) && GetText(in, CFcrPacket::kNameWidth, record.text) &&
           in.Be32(record.value2) && in.Be32(record.value3);
}

// The fixed part of a status element (offsets 0 to 99).
bool PutStatusFixed(Writer& out, const CFcrPacket::TStatus& status) {
    // The order and widths are the wire layout: 12 bytes of numbers, two texts of 40 and 8 more
    // bytes, 100 in all. The sum must stay equal to kStatusV4Fixed, and GetStatus must read in the
    // same order.
    return out.Be32(static_cast<uint32_t>(status.process)) && out.Be32(static_cast<uint32_t>(status.instance)) &&
           out.Be32(static_cast<uint32_t>(status.repeatCount)) && PutText(out, status.origin, CFcrPacket::kNameWidth) &&
           PutText(out, status.relatedName, CFcrPacket::kNameWidth) &&
           out.Be32(static_cast<uint32_t>(status.relatedProcess)) &&
           out.Be32(static_cast<uint32_t>(status.relatedInstance));
}

bool GetStatus(Reader& in, bool version5, CFcrPacket::TStatus& status) {
    if (!GetInt(in, status.process) || !GetInt(in, status.instance) || !GetInt(in, status.repeatCount) ||
        !GetText(in, CFcrPacket::kNameWidth, status.origin) ||
        !GetText(in, CFcrPacket::kNameWidth, status.relatedName) || !GetInt(in, status.relatedProcess) ||
        !GetInt(in, status.relatedInstance))
        return false;
    // The time sits between the fixed part and the message, so reading it for version 4 would eat
    // the first 8 bytes of the message. For version 4, status.time keeps the value it had.
    if (version5) {
        uint64_t time = 0;
        if (!in.Be64(time)) return false;
        status.time = static_cast<int64_t>(time);
    }
    // The message has no length field in front of it: it is whatever the element has left after
    // the fixed part.
    std::string_view message;
    in.Bytes(in.Remaining(), message);
    return status.message.Decode(reinterpret_cast<const uint8_t*>(message.data()),
                                 static_cast<uint32_t>(message.size()));
}

// The element header, when the body fits the buffer and its length field.
bool PutHeader(Writer& out, uint8_t id, uint32_t bodyLength) {
    // The 3 stands for the id byte and the two length bytes. The first test also keeps the cast to
    // uint16_t below from dropping high bits. Nothing is written when either test fails.
    if (bodyLength > CFcrPacket::kMaxBodyLength || static_cast<uint64_t>(bodyLength) + 3 > out.Remaining())
        return false;
    return out.U8(id) && out.Be16(static_cast<uint16_t>(bodyLength));
}

// The message is encoded first because the header in front of it needs its length. The buffer must
// be the memory that out writes to, since the message is placed by offset ahead of the writer. For
// a version 4 element at offset 1, the header takes 1 to 3, the fixed part 4 to 103, and the
// message starts at 1 + 3 + 100 = 104.
bool PutStatusElement(Writer& out, uint8_t* buffer, uint8_t id, CFcrPacket::TStatus& status) {
    const bool version5 = id == CFcrPacket::eStatusV5;
    const uint32_t fixed = version5 ? CFcrPacket::kStatusV5Fixed : CFcrPacket::kStatusV4Fixed;
    // Guards the subtraction in the Encode call below, which would wrap if less room were left.
    if (out.Remaining() < 3 + fixed) return false;
    // The message goes straight behind the fixed part, in the room left.
    const size_t messageAt = out.Offset() + 3 + fixed;
    uint32_t messageLength = 0;
    if (!status.message.Encode(buffer + messageAt, static_cast<uint32_t>(out.Remaining() - 3 - fixed), messageLength))
        return false;
    if (!PutHeader(out, id, fixed + messageLength) || !PutStatusFixed(out, status)) return false;
    if (version5 && !out.Be64(static_cast<uint64_t>(status.time))) return false;
    // The message bytes are already in place; skipping them puts the writer where the next element
    // begins.
    return out.Skip(messageLength);
}

}  // namespace

void CFcrPacket::Clear() {
    m_hasLogon = m_hasStatusV4 = m_hasStatusV5 = m_hasApplicationName = false;
    m_hasAction = m_hasGeneralText = m_hasDetail = m_hasNote = false;
    m_hasRecord1 = m_hasRecord2 = m_hasRecord3 = m_hasMessageType = m_hasNamedValues = false;
}

// Sets length on success alone; after false the buffer may hold part of a packet. A type with no
// branch of its own gives just the type byte, plus the application name if flagged.
bool CFcrPacket::Encode(uint8_t* buffer, uint32_t capacity, uint32_t& length) {
    Writer out(buffer, capacity);
    if (!out.U8(static_cast<uint8_t>(m_type))) return false;
    if (m_type == ptLogon && m_hasLogon) {
        if (!PutHeader(out, eLogon, kLogonSize) || !PutText(out, m_logon.computerName, kNameWidth)) return false;
        for (uint32_t constant : m_logon.constants)
            if (!out.Be32(constant)) return false;
        if (!out.Be32(static_cast<uint32_t>(m_logon.process)) || !out.U8(m_logon.option1) || !out.U8(m_logon.option2) ||
            !out.Be32(static_cast<uint32_t>(m_logon.instance)))
            return false;
    }
    if (m_type == ptStatusMessage || m_type == ptClear || m_type == ptStatusMessageAgain) {
        if (m_hasStatusV4 && !PutStatusElement(out, buffer, eStatusV4, m_statusV4)) return false;
        if (m_hasStatusV5 && !PutStatusElement(out, buffer, eStatusV5, m_statusV5)) return false;
    }
    if (m_hasApplicationName) {
        if (!PutHeader(out, eApplicationName, kApplicationNameSize) ||
            !PutText(out, m_applicationName, kApplicationNameSize))
            return false;
    }
    length = static_cast<uint32_t>(out.Offset());
    return true;
}

// After false, elements accepted before the failure still have their flags set, so the contents
// count only when this returns true. Elements may come in any order, and a repeated one overwrites
// the earlier.
bool CFcrPacket::Decode(const uint8_t* buffer, uint32_t length) {
    Clear();
    if (length == 0 || buffer[0] < 1 || buffer[0] > 10) return false;
    m_type = buffer[0];
    Reader packet(buffer + 1, length - 1);
    // Fewer than 3 bytes cannot hold an element header, so one or two trailing bytes are ignored.
    while (packet.Remaining() >= 3) {
        uint8_t id = 0;
        uint16_t bodyLength = 0;
        std::string_view body;
        packet.U8(id);
        packet.Be16(bodyLength);
        // This moves the packet reader past the whole body at once. A case that breaks early or
        // leaves bytes unread therefore still lets the loop continue at the next element.
        if (!packet.Bytes(bodyLength, body)) return false;
        Reader in(body);
        const uint32_t n = bodyLength;
        const uint32_t t = m_type;
        const bool general = t == ptGeneralAction || t == ptGeneralMessageType;
        switch (id) {
            case eLogon:
                // A break before the flag is set means the element is skipped, not that the packet
                // is rejected. The exact length makes the reads below fit, so their results are
                // not tested.
                if (t != ptLogon || n != kLogonSize) break;
                GetText(in, kNameWidth, m_logon.computerName);
                for (uint32_t& constant : m_logon.constants) in.Be32(constant);
                GetInt(in, m_logon.process);
                in.U8(m_logon.option1);
                in.U8(m_logon.option2);
                GetInt(in, m_logon.instance);
                m_hasLogon = true;
                break;
            case eStatusV4:
                if ((t != ptStatusMessage && t != ptClear) || n < kStatusV4Fixed) break;
                if (!GetStatus(in, false, m_statusV4)) return false;
                m_hasStatusV4 = true;
                break;
            case eStatusV5:
                if ((t != ptStatusMessage && t != ptClear && t != ptStatusMessageAgain) || n < kStatusV5Fixed) break;
                if (!GetStatus(in, true, m_statusV5)) return false;
                m_hasStatusV5 = true;
                break;
            case eApplicationName:
                if (n != kApplicationNameSize) break;
                GetText(in, kApplicationNameSize, m_applicationName);
                m_hasApplicationName = true;
                break;
            case eAction:
                if (!general || n != 5) break;
                in.U8(m_action.action);
                in.Be32(m_action.value);
                m_hasAction = true;
                break;
            case eGeneralText:
                // 56 is 4 + 40 + 4 + 4 and the length field of an empty text. That length can
                // claim more than the element holds, so each read is tested.
                if (!general || n < 56) break;
                if (!in.Be32(m_generalText.value1) || !GetText(in, kNameWidth, m_generalText.text) ||
                    !in.Be32(m_generalText.value2) || !in.Be32(m_generalText.value3) ||
                    !GetLengthText(in, kMaxGeneralText, m_generalText.longText))
                    return false;
                m_hasGeneralText = true;
                break;
            case eDetail:
                // 98 is 1 + 15 + 4 + 19 + 19 + 40, with longText empty. A longer one pushes the
                // three texts behind it back, so the minimum alone does not prove that they fit.
                if (!general || n < 98) break;
                if (!in.U8(m_detail.byte) || !GetText(in, 15, m_detail.text1) ||
                    !GetLengthText(in, kMaxDetailText, m_detail.longText) || !GetText(in, 19, m_detail.text2) ||
                    !GetText(in, 19, m_detail.text3) || !GetText(in, kNameWidth, m_detail.text4))
                    return false;
                m_hasDetail = true;
                break;
            case eNote:
                if (t != ptGeneralAction || n < 4) break;
                if (!GetLengthText(in, kMaxDetailText, m_note)) return false;
                m_hasNote = true;
                break;
            case eRecord1:
                if (t != ptType5 || n != 53) break;
                GetRecord(in, m_record1);
                m_hasRecord1 = true;
                break;
            case eRecord2:
                if (t != ptType5 || n != 8) break;
                in.Be32(m_record2[0]);
                in.Be32(m_record2[1]);
                m_hasRecord2 = true;
                break;
            case eRecord3:
                if (t != ptType5 || n != 4) break;
                in.Be32(m_record3);
                m_hasRecord3 = true;
                break;
            case eMessageType:
                if (t != ptGeneralMessageType || n != 53) break;
                GetRecord(in, m_messageType);
                m_hasMessageType = true;
                break;
            case eNamedValues: {
                if (t != ptGeneralMessageType || n < 4) break;
                uint32_t count = 0;
                in.Be32(count);
                // Clear leaves contents in place, so entries of an earlier packet have to go here.
                m_namedValues.clear();
                // Entries are counted as they are read: the count sizes nothing.
                for (uint32_t i = 0; i < count; ++i) {
                    TNamedValue entry;
                    uint32_t nameLength = 0;
                    std::string_view name;
                    if (!in.Be32(entry.value) || !in.Be32(nameLength) || !in.Bytes(nameLength, name)) return false;
                    // The full name has been consumed by now, so the cut does not disturb the next
                    // entry: of 50 bytes, 40 are kept and the reader stands after all 50.
                    entry.name.assign(name.substr(0, kNameWidth));
                    m_namedValues.push_back(std::move(entry));
                }
                m_hasNamedValues = true;
                break;
            }
            default:
                break;
        }
    }
    return true;
}

}  // namespace Tav::Ng::Fcr
