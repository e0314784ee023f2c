#include "ui/mainwindow/CallResults.h"

#include <memory>

#include "calls/CallTypes.h"
#include "contacts/ContactTable.h"
#include "framework/core/logtrace/LogTrace.h"
#include "kernel/session/Kernel.h"
#include "kernel/session/WebConfig.h"
#include "platform/win/dialogs/MessageBox.h"
#include "settings/SettingsStore.h"
#include "ui/account/AccountPageDlg.h"
#include "ui/contacts/ContactDialogs.h"
#include "ui/mainwindow/CallUiTexts.h"
#include "ui/mainwindow/ContactDialogCommands.h"
#include "ui/mainwindow/CreditNotices.h"
#include "ui/mainwindow/MainWindowHost.h"
#include "ui/mainwindow/MainWindowMessages.h"
#include "ui/mainwindow/MainWindowNotify.h"
#include "ui/mainwindow/QuennixDlg.h"
#include "ui/mainwindow/VerificationPrompt.h"
#include "ui/mainwindow/WindowTimers.h"
#include "ui/shell/WindowHelpers.h"

namespace ui::mainwindow {

namespace win = platform::win;
using Tav::Ng::LogTrace::CLogTraceFacade;

namespace {

constexpr const char* kCallPrivateNumber = "private number";
constexpr int32_t kCallTypePstnOut = 2;
constexpr int32_t kCallTypePluginOut = 31;
constexpr int32_t kCallCauseNormal = 1;
// The start page's notice reasons of calls.
constexpr int32_t kCallReasonNotFree = 3;
constexpr int32_t kCallReasonBalance = 4;
constexpr int32_t kCallReasonFreeTime = 5;
constexpr int32_t kCallReasonTestTime = 6;
constexpr size_t kCallBannerPrefix = 6;

std::string CallTextWith(std::string pattern, const std::string& value) {
    if (const size_t at = pattern.find("%s"); at != std::string::npos) pattern.replace(at, 2, value);
    return pattern;
}

std::string FreeTimeLimitText() { return CallUiText(491); }

std::string TestTimeLimitText() { return CallUiText(503); }

}  // namespace

bool CCallResults::OnNotify(int32_t code, win::LPARAM lParam) {
    std::unique_ptr<std::string> text;
    if (code == msgFreeTimeLimitReached || code == msgTestTimeLimitReached || code == msgOtherPartyNotFound)
        text = win::TakeMessagePayload<std::string>(lParam);
    const auto id = static_cast<int32_t>(lParam);
    const std::string payload = text ? *text : std::string();
    switch (code) {
        case msgConnected:
            m_host.StartAutoAddContact(id);
            return false;
        case msgCallEnded:
            AfterCallEnded(id);
            return false;
        case msgOptAddContact:
            OfferNumber(id);
            break;
        case msgDestinationNotFree:
            m_host.ShowAccountNotice(CallUiText(490), kCallReasonNotFree);
            break;
        case msgBalanceTooLow:
            m_host.ShowAccountNotice(CallUiText(469), kCallReasonBalance);
            break;
        case msgFreeTimeLimitReached:
            m_host.ShowAccountNotice(CallTextWith(FreeTimeLimitText(), payload), kCallReasonFreeTime);
            break;
        case msgTestTimeLimitReached:
            m_host.ShowAccountNotice(CallTextWith(TestTimeLimitText(), payload), kCallReasonTestTime);
            break;
        case msgOtherPartyNotFound:
            OfferSearch(payload);
            break;
        case msgMaxFreeTrialCallsReached:
            MaxFreeTrialCalls();
            break;
        case msgUpdateBanner:
            RequestBanner(id);
            break;
        case msgSendNotifySms:
            NotifyBySms(id);
            break;
        case msgNoCreditsToStartCall:
        case msgNoCreditsToCompleteCall:
            m_host.PrepareAccountPageNotice({}, code);
            break;
        case msgOneMinuteLeft:
            m_host.PrepareAccountPageNotice(CallUiText(183), code);
            break;
        default:
            return false;
    }
    CLogTraceFacade::GetInstance().LogFormat("MainWindow - call notification %d", code);
    return true;
}

// A telephone number the user has no contact for may become one.
void CCallResults::OfferNumber(int32_t id) {
    std::string number, name, third;
    if (!m_host.GetNumberAndName(id, number, name, third)) return;
    if (!name.empty() || number.empty() || number == kCallPrivateNumber || m_host.IsContactNumber(number)) return;
    m_host.OfferAddContact(number);
}

void CCallResults::OfferSearch(const std::string& user) {
    if (m_host.Ask(CallUiText(546), "OtherPartyNotFound")) m_host.SearchForUser(user);
}

// A telephone call that lasted and ended normally invites the user to verify a number.
void CCallResults::AfterCallEnded(int32_t id) {
    if (!m_host.VerifiesAfterConnect()) return;
    std::string duration;
    int32_t cause = 0;
    const int32_t type = m_host.GetCallType(id);
    if (!m_host.GetDurationText(id, duration) || duration.empty()) return;
    if ((type != kCallTypePstnOut && type != kCallTypePluginOut) || !m_host.GetEndCause(id, cause) ||
        cause != kCallCauseNormal)
        return;
    m_host.PostVerificationPrompt(kVerifyAfterCall);
}

void CCallResults::RequestBanner(int32_t id) {
    if (!m_host.ChangesBannerOnCall()) return;
    std::string number, name, third;
    m_host.GetNumberAndName(id, number, name, third);
    if (!third.empty()) number = third;
    m_host.RequestBanner(number.substr(0, kCallBannerPrefix));
}

void CCallResults::NotifyBySms(int32_t id) {
    // A caller left a voicemail: the user is told, and by SMS when he asked for it.
    m_host.ScheduleVoicemailNotice();
    std::string numbers;
    if (!m_host.GetSmsNotifyNumbers(numbers) || numbers.empty()) return;
    m_host.SendSms(numbers, CallTextWith("%s left you a VoiceMail", m_host.GetDisplayName(id)));
}

void CCallResults::MaxFreeTrialCalls() {
    if (m_host.IsBonusEnabled()) {
        m_host.RequestFreeTrialBonus();
        return;
    }
    m_host.PrepareAccountPageNotice(CallUiText(566), msgMaxFreeTrialCallsReached);
}

// ---- In the program --------------------------------------------------------------------------

bool IsProgramContactNumber(IMainWindowHost& host, const std::string& number) {
    CContactTable* contacts = host.GetContactTable();
    std::string name;
    int32_t type = 0;
    bool ambiguous = false;
    return contacts != nullptr && contacts->ContactTable_FindContactByNumber(number, 0, name, type, ambiguous, false);
}

class CProgramCallResults::CHost final : public ICallResultsHost {
public:
    CHost(CQuennixDlg& window, IMainWindowHost& host) : m_window(window), m_host(host) {}

    bool GetNumberAndName(int32_t id, std::string& number, std::string& name, std::string& third) override {
        return CKernel::GetInstance().GetCallNumberAndName(id, number, name, &third);
    }
    std::string GetDisplayName(int32_t id) override { return CKernel::GetInstance().GetCallDisplayName(id); }
    int32_t GetCallType(int32_t id) override { return CKernel::GetInstance().GetCallType(id); }
    bool GetEndCause(int32_t id, int32_t& cause) override { return CKernel::GetInstance().GetCallEndCause(id, cause); }
    bool GetDurationText(int32_t id, std::string& text) override {
        return CKernel::GetInstance().GetCallDurationText(id, text);
    }
    bool IsContactNumber(const std::string& number) override { return IsProgramContactNumber(m_host, number); }
    void OfferAddContact(const std::string& number) override {
        if (ui::contacts::CContactDialogs* dialogs = m_window.GetContactDialogs())
            dialogs->ShowAddContactDialog(number, {}, 1);
    }
    bool Ask(const std::string& question, const char* rememberedAs) override {
        const int answer = ui::shell::AppMessageBoxRemembered(m_window.m_hWnd, question, "",
                                                              win::MB_YESNO | win::MB_ICONQUESTION, rememberedAs);
        CLogTraceFacade::GetInstance().LogFormat("MainWindow - asked (%s): %s", rememberedAs,
                                                 answer == win::IDYES ? "yes" : "no");
        return answer == win::IDYES;
    }
    void SearchForUser(const std::string& name) override {
        if (CContactDialogCommands* commands = m_window.GetContactDialogCommands()) commands->SearchForUser(name);
    }
    void ShowAccountNotice(const std::string& text, int32_t reason) override {
        if (CMainWindowNotify* notify = m_window.GetNotify()) notify->ShowStartPageNotice(text, reason);
    }
    // The account page's notice comes up at once, as the credit message.
    void PrepareAccountPageNotice(const std::string& text, int32_t code) override {
        CCreditMessage(m_window.m_hWnd).Show(text, code);
    }
    bool IsBonusEnabled() override { return CWebConfig::GetInstance().GetFlag(&CWebConfigSettings::m_bBonusEnabled); }
    void RequestFreeTrialBonus() override { ui::mainwindow::RequestFreeTrialBonus(); }
    void StartAutoAddContact(int32_t id) override {
        bool on = false;
        int32_t timeout = 0;
        CWebConfig::GetInstance().GetAutoAddPstnContacts(on, timeout);
        if (on) CKernel::GetInstance().StartAutoAddContactTimer(id, static_cast<uint32_t>(timeout > 0 ? timeout : 0));
    }
    bool ChangesBannerOnCall() override {
        return CWebConfig::GetInstance().GetFlag(&CWebConfigSettings::m_bChangeBannerOnCall);
    }
    void RequestBanner(const std::string& numberPrefix) override {
        if (CMainWindowNotify* notify = m_window.GetNotify()) notify->RequestBannerFor(numberPrefix);
    }
    bool GetSmsNotifyNumbers(std::string& numbers) override {
        const ::settings::CSettingsQuennix& voicemail = ::settings::CSettingsQuennix::GetInstance();
        if (!voicemail.GetNotifyBySms()) return false;
        numbers = voicemail.GetNotifyNumbers();
        return true;
    }
    void SendSms(const std::string& numbers, const std::string& text) override {
        m_window.SendSms(numbers, {}, {}, text);
    }
    void ScheduleVoicemailNotice() override {
        if (CMainWindowTimers* timers = m_window.GetWindowTimers()) timers->ArmVoicemailNotice();
    }
    bool VerifiesAfterConnect() override { return CWebConfig::GetInstance().GetVerificationAfterConnect(); }
    void PostVerificationPrompt(int reason) override {
        win::PostMessage(m_window.m_hWnd, kMsgVerificationPrompt, static_cast<win::WPARAM>(reason), 0);
    }

private:
    CQuennixDlg& m_window;
    IMainWindowHost& m_host;
};

CProgramCallResults::CProgramCallResults(CQuennixDlg& window, IMainWindowHost& host)
    : m_host(std::make_unique<CHost>(window, host)), m_results(*m_host) {}

CProgramCallResults::~CProgramCallResults() = default;

}  // namespace ui::mainwindow
