#include "ui/account/RelogonDlg.h"

#include <cstdio>

#include "framework/core/logtrace/LogTrace.h"
#include "platform/win/controls/ControlMessages.h"
#include "ui/account/AccountServices.h"

namespace ui::account {

using namespace platform::win;

namespace {

constexpr const char* kNoTime = "--:--";
constexpr const char* kConnecting = "connecting...";

}  // namespace

DialogTemplate CRelogonDlg::Template() {
    DialogTemplate t;
    t.caption = "Reconnecting";
    t.cx = 186;
    t.cy = 90;
    t.style = WS_POPUP | WS_BORDER | DS_MODALFRAME;
    const DWORD label = WS_CHILD | WS_VISIBLE;
    t.items.push_back(DialogItem{"Static", "Number of attempts:", IDC_STATIC, 10, 10, 110, 10, label, 0});
    t.items.push_back(DialogItem{"Static", "", kAttemptsId, 120, 10, 56, 10, label | SS_RIGHT, 0});
    t.items.push_back(DialogItem{"Static", "Next login attempt:", IDC_STATIC, 10, 26, 110, 10, label, 0});
    t.items.push_back(DialogItem{"Static", "", kTimeLeftId, 120, 26, 56, 10, label | SS_RIGHT, 0});
    t.items.push_back(DialogItem{"Static", "", kStatusId, 10, 44, 166, 10, label | SS_CENTER, 0});
    t.items.push_back(DialogItem{"Button", "Retry now", kRetryId, 56, 66, 58, 14,
                                 WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 0});
    t.items.push_back(DialogItem{"Button", "Cancel", kCancelId, 118, 66, 58, 14,
                                 WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0});
    return t;
}

CRelogonDlg::CRelogonDlg(HWND parent) : CCaptionDialog(Template()), m_parent(parent) {}

CRelogonDlg::~CRelogonDlg() {
    if (m_hWnd != nullptr) DestroyWindow();
}

void CRelogonDlg::SetNextAttempt(uint32_t delayMs, int attempts) {
    m_nextAttempt = AccountClockSeconds() + delayMs / 1000;
    m_attemptCount = attempts;
    if (m_hWnd != nullptr) {
        SetTimer(kTimer, kTimerMs);
        m_counting = true;
        UpdateDisplay();
    }
}

BOOL CRelogonDlg::OnInitDialog() {
    CCaptionDialog::OnInitDialog();
    SetDefID(kRetryId);
    UpdateDisplay();
    SetTimer(kTimer, kTimerMs);
    m_counting = true;
    return 1;
}

void CRelogonDlg::DoDataExchange(CDataExchange* dx) {
    CCaptionDialog::DoDataExchange(dx);
    DDX_Text(dx, kTimeLeftId, m_timeLeft);
    DDX_Text(dx, kAttemptsId, m_attempts);
    DDX_Text(dx, kStatusId, m_status);
}

void CRelogonDlg::UpdateDisplay() {
    char text[32];
    std::snprintf(text, sizeof text, "%u", static_cast<unsigned>(m_attemptCount));
    m_attempts = text;
    const int64_t left = m_nextAttempt - AccountClockSeconds();
    if (left > 0) {
        std::snprintf(text, sizeof text, "%.2d:%02d", static_cast<int>((left / 60) % 60), static_cast<int>(left % 60));
        m_timeLeft = text;
        m_status.clear();
    } else {
        m_timeLeft = kNoTime;
        m_status = Translated(kConnecting);
    }
    if (m_hWnd != nullptr) UpdateData(false);
}

void CRelogonDlg::ShowConnecting() {
    m_timeLeft = kNoTime;
    m_status = Translated(kConnecting);
    UpdateData(false);
}

void CRelogonDlg::OnRetry() {
    Tav::Ng::LogTrace::CLogTraceFacade::GetInstance().Log("CRelogonDlg - retry now");
    KillTimer(kTimer);
    m_counting = false;
    ShowConnecting();
    AccountKernel().Connect();
}

void CRelogonDlg::OnGiveUp() {
    AccountKernel().Disconnect(0, "Close button in relogon dialog was pressed");
    Finish(1);
}

bool CRelogonDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    if (CommandCode(wParam) == BN_CLICKED) {
        if (CommandId(wParam) == kRetryId) {
            OnRetry();
            return true;
        }
        if (CommandId(wParam) == kCancelId) {
            OnGiveUp();
            return true;
        }
    }
    if (CommandId(wParam) == IDOK || CommandId(wParam) == IDCANCEL) return true;  // Enter and Escape do nothing
    return CCaptionDialog::OnCommand(wParam, lParam);
}

bool CRelogonDlg::PreTranslateMessage(MSG* msg) {
    if (msg->message == WM_KEYDOWN && (msg->wParam == VK_RETURN || msg->wParam == VK_ESCAPE)) return true;
    return CCaptionDialog::PreTranslateMessage(msg);
}

LRESULT CRelogonDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_TIMER && wParam == kTimer) {
        UpdateDisplay();
        return 0;
    }
    if (message == WM_CLOSE) return 0;  // the close box does nothing
    return CCaptionDialog::WindowProc(message, wParam, lParam);
}

}  // namespace ui::account
