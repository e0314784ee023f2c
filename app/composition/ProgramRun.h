#pragma once
// The steps of the talmo program that main() puts in order: the process's
// own settings and arguments, the client's option switches, the answer to
// the single-instance check, and the main window's run on the composition's
// display with everything it connects held for its life.
#include <chrono>
#include <cstdint>
#include <string>

#include "ui/mainwindow/KernelNotifyWindow.h"
#include "ui/shell/SingleInstance.h"

namespace Talmo::App {

class CComposition;

// "-runfor:<milliseconds>": the run ends after that time.
struct TRunFor {
    bool set = false;
    uint32_t milliseconds = 0;
};

// The process's own settings (SIGPIPE ignored, large blocks mapped on their
// own, idle threads that end) and the command line; false (exit status 2,
// said on stderr) when an argument is refused.
bool PrepareProcess(int argc, char** argv, TRunFor& runFor);
// The client's option switches, before the framework starts.
void SetClientOptions();
// "talmo[<instance>]", the prefix of what the program says.
void SetProgramPrefix(const std::string& prefix);
const std::string& GetProgramPrefix();
// A line on stdout (a closed stdout is no reason to end).
void Say(const char* format, ...) __attribute__((format(printf, 1, 2)));
// What the program's kernel hands on besides the main window's notices: the
// server's SMS answers go to the SMS outbox; chat texts reach the chat
// windows through the main window.
class CProgramNotifyReceiver final : public ui::mainwindow::IKernelNotifyReceiver {
public:
    void OnChatText(const std::string&, const std::string&) override {}
    void OnServerMessage(int32_t code, const CVoipSignalingMessageV2& message) override;
};

// What the single-instance check tells: its lines on the program's output,
// its error report to the report site. Lives to the end of the process.
ui::shell::IStartReport& ProgramStartReport();
// The single-instance check with the program's start settings (a stop
// request cancels its waits): the exit status of a start that does not run,
// said as it is; -1 when the program runs.
int StartSingleInstance(ui::shell::CSingleInstance& instance);
// The composition installed and the framework started; false (exit status
// 1, said on stderr) when either failed.
bool StartFramework(CComposition& composition);
// The shell and the session kernel (whose logon the main window decides),
// each said when it did not start: the program runs on without them.
void StartShellAndKernel(CComposition& composition, ui::mainwindow::IKernelNotifyReceiver& receiver);
// The exit status of a start that does not run (a hand-over, a refusal, a
// wait that ended), said as it is; -1 when the program runs.
int ExitStatusOfStart(ui::shell::EStartDecision decision, const ui::shell::CSingleInstance& instance);
// Once the framework runs: one line on stderr when the log file cannot be
// written, and the log's lines of the start.
void LogStart(bool waited);
// The main window on the composition's display (headless without one), its
// message loop until the window closes, a stop request or the -runfor:
// time; then everything it connected is let go in reverse and the window
// destroyed. False when the display has too few colours or no skin could
// be loaded (the user told).
bool RunMainWindow(CComposition& composition, const TRunFor& runFor, std::chrono::steady_clock::time_point deadline);
// The exit status the stop asked for (logged with its reason).
int LogStopRequest();

}  // namespace Talmo::App
