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

void OnResolved(void* kernel, std::string name, int status, sockaddr_in* address) {
    uint8_t bytes[16] = {};
    if (address != nullptr) std::memcpy(bytes, address, sizeof bytes);
    static_cast<CKernel*>(kernel)->OnAddressResolved(name, bytes, status);
}

}  // namespace

CKernelConnectionServices::CKernelConnectionServices(CKernel& kernel, const TKernelConnectionHelpers& helpers)
    : m_kernel(kernel),
      m_internetTest(helpers.m_pInternetTest != nullptr ? *helpers.m_pInternetTest : CInternetTest::GetInstance()),
      m_webConfig(helpers.m_pWebConfig != nullptr ? *helpers.m_pWebConfig : CWebConfig::GetInstance()),
      m_zup(kernel, helpers.m_pZup != nullptr ? *helpers.m_pZup : Zup::CZup::GetInstance()) {}

CKernelConnectionServices::~CKernelConnectionServices() {
    ExitZup();
    StopResolver();
}

bool CKernelConnectionServices::StartZup(Zup::IZupStorage* storage) {
    return m_zup.Init(TALMO_VERSION_MAJOR, TALMO_VERSION_MINOR, TALMO_VERSION_PATCH, TALMO_PRODUCT_NAME, storage);
}

void CKernelConnectionServices::ExitZup() { m_zup.Exit(); }

bool CKernelConnectionServices::StartInternetTest(IInternetTest* listener, void*& request) {
    return m_internetTest.Start(listener, 0, request);
}

void CKernelConnectionServices::CancelInternetTest(void* request) { m_internetTest.Cancel(request); }

bool CKernelConnectionServices::StartResolver(int32_t& error) {
    errno = 0;
    if (m_resolver.Start(GetProductDomain(), &OnResolved, &m_kernel)) return true;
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

// The web configuration's outcome reaches the kernel, which listens to it.
bool CKernelConnectionServices::LoadWebConfig(const std::string& user) { return m_webConfig.Request(user); }
bool CKernelConnectionServices::IsZupForced() { return m_webConfig.IsZupForced(); }
bool CKernelConnectionServices::IsZupCountry(int32_t country) { return m_webConfig.IsZupCountry(country); }
bool CKernelConnectionServices::IsMailHeartbeatFailEnabled() { return m_webConfig.IsMailHeartbeatFailEnabled(); }
uint32_t CKernelConnectionServices::GetWebHeartbeatInterval() {
    const int32_t value = m_webConfig.GetInt(&CWebConfigSettings::m_iHeartbeatInterval);
    return value > 0 ? static_cast<uint32_t>(value) : 0;
}
