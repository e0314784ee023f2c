// The talmo program. It runs once per user: a second start hands its call or
// SMS to the running instance and ends, or tells it that it was started
// again and ends unless the running instance ends within 18 s
// (ui/shell/SingleInstance.h). The running instance composes the framework
// with every module built so far (app/composition), starts it with the
// client's option settings, shows the main window (on the X display, or
// headless without one) and runs its message loop until the window is
// closed, SIGINT, SIGTERM or SIGHUP arrives, the installer's stop message
// comes, or "-runfor:<milliseconds>" has passed; then it logs off and shuts
// the framework down again.
//
// The framework reference comes first, so that the framework is built
// before the program's own globals and destroyed after them.
#include "framework/core/startup/TavReference.h"

#include <fcntl.h>
#include <malloc.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "TalmoVersion.h"
#include "app/composition/Composition.h"
#include "audio/devices/AudioEndpoints.h"
#include "framework/core/logtrace/LogTrace.h"
#include "framework/core/startup/SeamGuard.h"
#include "framework/core/storage/Files.h"
#include "framework/core/threads/ThreadPool.h"
#include "kernel/session/KernelTypes.h"
#include "platform/power/PowerManager.h"
#include "platform/sync/Sync.h"
#include "platform/text/Case.h"
#include "platform/win/DescriptorWatch.h"
#include "platform/win/Window.h"
#include "platform/win/WindowDisplay.h"
#include "platform/win/WindowMessages.h"
#include "platform/win/X11BackEnd.h"
#include "platform/win/dialogs/MessageBox.h"
#include "ui/account/LogonDlg.h"
#include "ui/account/wizard/GettingStarted.h"
#include "ui/account/wizard/ProgramGettingStarted.h"
#include "ui/chat/sms/SmsOutbox.h"
#include "ui/controls/SplashScreen.h"
#include "ui/mainwindow/DisplayPictures.h"
#include "ui/mainwindow/MainWindowCalls.h"
#include "ui/mainwindow/MainWindowHost.h"
#include "ui/mainwindow/MainWindowIds.h"
#include "ui/mainwindow/MainWindowNotify.h"
#include "ui/mainwindow/MainWindowShell.h"
#include "ui/mainwindow/PowerWatch.h"
#include "ui/mainwindow/ProgramImportDialogs.h"
#include "ui/mainwindow/QuennixDlg.h"
#include "ui/mainwindow/ReceivedContacts.h"
#include "ui/mainwindow/ShellHost.h"
#include "ui/mainwindow/ShutdownSequence.h"
#include "ui/shell/CommandLine.h"
#include "ui/shell/SingleInstance.h"
#include "ui/shell/StartupChecks.h"
#include "ui/shell/WindowHelpers.h"

namespace {

// How long a framework pool worker waits for a job before it ends.
constexpr uint32_t kPoolIdleEndMs = 3000;
// How long the thread of a hidden window with nothing to do waits before it
// ends (the next message starts a new one).
constexpr uint32_t kWindowThreadIdleEndMs = 3000;

// The program's registered window messages, registered at static
// construction: the same name gives the same number in every process of the
// user, which the hand-over between instances and the set-up rely on.
const std::string g_productName = TALMO_PRODUCT_NAME;
const std::string g_companyName = TALMO_COMPANY_NAME;
const uint32_t g_taskbarCreatedMessage = platform::win::RegisterWindowMessage("TaskbarCreated");
const uint32_t g_productSecondApplicationStartMessage =
    platform::win::RegisterWindowMessage(g_productName + "SecondApplicationStart");
const uint32_t g_sessionLoggedOffMessage =
    platform::win::RegisterWindowMessage(g_productName + "Session has been logged off");
const uint32_t g_secondApplicationStartMessage = platform::win::RegisterWindowMessage("SecondApplicationStart");
const uint32_t g_deviceChangeMessage = platform::win::RegisterWindowMessage("winmm_devicechange");
const uint32_t g_protocolMessage = platform::win::RegisterWindowMessage("quennix protocol");
const uint32_t g_protocolV2Message = platform::win::RegisterWindowMessage("quennix protocol v2");
const uint32_t g_stopForSetupMessage = platform::win::RegisterWindowMessage("Stop" + g_productName + "ForSetup");

// A decimal number from 0 to `max` and nothing else.
bool ParseNumber(const std::string& text, unsigned long long max, unsigned long long& value) {
    if (text.empty() || text.size() > 20) return false;
    unsigned long long result = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        result = result * 10 + static_cast<unsigned>(c - '0');
        if (result > max) return false;
    }
    value = result;
    return true;
}

// Every instance argument ("-n:", "/n:", "+n:"; the last one counts, as the
// framework reads them) must be a number 0 to INT32_MAX: anything else is
// refused before it reaches a file name or the log.
bool CheckInstanceArguments(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument.size() < 3 || argument[1] != 'n' || argument[2] != ':') continue;
        if (argument[0] != '-' && argument[0] != '/' && argument[0] != '+') continue;
        unsigned long long number = 0;
        if (!ParseNumber(argument.substr(3), INT32_MAX, number)) {
            std::fprintf(stderr, "talmo: the instance number of %c%c: must be a number from 0 to %d\n", argument[0],
                         argument[1], INT32_MAX);
            return false;
        }
    }
    return true;
}

// The client's option switches (what the application sets before it starts
// the framework). The framework's own duplicate-instance protection is off:
// the application's single instance (one per user) takes its place.
void SetClientOptions() {
    CTav::COptions& options = CTav::GetOptions();
    options.m_bDuplicateInstanceProtectionOff = true;
    options.m_bFrameworkSplash = false;
    options.m_bManagementServiceLink = false;
    options.m_bSwitchThree = false;
    options.m_bStatusMessages = false;
    options.m_bVersionServerOff = true;
}

// The stop request: SIGINT, SIGTERM and SIGHUP are blocked in every thread
// and read from a signalfd on the program's descriptor watch thread (or,
// when that can't be had, taken by a thread of their own); a signal ends a
// wait for another instance and the run. The installer's stop message ends
// the run with an exit code.
class CStopRequest {
public:
    // Never destroyed: the watcher thread waits on it until the process ends.
    static CStopRequest& GetInstance() {
        static CStopRequest* const instance = new CStopRequest;
        return *instance;
    }
    // Before any other thread exists.
    void Start() {
        sigemptyset(&m_signals);
        sigaddset(&m_signals, SIGINT);
        sigaddset(&m_signals, SIGTERM);
        sigaddset(&m_signals, SIGHUP);
        pthread_sigmask(SIG_BLOCK, &m_signals, nullptr);
        const int fd = ::signalfd(-1, &m_signals, SFD_NONBLOCK | SFD_CLOEXEC);
        if (fd >= 0 && platform::win::AddDescriptorWatch(fd, [this, fd] { ReadSignals(fd); }) != 0) return;
        if (fd >= 0) ::close(fd);
        std::thread([this] { Watch(); }).detach();
    }
    // Waits until the stop request or until `milliseconds` have passed on
    // the monotonic clock (a stopped and continued process keeps its
    // deadline).
    void WaitFor(uint32_t milliseconds) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        std::unique_lock<std::mutex> guard(m_lock);
        m_changed.wait_until(guard, deadline, [this] { return m_signal != 0 || m_requested; });
    }
    int GetSignal() {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_signal;
    }
    // The program asks itself to end (the first request counts).
    void Request(int exitCode, const std::string& reason) {
        {
            std::lock_guard<std::mutex> guard(m_lock);
            if (m_requested || m_signal != 0) return;
            m_requested = true;
            m_exitCode = exitCode;
            m_reason = reason;
        }
        m_changed.notify_all();
        QuitGuiThread();
    }
    bool GetRequest(int& exitCode, std::string& reason) {
        std::lock_guard<std::mutex> guard(m_lock);
        exitCode = m_exitCode;
        reason = m_reason;
        return m_requested;
    }
    // Set by a signal: ends the waits of the start.
    platform::Event& Cancelled() { return m_cancel; }
    // The thread of the message loop: a stop request ends its loop.
    void SetGuiThread(platform::win::DWORD thread) {
        bool stopped = false;
        {
            std::lock_guard<std::mutex> guard(m_lock);
            m_guiThread = thread;
            stopped = m_signal != 0 || m_requested;
        }
        if (stopped && thread != 0) platform::win::PostThreadMessage(thread, platform::win::WM_QUIT, 0, 0);
    }

private:
    void ReadSignals(int fd) {
        signalfd_siginfo info{};
        while (::read(fd, &info, sizeof info) == static_cast<ssize_t>(sizeof info))
            OnSignal(static_cast<int>(info.ssi_signo));
    }
    void Watch() {
        for (;;) {
            int signal = 0;
            if (sigwait(&m_signals, &signal) == 0) OnSignal(signal);
        }
    }
    void OnSignal(int signal) {
        {
            std::lock_guard<std::mutex> guard(m_lock);
            if (m_signal == 0) m_signal = signal;
        }
        m_changed.notify_all();
        m_cancel.Set();
        QuitGuiThread();
    }

    void QuitGuiThread() {
        platform::win::DWORD thread = 0;
        platform::win::HWND window = nullptr;
        int exitCode = ui::mainwindow::kExitSessionEnded;
        {
            std::lock_guard<std::mutex> guard(m_lock);
            thread = m_guiThread;
            window = m_mainWindow;
            if (m_requested) exitCode = m_exitCode;
        }
        // The main window ends the program in its own steps (log-off first).
        if (window != nullptr && platform::win::PostMessage(window, ui::mainwindow::kMsgExit,
                                                            static_cast<platform::win::WPARAM>(exitCode), 0))
            return;
        if (thread != 0) platform::win::PostThreadMessage(thread, platform::win::WM_QUIT, 0, 0);
    }

public:
    // The main window that takes the stop requests (null: the loop ends at once).
    void SetMainWindow(platform::win::HWND window) {
        std::lock_guard<std::mutex> guard(m_lock);
        m_mainWindow = window;
    }

private:
    sigset_t m_signals{};
    platform::win::DWORD m_guiThread = 0;
    platform::win::HWND m_mainWindow = nullptr;
    std::mutex m_lock;
    std::condition_variable m_changed;
    int m_signal = 0;
    bool m_requested = false;
    int m_exitCode = 0;
    std::string m_reason;
    platform::Event m_cancel{platform::Event::Reset::Manual, false};
};

// Printed on stdout (a closed stdout is no reason to end: SIGPIPE is ignored
// and the write's failure changes nothing).
void Say(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Say(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vprintf(format, args);
    va_end(args);
    std::fflush(stdout);
}

std::string g_prefix;  // "talmo[<n>]"

// One line on stderr when the log file cannot be written.
void CheckLogFile() {
    const std::string path = Tav::Ng::LogTrace::CLog::GetInstance().GetFilePath();
    int fd = Tav::Ng::Storage::OpenForAppend(path);
    if (fd < 0 && (errno == ENOENT || errno == ENOTDIR)) {
        Tav::Ng::Storage::CreateDirectoriesOf(path);
        fd = Tav::Ng::Storage::OpenForAppend(path);
    }
    if (fd < 0) {
        const int error = errno;
        std::fprintf(stderr, "%s: cannot write the log %s: %s\n", g_prefix.c_str(), path.c_str(),
                     error == ELOOP ? "it is a symbolic link" : std::strerror(error));
        return;
    }
    ::close(fd);
}

// The GUI thread's message loop: until WM_QUIT (the window closed, a stop
// request) or the -runfor: time.
void RunMessageLoop(ui::mainwindow::CQuennixDlg& mainWindow, bool hasRunFor,
                    std::chrono::steady_clock::time_point deadline) {
    CStopRequest& stop = CStopRequest::GetInstance();
    stop.SetGuiThread(platform::win::GetCurrentThreadId());
    // The -runfor: deadline on the monotonic clock, set before the window
    // was made: a stopped and continued process keeps it.
    auto left = [deadline] {
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) return uint32_t{0};
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count() + 1;
        return static_cast<uint32_t>(std::min<long long>(ms, UINT32_MAX));
    };
    platform::win::UINT_PTR runForTimer = 0;
    if (hasRunFor && left() == 0) {
        stop.SetGuiThread(0);
        return;
    }
    if (hasRunFor) runForTimer = platform::win::SetTimer(nullptr, 0, left());
    platform::win::MSG msg;
    while (platform::win::GetMessage(&msg, nullptr, 0, 0) > 0) {
        if (msg.hwnd == nullptr && msg.message == platform::win::WM_TIMER && msg.wParam == runForTimer) {
            if (left() == 0) break;
            platform::win::KillTimer(nullptr, runForTimer);
            runForTimer = platform::win::SetTimer(nullptr, 0, left());
            continue;
        }
        if (mainWindow.PreTranslateMessage(&msg)) continue;
        platform::win::DispatchMessage(&msg);
    }
    if (runForTimer != 0) platform::win::KillTimer(nullptr, runForTimer);
    stop.SetGuiThread(0);
}

}  // namespace

int main(int argc, char** argv) {
    ::signal(SIGPIPE, SIG_IGN);
    // Blocks of 128 KB and more (window pictures) are mapped on their own
    // and go back to the system when freed; left to itself the allocator
    // raises that limit after each such block and keeps the next ones in
    // its heap, where they stay once freed.
    ::mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    // The framework's pool workers that find no job for a few seconds end:
    // an idle program keeps only the threads its running jobs need.
    Tav::Ng::CThreadPool::GetInstance().SetIdleEnd(kPoolIdleEndMs);
    // So do the threads of the hidden windows.
    platform::win::SetMessageThreadIdleEnd(kWindowThreadIdleEndMs);
    if (!CheckInstanceArguments(argc, argv)) return 2;
    ui::shell::SetCommandLine(ui::shell::CCommandLine(std::vector<std::string>(argv + 1, argv + argc)));
    std::string runFor;
    const bool hasRunFor = ui::shell::GetCommandLineSwitchValue("runfor", runFor);
    unsigned long long runForMs = 0;
    if (hasRunFor && !ParseNumber(runFor, UINT32_MAX, runForMs)) {
        std::fprintf(stderr, "talmo: -runfor: must be a number of milliseconds from 0 to %u\n", UINT32_MAX);
        return 2;
    }
    CStopRequest& stop = CStopRequest::GetInstance();
    stop.Start();

    SetClientOptions();
    CTav* tav = CTav::GetInstance();
    CTav::CSystem* system = CTav::GetSystem();
    const CTav::CApplicationInfo& info = system->GetApplicationInfo();
    const int32_t instance = info.m_instanceNumber;
    g_prefix = info.m_name + "[" + std::to_string(instance) + "]";

    // One running instance per user; it holds its claim until the process ends.
    static ui::shell::CSingleInstance singleInstance;
    ui::shell::CStartSettings startSettings;
    startSettings.productName = g_productName;
    startSettings.commandLine = ui::shell::GetCommandLine();
    startSettings.cancel = &stop.Cancelled();
    startSettings.say = [](const std::string& line) { Say("%s: %s\n", g_prefix.c_str(), line.c_str()); };
    const ui::shell::EStartDecision decision = singleInstance.Start(startSettings);
    switch (decision) {
        case ui::shell::EStartDecision::Run:
            break;
        case ui::shell::EStartDecision::HandedOver:
            return 0;
        case ui::shell::EStartDecision::Refused:
            return 2;
        case ui::shell::EStartDecision::SecondStart:
            Say("%s: the running instance did not end; not started\n", g_prefix.c_str());
            return 0;
        case ui::shell::EStartDecision::Cancelled:
            Say("%s: stopped (%s) while waiting for the running instance; not started\n", g_prefix.c_str(),
                strsignal(stop.GetSignal()));
            return 0;
        case ui::shell::EStartDecision::Failed:
            std::fprintf(stderr, "%s: cannot start: %s\n", g_prefix.c_str(), singleInstance.GetErrorText().c_str());
            return 1;
    }
    const bool waited = singleInstance.HasWaited();
    // The run-time library's random numbers differ from run to run.
    std::srand(static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
               static_cast<unsigned>(::getpid()));
    Say("%s: %s %s (%s) starting\n", g_prefix.c_str(), g_productName.c_str(), TALMO_VERSION_STRING,
        info.m_versionText.c_str());

    Talmo::App::CComposition composition;
    composition.SetServerMessageReceiver([](int32_t code, const CVoipSignalingMessageV2& message) {
        ui::chat::CSmsOutbox::GetInstance().OnServerMessage(code, message);
    });
    if (!composition.Install()) {
        std::fprintf(stderr, "%s: %s\n", g_prefix.c_str(), composition.GetErrorText().c_str());
        return 1;
    }

    if (!tav->InitTavFramework()) {
        const std::string error = tav->GetStartState().m_errorText;
        tav->ShutdownTavFramework();
        std::fprintf(stderr, "%s: the framework did not start: %s\n", g_prefix.c_str(), error.c_str());
        Say("%s: the framework did not start: %s\n", g_prefix.c_str(), error.c_str());
        return 1;
    }
    CheckLogFile();

    Tav::Ng::LogTrace::CLogTraceFacade& log = Tav::Ng::LogTrace::CLogTraceFacade::GetInstance();
    log.LogFormat("talmo - Framework started: %s %s (%s), instance %d, %s environment%s", g_productName.c_str(),
                  info.m_versionText.c_str(), g_companyName.c_str(), instance,
                  tav->IsTestEnvironment() ? "test" : "production",
                  waited ? ", after the running instance had ended" : "");
    log.LogFormat(
        "talmo - Registered window messages: TaskbarCreated=0x%X SecondApplicationStart=0x%X/0x%X "
        "logged off=0x%X winmm_devicechange=0x%X quennix protocol=0x%X/0x%X ForSetup=0x%X",
        g_taskbarCreatedMessage, g_productSecondApplicationStartMessage, g_secondApplicationStartMessage,
        g_sessionLoggedOffMessage, g_deviceChangeMessage, g_protocolMessage, g_protocolV2Message,
        g_stopForSetupMessage);
    // The hand-over from second starts and the user's other programs.
    Talmo::App::CShellCallbacks shellCallbacks;
    shellCallbacks.say = [](const std::string& line) { Say("%s: %s\n", g_prefix.c_str(), line.c_str()); };
    shellCallbacks.exit = [](int exitCode, const std::string& reason) {
        CStopRequest::GetInstance().Request(exitCode, reason);
    };
    if (!composition.StartShell(shellCallbacks)) {
        log.LogFormat("talmo - The shell did not start: %s", composition.GetErrorText().c_str());
        Say("%s: the shell did not start: %s\n", g_prefix.c_str(), composition.GetErrorText().c_str());
    }
    // The session kernel; the main window decides the logon.
    composition.SetKernelConnectsAtStart(false);
    if (!composition.StartKernel()) {
        log.LogFormat("talmo - The session kernel did not start: %s", composition.GetErrorText().c_str());
        Say("%s: the session kernel did not start: %s\n", g_prefix.c_str(), composition.GetErrorText().c_str());
    }

    if (waited) Say("%s: another instance was running; started after it ended\n", g_prefix.c_str());
    Say("%s: configuration: %s\n", g_prefix.c_str(), composition.DescribeStore().c_str());
    Say("%s: framework started (%s environment)\n", g_prefix.c_str(), tav->IsTestEnvironment() ? "test" : "production");

    const auto runForDeadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(runForMs);
    // The main window, on the X display when there is one.
    platform::win::CX11BackEnd display;
    // A display that goes away ends the run as a stop request does.
    display.SetOnDisplayLost(
        [] { CStopRequest::GetInstance().Request(ui::mainwindow::kExitSessionEnded, "the X display was lost"); });
    const char* displayName = std::getenv("DISPLAY");
    const bool onDisplay = displayName != nullptr && *displayName != '\0' && display.Open();
    if (onDisplay) platform::win::SetWindowBackEnd(&display);
    if (!ui::shell::HasEnoughColours(platform::win::GetDisplayBitsPerPixel())) {
        log.LogFormat("talmo - The display has %d bits per pixel: too few colours",
                      platform::win::GetDisplayBitsPerPixel());
        ui::shell::AppMessageBox(nullptr, ui::shell::kTooFewColoursText, ui::shell::kTooFewColoursCaption,
                                 platform::win::MB_ICONINFORMATION);
        platform::win::SetWindowBackEnd(nullptr);
        display.Close();
        composition.StopShell();
        composition.StopKernel();
        tav->ShutdownTavFramework();
        return 1;
    }
    {
        // The splash while the window is built (on the display only). It lives in this block so that
        // its thread has closed its window before the display goes.
        ui::controls::CSplashScreen splash;
        if (onDisplay && !ui::shell::HasCommandLineSwitch("nosplash")) {
            splash.AddText(10, 10, TALMO_VERSION_STRING);
            if (splash.ShowResource(ui::controls::kSplashBitmapResourceId, ui::controls::kSplashStartupTimeoutMs,
                                    false))
                splash.Show();
        }
        ui::mainwindow::CProgramMainWindowHost host;
        ui::mainwindow::CProgramShellHost shellHost;
        shellHost.SetKernelStopper([&composition] { composition.StopKernel(); });
        ui::mainwindow::CQuennixDlg mainWindow(host, shellHost);
        // In a test environment the wizard's captcha may draw from a seeded sequence.
        Tav::Ng::Startup::CSeamGuard<ui::account::CaptchaDraws> captchaDraws;
        Tav::Ng::Startup::CSeamGuard<ui::account::CaptchaDraws> logonCaptchaDraws;
        if (const char* seed = std::getenv("TALMO_CAPTCHA_SEED"); seed != nullptr && tav->IsTestEnvironment()) {
            captchaDraws = {&ui::account::SetGettingStartedCaptchaDraws,
                            ui::account::SeededCaptchaDraws(static_cast<uint32_t>(std::strtoul(seed, nullptr, 10)))};
            logonCaptchaDraws = {
                &ui::account::CLogonDlgV2::SetCaptchaDraws,
                ui::account::SeededCaptchaDraws(static_cast<uint32_t>(std::strtoul(seed, nullptr, 10)))};
        }
        // A first start (no stored account) on the display runs the getting-started wizard over the
        // main window (headless, no one could answer it).
        Tav::Ng::Startup::CSeamGuard<ui::mainwindow::GettingStartedRunner> gettingStarted;
        if (onDisplay)
            gettingStarted = {&ui::mainwindow::SetGettingStartedRunner,
                              [&mainWindow, &host] { ui::account::RunGettingStarted(mainWindow, host); }};
        const bool shiftHeld = (platform::win::GetAsyncKeyState(platform::win::VK_SHIFT) & 0x8000) != 0;
        composition.SetKernelObserver(nullptr, 0);
        // The import dialogs and contact sources behind the main window's import commands.
        std::unique_ptr<ui::mainwindow::CProgramImportDialogs> importDialogs;
        Tav::Ng::Startup::CSeamGuard<ui::mainwindow::CProgramImportDialogs*> importSeam;
        // The window of the contacts other users send.
        std::unique_ptr<ui::mainwindow::CReceivedContacts> receivedContacts;
        Tav::Ng::Startup::CSeamGuard<ui::mainwindow::CReceivedContacts*> receivedSeam;
        // A stop request ends the modal loops that run while the window is made (the
        // getting-started wizard of a first start) as it ends the message loop.
        stop.SetGuiThread(platform::win::GetCurrentThreadId());
        if (mainWindow.Create(shiftHeld)) {
            importDialogs = std::make_unique<ui::mainwindow::CProgramImportDialogs>(mainWindow.m_hWnd);
            importSeam = Tav::Ng::Startup::CSeamGuard<ui::mainwindow::CProgramImportDialogs*>(
                &ui::mainwindow::CProgramImportOffersHost::SetImportDialogs, importDialogs.get());
            receivedContacts = std::make_unique<ui::mainwindow::CReceivedContacts>(mainWindow.m_hWnd);
            receivedSeam = Tav::Ng::Startup::CSeamGuard<ui::mainwindow::CReceivedContacts*>(
                &ui::mainwindow::CReceivedContacts::Install, receivedContacts.get());
            composition.SetKernelObserver(mainWindow.m_hWnd, ui::mainwindow::kMsgKernelStatus);
            if (mainWindow.GetNotify() != nullptr)
                mainWindow.GetNotify()->SetLoggedOffMessage(g_sessionLoggedOffMessage);
            if (mainWindow.GetChatWindows() != nullptr)
                composition.SetChatObserver(mainWindow.m_hWnd, WM_P2PSESSION_NOTIFY);
            composition.SetCallObserver(mainWindow.m_hWnd, WM_CALL_NOTIFY);
            composition.SetPictureWindow(mainWindow.m_hWnd, ui::mainwindow::kMsgDisplayPictureReceived);
            if (mainWindow.GetCalls() != nullptr)
                composition.SetIncomingCallTaker(mainWindow.m_hWnd, ui::mainwindow::kMsgInboundCall);
            composition.SetHandOverTarget(mainWindow.GetShell()->HandOverTarget());
            // The sound service's devices that come and go reach the window.
            VoiceEngine::SetDeviceChangeHandler(
                [window = mainWindow.m_hWnd] { platform::win::PostMessage(window, g_deviceChangeMessage, 0, 0); });
            stop.SetMainWindow(mainWindow.m_hWnd);
            log.LogFormat("talmo - Main window shown (%s)", onDisplay ? "on the display" : "headless");
            Say("%s: main window shown (%s)\n", g_prefix.c_str(), onDisplay ? "on the display" : "headless");
        } else {
            Say("%s: the main window could not be made\n", g_prefix.c_str());
        }
        // The computer's sleep: signed off before it, signed in again after it.
        const std::unique_ptr<platform::power::IPowerManager> power =
            platform::power::OpenLogindPowerManager(g_productName);
        ui::mainwindow::CProgramPowerWatchHost powerHost(mainWindow.m_hWnd);
        ui::mainwindow::CPowerWatch powerWatch(powerHost, power.get());
        if (mainWindow.m_hWnd != nullptr && powerWatch.Create())
            log.LogFormat("talmo - Sleep and waking %s", power ? "through logind" : "not reported: no logind");
        RunMessageLoop(mainWindow, hasRunFor, runForDeadline);
        if (powerWatch.m_hWnd != nullptr) powerWatch.DestroyWindow();
        composition.SetChatObserver(nullptr, 0);
        importSeam = {};
        importDialogs.reset();
        if (mainWindow.GetNotify() != nullptr) mainWindow.GetNotify()->SetLoggedOffMessage(0);
        stop.SetMainWindow(nullptr);
        VoiceEngine::SetDeviceChangeHandler(nullptr);
        composition.SetHandOverTarget(nullptr);
        composition.SetIncomingCallTaker(nullptr, 0);
        composition.SetCallObserver(nullptr, 0);
        composition.SetPictureWindow(nullptr, 0);
        composition.SetKernelObserver(nullptr, 0);
        if (mainWindow.m_hWnd != nullptr) {
            mainWindow.SaveWindowPosition();
            mainWindow.DestroyWindow();
        }
    }
    if (onDisplay) {
        platform::win::SetWindowBackEnd(nullptr);
        display.Close();
    }
    if (const int signal = stop.GetSignal(); signal != 0)
        log.LogFormat("talmo - Stop requested (%s)", strsignal(signal));
    int exitCode = 0;
    std::string reason;
    if (stop.GetRequest(exitCode, reason))
        log.LogFormat("talmo - Stop requested (%s), exit code %d", reason.c_str(), exitCode);

    composition.StopShell();
    composition.StopKernel();
    log.LogFormat("talmo - Shutting the framework down");
    tav->ShutdownTavFramework();
    Say("%s: framework stopped\n", g_prefix.c_str());
    return exitCode;
}
