#include "platform/win/WindowMessages.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>
#include <vector>

#include "platform/text/Case.h"
#include "platform/win/RuntimeDirectory.h"

namespace platform::win {

namespace {

constexpr const char* kTableFileName = "window-messages";
constexpr size_t kMaxEntries = kLastRegisteredMessage - kFirstRegisteredMessage + 1;

bool ValidName(const std::string& name) {
    if (name.empty() || name.size() > kMaxRegisteredMessageName) return false;
    for (const char c : name)
        if (c == '\n' || c == '\r' || c == '\0') return false;
    return true;
}

// An open table file, locked exclusively while the object lives.
class CLockedFile {
public:
    explicit CLockedFile(const std::string& path) {
        m_fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (m_fd < 0) return;
        struct stat st {};
        if (::fstat(m_fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
            Close();
            return;
        }
        while (::flock(m_fd, LOCK_EX) != 0) {
            if (errno != EINTR) {
                Close();
                return;
            }
        }
    }
    ~CLockedFile() { Close(); }
    CLockedFile(const CLockedFile&) = delete;
    CLockedFile& operator=(const CLockedFile&) = delete;

    bool IsOpen() const { return m_fd >= 0; }

    bool ReadAll(std::string& out) const {
        out.clear();
        if (::lseek(m_fd, 0, SEEK_SET) < 0) return false;
        char buffer[8192];
        for (;;) {
            const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
            if (n < 0) {
                if (errno == EINTR) continue;
                return false;
            }
            if (n == 0) return true;
            out.append(buffer, static_cast<size_t>(n));
        }
    }

    bool Append(const std::string& text) const {
        if (::lseek(m_fd, 0, SEEK_END) < 0) return false;
        const char* data = text.data();
        size_t size = text.size();
        while (size > 0) {
            const ssize_t n = ::write(m_fd, data, size);
            if (n < 0) {
                if (errno == EINTR) continue;
                return false;
            }
            data += n;
            size -= static_cast<size_t>(n);
        }
        return true;
    }

private:
    void Close() {
        if (m_fd >= 0) ::close(m_fd);  // closing ends the lock
        m_fd = -1;
    }
    int m_fd = -1;
};

// The names of the table in line order. A last line without its line break
// (a registration cut short) still holds its number.
std::vector<std::string_view> SplitLines(const std::string& text) {
    std::vector<std::string_view> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        lines.emplace_back(text.data() + start, end - start);
        start = end + 1;
    }
    return lines;
}

}  // namespace

std::string RegisteredMessageTablePath() { return RuntimeDirectoryPath() + "/" + kTableFileName; }

uint32_t RegisterWindowMessage(const std::string& name) {
    if (!ValidName(name)) return 0;
    const std::string directory = EnsureRuntimeDirectory();
    if (directory.empty()) return 0;
    const CLockedFile file(directory + "/" + kTableFileName);
    if (!file.IsOpen()) return 0;
    std::string text;
    if (!file.ReadAll(text)) return 0;
    const std::vector<std::string_view> lines = SplitLines(text);
    for (size_t i = 0; i < lines.size() && i < kMaxEntries; ++i)
        if (platform::text::EqualsNoCase(lines[i], name)) return kFirstRegisteredMessage + static_cast<uint32_t>(i);
    if (lines.size() >= kMaxEntries) return 0;
    std::string record;
    if (!text.empty() && text.back() != '\n') record += '\n';
    record += name;
    record += '\n';
    if (!file.Append(record)) return 0;
    return kFirstRegisteredMessage + static_cast<uint32_t>(lines.size());
}

}  // namespace platform::win
