#include "ui/shell/InterProcessCom.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/win/LocalSocket.h"
#include "platform/win/RuntimeDirectory.h"
#include "ui/shell/MD5Checksum.h"

namespace ui::shell {

namespace {

// How often side B looks for side A while it waits.
constexpr int kConnectRetryMs = 100;

// Side B's connection to side A, checked to be the user's; -1 when A is not there.
int ConnectToSideA(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode) || st.st_uid != ::geteuid()) return -1;
    sockaddr_un address;
    if (!platform::win::FillLocalSocketAddress(path, address)) return -1;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return -1;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        !platform::win::PeerIsSameUser(fd)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

struct Delivery {
    int32_t event;
    std::vector<char> data;
};

}  // namespace

CInterProcessCom::CInterProcessCom() {
    if (::pipe2(m_wake, O_CLOEXEC | O_NONBLOCK) != 0) m_wake[0] = m_wake[1] = -1;
    m_worker = std::thread([this] { Run(); });
}

CInterProcessCom::~CInterProcessCom() {
    {
        platform::MutexLock lock(m_mutex);
        CloseLocked();
        m_stop = true;
    }
    Wake();
    m_worker.join();
    for (int fd : m_wake)
        if (fd >= 0) ::close(fd);
}

bool CInterProcessCom::Open(const std::string& name, uint32_t poolSize, Callback callback, void* userData) {
    {
        platform::MutexLock lock(m_mutex);
        if (m_state != kClosed || name.empty() || m_wake[0] < 0) return false;
        const std::string folder = platform::win::EnsureRuntimeDirectory();
        if (folder.empty()) return false;
        char side = 0;
        if (m_role.Open(name + " mtx A") && m_role.Take(0)) {
            side = 'A';
        } else if (m_role.Open(name + " mtx B") && m_role.Take(0)) {
            side = 'B';
        } else {
            m_role.Close();
            return false;
        }
        m_socketPath = folder + "/ipc-" + ComputeMD5Hex(name.data(), name.size()) + ".sock";
        if (side == 'A') {
            sockaddr_un address;
            const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
            bool ok = fd >= 0 && platform::win::FillLocalSocketAddress(m_socketPath, address);
            if (ok) {
                ::unlink(m_socketPath.c_str());  // left by an earlier side A, whose lock we hold now
                const mode_t old = ::umask(0177);
                ok = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
                     ::listen(fd, 2) == 0;
                ::umask(old);
            }
            if (!ok) {
                if (fd >= 0) ::close(fd);
                m_role.Close();
                return false;
            }
            m_listenFd = fd;
        }
        m_side = side;
        m_poolSize = poolSize;
        m_callback = callback;
        m_userData = userData;
        m_state = kWaiting;
        ++m_generation;
    }
    Wake();
    return true;
}

bool CInterProcessCom::Send(const void* data, uint32_t length) {
    {
        platform::MutexLock lock(m_mutex);
        if ((m_state != kConnected && m_state != kSendingQueued) || length > m_poolSize) return false;
        if (length > 0 && data == nullptr) return false;
        std::vector<char> frame(sizeof length + length);
        std::memcpy(frame.data(), &length, sizeof length);
        if (length > 0) std::memcpy(frame.data() + sizeof length, data, length);
        m_queue.push_back(std::move(frame));
        m_state = kSendingQueued;
    }
    Wake();
    return true;
}

void CInterProcessCom::Close() {
    {
        platform::MutexLock lock(m_mutex);
        CloseLocked();
    }
    Wake();
}

void CInterProcessCom::CloseLocked() {
    if (m_state == kClosed) return;
    DropPeer();
    if (m_listenFd >= 0) {
        ::close(m_listenFd);
        ::unlink(m_socketPath.c_str());
        m_listenFd = -1;
    }
    m_role.Close();
    m_side = 0;
    m_callback = nullptr;
    m_userData = nullptr;
    m_state = kClosed;
    ++m_generation;
}

CInterProcessCom::EState CInterProcessCom::GetState() const {
    platform::MutexLock lock(m_mutex);
    return m_state;
}

char CInterProcessCom::GetSide() const {
    platform::MutexLock lock(m_mutex);
    return m_side;
}

void CInterProcessCom::DropPeer() {
    if (m_peerFd >= 0) ::close(m_peerFd);
    m_peerFd = -1;
    m_queue.clear();
    m_sent = 0;
    m_partial.clear();
    if (m_state != kClosed) m_state = kWaiting;
}

void CInterProcessCom::Wake() {
    if (m_wake[1] < 0) return;
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(m_wake[1], &byte, 1);  // a full pipe wakes as well
}

void CInterProcessCom::Run() {
    for (;;) {
        pollfd fds[2] = {{m_wake[0], POLLIN, 0}, {-1, 0, 0}};
        int timeout = -1;
        uint64_t generation = 0;
        {
            platform::MutexLock lock(m_mutex);
            if (m_stop) return;
            generation = m_generation;
            if (m_peerFd >= 0) {
                fds[1] = {m_peerFd, static_cast<short>(POLLIN | (m_queue.empty() ? 0 : POLLOUT)), 0};
            } else if (m_state == kWaiting && m_side == 'A') {
                fds[1] = {m_listenFd, POLLIN, 0};
            } else if (m_state == kWaiting && m_side == 'B') {
                timeout = kConnectRetryMs;
            }
        }
        if (::poll(fds, fds[1].fd >= 0 ? 2 : 1, timeout) < 0 && errno != EINTR) return;
        if (fds[0].revents != 0) {
            char bytes[64];
            while (::read(m_wake[0], bytes, sizeof bytes) > 0) {
            }
        }

        std::vector<Delivery> deliveries;
        Callback callback = nullptr;
        void* userData = nullptr;
        {
            platform::MutexLock lock(m_mutex);
            if (m_stop) return;
            if (generation != m_generation) continue;  // opened or closed meanwhile: look again
            callback = m_callback;
            userData = m_userData;
            if (m_state == kWaiting && m_peerFd < 0) {
                int fd = -1;
                if (m_side == 'A' && (fds[1].revents & POLLIN) != 0) {
                    fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
                    if (fd >= 0 && !platform::win::PeerIsSameUser(fd)) {
                        ::close(fd);
                        fd = -1;
                    }
                } else if (m_side == 'B') {
                    fd = ConnectToSideA(m_socketPath);
                }
                if (fd >= 0) {
                    m_peerFd = fd;
                    m_state = kConnected;
                    deliveries.push_back({kPeerPresent, {}});
                }
            } else if (m_peerFd >= 0 && fds[1].fd == m_peerFd) {
                bool gone = (fds[1].revents & (POLLERR | POLLNVAL)) != 0;
                if (!gone && (fds[1].revents & (POLLIN | POLLHUP)) != 0) {
                    char buffer[4096];
                    const ssize_t n = ::recv(m_peerFd, buffer, sizeof buffer, 0);
                    if (n > 0) {
                        m_partial.insert(m_partial.end(), buffer, buffer + n);
                    } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
                        gone = true;
                    }
                    // Every whole message; one longer than the pool ends the connection.
                    while (!gone && m_partial.size() >= sizeof(uint32_t)) {
                        uint32_t length = 0;
                        std::memcpy(&length, m_partial.data(), sizeof length);
                        if (length > m_poolSize) {
                            gone = true;
                            break;
                        }
                        if (m_partial.size() < sizeof length + length) break;
                        deliveries.push_back({kMessage, std::vector<char>(m_partial.begin() + sizeof length,
                                                                          m_partial.begin() + sizeof length + length)});
                        m_partial.erase(m_partial.begin(), m_partial.begin() + sizeof length + length);
                    }
                }
                if (!gone && (fds[1].revents & POLLOUT) != 0 && !m_queue.empty()) {
                    const std::vector<char>& frame = m_queue.front();
                    const ssize_t n =
                        ::send(m_peerFd, frame.data() + m_sent, frame.size() - m_sent, MSG_NOSIGNAL | MSG_DONTWAIT);
                    if (n > 0) {
                        m_sent += static_cast<size_t>(n);
                        if (m_sent == frame.size()) {
                            m_queue.pop_front();
                            m_sent = 0;
                        }
                    } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
                        gone = true;
                    }
                    if (!gone) m_state = m_queue.empty() ? kConnected : kSendingQueued;
                }
                if (gone) {
                    DropPeer();
                    deliveries.push_back({kPeerGone, {}});
                }
            }
        }
        if (callback == nullptr) continue;
        for (const Delivery& delivery : deliveries)
            callback(userData, delivery.event, delivery.data.empty() ? nullptr : delivery.data.data(),
                     static_cast<uint32_t>(delivery.data.size()));
    }
}

}  // namespace ui::shell
