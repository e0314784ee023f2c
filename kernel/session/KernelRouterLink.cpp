// The kernel's link to the call router: starting it with the kernel as the
// receiver of its five reports, and where its public-address results go.
#include <atomic>

#include "kernel/session/Kernel.h"
#include "p2p/CallRouter.h"

namespace {

CKernel* KernelOf(void* context) { return static_cast<CKernel*>(context); }

void OnLink(void* context, const TRouterLinkReport& report) {
    KernelOf(context)->OnRouterLinkReport(report.m_kind, report.m_result, report.m_detail, report.m_callId,
                                          report.m_text);
}

void OnData(void* context, int32_t kind, int32_t callId, const uint8_t* data, uint32_t length, bool peer,
            uint16_t extra, int32_t format) {
    KernelOf(context)->OnRouterData(kind, callId, data, length, peer, extra, format);
}

// Public-address results belong to the calls.
std::atomic<CKernel::TPublicAddressSink> g_addressSink{nullptr};

void OnAddress(void*, const TPublicAddressResult& result, int32_t callId, const void*) {
    if (auto sink = g_addressSink.load()) sink(callId, result.m_result, result.m_address, result.m_port);
}

void OnNat(void* context, int32_t result) { KernelOf(context)->OnNatResult(result); }

void OnInterval(void* context, int32_t kind, uint32_t value) {
    KernelOf(context)->OnHeartbeatIntervalReport(kind, value);
}

}  // namespace

CKernel::TPublicAddressSink CKernel::SetPublicAddressSink(TPublicAddressSink sink) {
    return g_addressSink.exchange(sink);
}

bool CKernel::StartRouter() {
    return m_pRouter != nullptr && m_pRouter->Init("", &OnLink, &OnData, &OnAddress, &OnNat, &OnInterval, this, 0, 1);
}
