#include "app/composition/ProgramRun.h"

#include <fcntl.h>
#include <malloc.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "TalmoVersion.h"
#include "app/composition/Composition.h"
#include "audio/devices/AudioEndpoints.h"
#include "framework/core/logtrace/LogTrace.h"
#include "framework/core/startup/SeamGuard.h"
#include "framework/core/startup/Tav.h"
#include "framework/core/storage/FileWriter.h"
#include "framework/core/storage/Files.h"
#include "framework/core/threads/ThreadPool.h"
#include "kernel/session/KernelTypes.h"
#include "platform/files/WorkingSet.h"
#include "platform/gdi/Gdi.h"
#include "platform/power/PowerManager.h"
#include "platform/thread/Thread.h"
#include "platform/win/StopRequest.h"
#include "platform/win/Window.h"
#include "platform/win/WindowDisplay.h"
#include "platform/win/WindowMessages.h"
#include "platform/win/dialogs/MessageBox.h"
#include "protocol/crypto/RandomGenerator.h"
#include "ui/account/LogonDlg.h"
#include "ui/account/wizard/GettingStarted.h"
#include "ui/account/wizard/ProgramGettingStarted.h"
#include "ui/account/wizard/TestCallDlg.h"
#include "ui/chat/sms/SmsOutbox.h"
#include "ui/controls/SplashScreen.h"
#include "ui/mainwindow/MainWindowCalls.h"
#include "ui/mainwindow/MainWindowHost.h"
#include "ui/mainwindow/MainWindowNotify.h"
#include "ui/mainwindow/MainWindowShell.h"
#include "ui/mainwindow/ProgramPowerWatchHost.h"
#include "ui/mainwindow/ProgramResources.h"
#include "ui/mainwindow/QuennixDlg.h"
#include "ui/mainwindow/base/MainWindowIds.h"
#include "ui/mainwindow/contacts/DisplayPictures.h"
#include "ui/mainwindow/contacts/ProgramImportDialogs.h"
#include "ui/mainwindow/contacts/ReceivedContacts.h"
#include "ui/mainwindow/frame/PowerWatch.h"
#include "ui/mainwindow/frame/ShellHost.h"
#include "ui/mainwindow/frame/ShutdownSequence.h"
#include "ui/mainwindow/frame/SkinChoice.h"
#include "ui/shell/CommandLine.h"
#include "ui/shell/ErrorReport.h"
#include "ui/shell/MainOwnerDialog.h"
#include "ui/shell/StartupChecks.h"
#include "ui/shell/WindowHelpers.h"
#include "ui/skin/SkinXml.h"

namespace Talmo::App {

namespace win = platform::win;
using Tav::Ng::LogTrace::CLogTraceFacade;
using Tav::Ng::Startup::CSeamGuard;

namespace {

// How long a framework pool worker waits for a job before it ends.
constexpr uint32_t kPoolIdleEndMs = 3000;
// How long the thread of a hidden window with nothing to do waits before it
// ends (the next message starts a new one).
constexpr uint32_t kWindowThreadIdleEndMs = 3000;
// When the start is over (the window made and shown, the logon done: it
// takes milliseconds) the working set is trimmed: the code and constants
// only the start ran are let go, and the program maps what it runs from
// then on.
constexpr uint32_t kStartOverMs = 3000;

// The program's registered window messages, registered at static
// construction: the same name gives the same number in every process of the
// user, which the hand-over between instances and the set-up rely on.
const std::string g_productName = TALMO_PRODUCT_NAME;
const std::string g_companyName = TALMO_COMPANY_NAME;
const uint32_t g_taskbarCreatedMessage = win::RegisterWindowMessage("TaskbarCreated");
const uint32_t g_productSecondApplicationStartMessage =
    win::RegisterWindowMessage(g_productName + "SecondApplicationStart");
const uint32_t g_sessionLoggedOffMessage = win::RegisterWindowMessage(g_productName + "Session has been logged off");
const uint32_t g_secondApplicationStartMessage = win::RegisterWindowMessage("SecondApplicationStart");
const uint32_t g_deviceChangeMessage = win::RegisterWindowMessage("winmm_devicechange");
const uint32_t g_protocolMessage = win::RegisterWindowMessage("quennix protocol");
const uint32_t g_protocolV2Message = win::RegisterWindowMessage("quennix protocol v2");
const uint32_t g_stopForSetupMessage = win::RegisterWindowMessage("Stop" + g_productName + "ForSetup");

std::string g_prefix = "talmo";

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
// request) or the -runfor: time (on the monotonic clock, from before the
// window was made: a stopped and continued process keeps it).
void RunMessageLoop(ui::mainwindow::CQuennixDlg& mainWindow, const TRunFor& runFor,
                    std::chrono::steady_clock::time_point deadline) {
    win::CStopRequest& stop = win::CStopRequest::GetInstance();
    stop.SetGuiThread(win::GetCurrentThreadId());
    auto left = [deadline] {
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) return uint32_t{0};
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count() + 1;
        return static_cast<uint32_t>(std::min<long long>(ms, UINT32_MAX));
    };
    if (runFor.set && left() == 0) {
        stop.SetGuiThread(0);
        return;
    }
    win::UINT_PTR runForTimer = runFor.set ? win::SetTimer(nullptr, 0, left()) : 0;
    win::UINT_PTR startOverTimer = win::SetTimer(nullptr, 0, kStartOverMs);
    win::MSG msg;
    while (win::GetMessage(&msg, nullptr, 0, 0) > 0) {
        if (msg.hwnd == nullptr && msg.message == win::WM_TIMER && msg.wParam == startOverTimer) {
            win::KillTimer(nullptr, startOverTimer);
            startOverTimer = 0;
            // The system's font configuration that the start's text
            // measuring loaded and the parsed skin document that the start's
            // windows read are freed (a later face lookup or skin query
            // loads them again), and the heap's free pages that the start's
            // temporary blocks left between live ones go back to the system.
            platform::gdi::ReleaseFontConfiguration();
            ui::skin::CSkinXml::GetInstance().ReleaseParsed();
            // So do the pages of this thread's stack that the start's deep
            // calls touched.
            platform::ReleaseStackBelowCurrentFrame();
            ::malloc_trim(0);
            CLogTraceFacade::GetInstance().LogFormat("talmo - The start is over: %zu kB of file mappings trimmed",
                                                     platform::files::TrimFilePages() / 1024);
            continue;
        }
        if (msg.hwnd == nullptr && msg.message == win::WM_TIMER && msg.wParam == runForTimer) {
            if (left() == 0) break;
            win::KillTimer(nullptr, runForTimer);
            runForTimer = win::SetTimer(nullptr, 0, left());
            continue;
        }
        if (mainWindow.PreTranslateMessage(&msg)) continue;
        win::DispatchMessage(&msg);
    }
    if (runForTimer != 0) win::KillTimer(nullptr, runForTimer);
    if (startOverTimer != 0) win::KillTimer(nullptr, startOverTimer);
    stop.SetGuiThread(0);
}

// What was connected to the window for its life, let go in reverse.
class CConnections {
public:
    CConnections() = default;
    CConnections(const CConnections&) = delete;
    CConnections& operator=(const CConnections&) = delete;
    ~CConnections() {
        while (!m_undo.empty()) {
            m_undo.back()();
            m_undo.pop_back();
        }
    }
    // `connect` now; `disconnect` when the connections go.
    void Add(const std::function<void()>& connect, std::function<void()> disconnect) {
        connect();
        m_undo.push_back(std::move(disconnect));
    }

private:
    std::vector<std::function<void()>> m_undo;
};

// The splash while the window is built (on the display only), with the
// picture of the skin the window will load: it goes last, so that its
// thread has closed its window before the display goes.
void ShowSplash(ui::controls::CSplashScreen& splash, bool onDisplay) {
    if (!onDisplay || ui::shell::HasCommandLineSwitch("nosplash")) return;
    ui::mainwindow::LoadStartupSkinDocument();
    ui::controls::ShowStartupSplash(splash, TALMO_VERSION_STRING);
}

// In a test environment the captchas may draw from a seeded sequence.
void SeedCaptchas(CSeamGuard<ui::account::CaptchaDraws>& wizard, CSeamGuard<ui::account::CaptchaDraws>& logon) {
    const char* seed = std::getenv("TALMO_CAPTCHA_SEED");
    if (seed == nullptr || !CTav::GetInstance()->IsTestEnvironment()) return;
    const auto value = static_cast<uint32_t>(std::strtoul(seed, nullptr, 10));
    wizard = {&ui::account::SetGettingStartedCaptchaDraws, ui::account::SeededCaptchaDraws(value)};
    logon = {&ui::account::CLogonDlgV2::SetCaptchaDraws, ui::account::SeededCaptchaDraws(value)};
}

// In a test environment the log may reach its file sooner than within the
// usual second: the runs of the program that read it wait less.
void ShortenLogWaits(CSeamGuard<uint32_t>& waits) {
    const char* milliseconds = std::getenv("TALMO_LOG_WAIT_MS");
    if (milliseconds == nullptr || !CTav::GetInstance()->IsTestEnvironment()) return;
    // Never so short that the writer's thread spins.
    constexpr unsigned long kShortest = 10;
    const unsigned long value =
        std::clamp(std::strtoul(milliseconds, nullptr, 10), kShortest,
                   static_cast<unsigned long>(Tav::Ng::Storage::CFileWriter::kBatchMilliseconds));
    waits = {[](uint32_t ms) { return Tav::Ng::Storage::CFileWriter::GetInstance().SetWaitMilliseconds(ms); },
             static_cast<uint32_t>(value)};
}

// The made window's connections to the composition and the program, in the
// order they are made.
void Connect(CConnections& connections, CComposition& composition, ui::mainwindow::CQuennixDlg& mainWindow) {
    using namespace ui::mainwindow;
    const win::HWND window = mainWindow.m_hWnd;
    connections.Add([&] { composition.SetKernelObserver(window, kMsgKernelStatus); },
                    [&] { composition.SetKernelObserver(nullptr, 0); });
    if (CMainWindowNotify* notify = mainWindow.GetNotify())
        connections.Add([notify] { notify->SetLoggedOffMessage(g_sessionLoggedOffMessage); },
                        [notify] { notify->SetLoggedOffMessage(0); });
    if (mainWindow.GetChatWindows() != nullptr)
        connections.Add([&] { composition.SetChatObserver(window, WM_P2PSESSION_NOTIFY); },
                        [&] { composition.SetChatObserver(nullptr, 0); });
    connections.Add([&] { composition.SetCallObserver(window, WM_CALL_NOTIFY); },
                    [&] { composition.SetCallObserver(nullptr, 0); });
    connections.Add([&] { composition.SetPictureWindow(window, kMsgDisplayPictureReceived); },
                    [&] { composition.SetPictureWindow(nullptr, 0); });
    if (mainWindow.GetCalls() != nullptr)
        connections.Add([&] { composition.SetIncomingCallTaker(window, kMsgInboundCall); },
                        [&] { composition.SetIncomingCallTaker(nullptr, 0); });
    connections.Add([&] { composition.SetHandOverTarget(mainWindow.GetShell()->HandOverTarget()); },
                    [&] { composition.SetHandOverTarget(nullptr); });
    // The sound service's devices that come and go reach the window.
    connections.Add(
        [window] {
            VoiceEngine::SetDeviceChangeHandler([window] { win::PostMessage(window, g_deviceChangeMessage, 0, 0); });
        },
        [] { VoiceEngine::SetDeviceChangeHandler(nullptr); });
}

// A stop request reaches the window once it runs its own message loop: until
// then (the getting-started wizard of a first start) it ends the modal loops.
void ConnectStop(CConnections& connections, win::HWND window) {
    using namespace ui::mainwindow;
    connections.Add([window] { win::CStopRequest::GetInstance().SetStopWindow(window, kMsgExit, kExitSessionEnded); },
                    [] { win::CStopRequest::GetInstance().SetStopWindow(nullptr, 0, 0); });
}

// The main window and what it works with, for one run. The members go in
// reverse: the power watch, the connections, the import dialogs and the
// window of received contacts, the window, its hosts, the splash.
// The composition's kernel, stopped when the window's shut-down reaches it.
class CCompositionKernel final : public ui::mainwindow::IKernelStopper {
public:
    explicit CCompositionKernel(CComposition& composition) : m_composition(composition) {}
    void StopKernel() override { m_composition.StopKernel(); }

private:
    CComposition& m_composition;
};

// A first start (no stored account) on the display runs the getting-started
// wizard over the main window; headless no one could answer it, and a run
// for a given time would wait in it.
class CProgramGettingStarted final : public ui::mainwindow::IGettingStartedWizard {
public:
    CProgramGettingStarted(bool onDisplay, ui::mainwindow::CQuennixDlg& window, ui::mainwindow::IMainWindowHost& host)
        : m_onDisplay(onDisplay), m_window(window), m_host(host) {}
    bool CanRun() const override { return m_onDisplay; }
    void Run() override { ui::account::RunGettingStarted(m_window, m_host); }

private:
    bool m_onDisplay;
    ui::mainwindow::CQuennixDlg& m_window;
    ui::mainwindow::IMainWindowHost& m_host;
};

class CMainWindowRun final : private ui::shell::IMainWindowMaker {
public:
    CMainWindowRun(CComposition& composition, bool onDisplay)
        : m_composition(composition),
          m_owner(static_cast<ui::shell::IMainWindowMaker&>(*this)),
          m_gettingStarted(onDisplay, m_mainWindow, m_host),
          m_host(m_splash, m_gettingStarted),
          m_kernel(composition),
          m_shellHost(m_kernel),
          m_mainWindow(m_host, m_shellHost) {
        ShowSplash(m_splash, onDisplay);
        SeedCaptchas(m_captchaDraws, m_logonCaptchaDraws);
        ShortenLogWaits(m_logWaits);
        // The wizard's texts for the translation editor.
        m_moduleResources = {&ui::mainwindow::SetModuleResources, &ui::account::GettingStartedResources};
    }
    ~CMainWindowRun() {
        if (m_powerWatch && m_powerWatch->m_hWnd != nullptr) m_powerWatch->DestroyWindow();
        m_powerWatch.reset();
        m_connections.reset();
        m_importSeam = {};
        m_importDialogs.reset();
        if (m_mainWindow.m_hWnd != nullptr) {
            m_mainWindow.SaveWindowPosition();
            m_mainWindow.DestroyWindow();
        }
    }
    CMainWindowRun(const CMainWindowRun&) = delete;
    CMainWindowRun& operator=(const CMainWindowRun&) = delete;

    // False when the window could not be made (no skin): nothing is shown and the run ends at once.
    bool Run(const TRunFor& runFor, std::chrono::steady_clock::time_point deadline, bool onDisplay) {
        const bool shiftHeld = (win::GetAsyncKeyState(win::VK_SHIFT) & 0x8000) != 0;
        m_composition.SetKernelObserver(nullptr, 0);
        // A stop request ends the modal loops that run while the window is
        // made (the getting-started wizard of a first start) as it ends the
        // message loop.
        win::CStopRequest::GetInstance().SetGuiThread(win::GetCurrentThreadId());
        // The window is connected before it logs on: it hears every notice of
        // the logon, the getting-started wizard's too.
        // The hidden owner window's making builds the main window.
        if (!m_owner.CreateOwner() || !m_made) {
            win::CStopRequest::GetInstance().SetGuiThread(0);
            std::fprintf(stderr, "%s: the main window could not be made\n", g_prefix.c_str());
            return false;
        }
        Made();
        m_mainWindow.Start(shiftHeld);
        ConnectStop(*m_connections, m_mainWindow.m_hWnd);
        Shown(onDisplay);
        WatchPower();
        RunMessageLoop(m_mainWindow, runFor, deadline);
        return true;
    }

private:
    void Made() {
        const win::HWND window = m_mainWindow.m_hWnd;
        // The import dialogs and contact sources behind the window's import commands.
        m_importDialogs = std::make_unique<ui::mainwindow::CProgramImportDialogs>(window);
        m_importSeam = CSeamGuard<ui::mainwindow::CProgramImportDialogs*>(
            &ui::mainwindow::CProgramImportOffersHost::SetImportDialogs, m_importDialogs.get());
        // The window of the contacts other users send.
        m_receivedContacts = std::make_unique<ui::mainwindow::CReceivedContacts>(window);
        m_receivedSeam = CSeamGuard<ui::mainwindow::CReceivedContacts*>(&ui::mainwindow::CReceivedContacts::Install,
                                                                        m_receivedContacts.get());
        m_connections = std::make_unique<CConnections>();
        Connect(*m_connections, m_composition, m_mainWindow);
    }
    void Shown(bool onDisplay) {
        CLogTraceFacade::GetInstance().LogFormat("talmo - Main window shown (%s)",
                                                 onDisplay ? "on the display" : "headless");
        Say("%s: main window shown (%s)\n", g_prefix.c_str(), onDisplay ? "on the display" : "headless");
    }
    // The computer's sleep: signed off before it, signed in again after it.
    void WatchPower() {
        m_power = platform::power::OpenLogindPowerManager(g_productName);
        m_powerHost = std::make_unique<ui::mainwindow::CProgramPowerWatchHost>(m_mainWindow);
        m_powerWatch = std::make_unique<ui::mainwindow::CPowerWatch>(*m_powerHost, m_power.get());
        if (m_mainWindow.m_hWnd != nullptr && m_powerWatch->Create())
            CLogTraceFacade::GetInstance().LogFormat("talmo - Sleep and waking %s",
                                                     m_power ? "through logind" : "not reported: no logind");
    }

    void MakeMainWindow() override { m_made = m_mainWindow.Make(); }

    CComposition& m_composition;
    ui::controls::CSplashScreen m_splash;
    // Goes after the main window, as the program's end does.
    ui::shell::CMainDlg m_owner;
    bool m_made = false;
    CProgramGettingStarted m_gettingStarted;
    ui::mainwindow::CProgramMainWindowHost m_host;
    CCompositionKernel m_kernel;
    ui::mainwindow::CProgramShellHost m_shellHost;
    ui::mainwindow::CQuennixDlg m_mainWindow;
    CSeamGuard<ui::account::CaptchaDraws> m_captchaDraws;
    CSeamGuard<ui::account::CaptchaDraws> m_logonCaptchaDraws;
    CSeamGuard<uint32_t> m_logWaits;
    CSeamGuard<ui::mainwindow::ModuleResources> m_moduleResources;
    std::unique_ptr<ui::mainwindow::CProgramImportDialogs> m_importDialogs;
    CSeamGuard<ui::mainwindow::CProgramImportDialogs*> m_importSeam;
    std::unique_ptr<ui::mainwindow::CReceivedContacts> m_receivedContacts;
    CSeamGuard<ui::mainwindow::CReceivedContacts*> m_receivedSeam;
    std::unique_ptr<CConnections> m_connections;
    std::unique_ptr<platform::power::IPowerManager> m_power;
    std::unique_ptr<ui::mainwindow::CProgramPowerWatchHost> m_powerHost;
    std::unique_ptr<ui::mainwindow::CPowerWatch> m_powerWatch;
};

}  // namespace

bool PrepareProcess(int argc, char** argv, TRunFor& runFor) {
    ::signal(SIGPIPE, SIG_IGN);
    // Blocks of 128 KB and more (window pictures) are mapped on their own
    // and go back to the system when freed; left to itself the allocator
    // raises that limit after each such block and keeps the next ones in
    // its heap, where they stay once freed.
    ::mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    // Two heaps: the main one and one the other threads share. Left to
    // itself the allocator gives each thread that meets a busy heap one of
    // its own (up to eight per processor), kept for the process's life; the
    // program's threads allocate little and seldom at once, but the sound
    // and network threads of a call should not wait on the main thread's.
    ::mallopt(M_ARENA_MAX, 2);
    // Before anything asks for random bytes.
    protocol_crypto::UseHashRandomGenerator();
    // The framework's pool workers that find no job for a few seconds end:
    // an idle program keeps only the threads its running jobs need.
    Tav::Ng::CThreadPool::GetInstance().SetIdleEnd(kPoolIdleEndMs);
    // So do the threads of the hidden windows.
    win::SetMessageThreadIdleEnd(kWindowThreadIdleEndMs);
    if (!CheckInstanceArguments(argc, argv)) return false;
    ui::shell::SetCommandLine(ui::shell::CCommandLine(std::vector<std::string>(argv + 1, argv + argc)));
    std::string text;
    runFor.set = ui::shell::GetCommandLineSwitchValue("runfor", text);
    unsigned long long ms = 0;
    if (runFor.set && !ParseNumber(text, UINT32_MAX, ms)) {
        std::fprintf(stderr, "talmo: -runfor: must be a number of milliseconds from 0 to %u\n", UINT32_MAX);
        return false;
    }
    runFor.milliseconds = static_cast<uint32_t>(ms);
    return true;
}

// The framework's own duplicate-instance protection is off: the
// application's single instance (one per user) takes its place.
void SetClientOptions() {
    CTav::COptions& options = CTav::GetOptions();
    options.m_bDuplicateInstanceProtectionOff = true;
    options.m_bFrameworkSplash = false;
    options.m_bManagementServiceLink = false;
    options.m_bSwitchThree = false;
    options.m_bStatusMessages = false;
    options.m_bVersionServerOff = true;
}

void SetProgramPrefix(const std::string& prefix) { g_prefix = prefix; }

const std::string& GetProgramPrefix() { return g_prefix; }

void Say(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vprintf(format, args);
    va_end(args);
    std::fflush(stdout);
}

int ExitStatusOfStart(ui::shell::EStartDecision decision, const ui::shell::CSingleInstance& instance) {
    switch (decision) {
        case ui::shell::EStartDecision::Run:
            return -1;
        case ui::shell::EStartDecision::HandedOver:
            return 0;
        case ui::shell::EStartDecision::Refused:
            return 2;
        case ui::shell::EStartDecision::SecondStart:
            Say("%s: the running instance did not end; not started\n", g_prefix.c_str());
            return 0;
        case ui::shell::EStartDecision::Cancelled:
            Say("%s: stopped (%s) while waiting for the running instance; not started\n", g_prefix.c_str(),
                strsignal(win::CStopRequest::GetInstance().GetSignal()));
            return 0;
        case ui::shell::EStartDecision::Failed:
            std::fprintf(stderr, "%s: cannot start: %s\n", g_prefix.c_str(), instance.GetErrorText().c_str());
            return 1;
    }
    return 1;
}

void CProgramNotifyReceiver::OnServerMessage(int32_t code, const CVoipSignalingMessageV2& message) {
    ui::chat::CSmsOutbox::GetInstance().OnServerMessage(code, message);
}

namespace {

// The start's lines go to the program's output; a lock file no attempt
// could open is reported (in a thread, without the trace and the log, to
// the report's own address).
class CProgramStartReport final : public ui::shell::IStartReport {
public:
    void Say(const std::string& line) override { App::Say("%s: %s\n", g_prefix.c_str(), line.c_str()); }
    void ReportError(const std::string& subject, const std::string& text) override {
        ui::shell::SendErrorReportText(true, false, std::string(), subject, text);
    }
};

}  // namespace

ui::shell::IStartReport& ProgramStartReport() {
    static CProgramStartReport report;
    return report;
}

int StartSingleInstance(ui::shell::CSingleInstance& instance) {
    ui::shell::CStartSettings settings;
    settings.productName = TALMO_PRODUCT_NAME;
    settings.commandLine = ui::shell::GetCommandLine();
    settings.cancel = &win::CStopRequest::GetInstance().Cancelled();
    return ExitStatusOfStart(instance.Start(settings), instance);
}

bool StartFramework(CComposition& composition) {
    if (!composition.Install()) {
        std::fprintf(stderr, "%s: %s\n", g_prefix.c_str(), composition.GetErrorText().c_str());
        return false;
    }
    CTav* tav = CTav::GetInstance();
    if (tav->InitTavFramework()) return true;
    const std::string error = tav->GetStartState().m_errorText;
    tav->ShutdownTavFramework();
    std::fprintf(stderr, "%s: the framework did not start: %s\n", g_prefix.c_str(), error.c_str());
    Say("%s: the framework did not start: %s\n", g_prefix.c_str(), error.c_str());
    return false;
}

namespace {

// The shell's lines go to the program's output; its request to end stops
// the program's loop.
class CProgramShellOwner final : public IShellOwner {
public:
    void Say(const std::string& line) override { ::Talmo::App::Say("%s: %s\n", g_prefix.c_str(), line.c_str()); }
    void Exit(int exitCode, const std::string& reason) override {
        win::CStopRequest::GetInstance().Request(exitCode, reason);
    }
};

}  // namespace

void StartShellAndKernel(CComposition& composition, ui::mainwindow::IKernelNotifyReceiver& receiver) {
    CLogTraceFacade& log = CLogTraceFacade::GetInstance();
    // The hand-over from second starts and the user's other programs; the
    // shell is stopped before the program ends.
    static CProgramShellOwner owner;
    if (!composition.StartShell(owner)) {
        log.LogFormat("talmo - The shell did not start: %s", composition.GetErrorText().c_str());
        Say("%s: the shell did not start: %s\n", g_prefix.c_str(), composition.GetErrorText().c_str());
    }
    composition.SetKernelConnectsAtStart(false);
    if (!composition.StartKernel(receiver)) {
        log.LogFormat("talmo - The session kernel did not start: %s", composition.GetErrorText().c_str());
        Say("%s: the session kernel did not start: %s\n", g_prefix.c_str(), composition.GetErrorText().c_str());
    }
}

void LogStart(bool waited) {
    CheckLogFile();
    CTav* tav = CTav::GetInstance();
    const CTav::CApplicationInfo& info = CTav::GetSystem()->GetApplicationInfo();
    CLogTraceFacade& log = CLogTraceFacade::GetInstance();
    log.LogFormat("talmo - Framework started: %s %s (%s), instance %d, %s environment%s", g_productName.c_str(),
                  info.m_versionText.c_str(), g_companyName.c_str(), info.m_instanceNumber,
                  tav->IsTestEnvironment() ? "test" : "production",
                  waited ? ", after the running instance had ended" : "");
    log.LogFormat(
        "talmo - Registered window messages: TaskbarCreated=0x%X SecondApplicationStart=0x%X/0x%X "
        "logged off=0x%X winmm_devicechange=0x%X quennix protocol=0x%X/0x%X ForSetup=0x%X",
        g_taskbarCreatedMessage, g_productSecondApplicationStartMessage, g_secondApplicationStartMessage,
        g_sessionLoggedOffMessage, g_deviceChangeMessage, g_protocolMessage, g_protocolV2Message,
        g_stopForSetupMessage);
}

bool RunMainWindow(CComposition& composition, const TRunFor& runFor, std::chrono::steady_clock::time_point deadline) {
    // A display that goes away ends the run as a stop request does.
    composition.SetDisplayLostHandler(
        [] { win::CStopRequest::GetInstance().Request(ui::mainwindow::kExitSessionEnded, "the X display was lost"); });
    if (!ui::shell::HasEnoughColours(win::GetDisplayBitsPerPixel())) {
        CLogTraceFacade::GetInstance().LogFormat("talmo - The display has %d bits per pixel: too few colours",
                                                 win::GetDisplayBitsPerPixel());
        ui::shell::AppMessageBox(nullptr, ui::shell::kTooFewColoursText, ui::shell::kTooFewColoursCaption,
                                 win::MB_ICONINFORMATION);
        return false;
    }
    const bool onDisplay = composition.HasDisplay();
    CMainWindowRun run(composition, onDisplay);
    return run.Run(runFor, deadline, onDisplay);
}

int LogStopRequest() {
    win::CStopRequest& stop = win::CStopRequest::GetInstance();
    CLogTraceFacade& log = CLogTraceFacade::GetInstance();
    if (const int signal = stop.GetSignal(); signal != 0)
        log.LogFormat("talmo - Stop requested (%s)", strsignal(signal));
    int exitCode = 0;
    std::string reason;
    if (stop.GetRequest(exitCode, reason))
        log.LogFormat("talmo - Stop requested (%s), exit code %d", reason.c_str(), exitCode);
    return exitCode;
}

}  // namespace Talmo::App
