#pragma once
// The calls in the program: the session kernel and the call router behind
// the calls' ports, the router's public-address results handed to the
// calls, the RTP sessions of calls over the Zup transport, the shell's
// facts for click-to-calls, and the application environment a call asks
// for its devices, its settings folder and its voice engine (the program's
// CVoiceEngine, on the default audio system). Installed while it lives:
// made before the kernel starts, gone after it stopped.
#include <array>
#include <cstdint>
#include <memory>

class CKernelCallPort;
class CRouterCallPort;

namespace Talmo::App {

class CCallsWiring {
public:
    CCallsWiring();
    ~CCallsWiring();
    CCallsWiring(const CCallsWiring&) = delete;
    CCallsWiring& operator=(const CCallsWiring&) = delete;

private:
    class CEnvironment;
    class CZupRtp;
    struct CInstalled;
    std::unique_ptr<CInstalled> m_installed;
};

}  // namespace Talmo::App
