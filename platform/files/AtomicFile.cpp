#include "platform/files/AtomicFile.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::files {

namespace {

constexpr size_t kBufferBytes = 64 * 1024;

int WriteAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return n == 0 ? EIO : errno;
        data += n, size -= static_cast<size_t>(n);
    }
    return 0;
}

int SyncFolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno;
    const int error = ::fsync(fd) == 0 ? 0 : errno;
    ::close(fd);
    return error;
}

// 0 when the path names nothing or a plain file.
int CheckTarget(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return errno == ENOENT ? 0 : errno;
    if (S_ISLNK(st.st_mode)) return ELOOP;
    return S_ISREG(st.st_mode) ? 0 : EINVAL;
}

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Opens the temporary file and locks it. The lock counts only while the
// path still names the locked file: a writer before us may have renamed it
// into place meanwhile.
int OpenLocked(const std::string& tempPath, int& out) {
    for (;;) {
        // O_NONBLOCK: a FIFO in its place fails here instead of blocking.
        const int fd = ::open(tempPath.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
        if (fd < 0) return errno;
        int error = 0;
        while (::flock(fd, LOCK_EX) != 0) {
            if (errno != EINTR) {
                error = errno;
                break;
            }
        }
        struct stat held {};
        struct stat named {};
        if (error == 0 && ::fstat(fd, &held) != 0) error = errno;
        if (error == 0 && ::lstat(tempPath.c_str(), &named) == 0 && SameFile(held, named)) {
            // Ours alone: a plain file of this user that no other name shares.
            if (!S_ISREG(held.st_mode) || held.st_uid != ::geteuid() || held.st_nlink != 1) error = EINVAL;
            if (error == 0) {
                out = fd;
                return 0;
            }
        }
        ::close(fd);
        if (error != 0) return error;
    }
}

}  // namespace

CAtomicFileWriter::~CAtomicFileWriter() { Abandon(); }

int CAtomicFileWriter::Begin(const std::string& path) {
    Abandon();
    if (path.empty()) return ENOENT;
    if (const int error = CheckTarget(path)) return error;
    m_path = path;
    m_tempPath = path + ".tmp";
    if (const int error = OpenLocked(m_tempPath, m_fd)) return error;
    // A temporary file left by a writer that died: its content and mode go.
    if (::ftruncate(m_fd, 0) != 0 || ::fchmod(m_fd, 0600) != 0) {
        const int error = errno;
        Abandon();
        return error;
    }
    m_error = 0;
    return 0;
}

bool CAtomicFileWriter::Write(std::string_view bytes) {
    if (m_fd < 0) return false;
    if (m_error != 0) return false;
    m_buffer.append(bytes);
    if (m_buffer.size() >= kBufferBytes) m_error = Flush();
    return m_error == 0;
}

int CAtomicFileWriter::Flush() {
    const int error = WriteAll(m_fd, m_buffer.data(), m_buffer.size());
    m_buffer.clear();
    return error;
}

int CAtomicFileWriter::Commit() {
    if (m_fd < 0) return EBADF;
    int error = m_error != 0 ? m_error : Flush();
    if (error == 0 && ::fsync(m_fd) != 0) error = errno;
    // The path may have become a link since Begin; it is refused still.
    if (error == 0) error = CheckTarget(m_path);
    if (error == 0 && ::rename(m_tempPath.c_str(), m_path.c_str()) != 0) error = errno;
    if (error != 0) {
        Abandon();
        return error;
    }
    ::close(m_fd);  // ends the lock; the file is in place
    m_fd = -1;
    // Without this the rename may not outlive a crash of the machine.
    return SyncFolderOf(m_path);
}

void CAtomicFileWriter::Abandon() {
    m_buffer.clear();
    if (m_fd < 0) return;
    // Still locked by us, so the temporary path names our file.
    ::unlink(m_tempPath.c_str());
    ::close(m_fd);
    m_fd = -1;
}

int ReplaceFile(const std::string& path, std::string_view bytes) {
    CAtomicFileWriter writer;
    if (const int error = writer.Begin(path)) return error;
    writer.Write(bytes);
    return writer.Commit();
}

}  // namespace platform::files
