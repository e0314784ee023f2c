#pragma once
// Unix-domain sockets between the user's own programs: the peer check and
// the socket address. Header-only, like the runtime folder's rules, so that
// layers which do not link the window-message module share them.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <string>

namespace platform::win {

// True when the process at the other end of the connected socket runs as
// this user.
inline bool PeerIsSameUser(int fd) {
    ucred cred{};
    socklen_t length = sizeof cred;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &length) == 0 && length == sizeof cred &&
           cred.uid == ::geteuid();
}

// The address of the socket file at `path`; false when the path is too long.
inline bool FillLocalSocketAddress(const std::string& path, sockaddr_un& address) {
    address = {};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

}  // namespace platform::win
