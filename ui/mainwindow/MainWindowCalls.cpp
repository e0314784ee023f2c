#include "ui/mainwindow/MainWindowCalls.h"

#include <cstdio>

#include "calls/Call.h"
#include "calls/CallTypes.h"
#include "framework/core/logtrace/LogTrace.h"
#include "framework/core/sync/Synchronization.h"
#include "kernel/session/Kernel.h"
#include "kernel/session/WebConfig.h"
#include "platform/win/WindowDisplay.h"
#include "ui/contacts/ContactDialogs.h"
#include "ui/controls/TaskbarWnd.h"
#include "ui/mainwindow/Click2CallResults.h"
#include "ui/mainwindow/DirectCallPage.h"
#include "ui/mainwindow/MainWindowCallList.h"
#include "ui/mainwindow/MainWindowHost.h"
#include "ui/mainwindow/MainWindowIds.h"
#include "ui/mainwindow/QuennixDlg.h"
#include "ui/mainwindow/WanTestOwner.h"
#include "ui/mainwindow/WindowHandlers.h"
#include "ui/shell/RegistryHelpers.h"
#include "ui/shell/WindowHelpers.h"

namespace ui::mainwindow {

namespace win = platform::win;
using Tav::Ng::LogTrace::CLogTraceFacade;

namespace {

int Ask(win::HWND owner, const std::string& text, uint32_t style) {
    return ui::shell::AppMessageBox(owner, text, nullptr, style);
}

}  // namespace

CMainWindowCalls::CMainWindowCalls(CQuennixDlg& window, IMainWindowHost& host, ICallHost& calls)
    : m_window(window), m_host(host), m_calls(calls) {
    const win::HWND owner = window.m_hWnd;
    CCallSounds::TOutput output;
    output.window = owner;
    output.sound = [](int32_t resource) { return CKernel::GetInstance().GetSound(resource); };
    output.ringDevice = [this] { return m_window.Settings().Ring; };
    output.outputDevice = [this] { return m_window.Settings().Output; };
    m_sounds = std::make_unique<CCallSounds>(calls, std::move(output));

    CCallStarter::TWindow starter;
    starter.owner = owner;
    starter.callMessage = WM_CALL_NOTIFY;
    starter.click2CallMessage = kMsgClick2CallNotify;
    starter.report = [owner](const std::string& text, uint32_t icon, bool) {
        CLogTraceFacade::GetInstance().LogFormat("MainWindow - call refused: %s", text.c_str());
        ui::shell::AppMessageBox(owner, text, nullptr, icon);
    };
    starter.ask = [owner](const std::string& text, uint32_t style) { return Ask(owner, text, style); };
    starter.showPage = [this](int page) { m_window.ShowPage(page); };
    starter.shiftDown = [] { return (win::GetKeyState(win::VK_SHIFT) & 0x8000) != 0; };
    starter.listedCalls = [this] { return m_notify->GetListedCalls(); };
    starter.playCallStartSound = [this] { m_sounds->PlayCallStartSound(); };
    starter.callbackNumber = [this] { return CallbackNumber(); };
    starter.releaseWanTest = [this] {
        if (m_wanTest) m_wanTest->Release();
    };
    starter.speedDialContact = [this, &host](const std::string& key, CContact& contact) {
        ui::contacts::CContactDialogs* dialogs = m_window.GetContactDialogs();
        CContactTable* table = host.GetContactTable();
        return dialogs != nullptr && table != nullptr && dialogs->SpeedDial().FindContact(*table, key, contact);
    };
    m_starter = std::make_unique<CCallStarter>(
        calls, [&host] { return host.GetContactTable(); }, std::move(starter));

    CCallNotifyHandler::TWindow notify;
    notify.currentPage = [this] { return m_window.GetCurrentPage(); };
    notify.showPage = [this](int page) { m_window.ShowPage(page); };
    notify.hideActiveCallsPage = [this] {
        if (CWindowHandlers* handlers = m_window.GetWindowHandlers()) handlers->HideActiveCallsPage();
    };
    notify.showMainWindow = [owner] { win::ShowWindow(owner, win::SW_SHOW); };
    notify.hideMainWindow = [owner] { win::ShowWindow(owner, win::SW_HIDE); };
    notify.showText = [owner](const std::string& text) { ui::shell::AppMessageBox(owner, text, nullptr, 0); };
    notify.showIncomingPopup = [this](int32_t callId, const std::string& text, bool) {
        ShowIncomingPopup(callId, text);
    };
    notify.closeIncomingPopup = [this](int32_t callId) { CloseIncomingPopup(callId); };
    notify.showMissedCalls = [this](const std::string& title, const std::string& text) {
        return ShowMissedCalls(title, text);
    };
    notify.inCallIcon = [owner](bool on) {
        if (on) win::SetTimer(owner, kTimerRingBlink, 1000);
    };
    notify.storeCallbackNumber = [this](const std::string& number) { StoreCallbackNumber(number); };
    notify.showOnIncomingCall = [this] { return m_window.Settings().ShowOnIncomingCall; };
    notify.hideOnConnection = [this] { return m_window.Settings().HideOnConnection; };
    notify.onTopWhenConnected = [this] { return m_window.Settings().OnTopWhenConnected; };
    notify.callMe = [this] { return m_window.Settings().CallMe != 0; };
    notify.appendToHistory = [this](int32_t id, std::unique_ptr<CCall> copy) {
        if (CMainWindowCallList* list = m_window.GetCallList()) list->Entries().AddEndedCall(id, std::move(copy));
    };
    notify.appendClick2CallToHistory = [this](int32_t id) {
        if (CMainWindowCallList* list = m_window.GetCallList()) list->Entries().AddEndedClick2Call(id);
    };
    m_notify = std::make_unique<CCallNotifyHandler>(calls, *m_sounds, std::move(notify));

    CIncomingCalls::TWindow incoming;
    incoming.owner = owner;
    incoming.callMessage = WM_CALL_NOTIFY;
    incoming.contacts = [&host] { return host.GetContactTable(); };
    incoming.allowCalls = [this] { return m_window.Settings().AllowCalls; };
    m_incoming = std::make_unique<CIncomingCalls>(calls, std::move(incoming));
    m_click2CallResults = std::make_unique<CProgramClick2CallResults>(window, host);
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

bool CMainWindowCalls::OnMessage(win::UINT message, win::WPARAM wParam, win::LPARAM lParam) {
    switch (message) {
        case WM_CALL_NOTIFY:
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

void CMainWindowCalls::OnCallButton() {
    const win::HWND button = win::GetDlgItem(m_window.m_hWnd, kIdOffHook);
    if (button != nullptr && !win::IsWindowEnabled(button)) return;
    m_buttons.OnCallPressed();
    UpdateCallButtons();
    // A ringing incoming call is answered; otherwise the dial text is called.
    for (int32_t id : m_notify->GetListedCalls()) {
        int32_t direction = 0;
        if (m_calls.IsCallRinging(id, direction) && direction == 1) {
            m_starter->AnswerCall(id);
            return;
        }
    }
    CCallRequest request;
    request.Destination = m_window.GetDialText();
    CLogTraceFacade::GetInstance().LogFormat("MainWindow - call button: %s", request.Destination.c_str());
    m_starter->StartCall(request);
}

void CMainWindowCalls::OnHangUpButton() {
    CLogTraceFacade::GetInstance().Log("MainWindow - hang-up button");
    m_starter->EndCalls("Onhook button pressed", 1);
}

void CMainWindowCalls::PressDialPadKey(char key) { m_sounds->PlayKeyTone(key); }

void CMainWindowCalls::UpdateCallButtons() {
    const TCallButtonStates states =
        m_buttons.Compute(m_calls, m_notify->GetListedCalls(), {}, !m_window.GetDialText().empty());
    if (win::HWND call = win::GetDlgItem(m_window.m_hWnd, kIdOffHook))
        if ((win::IsWindowEnabled(call) != 0) != states.call) win::EnableWindow(call, states.call);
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
    CChildDlgDirectCall::THost host;
    host.startCall = [this](const std::string& destination) {
        CCallRequest request;
        request.CallType = 2;
        request.Destination = destination;
        request.Click2Call = true;
        m_starter->StartCall(request);
    };
    host.requestCharge = [](win::HWND window, uint16_t& requestId, const std::string& own,
                            const std::string& destination) {
        return CKernel::GetInstance().RequestChargeInfo(window, CChildDlgDirectCall::kMsgChargeReply, requestId, 4, 0,
                                                        own, destination, false, 5000);
    };
    host.removeRequest = [](uint16_t requestId) { CKernel::GetInstance().RemoveRequest(requestId); };
    host.chargeInfoWanted = [] { return CWebConfig::GetInstance().IsChargeInfoRequested(); };
    host.userName = [this] { return m_calls.GetLoggedOnUserName(); };
    page.SetHost(std::move(host));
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

std::string CMainWindowCalls::CallbackNumber() const {
    return ui::shell::AppProfileReadString(ProfileSection("Click2Call\\"), "Cli", "");
}

void CMainWindowCalls::StoreCallbackNumber(const std::string& number) {
    ui::shell::AppProfileWriteString(ProfileSection("Click2Call\\"), "Cli", number);
}

}  // namespace ui::mainwindow
