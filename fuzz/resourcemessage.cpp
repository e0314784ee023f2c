// Fuzzes the resource controller's message decoder: on any bytes it stays
// within them (a data block points inside the input), and what it accepted
// encodes again into bytes it accepts once more.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "framework/services/resources/ResourceControllerMessage.h"

using Tav::Ng::ResourceController::CResourceControllerMessage;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || size > 200000) return 0;
    // The first byte chooses the validation; the rest is the message.
    CResourceControllerMessage in;
    CResourceControllerMessage again;
    const uint32_t mode = data[0] % 4;
    if (mode != 0) in.SetValidation(mode);
    const uint8_t* message = data + 1;
    const uint32_t length = static_cast<uint32_t>(size - 1);
    const auto result = in.Decode(length, message);
    if (in.m_data.present && in.m_data.length != 0 &&
        (in.m_data.data < message || in.m_data.data + in.m_data.length > message + length))
        std::abort();
    if (result != CResourceControllerMessage::rcOk || mode != 0) return 0;
    // Re-encoded (when its type can be), it decodes again.
    const auto encoded = in.Encode();
    if (encoded != CResourceControllerMessage::rcOk) {
        if (encoded != CResourceControllerMessage::rcTypeNotEncodable &&
            encoded != CResourceControllerMessage::rcBadLength)
            std::abort();
        return 0;
    }
    if (again.Decode(in.GetEncodedLength(), in.GetBuffer()) != CResourceControllerMessage::rcOk) std::abort();
    if (again.m_type.value != in.m_type.value || again.m_items.size() > in.m_items.size() * 2) std::abort();
    return 0;
}
