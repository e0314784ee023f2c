#pragma once
// The firewall exception of the program. Linux has no per-program firewall
// exception list (its firewalls filter by port and address, and a program
// of the user can't change them), so there is never a firewall to adjust:
// CFirewallControl::Init reports "not present", the questions give their
// "nothing to do" answers, and AddFirewallException only logs that the
// exception is not available. The system's firewall is never touched.
#include <string>

namespace ui::shell {

class CFirewallControl {
public:
    CFirewallControl() = default;
    ~CFirewallControl() { Uninit(); }
    CFirewallControl(const CFirewallControl&) = delete;
    CFirewallControl& operator=(const CFirewallControl&) = delete;

    // False with "CFirewallControl::Init - No firewall present".
    bool Init(std::string& errorText);
    void Uninit() { m_initialised = false; }
    bool IsInitialised() const { return m_initialised; }
    // Answers when not initialised: off, exceptions allowed, the program
    // enabled; adding fails.
    bool IsFirewallOn() const { return false; }
    bool AreExceptionsAllowed() const { return true; }
    bool AllowExceptions() { return true; }
    bool IsAppEnabled(const std::string& executablePath) const;
    bool AddApp(const std::string& executablePath, const std::string& displayName);

private:
    bool m_initialised = false;
};

// Makes sure the program may be reached through the firewall; here it logs
// "not available" and does nothing else. Returns the reason for the log.
std::string AddFirewallException();

}  // namespace ui::shell
