// Decodes arbitrary bytes as a signalling message. Whatever decodes must
// encode, decode again and encode to the same bytes (after one round when
// ChargeInfoV2 is present, see below), and its encoded length must be known
// beforehand.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "protocol/signaling/VoipSignalingMessageV2.h"

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using Msg = CVoipSignalingMessageV2;
    // The flags byte is not read by the decoder: its bits choose the mode.
    const bool strict = size == 0 || (data[0] & 0x02) == 0;
    const auto process = static_cast<Msg::EProcess>(size == 0 ? 0 : (data[0] >> 2) & 0x0F);

    Msg header;
    Msg::IEHeader peeked;
    header.PeekHeader(data, size, peeked);

    Msg message;
    const bool decoded = message.Decode(process, data, size, strict);
    (void)message.Dump();
    if (!decoded) return 0;

    const uint32_t predicted = message.GetEncodedLength();
    if (!message.Encode(Msg::procConnectionServer, 18, false)) {
        // Older versions filled from newer ones may push a large message
        // past the 16-bit limit; nothing else may fail.
        Check(message.ErrorCode == Msg::ErrWriteOverflow && predicted + 18 > Msg::kMaxMessageLength);
        return 0;
    }
    Check(message.EncodedLength == predicted + 18);
    const uint8_t* first = message.Buffer.get() + 18;
    const size_t firstLength = message.EncodedLength - 18;

    // With ChargeInfoV2 present the wire carries tag 35 twice (the sender's
    // own ChargeInfoV1, then the copy made from ChargeInfoV2) and a reader
    // keeps the last one, so the second encoding may differ from the first
    // in that value (and its length); from then on the bytes must not change.
    Msg again;
    Check(again.Decode(Msg::procConnectionServer, first, firstLength, true));
    const uint32_t secondPredicted = again.GetEncodedLength();
    Check(again.Encode(Msg::procConnectionServer, 18, false));
    const uint8_t* second = again.Buffer.get() + 18;
    const size_t secondLength = again.EncodedLength - 18;
    Check(secondLength == secondPredicted);
    if (!message.ChargeInfoV2Present)
        Check(secondLength == firstLength && std::memcmp(second, first, firstLength) == 0);

    Msg third;
    Check(third.Decode(Msg::procConnectionServer, second, secondLength, true));
    Check(third.GetEncodedLength() == secondLength);
    Check(third.Encode(Msg::procConnectionServer, 18, false));
    Check(third.EncodedLength - 18 == secondLength);
    Check(std::memcmp(third.Buffer.get() + 18, second, secondLength) == 0);

    Msg copy(message);
    Check(copy.Encode(Msg::procConnectionServer, 18, false));
    Check(copy.EncodedLength == message.EncodedLength);
    Check(std::memcmp(copy.Buffer.get(), message.Buffer.get(), message.EncodedLength) == 0);
    return 0;
}
