#include "calls/IncomingCall.h"

#include <memory>
#include <string>

#include "framework/core/logtrace/LogTrace.h"
#include "framework/core/sync/Synchronization.h"

namespace calls {

int32_t StartIncomingCall(const CVoipSignalingMessageV2& setup, platform::win::HWND owner, uint32_t ownerMessage) {
    Tav::Ng::Synchronization::CFrameworkLock lock;
    auto call = std::make_unique<CCall>(owner, ownerMessage, 0, std::string(), std::string(), false, -1, -1);
    const bool peer = setup.SourceV3Present && (setup.SourceV3.Number == 1 || setup.SourceV3.Number == 3);
    int32_t callId = -1;
    const bool started =
        peer ? call->StartInboundP2P(setup, callId, 0, false, false) : call->StartInboundPstn(setup, callId, 0);
    Tav::Ng::LogTrace::CLogTraceFacade::GetInstance().LogFormat(
        "Kernel - incoming %s call from \"%s\" %s (call id %d)", peer ? "peer-to-peer" : "telephone",
        setup.SourceV3Present ? setup.SourceV3.Name.c_str() : "", started ? "started" : "refused", callId);
    if (!started) return -1;
    static_cast<void>(call.release());
    return callId;
}

}  // namespace calls
