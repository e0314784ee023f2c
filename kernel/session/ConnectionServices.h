#pragma once
// The kernel's connection helpers: the internet test, the resolver of the
// connection server's names (its answers go to the kernel that owns it), the
// web configuration, and the Zup transport with its connection-server
// session (CKernelZupLink). The kernel owns one and calls it directly; every
// call but the transport's start and end is made with the framework lock
// held, and answers that come later arrive through the kernel's own entry
// points (OnInternetOk, OnAddressResolved, OnWebConfigLoaded, OnZupUp, ...).
#include <cstdint>
#include <string>

#include "framework/connections/dns/DnsResolver.h"
#include "kernel/session/KernelZupLink.h"

class CInternetTest;
class CKernel;
class CWebConfig;
class IInternetTest;

namespace Zup {
class CZup;
class IZupStorage;
}  // namespace Zup

// The helpers the connection runs on; each one left null is the program's.
struct TKernelConnectionHelpers {
    CInternetTest* m_pInternetTest = nullptr;
    CWebConfig* m_pWebConfig = nullptr;
    Zup::CZup* m_pZup = nullptr;
};

// The kernel's state-machine tests record what it asks of these through a
// kernel-local replacement (CKernel::ReplaceConnectionServices); the program
// and every other test run the real ones.
class CKernelConnectionServices {
public:
    CKernelConnectionServices(CKernel& kernel, const TKernelConnectionHelpers& helpers);
    // Ends the transport and the resolver when the kernel's shut-down has not.
    virtual ~CKernelConnectionServices();
    CKernelConnectionServices(const CKernelConnectionServices&) = delete;
    CKernelConnectionServices& operator=(const CKernelConnectionServices&) = delete;

    CWebConfig& WebConfig() { return m_webConfig; }

    // ---- The Zup transport's life -------------------------------------------------------------
    // The transport with its texts kept in `storage`, once the kernel's Init
    // has started the timer service.
    bool StartZup(Zup::IZupStorage* storage);
    // Ends the transport's threads; called without the framework lock (its
    // workers may need it to finish).
    void ExitZup();

    // ---- Internet test ------------------------------------------------------------
    // Starts a test whose answer goes to `listener`; false when it cannot start.
    virtual bool StartInternetTest(IInternetTest* listener, void*& request);
    virtual void CancelInternetTest(void* request);

    // ---- Name resolution --------------------------------------------------------------
    // Started by the kernel's Init and stopped by its shut-down (called
    // without the framework lock: the worker may need it to finish). False
    // with the system's error code when it cannot start.
    bool StartResolver(int32_t& error);
    void StopResolver();
    // Queues the service's record `name`; the answer arrives at
    // CKernel::OnAddressResolved. `kind` and `flag` are the resolver's request
    // kind and its TCP flag.
    virtual void ResolveConnectionServer(const std::string& name, uint32_t kind, uint16_t port, bool flag);
    // Resolves a host name at once into a 16-byte socket address (port in
    // network order); false when it cannot be resolved.
    static bool ResolveAddress(const std::string& host, uint16_t port, uint8_t (&address)[16]);

    // ---- Web configuration ---------------------------------------------------------------
    // Starts loading it for `user`; the outcome arrives at
    // CKernel::OnWebConfigLoaded or OnWebConfigFailed. False when it did not start.
    virtual bool LoadWebConfig(const std::string& user);
    bool IsZupForced();
    bool IsZupCountry(int32_t country);
    bool IsMailHeartbeatFailEnabled();
    // The configuration's heartbeat interval value (0 when it has none).
    uint32_t GetWebHeartbeatInterval();

    // ---- The Zup transport -------------------------------------------------------------------
    virtual void ZupStart() { m_zup.Start(); }
    virtual void ZupStop() { m_zup.Stop(); }
    virtual void ZupCancel() { m_zup.Cancel(); }
    virtual void ZupSetEmergencyProxyAddress(const std::string& address, const std::string& productName) {
        m_zup.SetEmergencyProxyAddress(address, productName);
    }
    // Opens the connection-server session with the kernel as its receiver;
    // false with `error` when it could not be opened.
    virtual bool StartConnectionServerSession(std::string& error) { return m_zup.StartSession(error); }
    virtual void CancelConnectionServerSession() { m_zup.CancelSession(); }

private:
    CKernel& m_kernel;
    CInternetTest& m_internetTest;
    CWebConfig& m_webConfig;
    CDnsResolver m_resolver;
    CKernelZupLink m_zup;
};
