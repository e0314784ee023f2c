#pragma once
// A RabbitMQ broker of the test's own: started on free loopback ports with
// its data, logs, Erlang cookie and port mapper in a temporary folder, and
// stopped again (the whole process group). Stop and Start again keep the
// data, as a restarted broker does.
//
// Also a small AMQP consumer that reads a queue empty.
#include <amqp.h>
#include <amqp_framing.h>
#include <amqp_tcp_socket.h>
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "tests/support/Peers.h"

namespace mq_test {

inline uint16_t FreeLoopbackPort() { return testsupport::FreePort(); }

// One AMQP connection logged on as the broker's default user.
class CAmqpClient {
public:
    struct CMessage {
        std::string body;
        std::string messageId;
        std::string label;
        uint8_t deliveryMode = 0;
    };

    explicit CAmqpClient(uint16_t port) {
        m_connection = amqp_new_connection();
        amqp_socket_t* socket = amqp_tcp_socket_new(m_connection);
        timeval timeout{5, 0};
        if (amqp_socket_open_noblock(socket, "127.0.0.1", port, &timeout) != AMQP_STATUS_OK) return;
        if (amqp_login(m_connection, "/", 0, 131072, 0, AMQP_SASL_METHOD_PLAIN, "guest", "guest").reply_type !=
            AMQP_RESPONSE_NORMAL)
            return;
        amqp_channel_open(m_connection, 1);
        m_ok = amqp_get_rpc_reply(m_connection).reply_type == AMQP_RESPONSE_NORMAL;
    }
    ~CAmqpClient() {
        if (m_ok) amqp_connection_close(m_connection, AMQP_REPLY_SUCCESS);
        amqp_destroy_connection(m_connection);
    }
    CAmqpClient(const CAmqpClient&) = delete;
    CAmqpClient& operator=(const CAmqpClient&) = delete;

    bool IsOk() const { return m_ok; }

    // Every message of the queue, taken off it.
    std::vector<CMessage> Drain(const std::string& queue) {
        std::vector<CMessage> messages;
        while (m_ok) {
            const amqp_rpc_reply_t reply = amqp_basic_get(m_connection, 1, amqp_cstring_bytes(queue.c_str()), 1);
            if (reply.reply_type != AMQP_RESPONSE_NORMAL || reply.reply.id != AMQP_BASIC_GET_OK_METHOD) break;
            amqp_message_t message;
            if (amqp_read_message(m_connection, 1, &message, 0).reply_type != AMQP_RESPONSE_NORMAL) break;
            CMessage taken;
            taken.body.assign(static_cast<const char*>(message.body.bytes), message.body.len);
            if (message.properties._flags & AMQP_BASIC_MESSAGE_ID_FLAG)
                taken.messageId.assign(static_cast<const char*>(message.properties.message_id.bytes),
                                       message.properties.message_id.len);
            if (message.properties._flags & AMQP_BASIC_DELIVERY_MODE_FLAG)
                taken.deliveryMode = message.properties.delivery_mode;
            if (message.properties._flags & AMQP_BASIC_HEADERS_FLAG) {
                const amqp_table_t& headers = message.properties.headers;
                for (int i = 0; i < headers.num_entries; ++i) {
                    const std::string key(static_cast<const char*>(headers.entries[i].key.bytes),
                                          headers.entries[i].key.len);
                    if (key == "label" && headers.entries[i].value.kind == AMQP_FIELD_KIND_UTF8)
                        taken.label.assign(static_cast<const char*>(headers.entries[i].value.value.bytes.bytes),
                                           headers.entries[i].value.value.bytes.len);
                }
            }
            amqp_destroy_message(&message);
            messages.push_back(std::move(taken));
        }
        return messages;
    }

    // Declares a queue as the outputs do it, or as a non-durable one; false
    // when the broker refuses.
    bool Declare(const std::string& queue, bool durable) {
        amqp_queue_declare(m_connection, 1, amqp_cstring_bytes(queue.c_str()), 0, durable ? 1 : 0, 0, 0,
                           amqp_empty_table);
        m_ok = amqp_get_rpc_reply(m_connection).reply_type == AMQP_RESPONSE_NORMAL;
        return m_ok;
    }

private:
    amqp_connection_state_t m_connection = nullptr;
    bool m_ok = false;
};

class CRabbitBroker {
public:
    CRabbitBroker() {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/talmo-rabbit-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) return;
        m_folder = pattern;
        for (const char* sub : {"home", "mnesia", "log"}) std::filesystem::create_directories(m_folder + "/" + sub);
        std::ofstream(m_folder + "/enabled_plugins").close();
        m_port = FreeLoopbackPort();
        m_distributionPort = FreeLoopbackPort();
        m_mapperPort = FreeLoopbackPort();
        m_node = "talmo" + std::to_string(::getpid()) + "_" + std::to_string(m_port) + "@localhost";
    }
    ~CRabbitBroker() {
        Stop();
        // The port mapper the node started for itself.
        const std::string command = "ERL_EPMD_PORT=" + std::to_string(m_mapperPort) + " epmd -kill >/dev/null 2>&1";
        if (std::system(command.c_str()) != 0) {
        }
        std::error_code ignored;
        if (!m_folder.empty()) std::filesystem::remove_all(m_folder, ignored);
    }
    CRabbitBroker(const CRabbitBroker&) = delete;
    CRabbitBroker& operator=(const CRabbitBroker&) = delete;

    uint16_t Port() const { return m_port; }
    std::string Address() const { return "127.0.0.1:" + std::to_string(m_port); }
    const std::string& LogFile() const { return m_outputFile; }
    // The end of the broker's output (its folder goes with the broker).
    std::string OutputTail() const {
        std::ifstream file(m_outputFile);
        const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        return text.size() > 2000 ? text.substr(text.size() - 2000) : text;
    }

    // Starts the broker and waits (up to two minutes of real time) until it
    // takes logons.
    bool Start() {
        if (m_folder.empty()) return false;
        m_outputFile = m_folder + "/output-" + std::to_string(++m_starts) + ".txt";
        // The child's environment and output file are made before the fork:
        // between fork and exec the child of this threaded process must not
        // allocate (a lock held by another thread at the fork would never be
        // released).
        std::vector<std::string> environment = {
            "HOME=" + m_folder + "/home",
            "RABBITMQ_MNESIA_BASE=" + m_folder + "/mnesia",
            "RABBITMQ_LOG_BASE=" + m_folder + "/log",
            "RABBITMQ_PID_FILE=" + m_folder + "/broker.pid",
            "RABBITMQ_ENABLED_PLUGINS_FILE=" + m_folder + "/enabled_plugins",
            "RABBITMQ_NODENAME=" + m_node,
            "RABBITMQ_NODE_IP_ADDRESS=127.0.0.1",
            "RABBITMQ_NODE_PORT=" + std::to_string(m_port),
            "RABBITMQ_DIST_PORT=" + std::to_string(m_distributionPort),
            "ERL_EPMD_PORT=" + std::to_string(m_mapperPort),
            "ERL_EPMD_ADDRESS=127.0.0.1",
            "RABBITMQ_SERVER_ADDITIONAL_ERL_ARGS=-kernel inet_dist_use_interface {127,0,0,1}",
        };
        const size_t own = environment.size();
        for (char** e = environ; *e != nullptr; ++e) {
            const std::string_view entry(*e);
            const std::string_view name = entry.substr(0, entry.find('=') + 1);  // with its "="
            bool replaced = false;
            for (size_t i = 0; i < own && !replaced; ++i) replaced = environment[i].starts_with(name);
            if (!replaced) environment.emplace_back(entry);
        }
        std::vector<char*> envp;
        for (std::string& e : environment) envp.push_back(e.data());
        envp.push_back(nullptr);
        const int output = ::open(m_outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        const pid_t pid = ::fork();
        if (pid < 0) {
            if (output >= 0) ::close(output);
            return false;
        }
        if (pid == 0) {
            ::setsid();
            if (output >= 0) {
                ::dup2(output, 1);
                ::dup2(output, 2);
            }
            ::closefrom(3);
            char program[] = "/usr/lib/rabbitmq/bin/rabbitmq-server";
            char name[] = "rabbitmq-server";
            char* argv[] = {name, nullptr};
            ::execve(program, argv, envp.data());
            ::_exit(127);
        }
        if (output >= 0) ::close(output);
        m_pid = pid;
        const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        while (std::chrono::steady_clock::now() < end) {
            int status = 0;
            if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_pid = -1;
                return false;
            }
            if (CAmqpClient(m_port).IsOk()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        return false;
    }

    // Stops the broker (its whole process group) and waits until it is gone.
    void Stop() {
        if (m_pid <= 0) return;
        ::kill(-m_pid, SIGTERM);
        const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        int status = 0;
        while (::waitpid(m_pid, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > end) {
                ::kill(-m_pid, SIGKILL);
                ::waitpid(m_pid, &status, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        // What is left of the group (the Erlang VM may outlive the script).
        for (int i = 0; i < 600 && GroupAlive(m_pid); ++i) {
            if (i == 400) ::kill(-m_pid, SIGKILL);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        m_pid = -1;
    }

private:
    // Whether a process of the group still runs (zombies left to others do not count).
    static bool GroupAlive(pid_t group) {
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
            std::ifstream stat(entry.path() / "stat");
            std::string line;
            if (!std::getline(stat, line)) continue;
            const size_t close = line.rfind(')');
            if (close == std::string::npos) continue;
            char state = 0;
            long parent = 0;
            long processGroup = 0;
            if (std::sscanf(line.c_str() + close + 1, " %c %ld %ld", &state, &parent, &processGroup) != 3) continue;
            if (processGroup == group && state != 'Z') return true;
        }
        return false;
    }

    std::string m_folder;
    std::string m_outputFile;
    std::string m_node;
    uint16_t m_port = 0;
    uint16_t m_distributionPort = 0;
    uint16_t m_mapperPort = 0;
    pid_t m_pid = -1;
    int m_starts = 0;
};

}  // namespace mq_test
