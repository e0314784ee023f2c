#pragma once
// A whole message of another class nested as a field: a 4-byte length L,
// then the nested message's IE records (L bytes), encoded in place in the
// enclosing encoding's buffer.
#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>

#include "framework/messaging/Construction.h"
#include "framework/messaging/Fields.h"
#include "framework/messaging/Message.h"
#include "framework/messaging/Wire.h"

namespace Tav::Ng::Messaging {

template <class M>
class CMessageFieldElement {
    static_assert(std::is_base_of_v<CMessage, M>, "a message field holds a CMessage");

public:
    class CPrivate final : public CEncodableField {
    public:
        explicit CPrivate(CMessageFieldElement* element) : m_element(element) {}
        CPrivate(const CPrivate&) = delete;
        CPrivate& operator=(const CPrivate&) = delete;

        // Only the same message object is equal.
        bool IsEqual(const CEncodableField& other) const override {
            return m_element->m_message.get() == static_cast<const CPrivate&>(other).m_element->m_message.get();
        }
        void Reset() override { m_element->m_message->Clear(); }
        uint32_t Encode(uint8_t* output, uint32_t room) override {
            if (room < 4) return kCodingFailed;
            M& message = *m_element->m_message;
            if (!message.EncodeInto(output + 4, room - 4)) return kCodingFailed;
            Wire::Put32(output, message.GetEncodedSize());
            return message.GetEncodedSize() + 4;
        }
        uint32_t Decode(const uint8_t* input, uint32_t available) override {
            if (available < 4) return kCodingFailed;
            const uint32_t n = Wire::Get32(input);
            if (n > available - 4) return kCodingFailed;
            return m_element->m_message->Decode(input + 4, n) ? n + 4 : kCodingFailed;
        }
        void Copy(const CEncodableField& other) override {
            const CMessageFieldElement& o = *static_cast<const CPrivate&>(other).m_element;
            if (m_element != &o) *m_element->m_message = *o.m_message;
        }
        void TypeName(std::string& text) const override { text += "Message"; }
        void DumpValue(int indent, std::string& text) const override { text += m_element->m_message->Dump(indent); }

    private:
        CMessageFieldElement* m_element;
    };

    CMessageFieldElement() : m_message(Create()), m_private(this) {}
    CMessageFieldElement(const CMessageFieldElement& other) : m_message(Create()), m_private(this) {
        *m_message = *other.m_message;
    }
    CMessageFieldElement& operator=(const CMessageFieldElement& other) {
        if (this != &other) *m_message = *other.m_message;
        return *this;
    }

    M& GetMessage() { return *m_message; }
    const M& GetMessage() const { return *m_message; }

private:
    // The nested message is built in a construction frame of its own, so
    // that the construction of the enclosing IE continues undisturbed.
    static std::unique_ptr<M> Create() {
        CConstructionFrame frame;
        return std::make_unique<M>();
    }

protected:
    std::unique_ptr<M> m_message;
    CPrivate m_private;
};

template <class M>
class CMessageField : public CFieldIEMethods, public CMessageFieldElement<M>, public CNoSpecificFeatures {
public:
    CMessageField() { AttachToOwner(&this->m_private); }
    CMessageField(const CMessageField& other) : CFieldIEMethods(), CMessageFieldElement<M>(other) {
        CopyFrom(other);
        AttachToOwner(&this->m_private);
    }
    CMessageField& operator=(const CMessageField& other) {
        CMessageFieldElement<M>::operator=(other);
        return *this;
    }

    bool HasDynamicContent() const override { return true; }
    void ClearContent() override { this->m_message->Clear(); }
    using CFieldIEMethods::DumpLine;
    void DumpLine(int indent, std::string& text, bool masked) const override {
        AppendIndent(indent, text);
        AppendNameAndType(text, masked);
        if (masked) {
            text += "=\u2022\u2022\u2022\u2022\u2022";
        } else {
            text += "=\n";
            text += this->m_message->Dump(indent + GetCodingContext().m_dumpIndentStep);
        }
        text += '\n';
    }

    M* operator->() { return this->m_message.get(); }
    const M* operator->() const { return this->m_message.get(); }
};

}  // namespace Tav::Ng::Messaging
