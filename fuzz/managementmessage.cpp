// Fuzzes what a management peer sends: the management message's decoder
// (decode, encode, decode again: the same bytes and dump), and the shared
// secret check's frame parser, which sees a peer's first frames.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "framework/management/ManagementServiceMessage.h"
#include "framework/management/PeerAuthentication.h"

using Tav::Ng::Configuration::CManagementServiceMessage;
using Tav::Ng::Configuration::CSharedSecretAuthentication;

namespace {

std::vector<uint8_t> EncodeOrDie(CManagementServiceMessage& message) {
    if (!message.Encode()) std::abort();
    const uint8_t* start = CManagementServiceMessage::GetEncodeBuffer() + message.GetHeaderSize();
    return std::vector<uint8_t>(start, start + message.GetEncodedSize());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1u << 20) return 0;
    {
        CSharedSecretAuthentication authentication("fuzz");
        auto session = authentication.NewSession(false);
        (void)session->Begin();
        std::vector<std::vector<uint8_t>> answer;
        (void)session->OnFrame(data, static_cast<uint32_t>(size), answer);
    }
    static CManagementServiceMessage first;
    static CManagementServiceMessage second;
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
    return 0;
}
