#include "kernel/session/KernelRouterAdapter.h"

#include <atomic>

#include "kernel/session/Kernel.h"
#include "kernel/session/KernelCallRegistry.h"
#include "p2p/CallRouter.h"
#include "p2p/P2PSession.h"

#include <cstring>

// A P2P session as the kernel forwards to it by id.
class CKernelRouterAdapter::CSessionSlot final : public IKernelP2PSession {
public:
    CP2PSession* m_pSession = nullptr;

    bool Accept(int32_t value) override { return m_pSession->AcceptSession(value); }
    bool Refuse(int32_t reason) override { return m_pSession->RefuseSession(reason); }
    bool IsReady() override { return m_pSession->IsReady(); }
    bool SendMessage(CVoipSignalingMessageV2& message) override { return m_pSession->SendMessage(message); }
    void Close(int32_t reason) override { m_pSession->Close(reason); }
    int32_t GetPurpose() override { return m_pSession->GetPurpose(); }
    void GetPeerNames(std::string& userName, std::string& secondName) override {
        m_pSession->GetPeerNames(userName, secondName);
    }
    void GetSetupValues(int32_t& first, int32_t& second) override { m_pSession->GetSetupValues(first, second); }
};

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
std::atomic<CKernelRouterAdapter::TPublicAddressSink> g_addressSink{nullptr};

void OnAddress(void*, const TPublicAddressResult& result, int32_t callId, const void*) {
    if (auto sink = g_addressSink.load()) sink(callId, result.m_result, result.m_address, result.m_port);
}

void OnNat(void* context, int32_t result) { KernelOf(context)->OnNatResult(result); }

void OnInterval(void* context, int32_t kind, uint32_t value) {
    KernelOf(context)->OnHeartbeatIntervalReport(kind, value);
}

}  // namespace

CKernelRouterAdapter::TPublicAddressSink CKernelRouterAdapter::SetPublicAddressSink(TPublicAddressSink sink) {
    return g_addressSink.exchange(sink);
}

CKernelRouterAdapter::CKernelRouterAdapter() : CKernelRouterAdapter(CCallRouter::GetInstance()) {}
CKernelRouterAdapter::CKernelRouterAdapter(CCallRouter& router) : m_router(router) {}
CKernelRouterAdapter::~CKernelRouterAdapter() = default;

bool CKernelRouterAdapter::Init(const char* productDomain, CKernel* kernel) {
    return m_router.Init(productDomain, &OnLink, &OnData, &OnAddress, &OnNat, &OnInterval, kernel, 0, 1);
}

void CKernelRouterAdapter::Shutdown() { m_router.Shutdown(); }

void CKernelRouterAdapter::SetEncryption(CSignalingEncryption* cipher) { m_router.SetEncryption(cipher); }

int32_t CKernelRouterAdapter::GetConnectionMethod() { return m_router.GetConnectionMethod(); }

bool CKernelRouterAdapter::SendMessage(const uint8_t* data, uint32_t length, bool encrypt, int32_t& route,
                                       int32_t callId) {
    TP2PRoute r;
    r.m_type = route;
    const bool sent = m_router.SendMessage(data, length, encrypt, r, callId);
    route = r.m_type;
    return sent;
}

CKernelRouterAdapter::CSessionSlot* CKernelRouterAdapter::SessionShim(int32_t callId, CP2PReference* object) {
    auto& shim = m_sessionSlots[static_cast<size_t>(callId)];
    if (!shim) shim = std::make_unique<CSessionSlot>();
    shim->m_pSession = static_cast<CP2PSession*>(object);
    return shim.get();
}

CP2PReference* CKernelRouterAdapter::GetSlot(int32_t callId) { return m_router.GetSlotObject(callId); }

IKernelP2PSession* CKernelRouterAdapter::GetSession(int32_t callId) {
    if (callId < 0 || callId >= CCallRouter::kSlots) return nullptr;
    CP2PReference* object = m_router.GetSlotObject(callId);
    if (object == nullptr || object->GetSlotKind() != CP2PReference::kindSession) return nullptr;
    return SessionShim(callId, object);
}

int32_t CKernelRouterAdapter::GetCallIdsInUse() { return m_router.GetCallIdsInUse(); }

int32_t CKernelRouterAdapter::FindCallIdByServerCallId(int32_t serverCallId) {
    return m_router.FindCallIdByServerCallId(serverCallId);
}

int32_t CKernelRouterAdapter::FindCallIdByPeer(const CVoipSignalingTypes::IEClientIdentifierV1& peer,
                                               int32_t remoteCallId) {
    return m_router.FindCallIdByPeer(peer, remoteCallId);
}

void CKernelRouterAdapter::ReleaseCallId(int32_t callId) { m_router.ReleaseCallId(callId, 0, 0); }

CSignalingEncryption* CKernelRouterAdapter::GetEncryption() { return m_router.GetEncryption(); }

void CKernelRouterAdapter::SetConnectionMethod(int32_t method) { m_router.SetConnectionMethod(method); }

bool CKernelRouterAdapter::SetConnectionServerAddress(const uint8_t* address, const std::string& user,
                                                      const std::string& proxyUser, const std::string& proxyPassword) {
    sockaddr_in server{};
    std::memcpy(&server, address, sizeof server < 16 ? sizeof server : 16);
    server.sin_family = AF_INET;
    return m_router.SetConnectionServerAddress(server, user, proxyUser, proxyPassword);
}

void CKernelRouterAdapter::SetP2PPort(int32_t port) { m_router.SetP2PPort(port); }
void CKernelRouterAdapter::StartNatKeepAlive(uint32_t intervalMs) { m_router.StartNatKeepAlive(intervalMs); }
void CKernelRouterAdapter::StopNatKeepAlive() { m_router.StopNatKeepAlive(); }
bool CKernelRouterAdapter::IsNatKeepAliveRunning() { return m_router.IsNatKeepAliveRunning(); }
bool CKernelRouterAdapter::IsNatKeepAliveLowered() { return m_router.IsNatKeepAliveLowered(); }
void CKernelRouterAdapter::UseAlternativeNatSocket() { m_router.UseAlternativeNatSocket(); }
void CKernelRouterAdapter::StopConnecting() { m_router.StopConnecting(); }
void CKernelRouterAdapter::BeginNewAttempt() { m_router.BeginNewAttempt(); }
