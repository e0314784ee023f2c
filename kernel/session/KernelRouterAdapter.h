#pragma once
// The kernel's view of the program's call router: forwards every operation
// to CCallRouter::GetInstance and hands the router's callbacks to the
// kernel. Objects in the slots are reached as IKernelSlot: calls and
// click-to-calls implement it themselves, P2P sessions through a shim.
#include <array>
#include <memory>

#include "kernel/session/KernelRouter.h"

class CP2PSession;

class CKernelRouterAdapter final : public IKernelRouter {
public:
    CKernelRouterAdapter();
    ~CKernelRouterAdapter() override;

    bool Init(const char* productDomain, CKernel* kernel) override;
    void Shutdown() override;
    void SetEncryption(CSignalingEncryption* cipher) override;
    int32_t GetConnectionMethod() override;
    bool SendMessage(const uint8_t* data, uint32_t length, bool encrypt, int32_t& route, int32_t callId) override;
    IKernelSlot* GetSlot(int32_t callId) override;
    int32_t GetCallIdsInUse() override;
    int32_t FindCallIdByServerCallId(int32_t serverCallId) override;
    int32_t FindCallIdByPeer(const CVoipSignalingTypes::IEClientIdentifierV1& peer, int32_t remoteCallId) override;
    void ReleaseCallId(int32_t callId) override;
    bool AcceptInboundSession(const CVoipSignalingMessageV2& setup, platform::win::HWND window, uint32_t message,
                              bool setVersion) override;

    // Where the router's public-address results go (the calls take them);
    // without a sink they are dropped.
    using TPublicAddressSink = void (*)(int32_t callId, int32_t result, uint32_t address, uint16_t port);
    static void SetPublicAddressSink(TPublicAddressSink sink);

private:
    class CSessionSlot;
    std::array<std::unique_ptr<CSessionSlot>, 64> m_sessionSlots;
};
