#pragma once
// An incoming call as the window that owns the calls' notifications takes
// it: a call setup that reached the kernel becomes a peer-to-peer call when
// the caller is a user of the service (party type 1) or a SIP party (3), else
// a telephone call. The devices are the first ones until the user's device
// settings exist. A started call lives in its slot of the call router until
// its clean-up deletes it through the kernel; a call that does not start is
// deleted here.
#include <cstdint>

#include "calls/Call.h"

namespace calls {

// Makes and starts the call, owned by `owner` (its notifications are
// `ownerMessage`), with the framework lock; logs what became of it. The call
// id, or -1 when the call did not start.
int32_t StartIncomingCall(const CVoipSignalingMessageV2& setup, platform::win::HWND owner, uint32_t ownerMessage);

}  // namespace calls
