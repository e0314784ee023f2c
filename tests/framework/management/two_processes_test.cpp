// Two framework processes over loopback: a management service (store kind
// memory) and a managed process (store kind registry) that connects up to
// it. The test itself plays two tools on the service's other ports. Shown:
// the registration and the initial configuration, a change pushed by a tool
// and applied in the managed process's store (and not echoed back to the
// tool), the older key layout of a version-0 peer, secrets masked for a
// role-1 peer, the server ports published per instance, and peers without
// the shared secret turned away.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "framework/connections/tcp/AsyncTcp64.h"
#include "framework/core/sync/Synchronization.h"
#include "framework/management/ConfigurationServerConnection.h"
#include "framework/management/ManagementServiceMessage.h"
#include "framework/management/PeerAuthentication.h"
#include "tests/framework/core/ChildProcess.h"
#include "tests/framework/core/HostilePeer.h"

namespace {

namespace cfg = Tav::Ng::Configuration;
using M = cfg::CManagementServiceMessage;
using Tav::Ng::Connections::CAsyncTcp64;
using Tav::Ng::Connections::CConnectionError;
using Tav::Ng::Synchronization::CFrameworkLock;

constexpr const char* kSecret = "the management secret";
constexpr int kBoundMs = 30000;  // a bound against a hang only

bool Eventually(const std::function<bool()>& condition) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kBoundMs);
    while (std::chrono::steady_clock::now() < end) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return condition();
}

// The peer program on pipes.
class Peer : public core_test::CChildProcess {
public:
    // `exitCode`: what it must end with (its sanitizers make it end with another).
    Peer(const std::vector<std::string>& arguments, const std::string& home, int exitCode = 0)
        : CChildProcess("the peer", ArgumentsOf(arguments), EnvironmentOf(home), exitCode) {}

    // The table ports it listens on, from its "ready" line.
    std::map<uint16_t, uint16_t> WaitReady() {
        std::map<uint16_t, uint16_t> ports;
        std::string line;
        if (!ReadLine(line) || line.rfind("ready", 0) != 0) {
            ADD_FAILURE() << "the peer did not start: " << line;
            return ports;
        }
        std::istringstream words(line.substr(5));
        std::string word;
        while (words >> word) {
            const size_t equals = word.find('=');
            ports[uint16_t(std::stoi(word.substr(0, equals)))] = uint16_t(std::stoi(word.substr(equals + 1)));
        }
        return ports;
    }
    // Its store, as "key|name" -> data.
    std::map<std::string, std::string> Dump() {
        Command("dump");
        std::map<std::string, std::string> values;
        std::string line;
        while (ReadLine(line) && line != "end") {
            if (line.rfind("value ", 0) != 0) continue;
            const std::string entry = line.substr(6);
            const size_t bar = entry.rfind('|');
            values[entry.substr(0, bar)] = entry.substr(bar + 1);
        }
        return values;
    }
    bool WaitFor(const std::string& pair, const std::string& data) {
        return Eventually([&] {
            const auto values = Dump();
            const auto found = values.find(pair);
            return found != values.end() && found->second == data;
        });
    }

private:
    static std::vector<std::string> ArgumentsOf(const std::vector<std::string>& arguments) {
        std::vector<std::string> all = {TALMO_MANAGEMENT_PEER};
        all.insert(all.end(), arguments.begin(), arguments.end());
        return all;
    }
    // This process's environment with TALMO_HOME set to `home`.
    static std::vector<std::string> EnvironmentOf(const std::string& home) {
        std::vector<std::string> environment = {"TALMO_HOME=" + home};
        for (char** e = environ; *e != nullptr; ++e)
            if (std::string_view(*e).substr(0, 11) != "TALMO_HOME=") environment.emplace_back(*e);
        return environment;
    }
};

// A tool connected to one port of the service: proves itself, then sends
// and receives management messages.
class Tool final : public Tav::Ng::Connections::IAsyncTcp64ClientOutbound {
public:
    Tool(CAsyncTcp64& engine, uint16_t port, const std::string& secret)
        : m_engine(engine), m_session(cfg::CSharedSecretAuthentication(secret).NewSession(true)) {
        CConnectionError error;
        EXPECT_TRUE(
            m_engine.Connect(this, nullptr, "127.0.0.1", port, m_id, CAsyncTcp64::ctSyncSocket, false, nullptr, &error))
            << error.GetText();
    }
    ~Tool() {
        CFrameworkLock lock;
        if (!Closed()) m_engine.CloseConnectionImmediate(m_id, nullptr);
    }
    bool WaitAuthenticated() {
        std::unique_lock<std::mutex> guard(m_mutex);
        return m_changed.wait_for(guard, std::chrono::milliseconds(kBoundMs), [&] {
            return m_authenticated || m_closed;
        }) && m_authenticated;
    }
    bool WaitClosed() {
        std::unique_lock<std::mutex> guard(m_mutex);
        return m_changed.wait_for(guard, std::chrono::milliseconds(kBoundMs), [&] { return m_closed; });
    }
    bool Closed() {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_closed;
    }
    void Send(M& message) {
        CFrameworkLock lock;
        ASSERT_TRUE(message.Encode());
        m_engine.Send(m_id, M::GetEncodeBuffer() + message.GetHeaderSize(), message.GetEncodedSize(), nullptr, nullptr);
    }
    // The next message from the service, decoded into `message`.
    bool Next(M& message) {
        std::vector<uint8_t> frame;
        {
            std::unique_lock<std::mutex> guard(m_mutex);
            if (!m_changed.wait_for(guard, std::chrono::milliseconds(kBoundMs), [&] { return !m_frames.empty(); }))
                return false;
            frame = std::move(m_frames.front());
            m_frames.pop_front();
        }
        CFrameworkLock lock;
        return message.Decode(frame.data(), static_cast<uint32_t>(frame.size()));
    }

    void OnConnected(void*, uint32_t id) override {
        for (const auto& frame : m_session->Begin())
            m_engine.Send(id, frame.data(), uint32_t(frame.size()), nullptr, nullptr);
    }
    void OnConnectError(void*, uint32_t, const char*, uint32_t, const CConnectionError*) override { SetClosed(); }
    void OnClosed(void*, uint32_t, const char*, uint32_t, const CConnectionError*) override { SetClosed(); }
    void OnSendBufferNotification(void*, uint32_t, uint32_t, uint32_t) override {}
    void OnMessage(void*, uint32_t id, const uint8_t* data, uint32_t length) override {
        std::lock_guard<std::mutex> guard(m_mutex);
        if (m_authenticated) {
            m_frames.emplace_back(data, data + length);
        } else {
            std::vector<std::vector<uint8_t>> answer;
            const auto result = m_session->OnFrame(data, length, answer);
            for (const auto& frame : answer) m_engine.Send(id, frame.data(), uint32_t(frame.size()), nullptr, nullptr);
            m_authenticated = result == cfg::IPeerAuthenticationSession::eAuthenticated;
        }
        m_changed.notify_all();
    }

private:
    void SetClosed() {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_closed = true;
        m_changed.notify_all();
    }

    CAsyncTcp64& m_engine;
    std::unique_ptr<cfg::IPeerAuthenticationSession> m_session;
    uint32_t m_id = 0;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_authenticated = false;
    bool m_closed = false;
    std::deque<std::vector<uint8_t>> m_frames;
};

std::map<std::string, std::string> Items(const M& m) {
    std::map<std::string, std::string> items;
    for (int32_t i = 0; i < m.m_intDataElement.GetCount(); ++i)
        items[m.m_intDataElement[i].m_key.Get() + "|" + m.m_intDataElement[i].m_valueName.Get()] =
            "#" + std::to_string(m.m_intDataElement[i].m_data.Get());
    for (int32_t i = 0; i < m.m_stringDataElement.GetCount(); ++i)
        items[m.m_stringDataElement[i].m_key.Get() + "|" + m.m_stringDataElement[i].m_valueName.Get()] =
            m.m_stringDataElement[i].m_data.Get();
    return items;
}

class TwoProcesses : public ::testing::Test {
protected:
    void SetUp() override {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/talmo-mgmt-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_home = pattern;
        std::filesystem::create_directories(m_home + "/service");
        std::filesystem::create_directories(m_home + "/managed");
        ASSERT_TRUE(m_engine.Init(Tav::Ng::Synchronization::CSynchronization::GetFrameworkMutex(), 0, 2, false, false,
                                  nullptr));
    }
    void TearDown() override {
        m_engine.Shutdown();
        m_engine.WaitForShutdown();
        std::error_code ignored;
        std::filesystem::remove_all(m_home, ignored);
    }
    std::string m_home;
    CAsyncTcp64 m_engine;
};

TEST_F(TwoProcesses, ConfigurationFlowsBetweenServiceAndManagedProcess) {
    const std::string app1 = "\\machines\\pc1\\app\\1";
    Peer service({"--kind",     "1",
                  "--computer", "PC1",
                  "--app",      "svc",
                  "--instance", "0",
                  "--param",    "managementlink=on",
                  "--param",    std::string("managementsecret=") + kSecret,
                  "--param",    "managementlisten=16100@0,16102@0,16103@0",
                  "--value",    app1 + "\\system\\connections\\tcp\\server\\main|portnr|int:20001",
                  "--value",    "\\machines\\pc1\\app\\2\\system\\connections\\tcp\\server\\main|portnr|int:20002",
                  "--value",    app1 + "\\application\\x|greeting|str:hello",
                  "--value",    app1 + "\\application\\x|password|enc:c1pher",
                  "--value",    "\\tav.ng.framework|level|int:3"},
                 m_home + "/service");
    std::map<uint16_t, uint16_t> ports = service.WaitReady();
    ASSERT_EQ(ports.size(), 3u);

    // The managed process connects up on the registry kind's port and
    // writes its values into the service over the link port.
    Peer managed({"--kind",     "2",
                  "--computer", "PC1",
                  "--app",      "mgr",
                  "--instance", "1",
                  "--param",    "managementlink=on",
                  "--param",    std::string("managementsecret=") + kSecret,
                  "--param",    "managementhost=127.0.0.1",
                  "--param",    "managementport=" + std::to_string(ports[16102]),
                  "--param",    "managementlinkhost=127.0.0.1",
                  "--param",    "managementlinkport=" + std::to_string(ports[16100])},
                 m_home + "/managed");
    EXPECT_TRUE(managed.WaitReady().empty());

    // Registration and initial configuration: the service's values under
    // the managed process's machine and the framework tree, written to its
    // registry store and applied.
    ASSERT_TRUE(managed.WaitFor(app1 + "\\application\\x|greeting", "hello"));
    auto values = managed.Dump();
    EXPECT_EQ(values["\\tav.ng.framework|level"], "#3");
    EXPECT_EQ(values[app1 + "\\application\\x|password"], "enc:c1pher");
    EXPECT_EQ(values[app1 + "\\system\\connections\\tcp\\server\\main|portnr"], "#20001");

    // Port publishing: one "ports" value per instance, written into the service.
    EXPECT_TRUE(service.WaitFor("\\tooling\\machines\\pc1\\app\\1|ports", "20001"));
    EXPECT_TRUE(service.WaitFor("\\tooling\\machines\\pc1\\app\\2|ports", "20002"));

    // A version-0 tool on the older-layout port registers in its layout and
    // is answered in it.
    Tool older(m_engine, ports[16103], kSecret);
    ASSERT_TRUE(older.WaitAuthenticated());
    M registration;
    {
        CFrameworkLock lock;
        registration.SetType(M::eMT_REGISTER_FOR_CONFIGURATION);
        registration.AddRegister("app\\1\\x", "", false);
    }
    older.Send(registration);
    M answer;
    ASSERT_TRUE(older.Next(answer));
    {
        CFrameworkLock lock;
        EXPECT_EQ(answer.m_messageType.m_messageType.Get(), M::eMT_CONFIGURATION);
        const auto items = Items(answer);
        EXPECT_EQ(items.at("app\\1\\x|greeting"), "hello");
        EXPECT_EQ(items.at("app\\1\\x|password"), "c1pher");  // role 0 without a decrypting hook: as stored
    }

    // A tool on the role-1 port sees the secret masked.
    Tool monitor(m_engine, ports[16100], kSecret);
    ASSERT_TRUE(monitor.WaitAuthenticated());
    M monitorRegistration;
    {
        CFrameworkLock lock;
        monitorRegistration.SetType(M::eMT_REGISTER_FOR_CONFIGURATION);
        monitorRegistration.AddRegister(app1 + "\\application\\x", "", false);
        monitorRegistration.SetVersion(2);
    }
    monitor.Send(monitorRegistration);
    M monitorAnswer;
    ASSERT_TRUE(monitor.Next(monitorAnswer));
    {
        CFrameworkLock lock;
        const auto items = Items(monitorAnswer);
        EXPECT_EQ(items.at(app1 + "\\application\\x|password"), "******");
        EXPECT_EQ(items.at(app1 + "\\application\\x|greeting"), "hello");
    }

    // The older tool pushes a change: applied in the service and passed on
    // to the managed process's store, not sent back to the tool.
    M change;
    {
        CFrameworkLock lock;
        change.SetType(M::eMT_CONFIGURATION);
        change.AddString(M::eO_INSERT, app1 + "\\application\\x", "greeting", "changed", false, false);
    }
    older.Send(change);
    EXPECT_TRUE(managed.WaitFor(app1 + "\\application\\x|greeting", "changed"));
    EXPECT_TRUE(service.WaitFor(app1 + "\\application\\x|greeting", "changed"));
    // The next frame the tool gets is the answer to a new registration, not
    // its own change.
    older.Send(registration);
    M next;
    ASSERT_TRUE(older.Next(next));
    {
        CFrameworkLock lock;
        EXPECT_TRUE(next.m_registerElement.IsPresent());
        EXPECT_EQ(Items(next).at("app\\1\\x|greeting"), "changed");
    }
}

TEST_F(TwoProcesses, PeersWithoutTheSecretAreTurnedAway) {
    Peer service({"--kind", "1", "--computer", "PC1", "--app", "svc", "--instance", "0", "--param", "managementlink=on",
                  "--param", std::string("managementsecret=") + kSecret, "--param", "managementlisten=16102@0",
                  "--value", "\\machines\\pc1\\x|v|str:secret value"},
                 m_home + "/service");
    std::map<uint16_t, uint16_t> ports = service.WaitReady();
    ASSERT_EQ(ports.size(), 1u);
    Tool stranger(m_engine, ports[16102], "a guess");
    EXPECT_FALSE(stranger.WaitAuthenticated());
    EXPECT_TRUE(stranger.WaitClosed());

    // A management process without a secret does not start its connection.
    Peer unchecked(
        {"--kind", "2", "--computer", "PC1", "--app", "mgr", "--instance", "1", "--param", "managementlink=on",
         "--param", "managementhost=127.0.0.1", "--param", "managementport=" + std::to_string(ports[16102])},
        m_home + "/managed", 1);
    std::string line;
    ASSERT_TRUE(unchecked.ReadLine(line));
    EXPECT_EQ(line, "failed");
}

}  // namespace

namespace {

// A peer that has proved nothing is held to frames of the handshake's size,
// for a few seconds, and only a few such peers may wait at a time: a 100 MB
// frame is refused at its header, idle handshakes beyond the cap are closed
// as they come and the others at their deadline, the process's memory stays
// where it was, and a peer with the secret is served afterwards.
TEST_F(TwoProcesses, PeersThatProveNothingHoldNoMemory) {
    using Server = cfg::CConfigurationServerConnection;
    Peer service({"--kind", "1", "--computer", "PC1", "--app", "svc", "--instance", "0", "--fake-time", "1", "--param",
                  "managementlink=on", "--param", std::string("managementsecret=") + kSecret, "--param",
                  "managementlisten=16102@0", "--value", "\\machines\\pc1\\x|v|str:served"},
                 m_home + "/service");
    std::map<uint16_t, uint16_t> ports = service.WaitReady();
    ASSERT_EQ(ports.size(), 1u);
    const uint16_t port = ports[16102];
    const auto pending = [&] {
        service.Command("pending");
        return service.Line();
    };
    const auto pendingIs = [&](size_t n) {
        return Eventually([&] { return pending() == "pending " + std::to_string(n); });
    };
    const long before = core_test::ProcessMemoryKb(service.Pid(), "VmRSS");
    ASSERT_GT(before, 0);

    // Six frames of 100 MB, each refused at its header.
    constexpr size_t kHuge = 104857600;
    const std::vector<uint8_t> header = {0x06, 0x40, 0x00, 0x00};
    for (int i = 0; i < 6; ++i) {
        const int fd = core_test::ConnectLoopback(port);
        ASSERT_GE(fd, 0);
        EXPECT_LT(core_test::PushFrame(fd, header, kHuge), kHuge / 2) << i;
        EXPECT_TRUE(core_test::WaitClosedByPeer(fd));
        ::close(fd);
    }
    ASSERT_TRUE(pendingIs(0));
    const long peak = core_test::ProcessMemoryKb(service.Pid(), "VmHWM");
    EXPECT_LT(peak - before, 64 * 1024) << "kB at the peak over " << before << " kB before";

    // Silent handshakes: as many as may wait are kept, the rest closed at once.
    std::vector<int> idle;
    for (size_t i = 0; i < Server::kMaxPendingPeers; ++i) idle.push_back(core_test::ConnectLoopback(port));
    ASSERT_TRUE(pendingIs(Server::kMaxPendingPeers));
    for (int i = 0; i < 3; ++i) {
        const int fd = core_test::ConnectLoopback(port);
        EXPECT_TRUE(core_test::WaitClosedByPeer(fd)) << i;
        ::close(fd);
    }
    EXPECT_EQ(pending(), "pending " + std::to_string(Server::kMaxPendingPeers));
    // Their deadline passes: all are closed.
    service.Command("advance " + std::to_string(Server::kHandshakeDeadlineMs - 1));
    ASSERT_EQ(service.Line(), "advanced");
    EXPECT_EQ(pending(), "pending " + std::to_string(Server::kMaxPendingPeers));
    service.Command("advance 1");
    ASSERT_EQ(service.Line(), "advanced");
    for (int fd : idle) {
        EXPECT_TRUE(core_test::WaitClosedByPeer(fd));
        ::close(fd);
    }
    ASSERT_TRUE(pendingIs(0));

    // A peer with the secret is served, and then takes frames of any size.
    Tool tool(m_engine, port, kSecret);
    ASSERT_TRUE(tool.WaitAuthenticated());
    M registration;
    {
        CFrameworkLock lock;
        registration.SetType(M::eMT_REGISTER_FOR_CONFIGURATION);
        registration.AddRegister("\\machines\\pc1\\padding" + std::string(Server::kHandshakeFrameLimit, 'p'), "",
                                 false);
        registration.AddRegister("\\machines\\pc1\\x", "", false);
    }
    tool.Send(registration);
    M answer;
    ASSERT_TRUE(tool.Next(answer));
    {
        CFrameworkLock lock;
        EXPECT_EQ(Items(answer).at("\\machines\\pc1\\x|v"), "served");
    }
    EXPECT_FALSE(tool.Closed());
}

}  // namespace
