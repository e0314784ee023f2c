#pragma once
// The program's kernel and call router as the calls see them. The
// composition root makes one of each and hands them to CCallServices::Set;
// what the kernel does not know itself (the product version, the MAC and
// local addresses, command-line switches) it fills in through the kernel
// port's settings.
#include <functional>
#include <string>

#include "calls/CallGroup.h"
#include "calls/CallServices.h"

class CKernel;
class CCallRouter;

class CKernelCallPort final : public ICallKernel {
public:
    struct TSettings {
        std::function<bool(uint32_t&, uint32_t&, uint32_t&)> m_productVersion;
        std::function<std::string()> m_macAddressText;
        std::function<bool(std::array<uint8_t, 6>&)> m_macAddress;
        std::function<uint32_t()> m_localIpAddress;
        std::function<bool(const std::string&, uint32_t&)> m_switch;
        std::function<bool()> m_presentationRestricted;
    };

    CKernelCallPort(CKernel& kernel, CCallRouter& router, TSettings settings = TSettings());

    bool IsLoggedOn() override;
    bool SendSignalingMessage(CVoipSignalingMessageV2& message, int32_t route, int32_t callId) override;
    uint32_t GetSessionNumber() override;
    std::string GetUserName() override;
    bool GetServerSessionKey(CVoipSignalingTypes::IECryptoKeyV1& key) override;
    uint32_t GetMediaKey(uint8_t* key, uint32_t size) override;
    int32_t GetMediaPreference() override;
    int32_t GetFirstConnectedCallId() override;
    CCall* GetCall(int32_t callId) override;
    void OnSessionEnded(int32_t callId) override;
    void EndCall(int32_t callId, const std::string& text, int32_t code, uint32_t cleanupDelayMs) override;
    CCallGroupList& GetCallGroups() override { return m_Groups; }
    bool UseDtmfSignaling() override;
    std::string GetWebsiteUrl() override;
    std::string GetProductVersion() override;
    bool GetProductVersion(uint32_t& major, uint32_t& minor, uint32_t& build) override;
    std::string GetMacAddressText() override;
    bool GetMacAddress(std::array<uint8_t, 6>& address) override;
    bool GetPublicKeyText(std::string& text, size_t limit) override;
    uint32_t GetLocalIpAddress() override;
    bool IsPresentationRestricted() override;
    bool GetSwitch(const std::string& name, uint32_t& value) override;

private:
    CKernel& m_kernel;
    CCallRouter& m_router;
    TSettings m_settings;
    CCallGroupList m_Groups;
};

class CRouterCallPort final : public ICallRouter {
public:
    explicit CRouterCallPort(CCallRouter& router);

    // Hands the router's public-address results to the call in their slot
    // (installed on the kernel's router adapter by the composition root).
    static void OnPublicAddressResult(int32_t callId, int32_t result, uint32_t address, uint16_t port);

    int32_t GetConnectionMethod() override;
    bool AllocateOutboundCallId(CCall* owner, int32_t& callId, TCallMediaRecord& record) override;
    bool AllocateInboundCallId(CCall* owner, int32_t serverCallId, int32_t& callId, TCallMediaRecord& record) override;
    int32_t StartOutboundP2P(CCall* owner, int32_t& callId, TCallMediaRecord& record) override;
    int32_t StartInboundP2P(CCall* owner, const TCallMediaRecord& peer,
                            const CVoipSignalingTypes::IEClientIdentifierV1& client, int32_t serverCallId,
                            int32_t& callId, TCallMediaRecord& local, int32_t otherPartyType,
                            const int32_t* proxyValue) override;
    bool SetP2PCallKey(int32_t callId, const TCallMediaRecord& peer, CSignalingEncryption* cipher, int32_t partyType,
                       const int32_t* proxyValue) override;
    bool SetP2PCallCipher(int32_t callId, CSignalingEncryption* cipher) override;
    bool SetCallMedia(int32_t callId, const TCallMediaRecord& record, const sockaddr_in* destination, int32_t mode,
                      CSignalingEncryption* cipher, CMediaCipherContext* context) override;
    bool UpdateCallMedia(int32_t callId, const TCallMediaRecord& record, int32_t mode, CSignalingEncryption* cipher,
                         CMediaCipherContext* context) override;
    bool GetCallMediaAddress(int32_t callId, sockaddr_in& address) override;
    bool SetCallCodec(int32_t callId, int32_t codec) override;
    bool ConvertToServerRoute(int32_t callId, TCallMediaRecord& record) override;
    void SetHoldState(int32_t callId) override;
    void StopSlotTimers(int32_t callId) override;
    void ReleaseSlotRoute(int32_t callId) override;
    bool SendMediaFrame(int32_t callId, uint16_t sequence, uint32_t timestamp, uint8_t* frame, uint32_t size) override;
    TNatInfo GetNatInfo() override;
    bool GetP2PPort(uint16_t& port) override;

private:
    CCallRouter& m_router;
};
