// talmo-tool sig-decode: decodes a signalling message and prints its dump.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "Command.h"
#include "protocol/signaling/VoipSignalingMessageV2.h"

namespace {

const char* ErrorName(uint32_t code) {
    switch (code) {
        case CVoipSignalingMessageV2::ErrWriteOverflow:
            return "write overflow";
        case CVoipSignalingMessageV2::ErrReadUnderflow:
            return "input ends inside an element";
        case CVoipSignalingMessageV2::ErrBadString:
            return "bad text";
        case CVoipSignalingMessageV2::ErrMandatoryMissing:
            return "mandatory element missing";
        case CVoipSignalingMessageV2::ErrTooLong:
            return "message too long";
        case CVoipSignalingMessageV2::ErrBinaryTooLong:
            return "binary data too long";
        case CVoipSignalingMessageV2::ErrLengthMismatch:
            return "element length mismatch";
        case CVoipSignalingMessageV2::ErrBadKeyLength:
            return "crypto key too long";
        default:
            return "unknown error";
    }
}

int Usage() {
    std::fprintf(stderr,
                 "usage: talmo-tool sig-decode [--process N] [--loose] [FILE|-]\n"
                 "  FILE holds the message from its flags byte on (deciphered); - or none reads stdin.\n"
                 "  --process N  mandatory-element rules of process N (default 0: the header only)\n"
                 "  --loose      do not require each element to use exactly its declared length\n");
    return 2;
}

int Run(const std::vector<std::string>& args) {
    long process = 0;
    bool strict = true;
    std::string path;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--process" && i + 1 < args.size()) {
            char* end = nullptr;
            process = std::strtol(args[++i].c_str(), &end, 10);
            if (end == nullptr || *end != 0) return Usage();
        } else if (args[i] == "--loose") {
            strict = false;
        } else if (args[i] == "--help" || (!args[i].empty() && args[i][0] == '-' && args[i] != "-")) {
            return Usage();
        } else if (path.empty()) {
            path = args[i];
        } else {
            return Usage();
        }
    }
    std::string input;
    if (!talmo_tool::ReadInput(path, input)) return 1;

    CVoipSignalingMessageV2 message;
    const auto* bytes = reinterpret_cast<const uint8_t*>(input.data());
    if (!message.Decode(static_cast<CVoipSignalingMessageV2::EProcess>(process), bytes, input.size(), strict)) {
        std::fprintf(stderr, "sig-decode: decoding failed: error %u (%s) at offset %u\n", message.ErrorCode,
                     ErrorName(message.ErrorCode), message.Position);
        return 1;
    }
    std::printf("%s\n", talmo_tool::ShownLines(message.Dump()).c_str());
    return 0;
}

talmo_tool::Registrar registrar{"sig-decode", "decode a signalling message and print its dump", &Run};

}  // namespace
