// The talmo-testservice program as the end-to-end runs start it: a child
// process that prints its ports as the first JSON line.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <regex>
#include <thread>

#include "protocol/messages/EnvelopeRoute.h"
#include "tests/tools/testservice/ServiceClient.h"

extern char** environ;

namespace servicetest {
namespace {

class Program {
public:
    bool Start(const std::vector<std::string>& argv, const fs::path& output) {
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        int input[2];
        if (pipe(input) != 0) return false;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_adddup2(&actions, input[0], 0);
        posix_spawn_file_actions_addclose(&actions, input[1]);
        const int result = posix_spawn(&m_pid, args[0], &actions, nullptr, args.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(input[0]);
        m_input = input[1];
        return result == 0;
    }
    void Write(const std::string& line) { ASSERT_GT(write(m_input, line.data(), line.size()), 0); }
    // The exit status after SIGTERM.
    int Stop() {
        if (m_pid <= 0) return -1;
        kill(m_pid, SIGTERM);
        return Wait();
    }
    // The exit status once the program ends by itself.
    int Wait() {
        if (m_pid <= 0) return -1;
        int status = 0;
        waitpid(m_pid, &status, 0);
        m_pid = -1;
        close(m_input);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    ~Program() { Stop(); }

private:
    pid_t m_pid = -1;
    int m_input = -1;
};

std::string ReadAll(const fs::path& path) {
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// Waits for the output's first whole line; the program prints it once its
// sockets are bound.
std::string FirstLine(const fs::path& output) {
    const auto deadline = std::chrono::steady_clock::now() + kWait;
    while (std::chrono::steady_clock::now() < deadline) {
        const std::string text = ReadAll(output);
        const size_t end = text.find('\n');
        if (end != std::string::npos) return text.substr(0, end);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));  // another process: polled with a deadline
    }
    return {};
}

TEST(TestServiceProgram, PrintsItsPortsAndServesTheDefaultAccounts) {
    ASSERT_TRUE(Certificates::Get().Ready());
    TempHome home;
    const fs::path output = home.Path() / "service.out";
    Program program;
    ASSERT_TRUE(program.Start({TALMO_TESTSERVICE, "--cert", Certificates::Get().Cert(), "--key",
                               Certificates::Get().Key()},
                              output));
    const std::string line = FirstLine(output);
    std::smatch ports;
    ASSERT_TRUE(std::regex_match(
        line, ports, std::regex(R"(\{"event":"ports","udp":(\d+),"tls":(\d+),"stun":(\d+),"rtp":(\d+)\})")))
        << line;
    EXPECT_EQ(ports[1], ports[2]);
    const uint16_t udp = static_cast<uint16_t>(std::stoi(ports[1]));

    ServiceClient client(udp);
    ASSERT_TRUE(client.Connect());
    Msg answer;
    EXPECT_EQ(client.Logon("alice", "alice-test", answer), 1);
    program.Write("push alice 127 hello from stdin\n");
    Msg popup;
    ASSERT_TRUE(client.ReceiveType(popup, 127));
    EXPECT_EQ(popup.GenericTextV1, "hello from stdin");
    EXPECT_EQ(program.Stop(), 0);

    // One JSON object a line; the password is in none of them.
    std::istringstream lines(ReadAll(output));
    std::string logged;
    int count = 0;
    while (std::getline(lines, logged)) {
        ++count;
        EXPECT_EQ(logged.front(), '{');
        EXPECT_EQ(logged.back(), '}');
        EXPECT_EQ(logged.find("alice-test"), std::string::npos);
    }
    EXPECT_GE(count, 8);  // ports, 203 in and out, 1, 101, 126, 107, 110s, 127
}

TEST(TestServiceProgram, RefusesAMalformedConfiguration) {
    TempHome home;
    std::ofstream(home.Path() / "bad.ini") << "[account x]\nthis is not a key\n";
    Program program;
    ASSERT_TRUE(program.Start({TALMO_TESTSERVICE, "--config", (home.Path() / "bad.ini").string()},
                              home.Path() / "out"));
    EXPECT_EQ(program.Wait(), 1);
}

}  // namespace
}  // namespace servicetest

namespace servicetest {
namespace {

// The user notification travels in an envelope; the client hands the
// carried message on and confirms the notification by sending the envelope
// back. In a process of its own: envelopes share an encode buffer.
TEST(TestServiceProgram, UserNotificationInAnEnvelopeIsConfirmed) {
    TempHome home;
    const fs::path output = home.Path() / "service.out";
    Program program;
    ASSERT_TRUE(program.Start({TALMO_TESTSERVICE}, output));
    std::smatch ports;
    const std::string line = FirstLine(output);
    ASSERT_TRUE(std::regex_search(line, ports, std::regex(R"("udp":(\d+))"))) << line;
    ServiceClient client(static_cast<uint16_t>(std::stoi(ports[1])));
    ASSERT_TRUE(client.Connect());
    Msg answer;
    ASSERT_EQ(client.Logon("bob", "bob-test", answer), 1);

    program.Write("push bob notify Your voucher was added\n");
    std::vector<uint8_t> frame;
    const auto deadline = std::chrono::steady_clock::now() + kWait;
    while (std::chrono::steady_clock::now() < deadline) {
        ASSERT_TRUE(client.Socket().Receive(frame, kWait));
        if (!frame.empty() && EnvelopeRoute::IsEnvelopeFrame(frame[0])) break;
    }
    ASSERT_TRUE(!frame.empty() && EnvelopeRoute::IsEnvelopeFrame(frame[0]));

    struct Handler : EnvelopeRoute::IEnvelopeFrameHandler {
        UdpPeer* socket;
        uint16_t server;
        std::vector<uint8_t> carried;
        void OnSignalingMessage(const uint8_t* message, size_t length) override {
            carried.assign(message, message + length);
        }
        void SendFrame(const uint8_t* bytes, size_t length) override {
            socket->SendTo(server, std::vector<uint8_t>(bytes, bytes + length));
        }
    } handler;
    handler.socket = &client.Socket();
    handler.server = static_cast<uint16_t>(std::stoi(ports[1]));
    CQuennixAndConnectionServerMessage envelope;
    ASSERT_TRUE(EnvelopeRoute::HandleEnvelopeFrame(frame.data(), frame.size(), envelope, handler));
    Msg popup;
    ASSERT_TRUE(client.Open(handler.carried, popup));
    EXPECT_EQ(popup.HeaderV2.MessageType, 127);
    EXPECT_EQ(popup.GenericTextV1, "Your voucher was added");

    // The confirmation shows in the log.
    bool confirmed = false;
    const auto logged = std::chrono::steady_clock::now() + kWait;
    while (!confirmed && std::chrono::steady_clock::now() < logged) {
        confirmed = ReadAll(output).find("notification confirmed") != std::string::npos;
        if (!confirmed) std::this_thread::sleep_for(std::chrono::milliseconds(20));  // another process: polled
    }
    EXPECT_TRUE(confirmed);
}

}  // namespace
}  // namespace servicetest
