// talmo-tool ie-decode: decodes an information-element message and prints
// its dump. Without --type the message class is unknown and every IE record
// shows as an unknown IE; message classes become available by name once a
// subcommand file registers them (see framework/messaging/MessageTypes.h).
#include <cstdio>
#include <string>
#include <vector>

#include "Command.h"
#include "framework/messaging/MessageTypes.h"

namespace {

using Tav::Ng::Messaging::CMessageTypes;
using Tav::Ng::Messaging::DecodeAndDump;
using Tav::Ng::Messaging::EDecodeResult;

void Usage() {
    std::fprintf(stderr,
                 "usage: talmo-tool ie-decode [--type NAME] [FILE|-]\n"
                 "       talmo-tool ie-decode --list-types\n"
                 "Decodes an IE message read from FILE (standard input for - or none) and prints its dump.\n");
}

int Run(const std::vector<std::string>& args) {
    std::string typeName;
    std::string path;
    bool havePath = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--type" || a == "-t") {
            if (++i == args.size()) {
                Usage();
                return 2;
            }
            typeName = args[i];
        } else if (a.rfind("--type=", 0) == 0) {
            typeName = a.substr(7);
        } else if (a == "--list-types") {
            for (const std::string& name : CMessageTypes::GetNames()) std::printf("%s\n", name.c_str());
            return 0;
        } else if (a == "--help" || a == "-h") {
            Usage();
            return 0;
        } else if ((a.empty() || a[0] != '-' || a == "-") && !havePath) {
            path = a;
            havePath = true;
        } else {
            Usage();
            return 2;
        }
    }

    std::string input;
    if (!talmo_tool::ReadInput(path, input)) return 1;

    std::string dump;
    std::string error;
    switch (DecodeAndDump(typeName, reinterpret_cast<const uint8_t*>(input.data()), input.size(), dump, error)) {
        case EDecodeResult::Decoded:
            if (!dump.empty()) std::printf("%s\n", talmo_tool::ShownLines(dump).c_str());
            return 0;
        case EDecodeResult::UnknownType:
            std::fprintf(stderr, "ie-decode: %s (known types: see --list-types)\n", talmo_tool::Shown(error).c_str());
            return 2;
        case EDecodeResult::TooLong:
        case EDecodeResult::Malformed:
            std::fprintf(stderr, "ie-decode: decode failed: %s\n", talmo_tool::Shown(error).c_str());
            return 1;
    }
    return 1;
}

talmo_tool::Registrar registrar{"ie-decode", "decode an IE message and print its dump ([--type NAME] [FILE|-])", &Run};

}  // namespace
