#pragma once
// The program's error reports and crash handling:
//   error reports   go to the service's common site over HTTPS, with the
//                   product's name, domain and version
//   crash handler   installed at the start; it writes crash reports into
//                   <data folder>/crashes and starts the crash reporter
//                   (talmo-crashreport beside the program, when it is there)
#include <string>

#include "ui/shell/ErrorReport.h"

namespace account {
class CMacAddress;
}

namespace Talmo::App {

// The facts every error report carries that the shell cannot know itself,
// the computer's hardware address among them (from `mac`; null: the
// program's); with `withSession`, the session kernel's too (heartbeat
// interval, logged on, connection method): only once the kernel runs.
ui::shell::ErrorReportFactsSource ErrorReportFacts(bool withSession = false, account::CMacAddress* mac = nullptr);
// Puts those facts in place for good (a program without a composition).
void InstallErrorReportFacts(bool withSession = false);

// The folder the crash reports go to ("" when the data folder is missing).
std::string CrashReportFolder();
// The program's crash handler while this lives (once installed).
class CProgramCrashHandler {
public:
    CProgramCrashHandler() = default;
    ~CProgramCrashHandler();
    CProgramCrashHandler(const CProgramCrashHandler&) = delete;
    CProgramCrashHandler& operator=(const CProgramCrashHandler&) = delete;
    // False with the reason when the handler could not be installed.
    bool Install(std::string& errorText);

private:
    bool m_installed = false;
};
// The crash reports name the stored account (the one the session signs on
// with) from now on.
void SetCrashReportAccount();

}  // namespace Talmo::App
