#include "kernel/session/ConnectionServices.h"

#include <netinet/in.h>

#include <cerrno>
#include <cstring>

#include "TalmoVersion.h"
#include "kernel/session/InternetTest.h"
#include "kernel/session/Kernel.h"
#include "kernel/session/WebConfig.h"
#include "p2p/AsyncUdp.h"
#include "protocol/crypto/ProductInfo.h"
#include "zup/Zup.h"

namespace {

void OnResolved(void*, std::string name, int status, sockaddr_in* address) {
    uint8_t bytes[16] = {};
    if (address != nullptr) std::memcpy(bytes, address, sizeof bytes);
    CKernel::GetInstance().OnAddressResolved(name, bytes, status);
}

}  // namespace

CKernelConnectionServices::CKernelConnectionServices(Zup::IZupStorage* storage)
    : m_storage(storage), m_zup(CKernel::GetInstance(), Zup::CZup::GetInstance()) {}

// The kernel stops the resolver in its shut-down; this is for a kernel that
// did not start.
CKernelConnectionServices::~CKernelConnectionServices() {
    ExitZup();
    StopResolver();
}

bool CKernelConnectionServices::StartZup() {
    return m_zup.Init(TALMO_VERSION_MAJOR, TALMO_VERSION_MINOR, TALMO_VERSION_PATCH, TALMO_PRODUCT_NAME, m_storage);
}

void CKernelConnectionServices::ExitZup() { m_zup.Exit(); }

bool CKernelConnectionServices::StartInternetTest(IInternetTest* listener, void*& request) {
    return CInternetTest::GetInstance().Start(listener, 0, request);
}

void CKernelConnectionServices::CancelInternetTest(void* request) { CInternetTest::GetInstance().Cancel(request); }

bool CKernelConnectionServices::StartResolver(int32_t& error) {
    errno = 0;
    if (m_resolver.Start(GetProductDomain(), &OnResolved, this)) return true;
    error = errno;
    return false;
}

void CKernelConnectionServices::StopResolver() {
    if (!m_resolver.IsStarted()) return;
    m_resolver.CancelQueries();
    m_resolver.Stop();
}

void CKernelConnectionServices::ResolveConnectionServer(const std::string& name, uint32_t kind, uint16_t port,
                                                        bool flag) {
    sockaddr_in address{};
    m_resolver.Query(name, kind, port, address, flag, false);
}

bool CKernelConnectionServices::ResolveAddress(const std::string& host, uint16_t port, uint8_t (&address)[16]) {
    sockaddr_in resolved{};
    if (!CAsyncUdp::ResolveAddress(host, port, resolved, nullptr, nullptr)) return false;
    std::memcpy(address, &resolved, 16);
    return true;
}

// The web configuration: the program's one; its outcome reaches the kernel,
// which listens to it.
bool CKernelConnectionServices::LoadWebConfig(const std::string& user) {
    return CWebConfig::GetInstance().Request(user);
}
bool CKernelConnectionServices::IsZupForced() { return CWebConfig::GetInstance().IsZupForced(); }
bool CKernelConnectionServices::IsZupCountry(int32_t country) {
    return CWebConfig::GetInstance().IsZupCountry(country);
}
bool CKernelConnectionServices::IsMailHeartbeatFailEnabled() {
    return CWebConfig::GetInstance().IsMailHeartbeatFailEnabled();
}
uint32_t CKernelConnectionServices::GetWebHeartbeatInterval() {
    const int32_t value = CWebConfig::GetInstance().GetInt(&CWebConfigSettings::m_iHeartbeatInterval);
    return value > 0 ? static_cast<uint32_t>(value) : 0;
}

void CKernelConnectionServices::ZupStart() { m_zup.Start(); }
void CKernelConnectionServices::ZupStop() { m_zup.Stop(); }
void CKernelConnectionServices::ZupCancel() { m_zup.Cancel(); }
void CKernelConnectionServices::ZupSetEmergencyProxyAddress(const std::string& address,
                                                            const std::string& productName) {
    m_zup.SetEmergencyProxyAddress(address, productName);
}
bool CKernelConnectionServices::StartConnectionServerSession(std::string& error) { return m_zup.StartSession(error); }
void CKernelConnectionServices::CancelConnectionServerSession() { m_zup.CancelSession(); }
