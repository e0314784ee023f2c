#pragma once
// What the kernel uses of the call router. The program's implementation
// forwards to CCallRouter; tests give their own. The objects in the call-id
// slots are the router's own (CP2PReference).
#include <cstdint>
#include <string>

#include "p2p/P2PReference.h"
#include "platform/win/Window.h"
#include "protocol/signaling/VoipSignalingMessageV2.h"

class CKernel;
class CSignalingEncryption;
class IKernelP2PSession;

class IKernelRouter {
public:
    virtual ~IKernelRouter() = default;
    // Starts the router with the kernel's five callbacks.
    virtual bool Init(const char* productDomain, CKernel* kernel) = 0;
    virtual void Shutdown() = 0;
    virtual void SetEncryption(CSignalingEncryption* cipher) = 0;
    virtual int32_t GetConnectionMethod() = 0;
    // Call id -1: the server route, -2: the server route with the given route value.
    virtual bool SendMessage(const uint8_t* data, uint32_t length, bool encrypt, int32_t& route, int32_t callId) = 0;
    // The object of slot `callId` (0 to 63), or null.
    virtual CP2PReference* GetSlot(int32_t callId) = 0;
    // The P2P session of slot `callId`, or null (a router without sessions).
    virtual IKernelP2PSession* GetSession(int32_t) { return nullptr; }
    virtual int32_t GetCallIdsInUse() = 0;
    virtual int32_t FindCallIdByServerCallId(int32_t serverCallId) = 0;
    virtual int32_t FindCallIdByPeer(const CVoipSignalingTypes::IEClientIdentifierV1& peer, int32_t remoteCallId) = 0;
    virtual void ReleaseCallId(int32_t callId) = 0;

    // ---- The server route's connection -------------------------------------
    // A router that only carries messages (tests, fuzzers) keeps these
    // defaults: no cipher, no address taken, nothing running.
    virtual CSignalingEncryption* GetEncryption() { return nullptr; }
    // 0 UDP, 1 the TLS route, 2 Zup.
    virtual void SetConnectionMethod(int32_t) {}
    // `address`: a 16-byte IPv4 socket address (port in network order).
    // Starts NAT detection (UDP) or the TLS link; outcomes come back as NAT
    // results and link reports. False when the router is not started.
    virtual bool SetConnectionServerAddress(const uint8_t*, const std::string&, const std::string&,
                                            const std::string&) {
        return false;
    }
    virtual void SetP2PPort(int32_t) {}
    virtual void StartNatKeepAlive(uint32_t) {}
    virtual void StopNatKeepAlive() {}
    virtual bool IsNatKeepAliveRunning() { return false; }
    virtual bool IsNatKeepAliveLowered() { return false; }
    virtual void UseAlternativeNatSocket() {}
    // The peer-to-peer link: stop NAT detection and a pending direct
    // connection; begin a new connection generation.
    virtual void StopConnecting() {}
    virtual void BeginNewAttempt() {}
};
