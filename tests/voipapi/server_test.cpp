// The server over the real message layer: the handshake, the status
// broadcast and the time-outs on a fake clock, several clients, a client the
// host did not approve, the mute, and talmo-voipapi as a client in its own
// process (also one that stops reading), and a client that takes nothing
// while replies wait for it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ClientWindow.h"
#include "FakeHost.h"
#include "platform/time/Clock.h"
#include "platform/win/InterProcess.h"
#include "platform/win/InterProcessWire.h"
#include "tests/support/Home.h"
#include "tests/support/Process.h"
#include "tests/support/Threads.h"

namespace {

using namespace voipapi_test;

// This program run again as a client that takes nothing (see
// SilentClientsQueuedRepliesAreDropped); it ends before the tests run.
void RunSilentClientIfAsked();
const bool kSilentClientChecked = [] {
    RunSilentClientIfAsked();
    return true;
}();

// The runtime folder (sockets, registered messages) of this test process only.
const bool kPrivateHome = [] {
    if (!testsupport::UseProcessHome("talmo-voipapi-test")) std::abort();
    return true;
}();

const HWND kMainWindow = HwndFromValue(0x0000000700000077);

// The most memory this process has held (VmHWM), in KiB.
long PeakMemoryKiB() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
    return -1;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Waits for a state that another thread or process brings about; false
// when it did not come within a generous bound.
template <typename Predicate>
bool WaitUntil(Predicate done) {
    return testsupport::PollUntil(done, std::chrono::seconds(60));
}

// One WM_COPYDATA over the socket of this process, as another program
// sends it: `dataSize` bytes of `data`, `sender` as wParam. True when it
// was delivered.
bool SendOverSocket(HWND target, HWND sender, uint64_t number, const std::string& data, uint32_t dataSize) {
    namespace wire = platform::win::wire;
    wire::RequestFrame frame;
    frame.kind = 3;  // sent
    frame.target = HwndValue(target);
    frame.message = WM_COPYDATA;
    frame.dataSize = dataSize;
    frame.wParam = HwndValue(sender);
    frame.dataNumber = number;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = InterProcessSocketPath(static_cast<uint32_t>(HwndValue(target) >> 32));
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0 || ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) return false;
    std::string bytes(reinterpret_cast<const char*>(&frame), sizeof frame);
    bytes.append(data, 0, dataSize);
    wire::ReplyFrame reply;
    const bool sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size()) &&
                      ::recv(fd, &reply, sizeof reply, MSG_WAITALL) == sizeof reply;
    ::close(fd);
    return sent && reply.delivered != 0;
}

// The silent client: its own socket takes connections but never answers;
// it sends three PINGs from a window of its own (that does not exist), says
// "sent", says "connection N" as each send reaches it, and once its
// standard input ends reports how many sends reached it.
void RunSilentClientIfAsked() {
    const char* server = std::getenv("TALMO_VOIPAPI_SILENT_CLIENT");
    if (server == nullptr) return;
    ::unsetenv("TALMO_VOIPAPI_SILENT_CLIENT");
    const HWND hidden = HwndFromValue(std::strtoull(server, nullptr, 16));
    const HWND own = HwndFromValue((static_cast<uint64_t>(::getpid()) << 32) | 1);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s",
                  InterProcessSocketPath(static_cast<uint32_t>(::getpid())).c_str());
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (listener < 0 || ::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener, 16) != 0)
        std::_Exit(2);
    // Or one PING from each of that many windows of its own.
    const char* windows = std::getenv("TALMO_VOIPAPI_SILENT_WINDOWS");
    const uint64_t many = windows != nullptr ? std::strtoull(windows, nullptr, 10) : 0;
    for (uint64_t number = 1; number <= (many == 0 ? 3 : many); ++number) {
        const HWND from = many == 0 ? own : HwndFromValue((static_cast<uint64_t>(::getpid()) << 32) | number);
        if (!SendOverSocket(hidden, from, number, "PING", 4)) std::_Exit(3);
    }
    std::printf("sent\n");
    std::fflush(stdout);
    int connections = 0;
    std::vector<int> held;  // never answered
    for (bool more = true; more;) {
        pollfd fds[2] = {{listener, POLLIN, 0}, {0, POLLIN, 0}};
        ::poll(fds, 2, -1);
        if (fds[1].revents != 0) more = false;
        for (int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC); fd >= 0;
             fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC)) {
            ++connections;
            held.push_back(fd);
            if (more) std::printf("connection %d\n", connections);
            std::fflush(stdout);
        }
    }
    std::printf("connections %d\n", connections);
    std::fflush(stdout);
    ::unlink(address.sun_path);
    std::_Exit(0);
}

class Server : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(kPrivateHome);
        ASSERT_TRUE(StartInterProcessMessages());
        VoipApiHost host = m_host.Host();
        host.mainWindow = kMainWindow;
        // A client that takes more than half a second for one message is detached.
        m_api = std::make_unique<CVoipApi>(CVoipApi::Options{500, true});
        ASSERT_TRUE(m_api->Start(false, host));
        m_hidden = m_api->GetHiddenWindow();
        ASSERT_NE(m_hidden, nullptr);
    }
    void TearDown() override {
        m_api.reset();
        StopInterProcessMessages();
    }

    void Discover(CClientWindow& client) { SendMessage(m_hidden, m_discover, HwndValue(client.Handle()), 0); }
    bool Attached(HWND client) {
        const std::vector<HWND> clients = m_api->GetAttachedClients();
        return std::find(clients.begin(), clients.end(), client) != clients.end();
    }
    // Advances the fake clock and runs what fell due.
    void Advance(uint32_t ms) {
        m_ticks.Advance(ms);
        m_api->RunDueTimers();
    }

    platform::FakeTickSource m_ticks{1000000};
    platform::ScopedTickSource m_scope{m_ticks};
    FakeHost m_host;
    CReceiveLog m_log;
    const UINT m_attach = RegisterWindowMessage("VoipAPIAttach");
    const UINT m_discover = RegisterWindowMessage("VoipAPIDiscover");
    std::unique_ptr<CVoipApi> m_api;
    HWND m_hidden = nullptr;
};

TEST_F(Server, HandshakeAndStatusBroadcast) {
    CClientWindow client(m_log, m_attach);
    Discover(client);
    ASSERT_TRUE(m_log.WaitForCount(1));
    Received attach = m_log.Entries()[0];
    EXPECT_EQ(attach.message, m_attach);
    EXPECT_EQ(attach.number, 0u);
    EXPECT_EQ(attach.text, std::to_string(HwndValue(m_hidden)));
    // The host was asked about this very process.
    ASSERT_EQ(m_host.approvals.size(), 1u);
    EXPECT_EQ(m_host.approvals[0].pid, static_cast<uint32_t>(::getpid()));
    EXPECT_EQ(m_host.approvals[0].executable, std::filesystem::read_symlink("/proc/self/exe").string());

    Advance(999);
    Advance(1);
    ASSERT_TRUE(m_log.WaitForCount(2));
    EXPECT_EQ(m_log.Entries()[1].message, WM_COPYDATA);
    EXPECT_EQ(m_log.Entries()[1].number, 0u);
    EXPECT_EQ(m_log.Entries()[1].text, "USERSTATUS ONLINE");

    // Four bytes of a longer text are the command; no NUL is needed.
    client.Send(m_hidden, 5, "PINGX", 4);
    ASSERT_TRUE(m_log.WaitForCount(3));
    EXPECT_EQ(m_log.Entries()[2].number, 5u);
    EXPECT_EQ(m_log.Entries()[2].text, "PONG");

    // After WM_CLOSE the next Discover also learns the main window; a
    // status broadcast follows a second later again.
    SendMessage(m_hidden, WM_CLOSE, 0, 0);
    m_log.Clear();
    Discover(client);
    ASSERT_TRUE(m_log.WaitForCount(2));
    EXPECT_EQ(m_log.Entries()[1].number, 4u);
    EXPECT_EQ(m_log.Entries()[1].text, std::to_string(HwndValue(kMainWindow)));
    Advance(1000);
    ASSERT_TRUE(m_log.WaitForCount(3));
    EXPECT_EQ(m_log.Entries()[2].text, "USERSTATUS ONLINE");
    EXPECT_EQ(m_host.approvals.size(), 1u);
}

// Programs written for the Skype desktop API find the softphone under that
// API's handshake names.
TEST_F(Server, SkypeCompatibleHandshake) {
    CVoipApi skype(CVoipApi::Options{500, true});
    ASSERT_TRUE(skype.Start(true, m_host.Host()));
    const UINT attach = RegisterWindowMessage("SkypeControlAPIAttach");
    CClientWindow client(m_log, attach);
    SendMessage(skype.GetHiddenWindow(), RegisterWindowMessage("SkypeControlAPIDiscover"), HwndValue(client.Handle()),
                0);
    ASSERT_TRUE(m_log.WaitForCount(1));
    EXPECT_EQ(m_log.Entries()[0].message, attach);
    EXPECT_EQ(m_log.Entries()[0].number, 0u);
    EXPECT_EQ(m_log.Entries()[0].text, std::to_string(HwndValue(skype.GetHiddenWindow())));
    client.Send(skype.GetHiddenWindow(), 4, "GET USERSTATUS");
    ASSERT_TRUE(m_log.WaitForCount(2));
    EXPECT_EQ(m_log.Entries()[1].text, "USERSTATUS ONLINE");
    EXPECT_FALSE(Attached(client.Handle()));  // the other interface knows nothing of it
}

// Over the socket between programs: four bytes without a NUL are a command;
// a sender that names a window of another process than its own is not
// heard, and the host is not asked about it.
TEST_F(Server, CommandsOverTheSocketComeFromTheConnectionsProcess) {
    CClientWindow client(m_log, m_attach);
    ASSERT_TRUE(SendOverSocket(m_hidden, client.Handle(), 6, "PINGX", 4));
    ASSERT_TRUE(m_log.WaitForCount(1));
    EXPECT_EQ(m_log.Entries()[0].number, 6u);
    EXPECT_EQ(m_log.Entries()[0].text, "PONG");
    EXPECT_EQ(m_host.approvals.size(), 1u);
    const HWND elsewhere = HwndFromValue((HwndValue(client.Handle()) & 0xFFFFFFFF) | uint64_t{0x7FFFFFF3} << 32);
    ASSERT_TRUE(SendOverSocket(m_hidden, elsewhere, 7, "CALL 0031777", 12));
    client.Send(m_hidden, 8, "PING");
    ASSERT_TRUE(m_log.WaitForCount(2));
    EXPECT_EQ(m_log.Entries().size(), 2u);
    EXPECT_EQ(m_log.Entries()[1].number, 8u);
    EXPECT_EQ(m_host.approvals.size(), 1u);
    EXPECT_TRUE(m_host.calls.empty());
    EXPECT_FALSE(Attached(elsewhere));
}

// Each client is sent to from its own queue: every client gets a
// notification once, and a client's texts come in the order queued.
TEST_F(Server, NotificationsReachEveryClientRepliesOnlyTheAsker) {
    CClientWindow a(m_log, m_attach), b(m_log, m_attach), c(m_log, m_attach);
    for (CClientWindow* client : {&b, &c, &a}) Discover(*client);
    ASSERT_TRUE(m_log.WaitForCount(3));
    m_log.Clear();
    m_api->SendUserStatus(4);
    ASSERT_TRUE(m_log.WaitForCount(3));
    std::vector<HWND> reached, all = {a.Handle(), b.Handle(), c.Handle()};
    for (const Received& entry : m_log.Entries()) {
        EXPECT_EQ(entry.text, "USERSTATUS AWAY");
        EXPECT_EQ(entry.number, 0u);
        reached.push_back(entry.client);
    }
    const auto byHandle = [](HWND x, HWND y) { return HwndValue(x) < HwndValue(y); };
    std::sort(reached.begin(), reached.end(), byHandle);
    std::sort(all.begin(), all.end(), byHandle);
    EXPECT_EQ(reached, all);

    m_log.Clear();
    b.Send(m_hidden, 9, "PING");
    m_api->SendUserStatus(3);  // after the reply in b's queue: three more
    ASSERT_TRUE(m_log.WaitForCount(4));
    const std::vector<Received> entries = m_log.Entries();
    EXPECT_EQ(entries.size(), 4u);
    std::vector<std::string> toB;
    for (const Received& entry : entries) {
        if (entry.client == b.Handle())
            toB.push_back(std::to_string(entry.number) + " " + entry.text);
        else
            EXPECT_EQ(entry.text, "USERSTATUS ONLINE");
    }
    EXPECT_EQ(toB, (std::vector<std::string>{"9 PONG", "0 USERSTATUS ONLINE"}));
}

// Three clients talking while notifications flow, then stop and
// destruction (run under ThreadSanitizer too).
TEST_F(Server, ThreeClientsStopAndDestruction) {
    CClientWindow a(m_log, m_attach), b(m_log, m_attach), c(m_log, m_attach);
    for (CClientWindow* client : {&a, &b, &c}) Discover(*client);
    std::vector<std::thread> talkers;
    for (CClientWindow* client : {&a, &b, &c})
        talkers.emplace_back([this, client] {
            for (uint32_t i = 1; i <= 20; ++i) client->Send(m_hidden, i, i % 2 == 0 ? "PING" : "GET USERSTATUS");
        });
    for (int i = 0; i < 20; ++i) m_api->SendUserStatus(3 + i % 2);
    m_api->SendAudioDevices("Mic", "Speakers", false);
    for (std::thread& talker : talkers) talker.join();
    // 3 attaches, 60 replies, 22 notifications to each of 3.
    ASSERT_TRUE(m_log.WaitForCount(3 + 60 + 66));
    m_api->Stop();
    m_api->Stop();
    m_api.reset();
    EXPECT_EQ(m_log.Entries().size(), 3u + 60 + 66);
}

// The transmit thread runs only while there is something to send: none
// after the start, none after a burst is through; a client that comes after
// that is still served, every client gets a burst in order, and the
// server's end with clients attached and items still queued neither hangs
// nor leaves the thread behind.
TEST_F(Server, TransmitThreadRunsOnlyWhileThereIsSomethingToSend) {
    const std::string transmit = "VoipAPI TransmitThread";
    EXPECT_EQ(testsupport::CountThreadsNamed(transmit), 0);
    CClientWindow first(m_log, m_attach);
    Discover(first);
    ASSERT_TRUE(m_log.WaitForCount(1));
    // The attach answer went from the client's queue, whose thread then ends.
    ASSERT_TRUE(WaitUntil([&] { return testsupport::CountThreadsNamed(transmit) == 0; }));
    Advance(1000);
    ASSERT_TRUE(m_log.WaitForCount(2));
    EXPECT_EQ(m_log.Entries()[1].text, "USERSTATUS ONLINE");
    ASSERT_TRUE(WaitUntil([&] { return testsupport::CountThreadsNamed(transmit) == 0; }));

    CClientWindow late(m_log, m_attach);
    late.Send(m_hidden, 3, "PING");
    ASSERT_TRUE(m_log.WaitForCount(3));
    EXPECT_EQ(m_log.Entries()[2].client, late.Handle());
    EXPECT_EQ(m_log.Entries()[2].text, "PONG");
    ASSERT_TRUE(WaitUntil([&] { return testsupport::CountThreadsNamed(transmit) == 0; }));

    m_log.Clear();
    constexpr int kBurst = 40;
    for (int i = 0; i < kBurst; ++i) m_api->SendDialText(std::to_string(i));
    ASSERT_TRUE(m_log.WaitForCount(2 * kBurst));
    for (const HWND client : {first.Handle(), late.Handle()}) {
        std::vector<std::string> texts;
        for (const Received& entry : m_log.Entries())
            if (entry.client == client) texts.push_back(entry.text);
        ASSERT_EQ(texts.size(), static_cast<size_t>(kBurst));
        for (int i = 0; i < kBurst; ++i) EXPECT_EQ(texts[i], "DIALTEXT " + std::to_string(i));
    }
    ASSERT_TRUE(WaitUntil([&] { return testsupport::CountThreadsNamed(transmit) == 0; }));

    for (int i = 0; i < kBurst; ++i) m_api->SendDialText("x");
    m_api.reset();
    // A joined thread may stay listed a moment after its join returns.
    EXPECT_TRUE(testsupport::WaitForThreadsNamed(transmit, 0));
    EXPECT_TRUE(testsupport::WaitForThreadsNamed("VoipAPI MessageThread", 0));
}

// The message thread too runs only while the hidden window has something to
// do: gone after the start and between commands, back under its name for a
// Discover and for a command; the end of a server whose window is parked
// leaves no thread.
TEST_F(Server, MessageThreadRunsOnlyWhileTheWindowHasSomethingToDo) {
    const std::string name = "VoipAPI MessageThread";
    platform::win::SetMessageThreadIdleEnd(20);
    m_api->Stop();
    VoipApiHost host = m_host.Host();
    host.mainWindow = kMainWindow;
    ASSERT_TRUE(m_api->Start(false, host));
    m_hidden = m_api->GetHiddenWindow();
    ASSERT_TRUE(testsupport::WaitForThreadsNamed(name, 0));
    CClientWindow client(m_log, m_attach);
    // Two Attach answers: the window was destroyed once (the first Stop).
    Discover(client);
    ASSERT_TRUE(m_log.WaitForCount(2));
    EXPECT_EQ(m_log.Entries()[0].message, m_attach);
    ASSERT_TRUE(testsupport::WaitForThreadsNamed(name, 0));
    client.Send(m_hidden, 4, "PING");
    ASSERT_TRUE(m_log.WaitForCount(3));
    EXPECT_EQ(m_log.Entries()[2].text, "PONG");
    ASSERT_TRUE(testsupport::WaitForThreadsNamed(name, 0));
    m_api.reset();
    EXPECT_TRUE(testsupport::WaitForThreadsNamed(name, 0));
    platform::win::SetMessageThreadIdleEnd(3000);
}

// Stopped, the server hears nothing; started again it serves with a new window.
TEST_F(Server, StopAndStartAgain) {
    CClientWindow client(m_log, m_attach);
    m_api->Stop();
    client.Send(m_hidden, 1, "PING");
    EXPECT_EQ(m_api->GetHiddenWindow(), nullptr);
    VoipApiHost host = m_host.Host();
    ASSERT_TRUE(m_api->Start(false, host));
    const HWND hidden = m_api->GetHiddenWindow();
    ASSERT_NE(hidden, nullptr);
    EXPECT_NE(hidden, m_hidden);
    client.Send(hidden, 2, "PING");
    ASSERT_TRUE(m_log.WaitForCount(1));
    EXPECT_EQ(m_log.Entries()[0].number, 2u);
    EXPECT_EQ(m_log.Entries()[0].text, "PONG");
}

TEST_F(Server, SilentClientIsDetachedAndComesBack) {
    CClientWindow client(m_log, m_attach);
    Discover(client);
    ASSERT_TRUE(m_log.WaitForCount(1));
    Advance(59999);
    ASSERT_TRUE(m_log.WaitForCount(2));  // the status broadcast of the first second
    EXPECT_TRUE(Attached(client.Handle()));
    Advance(1);
    EXPECT_FALSE(Attached(client.Handle()));
    client.Send(m_hidden, 3, "PING");
    ASSERT_TRUE(m_log.WaitForCount(3));
    EXPECT_EQ(m_log.Entries()[2].text, "PONG");
    EXPECT_TRUE(Attached(client.Handle()));
}

TEST_F(Server, UnapprovedClientGetsOneErrorReplyAndNothingElse) {
    m_host.approve = false;
    CClientWindow client(m_log, m_attach);
    Discover(client);
    ASSERT_TRUE(m_log.WaitForCount(1));
    EXPECT_EQ(m_log.Entries()[0].number, 2u);  // refused
    EXPECT_FALSE(Attached(client.Handle()));
    client.Send(m_hidden, 8, "CALL 0031555");
    client.Send(m_hidden, 9, "SEARCH FRIENDS ALL");
    ASSERT_TRUE(m_log.WaitForCount(3));
    const std::vector<Received> entries = m_log.Entries();
    EXPECT_EQ(entries[1].number, 8u);
    EXPECT_EQ(entries[1].text, "ERROR 1 Access denied");
    EXPECT_EQ(entries[2].number, 9u);
    EXPECT_EQ(entries[2].text, "ERROR 1 Access denied");
    m_api->SendUserStatus(3);
    Advance(1000);
    EXPECT_TRUE(m_host.calls.empty());
    EXPECT_EQ(m_host.getContactCalls[1], 0);
    EXPECT_EQ(m_host.approvals.size(), 1u);  // asked once
    EXPECT_FALSE(Attached(client.Handle()));
}

TEST_F(Server, NothingIsSentForFiveSecondsAfterADeviceChange) {
    CClientWindow client(m_log, m_attach);
    Discover(client);
    ASSERT_TRUE(m_log.WaitForCount(1));
    m_api->SuspendTransmit();
    m_api->SendUserStatus(3);
    client.Send(m_hidden, 2, "PING");
    Advance(4999);
    m_api->SendAudioDevices("Mic", "Speakers", false);
    Advance(1);
    m_api->SendUserStatus(4);
    ASSERT_TRUE(m_log.WaitForCount(2));
    client.Send(m_hidden, 3, "PING");
    ASSERT_TRUE(m_log.WaitForCount(3));
    const std::vector<Received> entries = m_log.Entries();
    EXPECT_EQ(entries[1].text, "USERSTATUS AWAY");
    EXPECT_EQ(entries[2].text, "PONG");
    EXPECT_EQ(entries[2].number, 3u);
}

// talmo-voipapi in its own process: handshake, commands, the broadcast; then
// it stops reading (SIGSTOP) and is detached at its first missed send, while
// the other client goes on receiving.
TEST_F(Server, ToolAsClientAndAClientThatStopsReading) {
    const std::string output = std::string(std::getenv("TALMO_HOME")) + "/tool.out";
    std::vector<std::string> args = {TALMO_VOIPAPI_TOOL,  "--wait", "600000", "PING", "GET USERSTATUS",
                                     "SEARCH FRIENDS ALL"};
    const int out = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(out, 0);
    m_host.SetContacts({MakeContact("bob", 1, 3)});
    const pid_t child = testsupport::SpawnTied(args, {{out, 1}});
    ::close(out);
    ASSERT_GT(child, 0);
    // Ended however the test ends: it is stopped on the way, and a stopped
    // program waits for a SIGTERM until it is continued.
    const std::unique_ptr<const pid_t, void (*)(const pid_t*)> ending(&child, [](const pid_t* pid) {
        ::kill(*pid, SIGKILL);
        ::waitpid(*pid, nullptr, 0);
    });
    const auto has = [&](const std::string& line) {
        return WaitUntil([&] { return ReadFile(output).find(line + "\n") != std::string::npos; });
    };
    char hidden[32];
    std::snprintf(hidden, sizeof hidden, "0x%llx", static_cast<unsigned long long>(HwndValue(m_hidden)));
    EXPECT_TRUE(has(std::string("ATTACH ") + hidden + " 0"));
    EXPECT_TRUE(has("1 PONG")) << ReadFile(output);
    EXPECT_TRUE(has("2 USERSTATUS ONLINE"));
    EXPECT_TRUE(has("3 USERS bob"));
    Advance(1000);
    EXPECT_TRUE(has("0 USERSTATUS ONLINE"));
    const std::vector<VoipApiClientIdentity> approvals = m_host.Approvals();
    ASSERT_EQ(approvals.size(), 1u);
    EXPECT_EQ(approvals[0].pid, static_cast<uint32_t>(child));
    EXPECT_EQ(std::filesystem::path(approvals[0].executable).filename(), "talmo-voipapi");
    const std::vector<HWND> clients = m_api->GetAttachedClients();
    ASSERT_EQ(clients.size(), 1u);
    const HWND tool = clients[0];

    CClientWindow local(m_log, m_attach);
    Discover(local);
    ASSERT_TRUE(m_log.WaitForCount(1));
    ASSERT_EQ(::kill(child, SIGSTOP), 0);
    m_api->SendUserStatus(4);
    EXPECT_TRUE(WaitUntil([&] { return !Attached(tool); }));
    ASSERT_TRUE(m_log.WaitForCount(2));
    EXPECT_EQ(m_log.Entries()[1].text, "USERSTATUS AWAY");
    m_api->SendUserStatus(3);
    ASSERT_TRUE(m_log.WaitForCount(3));
    EXPECT_EQ(m_log.Entries()[2].text, "USERSTATUS ONLINE");
    EXPECT_EQ(ReadFile(output).find("0 USERSTATUS AWAY"), std::string::npos);
}

}  // namespace

// The silent client of RunSilentClientIfAsked, started against the server's
// hidden window: its standard input and output are the test's.
class CSilentClient {
public:
    // `windows`: one PING from each of that many windows, not three from one.
    bool Start(HWND hidden, int windows = 0) {
        int toChild[2], fromChild[2];
        if (::pipe2(toChild, O_CLOEXEC) != 0 || ::pipe2(fromChild, O_CLOEXEC) != 0) return false;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, toChild[0], 0);
        posix_spawn_file_actions_adddup2(&actions, fromChild[1], 1);
        char server[32];
        std::snprintf(server, sizeof server, "%llx", static_cast<unsigned long long>(HwndValue(hidden)));
        ::setenv("TALMO_VOIPAPI_SILENT_CLIENT", server, 1);
        ::setenv("TALMO_VOIPAPI_SILENT_WINDOWS", std::to_string(windows).c_str(), 1);
        std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
        char* argv[] = {self.data(), nullptr};
        const int spawned = ::posix_spawn(&m_pid, argv[0], &actions, nullptr, argv, environ);
        ::unsetenv("TALMO_VOIPAPI_SILENT_CLIENT");
        ::unsetenv("TALMO_VOIPAPI_SILENT_WINDOWS");
        posix_spawn_file_actions_destroy(&actions);
        ::close(toChild[0]);
        ::close(fromChild[1]);
        m_input = toChild[1];
        m_output = ::fdopen(fromChild[0], "r");
        return spawned == 0 && m_output != nullptr;
    }
    ~CSilentClient() {
        Wait();
        if (m_output != nullptr) std::fclose(m_output);
    }
    // Its window, which it never serves.
    HWND Window() const { return HwndFromValue((static_cast<uint64_t>(m_pid) << 32) | 1); }
    std::string ReadLine() {
        char line[64] = {};
        return m_output != nullptr && std::fgets(line, sizeof line, m_output) != nullptr ? line : "";
    }
    // Its input ends: it says how many sends reached it ("connections N")
    // and ends.
    std::string End() {
        if (m_input >= 0) ::close(m_input);
        m_input = -1;
        return ReadLine();
    }
    // True when it ended well.
    bool Wait() {
        End();
        if (m_pid <= 0) return true;
        int status = 0;
        const bool ended = ::waitpid(m_pid, &status, 0) == m_pid;
        m_pid = 0;
        return ended && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

private:
    pid_t m_pid = 0;
    int m_input = -1;
    FILE* m_output = nullptr;
};

// A client that takes nothing has three replies waiting: the first send
// times out and detaches it, the other two are dropped with it.
TEST_F(Server, SilentClientsQueuedRepliesAreDropped) {
    CClientWindow local(m_log, m_attach);
    Discover(local);
    ASSERT_TRUE(m_log.WaitForCount(1));
    CSilentClient silent;
    ASSERT_TRUE(silent.Start(m_hidden));
    EXPECT_EQ(silent.ReadLine(), "sent\n");
    EXPECT_EQ(silent.ReadLine(), "connection 1\n");
    ASSERT_TRUE(WaitUntil([&] { return !Attached(silent.Window()) && m_api->GetAttachedClients().size() == 1; }));
    local.Send(m_hidden, 9, "PING");
    ASSERT_TRUE(m_log.WaitForCount(2));
    EXPECT_EQ(m_log.Entries()[1].number, 9u);
    EXPECT_EQ(m_log.Entries()[1].text, "PONG");
    EXPECT_EQ(silent.End(), "connections 1\n") << "one send, then the client's queue went with it";
    EXPECT_TRUE(silent.Wait());
    EXPECT_EQ(m_api->GetAttachedClients(), std::vector<HWND>{local.Handle()});
}

// A client that takes nothing while its first reply's send is still
// waiting (a time-out far beyond the test's) holds up no other client's
// reply or notification; its other replies, and the answer to a Discover
// naming it, wait in its own queue.
TEST_F(Server, ASilentClientHoldsUpNoOther) {
    m_api.reset();
    m_api = std::make_unique<CVoipApi>(CVoipApi::Options{600000, true});
    VoipApiHost host = m_host.Host();
    host.mainWindow = kMainWindow;
    ASSERT_TRUE(m_api->Start(false, host));
    m_hidden = m_api->GetHiddenWindow();
    CClientWindow local(m_log, m_attach);
    Discover(local);
    ASSERT_TRUE(m_log.WaitForCount(1));
    CSilentClient silent;
    ASSERT_TRUE(silent.Start(m_hidden));
    ASSERT_EQ(silent.ReadLine(), "sent\n");
    ASSERT_TRUE(Attached(silent.Window()));
    // Its first reply's send reached it, and waits; its Attach answer
    // waits behind it, not on the message thread.
    ASSERT_EQ(silent.ReadLine(), "connection 1\n");
    SendMessage(m_hidden, m_discover, HwndValue(silent.Window()), 0);

    local.Send(m_hidden, 9, "PING");
    ASSERT_TRUE(m_log.WaitForCount(2));
    EXPECT_EQ(m_log.Entries()[1].number, 9u);
    EXPECT_EQ(m_log.Entries()[1].text, "PONG");
    m_api->SendUserStatus(4);
    ASSERT_TRUE(m_log.WaitForCount(3));
    EXPECT_EQ(m_log.Entries()[2].text, "USERSTATUS AWAY");
    EXPECT_TRUE(Attached(silent.Window())) << "its first send has not timed out";
    EXPECT_EQ(silent.End(), "connections 1\n") << "its other replies wait behind its first";
    // Gone, its connection ends the send that waits.
    EXPECT_TRUE(silent.Wait());
}

// A process that names 70 windows of its own and takes nothing in any:
// no more than 8 of them get a transmit thread (and so a send) at once, the
// replies for the others are dropped, and another client is served while
// those 8 sends wait.
TEST_F(Server, ManySilentWindowsOfOneProcessMakeABoundedNumberOfThreads) {
    m_api.reset();
    m_api = std::make_unique<CVoipApi>(CVoipApi::Options{600000, true});
    VoipApiHost host = m_host.Host();
    host.mainWindow = kMainWindow;
    ASSERT_TRUE(m_api->Start(false, host));
    m_hidden = m_api->GetHiddenWindow();
    CClientWindow local(m_log, m_attach);
    Discover(local);
    ASSERT_TRUE(m_log.WaitForCount(1));
    CSilentClient silent;
    ASSERT_TRUE(silent.Start(m_hidden, 70));
    ASSERT_EQ(silent.ReadLine(), "sent\n");
    for (int i = 1; i <= 8; ++i) ASSERT_EQ(silent.ReadLine(), "connection " + std::to_string(i) + "\n");
    local.Send(m_hidden, 9, "PING");
    ASSERT_TRUE(m_log.WaitForCount(2));
    EXPECT_EQ(m_log.Entries()[1].text, "PONG");
    EXPECT_EQ(silent.End(), "connections 8\n");
    EXPECT_TRUE(silent.Wait());
}

// A command longer than any command needs is refused before it is read (the
// sender is told it was not delivered); one at the bound is served.
TEST_F(Server, ACommandIsBoundedBeforeItIsRead) {
    CClientWindow client(m_log, m_attach);
    Discover(client);
    ASSERT_TRUE(m_log.WaitForCount(1));
    constexpr uint32_t kBound = 64u << 10;
    std::string atBound = "PING";
    atBound.resize(kBound, '\0');
    const uint64_t before = InterProcessOversizedRecords();
    ASSERT_TRUE(SendOverSocket(m_hidden, client.Handle(), 5, atBound, kBound));
    ASSERT_TRUE(m_log.WaitForCount(2));
    EXPECT_EQ(m_log.Entries()[1].text, "PONG");
    EXPECT_EQ(InterProcessOversizedRecords(), before);
    // Only the first bytes go: the refusal comes without the rest.
    for (const uint32_t size : {kBound + 1, 16u << 20}) {
        SCOPED_TRACE(size);
        EXPECT_FALSE(SendOverSocket(m_hidden, client.Handle(), 6, "PING", size));
    }
    EXPECT_EQ(InterProcessOversizedRecords(), before + 2);
    // 32 at once: the server's peak memory does not grow by what they announce.
    const long peakBefore = PeakMemoryKiB();
    std::vector<std::thread> senders;
    std::atomic<int> refused{0};
    for (int i = 0; i < 32; ++i)
        senders.emplace_back([&] {
            if (!SendOverSocket(m_hidden, client.Handle(), 6, "PING", 16u << 20)) ++refused;
        });
    for (std::thread& sender : senders) sender.join();
    EXPECT_EQ(refused.load(), 32);
    const long peakAfter = PeakMemoryKiB();
    std::printf("peak memory: %ld KiB before, %ld KiB after 32 refused 16 MiB commands\n", peakBefore, peakAfter);
    EXPECT_LT(peakAfter - peakBefore, 16 << 10);
    client.Send(m_hidden, 7, "PING");
    ASSERT_TRUE(m_log.WaitForCount(3));
    EXPECT_EQ(m_log.Entries()[2].number, 7u) << "nothing of the refused commands was answered";
}
