#include "calls/Click2CallHost.h"

#include "kernel/session/Kernel.h"
#include "p2p/CallRouter.h"

namespace calls {

bool CClick2CallProgramHost::IsLoggedOn() { return CKernel::GetInstance().IsLoggedOn(); }

bool CClick2CallProgramHost::AllocateCallId(CP2PReference* owner, int32_t& callId) {
    return CCallRouter::GetInstance().AllocateCallId(owner, callId);
}

bool CClick2CallProgramHost::SendToServer(CVoipSignalingMessageV2& message) {
    // Server route, route RT_SAR, no call.
    return CKernel::GetInstance().SendSignalingMessage(message, 1, -1);
}

bool CClick2CallProgramHost::GetPublicKeyText(std::string& text, size_t limit) {
    return CKernel::GetInstance().GetPublicKeyText(text, limit);
}

bool CClick2CallProgramHost::GetProductVersion(int32_t& major, int32_t& minor, int32_t& build) {
    return m_facts.m_productVersion && m_facts.m_productVersion(major, minor, build);
}

bool CClick2CallProgramHost::GetMacAddress(std::array<uint8_t, 6>& address) {
    return m_facts.m_macAddress && m_facts.m_macAddress(address);
}

bool CClick2CallProgramHost::IsPresentationRestricted() {
    return m_facts.m_presentationRestricted && m_facts.m_presentationRestricted();
}

bool CClick2CallProgramHost::IsAutoPhonebookEnabled() { return !m_facts.m_autoPhonebook || m_facts.m_autoPhonebook(); }

void CClick2CallProgramHost::CountUsage(int32_t counter) {
    if (m_facts.m_countUsage) m_facts.m_countUsage(counter);
}

CClick2CallProgramHost& GetClick2CallProgramHost() {
    static CClick2CallProgramHost host;
    return host;
}

}  // namespace calls
