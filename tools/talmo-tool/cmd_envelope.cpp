// talmo-tool envelope-decode: decodes a client-server envelope and prints its
// dump, then the dump of the signalling message it carries (decoded as one
// from the connection server). An enciphered signalling message is only
// reported: the tool has no session key.
#include <cstdio>
#include <string>
#include <vector>

#include "Command.h"
#include "protocol/messages/EnvelopeRoute.h"
#include "protocol/signaling/VoipSignalingMessageV2.h"

namespace {

void Usage() {
    std::fprintf(stderr,
                 "usage: talmo-tool envelope-decode [FILE|-]\n"
                 "Decodes an envelope read from FILE (standard input for - or none), prints its dump and the\n"
                 "dump of the signalling message it carries.\n");
}

int Run(const std::vector<std::string>& args) {
    std::string path;
    bool havePath = false;
    for (const std::string& a : args) {
        if (a == "--help" || a == "-h") {
            Usage();
            return 0;
        }
        if ((a.empty() || a[0] != '-' || a == "-") && !havePath) {
            path = a;
            havePath = true;
        } else {
            Usage();
            return 2;
        }
    }
    std::string input;
    if (!talmo_tool::ReadInput(path, input)) return 1;
    if (input.size() > UINT32_MAX) {
        std::fprintf(stderr, "envelope-decode: input longer than 4294967295 bytes\n");
        return 1;
    }

    CQuennixAndConnectionServerMessage envelope;
    if (!envelope.Decode(reinterpret_cast<const uint8_t*>(input.data()), static_cast<uint32_t>(input.size()))) {
        std::fprintf(stderr, "envelope-decode: decode failed: %s\n",
                     talmo_tool::Shown(envelope.GetErrorText()).c_str());
        return 1;
    }
    const std::string dump = envelope.Dump();
    if (!dump.empty()) std::printf("%s\n", talmo_tool::ShownLines(dump).c_str());

    if (!envelope.m_cVoipSignalingMessage.IsPresent()) return 0;
    const NgMessaging::CBinaryField& bytes = envelope.m_cVoipSignalingMessage.m_cMessage;
    if (bytes.GetLength() == 0) {
        std::printf("Signalling message: empty\n");
        return 1;
    }
    if ((bytes.GetData()[0] & EnvelopeRoute::kFlagEncrypted) != 0) {
        std::printf("Signalling message: enciphered, %u bytes\n", bytes.GetLength());
        return 0;
    }
    CVoipSignalingMessageV2 message;
    if (!message.Decode(CVoipSignalingMessageV2::procConnectionServer, bytes.GetData(), bytes.GetLength(), true)) {
        std::printf("Signalling message: decode failed, error %u\n", message.ErrorCode);
        return 1;
    }
    std::printf("Signalling message:\n%s\n", talmo_tool::ShownLines(message.Dump()).c_str());
    return 0;
}

talmo_tool::Registrar registrar{"envelope-decode", "decode a client-server envelope and what it carries ([FILE|-])",
                                &Run};

}  // namespace
