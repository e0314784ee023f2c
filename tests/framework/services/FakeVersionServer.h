#pragma once
// A version server for tests: listens on a free loopback port, reads one
// length-framed request per connection and answers as it is told, one
// answer per connection in order (the last one repeats).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "framework/connections/VersionServerMessage.h"
#include "framework/core/sync/Synchronization.h"
#include "platform/bytes/Bytes.h"

namespace version_test {

class CFakeVersionServer {
public:
    enum class EAnswer {
        Verdict,          // a response with the verdict
        OnlyMessageType,  // a response without the VersionResponse IE
        Garbage,          // bytes that are no message
        Close,            // closes without an answer
    };
    struct TAnswer {
        EAnswer kind = EAnswer::Verdict;
        int32_t verdict = 4;
    };

    CFakeVersionServer() {
        m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (::bind(m_listener, reinterpret_cast<sockaddr*>(&address), size) != 0 || ::listen(m_listener, 8) != 0 ||
            ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &size) != 0)
            return;
        m_port = ntohs(address.sin_port);
        SetAnswers({{EAnswer::Verdict, 4}});
        m_thread = std::thread([this] { Run(); });
    }
    ~CFakeVersionServer() {
        m_stop = true;
        if (m_thread.joinable()) m_thread.join();
        if (m_listener >= 0) ::close(m_listener);
    }
    CFakeVersionServer(const CFakeVersionServer&) = delete;
    CFakeVersionServer& operator=(const CFakeVersionServer&) = delete;

    uint16_t Port() const { return m_port; }

    // Encodes the answers (under the framework lock, which the message
    // encoding needs).
    void SetAnswers(const std::vector<TAnswer>& answers) {
        std::vector<std::vector<uint8_t>> frames;
        {
            Tav::Ng::Synchronization::CFrameworkLock lock;
            using Tav::Ng::VersionServer::_Private::CVersionServerMessage;
            for (const TAnswer& answer : answers) {
                std::vector<uint8_t> payload;
                if (answer.kind == EAnswer::Garbage) {
                    payload = {'n', 'o', 'p', 'e', '!'};
                } else if (answer.kind != EAnswer::Close) {
                    CVersionServerMessage message;
                    message.m_messageType.m_messageType = CVersionServerMessage::mtVersionResponse;
                    message.m_messageType.SetPresent(true);
                    if (answer.kind == EAnswer::Verdict) {
                        message.m_versionResponse.m_response =
                            static_cast<Tav::Ng::VersionServer::CResponse::EResponse>(answer.verdict);
                        message.m_versionResponse.SetPresent(true);
                    }
                    message.Encode();
                    const uint8_t* at = CVersionServerMessage::GetEncodeBuffer() + message.GetHeaderSize();
                    payload.assign(at, at + message.GetEncodedSize());
                }
                frames.push_back(payload);
            }
        }
        std::lock_guard<std::mutex> guard(m_mutex);
        m_answers = answers;
        m_frames = frames;
        m_next = 0;
    }

    // Waits (real time, a safety net only) until `count` connections have
    // been served.
    bool WaitForServed(size_t count, int seconds = 30) {
        std::unique_lock<std::mutex> guard(m_mutex);
        return m_changed.wait_for(guard, std::chrono::seconds(seconds), [&] { return m_served >= count; });
    }
    std::vector<std::vector<uint8_t>> Requests() {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_requests;
    }
    size_t Accepted() {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_accepted;
    }

private:
    static bool ReadAll(int fd, uint8_t* data, size_t size) {
        while (size > 0) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 20000) != 1) return false;
            const ssize_t n = ::recv(fd, data, size, 0);
            if (n <= 0) return false;
            data += n;
            size -= static_cast<size_t>(n);
        }
        return true;
    }

    void Serve(int fd) {
        uint8_t header[4];
        std::vector<uint8_t> request;
        if (ReadAll(fd, header, 4)) {
            request.resize(platform::bytes::GetBe32(header));
            if (!ReadAll(fd, request.data(), request.size())) request.clear();
        }
        TAnswer answer;
        std::vector<uint8_t> frame;
        {
            std::lock_guard<std::mutex> guard(m_mutex);
            m_requests.push_back(request);
            const size_t index = m_next < m_answers.size() ? m_next++ : m_answers.size() - 1;
            answer = m_answers[index];
            frame.resize(4);
            platform::bytes::PutBe32(frame.data(), static_cast<uint32_t>(m_frames[index].size()));
            frame.insert(frame.end(), m_frames[index].begin(), m_frames[index].end());
        }
        if (answer.kind != EAnswer::Close) {
            ::send(fd, frame.data(), frame.size(), MSG_NOSIGNAL);
            // The client closes once it has its answer.
            uint8_t rest[64];
            while (ReadAll(fd, rest, 1)) {
            }
        }
        ::close(fd);
        std::lock_guard<std::mutex> guard(m_mutex);
        ++m_served;
        m_changed.notify_all();
    }

    void Run() {
        while (!m_stop) {
            pollfd p{m_listener, POLLIN, 0};
            if (::poll(&p, 1, 20) != 1) continue;
            const int fd = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) continue;
            {
                std::lock_guard<std::mutex> guard(m_mutex);
                ++m_accepted;
            }
            Serve(fd);
        }
    }

    int m_listener = -1;
    uint16_t m_port = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<TAnswer> m_answers;
    std::vector<std::vector<uint8_t>> m_frames;
    size_t m_next = 0;
    std::vector<std::vector<uint8_t>> m_requests;
    size_t m_accepted = 0;
    size_t m_served = 0;
};

}  // namespace version_test
