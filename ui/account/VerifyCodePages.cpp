#include "ui/account/VerifyCodePages.h"

#include <utility>

#include "platform/win/controls/ControlMessages.h"
#include "ui/account/ProfilePictures.h"
#include "ui/account/ProfileTexts.h"
#include "ui/shell/Helpers.h"

namespace ui::account {

using namespace platform::win;
using Tav::Ng::Synchronization::CFrameworkLock;
namespace V = Task::Verification;

namespace {

constexpr DWORD kCodeLabel = WS_CHILD | WS_VISIBLE;
constexpr int kCountdownStart = 20;
constexpr uint32_t kTickMs = 1000;

DialogTemplate CodePageTemplate(const std::string& caption) {
    DialogTemplate t;
    t.caption = caption;
    t.cx = 310;
    t.cy = 160;
    t.style = WS_CHILD | DS_CONTROL;
    return t;
}

// The code entry every page has, its status line at the top and the
// explanation above the entry.
void AddCodeEntry(DialogTemplate& t, int codeId, int statusId, int pictureId, int y) {
    t.items.push_back(DialogItem{"GDIIMAGECONTROL_CLASS", "", pictureId, 7, 3, 11, 10, WS_CHILD, 0});
    t.items.push_back(DialogItem{"Static", "", statusId, 21, 2, 282, 18, WS_CHILD, 0});
    t.items.push_back(DialogItem{"Button", "", IDC_STATIC, 7, y, 296, 28, WS_CHILD | WS_VISIBLE | BS_GROUPBOX, 0});
    t.items.push_back(DialogItem{"Static", "Please enter your 4 digit verification code:", IDC_STATIC, 14, y + 12, 180,
                                 9, kCodeLabel | SS_RIGHT, 0});
    t.items.push_back(DialogItem{"Edit", "", codeId, 200, y + 9, 60, 14,
                                 WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL, 0});
}

DialogTemplate SmsTemplate() {
    using P = CVerifyWizardPageVerificationSms;
    DialogTemplate t = CodePageTemplate("Verification: by text message, page 2 of 3");
    t.items.push_back(DialogItem{"Static",
                                 "Enter the verification code that you received on your mobile phone in the textbox "
                                 "below and proceed to the next step.",
                                 IDC_STATIC, 7, 22, 296, 18, kCodeLabel, 0});
    t.items.push_back(DialogItem{"Static", "Within", P::kWithinId, 7, 44, 27, 9, kCodeLabel, 0});
    t.items.push_back(DialogItem{"Static", "20 ", P::kCountId, 35, 44, 12, 9, kCodeLabel, 0});
    t.items.push_back(DialogItem{"Static", "second(s) you should receive the text message (SMS).", P::kSecondsId, 48,
                                 44, 255, 9, kCodeLabel, 0});
    t.items.push_back(DialogItem{"Static",
                                 "If you do not receive the text message (SMS) within a few minutes please "
                                 "choose \"Resend\".",
                                 P::kHintId, 7, 44, 296, 18, WS_CHILD, 0});
    t.items.push_back(DialogItem{"Static", "Please be patient and do not close this wizard. ", P::kPatientId, 7, 54,
                                 296, 9, kCodeLabel, 0});
    AddCodeEntry(t, P::kCodeId, P::kStatusId, P::kPictureId, 68);
    t.items.push_back(DialogItem{"Static",
                                 "Still no text message (SMS)? Please use the resend button to request another verify "
                                 "text message (SMS).",
                                 IDC_STATIC, 7, 104, 230, 18, kCodeLabel, 0});
    t.items.push_back(DialogItem{"Button", "Resend", P::kResendId, 247, 105, 56, 14,
                                 WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_DISABLED, 0});
    return t;
}

DialogTemplate NarratorTemplate() {
    using P = CVerifyWizardPageVerificationNarrator;
    DialogTemplate t = CodePageTemplate("Verification: by phone, page 2 of 3");
    t.items.push_back(DialogItem{"Static",
                                 "Please wait a moment for the computer to call you back (usually 10 - 30 seconds) "
                                 "and pick up the phone. You will hear a four digit code.",
                                 IDC_STATIC, 7, 22, 296, 18, kCodeLabel, 0});
    AddCodeEntry(t, P::kCodeId, P::kStatusId, P::kPictureId, 48);
    t.items.push_back(DialogItem{"Static",
                                 "Did something go wrong during the call? Please use the Redial button to request "
                                 "another verify phone call.",
                                 IDC_STATIC, 7, 84, 230, 18, kCodeLabel, 0});
    t.items.push_back(DialogItem{"Button", "Redial", P::kRedialId, 247, 85, 56, 14,
                                 WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_DISABLED, 0});
    return t;
}

DialogTemplate HaveCodeTemplate() {
    using P = CVerifyWizardPageVerificationHaveCode;
    DialogTemplate t = CodePageTemplate("Verification: by have code, page 2 of 3");
    t.items.push_back(DialogItem{"Static",
                                 "You already received a code, you can enter the 4 digit code below.\nPress NEXT to "
                                 "validate the code.",
                                 IDC_STATIC, 7, 22, 296, 18, kCodeLabel, 0});
    AddCodeEntry(t, P::kCodeId, P::kStatusId, P::kPictureId, 48);
    return t;
}

CVerifyWizardState& State() { return CVerifyWizardState::GetInstance(); }

}  // namespace

std::vector<DialogTemplate> VerifyCodePageTemplates() {
    return {SmsTemplate(), NarratorTemplate(), HaveCodeTemplate()};
}

// ---- the code entry

CVerifyCodePage::CVerifyCodePage(DialogTemplate dialogTemplate, int codeId, int statusId, int pictureId,
                                 UINT statusMessage)
    : CWizardPage(kMiddle, std::move(dialogTemplate)),
      m_codeId(codeId),
      m_statusId(statusId),
      m_pictureId(pictureId),
      m_statusMessage(statusMessage) {}

CVerifyCodePage::~CVerifyCodePage() {
    CFrameworkLock lock;
    CancelValidation();
}

bool CVerifyCodePage::HasPendingValidation() const {
    CFrameworkLock lock;
    return m_validation != nullptr;
}

void CVerifyCodePage::CancelValidation() {
    if (m_validation != nullptr) std::exchange(m_validation, nullptr)->Cancel();
}

void CVerifyCodePage::DoDataExchange(CDataExchange* dx) {
    CWizardPage::DoDataExchange(dx);
    DDX_Text(dx, m_codeId, m_code);
    DDX_Text(dx, m_statusId, m_statusText);
}

void CVerifyCodePage::OnCodeChanged() {
    // Only the code is read: a change made by writing the controls must not
    // read back the others before they are written.
    m_code = GetDlgItemText(m_hWnd, m_codeId);
    if (m_code.size() == 4) {
        CFrameworkLock lock;
        State().m_code = m_code;
    }
    State().SetWizardButtons(m_code.size() == 4 ? PSWIZB_BACK | PSWIZB_NEXT : PSWIZB_BACK);
}

void CVerifyCodePage::ResetCode() {
    {
        CFrameworkLock lock;
        State().m_code.clear();
    }
    m_code.clear();
}

void CVerifyCodePage::HideStatus() {
    ShowWindow(GetDlgItem(m_pictureId), SW_HIDE);
    ShowWindow(GetDlgItem(m_statusId), SW_HIDE);
}

bool CVerifyCodePage::OnCommand(WPARAM wParam, LPARAM lParam) {
    if (CommandId(wParam) == m_codeId && CommandCode(wParam) == EN_CHANGE) {
        OnCodeChanged();
        return true;
    }
    return CWizardPage::OnCommand(wParam, lParam);
}

int CVerifyCodePage::OnWizardNext() {
    bool started = false;
    {
        CFrameworkLock lock;
        CancelValidation();
        CVerifyWizardState& state = State();
        started = V::RequestValidation(state.m_userName, state.m_phoneNumber, state.m_code,
                                       static_cast<uint32_t>(state.m_productNumber), this, m_validation);
    }
    ShowStatus(started, ProfileText(started ? kTextValidating : kTextUnknownError));
    return -1;
}

void CVerifyCodePage::OnValidated() {
    CFrameworkLock lock;
    m_validation = nullptr;
    State().m_method = CVerifyWizardState::kVerified;
    if (State().m_sheet != nullptr) State().m_sheet->NextPage();
}

void CVerifyCodePage::OnValidationFailed(const std::string& text) {
    {
        CFrameworkLock lock;
        m_validation = nullptr;
    }
    ShowStatus(false, text);
}

void CVerifyCodePage::ShowStatus(bool success, const std::string& text) {
    if (!OnGuiThread()) {
        SendNotifyMessage(m_hWnd, m_statusMessage, success ? 1 : 0, MakePayload(std::make_unique<std::string>(text)));
        return;
    }
    ShowPicture(m_pictureId, success ? kPngTick : kPngCross);
    m_statusText = text;
    ShowWindow(GetDlgItem(m_statusId), SW_SHOW);
    UpdateData(false);
}

LRESULT CVerifyCodePage::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == m_statusMessage) {
        if (auto text = TakeMessagePayload<std::string>(lParam)) ShowStatus(wParam != 0, *text);
        return 0;
    }
    return CWizardPage::WindowProc(message, wParam, lParam);
}

// ---- pages that ask for the code

CVerifyRequestPage::~CVerifyRequestPage() {
    CFrameworkLock lock;
    StopAll();
}

bool CVerifyRequestPage::HasTimer() const {
    CFrameworkLock lock;
    return m_timer != nullptr;
}

bool CVerifyRequestPage::HasPendingRequest() const {
    CFrameworkLock lock;
    return m_request != nullptr;
}

void CVerifyRequestPage::StartTimer() { State().Timers().StartTimer(kTickMs, true, this, 0, m_timer); }

void CVerifyRequestPage::StopTimer() {
    if (m_timer != nullptr) State().Timers().StopTimer(std::exchange(m_timer, nullptr));
}

void CVerifyRequestPage::StopAll() {
    StopTimer();
    if (m_request != nullptr) std::exchange(m_request, nullptr)->Cancel();
    CancelValidation();
}

bool CVerifyRequestPage::OnKillActive() {
    CFrameworkLock lock;
    StopAll();
    return true;
}

// ---- text message

CVerifyWizardPageVerificationSms::CVerifyWizardPageVerificationSms()
    : CVerifyRequestPage(SmsTemplate(), kCodeId, kStatusId, kPictureId, kStatusMessage) {}

bool CVerifyWizardPageVerificationSms::OnSetActive() {
    {
        CFrameworkLock lock;
        if (State().m_method != CVerifyWizardState::kSms) return false;
    }
    StartSms();
    return CWizardPage::OnSetActive();
}

void CVerifyWizardPageVerificationSms::StartSms() {
    ResetCode();
    HideStatus();
    for (const int id : {kSecondsId, kPatientId, kCountId, kWithinId}) ShowWindow(GetDlgItem(id), SW_SHOW);
    ShowWindow(GetDlgItem(kHintId), SW_HIDE);
    EnableWindow(GetDlgItem(kResendId), 0);
    SetDlgItemText(m_hWnd, kCountId, std::to_string(kCountdownStart) + " ");
    bool started = false;
    std::string number;
    {
        CFrameworkLock lock;
        m_countdown = kCountdownStart;
        CVerifyWizardState& state = State();
        number = state.m_phoneNumber;
        started = V::RequestSms(state.m_userName, state.m_phoneNumber, static_cast<uint32_t>(state.m_productNumber),
                                this, m_request);
        if (started) StartTimer();
    }
    ShowStatus(started, started ? ui::shell::FormatTranslatedString(kTextSendingSms, number.c_str())
                                : ProfileText(kTextUnknownError));
}

void CVerifyWizardPageVerificationSms::OnTimer(Tav::Ng::TimersV2::TimerHandle handle, uintptr_t) {
    bool last = false;
    int32_t count = 0;
    {
        CFrameworkLock lock;
        if (handle != m_timer) return;
        if (m_countdown <= 1) {
            StopTimer();
            last = true;
        }
        count = --m_countdown;
    }
    ShowCountdown(last, std::to_string(count));
}

void CVerifyWizardPageVerificationSms::ShowCountdown(bool lastTick, const std::string& text) {
    if (!OnGuiThread()) {
        SendNotifyMessage(m_hWnd, kCountdownMessage, lastTick ? 1 : 0,
                          MakePayload(std::make_unique<std::string>(text)));
        return;
    }
    if (lastTick) {
        for (const int id : {kSecondsId, kPatientId, kCountId, kWithinId}) ShowWindow(GetDlgItem(id), SW_HIDE);
        ShowWindow(GetDlgItem(kHintId), SW_SHOW);
        EnableWindow(GetDlgItem(kResendId), 1);
    }
    SetDlgItemText(m_hWnd, kCountId, text);
}

void CVerifyWizardPageVerificationSms::OnSmsSent() {
    {
        CFrameworkLock lock;
        m_request = nullptr;
    }
    ShowStatus(true, ProfileText(kTextSmsSent));
}

void CVerifyWizardPageVerificationSms::OnSmsFailed(const std::string& text) {
    {
        CFrameworkLock lock;
        m_request = nullptr;
    }
    ShowStatus(false, text);
}

bool CVerifyWizardPageVerificationSms::OnCommand(WPARAM wParam, LPARAM lParam) {
    if (CommandId(wParam) == kResendId && CommandCode(wParam) == BN_CLICKED) {
        {
            CFrameworkLock lock;
            StopAll();
        }
        StartSms();
        return true;
    }
    return CVerifyRequestPage::OnCommand(wParam, lParam);
}

LRESULT CVerifyWizardPageVerificationSms::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == kCountdownMessage) {
        if (auto text = TakeMessagePayload<std::string>(lParam)) ShowCountdown(wParam != 0, *text);
        return 0;
    }
    return CVerifyRequestPage::WindowProc(message, wParam, lParam);
}

// ---- phone call

CVerifyWizardPageVerificationNarrator::CVerifyWizardPageVerificationNarrator()
    : CVerifyRequestPage(NarratorTemplate(), kCodeId, kStatusId, kPictureId, kStatusMessage) {}

bool CVerifyWizardPageVerificationNarrator::OnSetActive() {
    {
        CFrameworkLock lock;
        if (State().m_method != CVerifyWizardState::kNarrator) return false;
    }
    StartCall();
    return CWizardPage::OnSetActive();
}

void CVerifyWizardPageVerificationNarrator::StartCall() {
    ResetCode();
    HideStatus();
    EnableWindow(GetDlgItem(kRedialId), 0);
    bool started = false;
    std::string number;
    {
        CFrameworkLock lock;
        m_countdown = kCountdownStart;
        CVerifyWizardState& state = State();
        number = state.m_phoneNumber;
        started = V::RequestNarratorCall(state.m_userName, state.m_phoneNumber,
                                         static_cast<uint32_t>(state.m_productNumber), this, m_request);
        if (started) StartTimer();
    }
    ShowStatus(started, ui::shell::FormatTranslatedString(started ? kTextCalling : kTextCouldNotCall, number.c_str()));
}

void CVerifyWizardPageVerificationNarrator::OnTimer(Tav::Ng::TimersV2::TimerHandle handle, uintptr_t) {
    {
        CFrameworkLock lock;
        if (handle != m_timer) return;
        if (--m_countdown > 0) return;
        StopTimer();
    }
    EnableRedial();
}

void CVerifyWizardPageVerificationNarrator::EnableRedial() {
    if (!OnGuiThread()) {
        SendNotifyMessage(m_hWnd, kRedialMessage, 0, LPARAM{0});
        return;
    }
    EnableWindow(GetDlgItem(kRedialId), 1);
}

void CVerifyWizardPageVerificationNarrator::OnCallEnded() {
    {
        CFrameworkLock lock;
        m_request = nullptr;
    }
    ShowStatus(true, ProfileText(kTextCallEnded));
}

void CVerifyWizardPageVerificationNarrator::OnCallFailed(const std::string& text) {
    {
        CFrameworkLock lock;
        m_request = nullptr;
        StopTimer();
    }
    ShowStatus(false, text);
    EnableRedial();
}

bool CVerifyWizardPageVerificationNarrator::OnCommand(WPARAM wParam, LPARAM lParam) {
    if (CommandId(wParam) == kRedialId && CommandCode(wParam) == BN_CLICKED) {
        {
            CFrameworkLock lock;
            StopAll();
        }
        StartCall();
        return true;
    }
    return CVerifyRequestPage::OnCommand(wParam, lParam);
}

LRESULT CVerifyWizardPageVerificationNarrator::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == kRedialMessage) {
        EnableRedial();
        return 0;
    }
    return CVerifyRequestPage::WindowProc(message, wParam, lParam);
}

// ---- a code received earlier

CVerifyWizardPageVerificationHaveCode::CVerifyWizardPageVerificationHaveCode()
    : CVerifyCodePage(HaveCodeTemplate(), kCodeId, kStatusId, kPictureId, kStatusMessage) {}

bool CVerifyWizardPageVerificationHaveCode::OnSetActive() {
    {
        CFrameworkLock lock;
        if (State().m_method != CVerifyWizardState::kHaveCode) return false;
    }
    ResetCode();
    UpdateData(false);
    HideStatus();
    return CWizardPage::OnSetActive();
}

bool CVerifyWizardPageVerificationHaveCode::OnKillActive() {
    CFrameworkLock lock;
    CancelValidation();
    return true;
}

}  // namespace ui::account
