#include "calls/CallPorts.h"

#include <cstring>

#include "calls/Call.h"
#include "kernel/session/Kernel.h"
#include "kernel/session/WebConfig.h"
#include "p2p/CallRouter.h"
#include "platform/text/Format.h"
#include "protocol/crypto/ProductInfo.h"

// ------------------------------------------------------------------ kernel

CKernelCallPort::CKernelCallPort(CKernel& kernel, CCallRouter& router, TSettings settings)
    : m_kernel(kernel), m_router(router), m_settings(std::move(settings)) {}

bool CKernelCallPort::IsLoggedOn() { return m_kernel.IsLoggedOn(); }

bool CKernelCallPort::SendSignalingMessage(CVoipSignalingMessageV2& message, int32_t route, int32_t callId) {
    return m_kernel.SendSignalingMessage(message, route, callId);
}

uint32_t CKernelCallPort::GetSessionNumber() { return m_kernel.GetSessionNumber(); }

std::string CKernelCallPort::GetUserName() { return m_kernel.GetAccountUserName(); }

bool CKernelCallPort::GetServerSessionKey(CVoipSignalingTypes::IECryptoKeyV1& key) {
    return m_kernel.GetServerSessionKey(key);
}

uint32_t CKernelCallPort::GetMediaKey(uint8_t* key, uint32_t size) { return m_kernel.GetMediaKey(key, size); }

int32_t CKernelCallPort::GetMediaPreference() { return m_kernel.GetMediaPreference(); }

int32_t CKernelCallPort::GetFirstConnectedCallId() {
    for (int32_t id = 0; id < CCallRouter::kSlots; ++id) {
        CCall* call = GetCall(id);
        if (call != nullptr && call->IsConnected()) return id;
    }
    return -1;
}

CCall* CKernelCallPort::GetCall(int32_t callId) {
    if (callId < 0 || callId >= CCallRouter::kSlots) return nullptr;
    CP2PReference* object = m_router.GetSlotObject(callId);
    if (object == nullptr || object->GetSlotKind() != CP2PReference::kindCall) return nullptr;
    return dynamic_cast<CCall*>(object);
}

void CKernelCallPort::OnSessionEnded(int32_t callId) { m_kernel.OnSessionEnded(callId); }

void CKernelCallPort::EndCall(int32_t callId, const std::string& text, int32_t code, uint32_t cleanupDelayMs) {
    Tav::Ng::Synchronization::CFrameworkLock lock;
    CCall* call = GetCall(callId);
    if (call == nullptr) return;
    int32_t direction = 0;
    if (code == 1 && call->IsBeingSetUp(direction) && direction == 1) {
        // Refusing an incoming call: busy when another call is connected,
        // rejected for a peer that knows the cause.
        bool otherConnected = false;
        for (int32_t id = 0; id < CCallRouter::kSlots; ++id) {
            CCall* other = id != callId ? GetCall(id) : nullptr;
            if (other != nullptr && other->IsConnected()) otherConnected = true;
        }
        uint32_t major = 0, minor = 0, build = 0;
        if (otherConnected)
            code = 2;
        else if (call->GetPeerVersion(major, minor, build) &&
                 (major > 2 || (major == 2 && (minor > 7 || (minor == 7 && build >= 238)))))
            code = 24;
    }
    call->LocalEnd(text, code, cleanupDelayMs);
}

bool CKernelCallPort::UseDtmfSignaling() { return CWebConfig::GetInstance().UseDtmfSignaling(); }

std::string CKernelCallPort::GetWebsiteUrl() { return ::GetWebsiteUrl(); }

std::string CKernelCallPort::GetProductVersion() {
    uint32_t major = 0, minor = 0, build = 0;
    if (!GetProductVersion(major, minor, build)) return std::string();
    return platform::text::Format("%u.%u.%u", major, minor, build);
}

bool CKernelCallPort::GetProductVersion(uint32_t& major, uint32_t& minor, uint32_t& build) {
    return m_settings.m_productVersion && m_settings.m_productVersion(major, minor, build);
}

std::string CKernelCallPort::GetMacAddressText() {
    return m_settings.m_macAddressText ? m_settings.m_macAddressText() : std::string();
}

bool CKernelCallPort::GetMacAddress(std::array<uint8_t, 6>& address) {
    return m_settings.m_macAddress && m_settings.m_macAddress(address);
}

bool CKernelCallPort::GetPublicKeyText(std::string& text, size_t limit) {
    return m_kernel.GetPublicKeyText(text, limit);
}

uint32_t CKernelCallPort::GetLocalIpAddress() {
    return m_settings.m_localIpAddress ? m_settings.m_localIpAddress() : 0;
}

bool CKernelCallPort::IsPresentationRestricted() {
    return m_settings.m_presentationRestricted && m_settings.m_presentationRestricted();
}

bool CKernelCallPort::GetSwitch(const std::string& name, uint32_t& value) {
    return m_settings.m_switch && m_settings.m_switch(name, value);
}

// ------------------------------------------------------------------ router

CRouterCallPort::CRouterCallPort(CCallRouter& router) : m_router(router) {}

void CRouterCallPort::OnPublicAddressResult(int32_t callId, int32_t result, uint32_t address, uint16_t port) {
    if (callId < 0 || callId >= CCallRouter::kSlots) return;
    Tav::Ng::Synchronization::CFrameworkLock lock;
    CP2PReference* object = CCallRouter::GetInstance().GetSlotObject(callId);
    CCall* call =
        object != nullptr && object->GetSlotKind() == CP2PReference::kindCall ? dynamic_cast<CCall*>(object) : nullptr;
    if (call == nullptr) return;
    TCallMediaRecord record;
    std::memcpy(record.Address1.Address.data(), &address, 4);
    record.Address1.Port = port;
    record.Value2 = static_cast<uint16_t>(callId | 0x40);
    record.Flags[1] = record.Flags[2] = record.Flags[3] = true;
    call->OnPublicAddressResult(result, record);
}

int32_t CRouterCallPort::GetConnectionMethod() { return m_router.GetConnectionMethod(); }

bool CRouterCallPort::AllocateOutboundCallId(CCall* owner, int32_t& callId, TCallMediaRecord& record) {
    return m_router.AllocateOutboundCallId(owner, callId, record);
}

bool CRouterCallPort::AllocateInboundCallId(CCall* owner, int32_t serverCallId, int32_t& callId,
                                            TCallMediaRecord& record) {
    return m_router.AllocateInboundCallId(owner, serverCallId, callId, record);
}

int32_t CRouterCallPort::StartOutboundP2P(CCall* owner, int32_t& callId, TCallMediaRecord& record) {
    return m_router.StartOutboundP2P(owner, callId, record, 5000, -1);
}

int32_t CRouterCallPort::StartInboundP2P(CCall* owner, const TCallMediaRecord& peer,
                                         const CVoipSignalingTypes::IEClientIdentifierV1& client, int32_t serverCallId,
                                         int32_t& callId, TCallMediaRecord& local, int32_t otherPartyType,
                                         const int32_t* proxyValue) {
    return m_router.StartInboundP2P(peer, client, serverCallId, callId, local, otherPartyType,
                                    proxyValue != nullptr ? *proxyValue : -1, 5000, -1, owner);
}

bool CRouterCallPort::SetP2PCallKey(int32_t callId, const TCallMediaRecord& peer, CSignalingEncryption* cipher,
                                    int32_t partyType, const int32_t* proxyValue) {
    return m_router.SetP2PCallKey(callId, peer, cipher, partyType, proxyValue);
}

bool CRouterCallPort::SetP2PCallCipher(int32_t callId, CSignalingEncryption* cipher) {
    return m_router.SetP2PCallCipher(callId, cipher);
}

bool CRouterCallPort::SetCallMedia(int32_t callId, const TCallMediaRecord& record, const sockaddr_in* destination,
                                   int32_t mode, CSignalingEncryption* cipher, CMediaCipherContext* context) {
    return m_router.SetCallMedia(callId, record, destination, mode, cipher, context);
}

bool CRouterCallPort::UpdateCallMedia(int32_t callId, const TCallMediaRecord& record, int32_t mode,
                                      CSignalingEncryption* cipher, CMediaCipherContext* context) {
    return m_router.UpdateCallMedia(callId, record, mode, cipher, context);
}

bool CRouterCallPort::GetCallMediaAddress(int32_t callId, sockaddr_in& address) {
    return m_router.GetCallMediaAddress(callId, address);
}

bool CRouterCallPort::SetCallCodec(int32_t callId, int32_t codec) { return m_router.SetCallCodec(callId, codec); }

bool CRouterCallPort::ConvertToServerRoute(int32_t callId, TCallMediaRecord& record) {
    return m_router.ConvertToServerRoute(callId, record);
}

void CRouterCallPort::SetHoldState(int32_t callId) { m_router.SetHoldState(callId); }

void CRouterCallPort::StopSlotTimers(int32_t callId) { m_router.StopSlotTimers(callId); }

void CRouterCallPort::ReleaseSlotRoute(int32_t callId) { m_router.ReleaseSlotRoute(callId); }

bool CRouterCallPort::SendMediaFrame(int32_t callId, uint16_t sequence, uint32_t timestamp, uint8_t* frame,
                                     uint32_t size) {
    return m_router.SendMediaFrame(callId, sequence, timestamp, frame, size);
}

ICallRouter::TNatInfo CRouterCallPort::GetNatInfo() {
    const CCallRouter::CNatInfo info = m_router.GetNatInfo();
    return {info.m_address, info.m_type};
}

bool CRouterCallPort::GetP2PPort(uint16_t& port) { return m_router.GetP2PPort(port); }
