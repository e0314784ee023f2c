// Fuzzes the readers of the monitoring agent's packets and of the status
// messages inside them: on any bytes they stay within them, a message read
// is written again and reads back the same, and dumps and key texts of what
// was read are made without fault.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "framework/services/status/FcrPacket.h"

namespace {

// A message read from `size` bytes (whose elements may overlap: their
// lengths need not match their values) is written again when it fits.
void CheckMessage(CStatusMessage& message, size_t size) {
    (void)message.GetKeyText();
    (void)message.Dump("\n", true);
    (void)message.DumpNumeric(",", false);
    bool enumeration = false;
    for (const auto& field : message.GetFields()) enumeration |= field.m_dwFieldKind == 7;
    std::vector<uint8_t> buffer(size * 4 + 64);
    uint32_t length = 0;
    if (!message.Encode(buffer.data(), static_cast<uint32_t>(buffer.size()), length)) return;
    CStatusMessage again;
    if (!again.Decode(buffer.data(), length)) std::abort();
    // An enumeration is written reduced and comes back as a plain number.
    if (!enumeration && !again.IsEqual(message)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CStatusMessage message;
    if (message.Decode(data, static_cast<uint32_t>(size))) CheckMessage(message, size);

    Tav::Ng::Fcr::CFcrPacket packet;
    if (!packet.Decode(data, static_cast<uint32_t>(size))) return 0;
    if (packet.m_hasStatusV4) CheckMessage(packet.m_statusV4.message, size);
    if (packet.m_hasStatusV5) CheckMessage(packet.m_statusV5.message, size);
    // Whatever was read is written within the room given.
    std::vector<uint8_t> out(0x8000);
    uint32_t length = 0;
    if (packet.Encode(out.data(), static_cast<uint32_t>(out.size()), length) && length > out.size()) std::abort();
    return 0;
}
