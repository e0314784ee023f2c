// Fuzzes the portal link's receive path: the bytes decode as a portal
// message or are dropped; what decoded dumps, encodes and decodes again; and
// a portal handed the bytes from a peer link neither crashes nor leaks,
// whatever kind, state or session reference they carry.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "framework/core/sync/Synchronization.h"
#include "framework/services/portal/Portal.h"
#include "framework/services/portal/PortalMessage.h"

namespace {

namespace priv = Tav::Ng::PortalV2::_Private;

class CDroppingLink final : public priv::Connection::CBase {
public:
    CDroppingLink() : CBase(1) {}
    bool Send(const void*, uint32_t) override { return true; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 100000) return 0;
    Tav::Ng::Synchronization::CFrameworkLock lock;
    const uint32_t length = static_cast<uint32_t>(size);
    priv::CPortalMsg in;
    if (in.DecodeRaw(data, length)) {
        (void)in.Dump();
        if (in.Encode()) {
            priv::CPortalMsg again;
            const uint8_t* encoded = priv::CPortalMsg::GetEncodeBuffer() + in.GetHeaderSize();
            if (!again.DecodeRaw(encoded, in.GetEncodedSize())) std::abort();
        }
    }
    // A portal with one peer that identified itself and is up, so that
    // session kinds find their way.
    Tav::Ng::PortalV2::TPortalSettings settings;
    settings.sessionPeers = {"10.0.0.1"};
    priv::CPortal portal(settings, priv::CurrentServices());
    portal.m_localUp = true;
    priv::CInstance* instance = portal.AddInstance(std::make_unique<CDroppingLink>(), "10.0.0.1:1", 1);
    portal.OnMessage(instance, data, length);
    portal.OnMessage(instance, data, length);
    return 0;
}
