/*
 * Gives each new message a random id and keeps its properties in a small list searched by property
 * id, with one entry per id that holds both bytes and a number.
 */
#include "framework/mq/MQMessage.h"

#include <openssl/rand.h>

#include <random>

#include "platform/text/Format.h"

namespace Tav::Ng::Connections::MQ {

CMQMessage::CMQMessage() {
    uint8_t id[16];
    if (RAND_bytes(id, sizeof id) != 1) {
        std::random_device device;
        for (uint8_t& byte : id) byte = static_cast<uint8_t>(device());
    }
    // Two digits per byte, zero-padded (10 gives "0a"), so the 16 bytes add 32 characters.
    for (uint8_t byte : id) platform::text::AppendFormat(m_messageId, "%02x", byte);
}

// Adding an entry can move the list, so the reference holds only until the next new id.
CMQMessage::CProperty& CMQMessage::Slot(uint32_t id) {
    for (CProperty& property : m_properties)
        if (property.id == id) return property;
    m_properties.push_back(CProperty{id, {}, 0});
    return m_properties.back();
}

void CMQMessage::SetBytes(uint32_t id, const void* data, size_t size) {
    CProperty& property = Slot(id);
    const auto* bytes = static_cast<const uint8_t*>(data);
    property.bytes.assign(bytes, bytes + size);
}

void CMQMessage::SetNumber(uint32_t id, uint32_t value) { Slot(id).number = value; }

// Null means never set; a property set with zero bytes is still found.
const CMQMessage::CProperty* CMQMessage::Find(uint32_t id) const {
    for (const CProperty& property : m_properties)
        if (property.id == id) return &property;
    return nullptr;
}

}  // namespace Tav::Ng::Connections::MQ
