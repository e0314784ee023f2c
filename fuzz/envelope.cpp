// Fuzzes the client-server envelope and every message it carries: decode,
// encode, decode again; the second decode must succeed and give the same
// encoding and dump. The carried signalling message is decoded and dumped
// too, and the input is also handled as an envelope frame of the server
// route, notification confirmation included. A failed decode must leave an
// envelope that encodes and dumps safely.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "protocol/messages/EnvelopeRoute.h"
#include "protocol/signaling/VoipSignalingMessageV2.h"

namespace {

std::vector<uint8_t> EncodeOrDie(CQuennixAndConnectionServerMessage& envelope) {
    if (!envelope.Encode()) std::abort();
    const uint8_t* bytes = NgMessaging::CMessage::GetEncodeBuffer() + envelope.GetHeaderSize();
    return {bytes, bytes + envelope.GetEncodedSize()};
}

class CIgnoringKernel : public EnvelopeRoute::IEnvelopeFrameHandler {
public:
    void OnSignalingMessage(const uint8_t* message, size_t length) override {
        CVoipSignalingMessageV2 decoded;
        if (decoded.Decode(CVoipSignalingMessageV2::procConnectionServer, message, length, true)) (void)decoded.Dump();
    }
    void SendFrame(const uint8_t* frame, size_t length) override {
        if (length == 0 || frame[0] != EnvelopeRoute::kFlagEnvelope) std::abort();
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1u << 20) return 0;
    // Reused, as the program reuses its envelopes.
    static CQuennixAndConnectionServerMessage first;
    static CQuennixAndConnectionServerMessage second;
    static CQuennixAndConnectionServerMessage frameEnvelope;

    if (!first.Decode(data, static_cast<uint32_t>(size))) {
        EncodeOrDie(first);
        (void)first.Dump();
        return 0;
    }
    const std::vector<uint8_t> encoded = EncodeOrDie(first);
    const std::string dump = first.Dump();
    if (!second.Decode(encoded.data(), static_cast<uint32_t>(encoded.size()))) std::abort();
    if (EncodeOrDie(second) != encoded) std::abort();
    if (second.Dump() != dump) std::abort();

    CIgnoringKernel kernel;
    std::vector<uint8_t> frame{EnvelopeRoute::kFlagEnvelope};
    frame.insert(frame.end(), data, data + size);
    if (!EnvelopeRoute::HandleEnvelopeFrame(frame.data(), frame.size(), frameEnvelope, kernel)) std::abort();
    return 0;
}
