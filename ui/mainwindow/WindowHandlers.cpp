#include "ui/mainwindow/WindowHandlers.h"

#include <memory>
#include <vector>

#include "framework/core/logtrace/LogTrace.h"
#include "platform/text/MiniHtml.h"
#include "platform/win/WindowDisplay.h"
#include "ui/contacts/ContactsPage.h"
#include "ui/controls/TaskbarWnd.h"
#include "ui/mainwindow/MainWindowCommands.h"
#include "ui/mainwindow/MainWindowIds.h"
#include "ui/mainwindow/QuennixDlg.h"
#include "ui/shell/Helpers.h"
#include "ui/skin/SkinXml.h"

namespace ui::mainwindow {

namespace win = platform::win;
using Tav::Ng::LogTrace::CLogTraceFacade;

namespace {

constexpr uint32_t kTextVoicemail = 315;
constexpr const char* kActiveCallsTab = "show.activecalls";

std::string VoicemailText() {
    if (ui::shell::LoadResourceString(kTextVoicemail).empty())
        ui::shell::SetResourceString(kTextVoicemail, "You have received a new voicemail message.");
    return ui::shell::LoadTranslatedString(kTextVoicemail);
}

}  // namespace

bool CWindowHandlers::OnKeyDown(int key) {
    if (key != win::VK_F1) return false;
    m_host.RunCommand(kCmdHelp);
    return true;
}

void CWindowHandlers::OnActivate(win::WPARAM state) {
    // The low word says how; the high word whether the window is minimised.
    if ((state & 0xFFFF) == win::WA_INACTIVE) m_host.EndContactEdit();
}

bool CWindowHandlers::OnTimer(uint32_t id) {
    if (id != kTimerVoicemail) return false;
    m_host.StopTimer(id);
    m_host.ShowNotice(VoicemailText());
    return true;
}

void CWindowHandlers::HideActiveCallsPage() {
    if (m_host.ActiveCallsTabHides()) m_host.HideActiveCallsTab();
    if (m_host.CurrentPage() == kPageActiveCalls) m_host.ShowPage(kPageStart);
}

void CWindowHandlers::ScheduleVoicemailNotice() { m_host.StartTimer(kTimerVoicemail, kVoicemailDelayMs); }

void CWindowHandlers::CloseProfileDialog() {
    if (m_closeProfile) m_closeProfile();
}

// ---- In the program ---------------------------------------------------------------------------

class CMainWindowHandlers::CHost final : public IWindowHandlersHost {
public:
    explicit CHost(CQuennixDlg& window) : m_window(window) {}

    void RunCommand(int id) override {
        win::SendMessage(m_window.m_hWnd, win::WM_COMMAND, static_cast<win::WPARAM>(id), 0);
    }
    void EndContactEdit() override { m_window.ContactsPage().List().EndEdit(true); }
    bool ActiveCallsTabHides() override {
        bool hides = false;
        return ui::skin::CSkinXml::GetInstance().GetBool("skin/view/button", kActiveCallsTab, "autohide", hides) &&
               hides;
    }
    void HideActiveCallsTab() override {
        if (win::CWindow* tab = m_window.GetSkinControl(kActiveCallsTab)) win::ShowWindow(tab->m_hWnd, win::SW_HIDE);
    }
    int CurrentPage() override { return m_window.GetCurrentPage(); }
    void ShowPage(int page) override { m_window.ShowPage(page); }
    void StartTimer(uint32_t id, uint32_t milliseconds) override { m_window.SetTimer(id, milliseconds); }
    void StopTimer(uint32_t id) override { m_window.KillTimer(id); }
    void ShowNotice(const std::string& text) override {
        CLogTraceFacade::GetInstance().LogFormat("MainWindow - notice: %s", text.c_str());
        std::erase_if(m_popups, [](const std::unique_ptr<ui::controls::CTaskbarWnd>& popup) {
            return popup->m_hWnd == nullptr || !win::IsWindowVisible(popup->m_hWnd);
        });
        auto popup = std::make_unique<ui::controls::CTaskbarWnd>();
        if (!popup->Create(nullptr)) return;
        popup->SetTitle(platform::text::EscapeMiniHtml(text));
        m_popups.push_back(std::move(popup));
    }

private:
    CQuennixDlg& m_window;
    std::vector<std::unique_ptr<ui::controls::CTaskbarWnd>> m_popups;
};

CMainWindowHandlers::CMainWindowHandlers(CQuennixDlg& window)
    : m_host(std::make_unique<CHost>(window)), m_handlers(*m_host) {}

CMainWindowHandlers::~CMainWindowHandlers() = default;

}  // namespace ui::mainwindow
