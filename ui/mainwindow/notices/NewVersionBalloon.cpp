#include "ui/mainwindow/notices/NewVersionBalloon.h"

#include "TalmoVersion.h"
#include "framework/core/logtrace/LogTrace.h"
#include "platform/text/Format.h"
#include "protocol/crypto/ProductInfo.h"
#include "ui/controls/BalloonHelp.h"
#include "ui/mainwindow/base/MainWindowRouter.h"
#include "ui/shell/CommandLine.h"
#include "ui/shell/TrayIconPosition.h"

namespace ui::mainwindow {

namespace win = platform::win;
using Tav::Ng::LogTrace::CLogTraceFacade;

CNewVersionBalloon::CNewVersionBalloon(win::HWND window, INewVersionBalloonOwner& owner)
    : m_window(window), m_owner(owner) {}

CNewVersionBalloon::~CNewVersionBalloon() {
    if (win::HWND balloon = GetBalloon()) win::DestroyWindow(balloon);
}

win::HWND CNewVersionBalloon::GetBalloon() const {
    return m_balloon != nullptr && win::IsWindow(m_balloon) ? m_balloon : nullptr;
}

bool CNewVersionBalloon::Show() {
    if (ui::shell::HasCommandLineSwitch("noballoon")) return false;
    ui::shell::CTrayIconPosition position;
    position.Initialize(m_window, kTrayIconId);
    win::POINT at{};
    if (position.GetTrayIconPosition(at) != 1) return false;
    if (win::HWND balloon = GetBalloon(); balloon != nullptr && win::IsWindowVisible(balloon)) return false;
    const std::string title = "New version available";
    const std::string text = platform::text::Format(
        "A new version of %s is available. Click here to get it through LiveUpdate, or read what is new in the <a "
        "href=\"%s/changelog\">change log</a>.<br>Right click to ignore this message.",
        TALMO_PRODUCT_NAME, GetWebsiteUrl().c_str());
    using ui::controls::CBalloonHelp;
    m_balloon = CBalloonHelp::LaunchBalloon(
        title, text, platform::gdi::POINT{at.x, at.y}, "info",
        CBalloonHelp::kCloseOnLButtonUp | CBalloonHelp::kCloseOnRButtonUp | CBalloonHelp::kShowTopMost, m_window,
        std::string(), kLifetimeMs, kMsgBalloonClick);
    CLogTraceFacade::GetInstance().LogFormat("MainWindow - new-version balloon %s at %d,%d",
                                             m_balloon != nullptr ? "shown" : "not shown", at.x, at.y);
    return m_balloon != nullptr;
}

void CNewVersionBalloon::OnClick(win::WPARAM mouseMessage) {
    if (mouseMessage != win::WM_LBUTTONUP) return;
    m_owner.BringMainWindowForward();
    if (m_owner.CallsInProgress()) {
        m_owner.TellUser(
            "Calls are in progress, please perform a manual LiveUpdate after you have finished your calls.");
        return;
    }
    m_owner.StartLiveUpdate();
}

bool CNewVersionBalloon::OnDisplayChange() {
    const win::HWND balloon = GetBalloon();
    if (balloon == nullptr || !win::IsWindowVisible(balloon)) return false;
    win::SendMessage(balloon, win::WM_CLOSE, 0, 0);
    win::SetTimer(m_window, kTimerBalloonAgain, kBalloonAgainDelayMs);
    CLogTraceFacade::GetInstance().Log("MainWindow - the screen changed: the new-version balloon comes back later");
    return true;
}

void CNewVersionBalloon::Claim(CMainWindowRouter& router) {
    router.ClaimTimer(kTimerBalloonAgain, "new-version balloon", [this](uint32_t) { OnShowAgain(); });
}

void CNewVersionBalloon::OnShowAgain() {
    win::KillTimer(m_window, kTimerBalloonAgain);
    win::SendMessage(m_window, kMsgShowNewVersionBalloon, 0, 0);
}

}  // namespace ui::mainwindow
