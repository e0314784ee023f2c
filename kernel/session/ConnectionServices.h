#pragma once
// The kernel's connection helpers in the program: the internet test, the
// resolver of the connection server's names (its answers go to the
// process-wide kernel), the web configuration, and the process-wide Zup
// transport with its connection-server session (CKernelZupLink), its texts
// kept in `storage`.
#include <cstdint>
#include <string>

#include "framework/connections/dns/DnsResolver.h"
#include "kernel/session/KernelServices.h"
#include "kernel/session/KernelZupLink.h"

namespace Zup {
class IZupStorage;
}

class CKernelConnectionServices final : public IKernelConnectionServices {
public:
    explicit CKernelConnectionServices(Zup::IZupStorage* storage);
    ~CKernelConnectionServices() override;
    CKernelConnectionServices(const CKernelConnectionServices&) = delete;
    CKernelConnectionServices& operator=(const CKernelConnectionServices&) = delete;

    // The transport, once the kernel's Init has started the timer service.
    bool StartZup();
    // Ends the transport's threads; called without the framework lock (its
    // workers may need it to finish).
    void ExitZup();

    bool StartInternetTest(IInternetTest* listener, void*& request) override;
    void CancelInternetTest(void* request) override;
    bool StartResolver(int32_t& error) override;
    void StopResolver() override;
    void ResolveConnectionServer(const std::string& name, uint32_t kind, uint16_t port, bool flag) override;
    bool ResolveAddress(const std::string& host, uint16_t port, uint8_t (&address)[16]) override;
    bool LoadWebConfig(const std::string& user) override;
    bool IsZupForced() override;
    bool IsZupCountry(int32_t country) override;
    bool IsMailHeartbeatFailEnabled() override;
    uint32_t GetWebHeartbeatInterval() override;
    void ZupStart() override;
    void ZupStop() override;
    void ZupCancel() override;
    void ZupSetEmergencyProxyAddress(const std::string& address, const std::string& productName) override;
    bool StartConnectionServerSession(std::string& error) override;
    void CancelConnectionServerSession() override;

private:
    Zup::IZupStorage* m_storage;
    CDnsResolver m_resolver;
    CKernelZupLink m_zup;
};
