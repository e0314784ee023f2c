#pragma once
// The kernel's view of the program's call router: forwards every operation
// to CCallRouter::GetInstance and hands the router's callbacks to the
// kernel. Objects in the slots are the router's own; P2P sessions are
// forwarded to by id through a shim.
#include <array>
#include <memory>

#include "kernel/session/KernelRouter.h"

class CCallRouter;
class CP2PReference;
class CP2PSession;

class CKernelRouterAdapter final : public IKernelRouter {
public:
    // On the program's router, or on `router` (tests).
    CKernelRouterAdapter();
    explicit CKernelRouterAdapter(CCallRouter& router);
    ~CKernelRouterAdapter() override;

    bool Init(const char* productDomain, CKernel* kernel) override;
    void Shutdown() override;
    void SetEncryption(CSignalingEncryption* cipher) override;
    int32_t GetConnectionMethod() override;
    bool SendMessage(const uint8_t* data, uint32_t length, bool encrypt, int32_t& route, int32_t callId) override;
    CP2PReference* GetSlot(int32_t callId) override;
    IKernelP2PSession* GetSession(int32_t callId) override;
    int32_t GetCallIdsInUse() override;
    int32_t FindCallIdByServerCallId(int32_t serverCallId) override;
    int32_t FindCallIdByPeer(const CVoipSignalingTypes::IEClientIdentifierV1& peer, int32_t remoteCallId) override;
    void ReleaseCallId(int32_t callId) override;
    CSignalingEncryption* GetEncryption() override;
    void SetConnectionMethod(int32_t method) override;
    bool SetConnectionServerAddress(const uint8_t* address, const std::string& user, const std::string& proxyUser,
                                    const std::string& proxyPassword) override;
    void SetP2PPort(int32_t port) override;
    void StartNatKeepAlive(uint32_t intervalMs) override;
    void StopNatKeepAlive() override;
    bool IsNatKeepAliveRunning() override;
    bool IsNatKeepAliveLowered() override;
    void UseAlternativeNatSocket() override;
    void StopConnecting() override;
    void BeginNewAttempt() override;

    // Where the router's public-address results go (the calls take them);
    // without a sink they are dropped.
    using TPublicAddressSink = void (*)(int32_t callId, int32_t result, uint32_t address, uint16_t port);
    // Returns the sink before.
    static TPublicAddressSink SetPublicAddressSink(TPublicAddressSink sink);

private:
    class CSessionSlot;
    CSessionSlot* SessionShim(int32_t callId, CP2PReference* object);
    CCallRouter& m_router;
    std::array<std::unique_ptr<CSessionSlot>, 64> m_sessionSlots;
};
