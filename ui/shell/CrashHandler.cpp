#include "ui/shell/CrashHandler.h"

#include <errno.h>
#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <ucontext.h>
#include <unistd.h>

#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string_view>

#include "platform/text/Format.h"
#include "ui/shell/CommandLine.h"
#include "ui/shell/Helpers.h"

extern char** environ;

namespace ui::shell {
namespace {

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
constexpr size_t kSignalCount = sizeof kSignals / sizeof kSignals[0];
constexpr size_t kMaxFrames = 128;
constexpr size_t kUserNameSize = 256;
constexpr size_t kAlternateStackSize = 64 * 1024;

// A signal stack mapped on its own: its pages are touched only when a
// signal runs on it.
class CSignalStack {
public:
    explicit CSignalStack(size_t size)
        : m_size(size),
          m_base(::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0)) {}
    ~CSignalStack() {
        if (m_base != MAP_FAILED) ::munmap(m_base, m_size);
    }
    CSignalStack(const CSignalStack&) = delete;
    CSignalStack& operator=(const CSignalStack&) = delete;
    void* Data() const { return m_base != MAP_FAILED ? m_base : nullptr; }
    size_t Size() const { return m_size; }

private:
    size_t m_size;
    void* m_base;
};

// Everything the handler reads is prepared here beforehand; the handler
// allocates nothing.
struct CrashState {
    int fd = -1;
    std::string path;
    std::string header;  // product, version, computer, process lines
    std::vector<std::string> reporterArguments;
    std::vector<char*> reporterArgv;  // into reporterArguments, then null
    struct sigaction previous[kSignalCount] {};
    CSignalStack alternateStack{kAlternateStackSize};
};

std::mutex g_installMutex;  // install and uninstall only, never the handler
CrashState* g_state = nullptr;
std::atomic<CrashState*> g_active{nullptr};
std::atomic<bool> g_entered{false};

// The account name: written by SetCrashUserName, read by the handler.
char g_userName[kUserNameSize] = {};
std::atomic<size_t> g_userNameLength{0};

void WriteAll(int fd, const char* data, size_t length) {
    while (length > 0) {
        const ssize_t n = ::write(fd, data, length);
        if (n < 0) {
            if (errno == EINTR) continue;
            return;
        }
        data += n;
        length -= static_cast<size_t>(n);
    }
}

void WriteText(int fd, const char* text) { WriteAll(fd, text, std::strlen(text)); }

void WriteNumber(int fd, unsigned long long value, unsigned base) {
    char buffer[32];
    size_t at = sizeof buffer;
    do {
        buffer[--at] = "0123456789abcdef"[value % base];
        value /= base;
    } while (value != 0 && at > 0);
    if (base == 16) WriteText(fd, "0x");
    WriteAll(fd, buffer + at, sizeof buffer - at);
}

void WriteField(int fd, const char* name) {
    WriteText(fd, name);
    WriteText(fd, ": ");
}

const char* SignalName(int signal) {
    switch (signal) {
        case SIGSEGV:
            return "SIGSEGV";
        case SIGBUS:
            return "SIGBUS";
        case SIGILL:
            return "SIGILL";
        case SIGFPE:
            return "SIGFPE";
        case SIGABRT:
            return "SIGABRT";
        default:
            return "signal";
    }
}

void* InterruptedInstruction(void* context) {
    if (context == nullptr) return nullptr;
    const auto* uc = static_cast<const ucontext_t*>(context);
#if defined(__x86_64__)
    return reinterpret_cast<void*>(uc->uc_mcontext.gregs[REG_RIP]);
#elif defined(__aarch64__)
    return reinterpret_cast<void*>(uc->uc_mcontext.pc);
#else
    (void)uc;
    return nullptr;
#endif
}

void StartReporter(const CrashState& state) {
    if (state.reporterArgv.empty()) return;
    const pid_t child = ::fork();
    if (child == 0) {
        // The reporter outlives the crashed process: a session of its own,
        // so that the terminal's signals to the program's group spare it.
        ::setsid();
        ::execve(state.reporterArgv[0], state.reporterArgv.data(), environ);
        ::_exit(127);
    }
}

void CrashSignalHandler(int signal, siginfo_t* info, void* context) {
    CrashState* state = g_active.load();
    // A second fault while the report is written ends the process at once.
    if (state != nullptr && !g_entered.exchange(true)) {
        const int fd = state->fd;
        WriteAll(fd, state->header.data(), state->header.size());
        WriteField(fd, kCrashReportUser);
        const size_t userLength = g_userNameLength.load();
        if (userLength > 0) {
            WriteText(fd, "_");
            WriteAll(fd, g_userName, userLength);
        } else {
            WriteText(fd, "-");
        }
        WriteText(fd, "\n");
        WriteField(fd, kCrashReportSignal);
        WriteNumber(fd, static_cast<unsigned>(signal), 10);
        WriteText(fd, " (");
        WriteText(fd, SignalName(signal));
        WriteText(fd, ")\n");
        if (info != nullptr && info->si_code <= 0) {
            // Sent by a process (kill, raise): no faulting address.
            WriteField(fd, kCrashReportSender);
            WriteNumber(fd, static_cast<unsigned long long>(info->si_pid), 10);
        } else {
            WriteField(fd, kCrashReportAddress);
            WriteNumber(fd, info != nullptr ? reinterpret_cast<uintptr_t>(info->si_addr) : 0, 16);
        }
        WriteText(fd, "\n");
        WriteField(fd, kCrashReportThread);
        WriteNumber(fd, static_cast<unsigned long long>(::syscall(SYS_gettid)), 10);
        WriteText(fd, "\n");
        struct timespec now {};
        ::clock_gettime(CLOCK_REALTIME, &now);
        WriteField(fd, kCrashReportTime);
        WriteNumber(fd, static_cast<unsigned long long>(now.tv_sec), 10);
        WriteText(fd, "\n");
        void* frames[kMaxFrames];
        const int count = ::backtrace(frames, static_cast<int>(kMaxFrames));
        // The interrupted instruction, and the frames from there on (the
        // handler's own and the signal return's left out).
        void* const pc = InterruptedInstruction(context);
        int first = 0;
        for (int i = 0; i < count && pc != nullptr; ++i) {
            if (frames[i] == pc) {
                first = i;
                break;
            }
        }
        if (pc != nullptr) {
            WriteField(fd, kCrashReportCrashedAt);
            ::backtrace_symbols_fd(&pc, 1, fd);
        }
        WriteText(fd, kCrashReportBacktrace);
        WriteText(fd, "\n");
        ::backtrace_symbols_fd(frames + first, count - first, fd);
        ::fsync(fd);
        StartReporter(*state);
    }
    // The signal's own end: a core dump where the system keeps them, and
    // the exit status that the parent expects.
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    ::sigemptyset(&fallback.sa_mask);
    ::sigaction(signal, &fallback, nullptr);
    ::raise(signal);
}

// The process's arguments after its path, blank-separated, an argument
// with a blank in double quotes (as a command line is read back).
std::string OwnArgumentsText() {
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    std::string text, argument;
    bool first = true;
    while (std::getline(in, argument, '\0')) {
        if (first) {
            first = false;
            continue;
        }
        if (!text.empty()) text += ' ';
        text += argument.find(' ') == std::string::npos ? argument : '"' + argument + '"';
    }
    return text;
}

std::string HeaderLine(const char* name, const std::string& value) {
    std::string line = platform::text::Format("%s: ", name);
    for (const char c : value) line += (c == '\n' || c == '\r') ? ' ' : c;
    line += '\n';
    return line;
}

// The process id in a report file's name "crash-<pid>-<start time>.pending";
// 0 when the name is not one.
pid_t ProcessOfReportName(const std::string& name) {
    constexpr std::string_view kPrefix = "crash-", kSuffix = ".pending";
    if (name.size() <= kPrefix.size() + kSuffix.size() || name.compare(0, kPrefix.size(), kPrefix) != 0 ||
        name.compare(name.size() - kSuffix.size(), kSuffix.size(), kSuffix) != 0)
        return 0;
    const std::string middle = name.substr(kPrefix.size(), name.size() - kPrefix.size() - kSuffix.size());
    const size_t dash = middle.find('-');
    const auto digits = [](const std::string& text) {
        return !text.empty() && text.size() <= 18 &&
               std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    if (dash == std::string::npos || !digits(middle.substr(0, dash)) || !digits(middle.substr(dash + 1))) return 0;
    const long long pid = std::stoll(middle.substr(0, dash));
    return pid > 1 && pid <= INT32_MAX ? static_cast<pid_t>(pid) : 0;
}

// Empty report files in `folder` of processes that no longer run: they were
// ended without a crash (killed), and nothing else would ever remove them.
// Only regular files of ours with the report name; a report with a crash in
// it stays for the reporter, and so does the file of a process still
// running: one whose process id answers, or whose file is still locked by
// its process (one of another process-id namespace sharing the folder).
void RemoveStaleReportFiles(const std::string& folder) {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        const pid_t pid = ProcessOfReportName(entry.path().filename().string());
        if (pid == 0 || pid == ::getpid()) continue;
        if (::kill(pid, 0) == 0 || errno != ESRCH) continue;
        const std::string path = entry.path().string();
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        if (fd < 0) continue;
        struct stat st {};
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size == 0 && st.st_uid == ::getuid() &&
            ::flock(fd, LOCK_EX | LOCK_NB) == 0)
            ::unlink(path.c_str());
        ::close(fd);
    }
}

}  // namespace

bool InstallCrashHandler(const CCrashHandlerSettings& settings) {
    std::lock_guard<std::mutex> lock(g_installMutex);
    if (g_state != nullptr) return true;
    if (!settings.reporterCommand.empty() && settings.reporterCommand[0].rfind('/', 0) != 0) return false;
    if (settings.reportFolder.empty() || !CreateFolderPath(settings.reportFolder)) return false;
    RemoveStaleReportFiles(settings.reportFolder);
    auto* state = new CrashState;
    // A new file: a report that an earlier process left for the reporter is
    // never overwritten.
    state->path = platform::text::Format("%s/crash-%d-%lld.pending", settings.reportFolder.c_str(),
                                         static_cast<int>(::getpid()), static_cast<long long>(::time(nullptr)));
    state->fd = ::open(state->path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (state->fd < 0) {
        delete state;
        return false;
    }
    // Locked while the process runs: a later start leaves the file alone.
    ::flock(state->fd, LOCK_EX | LOCK_NB);
    state->header = HeaderLine(kCrashReportProduct, settings.productName) +
                    HeaderLine(kCrashReportVersion, settings.productVersion) +
                    HeaderLine(kCrashReportComputer, GetComputerNameText()) +
                    HeaderLine(kCrashReportProcess, std::to_string(::getpid())) +
                    HeaderLine(kCrashReportProgram, GetModuleFilePath()) +
                    HeaderLine(kCrashReportArguments, OwnArgumentsText());
    if (!settings.reporterCommand.empty()) {
        state->reporterArguments = settings.reporterCommand;
        state->reporterArguments.push_back(state->path);
        for (std::string& argument : state->reporterArguments) state->reporterArgv.push_back(argument.data());
        state->reporterArgv.push_back(nullptr);
    }
    // backtrace loads its unwinder on first use, which allocates: done here.
    void* warmUp[2];
    ::backtrace(warmUp, 2);
    // A stack of its own for the installing thread, so that its stack
    // overflowing still gets a report.
    if (state->alternateStack.Data() != nullptr) {
        stack_t stack{};
        stack.ss_sp = state->alternateStack.Data();
        stack.ss_size = state->alternateStack.Size();
        ::sigaltstack(&stack, nullptr);
    }
    g_state = state;
    g_active.store(state);
    struct sigaction action {};
    action.sa_sigaction = &CrashSignalHandler;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    ::sigemptyset(&action.sa_mask);
    for (size_t i = 0; i < kSignalCount; ++i) ::sigaction(kSignals[i], &action, &state->previous[i]);
    return true;
}

void UninstallCrashHandler() {
    std::lock_guard<std::mutex> lock(g_installMutex);
    CrashState* state = g_state;
    if (state == nullptr) return;
    for (size_t i = 0; i < kSignalCount; ++i) ::sigaction(kSignals[i], &state->previous[i], nullptr);
    g_active.store(nullptr);
    g_state = nullptr;
    stack_t stack{};
    stack.ss_flags = SS_DISABLE;
    ::sigaltstack(&stack, nullptr);
    struct stat info {};
    if (::fstat(state->fd, &info) == 0 && info.st_size == 0) ::unlink(state->path.c_str());
    ::close(state->fd);
    delete state;
}

bool IsCrashHandlerInstalled() {
    std::lock_guard<std::mutex> lock(g_installMutex);
    return g_state != nullptr;
}

std::string GetCrashReportPath() {
    std::lock_guard<std::mutex> lock(g_installMutex);
    return g_state != nullptr ? g_state->path : std::string();
}

void SetCrashUserName(const std::string& userName) {
    std::lock_guard<std::mutex> lock(g_installMutex);
    // The handler reads the length first: shorten, write, then lengthen.
    g_userNameLength.store(0);
    size_t length = 0;
    for (const char c : userName) {
        if (length + 1 >= kUserNameSize) break;
        g_userName[length++] = (c == '\n' || c == '\r') ? ' ' : c;
    }
    g_userNameLength.store(length);
}

std::vector<std::string> FindUnsentCrashReports(const std::string& folder) {
    std::vector<std::string> reports;
    std::error_code error;
    const std::string own = GetCrashReportPath();
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        const std::string path = entry.path().string();
        if (entry.path().extension() != ".pending" || path == own) continue;
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size == 0) continue;
        reports.push_back(path);
    }
    std::sort(reports.begin(), reports.end());
    return reports;
}

bool StartCrashReporter(const std::vector<std::string>& command, const std::string& report) {
    if (command.empty() || command[0].rfind('/', 0) != 0) return false;
    std::vector<std::string> argv = command;
    argv.push_back(report);
    std::vector<char*> args;
    for (std::string& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    // Two forks: the reporter belongs to nobody's wait, and leaves no zombie.
    const pid_t child = ::fork();
    if (child < 0) return false;
    if (child == 0) {
        if (::fork() == 0) {
            ::setsid();
            ::execv(args[0], args.data());
        }
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return true;
}

}  // namespace ui::shell
