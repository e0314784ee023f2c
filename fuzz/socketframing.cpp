// Fuzzes the socket engine's reassembly of received messages (keep-alive
// framing, length prefixes, lengths that include the header, raw): a stream
// cut into reads anywhere gives the same messages, controls and refusals as
// the stream in one read (raw, which passes each read on as it is, aside).
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "framework/connections/TavAsyncSocket.h"

namespace {

using Engine = CTavAsyncSocket;

// Plays the connection: its type, decided by the first header on an
// auto-detecting connection, and a log of what the reassembly delivered.
class Sink final : public Engine::TReceiveState::ISink {
public:
    explicit Sink(uint32_t type) : m_type(type) {}
    uint32_t GetType() override { return m_type; }
    uint32_t OnZeroHeader() override {
        if (m_type == Engine::ctAutoDetect) m_type = Engine::ctKeepAliveFramed;
        return m_type;
    }
    uint32_t OnLengthHeader() override {
        if (m_type == Engine::ctAutoDetect) m_type = Engine::ctLengthPrefixed;
        return m_type;
    }
    void OnControl(uint8_t code) override { log.push_back("control " + std::to_string(code)); }
    void OnMessage(const char* data, uint32_t length) override {
        if (m_type == Engine::ctRaw) {
            raw.append(data, length);
        } else {
            log.push_back("message " + std::string(data, length));
        }
    }
    void OnOversize(uint32_t length) override { log.push_back("oversize " + std::to_string(length)); }

    std::vector<std::string> log;
    std::string raw;

private:
    uint32_t m_type;
};

// Feeds the stream in reads of the given sizes (the last takes the rest).
Sink Run(uint32_t type, const std::string& stream, const std::vector<size_t>& cuts) {
    auto state = std::make_unique<Engine::TReceiveState>();
    Sink sink(type);
    size_t at = 0;
    for (size_t k = 0; at < stream.size(); ++k) {
        const size_t take = k < cuts.size() ? std::min(cuts[k], stream.size() - at) : stream.size() - at;
        if (!state->Consume(stream.data() + at, take, sink)) {
            sink.log.push_back("end");
            break;
        }
        at += take;
    }
    state->Reset();
    return sink;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    const uint32_t type = in.ConsumeIntegralInRange<uint32_t>(Engine::ctAutoDetect, Engine::ctLengthIncludesHeader);
    std::vector<size_t> cuts(in.ConsumeIntegralInRange<size_t>(0, 16));
    for (size_t& cut : cuts) cut = in.ConsumeIntegralInRange<size_t>(1, 64);
    const std::string stream = in.ConsumeBytesAsString(in.remaining_bytes());
    const Sink whole = Run(type, stream, {});
    const Sink pieces = Run(type, stream, cuts);
    if (whole.log != pieces.log || whole.raw != pieces.raw) std::abort();
    return 0;
}
