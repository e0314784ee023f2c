#include "ui/mainwindow/MainWindowCallList.h"

#include <algorithm>
#include <ctime>

#include "TalmoVersion.h"
#include "calls/Call.h"
#include "calls/Click2Call.h"
#include "framework/core/logtrace/LogTrace.h"
#include "kernel/session/Kernel.h"
#include "platform/text/MiniHtml.h"
#include "platform/win/dialogs/MessageBox.h"
#include "ui/chat/sms/SmsOutbox.h"
#include "ui/controls/TaskbarWnd.h"
#include "ui/mainwindow/MainWindowCalls.h"
#include "ui/mainwindow/MainWindowShell.h"
#include "ui/mainwindow/QuennixDlg.h"
#include "ui/mainwindow/VoipApiControl.h"
#include "ui/mainwindow/base/CallUiTexts.h"
#include "ui/mainwindow/base/MainWindowRouter.h"
#include "ui/mainwindow/calls/CallNotifications.h"
#include "ui/mainwindow/notices/LogonResult.h"
#include "ui/mainwindow/notices/VerificationPrompt.h"
#include "ui/mainwindow/pages/ChildDlgHistory.h"
#include "ui/mainwindow/pages/ChildDlgStart.h"
#include "ui/shell/RegistryHelpers.h"
#include "ui/shell/WindowHelpers.h"

namespace ui::mainwindow {

namespace win = platform::win;
using Tav::Ng::LogTrace::CLogTraceFacade;

namespace {

void SendAcknowledge(uint32_t messageId) {
    CVoipSignalingMessageV2 message;
    message.HeaderV2Present = true;
    message.HeaderV2.MessageType = CMainWindowCallList::kAcknowledgeType;
    message.QueuedMessageV2Present = true;
    message.QueuedMessageV2.MessageId = messageId;
    message.ResultV1Present = true;
    message.ResultV1.ResultCode = 1;
    CKernel::GetInstance().SendSignalingMessage(message, 1, -1);
}

}  // namespace

class CMainWindowCallList::CMessagesPort final : public IAccountMessagesHost {
public:
    explicit CMessagesPort(CQuennixDlg& window) : m_window(window) {}
    void ShowText(const std::string& text) override {
        if (CMainWindowShell* shell = m_window.GetShell()) shell->ShowMainWindow();
        ui::shell::AppMessageBox(m_window.m_hWnd, text, TALMO_PRODUCT_NAME, win::MB_OK);
    }
    void ShowVerificationPrompt() override { win::PostMessage(m_window.m_hWnd, kMsgVerificationPrompt, 3, 3); }
    void ShowAccountNotice(const std::string& text, int32_t action) override {
        m_window.StartPage().SetAccountAction(text, action);
    }
    void KeepAccountPageNotice(const std::string& text, int32_t action) override {
        CLogTraceFacade::GetInstance().LogFormat("MainWindow - account page notice %d: %s", action, text.c_str());
    }

private:
    CQuennixDlg& m_window;
};

CMainWindowCallList::CMainWindowCallList(CQuennixDlg& window)
    : m_window(window),
      m_entries(window.CallListPage(), *this),
      m_messagesPort(std::make_unique<CMessagesPort>(window)),
      m_messages(*m_messagesPort) {
    // Sent SMS are kept in the history, where their answers find them.
    ui::chat::CSmsOutbox::GetInstance().SetKeeper(
        [this](std::unique_ptr<CSmsRecord> sms) { m_entries.AddSentSms(std::move(sms)); });
}

CMainWindowCallList::~CMainWindowCallList() {
    ui::chat::CSmsOutbox::GetInstance().SetKeeper(nullptr);
    if (m_window.m_hWnd != nullptr) win::KillTimer(m_window.m_hWnd, kTimerMissedCallPopup);
    for (auto* popup : {m_messagePopup.get(), m_missedPopup.get()})
        if (popup != nullptr && popup->m_hWnd != nullptr) popup->DestroyWindow();
}

bool CMainWindowCallList::CopyCall(int32_t id, ::calls::CCallHistoryRecord& record) {
    CCall copy;
    if (!CKernel::GetInstance().CopyCallHistoryFields(id, copy)) return false;
    copy.GetHistoryRecord(record);
    return true;
}

std::unique_ptr<CClick2Call> CMainWindowCallList::CopyClick2Call(int32_t id) {
    auto copy = std::make_unique<CClick2Call>();
    if (!CKernel::GetInstance().CopyClick2Call(id, *copy)) copy.reset();
    return copy;
}

void CMainWindowCallList::ShowInvalidNumber() {
    const std::string text = CallUiText(366);
    ui::shell::AppMessageBox(m_window.m_hWnd, text, MainWindowText(kTextInvalidNumberCaption).c_str(), win::MB_OK);
}

void CMainWindowCallList::CloseMessagePopup() {
    if (m_messagePopup) m_messagePopup->Close();
}

bool CMainWindowCallList::MessagePopupVisible() { return m_messagePopup && m_messagePopup->IsVisible(); }

void CMainWindowCallList::Acknowledge(uint32_t messageId) { SendAcknowledge(messageId); }

void CMainWindowCallList::MissedWhileAway(const std::string& caller, const std::string& text) {
    ArmMissedCallPopup(caller, text);
}

int64_t CMainWindowCallList::Now() { return static_cast<int64_t>(std::time(nullptr)); }

std::string CMainWindowCallList::UserName() { return CKernel::GetInstance().GetAccountUserName(); }

void CMainWindowCallList::ReportSmsState(const std::string& word) {
    if (CVoipApiControl* api = m_window.GetVoipApi()) api->SendSmsResponse(word);
}

void CMainWindowCallList::OnKernelNotify(int32_t code, CKernelNotice& notice) {
    switch (code) {
        case msgPopupMessage:
            if (notice.text) m_messages.OnPopupMessage(*notice.text);
            break;
        case msgQueuedMessage:
            if (notice.message) m_entries.OnQueuedMessage(*notice.message);
            break;
        case msgSmsResponse:
            if (!notice.message) break;
            m_messages.OnSmsResponse(*notice.message);
            m_entries.OnSmsResponse(*notice.message);
            break;
        case msgBonusQueryResponse:
            if (notice.message) m_messages.OnBonusQueryResponse(*notice.message);
            break;
        case msgLOGGED_ON:
            // The page has just loaded the user's history.
            m_entries.OnListLoaded(CKernel::GetInstance().GetAccountUserName());
            break;
        case msgLOGGED_OFF:
        case msgLOGON_FAIL:
            m_entries.OnListEmptied();
            break;
        default:
            break;
    }
}

void CMainWindowCallList::Claim(CMainWindowRouter& router) {
    router.ClaimTimer(kTimerMissedCallPopup, "call list", [this](uint32_t) { OnMissedCallTimer(); });
}

void CMainWindowCallList::OnMissedCallTimer() {
    win::KillTimer(m_window.m_hWnd, kTimerMissedCallPopup);
    // Over a message or missed-call popup on the screen nothing is shown:
    // the stored count stays for later.
    if (PopupsVisible())
        CLogTraceFacade::GetInstance().Log("MainWindow - the missed calls wait: a popup is on the screen");
    else
        ShowMissedCalls();
    m_missedCaller.clear();
    m_missedText.clear();
}

// One missed call shows who called (and counts as told); more show how many.
void CMainWindowCallList::ShowMissedCalls() {
    const std::string user = CKernel::GetInstance().GetAccountUserName();
    const uint32_t count = CCallNotifyHandler::ReadMissedCalls(user);
    if (count == 1) {
        ui::shell::AppProfileWriteDword("CallHistory\\" + user, "Missed Calls", 0);
        ShowMissedCallPopup();
        return;
    }
    const TMissedCallsNotice notice = DescribeMissedCalls(static_cast<int32_t>(std::min<uint32_t>(count, 1u << 30)));
    if (!notice.show) return;
    if (m_missedPopup && m_missedPopup->m_hWnd != nullptr) m_missedPopup->DestroyWindow();
    m_missedPopup = std::make_unique<ui::controls::CTaskbarWnd>();
    if (!m_missedPopup->Create(m_window.m_hWnd)) {
        m_missedPopup.reset();
        return;
    }
    CLogTraceFacade::GetInstance().LogFormat("MainWindow - missed-call popup: %u calls", count);
    m_missedPopup->SetText(MessagePopupHtml(notice.title), MessagePopupHtml(notice.text));
}

bool CMainWindowCallList::PopupsVisible() {
    return (m_messagePopup && m_messagePopup->IsVisible()) || (m_missedPopup && m_missedPopup->IsVisible());
}

void CMainWindowCallList::ShowMessagePopup(const std::string& sender, const std::string& text) {
    if (!m_messagePopup) {
        m_messagePopup = std::make_unique<ui::controls::CTaskbarWnd>();
        m_messagePopup->SetOnBodyClick([this] { m_entries.OnMessagePopupClicked(); });
        if (!m_messagePopup->Create(m_window.m_hWnd)) {
            m_messagePopup.reset();
            return;
        }
    }
    m_messagePopup->SetText(MessagePopupHtml(sender), MessagePopupHtml(text));
    const win::RECT end = m_messagePopup->GetEndRect();
    CLogTraceFacade::GetInstance().LogFormat("MainWindow - message popup: %s at %d,%d %dx%d", sender.c_str(), end.left,
                                             end.top, end.right - end.left, end.bottom - end.top);
}

void CMainWindowCallList::ArmMissedCallPopup(const std::string& caller, const std::string& text) {
    const std::string user = CKernel::GetInstance().GetAccountUserName();
    ui::shell::AppProfileWriteDword("CallHistory\\" + user, "Missed Calls",
                                    CCallNotifyHandler::ReadMissedCalls(user) + 1);
    m_missedCaller = caller;
    m_missedText = text;
    win::SetTimer(m_window.m_hWnd, kTimerMissedCallPopup, kMissedCallPopupMs);
}

void CMainWindowCallList::ShowMissedCallPopup() {
    if (m_missedText.empty()) return;
    // Its call-back button calls the last caller.
    if (m_missedPopup && m_missedPopup->m_hWnd != nullptr) m_missedPopup->DestroyWindow();
    m_missedPopup = std::make_unique<ui::controls::CTaskbarWnd>();
    ui::controls::CTaskbarWnd::TButtonInfo button;
    button.command = 3;  // a telephone call to the button's number
    button.caption[0] = 'C';
    button.data = m_missedCaller;
    m_missedPopup->SetNotify(m_window.m_hWnd, kMsgTaskWindowButton);
    m_missedPopup->SetButtons(1, &button);
    if (!m_missedPopup->Create(m_window.m_hWnd)) {
        m_missedPopup.reset();
        return;
    }
    CLogTraceFacade::GetInstance().LogFormat("MainWindow - missed-call popup: %s", m_missedCaller.c_str());
    m_missedPopup->SetText(MessagePopupHtml(m_missedCaller), MessagePopupHtml(m_missedText));
}

}  // namespace ui::mainwindow
