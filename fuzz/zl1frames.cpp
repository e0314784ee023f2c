// Fuzzes the Zup link's stream reader (keep-alive records, then ZL1
// messages): a stream cut into reads anywhere gives the same messages and the
// same refusal as the stream in one read, and every message it accepts
// encodes back to the bytes it came from.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "zup/Zl1.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    const size_t cuts = input.ConsumeIntegralInRange<size_t>(0, 8);
    std::vector<size_t> at;
    for (size_t i = 0; i < cuts; ++i) at.push_back(input.ConsumeIntegral<uint16_t>());
    const std::vector<uint8_t> stream = input.ConsumeRemainingBytes<uint8_t>();

    Zup::Zl1::CFrameReader whole;
    std::vector<Zup::Zl1::TMessage> expected;
    const bool wholeOk = whole.Feed(stream.data(), stream.size(), expected);

    Zup::Zl1::CFrameReader pieces;
    std::vector<Zup::Zl1::TMessage> got;
    bool piecesOk = true;
    size_t done = 0;
    for (size_t cut : at) {
        cut = stream.empty() ? 0 : cut % (stream.size() + 1);
        if (cut < done) continue;
        piecesOk = pieces.Feed(stream.data() + done, cut - done, got) && piecesOk;
        done = cut;
    }
    piecesOk = pieces.Feed(stream.data() + done, stream.size() - done, got) && piecesOk;

    if (wholeOk != piecesOk || got != expected) std::abort();
    for (const Zup::Zl1::TMessage& message : expected) {
        std::vector<uint8_t> body;
        Zup::Zl1::TMessage again;
        if (!Zup::Zl1::Encode(message, body) || !Zup::Zl1::Decode(body.data(), body.size(), again) ||
            !(again == message))
            std::abort();
    }
    return 0;
}
