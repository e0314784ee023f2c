#include "protocol/crypto/KeyContainer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

#include "platform/registry/Registry.h"
#include "protocol/crypto/KeyBlobs.h"

namespace protocol_crypto {
namespace {

class CFd {
public:
    explicit CFd(int fd) : m_fd(fd) {}
    ~CFd() {
        if (m_fd >= 0) ::close(m_fd);
    }
    CFd(const CFd&) = delete;
    CFd& operator=(const CFd&) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

// A folder that exists may be reached through a symbolic link (a home on
// another disk); the container's own folder is checked without following.
bool MakeFolder(const std::string& path) {
    if (::mkdir(path.c_str(), 0700) == 0) return true;
    if (errno != EEXIST) return false;
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Every folder of the path, from the top.
bool MakeFolders(const std::string& path) {
    for (size_t at = path.find('/', 1); at != std::string::npos; at = path.find('/', at + 1))
        if (!MakeFolder(path.substr(0, at))) return false;
    return MakeFolder(path);
}

bool IsPlainName(std::string_view name) {
    if (name == "." || name == ".." || name.size() > 255) return false;
    for (char c : name)
        if (c == '/' || c == '\0') return false;
    return true;
}

bool ReadWhole(const std::string& path, std::string& out) {
    CFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (fd.get() < 0) return false;
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(fd.get(), buffer, sizeof(buffer));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return false;
        if (got == 0) break;
        text.append(buffer, static_cast<size_t>(got));
        if (text.size() > (1u << 20)) return false;
    }
    out.swap(text);
    OPENSSL_cleanse(text.data(), text.size());
    return true;
}

bool WriteAll(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t put = ::write(fd, text.data() + done, text.size() - done);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        done += static_cast<size_t>(put);
    }
    return true;
}

}  // namespace

std::string CKeyContainer::RootFolder() { return platform::registry::StoreFolder() + "/keys"; }

bool CKeyContainer::Open(const std::string& name, bool create) {
    m_folder.clear();
    if (!IsPlainName(name)) return false;
    const std::string folder = RootFolder() + "/" + (name.empty() ? std::string("default") : name);
    struct stat st {};
    if (::lstat(folder.c_str(), &st) == 0) {
        if (!S_ISDIR(st.st_mode)) return false;
    } else if (!create || !MakeFolders(folder) || ::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        return false;
    }
    m_folder = folder;
    return true;
}

std::string CKeyContainer::SlotPath(EKeySlot slot) const {
    return m_folder + (slot == EKeySlot::Exchange ? "/exchange.pem" : "/signature.pem");
}

PkeyPtr CKeyContainer::GetKey(EKeySlot slot) const {
    if (!IsOpen()) return nullptr;
    std::string pem;
    if (!ReadWhole(SlotPath(slot), pem)) return nullptr;
    PkeyPtr key = PrivateKeyFromPem(pem);
    OPENSSL_cleanse(pem.data(), pem.size());
    return key;
}

PkeyPtr CKeyContainer::GenerateKey(EKeySlot slot, unsigned bits) const {
    if (!IsOpen()) return nullptr;
    PkeyPtr key = GenerateRsaKey(bits);
    std::string pem;
    if (!key || !PrivateKeyToPem(key.get(), pem)) return nullptr;

    uint8_t random[8] = {};
    RandomBytes(random, sizeof(random));
    std::string temp = SlotPath(slot) + ".tmp-" + std::to_string(::getpid()) + "-";
    for (uint8_t b : random) temp += static_cast<char>('a' + (b % 26));
    bool written = false;
    {
        CFd fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
        written = fd.get() >= 0 && ::fchmod(fd.get(), 0600) == 0 && WriteAll(fd.get(), pem) && ::fsync(fd.get()) == 0;
    }
    OPENSSL_cleanse(pem.data(), pem.size());
    // link() never replaces: the first pair stored stays the container's.
    const bool linked = written && ::link(temp.c_str(), SlotPath(slot).c_str()) == 0;
    const int linkError = errno;
    ::unlink(temp.c_str());
    if (linked) {
        CFd folder(::open(m_folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (folder.get() >= 0) ::fsync(folder.get());
        return key;
    }
    if (written && linkError == EEXIST) return GetKey(slot);
    return nullptr;
}

PkeyPtr CKeyContainer::GetOrGenerateKey(EKeySlot slot, unsigned bits) const {
    PkeyPtr key = GetKey(slot);
    return key ? std::move(key) : GenerateKey(slot, bits);
}

}  // namespace protocol_crypto
