// The talmo program. Until the client's windows exist it starts the
// framework with the client's option settings, keeps it running as long as
// it is asked to ("-runfor:<milliseconds>", ended early by SIGINT or
// SIGTERM), logs what it did and shuts the framework down again.
//
// The framework reference comes first, so that the framework is built
// before the program's own globals and destroyed after them.
#include "framework/core/startup/TavReference.h"

#include <signal.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "TalmoVersion.h"
#include "framework/core/logtrace/LogTrace.h"
#include "framework/core/startup/DuplicateInstanceProtector.h"
#include "platform/win/WindowMessages.h"

namespace {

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

// The value of the switch `name` ("-name:value", "/name=value", ...), if given.
bool FindSwitch(int argc, char** argv, const char* name, std::string& value) {
    const size_t length = std::strlen(name);
    for (int i = 1; i < argc; ++i) {
        const char* argument = argv[i];
        if (argument[0] != '-' && argument[0] != '/' && argument[0] != '+') continue;
        if (strncasecmp(argument + 1, name, length) != 0) continue;
        const char separator = argument[1 + length];
        if (separator != ':' && separator != '=') continue;
        value = argument + 2 + length;
        return true;
    }
    return false;
}

// The client's option switches (what the application sets before it starts
// the framework). The framework's own duplicate-instance protection stays on
// until the application's single-instance hand-over takes its place.
void SetClientOptions() {
    CTav::COptions& options = CTav::GetOptions();
    options.m_bFrameworkSplash = false;
    options.m_bManagementServiceLink = false;
    options.m_bSwitchThree = false;
    options.m_bStatusMessages = false;
    options.m_bVersionServerOff = true;
}

// Waits up to `milliseconds` for SIGINT or SIGTERM (blocked in every thread).
void RunFor(uint32_t milliseconds, const sigset_t& stopSignals) {
    timespec remaining{static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000L};
    for (;;) {
        const int signal = ::sigtimedwait(&stopSignals, nullptr, &remaining);
        if (signal >= 0 || errno != EINTR) return;
    }
}

}  // namespace

int main(int argc, char** argv) {
    // Blocked before the framework's threads exist, so that every thread
    // leaves them to the wait below.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    SetClientOptions();
    CTav* tav = CTav::GetInstance();
    CTav::CSystem* system = CTav::GetSystem();
    const CTav::CApplicationInfo& info = system->GetApplicationInfo();
    const char* name = info.m_name.c_str();
    const int32_t instance = info.m_instanceNumber;
    std::printf("%s[%d]: %s %s (%s) starting\n", name, instance, g_productName.c_str(), TALMO_VERSION_STRING,
                info.m_versionText.c_str());
    std::fflush(stdout);

    if (!tav->InitTavFramework()) {
        std::printf("%s[%d]: the framework did not start: %s\n", name, instance,
                    tav->GetStartState().m_errorText.c_str());
        tav->ShutdownTavFramework();
        return 1;
    }

    Tav::Ng::LogTrace::CLogTraceFacade& log = Tav::Ng::LogTrace::CLogTraceFacade::GetInstance();
    const bool waited = CTav::CDuplicateInstanceProtector::GetInstance().HasWaited();
    log.LogFormat("talmo - Framework started: %s %s (%s), instance %s, %s environment%s", g_productName.c_str(),
                  info.m_versionText.c_str(), g_companyName.c_str(), info.m_instanceText.c_str(),
                  tav->IsTestEnvironment() ? "test" : "production",
                  waited ? ", after another instance with this number had stopped" : "");
    log.LogFormat(
        "talmo - Registered window messages: TaskbarCreated=0x%X SecondApplicationStart=0x%X/0x%X "
        "logged off=0x%X winmm_devicechange=0x%X quennix protocol=0x%X/0x%X ForSetup=0x%X",
        g_taskbarCreatedMessage, g_productSecondApplicationStartMessage, g_secondApplicationStartMessage,
        g_sessionLoggedOffMessage, g_deviceChangeMessage, g_protocolMessage, g_protocolV2Message,
        g_stopForSetupMessage);
    if (waited)
        std::printf("%s[%d]: another instance with number %d was running; started after it stopped\n", name, instance,
                    instance);
    std::printf("%s[%d]: framework started (%s environment)\n", name, instance,
                tav->IsTestEnvironment() ? "test" : "production");
    std::fflush(stdout);

    std::string runFor;
    if (FindSwitch(argc, argv, "runfor", runFor)) {
        const unsigned long milliseconds = std::strtoul(runFor.c_str(), nullptr, 10);
        RunFor(milliseconds > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(milliseconds), stopSignals);
    }

    log.LogFormat("talmo - Shutting the framework down");
    tav->ShutdownTavFramework();
    std::printf("%s[%d]: framework stopped\n", name, instance);
    return 0;
}
