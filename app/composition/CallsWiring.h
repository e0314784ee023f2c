#pragma once
// The calls in the program: the session kernel and the call router behind
// the calls' ports, the router's public-address results handed to the
// calls, the RTP sessions of calls over the Zup transport, the shell's
// facts for click-to-calls, and the application environment a call asks
// for its devices, its settings folder and its voice engine (the program's
// CVoiceEngine, on the default audio system). Installed when the kernel starts, taken out again
// after it stopped.
#include <array>
#include <cstdint>
#include <memory>

class CKernelCallPort;
class CRouterCallPort;

namespace Talmo::App {

// The first network adapter's hardware address (loopback left out); false
// when there is none.
bool ReadMacAddress(std::array<uint8_t, 6>& address);
// The first network adapter's IPv4 address (network order; loopback left
// out); false when there is none.
bool ReadLocalIpAddress(uint32_t& address);

class CCallsWiring {
public:
    CCallsWiring();
    ~CCallsWiring();
    CCallsWiring(const CCallsWiring&) = delete;
    CCallsWiring& operator=(const CCallsWiring&) = delete;

    void Install();
    void Uninstall();

private:
    class CEnvironment;
    class CZupRtp;
    std::unique_ptr<CKernelCallPort> m_kernel;
    std::unique_ptr<CRouterCallPort> m_router;
    std::unique_ptr<CEnvironment> m_environment;
    std::unique_ptr<CZupRtp> m_rtp;
    bool m_installed = false;
};

}  // namespace Talmo::App
