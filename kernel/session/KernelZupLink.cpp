#include "kernel/session/KernelZupLink.h"

#include "framework/core/sync/Synchronization.h"
#include "kernel/session/Kernel.h"
#include "zup/Zup.h"

bool CKernelZupLink::Init(uint32_t major, uint32_t minor, uint32_t build, const std::string& product,
                          Zup::IZupStorage* storage) {
    return m_zup.Init(Tav::Ng::Synchronization::CSynchronization::GetFrameworkMutex(), major, minor, build, product,
                      this, storage);
}

void CKernelZupLink::Exit() { m_zup.Exit(); }

void CKernelZupLink::Start() { m_zup.Start(); }

void CKernelZupLink::Stop() { m_zup.Stop(); }

void CKernelZupLink::Cancel() { m_zup.Cancel(); }

void CKernelZupLink::SetEmergencyProxyAddress(const std::string& address, const std::string& product) {
    m_zup.SetEmergencyZupProxyAddress(address, product);
}

bool CKernelZupLink::StartSession(std::string& error) {
    return m_zup.GetConnectionServerSession().Start(nullptr, this, error);
}

void CKernelZupLink::CancelSession() { m_zup.GetConnectionServerSession().Cancel(); }

void CKernelZupLink::OnZupUp(int delayMs) { m_kernel.OnZupUp(delayMs); }

void CKernelZupLink::OnZupDown() { m_kernel.OnZupDown(); }

void CKernelZupLink::OnZupFailed(const std::string& reason) { m_kernel.OnZupFailed(reason); }

void CKernelZupLink::OnZupProxyWantsToStop() { m_kernel.OnZupProxyWantsToStop(); }

void CKernelZupLink::OnZupNewPreferredWan(int wan) { m_kernel.OnZupNewPreferredWan(wan); }

void CKernelZupLink::OnZupLog(const std::string& text) { m_kernel.OnZupLog(text); }

void CKernelZupLink::OnConnectionServerMessage(uint32_t session, const uint8_t* data, uint32_t length) {
    m_kernel.OnConnectionServerMessage(session, data, length);
}

void CKernelZupLink::OnConnectionServerSessionStopped(uint32_t code, uint32_t a, uint32_t b) {
    m_kernel.OnConnectionServerSessionStopped(code, a, b);
}

void CKernelZupLink::OnConnectionServerSessionFailed(uint32_t code, uint32_t a, uint32_t b) {
    m_kernel.OnConnectionServerSessionFailed(code, a, b);
}

void CKernelZupLink::OnConnectionServerStopRequest(uint32_t value) { m_kernel.OnConnectionServerStopRequest(value); }

void CKernelZupLink::OnConnectionServerTrace(const std::string& text) { m_kernel.OnConnectionServerTrace(text); }
