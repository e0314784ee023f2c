#include "audio/devices/NamedEvent.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "platform/win/RuntimeDirectory.h"

namespace VoiceEngine {

std::string CNamedEvent::PathOf(const std::string& name) {
    if (name.empty() || name.size() > 64) return {};
    for (const char c : name)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_'))
            return {};
    const std::string folder = platform::win::EnsureRuntimeDirectory();
    if (folder.empty()) return {};
    return folder + "/event-" + name;
}

bool CNamedEvent::OpenPath(const std::string& path) {
    // Read and write: the FIFO keeps a set byte while this handle is open,
    // and opening does not wait for a peer.
    const int fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return false;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISFIFO(st.st_mode) || st.st_uid != ::geteuid() ||
        ((st.st_mode & 077) != 0 && ::fchmod(fd, 0600) != 0)) {
        ::close(fd);
        return false;
    }
    m_fd = fd;
    return true;
}

bool CNamedEvent::Create(const std::string& name) {
    Close();
    const std::string path = PathOf(name);
    if (path.empty()) return false;
    if (::mkfifo(path.c_str(), 0600) != 0 && errno != EEXIST) return false;
    if (!OpenPath(path)) return false;
    // Not signalled: a byte left from an earlier run goes.
    char drain[64];
    while (::read(m_fd, drain, sizeof drain) > 0) {
    }
    return true;
}

bool CNamedEvent::Open(const std::string& name) {
    Close();
    const std::string path = PathOf(name);
    return !path.empty() && OpenPath(path);
}

bool CNamedEvent::Set() {
    if (m_fd < 0) return false;
    int pending = 0;
    if (::ioctl(m_fd, FIONREAD, &pending) == 0 && pending > 0) return true;
    const char one = 1;
    return ::write(m_fd, &one, 1) == 1;
}

bool CNamedEvent::Wait(uint32_t timeoutMs) {
    if (m_fd < 0) return false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        char byte = 0;
        if (::read(m_fd, &byte, 1) == 1) return true;
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0) return false;
        pollfd p{m_fd, POLLIN, 0};
        if (::poll(&p, 1, int(left)) < 0 && errno != EINTR) return false;
    }
}

void CNamedEvent::Close() {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
}

}  // namespace VoiceEngine
