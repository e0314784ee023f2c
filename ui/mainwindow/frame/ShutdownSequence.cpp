#include "ui/mainwindow/frame/ShutdownSequence.h"

#include <algorithm>

#include "platform/text/Format.h"
#include "ui/mainwindow/base/MainWindowRouter.h"
#include "ui/shell/Helpers.h"

namespace ui::mainwindow {

namespace {

constexpr int kLogoffRetries = 5;
constexpr int kPluginRetries = 3;
constexpr uint32_t kWaitTickMs = 1000;

void RegisterShutdownTexts() {
    const struct {
        uint32_t id;
        const char* text;
    } texts[] = {{150, "There are %d calls in progress, exiting the application will end them.\r\n"},
                 {160, "Are you sure you want to exit the application?"}};
    for (const auto& t : texts)
        if (ui::shell::LoadResourceString(t.id).empty()) ui::shell::SetResourceString(t.id, t.text);
}

const char* const kKernelLines[] = {
    "Shutdown the application kernel step 1...", "Shutdown the application kernel step 2...",
    "Shutdown the application kernel step 3...", "Shutdown the application kernel step 4...",
    "Shutdown the application kernel step 5...", "Shutdown the application kernel step 6...",
    "Shutdown the application kernel step 7...",
};

}  // namespace

CShutdownSequence::CShutdownSequence(IShutdownActions& actions) : m_actions(actions) { RegisterShutdownTexts(); }

std::string CShutdownSequence::Question() {
    std::string question = ui::shell::LoadTranslatedString(160);
    if (m_actions.CountConnectedCalls() > 0)
        question = ui::shell::FormatTranslatedString(150, m_actions.CountListedCalls()) + question;
    return question;
}

bool CShutdownSequence::ExitApplication(int exitCode, const std::string& reason, bool ask) {
    // A second request while the steps run changes nothing.
    if (m_step != -1) return false;
    m_actions.ReleaseWanTest();
    if (ask) {
        const std::string question = Question();
        std::string line = question;
        std::replace(line.begin(), line.end(), '\r', ' ');
        std::replace(line.begin(), line.end(), '\n', ' ');
        m_actions.Log("Shutdown - asking: " + line);
        if (!m_actions.Ask(question)) return false;
    }
    m_actions.ReleaseSkin();
    m_times.fill(m_actions.Now());
    m_step = 0;
    m_exitCode = exitCode;
    m_reason = reason;
    m_actions.Log(platform::text::Format("Shutdown - exit code %d: %s", exitCode, reason.c_str()));
    m_actions.CountStop(ask);
    m_actions.StartWatchdog(kShutdownWatchdogMs);
    RunStep(1);
    return true;
}

void CShutdownSequence::Line(const char* text) {
    m_log += text;
    m_log += "\r\n";
    m_actions.Log(std::string("Shutdown - ") + text);
}

void CShutdownSequence::Next() { RunStep(m_step + 1); }

void CShutdownSequence::RunStep(int step) {
    if (step > kStepCount) return;
    m_step = step;
    if (step == 1) m_actions.SaveWindowPosition();
    m_times[static_cast<size_t>(step)] = m_actions.Now();
    switch (step) {
        case 1:
            StepDisableUserInterface();
            break;
        case 2:
            m_actions.ReleaseWanTest();
            Next();
            break;
        case 3:
            StepPlugin();
            break;
        case 4:
            StepLogOff();
            break;
        case 5:
            StepCleanup();
            break;
        case 13:
            Line("Shutdown the application socket...");
            m_actions.ShutdownSockets();
            Next();
            break;
        case 14:
            StepEnd();
            break;
        default:
            StepKernel(step - 5);
            break;
    }
}

void CShutdownSequence::StepDisableUserInterface() {
    Line("Disabling user interface...");
    m_actions.DisableUserInterface();
    Next();
}

void CShutdownSequence::StepPlugin() {
    m_pluginWait = 0;
    m_actions.StopPlugin();
    if (m_actions.UnloadPlugin(false)) {
        Next();
        return;
    }
    m_actions.SetTimer(kTimerPluginWait, kWaitTickMs);
}

void CShutdownSequence::StepLogOff() {
    Line("Logging of from voip network...");
    m_logoffWait = 0;
    m_actions.Disconnect(m_exitCode, m_reason);
    m_actions.SetTimer(kTimerLogoffWait, kWaitTickMs);
}

void CShutdownSequence::StepCleanup() {
    Line("Cleanup settings...");
    m_actions.CleanupSettings();
    Next();
}

void CShutdownSequence::StepKernel(int kernelStep) {
    Line(kKernelLines[kernelStep - 1]);
    m_actions.ShutdownKernel(kernelStep, m_exitCode, m_reason);
    Next();
}

void CShutdownSequence::StepEnd() {
    Line("Shutdown the user interface...");
    m_actions.EndUserInterface();
}

void CShutdownSequence::Claim(CMainWindowRouter& router) {
    router.ClaimTimer(kTimerLogoffWait, "shut-down", [this](uint32_t) { OnLogoffTick(); });
    router.ClaimTimer(kTimerPluginWait, "shut-down", [this](uint32_t) { OnPluginTick(); });
}

void CShutdownSequence::OnLogoffTick() {
    if (m_step != 4) {
        m_actions.KillTimer(kTimerLogoffWait);
        return;
    }
    if (m_logoffWait < kLogoffRetries) {
        ++m_logoffWait;
        if (!m_actions.IsDisconnected()) return;
    }
    m_actions.KillTimer(kTimerLogoffWait);
    Next();
}

void CShutdownSequence::OnPluginTick() {
    if (m_step != 3) {
        m_actions.KillTimer(kTimerPluginWait);
        return;
    }
    if (m_pluginWait < kPluginRetries) {
        ++m_pluginWait;
        if (!m_actions.UnloadPlugin(false)) return;
    } else {
        m_actions.UnloadPlugin(true);
    }
    m_actions.KillTimer(kTimerPluginWait);
    Next();
}

void ShutdownWatchdogThread(uint32_t milliseconds, const std::function<void(uint32_t)>& sleep,
                            const std::function<void()>& end) {
    sleep(milliseconds > 5000 ? milliseconds - 5000 : 0);
    sleep(5000);
    end();
}

}  // namespace ui::mainwindow
