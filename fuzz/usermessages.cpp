// Fuzzes the user-server and verification-server messages: every input is
// decoded as each of them, into messages reused as the program reuses them.
// What decodes must encode, decode again and give the same encoding and
// dump; what fails must leave a message that still encodes and dumps.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "protocol/messages/UserServerMessageNG.h"
#include "protocol/messages/VerificationServerV2Message.h"

namespace {

template <class M>
std::vector<uint8_t> EncodeOrDie(M& message) {
    if (!message.Encode()) std::abort();
    const uint8_t* bytes = NgMessaging::CMessage::GetEncodeBuffer() + message.GetHeaderSize();
    return {bytes, bytes + message.GetEncodedSize()};
}

template <class M>
void RoundTrip(const uint8_t* data, size_t size) {
    static M first;
    static M second;
    if (!first.Decode(data, static_cast<uint32_t>(size))) {
        if (first.GetErrorText().empty()) std::abort();
        EncodeOrDie(first);
        (void)first.Dump();
        return;
    }
    const std::vector<uint8_t> encoded = EncodeOrDie(first);
    const std::string dump = first.Dump();
    if (!second.Decode(encoded.data(), static_cast<uint32_t>(encoded.size()))) std::abort();
    if (EncodeOrDie(second) != encoded) std::abort();
    if (second.Dump() != dump) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1u << 20) return 0;
    RoundTrip<CUserServerMessageNG>(data, size);
    RoundTrip<CVerificationServerV2Message>(data, size);
    return 0;
}
