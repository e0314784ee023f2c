// Fuzzes the iLBC decoder with received frames: the first byte picks the
// mode (bit 0: 30 ms) and the enhancer (bit 1), then each frame is a length
// byte and that many bytes (a zero length is a lost frame), at most 12
// frames. Every frame, good or bad, must give a block of finite samples;
// bad ones are concealed.
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "audio/codecs/IlbcCodec.h"

using namespace VoiceEngine;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    CIlbcDecoder decoder;
    if (!decoder.Init((data[0] & 1) ? 30 : 20, (data[0] & 2) != 0)) __builtin_trap();
    float out[CIlbcDecoder::kMaxBlockSamples];
    size_t at = 1;
    // A dozen frames reach every state the decoder keeps; more only slow it.
    for (int frames = 0; at < size && frames < 12; ++frames) {
        const size_t length = data[at++];
        const size_t take = length < size - at ? length : size - at;
        if (take == 0)
            decoder.Conceal(out);
        else
            decoder.Decode(data + at, take, out);
        at += take;
        for (int i = 0; i < decoder.BlockSamples(); ++i)
            if (!std::isfinite(out[i]) || std::fabs(out[i]) > 1e9f) __builtin_trap();
    }
    return 0;
}
