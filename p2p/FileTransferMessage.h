#pragma once
// The messages of a file transfer between two users over a peer-to-peer
// session. Every one names the transfer (FileIdV2, the number the sender
// chose):
//   319 offer    sender -> receiver: FilenameV1 (the file's own name), FileSizeV1;
//   320 answer   receiver -> sender: ResultV1 1 to accept, another code to
//                refuse (then also EndCauseV1);
//   321 cancel   either way, the id alone: the transfer ends unfinished;
//   322 data     sender -> receiver: BinaryDataV1, the next piece of the
//                file (1 to kPieceBytes bytes);
//   323 taken    receiver -> sender, the id alone: the last piece is written.
#include <cstdint>
#include <string>
#include <vector>

class CVoipSignalingMessageV2;

struct TFileTransferMessage {
    enum EType : int32_t { typeOffer = 319, typeAnswer = 320, typeCancel = 321, typeData = 322, typeTaken = 323 };
    static constexpr uint32_t kPieceBytes = 8192;
    static constexpr int32_t kResultAccepted = 1;
    static constexpr int32_t kResultRefused = 2;

    enum ERead { notTransfer, malformed, valid };

    int32_t type = typeOffer;
    uint32_t id = 0;
    std::string name;                             // offer: one plain safe name, never a path
    uint64_t size = 0;                            // offer
    bool accepted = false;                        // answer
    int32_t cause = 0;                            // answer that refuses
    const std::vector<uint8_t>* piece = nullptr;  // data: the message's own bytes

    // Reads a session message. notTransfer: another kind of message, or one
    // that names no transfer; malformed: a transfer's message (its id read)
    // without what its type needs, or a piece that is empty or too long.
    ERead Read(const CVoipSignalingMessageV2& message);
};

// A message of type `type` for the transfer `id` (the elements of its type
// are the caller's).
CVoipSignalingMessageV2 MakeFileTransferMessage(int32_t type, uint32_t id);

// The name an offer shows: the last part of whatever the peer sent (either
// kind of slash), made one plain safe file name.
std::string OfferedFileName(const std::string& sent);
