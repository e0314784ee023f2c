#include "ui/account/wizard/TestCallDlg.h"

#include <sys/resource.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "calls/Call.h"
#include "calls/CallTypes.h"
#include "framework/core/logtrace/LogTrace.h"
#include "framework/core/sync/Synchronization.h"
#include "platform/win/WindowDisplay.h"
#include "platform/win/controls/ControlMessages.h"
#include "ui/account/AccountServices.h"
#include "ui/shell/Helpers.h"

namespace ui::account {

using namespace platform::win;
namespace gdi = platform::gdi;
using Tav::Ng::LogTrace::CLogTraceFacade;
using ui::shell::FormatTranslatedString;
using ui::shell::LoadTranslatedString;
using Lock = Tav::Ng::Synchronization::CFrameworkLock;

namespace {

enum : uint32_t {
    kNotLoggedOn = 211,
    kOutgoingInProgress = 406,
    kIncomingInProgress = 407,
    kOneSetupAtATime = 408,
    kConnecting = 426,
    kConnected = 430,
    kOnHold = 431,
    kRemoteHeld = 432,
    kCallEnded = 435,
    kStopTestCall = 758,
    kMakeTestCall = 879,
    kEndedByUser = 880,
    kUnableToStart = 881,
    kStarting = 882,
    kOtherCall = 883,
};

}  // namespace

// ------------------------------------------------------------------ priority

bool CProcessPriority::Raise() {
    if (m_raised) return true;
    errno = 0;
    const int current = ::getpriority(PRIO_PROCESS, 0);
    if (errno != 0) return false;
    if (current <= kHighNice) return true;
    if (::setpriority(PRIO_PROCESS, 0, kHighNice) != 0) {
        // Without the right to raise it the call runs at the normal priority.
        CLogTraceFacade::GetInstance().LogFormat("TestCall - the priority stays normal: %s", std::strerror(errno));
        return false;
    }
    m_normal = current;
    m_raised = true;
    return true;
}

void CProcessPriority::Restore() {
    if (!m_raised) return;
    m_raised = false;
    if (::setpriority(PRIO_PROCESS, 0, m_normal) != 0)
        CLogTraceFacade::GetInstance().LogFormat("TestCall - the priority was not restored: %s", std::strerror(errno));
}

// ------------------------------------------------------------------ page

DialogTemplate CTestCallDlg::Template() {
    DialogTemplate t = PageTemplate();
    t.items.push_back(DialogItem{"Static",
                                 "Make a free test call to hear yourself: what you say comes back a moment later.",
                                 IDC_STATIC, 8, 8, 264, 20, WS_CHILD | WS_VISIBLE, 0});
    t.items.push_back(DialogItem{"Button", "Make a free test call", kCallButtonId, 8, 34, 136, 16,
                                 WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0});
    t.items.push_back(DialogItem{"Static", "Call status:", IDC_STATIC, 8, 60, 136, 10, WS_CHILD | WS_VISIBLE, 0});
    // One line of the call's status (shown with the first one).
    t.items.push_back(DialogItem{"MyEditCtrl", "", kStatusId, 8, 72, 136, 14, WS_CHILD, 0});
    t.items.push_back(DialogItem{"Button", "OK", IDOK, 0, 0, 10, 10, WS_CHILD, 0});
    t.items.push_back(DialogItem{"Button", "Cancel", IDCANCEL, 0, 0, 10, 10, WS_CHILD, 0});
    return t;
}

CTestCallDlg::CTestCallDlg(IGettingStartedHost& host) : CAudioWizardPage(Template()), m_host(host) {
    RegisterGettingStartedStrings();
}

HWND CTestCallDlg::CreateItem(const DialogItem& item, const gdi::RECT& rect) {
    if (item.id != kStatusId) return CAudioWizardPage::CreateItem(item, rect);
    return m_statusBox.Create(rect, m_hWnd, item.id, item.style) ? m_statusBox.m_hWnd : nullptr;
}

CTestCallDlg::~CTestCallDlg() {
    EndCall();
    m_priority.Restore();
}

BOOL CTestCallDlg::OnInitDialog() {
    CAudioWizardPage::OnInitDialog();
    SetDlgItemText(m_hWnd, kCallButtonId, LoadTranslatedString(kMakeTestCall));
    return 1;
}

std::string CTestCallDlg::GetStatus() const { return m_hWnd != nullptr ? GetDlgItemText(m_hWnd, kStatusId) : ""; }

void CTestCallDlg::SetStatus(uint32_t stringId) {
    if (m_hWnd == nullptr) return;
    ShowWindow(GetDlgItem(kStatusId), SW_SHOW);
    SetDlgItemText(m_hWnd, kStatusId, LoadTranslatedString(stringId));
}

void CTestCallDlg::EnableButton(bool enable) {
    if (m_hWnd != nullptr) EnableWindow(GetDlgItem(kCallButtonId), enable ? 1 : 0);
}

void CTestCallDlg::EndCall() {
    if (m_callId >= 0 && m_host.Calls().IsCallActive(m_callId))
        m_host.Calls().EndCall(m_callId, LoadTranslatedString(kEndedByUser), 1);
    // The clean-up notification still names the call.
}

void CTestCallDlg::OnPageAbort() {
    EndCall();
    // Busy until the call's clean-up, so the wizard waits for it.
}

bool CTestCallDlg::CanLeavePage(bool) {
    EndCall();
    return true;
}

// A call listed already: none is started, the user is told why.
bool CTestCallDlg::RefusedByOtherCall() {
    std::vector<int32_t> ids;
    if (m_host.Calls().GetActiveCallIds(&ids) <= 0 || ids.empty()) return false;
    int32_t direction = 0;
    uint32_t text = kOtherCall;
    if (m_host.Calls().IsCallBeingSetUp(ids.front(), direction))
        text = direction == 1 ? kIncomingInProgress : direction == 2 ? kOutgoingInProgress : kOneSetupAtATime;
    AppMessageBox(m_hWnd, LoadTranslatedString(text), 0);
    return true;
}

// The kernel's calls take the framework lock themselves: it is not held
// here, where message boxes run their own loops.
bool CTestCallDlg::OnMakeTestCall() {
    ui::mainwindow::ICallHost& calls = m_host.Calls();
    if (!calls.IsLoggedOn()) {
        AppMessageBox(m_hWnd, LoadTranslatedString(kNotLoggedOn), 0);
        return false;
    }
    EnableButton(false);
    if (m_connected) {
        CanLeavePage(false);  // the button comes back with the clean-up
        return false;
    }
    SetStatus(kStarting);
    m_host.BeforeCall();
    if (RefusedByOtherCall()) {
        EnableButton(true);
        return false;
    }
    ui::mainwindow::TOutgoingCall call;
    call.kind = ui::mainwindow::TOutgoingCall::EKind::EchoTest;
    call.destination = kEchoUser;
    call.callerId = m_host.GetCallerId();
    // On the devices the wizard's audio pages chose (stored on the way here).
    const TWizardDevices devices = m_host.GetDevices();
    call.media.microphone = devices.microphone;
    call.media.speaker = devices.speaker;
    int32_t callId = -1;
    std::string error;
    if (!calls.StartOutgoing(call, m_hWnd, kCallNotify, callId, error)) {
        AppMessageBox(m_hWnd, FormatTranslatedString(kUnableToStart, error.c_str()), 0);
        SetStatus(kCallEnded);
        EnableButton(true);
        return false;
    }
    m_busy = true;
    m_callId = callId;
    CLogTraceFacade::GetInstance().LogFormat("TestCall - the test call started (call id %d)", callId);
    m_host.PlayCallStartSound();
    return true;
}

void CTestCallDlg::OnCleanup(int32_t id) {
    m_host.Calls().DeleteCall(id);
    m_priority.Restore();
    m_busy = false;
    m_connected = false;
    m_callId = -1;
    SetStatus(kCallEnded);
    if (m_hWnd != nullptr) SetDlgItemText(m_hWnd, kCallButtonId, LoadTranslatedString(kMakeTestCall));
    EnableButton(true);
    CLogTraceFacade::GetInstance().Log("TestCall - the test call ended");
}

void CTestCallDlg::OnConnected() {
    SetStatus(kConnected);
    m_connected = true;
    if (m_hWnd != nullptr) SetDlgItemText(m_hWnd, kCallButtonId, LoadTranslatedString(kStopTestCall));
    EnableButton(true);
    CLogTraceFacade::GetInstance().LogFormat("TestCall - the test call is connected (priority %s)",
                                             m_priority.IsRaised() ? "raised" : "normal");
}

void CTestCallDlg::OnCallNotify(int32_t code, LPARAM lParam) {
    Lock lock;
    // The payloads of the codes that carry one are freed unread.
    if (code == msgDisplayText || code == msgFreeTimeLimitReached || code == msgTestTimeLimitReached ||
        code == msgOtherPartyNotFound) {
        TakeMessagePayload<std::string>(lParam);
        return;
    }
    if (code == msgAppendToHistoryV2) {
        TakeMessagePayload<CCall>(lParam);  // the test call never enters the history
        return;
    }
    const auto id = static_cast<int32_t>(lParam);
    switch (code) {
        case msgAddCallToUI:
            m_priority.Raise();
            break;
        case msgRemoveCallFromUI:
            m_priority.Restore();
            break;
        case msgConnecting:
            SetStatus(kConnecting);
            break;
        case msgCallFailed:
            SetStatus(kCallEnded);
            EnableButton(true);
            break;
        case msgCleanup:
            OnCleanup(id);
            break;
        case msgConnected:
            OnConnected();
            break;
        case msgLocalHeld:
            SetStatus(kOnHold);
            break;
        case msgRemoteHeld:
            SetStatus(kRemoteHeld);
            break;
        default:
            break;
    }
}

bool CTestCallDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    if (CommandId(wParam) == kCallButtonId && CommandCode(wParam) == BN_CLICKED) {
        OnMakeTestCall();
        return true;
    }
    return CAudioWizardPage::OnCommand(wParam, lParam);
}

LRESULT CTestCallDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == kCallNotify) {
        OnCallNotify(static_cast<int32_t>(wParam), lParam);
        return 0;
    }
    return CAudioWizardPage::WindowProc(message, wParam, lParam);
}

}  // namespace ui::account
