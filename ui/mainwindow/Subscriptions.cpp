#include "ui/mainwindow/Subscriptions.h"

#include <ctime>

#include "platform/win/WindowDisplay.h"
#include "ui/mainwindow/QuennixDlg.h"
#include "ui/mainwindow/StartPage.h"

namespace ui::mainwindow {

CSubscriptions::CSubscriptions(THost host) : m_host(std::move(host)) {}

void CSubscriptions::UpdateSubscriptions(const CVoipSignalingMessageV2* message) {
    if (message == nullptr) {
        m_host.stopTimer(kTimer);
        m_entries.clear();
        m_host.refreshStartPage();
        return;
    }
    if (!message->SubscriptionMutationV1Present) return;
    m_host.stopTimer(kTimer);
    const CVoipSignalingMessageV2::IESubscriptionMutationV1& change = message->SubscriptionMutationV1;
    // The remaining time in seconds travels in Value3; Flag says the subscription is active.
    const bool valid = change.Flag && change.Value3 > 0;
    if (valid)
        m_entries[change.Subscription] = TEntry{change, m_host.now() + change.Value3};
    else
        m_entries.erase(change.Subscription);
    PurgeExpiredSubscriptions();
}

void CSubscriptions::PurgeExpiredSubscriptions() {
    const int64_t now = m_host.now();
    std::erase_if(m_entries, [now](const auto& entry) { return entry.second.expiry < now; });
    if (!m_entries.empty()) m_host.startTimer(kTimer, kPurgeMs);
    m_host.refreshStartPage();
}

bool CSubscriptions::OnTimer(uint32_t id) {
    if (id != kTimer) return false;
    m_host.stopTimer(kTimer);
    PurgeExpiredSubscriptions();
    return true;
}

std::unique_ptr<CSubscriptions> MakeSubscriptions(CQuennixDlg& window) {
    CSubscriptions::THost host;
    host.now = [] { return static_cast<int64_t>(std::time(nullptr)); };
    host.startTimer = [&window](uint32_t id, uint32_t milliseconds) { window.SetTimer(id, milliseconds); };
    host.stopTimer = [&window](uint32_t id) { window.KillTimer(id); };
    host.refreshStartPage = [&window] { platform::win::InvalidateWindow(window.StartPage().m_hWnd); };
    return std::make_unique<CSubscriptions>(std::move(host));
}

}  // namespace ui::mainwindow
