#include "framework/core/startup/DuplicateInstanceProtector.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "framework/core/logtrace/LogTrace.h"
#include "framework/core/startup/Splash.h"
#include "framework/core/sync/Synchronization.h"
#include "platform/win/RuntimeDirectory.h"

using Tav::Ng::Synchronization::CFrameworkLock;

CTav::CDuplicateInstanceProtector& CTav::CDuplicateInstanceProtector::GetInstance() {
    static CDuplicateInstanceProtector instance;
    return instance;
}

CTav::CDuplicateInstanceProtector::~CDuplicateInstanceProtector() {
    if (m_fd >= 0) ::close(m_fd);
}

std::string CTav::CDuplicateInstanceProtector::GetLockFileName(const std::string& applicationName,
                                                               int32_t instanceNumber) {
    std::string name = applicationName;
    for (char& c : name)
        if (c == '/') c = '_';
    return name + "[" + std::to_string(instanceNumber) + "].lock";
}

bool CTav::CDuplicateInstanceProtector::Init() {
    const CApplicationInfo& info = CTav::GetSystem()->GetApplicationInfo();
    return Init(info.m_name, info.m_instanceNumber);
}

bool CTav::CDuplicateInstanceProtector::Init(const std::string& applicationName, int32_t instanceNumber) {
    if (CTav::GetOptions().m_bDuplicateInstanceProtectionOff) return true;
    // A second start in one process keeps the file (and the name) it has.
    if (m_fd >= 0) return true;
    m_errorText.clear();
    const std::string directory = platform::win::EnsureRuntimeDirectory();
    if (directory.empty()) {
        const std::string wanted = platform::win::RuntimeDirectoryPath();
        m_errorText = "the runtime folder " + wanted + " " + platform::win::RuntimeDirectoryProblem(wanted);
        return false;
    }
    const std::string path = directory + "/" + GetLockFileName(applicationName, instanceNumber);
    const int fd = platform::win::OpenPrivateLockFile(path, m_errorText);
    if (fd < 0) return false;
    m_fd = fd;
    m_path = path;
    return true;
}

void CTav::CDuplicateInstanceProtector::CancelWait() {
    m_bCancelled = true;
    m_cancelEvent.Set();
}

bool CTav::CDuplicateInstanceProtector::WaitForOtherInstances() {
    if (CTav::GetOptions().m_bDuplicateInstanceProtectionOff || m_fd < 0 || m_bHeld) return true;
    if (m_bCancelled) return false;
    int result;
    while ((result = ::flock(m_fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
    }
    if (result == 0) {
        m_bHeld = true;
        return true;
    }
    if (errno != EWOULDBLOCK) return true;

    {
        CFrameworkLock lock;
        Tav::Ng::Startup::AddSplashLine("Waiting for duplicate instances to stop...");
        Tav::Ng::LogTrace::CLogTraceFacade::GetInstance().LogFormat(
            "CTav::CDuplicateInstanceProtector::WaitForOtherInstances - Waiting for duplicate instances to stop... "
            "(%s)",
            m_path.c_str());
    }
    m_bWaited = true;
    if (const WaitObserver observer = m_observer.load()) observer(m_path);
    // The other process lets the name go when it ends; flock has no wait
    // that another thread can end, so the wait polls, and a cancel ends it
    // at once.
    constexpr uint32_t kPollMs = 100;
    for (;;) {
        while ((result = ::flock(m_fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
        }
        if (result == 0 || errno != EWOULDBLOCK) break;
        if (m_cancelEvent.Wait(kPollMs) || m_bCancelled) {
            CFrameworkLock lock;
            Tav::Ng::Startup::ContinueSplashLine("cancelled.");
            Tav::Ng::LogTrace::CLogTraceFacade::GetInstance().LogFormat(
                "CTav::CDuplicateInstanceProtector::WaitForOtherInstances - Waiting for duplicate instances to "
                "stop... cancelled.");
            return false;
        }
    }
    m_bHeld = result == 0;
    CFrameworkLock lock;
    Tav::Ng::Startup::ContinueSplashLine("done.");
    Tav::Ng::LogTrace::CLogTraceFacade::GetInstance().LogFormat(
        "CTav::CDuplicateInstanceProtector::WaitForOtherInstances - Waiting for duplicate instances to stop... done.");
    return true;
}
