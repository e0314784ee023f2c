#pragma once
// The user's runtime folder: per-user files that live only while the user's
// programs run (lock files, the table of registered window messages). Where
// it is, platform/paths says (RuntimeFolder).
//
// The folder is created with mode 0700. Before it is used it must be a real
// folder (not a symbolic link) owned by this user and closed to others; a
// folder of ours with wider rights is narrowed, anything else is refused.
//
// Header-only so that layers which do not link the window-message module can
// share the one rule.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/paths/Paths.h"

namespace platform::win {

inline std::string RuntimeDirectoryPath() { return platform::paths::RuntimeFolder(); }

namespace detail {

// Checks (and narrows) an existing folder; false when it must not be used.
inline bool IsPrivateDirectory(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return false;
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) return false;
    if ((st.st_mode & 077) != 0 && ::chmod(path.c_str(), 0700) != 0) return false;
    return true;
}

}  // namespace detail

// Creates the runtime folder when needed and returns its path (no trailing
// slash); empty when it cannot be created or is not safe to use.
inline std::string EnsureRuntimeDirectory() {
    const std::string path = RuntimeDirectoryPath();
    if (!platform::paths::TalmoHome().empty()) {
        // The parents under TALMO_HOME are ours to make.
        for (size_t i = 1; i < path.size(); ++i)
            if (path[i] == '/') ::mkdir(path.substr(0, i).c_str(), 0700);
    }
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return {};
    return detail::IsPrivateDirectory(path) ? path : std::string();
}

// Why the runtime folder at `path` cannot be used, after
// EnsureRuntimeDirectory gave none: "is a symbolic link", "belongs to another
// user", ... (creates it when missing, as that would have).
inline std::string RuntimeDirectoryProblem(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return std::strerror(errno);
        return std::strerror(ENOENT);
    }
    if (S_ISLNK(st.st_mode)) return "is a symbolic link";
    if (!S_ISDIR(st.st_mode)) return "is not a folder";
    if (st.st_uid != ::geteuid()) return "belongs to another user";
    return "is open to other users and cannot be closed";
}

// Opens (creating it 0600 when missing) the lock file at `path`: a regular
// file of this user, never through a symbolic link. The descriptor, or -1
// with `errorText` saying why ("the lock file <path>: ...") and errno the
// system's error (0 when the file is there but not one to use).
inline int OpenPrivateLockFile(const std::string& path, std::string& errorText) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        const int error = errno;
        errorText = "the lock file " + path + ": " +
                    (error == ELOOP ? std::string("is a symbolic link") : std::string(std::strerror(error)));
        errno = error;
        return -1;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
        errorText = "the lock file " + path + ": " +
                    (!S_ISREG(st.st_mode) ? "is not a regular file" : "belongs to another user");
        ::close(fd);
        errno = 0;
        return -1;
    }
    return fd;
}

}  // namespace platform::win
