#include "ui/mainwindow/ProgramClick2CallResults.h"

#include <memory>

#include "kernel/session/Kernel.h"
#include "kernel/session/WebConfig.h"
#include "platform/win/dialogs/MessageBox.h"
#include "ui/account/AccountPageDlg.h"
#include "ui/contacts/ContactDialogs.h"
#include "ui/mainwindow/MainWindowNotify.h"
#include "ui/mainwindow/QuennixDlg.h"
#include "ui/mainwindow/calls/CallResults.h"
#include "ui/mainwindow/notices/CreditMessage.h"
#include "ui/mainwindow/pages/ChildDlgHistory.h"
#include "ui/shell/WindowHelpers.h"

namespace ui::mainwindow {

namespace win = platform::win;

class CProgramClick2CallResults::CHost final : public IClick2CallResultsHost {
public:
    CHost(CQuennixDlg& window, IMainWindowHost& host) : m_window(window), m_host(host) {}

    bool AddToHistory(int32_t id, int32_t& endCause) override {
        auto copy = std::make_unique<CClick2Call>();
        if (!CKernel::GetInstance().CopyClick2Call(id, *copy)) return false;
        endCause = copy->GetEndCause();
        m_window.CallListPage().AddClickToCallEntry(std::move(copy));
        return true;
    }
    void ShowInvalidNumber(const std::string& title, const std::string& text) override {
        ui::shell::AppMessageBox(m_window.m_hWnd, text, title.c_str(), win::MB_OK);
    }
    void GetNumbers(int32_t id, std::string& callback, std::string& destination) override {
        CKernel::GetInstance().GetClick2CallNumberAndName(id, callback, destination);
    }
    void StartAutoAddContact(int32_t id) override {
        bool on = false;
        int32_t timeout = 0;
        CWebConfig::GetInstance().GetAutoAddPstnContacts(on, timeout);
        if (on && timeout > 0) CKernel::GetInstance().StartAutoAddContactTimer(id, static_cast<uint32_t>(timeout));
    }
    bool IsContactNumber(const std::string& number) override { return IsProgramContactNumber(m_host, number); }
    void OfferAddContact(const std::string& number) override {
        if (ui::contacts::CContactDialogs* dialogs = m_window.GetContactDialogs())
            dialogs->ShowAddContactDialog(number, {}, 1);
    }
    void ShowAccountNotice(const std::string& text, int32_t reason) override {
        if (CMainWindowNotify* notify = m_window.GetNotify()) notify->ShowStartPageNotice(text, reason);
    }
    bool IsBonusEnabled() override { return CWebConfig::GetInstance().GetFlag(&CWebConfigSettings::m_bBonusEnabled); }
    void RequestFreeTrialBonus() override { ui::mainwindow::RequestFreeTrialBonus(); }
    bool VerifiesAfterConnect() override { return CWebConfig::GetInstance().GetVerificationAfterConnect(); }
    bool EndedNormallyAfterTalk(int32_t id) override {
        std::string duration;
        int32_t cause = 0;
        CKernel& kernel = CKernel::GetInstance();
        return kernel.GetCallDurationText(id, duration) && !duration.empty() &&
               kernel.GetClick2CallEndCause(id, cause) && cause == kClick2CallNormalEnd;
    }
    void PostVerificationPrompt(int reason) override {
        win::PostMessage(m_window.m_hWnd, kMsgVerificationPrompt, static_cast<win::WPARAM>(reason), 0);
    }
    void PrepareAccountPageNotice(const std::string& text, int32_t code) override {
        ui::account::CAccountPageDlg::GetInstance().SetClick2CallContent(m_window.m_hWnd, text, code);
    }

private:
    CQuennixDlg& m_window;
    IMainWindowHost& m_host;
};

CProgramClick2CallResults::CProgramClick2CallResults(CQuennixDlg& window, IMainWindowHost& host)
    : m_host(std::make_unique<CHost>(window, host)), m_results(*m_host) {}

CProgramClick2CallResults::~CProgramClick2CallResults() = default;

}  // namespace ui::mainwindow
