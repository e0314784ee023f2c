#pragma once
// What the profile tells the service outside the user server: the byte sum
// of the user's display picture (signalling type 35), from which his
// contacts learn that his picture changed.
#include <cstdint>

class CKernel;

namespace account {

// True when it was sent (the kernel is logged on).
bool SendDisplayPictureChecksum(CKernel& kernel, uint32_t checksum);

}  // namespace account
