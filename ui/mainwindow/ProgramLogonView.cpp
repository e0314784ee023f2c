#include "ui/mainwindow/ProgramLogonView.h"

#include "framework/core/logtrace/LogTrace.h"
#include "kernel/session/Kernel.h"
#include "kernel/session/WebConfig.h"
#include "ui/mainwindow/QuennixDlg.h"
#include "ui/mainwindow/base/MainWindowIds.h"
#include "ui/mainwindow/pages/ChildDlgDirectCall.h"
#include "ui/mainwindow/pages/ChildDlgStart.h"

namespace ui::mainwindow {

namespace win = platform::win;
using Tav::Ng::LogTrace::CLogTraceFacade;

class CProgramLogonView::CHost final : public ILogonViewHost {
public:
    explicit CHost(CQuennixDlg& window) : m_window(window) {}

    bool HasSkinElement(const std::string& id) override {
        ui::skin::CSkinDialog::TSkinElement* record = nullptr;
        return m_window.FindSkinElement(id, &record) && record != nullptr && record->found;
    }
    void ShowSkinElement(const std::string& id, bool show) override {
        if (win::CWindow* control = m_window.GetSkinControl(id); control != nullptr && control->m_hWnd != nullptr)
            win::ShowWindow(control->m_hWnd, show ? win::SW_SHOW : win::SW_HIDE);
    }
    bool ShowsCredits() override { return CWebConfig::GetInstance().GetShowCredits(); }
    bool ShowsFreeDays() override { return CWebConfig::GetInstance().GetShowFreeDays(); }
    bool ShowsBuyButton() override { return CWebConfig::GetInstance().GetShowBuyButton(); }
    bool ShowsOnlineContacts(int32_t& interval) override {
        return CWebConfig::GetInstance().GetShowOnlineContacts(interval);
    }
    bool IsLoggedOn() override { return CKernel::GetInstance().IsLoggedOn(); }
    // The service answers with the contacts online now (a message of type 133).
    void RequestOnlineContacts() override {
        CVoipSignalingMessageV2 request;
        request.HeaderV2Present = true;
        request.HeaderV2.MessageType = 133;
        CKernel::GetInstance().SendSignalingMessage(request, 1, -1);
        CLogTraceFacade::GetInstance().Log("MainWindow - the online contacts are asked for");
    }
    void ShowStartPage() override { m_window.ShowPage(kPageStart); }
    void ReloadOwnNumbers() override { m_window.DirectCallPage().ReloadOwnNumbers(); }
    void ClearAccountNotice() override { m_window.StartPage().ShowAccountNotice({}, 0); }
    void HandConnectionSpeed() override { m_window.SettingsHost().SetConnectionSpeed(m_window.Settings().Speed); }
    void SetTimer(uint32_t id, uint32_t milliseconds) override { win::SetTimer(m_window.m_hWnd, id, milliseconds); }
    void KillTimer(uint32_t id) override { win::KillTimer(m_window.m_hWnd, id); }

private:
    CQuennixDlg& m_window;
};

CProgramLogonView::CProgramLogonView(CQuennixDlg& window) : m_host(std::make_unique<CHost>(window)), m_view(*m_host) {}

CProgramLogonView::~CProgramLogonView() = default;

}  // namespace ui::mainwindow
