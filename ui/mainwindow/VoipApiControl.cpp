#include "ui/mainwindow/VoipApiControl.h"

#include <algorithm>
#include <array>
#include <ctime>
#include <utility>

#include "calls/CallTypes.h"
#include "framework/core/logtrace/LogTrace.h"
#include "kernel/session/Kernel.h"
#include "kernel/session/KernelTypes.h"
#include "platform/text/Escape.h"
#include "platform/text/Format.h"
#include "platform/win/WindowDisplay.h"
#include "platform/win/dialogs/MessageBox.h"
#include "protocol/crypto/ProductInfo.h"
#include "settings/SettingsStore.h"
#include "ui/chat/sms/SmsOutbox.h"
#include "ui/mainwindow/MainWindowCalls.h"
#include "ui/mainwindow/MainWindowHost.h"
#include "ui/mainwindow/MainWindowShell.h"
#include "ui/mainwindow/QuennixDlg.h"
#include "ui/mainwindow/WindowTimers.h"
#include "ui/mainwindow/base/MainWindowIds.h"
#include "ui/mainwindow/external/VoipApiHistory.h"
#include "ui/mainwindow/pages/ChildDlgDirectCall.h"
#include "ui/mainwindow/pages/ChildDlgHistory.h"
#include "ui/shell/RegistryHelpers.h"
#include "ui/shell/WindowHelpers.h"
#include "voipapi/VoipApi.h"

namespace ui::mainwindow {

namespace win = platform::win;
using Tav::Ng::LogTrace::CLogTraceFacade;

namespace {

constexpr const char* kApprovalSection = "VoipApiClients";

std::string ProgramName(const VoipApiClientIdentity& client) {
    const std::string name = client.executable.empty() ? std::string("an unknown program") : client.executable;
    return platform::text::EscapeForDisplay(name);
}

// The user answers in message boxes over the main window; No is the default.
class CMessageBoxQuestions : public IVoipApiQuestions {
public:
    explicit CMessageBoxQuestions(win::HWND owner) : m_owner(owner) {}

    bool AllowProgram(const VoipApiClientIdentity& client) override {
        const std::string text = platform::text::Format(
            "The program %s (process %u) asks to control this phone: to place calls, send SMS and change your "
            "status.\r\n\r\nAn approval is kept for this program file's path: whatever runs that file later is "
            "served without this question. Calls to phone numbers and SMS are still asked each time."
            "\r\n\r\nAllow this program?",
            ProgramName(client).c_str(), static_cast<unsigned>(client.pid));
        return Ask(text);
    }

    bool AllowAction(const VoipApiClientIdentity& client, EVoipApiConfirm what, const std::string& detail) override {
        const std::string program = ProgramName(client);
        const std::string shown = platform::text::EscapeForDisplay(detail);
        switch (what) {
            case EVoipApiConfirm::PhoneCall:
                return Ask("The program " + program + " asks to call " + shown + ".\r\n\r\nPlace this call?");
            case EVoipApiConfirm::SendSms:
                return Ask("The program " + program + " asks to send an SMS to " + shown + ".\r\n\r\nSend it?");
            case EVoipApiConfirm::SignOutAndForgetPassword:
                return Ask("The program " + program +
                           " asks to sign you out and forget your password.\r\n\r\nSign out and forget it?");
        }
        return false;
    }

private:
    bool Ask(const std::string& text) {
        return ui::shell::AppMessageBox(m_owner, text, nullptr,
                                        win::MB_YESNO | win::MB_ICONQUESTION | win::MB_DEFBUTTON2) == win::IDYES;
    }
    win::HWND m_owner;
};

// Work a command left for the window's loop, with the program it is done for.
struct TLaterWork {
    VoipApiClientIdentity client;
    std::function<void()> work;
};

}  // namespace

namespace {

class CProgramVoipApi final : private CMessageBoxQuestions, public CVoipApiControl {
public:
    CProgramVoipApi(CQuennixDlg& window, IMainWindowHost& host)
        : CMessageBoxQuestions(window.m_hWnd), CVoipApiControl(window, host, static_cast<IVoipApiQuestions&>(*this)) {}
};

}  // namespace

std::unique_ptr<CVoipApiControl> MakeProgramVoipApi(CQuennixDlg& window, IMainWindowHost& host) {
    return std::make_unique<CProgramVoipApi>(window, host);
}

bool IsProgramApproved(const std::string& executable) {
    uint32_t value = 0;
    return !executable.empty() && ui::shell::AppProfileQueryDword(kApprovalSection, executable, value) && value == 1;
}

void StoreProgramApproval(const std::string& executable) {
    if (!executable.empty()) ui::shell::AppProfileWriteDword(kApprovalSection, executable, 1);
}

// The relay: a window of the GUI thread that runs what VoipAPI's thread
// hands it, and the later work and call commands posted to it.
class CVoipApiControl::CRelay final : public win::CWindow {
public:
    explicit CRelay(CVoipApiControl& owner) : m_owner(owner) {}
    win::LRESULT WindowProc(win::UINT message, win::WPARAM wParam, win::LPARAM lParam) override {
        switch (message) {
            case kMsgVoipApiCallback:
                return (*reinterpret_cast<const std::function<bool()>*>(lParam))() ? 1 : 0;
            case kMsgVoipApiLater:
                if (auto later = win::TakeMessagePayload<TLaterWork>(lParam)) {
                    m_owner.m_servedClient = later->client;
                    later->work();
                }
                return 0;
            case kMsgVoipApiCallCommand:
                if (m_owner.m_callCommands)
                    m_owner.m_callCommands->OnCallCommand(static_cast<int32_t>(wParam), static_cast<int32_t>(lParam));
                return 0;
            default:
                return CWindow::WindowProc(message, wParam, lParam);
        }
    }

private:
    CVoipApiControl& m_owner;
};

CVoipApiControl::CVoipApiControl(CQuennixDlg& window, IMainWindowHost& host, IVoipApiQuestions& questions)
    : m_window(window), m_host(host), m_questions(questions) {
    m_port = std::make_unique<CWindowPort>(*this);
    m_actions = std::make_unique<CVoipApiActions>(*m_port);
    if (ICallHost* calls = m_host.GetCallHost())
        m_callCommands = std::make_unique<CVoipApiCallCommands>(*calls, this, *m_port);
}

CVoipApiControl::~CVoipApiControl() {
    if (m_api) m_api->Stop();
    // A callback still waiting for the relay returns at once once it is gone.
    if (m_relay && m_relay->m_hWnd != nullptr) m_relay->DestroyWindow();
    m_api.reset();
}

bool CVoipApiControl::CreateRelay() {
    if (m_relay) return m_relayWindow != nullptr;
    m_relay = std::make_unique<CRelay>(*this);
    if (!m_relay->Create()) return false;
    m_relayWindow = m_relay->m_hWnd;
    return true;
}

VoipApiHost CVoipApiControl::MakeHost() {
    VoipApiHost host;
    host.hostContext = this;
    host.mainWindow = m_window.m_hWnd;
    host.GetContacts = &OnGetContacts;
    host.GetCallHistory = &OnGetCallHistory;
    host.AudioDevice = &OnAudioDevice;
    host.StartCall = &OnStartCall;
    host.PostCallCommand = &OnPostCallCommand;
    host.DoAction = &OnDoAction;
    host.ApproveClient = &OnApproveClient;
    host.ConfirmAction = &OnConfirmAction;
    return host;
}

bool CVoipApiControl::Start(bool skypeCompatible) {
    if (!CreateRelay()) return false;
    m_api = std::make_unique<CVoipApi>();
    m_running = m_api->Start(skypeCompatible, MakeHost());
    CLogTraceFacade::GetInstance().Log(m_running ? "MainWindow - VoipAPI started"
                                                 : "MainWindow - VoipAPI did not start");
    AnnounceAudioDevices();
    return m_running;
}

bool CVoipApiControl::OnGuiThread(const std::function<bool()>& work) {
    return win::SendMessage(m_relayWindow, kMsgVoipApiCallback, 0, reinterpret_cast<win::LPARAM>(&work)) != 0;
}

// ---- The callbacks (VoipAPI's thread) -----------------------------------------------

bool CVoipApiControl::OnGetContacts(void* context, int code, std::vector<CContact>& contacts, const std::string& name,
                                    int /*unused*/) {
    auto& self = *static_cast<CVoipApiControl*>(context);
    bool result = false;
    const bool ran = self.OnGuiThread([&] {
        result = self.m_actions->GetContacts(code, contacts, name);
        return true;
    });
    return ran && result;
}

bool CVoipApiControl::OnGetCallHistory(void* context, std::vector<VoipApiCallRecord>& calls) {
    auto& self = *static_cast<CVoipApiControl*>(context);
    calls.clear();
    return self.OnGuiThread([&] {
        if (CHistoryStore* store = self.m_window.CallListPage().GetStore())
            calls = VoipApiCallHistory(*store, ::GetWebsiteUrl(), static_cast<int64_t>(std::time(nullptr)));
        return true;
    });
}

bool CVoipApiControl::OnAudioDevice(void* context, int code, std::string& name) {
    auto& self = *static_cast<CVoipApiControl*>(context);
    return self.OnGuiThread([&] { return self.m_actions->AudioDevice(code, name); });
}

bool CVoipApiControl::OnStartCall(void* context, int callType, const std::string& destination, int& callId,
                                  int /*first*/, int direct, const std::string& /*contactName*/, int /*contactType*/) {
    auto& self = *static_cast<CVoipApiControl*>(context);
    return self.OnGuiThread([&] { return self.StartCall(callType, destination, callId, direct != 0); });
}

bool CVoipApiControl::OnPostCallCommand(void* context, int callId, int code) {
    auto& self = *static_cast<CVoipApiControl*>(context);
    win::PostMessage(self.m_relayWindow, kMsgVoipApiCallCommand, static_cast<win::WPARAM>(callId),
                     static_cast<win::LPARAM>(code));
    return true;
}

bool CVoipApiControl::OnDoAction(void* context, int code, const std::string& input, std::string& out) {
    auto& self = *static_cast<CVoipApiControl*>(context);
    const VoipApiClientIdentity client = self.m_api ? self.m_api->ServedClient() : VoipApiClientIdentity();
    return self.OnGuiThread([&] {
        self.m_servedClient = client;
        return self.m_actions->Execute(code, input, out);
    });
}

bool CVoipApiControl::OnApproveClient(void* context, const VoipApiClientIdentity& client) {
    auto& self = *static_cast<CVoipApiControl*>(context);
    return self.OnGuiThread([&] { return self.ApproveClient(client); });
}

bool CVoipApiControl::OnConfirmAction(void* context, const VoipApiClientIdentity& client, EVoipApiConfirm what,
                                      const std::string& detail) {
    auto& self = *static_cast<CVoipApiControl*>(context);
    return self.OnGuiThread([&] { return self.m_questions.AllowAction(client, what, detail); });
}

// ---- On the GUI thread ----------------------------------------------------------------

bool CVoipApiControl::ApproveClient(const VoipApiClientIdentity& client) {
    if (IsProgramApproved(client.executable)) return true;
    const bool allowed = m_questions.AllowProgram(client);
    CLogTraceFacade::GetInstance().LogFormat("MainWindow - VoipAPI program %s %s",
                                             platform::text::EscapeForDisplay(client.executable).c_str(),
                                             allowed ? "approved" : "refused");
    // Only the approval is kept: a refused program is asked again when it comes back.
    if (allowed) StoreProgramApproval(client.executable);
    return allowed;
}

void CVoipApiControl::TypeKey(int key) {
    if (key == win::VK_RETURN && !AllowCallKey()) return;
    m_window.OnApiKey(key, win::GetFocus());
}

// The call key answers a ringing call freely; a call it would place is
// charged like "CALL": the user confirms that number, and nothing is placed
// when the dial text changed meanwhile.
bool CVoipApiControl::AllowCallKey() {
    CMainWindowCalls* calls = m_window.GetCalls();
    if (calls == nullptr) return true;
    const std::string number = calls->CallPress().number;
    if (number.empty()) return true;
    const bool allowed =
        m_questions.AllowAction(m_servedClient, EVoipApiConfirm::PhoneCall, number) && m_window.GetDialText() == number;
    CLogTraceFacade::GetInstance().LogFormat("MainWindow - VoipAPI call key: the call to %s %s",
                                             platform::text::EscapeForDisplay(number).c_str(),
                                             allowed ? "allowed" : "refused");
    return allowed;
}

bool CVoipApiControl::StartCall(int callType, const std::string& destination, int& callId, bool /*direct*/) {
    CMainWindowCalls* calls = m_window.GetCalls();
    if (calls == nullptr) return false;
    CCallRequest request;
    request.CallType = callType == 1 ? 1 : 2;
    request.Destination = destination;
    request.FromTaskWindow = true;
    int32_t id = -1;
    request.CallId = &id;
    const bool started = calls->Starter().StartCall(request);
    callId = id;
    return started;
}

class CVoipApiControl::CWindowPort final : public IVoipApiActionsWindow, public IVoipApiCallCommandsWindow {
public:
    explicit CWindowPort(CVoipApiControl& owner) : m_owner(owner), m_window(owner.m_window), m_host(owner.m_host) {}

    void Later(std::function<void()> work) override {
        win::PostMessage(
            m_owner.m_relayWindow, kMsgVoipApiLater, 0,
            win::MakePayload(std::make_unique<TLaterWork>(TLaterWork{m_owner.m_servedClient, std::move(work)})));
    }
    void ShowPageLater(int page) override { Timers().ShowPageLater(page); }
    void ShowMainWindowLater() override { Timers().ShowWindowLater(); }
    void ClearDialTextLater() override { Timers().ClearDialTextLater(); }
    void DirectCallToLater(const std::string& number) override { Timers().DirectCallToLater(number); }
    void Minimize() override { win::ShowWindow(m_window.m_hWnd, win::SW_HIDE); }
    int CurrentPage() override { return m_window.GetCurrentPage(); }
    void TypeKey(int key) override { m_owner.TypeKey(key); }
    void PadKey(char key) override { m_window.PressDialPadKey(key); }
    std::string DialText() override { return m_window.GetDialText(); }
    void SetDialText(const std::string& text) override {
        m_owner.m_settingDialText = true;
        m_window.SetDialText(text);
        m_owner.m_settingDialText = false;
    }
    bool IsCallConnected(int32_t id) override {
        ICallHost* calls = m_host.GetCallHost();
        return calls != nullptr && calls->IsCallActive(id);
    }
    bool IsLoggedOn() override {
        ICallHost* calls = m_host.GetCallHost();
        return calls != nullptr && calls->IsLoggedOn();
    }
    bool SetStatus(int status) override {
        if (!m_host.SetOwnStatus(status)) return false;
        CLogTraceFacade::GetInstance().LogFormat("MainWindow - VoipAPI: own status %d", status);
        m_window.SetStatus(status);
        return true;
    }
    void SignIn() override {
        if (m_window.GetSignIn() != nullptr) m_window.GetSignIn()->OnSignIn();
    }
    void SignOut() override {
        if (m_window.GetSignIn() != nullptr) m_window.GetSignIn()->OnSignOut();
    }
    void SignOutAndForgetPassword() override {
        if (m_window.GetSignIn() != nullptr) m_window.GetSignIn()->OnSignOutAndForgetPassword();
    }
    void IdleCheck(bool on) override {
        if (on)
            m_window.SetTimer(kTimerAutoAway, 1000);
        else
            m_window.KillTimer(kTimerAutoAway);
    }
    void DirectCallFrom(const std::string& number) override {
        m_window.ShowPage(kPageDirectCall);
        ui::shell::AppProfileWriteString("Click2Call\\" + m_host.GetLoggedOnUserName(), "Cli", number);
    }
    CContact OwnContact() override {
        CContact own;
        own.m_UserName = m_host.GetLoggedOnUserName();
        own.m_Status = m_window.GetStatus();
        return own;
    }
    std::string SmsCallerId() override { return ::settings::CSettingsQuennix::GetInstance().GetCallerIdForSms(); }
    bool SetSmsCallerId(const std::string& id) override {
        auto& settings = ::settings::CSettingsQuennix::GetInstance();
        if (!settings.SetCallerIdForSms(id)) return false;
        settings.Save();
        return true;
    }
    bool SendSms(const std::string& numbers, const std::string& callerId, const std::string& text) override {
        std::vector<ui::chat::TSmsRecipient> recipients;
        for (size_t start = 0; start <= numbers.size();) {
            const size_t end = std::min(numbers.find(',', start), numbers.size());
            std::string number;
            for (size_t i = start; i < end; ++i)
                if ((numbers[i] >= '0' && numbers[i] <= '9') || (numbers[i] == '+' && number.empty()))
                    number += numbers[i];
            if (!number.empty()) recipients.push_back({std::string(), number});
            start = end + 1;
        }
        if (recipients.empty() || text.empty()) return false;
        std::vector<bool> results;
        ui::chat::CSmsOutbox::GetInstance().Send(recipients, callerId, text, std::string(), results);
        for (const bool sent : results)
            if (!sent) return false;
        return results.size() == recipients.size();
    }
    CContactTable* Contacts() override { return m_host.GetContactTable(); }
    std::string AudioDevice(int which) override { return *Devices(m_window.Settings())[which]; }
    bool SetAudioDevice(int which, const std::string& name) override {
        std::string* device = Devices(m_window.Settings())[which];
        if (*device == name) return false;
        *device = name;
        m_window.SaveSettings(0);
        return true;
    }
    void AudioDevicesChanged() override { win::PostMessage(m_owner.m_relayWindow, kMsgVoipApiCallCommand, 0, 7); }

    std::vector<int32_t> ListedCalls() override {
        return m_window.GetCalls() != nullptr ? m_window.GetCalls()->GetListedCalls() : std::vector<int32_t>();
    }
    std::string InputDevice() override { return m_window.Settings().Input; }
    std::string OutputDevice() override { return m_window.Settings().Output; }
    void ChangeAudioDevices(const std::string& input, const std::string& output) override {
        CKernel::GetInstance().ChangeAudioDevices(input, output);
    }

private:
    // The window's timers are made before VoipAPI and outlive it.
    CControlTimers& Timers() { return m_window.GetWindowTimers()->Control(); }
    static std::array<std::string*, 4> Devices(::settings::CMainWindowSettings& s) {
        return {&s.OutputSP, &s.InputSP, &s.Output, &s.Input};
    }

    CVoipApiControl& m_owner;
    CQuennixDlg& m_window;
    IMainWindowHost& m_host;
};

// ---- Reports to the attached programs ------------------------------------------------

void CVoipApiControl::OnWindowMessage(win::UINT message, win::WPARAM wParam, win::LPARAM lParam) {
    if (!m_running) return;
    if (message == win::WM_COMMAND) return OnCommand(wParam);
    if (message != WM_CALL_NOTIFY) return;
    const auto code = static_cast<int32_t>(wParam);
    const auto callId = static_cast<int>(lParam);
    switch (code) {
        case 4:
        case 5:
        case 7:
        case 8:
        case 9:
        case 10:
        case 11:
        case 12:
        case 13:
        case 15:
            m_api->SendCallStatus(callId, code);
            break;
        case msgRemoteHeld:
            m_api->SendCallInfo(callId, 10, std::string());
            break;
        default:
            break;
    }
}

// The dial text changed in its field; a text a program set is not told back.
void CVoipApiControl::OnCommand(win::WPARAM wParam) {
    if ((wParam >> 16) == win::EN_CHANGE && (wParam & 0xFFFF) == kIdNumberEntry && !m_settingDialText)
        m_api->SendDialText(m_window.GetDialText());
}

void CVoipApiControl::OnOwnStatus(int status) {
    if (m_running) m_api->SendUserStatus(status);
}

void CVoipApiControl::SendSmsResponse(const std::string& state) {
    if (m_running) m_api->SendSmsResponse(state);
}

void CVoipApiControl::ReportContact(const std::string& name, int type, int status, bool deleted) {
    if (m_running) m_api->SendUserOnlineStatus(name, type, status, deleted);
}

void CVoipApiControl::ReportGroup(int32_t groupNumber, bool open) {
    if (m_running) m_api->SendGroup(platform::text::Format("%d %s", groupNumber, open ? "OPENED" : "CLOSED"));
}

void CVoipApiGroupReport::GroupShown(int32_t groupNumber, bool open) {
    if (CVoipApiControl* api = m_window.GetVoipApi()) api->ReportGroup(groupNumber, open);
}

void CVoipApiControl::SendCallInfo(int callId, int code, const std::string& text) {
    if (m_running) m_api->SendCallInfo(callId, code, text);
}

void CVoipApiControl::ReportAudioDevices(const std::string& input, const std::string& output, bool speakerphone) {
    if (m_running) m_api->SendAudioDevices(input, output, speakerphone);
}

void CVoipApiControl::AnnounceAudioDevices() {
    const ::settings::CMainWindowSettings& s = m_window.Settings();
    const bool handsFree = m_host.GetSettingsHost().IsHandsFree();
    ReportAudioDevices(handsFree ? s.InputSP : s.Input, handsFree ? s.OutputSP : s.Output, handsFree);
}

void CVoipApiControl::SuspendTransmit() {
    if (!m_running) return;
    m_api->SuspendTransmit();
    CLogTraceFacade::GetInstance().Log("MainWindow - VoipAPI muted for 5 s: the audio devices changed");
}

}  // namespace ui::mainwindow
