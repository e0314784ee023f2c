// Decodes arbitrary bytes as a peer's signalling message and reads it as a
// message of a file transfer, as the receiving side does. What reads as
// valid must be whole for its type: an offer's name one plain file name, a
// piece 1 to 8192 bytes inside the message.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "p2p/FileTransferMessage.h"
#include "protocol/signaling/VoipSignalingMessageV2.h"

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

void CheckName(const std::string& name) {
    Check(!name.empty() && name != "." && name != ".." && name[0] != '.');
    for (const char c : name) Check(c != '/' && c != '\\' && static_cast<unsigned char>(c) >= 0x20);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using Msg = CVoipSignalingMessageV2;
    Msg message;
    if (!message.Decode(static_cast<Msg::EProcess>(12), data, size, false)) return 0;
    TFileTransferMessage read;
    const TFileTransferMessage::ERead kind = read.Read(message);
    const int32_t type = message.HeaderV2.MessageType;
    if (kind == TFileTransferMessage::notTransfer) {
        Check(type < TFileTransferMessage::typeOffer || type > TFileTransferMessage::typeTaken ||
              !message.FileIdV2Present);
        return 0;
    }
    Check(message.FileIdV2Present && read.id == message.FileIdV2.FileId && read.type == type);
    if (kind == TFileTransferMessage::malformed) return 0;
    switch (type) {
        case TFileTransferMessage::typeOffer:
            CheckName(read.name);
            Check(read.size == message.FileSizeV1.Value);
            break;
        case TFileTransferMessage::typeAnswer:
            Check(read.accepted == (message.ResultV1.ResultCode == TFileTransferMessage::kResultAccepted));
            break;
        case TFileTransferMessage::typeData:
            Check(read.piece == &message.BinaryDataV1.Data);
            Check(!read.piece->empty() && read.piece->size() <= TFileTransferMessage::kPieceBytes);
            break;
        default:
            Check(read.piece == nullptr && read.name.empty());
    }
    return 0;
}
