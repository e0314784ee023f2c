// Fuzzes the TCP engine's frame reader (framings 0 to 2; type 3 passes reads
// on unchanged): a stream cut into reads anywhere gives the same frames,
// controls and refusals as the stream in one read.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "framework/connections/tcp/AsyncTcp64Frames.h"

namespace {

using Tav::Ng::Connections::CAsyncTcp64FrameReader;

// Plays the connection: it holds the current mode and logs the callbacks in order as text, so two
// runs can be compared entry by entry.
class Sink final : public CAsyncTcp64FrameReader::ISink {
public:
    explicit Sink(uint32_t mode) : m_mode(mode) {}
    uint32_t GetMode() override { return m_mode; }
    // Mode 0 may turn into 1 or 2 once; as the new mode is stored, a second detection aborts.
    void OnModeDetected(uint32_t mode) override {
        if (m_mode != 0 || (mode != 1 && mode != 2)) std::abort();
        m_mode = mode;
        log.push_back("mode " + std::to_string(mode));
    }
    void OnControl(uint8_t code) override { log.push_back("control " + std::to_string(code)); }
    // The string is built with an explicit length, so payload bytes after a NUL are compared too.
    void OnPayload(uint8_t code, const uint8_t* data, uint32_t length) override {
        log.push_back("payload " + std::to_string(code) + " " +
                      std::string(reinterpret_cast<const char*>(data), length));
    }
    void OnBadFrame(uint8_t code, uint32_t length) override {
        log.push_back("bad " + std::to_string(code) + " " + std::to_string(length));
    }
    std::vector<std::string> log;

private:
    uint32_t m_mode;
};

// Reader and sink are made anew here, so no state passes from one run to the next.
std::vector<std::string> Run(uint32_t mode, const std::string& stream, const std::vector<size_t>& cuts) {
    auto reader = std::make_unique<CAsyncTcp64FrameReader>();
    Sink sink(mode);
    size_t at = 0;
    for (size_t k = 0; at < stream.size(); ++k) {
        // A stream of 100 bytes with cuts {30, 64} is read as 30, 64 and 6; with no cuts, as 100
        // at once.
        const size_t take = k < cuts.size() ? std::min(cuts[k], stream.size() - at) : stream.size() - at;
        if (!reader->Consume(reinterpret_cast<const uint8_t*>(stream.data()) + at, take, sink)) {
            // Marks the refusal itself, so a run that stopped differs from one that read on
            // without further callbacks.
            sink.log.push_back("end");
            break;
        }
        at += take;
    }
    return sink.log;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    const uint32_t mode = in.ConsumeIntegralInRange<uint32_t>(0, 2);
    std::vector<size_t> cuts(in.ConsumeIntegralInRange<size_t>(0, 16));
    // A cut is at least 1, so every read moves the stream forward.
    for (size_t& cut : cuts) cut = in.ConsumeIntegralInRange<size_t>(1, 64);
    const std::string stream = in.ConsumeBytesAsString(in.remaining_bytes());
    if (Run(mode, stream, {}) != Run(mode, stream, cuts)) std::abort();
    return 0;
}
