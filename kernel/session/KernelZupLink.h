#pragma once
// The kernel on a Zup transport: starts, stops and cancels the transport and
// its connection-server session for the kernel's services, and hands their
// reports to the kernel. The program uses the process-wide transport; tests
// give one of their own.
#include <cstdint>
#include <string>

#include "zup/ConnectionServerSession.h"
#include "zup/Interfaces.h"

class CKernel;

namespace Zup {
class CZup;
}

class CKernelZupLink final : public Zup::IZup, public Zup::ConnectionServerSession::IConnectionServerSession {
public:
    CKernelZupLink(CKernel& kernel, Zup::CZup& zup) : m_kernel(kernel), m_zup(zup) {}
    CKernelZupLink(const CKernelZupLink&) = delete;
    CKernelZupLink& operator=(const CKernelZupLink&) = delete;

    // The transport with this link as its report receiver, on the framework
    // mutex (whose timer service must already run).
    bool Init(uint32_t major, uint32_t minor, uint32_t build, const std::string& product, Zup::IZupStorage* storage);
    // Ends the transport's threads; called without the framework lock.
    void Exit();

    void Start();
    void Stop();
    void Cancel();
    void SetEmergencyProxyAddress(const std::string& address, const std::string& product);
    // Opens the connection-server session with the kernel as its receiver.
    bool StartSession(std::string& error);
    void CancelSession();

    // ---- Reports of the transport ----------------------------------------------------
    void OnZupUp(int delayMs) override;
    void OnZupDown() override;
    void OnZupFailed(const std::string& reason) override;
    void OnZupProxyWantsToStop() override;
    void OnZupNewPreferredWan(int wan) override;
    void OnZupLog(const std::string& text) override;

    // ---- Reports of the connection-server session ---------------------------------------
    void OnConnectionServerMessage(uint32_t session, const uint8_t* data, uint32_t length) override;
    void OnConnectionServerSessionStopped(uint32_t code, uint32_t a, uint32_t b) override;
    void OnConnectionServerSessionFailed(uint32_t code, uint32_t a, uint32_t b) override;
    void OnConnectionServerStopRequest(uint32_t value) override;
    void OnConnectionServerTrace(const std::string& text) override;

private:
    CKernel& m_kernel;
    Zup::CZup& m_zup;
};
