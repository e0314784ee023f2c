#include "ui/mainwindow/Subscriptions.h"

#include <ctime>

#include "platform/win/WindowDisplay.h"
#include "ui/mainwindow/QuennixDlg.h"
#include "ui/mainwindow/base/MainWindowRouter.h"
#include "ui/mainwindow/pages/ChildDlgStart.h"

namespace ui::mainwindow {

void CSubscriptions::UpdateSubscriptions(const CVoipSignalingMessageV2* message) {
    if (message == nullptr) {
        m_host.StopTimer(kTimer);
        m_entries.clear();
        m_host.RefreshStartPage();
        return;
    }
    if (!message->SubscriptionMutationV1Present) return;
    m_host.StopTimer(kTimer);
    const CVoipSignalingMessageV2::IESubscriptionMutationV1& change = message->SubscriptionMutationV1;
    // The remaining time in seconds travels in Value3; Flag says the subscription is active.
    const bool valid = change.Flag && change.Value3 > 0;
    if (valid)
        m_entries[change.Subscription] = TEntry{change, m_host.Now() + change.Value3};
    else
        m_entries.erase(change.Subscription);
    PurgeExpiredSubscriptions();
}

void CSubscriptions::PurgeExpiredSubscriptions() {
    const int64_t now = m_host.Now();
    std::erase_if(m_entries, [now](const auto& entry) { return entry.second.expiry < now; });
    if (!m_entries.empty()) m_host.StartTimer(kTimer, kPurgeMs);
    m_host.RefreshStartPage();
}

void CSubscriptions::Claim(CMainWindowRouter& router) {
    router.ClaimTimer(kTimer, "subscriptions", [this](uint32_t) {
        m_host.StopTimer(kTimer);
        PurgeExpiredSubscriptions();
    });
}

namespace {

// The system clock, the window's timer and its start page.
class CWindowSubscriptionsHost : public ISubscriptionsHost {
public:
    explicit CWindowSubscriptionsHost(CQuennixDlg& window) : m_window(window) {}
    int64_t Now() override { return static_cast<int64_t>(std::time(nullptr)); }
    void StartTimer(uint32_t id, uint32_t milliseconds) override { m_window.SetTimer(id, milliseconds); }
    void StopTimer(uint32_t id) override { m_window.KillTimer(id); }
    void RefreshStartPage() override { platform::win::InvalidateWindow(m_window.StartPage().m_hWnd); }

private:
    CQuennixDlg& m_window;
};

class CWindowSubscriptions final : private CWindowSubscriptionsHost, public CSubscriptions {
public:
    explicit CWindowSubscriptions(CQuennixDlg& window)
        : CWindowSubscriptionsHost(window), CSubscriptions(static_cast<ISubscriptionsHost&>(*this)) {}
};

}  // namespace

std::unique_ptr<CSubscriptions> MakeSubscriptions(CQuennixDlg& window) {
    return std::make_unique<CWindowSubscriptions>(window);
}

}  // namespace ui::mainwindow
