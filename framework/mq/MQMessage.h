#pragma once
// One message for a Message Queuing output: a set of message properties,
// each an id with its value (bytes or a number), in the order they were set.
//
// The properties the broker link carries:
//   PROPID_M_BODY          the message body (bytes)
//   PROPID_M_LABEL         the label (text), sent as the header "label"
//   PROPID_M_APPSPECIFIC   a 32-bit number, sent as the header "appspecific"
// Every message also gets an id of its own at construction (32 hexadecimal
// digits); a copy keeps it, so a consumer can recognise a message that was
// sent again after its confirmation got lost.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Tav::Ng::Connections::MQ {

constexpr uint32_t PROPID_M_APPSPECIFIC = 8;
constexpr uint32_t PROPID_M_BODY = 9;
constexpr uint32_t PROPID_M_LABEL = 11;

class CMQMessage {
public:
    struct CProperty {
        uint32_t id = 0;
        std::vector<uint8_t> bytes;
        uint32_t number = 0;
    };

    CMQMessage();

    // Sets (or replaces) a property.
    void SetBytes(uint32_t id, const void* data, size_t size);
    void SetText(uint32_t id, const std::string& text) { SetBytes(id, text.data(), text.size()); }
    void SetNumber(uint32_t id, uint32_t value);
    // The property of that id, or null.
    const CProperty* Find(uint32_t id) const;

    const std::vector<CProperty>& GetProperties() const { return m_properties; }
    const std::string& GetMessageId() const { return m_messageId; }

private:
    CProperty& Slot(uint32_t id);

    std::vector<CProperty> m_properties;
    std::string m_messageId;
};

using MQMessagePtr = std::unique_ptr<CMQMessage>;

}  // namespace Tav::Ng::Connections::MQ
