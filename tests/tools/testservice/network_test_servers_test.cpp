// The service's servers for the network tests: the WAN probe servers (echo,
// dropped shares, their commands) and the bandwidth-test server as the
// program serves it, run through by the client's bandwidth-test engine.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "settings/BandwidthTest.h"
#include "tests/support/Process.h"
#include "tests/tools/testservice/ServiceClient.h"
#include "tools/testservice/BandwidthServer.h"
#include "tools/testservice/WanProbes.h"

namespace servicetest {
namespace {

using testservice::CWanProbeServers;

// A client socket that sends probes to one server and counts the echoes.
class CProbeClient {
public:
    // The socket is never bound. The kernel gives it a local port at the first sendto, and the
    // echoes come back to that port.
    CProbeClient() { m_socket = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0); }
    ~CProbeClient() { ::close(m_socket); }

    void Send(const std::string& address, uint16_t port, int count) {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(port);
        ::inet_pton(AF_INET, address.c_str(), &to.sin_addr);
        for (int i = 0; i < count; ++i) {
            // Byte 0 numbers the probe, 0 to 49 for the 50 that are sent here. Receive only counts
            // datagrams and does not look at this number.
            const uint8_t probe[4] = {static_cast<uint8_t>(i), 1, 2, 3};
            ::sendto(m_socket, probe, sizeof probe, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
        }
    }
    // Reads echoes until `count` have come (false when they don't within the
    // safety net).
    bool Receive(int count) {
        // The steady clock keeps the limit right even if the system's time is set during the test.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (m_received < count && std::chrono::steady_clock::now() < deadline) {
            pollfd ready{m_socket, POLLIN, 0};
            // A quiet 100 ms gives 0 and an error gives -1. Both go back to the loop's condition,
            // so silence cannot hold the loop past the deadline by more than one poll.
            if (::poll(&ready, 1, 100) <= 0) continue;
            uint8_t buffer[64];
            if (::recv(m_socket, buffer, sizeof buffer, 0) > 0) ++m_received;
        }
        // For a count of 0 the loop is skipped and the answer is true at once, so the case that
        // drops 100 % rests on GetEchoed being 0.
        return m_received >= count;
    }

private:
    int m_socket = -1;
    // Never set back, so the count runs on over calls: Receive(10) and then Receive(20) waits for
    // ten more, not twenty.
    int m_received = 0;
};

// Polls on the caller's thread, about once a millisecond. The condition is tried before the clock
// is looked at, so it runs at least once and one that already holds returns without a sleep.
bool WaitFor(const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

TEST(WanProbeServers, EchoAllButTheirDroppedShareSpreadEvenly) {
    CWanProbeServers servers;
    std::string error;
    ASSERT_TRUE(servers.Start({"127.0.0.2", "127.0.0.3", "127.0.0.4"}, 0, error)) << error;
    ASSERT_NE(servers.GetPort(), 0);
    struct {
        const char* address;
        int percent;
        // An exact number, not an average: 20 % of 50 probes is 10 dropped, which must leave 40
        // echoes on every run.
        int echoed;  // of 50
    } const cases[] = {{"127.0.0.2", 0, 50}, {"127.0.0.3", 20, 40}, {"127.0.0.4", 100, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        ASSERT_TRUE(servers.SetDropPercent(c.address, c.percent));
        CProbeClient client;
        client.Send(c.address, servers.GetPort(), 50);
        // sendto returns before the server has read anything, so the echoed count means something
        // only once all 50 probes are in.
        ASSERT_TRUE(WaitFor([&] { return servers.GetReceived(c.address) == 50; }));
        EXPECT_EQ(servers.GetEchoed(c.address), c.echoed);
        EXPECT_TRUE(client.Receive(c.echoed));
    }
    // An address that was not given to Start and a share above 100 are both refused.
    EXPECT_FALSE(servers.SetDropPercent("127.0.0.9", 10));
    EXPECT_FALSE(servers.SetDropPercent("127.0.0.2", 101));
}

// The result says whose command it was, not whether it worked: a "wan" line with a bad value is
// still taken, and only the note tells that it was ignored. A line for another server gives false
// and leaves the note empty.
TEST(WanProbeServers, CommandsSetTheShareOrAreIgnoredWithANote) {
    CWanProbeServers servers;
    std::string error;
    ASSERT_TRUE(servers.Start({"127.0.0.2"}, 0, error)) << error;
    struct {
        const char* line;
        bool taken;
        const char* note;
    } const cases[] = {
        {"wan drop 127.0.0.2 20", true, "wan 127.0.0.2 drops 20%"},
        {"wan drop 127.0.0.2 200", true, "ignored: wan drop 127.0.0.2 200"},
        {"wan drop 127.0.0.7 5", true, "ignored: wan drop 127.0.0.7 5"},
        {"wan drop 127.0.0.2 -1", true, "ignored: wan drop 127.0.0.2 -1"},
        {"bandwidth rate 5", false, ""},
    };
    for (const auto& c : cases) {
        std::string note;
        EXPECT_EQ(servers.RunCommand(c.line, note), c.taken) << c.line;
        EXPECT_EQ(note, c.note) << c.line;
    }
}

TEST(BandwidthServerCommands, ChangeThePlanOfTheNextRun) {
    testservice::TServerPlan plan;
    plan.config = "VERSION=2;UPLOADCOUNT=3";
    // The server is not started here. The commands change its stored plan, which GetPlan gives
    // back.
    testservice::CBandwidthServer server(plan);
    std::string note;
    EXPECT_TRUE(server.RunCommand("bandwidth rate 12345", note));
    EXPECT_TRUE(server.RunCommand("bandwidth drop upload 3", note));
    EXPECT_TRUE(server.RunCommand("bandwidth drop download 4", note));
    EXPECT_TRUE(server.RunCommand("bandwidth config VERSION=2;UPLOADCOUNT=9", note));
    EXPECT_EQ(note, "bandwidth config VERSION=2;UPLOADCOUNT=9");
    EXPECT_TRUE(server.RunCommand("bandwidth rate fast", note));
    EXPECT_EQ(note, "ignored: bandwidth rate fast");
    EXPECT_TRUE(server.RunCommand("bandwidth drop sideways 2", note));
    EXPECT_FALSE(server.RunCommand("wan drop 127.0.0.2 1", note));
    // Read after the bad commands too, so it also shows that they changed nothing: "rate fast"
    // left 12345, and "drop sideways 2" left the 3 and the 4.
    const testservice::TServerPlan now = server.GetPlan();
    EXPECT_EQ(now.bytesPerSecond, 12345);
    EXPECT_EQ(now.dropInUploadAt, 3);
    EXPECT_EQ(now.dropInDownloadAt, 4);
    EXPECT_EQ(now.config, "VERSION=2;UPLOADCOUNT=9");
}

// What the engine's listener heard.
class CRunListener {
public:
    // `data` is the listener's address as it was given to Init. Progress events are not kept, as
    // their number depends on timing; without them the list of a run can be compared whole.
    static void Callback(uintptr_t data, settings::EBandwidthTestEvent event, settings::CBandwidthTest::TResult) {
        auto* self = reinterpret_cast<CRunListener*>(data);
        std::lock_guard<std::mutex> guard(self->m_lock);
        if (event != settings::UploadProgress && event != settings::DownloadProgress) self->m_events.push_back(event);
        self->m_changed.notify_all();
    }
    // The condition is checked before the first sleep, so an end that came before this call is
    // found as well. Any of the four outcomes ends the wait, so a failed run does not use up the
    // 30 seconds.
    bool WaitForEnd() {
        std::unique_lock<std::mutex> guard(m_lock);
        return m_changed.wait_for(guard, std::chrono::seconds(30), [&] {
            for (auto e : m_events)
                if (e == settings::Finished || e == settings::UploadError || e == settings::DownloadError ||
                    e == settings::ConnectError)
                    return true;
            return false;
        });
    }
    // A copy made under the lock, so the caller can go through it while further events come in.
    std::vector<settings::EBandwidthTestEvent> Events() {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_events;
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<settings::EBandwidthTestEvent> m_events;
};

void Ignore(void*, CTavAsyncSocket*, uint32_t, uint16_t, CTavAsyncSocket::HCONNECTION, void*, uint32_t, void*, uint32_t,
            const void*, uint32_t, uintptr_t, uint32_t, int32_t) {}

// Two runs one after the other against the program: the second, after a
// command to drop the upload, fails where the first finished.
TEST(TestServiceProgram, ServesTheBandwidthTestRunAfterRun) {
    TempHome home;
    const fs::path output = home.Path() / "service.out";
    testsupport::SpawnedProgram program;
    ASSERT_TRUE(program.Start({TALMO_TESTSERVICE}, output));
    const std::string line = testsupport::FirstLineOf(output, kWait);
    std::smatch port;
    ASSERT_TRUE(std::regex_search(line, port, std::regex(R"("bandwidth":(\d+))"))) << line;
    const int32_t bandwidthPort = std::stoi(port[1]);

    CTavAsyncSocket socket;
    ASSERT_TRUE(socket.Init(&Ignore, nullptr, 0, 4, -1, false, nullptr, nullptr));
    using E = settings::EBandwidthTestEvent;
    // The full order of a good run. A missing, repeated or swapped step fails the comparison.
    const std::vector<E> finished = {settings::Connected, settings::ServerConfigReceived, settings::UploadFinished,
                                     settings::DownloadFinished, settings::Finished};
    {
        // Declared before the engine and so destroyed after it: the engine holds the listener's
        // bare address.
        CRunListener listener;
        settings::CBandwidthTest test;
        ASSERT_TRUE(test.Init(&socket, &CRunListener::Callback, reinterpret_cast<uintptr_t>(&listener)));
        test.Start("127.0.0.1", bandwidthPort);
        ASSERT_TRUE(listener.WaitForEnd());
        EXPECT_EQ(listener.Events(), finished);
    }
    ASSERT_TRUE(program.Write("bandwidth drop upload 5\n"));
    // The program is another process and reads its input in its own time. Its output shows the
    // command once it was read; without this wait the second run could start under the old plan.
    ASSERT_TRUE(WaitFor(
        [&] { return testsupport::ReadFileText(output).find("bandwidth drop upload 5") != std::string::npos; }));
    {
        // A new listener, since the first one's Finished would end the wait at once.
        CRunListener listener;
        settings::CBandwidthTest test;
        ASSERT_TRUE(test.Init(&socket, &CRunListener::Callback, reinterpret_cast<uintptr_t>(&listener)));
        test.Start("127.0.0.1", bandwidthPort);
        ASSERT_TRUE(listener.WaitForEnd());
        // The run's end is the upload's error (a Stopped may follow it).
        const std::vector<E> events = listener.Events();
        const auto end = std::find_if(events.begin(), events.end(), [](E e) {
            return e == settings::Finished || e == settings::UploadError || e == settings::DownloadError ||
                   e == settings::ConnectError;
        });
        ASSERT_NE(end, events.end());
        EXPECT_EQ(*end, settings::UploadError);
    }
    // Both engines used this socket and are gone by now, as their blocks have ended.
    socket.Shutdown();
    EXPECT_EQ(program.Stop(), 0);
}

}  // namespace
}  // namespace servicetest
