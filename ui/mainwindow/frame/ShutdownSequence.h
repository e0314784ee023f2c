#pragma once
// How the program ends, whatever asks it to: the user's Exit, a signal or
// the end of the session, the installer, a restart. ExitApplication asks
// the user when told to, records why, starts the watchdog that ends the
// process 15 s later in any case, and runs the numbered steps: the user
// interface is switched off, the plug-in module stopped (retried each
// second, forced after three retries), the service logged off (polled
// each second, given up after five retries), the session settings reset,
// the kernel and the sockets shut down, and at last the tray icon removed
// and the message loop ended.
#include <array>
#include <cstdint>
#include <ctime>
#include <functional>
#include <string>

namespace ui::mainwindow {

// The exit codes.
enum : int {
    kExitLiveUpdate = 5,
    kExitRestart = 6,
    kExitSessionEnded = 7,
    kExitUser = 8,
    kExitLogonAborted = 9,
    kExitElevation = 17,
    kExitSetup = 19,
};

inline constexpr uint32_t kTimerLogoffWait = 100;
inline constexpr uint32_t kTimerPluginWait = 102;
inline constexpr uint32_t kShutdownWatchdogMs = 15000;

// What the steps do to the program.
class IShutdownActions {
public:
    virtual ~IShutdownActions() = default;
    // The number of calls connected or on hold, and of the page's entries.
    virtual int CountConnectedCalls() = 0;
    virtual int CountListedCalls() = 0;
    // The question (OK and Cancel); true for OK.
    virtual bool Ask(const std::string& question) = 0;
    virtual void ReleaseSkin() = 0;
    virtual void CountStop(bool asked) = 0;
    // Starts the watchdog that ends the process after `milliseconds`.
    virtual void StartWatchdog(uint32_t milliseconds) = 0;
    virtual void ReleaseWanTest() = 0;
    virtual void SaveWindowPosition() = 0;
    virtual void DisableUserInterface() = 0;
    // The plug-in module: stop it; unload it (forced or not), true when done.
    virtual void StopPlugin() = 0;
    virtual bool UnloadPlugin(bool force) = 0;
    virtual void Disconnect(int exitCode, const std::string& reason) = 0;
    virtual bool IsDisconnected() = 0;
    virtual void CleanupSettings() = 0;
    // The kernel's shut-down step 1 to 7.
    virtual void ShutdownKernel(int step, int exitCode, const std::string& reason) = 0;
    virtual void ShutdownSockets() = 0;
    // Removes the tray icon, hides and ends the window, posts the quit.
    virtual void EndUserInterface() = 0;
    virtual void SetTimer(uint32_t id, uint32_t milliseconds) = 0;
    virtual void KillTimer(uint32_t id) = 0;
    virtual void Log(const std::string& line) = 0;
    // The clock of the steps' time stamps.
    virtual time_t Now() = 0;
};

class CMainWindowRouter;

class CShutdownSequence {
public:
    static constexpr int kStepCount = 14;

    explicit CShutdownSequence(IShutdownActions& actions);

    // Starts the shut-down; false (and nothing changed) when the user
    // declined or one runs already.
    bool ExitApplication(int exitCode, const std::string& reason, bool ask);
    // Claims the waits' timers, 100 (the log-off) and 102 (the plug-in).
    void Claim(CMainWindowRouter& router);

    bool IsRunning() const { return m_step != -1; }
    int GetStep() const { return m_step; }
    int GetExitCode() const { return m_exitCode; }
    const std::string& GetReason() const { return m_reason; }
    const std::string& GetLogText() const { return m_log; }
    time_t GetTimeStamp(int index) const { return m_times[static_cast<size_t>(index)]; }
    // The question the Exit command shows (with the calls in progress).
    std::string Question();

private:
    void RunStep(int step);
    void Next();
    void Line(const char* text);
    void StepDisableUserInterface();
    void StepPlugin();
    void StepLogOff();
    void StepCleanup();
    void StepKernel(int step);
    void StepEnd();
    void OnLogoffTick();
    void OnPluginTick();

    IShutdownActions& m_actions;
    int m_step = -1;
    int m_exitCode = 0;
    std::string m_reason;
    std::string m_log;
    std::array<time_t, 16> m_times{};
    int m_logoffWait = 0;
    int m_pluginWait = 0;
};

// The watchdog's body: waits `milliseconds` - 5000, then 5000 more (on
// `sleep`), then `end` (which flushes what must be kept and ends the
// process without the static destructors of the running threads).
void ShutdownWatchdogThread(uint32_t milliseconds, const std::function<void(uint32_t)>& sleep,
                            const std::function<void()>& end);

}  // namespace ui::mainwindow
