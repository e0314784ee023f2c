#include "ui/shell/SingleInstance.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <memory>

#include "framework/core/sync/Synchronization.h"
#include "framework/core/threads/ThreadPool.h"
#include "platform/sync/Sync.h"
#include "platform/text/Format.h"
#include "platform/win/DescriptorWatch.h"
#include "platform/win/RuntimeDirectory.h"
#include "platform/win/Window.h"
#include "platform/win/WindowMessages.h"
#include "ui/shell/HandOver.h"
#include "ui/shell/RegistryHelpers.h"

namespace ui::shell {

namespace {

// How often a wait for a lock looks again (flock has no timed wait).
constexpr uint32_t kLockPollMs = 50;

// Sleeps `ms`; false when the cancel event ended it.
bool Pause(platform::Event* cancel, uint32_t ms) {
    if (cancel != nullptr) return !cancel->Wait(ms);
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    return true;
}

bool IsCancelled(platform::Event* cancel) { return cancel != nullptr && cancel->IsSet(); }

void Broadcast(const std::string& messageName) {
    platform::win::SendNotifyMessage(platform::win::HWND_BROADCAST, platform::win::RegisterWindowMessage(messageName),
                                     0, 0);
}

// The executable a process runs, empty when it can't be read.
std::string ExecutableOf(const std::string& procLink) {
    char path[PATH_MAX + 1];
    const ssize_t length = ::readlink(procLink.c_str(), path, PATH_MAX);
    return length > 0 ? std::string(path, static_cast<size_t>(length)) : std::string();
}

}  // namespace

std::string GetProductSecondApplicationStartMessageName(std::string_view productName) {
    return std::string(productName) + kSecondApplicationStartMessageName;
}

std::string GetStopForSetupMessageName(std::string_view productName) {
    return "Stop" + std::string(productName) + "ForSetup";
}

std::string TrimSlashes(std::string_view text) {
    while (!text.empty() && text.front() == '/') text.remove_prefix(1);
    while (!text.empty() && text.back() == '/') text.remove_suffix(1);
    return std::string(text);
}

std::string LockFileName(std::string_view name) {
    std::string safe(name);
    for (char& c : safe)
        if (c == '/' || c == '\0') c = '_';
    if (safe.empty() || safe == "." || safe == "..") safe = "_" + safe;
    return safe;
}

// ---- CInstanceLock --------------------------------------------------------------

bool CInstanceLock::Open(std::string_view name) {
    Close();
    m_errorText.clear();
    m_errorNumber = 0;
    const std::string folder = platform::win::EnsureRuntimeDirectory();
    if (folder.empty()) {
        m_errorNumber = errno;
        const std::string wanted = platform::win::RuntimeDirectoryPath();
        m_errorText = "the runtime folder " + wanted + " " + platform::win::RuntimeDirectoryProblem(wanted);
        return false;
    }
    const std::string path = folder + "/" + LockFileName(name) + ".lock";
    const int fd = platform::win::OpenPrivateLockFile(path, m_errorText);
    if (fd < 0) {
        m_errorNumber = errno;
        return false;
    }
    m_fd = fd;
    m_path = path;
    return true;
}

bool CInstanceLock::Take(uint32_t timeoutMs, platform::Event* cancel) {
    if (m_fd < 0) return false;
    if (m_held) return true;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        int result;
        while ((result = ::flock(m_fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
        }
        if (result == 0) {
            m_held = true;
            return true;
        }
        if (errno != EWOULDBLOCK) return false;
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline || IsCancelled(cancel)) return false;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count();
        const uint32_t pause = left < kLockPollMs ? static_cast<uint32_t>(left) + 1 : kLockPollMs;
        if (!Pause(cancel, pause)) return false;
    }
}

void CInstanceLock::Close() {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
    m_held = false;
}

// ---- the start ---------------------------------------------------------------------

const char* GetStartDecisionName(EStartDecision decision) {
    switch (decision) {
        case EStartDecision::Run:
            return "run";
        case EStartDecision::HandedOver:
            return "handed over";
        case EStartDecision::Refused:
            return "refused";
        case EStartDecision::SecondStart:
            return "second start";
        case EStartDecision::Cancelled:
            return "cancelled";
        case EStartDecision::Failed:
            return "failed";
    }
    return "?";
}

EHandOver HandOverCommandLine(const CCommandLine& commandLine, std::string* refusal) {
    const RegistryRoot root = CurrentUserRoot();
    const std::string key = ApplicationRegistryPath();
    const auto refuse = [&](const std::string& number) {
        if (refusal != nullptr) *refusal = DescribeRefusedNumber(number);
        return EHandOver::Refused;
    };
    std::string number;
    if (commandLine.GetSwitchValue("callto", number) || commandLine.GetSwitchValue("call", number)) {
        const std::string stored = TrimSlashes(number);
        if (!IsHandOverCallText(StripLinkPrefix(stored, "callto"))) return refuse(number);
        RegistryWriteString(root, key, kTempNumberValue, stored);
        Broadcast(kProtocolMessageName);
        return EHandOver::HandedOver;
    }
    std::string text;
    if ((commandLine.GetSwitchValue("sms", number) || commandLine.GetSwitchValue("smsnumber", number)) &&
        commandLine.GetSwitchValue("smstext", text)) {
        const std::string stored = TrimSlashes(number);
        if (!IsHandOverNumber(stored)) return refuse(number);
        RegistryWriteString(root, key, kTempSmsNumberValue, stored);
        RegistryWriteString(root, key, kTempSmsMessageValue, text);
        Broadcast(kProtocolMessageName);
        return EHandOver::HandedOver;
    }
    return EHandOver::Nothing;
}

bool IsProcessOfThisProgram(uint32_t pid) {
    if (pid == 0 || pid > static_cast<uint32_t>(INT_MAX) || pid == static_cast<uint32_t>(::getpid())) return false;
    const std::string proc = "/proc/" + std::to_string(pid);
    struct stat st {};
    if (::stat(proc.c_str(), &st) != 0 || st.st_uid != ::geteuid()) return false;
    const std::string own = ExecutableOf("/proc/self/exe");
    return !own.empty() && ExecutableOf(proc + "/exe") == own;
}

bool CSingleInstance::TerminateByPid(uint32_t pid) {
    // Only an instance of this very program: the switch must not end any
    // other process of the user.
    if (!IsProcessOfThisProgram(pid)) {
        m_report.Say(platform::text::Format("process %u is not an instance of this program; not ended", pid));
        return false;
    }
    m_report.Say(platform::text::Format("ending the earlier instance, process %u", pid));
    return ::kill(static_cast<pid_t>(pid), SIGKILL) == 0;
}

EStartDecision CSingleInstance::Start(const CStartSettings& settings) {
    m_errorText.clear();
    // Concurrent starts take turns here (at most a few seconds each); the
    // start goes on whether or not it got its turn.
    CInstanceLock guard;
    if (guard.Open("QuennixRunning")) guard.Take(settings.guardWaitMs, settings.cancel);

    const std::string instanceName = settings.productName + " Running";
    uint32_t attempt = 0;
    while (!m_instance.Open(instanceName)) {
        // A runtime folder that can't be used won't get better by waiting.
        if (m_instance.GetErrorText().rfind("the runtime folder ", 0) == 0) break;
        if (++attempt >= settings.probeAttempts) {
            m_report.ReportError("Unable to create testmutex",
                                 platform::text::Format("Error:%d", m_instance.GetErrorNumber()));
            break;
        }
        if (!Pause(settings.cancel, settings.probePauseMs)) return EStartDecision::Cancelled;
    }
    if (!m_instance.IsOpen()) {
        m_errorText = m_instance.GetErrorText();
        return EStartDecision::Failed;
    }
    if (m_instance.Take(0)) return EStartDecision::Run;

    // Another instance runs.
    std::string refusal;
    switch (HandOverCommandLine(settings.commandLine, &refusal)) {
        case EHandOver::HandedOver:
            m_report.Say("handed over to the running instance");
            return EStartDecision::HandedOver;
        case EHandOver::Refused:
            m_report.Say(refusal);
            return EStartDecision::Refused;
        case EHandOver::Nothing:
            break;
    }
    if (settings.commandLine.HasSwitch("multistart")) {
        m_report.Say("another instance is running; running beside it (multistart)");
        return EStartDecision::Run;
    }
    Broadcast(GetProductSecondApplicationStartMessageName(settings.productName));
    {
        Tav::Ng::Synchronization::CFrameworkLock lock;
        SecondApplicationStartDetector::SignalRunningInstance(settings.productName);
    }
    m_report.Say(platform::text::Format("another instance is running (%s); told it, waiting up to %u ms for it to end",
                                        m_instance.GetPath().c_str(), settings.runningInstanceWaitMs));
    m_waited = true;
    if (m_instance.Take(settings.runningInstanceWaitMs, settings.cancel)) return EStartDecision::Run;
    if (IsCancelled(settings.cancel)) return EStartDecision::Cancelled;
    uint32_t pid = 0;
    if (!settings.commandLine.GetSwitchUInt("pid", pid)) return EStartDecision::SecondStart;
    TerminateByPid(pid);
    if (m_instance.Take(settings.afterTerminationWaitMs, settings.cancel)) return EStartDecision::Run;
    return IsCancelled(settings.cancel) ? EStartDecision::Cancelled : EStartDecision::SecondStart;
}

// ---- the second-start detector ----------------------------------------------------

namespace SecondApplicationStartDetector {

// The FIFO is watched by the program's descriptor watch thread; each signal
// is handed to a job of the framework's pool, which calls the interface with
// the framework lock held (so that waiting for the lock never holds up the
// other watches). The detector is shared by its handle, the watch and a
// running job; whichever lets go last deletes it.
class CDetector : public std::enable_shared_from_this<CDetector> {
public:
    CDetector(ISecondApplicationStartDetector* itf, uintptr_t context) : m_context(context), m_itf(itf) {}
    ~CDetector() {
        if (m_fifo >= 0) ::close(m_fifo);
    }
    CDetector(const CDetector&) = delete;
    CDetector& operator=(const CDetector&) = delete;

    bool Open(const std::string& path) {
        if (::mkfifo(path.c_str(), 0600) != 0 && errno != EEXIST) return false;
        // Read and write: the FIFO never reports its last writer gone.
        m_fifo = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
        if (m_fifo < 0) return false;
        struct stat st {};
        return ::fstat(m_fifo, &st) == 0 && S_ISFIFO(st.st_mode) && st.st_uid == ::geteuid();
    }

    // The handle's share of the detector, kept until Destroy.
    bool Watch(std::shared_ptr<CDetector> self) {
        m_watch = platform::win::AddDescriptorWatch(m_fifo, [self] { self->OnSignalled(); });
        if (m_watch == 0) return false;
        m_self = std::move(self);
        return true;
    }

    // Under the framework lock, which every call of the interface holds.
    void Stop() REQUIRES(TAV_FRAMEWORK_MUTEX) { m_itf = nullptr; }
    // The handle's share, once the interface is gone: the watch lets go of
    // its own share after its last call.
    std::shared_ptr<CDetector> Release() {
        platform::win::RemoveDescriptorWatch(m_watch);
        return std::move(m_self);
    }

private:
    // On the watch thread.
    void OnSignalled() {
        // Every signal that came in since counts as one.
        char bytes[64];
        while (::read(m_fifo, bytes, sizeof bytes) > 0) {
        }
        {
            platform::MutexLock lock(m_callMutex);
            // A job that is calling calls once more: the signal came after
            // its call began.
            if (m_calling) {
                m_callAgain = true;
                return;
            }
            m_calling = true;
        }
        auto job = std::make_unique<std::shared_ptr<CDetector>>(shared_from_this());
        if (Tav::Ng::CThreadPool::GetInstance().StartThread(&CDetector::Call, job.get(),
                                                            "SecondApplicationStartDetector")) {
            job.release();  // the job's now
            return;
        }
        platform::MutexLock lock(m_callMutex);
        m_calling = false;
    }

    static void Call(void* context) {
        const std::unique_ptr<std::shared_ptr<CDetector>> job(static_cast<std::shared_ptr<CDetector>*>(context));
        CDetector& self = **job;
        for (;;) {
            {
                Tav::Ng::Synchronization::CFrameworkLock lock;
                if (self.m_itf != nullptr) self.m_itf->OnSecondApplicationStart(&self, self.m_context);
            }
            platform::MutexLock lock(self.m_callMutex);
            if (!self.m_callAgain) {
                self.m_calling = false;
                return;
            }
            self.m_callAgain = false;
        }
    }

    const uintptr_t m_context;
    ISecondApplicationStartDetector* m_itf GUARDED_BY(TAV_FRAMEWORK_MUTEX);
    int m_fifo = -1;
    platform::win::DescriptorWatchId m_watch = 0;
    std::shared_ptr<CDetector> m_self;
    platform::Mutex m_callMutex;
    bool m_calling GUARDED_BY(m_callMutex) = false;
    bool m_callAgain GUARDED_BY(m_callMutex) = false;
};

std::string GetEventName(std::string_view name) {
    return std::string(name) + " has been started {122DA47B-821F-4385-82CC-97B87D12118D}";
}

std::string GetEventPath(std::string_view name) {
    return platform::win::RuntimeDirectoryPath() + "/" + LockFileName(GetEventName(name));
}

bool Create(ISecondApplicationStartDetector* itf, uintptr_t context, CDetector*& handle, std::string_view name) {
    handle = nullptr;
    if (platform::win::EnsureRuntimeDirectory().empty()) return false;
    auto detector = std::make_shared<CDetector>(itf, context);
    if (!detector->Open(GetEventPath(name))) return false;
    CDetector* raw = detector.get();
    if (!raw->Watch(std::move(detector))) return false;
    handle = raw;
    return true;
}

void Destroy(CDetector*& handle) {
    if (handle == nullptr) return;
    {
        Tav::Ng::Synchronization::CFrameworkLock lock;
        handle->Stop();
    }
    const std::shared_ptr<CDetector> last = handle->Release();
    handle = nullptr;
}

bool SignalRunningInstance(std::string_view name) {
    const std::string path = GetEventPath(name);
    const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return false;  // ENXIO: nobody listens
    struct stat st {};
    bool signalled = ::fstat(fd, &st) == 0 && S_ISFIFO(st.st_mode) && st.st_uid == ::geteuid();
    if (signalled) {
        const char byte = 1;
        ssize_t written;
        while ((written = ::write(fd, &byte, 1)) < 0 && errno == EINTR) {
        }
        // A full FIFO holds signals enough already.
        signalled = written == 1 || errno == EAGAIN;
    }
    ::close(fd);
    return signalled;
}

}  // namespace SecondApplicationStartDetector

}  // namespace ui::shell
