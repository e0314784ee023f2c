#include "account/profile/ProfileRequests.h"

#include "kernel/session/Kernel.h"
#include "protocol/signaling/VoipSignalingMessageV2.h"

namespace account {

namespace {
constexpr int32_t kPictureChecksumType = 35;
constexpr int32_t kServerRoute = 1;
}  // namespace

bool SendDisplayPictureChecksum(CKernel& kernel, uint32_t checksum) {
    if (!kernel.IsLoggedOn()) return false;
    CVoipSignalingMessageV2 message;
    message.HeaderV2Present = true;
    message.HeaderV2.MessageType = kPictureChecksumType;
    message.DisplayPictureChecksumV1Present = true;
    message.DisplayPictureChecksumV1 = checksum;
    return kernel.SendSignalingMessage(message, kServerRoute, -1);
}

}  // namespace account
