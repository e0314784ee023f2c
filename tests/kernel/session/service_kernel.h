#pragma once
// A kernel logged on to a test service of its own over UDP on loopback,
// through the real call router: the key exchange, the logon and every
// answer of the service go the way they go in the program. The router's
// timers run on a fake clock that only the test moves, so it never gives
// the server up by itself; the service's answers reach the kernel on the
// router's receiving thread. The internet test and the web configuration
// are the real ones on local peers (ConnectionPeers).
#include <chrono>
#include <filesystem>
#include <memory>
#include <regex>
#include <string>
#include <thread>

#include "framework/core/sync/Synchronization.h"
#include "framework/core/timers/TimerClock.h"
#include "framework/core/timers/TimerService.h"
#include "p2p/CallRouter.h"
#include "tests/kernel/session/kernel_test_support.h"
#include "tests/support/Process.h"
#include "tests/tools/testservice/ServiceClient.h"
#include "zup/Zup.h"

namespace kernel_test {

class ServiceKernel {
public:
    ServiceKernel() = default;
    ~ServiceKernel() { Stop(); }
    ServiceKernel(const ServiceKernel&) = delete;
    ServiceKernel& operator=(const ServiceKernel&) = delete;

    // Starts the service (its output in `output`) and logs alice on; the
    // kernel's notifications go to `window` (may be null).
    bool Start(const std::filesystem::path& output, platform::win::HWND window) {
        m_output = output;
        // STUN on a port of its own: the router's timers stand still here, so
        // a lost request would never be asked again.
        if (!m_service.Start({TALMO_TESTSERVICE, "--own-stun-port"}, output)) return false;
        std::smatch udp, stun;
        const std::string first = testsupport::FirstLineOf(output, servicetest::kWait);
        if (!std::regex_search(first, udp, std::regex(R"("udp":(\d+))")) ||
            !std::regex_search(first, stun, std::regex(R"("stun":(\d+))")))
            return false;
        m_timers = std::make_unique<Tav::CTimerService>(Tav::Ng::Synchronization::CSynchronization::GetFrameworkMutex(),
                                                        m_clock);
        Zup::CZup::TOptions zupOptions;
        zupOptions.m_timers = m_timers.get();
        zupOptions.m_clock = &m_clock;
        m_zup = std::make_unique<Zup::CZup>(zupOptions);
        CCallRouter::TOptions options;
        options.m_timers = m_timers.get();
        options.m_zup = m_zup.get();
        options.m_stunPort = static_cast<uint16_t>(std::stoi(stun[1]));
        m_router = std::make_unique<CCallRouter>(options);
        m_peers = std::make_unique<ConnectionPeers>(m_zup.get());
        if (!m_peers->Ready()) return false;
        m_kernel = std::make_unique<CKernel>(m_router.get(), m_peers->Helpers());
        m_services.m_switches = {{"udp", ""}, {"server", "127.0.0.1"}, {"port", udp[1].str()}};
        m_kernel->SetServices(&m_services);
        m_kernel->SetRandomSource([] { return 1u; });
        int32_t reason = 0, code = 0;
        if (!m_kernel->Init(nullptr, window, WM_KERNEL_NOTIFY, WM_CALL_NOTIFY, WM_P2PSESSION_NOTIFY,
                            WM_CLICK2CALL_NOTIFY, reason, code))
            return false;
        m_started = true;
        return LogOn();
    }
    void Stop() {
        if (m_zup) m_zup->Exit();
        if (m_kernel && m_started) {
            m_kernel->ShutdownStep3(0, "test over");
            m_kernel->ShutdownStep4();
            m_kernel->ShutdownStep5();
            m_kernel->ShutdownStep6();
            m_kernel->ShutdownStep7();
        }
        m_started = false;
        m_kernel.reset();
        m_peers.reset();
        m_router.reset();
        m_zup.reset();
        if (m_timers) m_timers->Stop();
        m_timers.reset();
        m_service.Stop();
    }

    CKernel& Kernel() { return *m_kernel; }
    // One scenario command of the service (see its "silent" and others).
    bool Command(const std::string& line) { return m_service.Write(line + "\n"); }
    std::string Log() const { return testsupport::ReadFileText(m_output); }
    // Whether `fragment` appears in the service's output before the wait ends.
    bool WaitForLog(const std::string& fragment) const {
        const auto deadline = std::chrono::steady_clock::now() + servicetest::kWait;
        while (Log().find(fragment) == std::string::npos) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));  // another process, with a deadline
        }
        return true;
    }

private:
    // The internet test (answered by dnsmasq), the refused web
    // configuration, the router's NAT detection, key exchange and logon run
    // for real.
    bool LogOn() {
        m_kernel->Connect();
        const auto deadline = std::chrono::steady_clock::now() + servicetest::kWait;
        while (m_kernel->GetConnectionState() != csLOGGED_ON) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));  // the router's threads, with a deadline
        }
        return true;
    }

    testsupport::SpawnedProgram m_service;
    std::filesystem::path m_output;
    FakeServices m_services;
    Tav::Ng::CFakeTimerClock m_clock;
    std::unique_ptr<Tav::CTimerService> m_timers;
    std::unique_ptr<Zup::CZup> m_zup;
    std::unique_ptr<CCallRouter> m_router;
    std::unique_ptr<ConnectionPeers> m_peers;
    std::unique_ptr<CKernel> m_kernel;
    bool m_started = false;
};

}  // namespace kernel_test
