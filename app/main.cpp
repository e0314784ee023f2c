// The talmo program. It runs once per user: a second start hands its call or
// SMS to the running instance and ends, or tells it that it was started
// again and ends unless the running instance ends within 18 s
// (ui/shell/SingleInstance.h). The running instance composes the framework
// with every module (app/composition), starts it with the client's option
// settings, shows the main window (on the X display, or headless without
// one) and runs its message loop until the window is closed, SIGINT,
// SIGTERM or SIGHUP arrives, the installer's stop message comes, or
// "-runfor:<milliseconds>" has passed; then it logs off and shuts the
// framework down again.
//
// The framework reference comes first, so that the framework is built
// before the program's own globals and destroyed after them.
#include "framework/core/startup/TavReference.h"

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "TalmoVersion.h"
#include "app/composition/Composition.h"
#include "app/composition/ProgramRun.h"
#include "framework/core/logtrace/LogTrace.h"
#include "platform/win/StopRequest.h"
#include "ui/shell/SingleInstance.h"

using namespace Talmo::App;

int main(int argc, char** argv) {
    TRunFor runFor;
    if (!PrepareProcess(argc, argv, runFor)) return 2;
    platform::win::CStopRequest::GetInstance().Start();
    SetClientOptions();
    CTav* tav = CTav::GetInstance();
    const CTav::CApplicationInfo& info = CTav::GetSystem()->GetApplicationInfo();
    SetProgramPrefix(info.m_name + "[" + std::to_string(info.m_instanceNumber) + "]");
    const char* prefix = GetProgramPrefix().c_str();

    // One running instance per user; it holds its claim until the process ends.
    static ui::shell::CSingleInstance singleInstance(ProgramStartReport());
    if (const int status = StartSingleInstance(singleInstance); status >= 0) return status;
    const bool waited = singleInstance.HasWaited();
    // The run-time library's random numbers differ from run to run.
    std::srand(static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
               static_cast<unsigned>(::getpid()));
    Say("%s: %s %s (%s) starting\n", prefix, TALMO_PRODUCT_NAME, TALMO_VERSION_STRING, info.m_versionText.c_str());

    // The receiver outlives the composition's kernel.
    CProgramNotifyReceiver receiver;
    CComposition composition;
    if (!StartFramework(composition)) return 1;
    LogStart(waited);
    StartShellAndKernel(composition, receiver);
    if (waited) Say("%s: another instance was running; started after it ended\n", prefix);
    Say("%s: configuration: %s\n", prefix, composition.DescribeStore().c_str());
    Say("%s: framework started (%s environment)\n", prefix, tav->IsTestEnvironment() ? "test" : "production");

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(runFor.milliseconds);
    const bool ran = RunMainWindow(composition, runFor, deadline);
    const int exitCode = ran ? LogStopRequest() : 1;
    composition.StopShell();
    composition.StopKernel();
    Tav::Ng::LogTrace::CLogTraceFacade::GetInstance().LogFormat("talmo - Shutting the framework down");
    tav->ShutdownTavFramework();
    if (ran) Say("%s: framework stopped\n", prefix);
    return exitCode;
}
