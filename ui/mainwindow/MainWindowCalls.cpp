#include "ui/mainwindow/MainWindowCalls.h"

#include <cstdio>

#include "calls/Call.h"
#include "calls/CallTypes.h"
#include "framework/core/logtrace/LogTrace.h"
#include "framework/core/sync/Synchronization.h"
#include "kernel/session/Kernel.h"
#include "kernel/session/WebConfig.h"
#include "platform/win/WindowDisplay.h"
#include "settings/SettingsStore.h"
#include "ui/contacts/ContactDialogs.h"
#include "ui/controls/TaskbarWnd.h"
#include "ui/mainwindow/MainWindowCallList.h"
#include "ui/mainwindow/MainWindowDevices.h"
#include "ui/mainwindow/MainWindowHost.h"
#include "ui/mainwindow/MainWindowNotify.h"
#include "ui/mainwindow/MainWindowShell.h"
#include "ui/mainwindow/ProgramCallResults.h"
#include "ui/mainwindow/ProgramClick2CallResults.h"
#include "ui/mainwindow/QuennixDlg.h"
#include "ui/mainwindow/base/MainWindowIds.h"
#include "ui/mainwindow/base/MainWindowRouter.h"
#include "ui/mainwindow/calls/NumberEntry.h"
#include "ui/mainwindow/calls/WanTestOwner.h"
#include "ui/mainwindow/frame/WindowHandlers.h"
#include "ui/mainwindow/pages/ChildDlgActiveCalls.h"
#include "ui/mainwindow/pages/ChildDlgDirectCall.h"
#include "ui/shell/RegistryHelpers.h"
#include "ui/shell/WindowHelpers.h"

namespace ui::mainwindow {

namespace win = platform::win;
using Tav::Ng::LogTrace::CLogTraceFacade;

CMainWindowCalls::CMainWindowCalls(CQuennixDlg& window, IMainWindowHost& host, ICallHost& calls,
                                   CChildDlgActiveCalls& page)
    : m_window(window), m_host(host), m_calls(calls), m_page(page) {
    const win::HWND owner = window.m_hWnd;
    m_sounds = std::make_unique<CCallSounds>(calls, static_cast<ICallSoundsOutput&>(*this));
    m_starter = std::make_unique<CCallStarter>(calls, static_cast<ICallStarterWindow&>(*this));
    m_notify = std::make_unique<CCallNotifyHandler>(calls, *m_sounds, static_cast<ICallNotifyWindow&>(*this));

    m_incoming = std::make_unique<CIncomingCalls>(calls, static_cast<ICallSetupSource&>(*this),
                                                  static_cast<IIncomingCallsWindow&>(*this));
    m_click2CallResults = std::make_unique<CProgramClick2CallResults>(window, host);
    m_callResults = std::make_unique<CProgramCallResults>(window, host);
    if (IWanTestOwnerHost* wan = host.GetWanTestHost()) m_wanTest = std::make_unique<CWanTestOwner>(*wan);
    win::SetTimer(owner, CCallButtons::kUpdateTimer, CCallButtons::kUpdatePeriodMs);
    UpdateCallButtons();
}

CMainWindowCalls::~CMainWindowCalls() {
    for (auto& entry : m_incomingPopups)
        if (entry.second->m_hWnd != nullptr) entry.second->DestroyWindow();
    if (m_directCall != nullptr && m_directCall->m_hWnd != nullptr)
        m_calls.WatchConnection(m_directCall->m_hWnd, CChildDlgDirectCall::kMsgConnectionState, false);
    if (m_missedPopup && m_missedPopup->m_hWnd != nullptr) m_missedPopup->DestroyWindow();
    if (m_window.m_hWnd != nullptr) win::KillTimer(m_window.m_hWnd, CCallButtons::kUpdateTimer);
}

void CMainWindowCalls::Claim(CMainWindowRouter& router) {
    router.ClaimMessage(CCallSounds::kMsgCallStartSoundEnded, "calls", [this](win::WPARAM, win::LPARAM) {
        m_sounds->OnCallStartSoundEnded();
        return win::LRESULT{0};
    });
    for (const win::UINT message : {WM_CALL_NOTIFY, kMsgClick2CallNotify, kMsgTaskWindowButton, kMsgInboundCall})
        router.ClaimMessage(message, "calls", [this, message](win::WPARAM wParam, win::LPARAM lParam) {
            OnMessage(message, wParam, lParam);
            return win::LRESULT{0};
        });
    router.ClaimCommand(kIdOffHook, "calls", [this](int) { OnCallButton(); });
    router.ClaimCommand(kIdDirectCall, "calls", [this](int) { OnDirectCallButton(); });
    router.ClaimCommand(kIdOnHook, "calls", [this](int) { OnHangUpButton(); });
    for (const uint32_t timer : {CCallButtons::kUpdateTimer, CCallSounds::kReminderTimer})
        router.ClaimTimer(timer, "calls", [this](uint32_t id) { OnTimer(id); });
}

bool CMainWindowCalls::OnMessage(win::UINT message, win::WPARAM wParam, win::LPARAM lParam) {
    switch (message) {
        case WM_CALL_NOTIFY:
            if (!m_callResults->Results().OnNotify(static_cast<int32_t>(wParam), lParam))
                m_notify->OnCallNotify(static_cast<int32_t>(wParam), lParam);
            if (wParam == msgConnected || wParam == msgCallEnded || wParam == msgCleanup)
                m_starter->Conference().OnCallNotify(static_cast<int32_t>(wParam), static_cast<int32_t>(lParam));
            if (wParam == msgCallEnded && m_wanTest && m_calls.GetActiveCallIds(nullptr) == 0)
                m_wanTest->OnLastCallEnded();
            UpdateCallButtons();
            return true;
        case kMsgClick2CallNotify:
            if (!m_click2CallResults->Results().OnNotify(static_cast<int32_t>(wParam), lParam))
                m_notify->OnClick2CallNotify(static_cast<int32_t>(wParam), lParam);
            UpdateCallButtons();
            return true;
        case kMsgTaskWindowButton: {
            const auto* button = reinterpret_cast<const ui::controls::CTaskbarWnd::TButtonInfo*>(lParam);
            if (button != nullptr) m_starter->OnTaskWindowButton(button->command, button->callId, button->data);
            return true;
        }
        case kMsgInboundCall:
            if (auto setup = win::TakeMessagePayload<CVoipSignalingMessageV2>(lParam))
                m_incoming->OnInboundCall(*setup);
            return true;
        default:
            return false;
    }
}

bool CMainWindowCalls::OnTimer(uint32_t id) {
    if (id == CCallButtons::kUpdateTimer) {
        UpdateCallButtons();
        return true;
    }
    if (id == CCallSounds::kReminderTimer) {
        m_sounds->OnReminderTimer();
        return true;
    }
    return false;
}

bool CMainWindowCalls::TakeCallPress() {
    if (m_buttons.IsPaused()) {
        CLogTraceFacade::GetInstance().Log("MainWindow - call button: a second press within 2 s is dropped");
        return false;
    }
    m_buttons.OnCallPressed();
    UpdateCallButtons();
    return true;
}

CMainWindowCalls::TCallPress CMainWindowCalls::CallPress() {
    // Enter right after typing presses Call before the buttons' next update.
    UpdateCallButtons();
    TCallPress press;
    const win::HWND button = win::GetDlgItem(m_window.m_hWnd, kIdOffHook);
    if (button != nullptr && !win::IsWindowEnabled(button)) return press;
    // A ringing incoming call is answered; otherwise the dial text is called.
    press.ringing = m_page.FindRingingInboundCall();
    if (press.ringing == -1) press.number = m_window.GetDialText();
    return press;
}

void CMainWindowCalls::OnCallButton() {
    const TCallPress press = CallPress();
    if (press.ringing != -1) {
        m_starter->AnswerCall(press.ringing);
        CLogTraceFacade::GetInstance().LogFormat("MainWindow - answered call %d", press.ringing);
        return;
    }
    if (!TakeCallPress() || press.number.empty()) return;
    CCallRequest request;
    request.Destination = press.number;
    CLogTraceFacade::GetInstance().LogFormat("MainWindow - call button: %s", request.Destination.c_str());
    m_starter->StartCall(request);
}

void CMainWindowCalls::OnDirectCallButton() {
    if (!TakeCallPress()) return;
    CCallRequest request;
    request.Destination = m_window.GetDialText();
    request.Click2Call = true;
    CLogTraceFacade::GetInstance().LogFormat("MainWindow - direct-call button: %s", request.Destination.c_str());
    m_starter->StartCall(request);
}

void CMainWindowCalls::OnHangUpButton() {
    CLogTraceFacade::GetInstance().Log("MainWindow - hang-up button");
    m_starter->EndCalls("Onhook button pressed", 1);
}

void CMainWindowCalls::PressDialPadKey(char key) { m_sounds->PlayKeyTone(key); }

void CMainWindowCalls::UpdateCallButtons() {
    const TCallButtonStates states =
        m_buttons.Compute(m_calls, m_notify->GetListedCalls(), SelectedCalls(), !m_window.GetDialText().empty());
    for (const int id : {kIdOffHook, kIdDirectCall})
        if (win::HWND call = win::GetDlgItem(m_window.m_hWnd, id))
            if ((win::IsWindowEnabled(call) != 0) != states.call) {
                win::EnableWindow(call, states.call);
                if (id == kIdOffHook)
                    CLogTraceFacade::GetInstance().Log(states.call ? "MainWindow - the call button is enabled"
                                                                   : "MainWindow - the call button is disabled");
            }
    if (win::HWND hangUp = win::GetDlgItem(m_window.m_hWnd, kIdOnHook))
        if ((win::IsWindowEnabled(hangUp) != 0) != states.hangUp) win::EnableWindow(hangUp, states.hangUp);
}

void CMainWindowCalls::ShowIncomingPopup(int32_t callId, const std::string& text) {
    CloseIncomingPopup(callId);
    ui::controls::CTaskbarWnd::TButtonInfo buttons[2];
    buttons[0].command = 0;
    std::snprintf(buttons[0].caption, sizeof buttons[0].caption, "A");
    buttons[0].callId = callId;
    buttons[1].command = 1;
    std::snprintf(buttons[1].caption, sizeof buttons[1].caption, "H");
    buttons[1].callId = callId;
    auto popup = std::make_unique<ui::controls::CTaskbarWnd>();
    popup->SetNotify(m_window.m_hWnd, kMsgTaskWindowButton);
    popup->SetButtons(2, buttons);
    if (!popup->Create(m_window.m_hWnd)) return;
    popup->SetText(text, "");
    // Where the answer button stands once the popup has slid in.
    win::RECT window{}, answer{};
    win::GetWindowRect(popup->m_hWnd, &window);
    win::GetWindowRect(popup->GetButtonWindow(0), &answer);
    const win::RECT& end = popup->GetEndRect();
    CLogTraceFacade::GetInstance().LogFormat(
        "MainWindow - incoming-call popup for call %d at %d,%d %dx%d, answer button at %d,%d", callId, end.left,
        end.top, end.right - end.left, end.bottom - end.top, end.left + (answer.left - window.left) + 15,
        end.top + (answer.top - window.top) + 15);
    m_incomingPopups[callId] = std::move(popup);
}

void CMainWindowCalls::CloseIncomingPopup(int32_t callId) {
    const auto found = m_incomingPopups.find(callId);
    if (found == m_incomingPopups.end()) return;
    found->second->Close();
    if (found->second->m_hWnd != nullptr) found->second->DestroyWindow();
    m_incomingPopups.erase(found);
}

void CMainWindowCalls::ConnectDirectCallPage(CChildDlgDirectCall& page) {
    m_calls.WatchConnection(page.m_hWnd, CChildDlgDirectCall::kMsgConnectionState, true);
    m_directCall = &page;
}

bool CMainWindowCalls::ShowMissedCalls(const std::string& title, const std::string& text) {
    if (!m_missedPopup) {
        m_missedPopup = std::make_unique<ui::controls::CTaskbarWnd>();
        if (!m_missedPopup->Create(m_window.m_hWnd)) return false;
    }
    m_missedPopup->SetText(title, text);
    return true;
}

std::string CMainWindowCalls::ProfileSection(const char* root) const {
    return std::string(root) + m_calls.GetLoggedOnUserName();
}

std::string CMainWindowCalls::CallbackNumber() {
    return ui::shell::AppProfileReadString(ProfileSection("Click2Call\\"), "Cli", "");
}

void CMainWindowCalls::StoreCallbackNumber(const std::string& number) {
    ui::shell::AppProfileWriteString(ProfileSection("Click2Call\\"), "Cli", number);
}

// ---- What the call starter and the notification handler ask of the window ----

int CMainWindowCalls::AskAboutCall(const std::string& text, uint32_t style) {
    return ui::shell::AppMessageBox(m_window.m_hWnd, text, nullptr, style);
}

win::HWND CMainWindowCalls::CallOwner() { return m_window.m_hWnd; }

void CMainWindowCalls::ReportCallError(const std::string& text, uint32_t icon, bool) {
    CLogTraceFacade::GetInstance().LogFormat("MainWindow - call refused: %s", text.c_str());
    ui::shell::AppMessageBox(m_window.m_hWnd, text, nullptr, icon);
}

void CMainWindowCalls::ShowPage(int page) { m_window.ShowPage(page); }

bool CMainWindowCalls::IsShiftDown() { return (win::GetKeyState(win::VK_SHIFT) & 0x8000) != 0; }

std::vector<int32_t> CMainWindowCalls::ListedCalls() { return m_notify->GetListedCalls(); }

std::vector<int32_t> CMainWindowCalls::SelectedCalls() {
    std::vector<int32_t> selected;
    for (int i = 0; i < m_page.GetCallCount(); ++i)
        if (m_page.IsSelectedAt(i)) selected.push_back(m_page.GetCallId(i));
    return selected;
}

void CMainWindowCalls::ClearCallSelection() { m_page.List().ClearSelection(); }

void CMainWindowCalls::PlayCallStartSound() { m_sounds->PlayCallStartSound(); }

void CMainWindowCalls::UpdateCall(int32_t callId) { m_page.UpdateCall(callId); }

void CMainWindowCalls::ReleaseWanTest() {
    if (m_wanTest) m_wanTest->Release();
}

bool CMainWindowCalls::FindSpeedDialContact(const std::string& key, CContact& contact) {
    ui::contacts::CContactDialogs* dialogs = m_window.GetContactDialogs();
    CContactTable* table = m_host.GetContactTable();
    return dialogs != nullptr && table != nullptr && dialogs->SpeedDial().FindContact(*table, key, contact);
}

CContactTable* CMainWindowCalls::Contacts() { return m_host.GetContactTable(); }

win::HWND CMainWindowCalls::SoundWindow() { return m_window.m_hWnd; }

const CWaveBuffer* CMainWindowCalls::Sound(int32_t resource) { return CKernel::GetInstance().GetSound(resource); }

std::string CMainWindowCalls::RingDevice() { return m_window.Settings().Ring; }

// The calls' speaker: the speakerphone's while it is on.
std::string CMainWindowCalls::OutputDevice() { return CallMedia().speaker; }

int32_t CMainWindowCalls::AllowCalls() { return m_window.Settings().AllowCalls; }

// An incoming number is read as the starter dials: in the account's country.
int32_t CMainWindowCalls::AccountCountry() { return m_starter->AccountCountry(); }

void CMainWindowCalls::RememberDialled(const std::string& text) { m_window.GetNumberEntry().Remember(text); }

void CMainWindowCalls::CountCallUse(const std::string& destination, int32_t type) {
    if (ui::contacts::CContactDialogs* dialogs = m_window.GetContactDialogs())
        dialogs->RecordUse(destination, type, false);
}

// The speakerphone's pair while it is on, else the calls' own pair.
TCallMedia CMainWindowCalls::CallMedia() {
    const ::settings::CMainWindowSettings& s = m_window.Settings();
    TCallMedia media;
    CMainWindowDevices* devices = m_window.GetDevices();
    media.microphone = devices != nullptr ? devices->Speakerphone().Microphone() : s.Input;
    media.speaker = devices != nullptr ? devices->Speakerphone().Speaker() : s.Output;
    media.autoVolume = s.AutoVolumeControl != 0;
    if (CMainWindowNotify* notify = m_window.GetNotify(); notify != nullptr && notify->Account().IsBalanceKnown())
        media.accountFigure = notify->Account().GetBalance().Amount;
    return media;
}

std::string CMainWindowCalls::CallerId() {
    if (!CWebConfig::GetInstance().IsCustomCallerIdAllowed()) return {};
    return ::settings::CSettingsQuennix::GetInstance().GetCallerId();
}

int CMainWindowCalls::GetCurrentPage() { return m_window.GetCurrentPage(); }

void CMainWindowCalls::ShowMainWindow() { win::ShowWindow(m_window.m_hWnd, win::SW_SHOW); }

void CMainWindowCalls::HideMainWindow() { win::ShowWindow(m_window.m_hWnd, win::SW_HIDE); }

void CMainWindowCalls::SetTopMost(bool on) {
    CLogTraceFacade::GetInstance().LogFormat("MainWindow - %s",
                                             on ? "kept on top of other windows" : "no longer kept on top");
    win::SetWindowTopMost(m_window.m_hWnd, on);
}

void CMainWindowCalls::ShowCallText(const std::string& text) {
    ui::shell::AppMessageBox(m_window.m_hWnd, text, nullptr, 0);
}

void CMainWindowCalls::CallListed(int32_t id, bool added) {
    if (added)
        m_page.AddCall(id);
    else
        m_page.RemoveCall(id);
    CLogTraceFacade::GetInstance().LogFormat("MainWindow - active calls: call %d %s (%d)", id,
                                             added ? "listed" : "removed", m_page.GetCallCount());
}

void CMainWindowCalls::HideActiveCallsPage() {
    if (CWindowHandlers* handlers = m_window.GetWindowHandlers()) handlers->HideActiveCallsPage();
}

void CMainWindowCalls::ShowInCallIcon(bool on) {
    if (on) win::SetTimer(m_window.m_hWnd, kTimerRingBlink, 1000);
}

bool CMainWindowCalls::ShowsOnIncomingCall() { return m_window.Settings().ShowOnIncomingCall; }

bool CMainWindowCalls::HidesOnConnection() { return m_window.Settings().HideOnConnection; }

bool CMainWindowCalls::StaysOnTopWhenConnected() { return m_window.Settings().OnTopWhenConnected; }

bool CMainWindowCalls::ShowsIncomingPopup() { return m_window.Settings().CallMe != 0; }

void CMainWindowCalls::AppendToHistory(int32_t id, std::unique_ptr<CCall> copy) {
    if (CMainWindowCallList* list = m_window.GetCallList()) list->Entries().AddEndedCall(id, std::move(copy));
}

void CMainWindowCalls::AppendClick2CallToHistory(int32_t id) {
    if (CMainWindowCallList* list = m_window.GetCallList()) list->Entries().AddEndedClick2Call(id);
}

}  // namespace ui::mainwindow
