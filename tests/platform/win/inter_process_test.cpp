// Window messages between programs of the same user, over the socket in the
// runtime folder; peers of another user id are refused.
#include <grp.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "WindowTestSupport.h"
#include "platform/win/InterProcess.h"
#include "platform/win/InterProcessWire.h"
#include "platform/win/MessageRouting.h"
#include "platform/win/RuntimeDirectory.h"
#include "platform/win/ThreadWindow.h"
#include "platform/win/WindowMessages.h"
#include "tests/support/Threads.h"

extern char** environ;

namespace {

using namespace wintest;
namespace wire = platform::win::wire;
using platform::win::detail::Delivery;

constexpr const char* kPeerTarget = "TALMO_WINMSG_PEER_TARGET";
constexpr const char* kPeerHome = "TALMO_WINMSG_PEER_HOME";
constexpr const char* kBackMessageName = "talmo test answer";
constexpr const char* kBroadcastName = "talmo test broadcast";

// Waits for a child process with a generous bound; its exit status, or -1.
int WaitForChild(pid_t pid) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    int status = 0;
    while (std::chrono::steady_clock::now() < deadline) {
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        if (done < 0) return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    return -1;
}

int ConnectTo(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// One raw request to the listening socket of this process; the reply's
// "delivered" flag and result, or {-1, 0} when no reply came.
std::pair<int, int64_t> RawRequest(const wire::RequestFrame& frame, const std::string& data) {
    const int fd = ConnectTo(platform::win::InterProcessSocketPath(static_cast<uint32_t>(::getpid())));
    if (fd < 0) return {-1, 0};
    std::string bytes(reinterpret_cast<const char*>(&frame), sizeof frame);
    bytes += data;
    if (::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(bytes.size())) {
        ::close(fd);
        return {-1, 0};
    }
    ::shutdown(fd, SHUT_WR);
    wire::ReplyFrame reply;
    const ssize_t n = ::recv(fd, &reply, sizeof reply, MSG_WAITALL);
    ::close(fd);
    if (n != sizeof reply || reply.magic != wire::kReplyMagic) return {-1, 0};
    return {static_cast<int>(reply.delivered), reply.result};
}

class InterProcess : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(StartInterProcessMessages());
        m_window.handler = [this](UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
            if (message == WM_COPYDATA) {
                const auto* copy = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
                m_text.assign(static_cast<const char*>(copy->lpData), copy->cbData);
                m_number = copy->dwData;
                m_sender = reinterpret_cast<HWND>(wParam);
                m_senderKnown = GetCopyDataSender(copy, &m_peer);
                // Back to the sender's window while the sender waits.
                if (m_sender != nullptr) m_backAnswer = SendMessage(m_sender, m_backMessage, 11, 0);
                return 77;
            }
            return static_cast<LRESULT>(wParam + 1000);
        };
        m_owner.Call([&] { ASSERT_TRUE(m_window.Create()); });
    }
    void TearDown() override {
        m_owner.Call([&] { m_window.DestroyWindow(); });
        StopInterProcessMessages();
    }

    static wire::RequestFrame Frame(Delivery kind, HWND target, UINT message) {
        wire::RequestFrame frame;
        frame.kind = static_cast<uint32_t>(kind);
        frame.target = HwndValue(target);
        frame.message = message;
        return frame;
    }

    CLog m_log;
    CLoopThread m_owner;
    CTestWindow m_window{&m_log};
    const UINT m_backMessage = RegisterWindowMessage(kBackMessageName);
    // Set by the window's thread while it handles WM_COPYDATA.
    std::string m_text;
    ULONG_PTR m_number = 0;
    HWND m_sender = nullptr;
    LRESULT m_backAnswer = 0;
    bool m_senderKnown = false;
    PeerProcess m_peer;
};

// Frames that the listener must refuse, beside ones it takes. The request
// comes from this very process, so only the frame's checks are at work.
TEST_F(InterProcess, ListenerChecksEveryFrame) {
    constexpr UINT kRegistered = 0xC123;
    const HWND self = m_window.m_hWnd;
    const HWND otherProcess = HwndFromValue((HwndValue(self) & 0xFFFFFFFF) | uint64_t{0x7FFFFFF1} << 32);
    struct Case {
        const char* what;
        wire::RequestFrame frame;
        std::string data;
        int delivered;
    };
    std::vector<Case> cases = {
        {"posted registered message", Frame(Delivery::Post, self, kRegistered), "", 1},
        {"registered notification", Frame(Delivery::Notify, self, kRegistered + 1), "", 1},
        {"system message", Frame(Delivery::Send, self, WM_CLOSE), "", 0},
        // A program's own messages may carry pointers: they stay inside.
        {"WM_USER message", Frame(Delivery::Post, self, WM_USER + 9), "", 0},
        {"WM_APP message", Frame(Delivery::Send, self, WM_APP + 1), "", 0},
        {"WM_COPYDATA posted", Frame(Delivery::Post, self, WM_COPYDATA), "PING", 0},
        {"WM_COPYDATA to every window", Frame(Delivery::Send, HWND_BROADCAST, WM_COPYDATA), "PING", 0},
        {"data with a plain message", Frame(Delivery::Post, self, kRegistered), "PING", 0},
        {"window of another process", Frame(Delivery::Post, otherProcess, kRegistered), "", 0},
        {"destroyed or unknown window", Frame(Delivery::Post, HwndFromValue(HwndValue(self) ^ 0x10000), kRegistered),
         "", 0},
        {"unknown kind", Frame(static_cast<Delivery>(9), self, kRegistered), "", 0},
    };
    cases.push_back({"bad magic", Frame(Delivery::Post, self, kRegistered), "", 0});
    cases.back().frame.magic = 0x12345678;
    cases.push_back({"data over the limit", Frame(Delivery::Send, self, WM_COPYDATA), "", 0});
    cases.back().frame.dataSize = wire::kMaxData + 1;
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.frame.dataSize == 0) c.frame.dataSize = static_cast<uint32_t>(c.data.size());
        EXPECT_EQ(RawRequest(c.frame, c.data).first, c.delivered);
    }
    m_owner.Call([] {});
    // Both arrive; a notification is handled before a posted message that
    // is still queued, so their order depends on when the owner looked.
    std::vector<UINT> messages = m_log.Messages();
    std::sort(messages.begin(), messages.end());
    EXPECT_EQ(messages, (std::vector<UINT>{kRegistered, kRegistered + 1}));
    // A sent WM_COPYDATA is answered with the handler's result.
    wire::RequestFrame copy = Frame(Delivery::Send, self, WM_COPYDATA);
    copy.dataNumber = 5;
    copy.dataSize = 4;
    const auto [delivered, result] = RawRequest(copy, "PING");
    EXPECT_EQ(delivered, 1);
    EXPECT_EQ(result, 77);
    EXPECT_EQ(m_text, "PING");
    EXPECT_EQ(m_number, 5u);
}

// A window whose thread has parked its queue answers a WM_COPYDATA that
// comes from another program, on a new thread of the window's own.
TEST_F(InterProcess, ParkedWindowAnswersAnotherProgram) {
    class CParked final : public CThreadWindow {
    public:
        CParked() : CThreadWindow("park remote") {}
        ~CParked() override { Stop(); }
        LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
            if (message != WM_COPYDATA) return CWindow::WindowProc(message, wParam, lParam);
            const auto* copy = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
            text.assign(static_cast<const char*>(copy->lpData), copy->cbData);
            threadName = platform::GetCurrentThreadName();
            return 55;
        }
        std::string text, threadName;
    };
    SetMessageThreadIdleEnd(20);
    CParked window;
    ASSERT_TRUE(window.Start());
    ASSERT_TRUE(testsupport::WaitForThreadsNamed("park remote", 0));
    wire::RequestFrame copy = Frame(Delivery::Send, window.m_hWnd, WM_COPYDATA);
    copy.dataSize = 4;
    EXPECT_EQ(RawRequest(copy, "PING"), (std::pair<int, int64_t>{1, 55}));
    EXPECT_EQ(window.text, "PING");
    EXPECT_EQ(window.threadName, "park remote");
    window.Stop();
    SetMessageThreadIdleEnd(3000);
}

// The receiver of a WM_COPYDATA learns the sending process from the
// connection, not from the request; a send within the process names none.
// A send to a program that never answers ends at its time limit.
TEST_F(InterProcess, CopyDataSenderAndSendTimeLimit) {
    wire::RequestFrame copy = Frame(Delivery::Send, m_window.m_hWnd, WM_COPYDATA);
    copy.wParam = HwndValue(HwndFromValue(uint64_t{0x7FFFFFF1} << 32 | 5));  // claims another process
    copy.dataSize = 4;
    EXPECT_EQ(RawRequest(copy, "PING").first, 1);
    EXPECT_TRUE(m_senderKnown);
    EXPECT_EQ(m_peer.pid, static_cast<uint32_t>(::getpid()));
    EXPECT_EQ(m_peer.uid, static_cast<uint32_t>(::geteuid()));
    PeerProcess stale;
    EXPECT_FALSE(GetCopyDataSender(nullptr, &stale));

    char text[] = "PONG";
    COPYDATASTRUCT local{1, sizeof text, text};
    LRESULT result = 0;
    bool timedOut = true;
    EXPECT_EQ(
        SendMessageTimeout(m_window.m_hWnd, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&local), 100, &result, &timedOut),
        1);
    EXPECT_EQ(result, 77);
    EXPECT_FALSE(timedOut);
    EXPECT_FALSE(m_senderKnown);

    // A "program" whose socket takes connections but never reads them.
    constexpr uint32_t kSilentPid = 0x7FFFFFF2;
    const std::string path = InterProcessSocketPath(kSilentPid);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    const int silent = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(silent, 0);
    ::unlink(path.c_str());
    ASSERT_EQ(::bind(silent, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(silent, 4), 0);
    const HWND silentWindow = HwndFromValue(uint64_t{kSilentPid} << 32 | 7);
    EXPECT_EQ(
        SendMessageTimeout(silentWindow, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&local), 150, &result, &timedOut), 0);
    EXPECT_TRUE(timedOut);
    ::close(silent);
    ::unlink(path.c_str());
    EXPECT_EQ(
        SendMessageTimeout(silentWindow, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&local), 150, &result, &timedOut), 0);
    EXPECT_FALSE(timedOut);
}

// Two processes: the other one sends WM_COPYDATA to this one's window, whose
// handler sends back to the sender's window while it waits; then it
// broadcasts a registered message, which reaches this window too.
TEST_F(InterProcess, CopyDataFromAnotherProcess) {
    const std::string target = std::to_string(HwndValue(m_window.m_hWnd));
    std::vector<std::string> environment;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        if (entry.rfind("GTEST_", 0) == 0 || entry.rfind("TALMO_WINMSG_", 0) == 0) continue;
        environment.push_back(entry);
    }
    environment.push_back(std::string(kPeerTarget) + "=" + target);
    environment.push_back(std::string(kPeerHome) + "=" + std::getenv("TALMO_HOME"));
    std::vector<char*> envp;
    for (std::string& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::string program = "/proc/self/exe";
    std::string filter = "--gtest_filter=InterProcessPeer.SendsCopyDataAndBroadcasts";
    char* argv[] = {program.data(), filter.data(), nullptr};
    pid_t child = 0;
    ASSERT_EQ(::posix_spawn(&child, program.c_str(), nullptr, nullptr, argv, envp.data()), 0);
    EXPECT_EQ(WaitForChild(child), 0);
    const UINT broadcast = RegisterWindowMessage(kBroadcastName);
    ASSERT_NE(broadcast, 0u);
    ASSERT_TRUE(m_log.WaitForCount(2));
    const std::vector<Record> records = m_log.Records();
    EXPECT_EQ(records[0].message, WM_COPYDATA);
    EXPECT_EQ(records[0].thread, m_owner.Id());
    EXPECT_EQ(m_text, std::string("PING", 5));
    EXPECT_EQ(m_number, 9u);
    EXPECT_EQ(HwndValue(m_sender) >> 32, static_cast<uint64_t>(child));
    EXPECT_EQ(m_backAnswer, 22);
    EXPECT_EQ(records[1].message, broadcast);
    EXPECT_EQ(records[1].wParam, 5u);
    EXPECT_EQ(records[1].lParam, 6);
}

// The other end of CopyDataFromAnotherProcess, run in its own process.
TEST(InterProcessPeer, SendsCopyDataAndBroadcasts) {
    const char* targetText = std::getenv(kPeerTarget);
    if (targetText == nullptr) GTEST_SKIP() << "runs only as the peer process of CopyDataFromAnotherProcess";
    const HWND target = HwndFromValue(std::strtoull(targetText, nullptr, 10));
    // The runtime folder of the process that started this one.
    ASSERT_NE(std::getenv(kPeerHome), nullptr);
    ::setenv("TALMO_HOME", std::getenv(kPeerHome), 1);
    ASSERT_TRUE(StartInterProcessMessages());
    const UINT back = RegisterWindowMessage(kBackMessageName);
    CTestWindow window;
    int answered = 0;
    window.handler = [&](UINT message, WPARAM wParam, LPARAM) -> LRESULT {
        if (message != back) return 0;
        ++answered;
        return static_cast<LRESULT>(wParam * 2);
    };
    ASSERT_TRUE(window.Create());
    char text[] = "PING";
    COPYDATASTRUCT copy{9, sizeof text, text};
    EXPECT_EQ(
        SendMessage(target, WM_COPYDATA, reinterpret_cast<WPARAM>(window.m_hWnd), reinterpret_cast<LPARAM>(&copy)), 77);
    EXPECT_EQ(answered, 1);
    EXPECT_EQ(PostMessage(HWND_BROADCAST, RegisterWindowMessage(kBroadcastName), 5, 6), 1);
    // System messages, a program's own messages and heap payloads stay in
    // their process.
    EXPECT_EQ(PostMessage(target, WM_CLOSE, 0, 0), 0);
    EXPECT_EQ(PostMessage(target, WM_USER + 1, 0, 0), 0);
    EXPECT_EQ(SendNotifyMessage(target, WM_APP + 1, 0, 0), 0);
    EXPECT_EQ(PostMessage(target, back, 0, MakePayload(std::make_unique<int>(1))), 0);
    window.DestroyWindow();
    StopInterProcessMessages();
}

// A process of another user id that reaches the socket is refused before
// anything it sends is read.
TEST_F(InterProcess, PeerOfAnotherUserIsRefused) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to run the peer under another user id";
    constexpr uid_t kNobody = 65534;
    const std::string socketPath = InterProcessSocketPath(static_cast<uint32_t>(::getpid()));
    // Open the way to the socket for the other user: the folders searchable,
    // the socket writable. Only the credential check stands in between.
    const std::string runtime = platform::win::RuntimeDirectoryPath();
    const std::string home = std::getenv("TALMO_HOME");
    for (const std::string& dir : {home, home + "/.runtime", runtime}) ASSERT_EQ(::chmod(dir.c_str(), 0711), 0);
    ASSERT_EQ(::chmod(socketPath.c_str(), 0666), 0);
    const uint64_t refusedBefore = InterProcessRefusedPeers();

    // Everything the child needs is made before it is forked; it calls
    // nothing but system calls.
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
    wire::RequestFrame frame = Frame(Delivery::Send, m_window.m_hWnd, WM_COPYDATA);
    frame.dataSize = 4;
    char request[sizeof frame + 4];
    std::memcpy(request, &frame, sizeof frame);
    std::memcpy(request + sizeof frame, "PING", 4);
    const pid_t child = ::fork();
    if (child == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setresgid(kNobody, kNobody, kNobody) != 0 ||
            ::setresuid(kNobody, kNobody, kNobody) != 0)
            ::_exit(3);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (fd < 0 || ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) ::_exit(2);
        (void)::send(fd, request, sizeof request, MSG_NOSIGNAL);
        wire::ReplyFrame reply;
        const ssize_t n = ::recv(fd, &reply, sizeof reply, MSG_WAITALL);
        ::_exit(n == sizeof reply ? 1 : 0);  // a reply means it was heard
    }
    ASSERT_GT(child, 0);
    EXPECT_EQ(WaitForChild(child), 0) << "1: answered, 2: could not connect, 3: could not change user";
    for (const std::string& dir : {home, home + "/.runtime", runtime}) ::chmod(dir.c_str(), 0700);
    EXPECT_EQ(InterProcessRefusedPeers(), refusedBefore + 1);
    m_owner.Call([] {});
    EXPECT_TRUE(m_log.Records().empty());
    EXPECT_TRUE(m_text.empty());
}

}  // namespace
