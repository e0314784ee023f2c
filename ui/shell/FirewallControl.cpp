#include "ui/shell/FirewallControl.h"

#include "framework/core/logtrace/LogTrace.h"

namespace ui::shell {

bool CFirewallControl::Init(std::string& errorText) {
    m_initialised = false;
    errorText = "CFirewallControl::Init - No firewall present";
    return false;
}

bool CFirewallControl::IsAppEnabled(const std::string& /*executablePath*/) const { return true; }

bool CFirewallControl::AddApp(const std::string& /*executablePath*/, const std::string& /*displayName*/) {
    return false;
}

std::string AddFirewallException() {
    CFirewallControl control;
    std::string error;
    if (!control.Init(error)) {
        const std::string reason = "not available (" + error + ")";
        Tav::Ng::LogTrace::CLogTraceFacade::GetInstance().LogFormat("AddFirewallException - %s", reason.c_str());
        return reason;
    }
    return "done";
}

}  // namespace ui::shell
