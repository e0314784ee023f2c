#include "p2p/FileTransferMessage.h"

#include "platform/files/SafeName.h"
#include "protocol/signaling/VoipSignalingMessageV2.h"

std::string OfferedFileName(const std::string& sent) {
    const size_t slash = sent.find_last_of("/\\");
    return platform::files::SafeFileName(slash == std::string::npos ? sent : sent.substr(slash + 1));
}

TFileTransferMessage::ERead TFileTransferMessage::Read(const CVoipSignalingMessageV2& message) {
    const int32_t kind = message.HeaderV2.MessageType;
    if (kind < typeOffer || kind > typeTaken || !message.FileIdV2Present) return notTransfer;
    type = kind;
    id = message.FileIdV2.FileId;
    switch (kind) {
        case typeOffer:
            if (!message.FilenameV1Present || !message.FileSizeV1Present) return malformed;
            name = OfferedFileName(message.FilenameV1.Value);
            size = message.FileSizeV1.Value;
            return valid;
        case typeAnswer:
            if (!message.ResultV1Present) return malformed;
            accepted = message.ResultV1.ResultCode == kResultAccepted;
            cause = message.EndCauseV1Present ? message.EndCauseV1.Cause : 0;
            return valid;
        case typeData:
            if (!message.BinaryDataV1Present || message.BinaryDataV1.Data.empty() ||
                message.BinaryDataV1.Data.size() > kPieceBytes)
                return malformed;
            piece = &message.BinaryDataV1.Data;
            return valid;
        default:  // cancel and taken: the id alone
            return valid;
    }
}

CVoipSignalingMessageV2 MakeFileTransferMessage(int32_t type, uint32_t id) {
    CVoipSignalingMessageV2 message;
    message.HeaderV2Present = true;
    message.HeaderV2.MessageType = type;
    message.FileIdV2Present = true;
    message.FileIdV2.FileId = id;
    return message;
}
