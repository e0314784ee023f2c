#include "app/composition/ShellWiring.h"

#include <unistd.h>

#include <mutex>

#include "TalmoVersion.h"
#include "framework/core/logtrace/LogTrace.h"
#include "framework/core/sync/Synchronization.h"
#include "platform/sync/Sync.h"
#include "platform/text/Escape.h"
#include "platform/text/Format.h"
#include "platform/win/InterProcess.h"
#include "platform/win/RuntimeDirectory.h"
#include "platform/win/ThreadWindow.h"
#include "platform/win/WindowMessages.h"
#include "ui/shell/FirewallControl.h"
#include "ui/shell/HandOver.h"
#include "ui/shell/SingleInstance.h"
#include "ui/shell/StartupChecks.h"
#include "ui/shell/Statistics.h"

namespace Talmo::App {

using Tav::Ng::LogTrace::CLogTraceFacade;
namespace win = platform::win;

// What the main window will do with a hand-over; until it exists, each
// request is reported and left for the user (nothing is charged).
class CShellWiring::CTarget final : public ui::shell::IHandOverTarget,
                                    public ui::shell::SecondApplicationStartDetector::ISecondApplicationStartDetector {
public:
    explicit CTarget(IShellOwner& owner) : m_owner(owner) {}

    // The main window's own, once it exists; null: reported here.
    void SetMainWindow(ui::shell::IHandOverTarget* window) {
        platform::MutexLock lock(m_windowMutex);
        m_window = window;
    }

    void SetDialText(const std::string& text) override {
        if (!text.empty())
            Report(platform::text::Format("handed over: %s into the number entry",
                                          platform::text::EscapeForDisplay(text).c_str()));
        {
            platform::MutexLock lock(m_windowMutex);
            if (m_window != nullptr) {
                m_window->SetDialText(text);
                return;
            }
        }
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_dialText = text;
    }
    void ShowMainWindow() override {
        platform::MutexLock lock(m_windowMutex);
        if (m_window != nullptr) m_window->ShowMainWindow();
    }
    bool IsConfirmationOpen() const override {
        platform::MutexLock lock(m_windowMutex);
        return m_window != nullptr && m_window->IsConfirmationOpen();
    }
    void RequestCallConfirmation(const std::string& number, bool fromLink) override {
        Report(platform::text::Format("handed over: a call to %s (%s) waits for the user's confirmation",
                                      platform::text::EscapeForDisplay(number).c_str(),
                                      fromLink ? "link of another program" : "second start"));
        platform::MutexLock lock(m_windowMutex);
        if (m_window != nullptr) m_window->RequestCallConfirmation(number, fromLink);
    }
    void RequestSmsConfirmation(const std::string& number, const std::string& text) override {
        Report(platform::text::Format("handed over: an SMS of %zu characters to %s waits for the user's confirmation",
                                      text.size(), platform::text::EscapeForDisplay(number).c_str()));
        platform::MutexLock lock(m_windowMutex);
        if (m_window != nullptr) m_window->RequestSmsConfirmation(number, text);
    }
    void ReportRefusedHandOver(const std::string& line) override { Report(line); }
    void ExitApplication(int exitCode, const std::string& reason) override {
        Report(platform::text::Format("asked to end (%d): %s", exitCode, reason.c_str()));
        m_owner.Exit(exitCode, reason);
    }
    void OnSecondApplicationStart(ui::shell::SecondApplicationStartDetector::CDetector*, uintptr_t) override {
        Report("the program was started again");
        ShowMainWindow();
    }
    void OnSecondStartMessage() { Report("the program was started again (message)"); }

private:
    void Report(const std::string& line) {
        CLogTraceFacade::GetInstance().LogFormat("Shell - %s", line.c_str());
        m_owner.Say(line);
    }

    IShellOwner& m_owner;
    std::mutex m_mutex;
    std::string m_dialText;  // guarded by m_mutex
    mutable platform::Mutex m_windowMutex;
    ui::shell::IHandOverTarget* m_window GUARDED_BY(m_windowMutex) = nullptr;
};

class CShellWiring::CHandOverWindow final : public win::CThreadWindow {
public:
    explicit CHandOverWindow(CTarget& target)
        : CThreadWindow("Shell hand-over"),
          m_target(target),
          m_receiver(target),
          m_protocol(win::RegisterWindowMessage(ui::shell::kProtocolMessageName)),
          m_protocolV2(win::RegisterWindowMessage(ui::shell::kProtocolV2MessageName)),
          m_secondStart(win::RegisterWindowMessage(ui::shell::kSecondApplicationStartMessageName)),
          m_productSecondStart(
              win::RegisterWindowMessage(ui::shell::GetProductSecondApplicationStartMessageName(TALMO_PRODUCT_NAME))),
          m_stopForSetup(win::RegisterWindowMessage(ui::shell::GetStopForSetupMessageName(TALMO_PRODUCT_NAME))) {}
    ~CHandOverWindow() override { Stop(); }

    win::LRESULT WindowProc(win::UINT message, win::WPARAM wParam, win::LPARAM lParam) override {
        if (message != 0) {
            if (message == m_protocol) {
                m_receiver.PickUpHandedOverNumbers();
                return 0;
            }
            if (message == m_protocolV2) {
                m_receiver.PickUpHandedOverLink();
                return 0;
            }
            if (message == m_secondStart || message == m_productSecondStart) {
                m_target.OnSecondStartMessage();
                return 0;
            }
            if (message == m_stopForSetup) {
                m_receiver.OnStopForSetup();
                return 0;
            }
        }
        return CWindow::WindowProc(message, wParam, lParam);
    }

private:
    CTarget& m_target;
    ui::shell::CHandOverReceiver m_receiver;
    const win::UINT m_protocol, m_protocolV2, m_secondStart, m_productSecondStart, m_stopForSetup;
};

CShellWiring::CShellWiring() = default;

CShellWiring::~CShellWiring() { Stop(); }

bool CShellWiring::Start(IShellOwner& owner, std::string& error) {
    CLogTraceFacade& log = CLogTraceFacade::GetInstance();
    m_target = std::make_unique<CTarget>(owner);
    m_window = std::make_unique<CHandOverWindow>(*m_target);
    if (!m_window->Start()) {
        error = "the hand-over window could not be made";
        m_window.reset();
        m_target.reset();
        return false;
    }
    m_messages = win::StartInterProcessMessages();
    if (!m_messages) {
        error = "the user's other programs can't reach this one (" + win::RuntimeDirectoryPath() + ")";
        Stop();
        return false;
    }
    if (!ui::shell::SecondApplicationStartDetector::Create(m_target.get(), 0, m_detector, TALMO_PRODUCT_NAME))
        log.LogFormat("Shell - the second-start detector did not start (%s)",
                      ui::shell::SecondApplicationStartDetector::GetEventPath(TALMO_PRODUCT_NAME).c_str());
    ui::shell::AddFirewallException();
    const std::string trace = Tav::Ng::LogTrace::CTrace::GetInstance().GetFilePath();
    if (ui::shell::DeleteOversizedFile(trace))
        log.LogFormat("Shell - deleted the trace file %s: it was larger than %llu bytes", trace.c_str(),
                      static_cast<unsigned long long>(ui::shell::kMaxTraceFileSize));
    ui::shell::CStatistics statistics;
    statistics.Load();
    statistics.Increment(ui::shell::kStatStarts);
    log.LogFormat("Shell - receiving hand-overs (%s), start %d counted",
                  win::InterProcessSocketPath(static_cast<uint32_t>(::getpid())).c_str(),
                  statistics.GetCount(ui::shell::kStatStarts));
    return true;
}

void CShellWiring::Stop() {
    {
        Tav::Ng::Synchronization::CFrameworkLock lock;
        ui::shell::SecondApplicationStartDetector::Destroy(m_detector);
    }
    if (m_messages) win::StopInterProcessMessages();
    m_messages = false;
    if (m_window) m_window->Stop();
    m_window.reset();
    m_target.reset();
}

void CShellWiring::SetMainWindowTarget(ui::shell::IHandOverTarget* window) {
    if (m_target) m_target->SetMainWindow(window);
}

}  // namespace Talmo::App
