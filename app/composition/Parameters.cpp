#include "app/composition/Parameters.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/registry/Registry.h"

namespace Talmo::App {

namespace {

constexpr size_t kMaxFileSize = 64 * 1024;

std::string Trim(const std::string& text) {
    const size_t begin = text.find_first_not_of(" \t\r");
    if (begin == std::string::npos) return std::string();
    const size_t end = text.find_last_not_of(" \t\r");
    return text.substr(begin, end - begin + 1);
}

}  // namespace

std::string ParameterName(std::string name) {
    for (char& c : name)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return name;
}

std::string ParametersFilePath() { return platform::registry::StoreFolder() + "/" + kParametersFileName; }

bool ReadParameters(const std::string& path, std::map<std::string, std::string>& parameters, std::string& error) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) return true;
        error = path + ": " + (errno == ELOOP ? std::string("is a symbolic link") : std::strerror(errno));
        return false;
    }
    struct stat status {};
    std::string content;
    bool ok = ::fstat(fd, &status) == 0;
    if (!ok) {
        error = path + ": " + std::strerror(errno);
    } else if (!S_ISREG(status.st_mode)) {
        error = path + ": not a regular file";
        ok = false;
    } else if (status.st_uid != ::geteuid()) {
        error = path + ": owned by another user";
        ok = false;
    } else if ((status.st_mode & 077) != 0) {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(status.st_mode & 07777));
        error = path + ": mode " + mode + " lets others read or write it (chmod 600)";
        ok = false;
    } else if (static_cast<size_t>(status.st_size) > kMaxFileSize) {
        error = path + ": larger than 64 KiB";
        ok = false;
    } else {
        char buffer[4096];
        for (;;) {
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                error = path + ": " + std::strerror(errno);
                ok = false;
                break;
            }
            if (n == 0) break;
            content.append(buffer, static_cast<size_t>(n));
            if (content.size() > kMaxFileSize) {
                error = path + ": larger than 64 KiB";
                ok = false;
                break;
            }
        }
    }
    ::close(fd);
    if (!ok) return false;

    std::map<std::string, std::string> read;
    size_t lineNumber = 0;
    for (size_t begin = 0; begin < content.size();) {
        size_t end = content.find('\n', begin);
        if (end == std::string::npos) end = content.size();
        const std::string line = Trim(content.substr(begin, end - begin));
        begin = end + 1;
        ++lineNumber;
        if (line.empty() || line[0] == '#') continue;
        const size_t equals = line.find('=');
        const std::string name =
            equals == std::string::npos ? std::string() : ParameterName(Trim(line.substr(0, equals)));
        if (name.empty()) {
            error = path + ": line " + std::to_string(lineNumber) + " is not name=value";
            return false;
        }
        read[name] = Trim(line.substr(equals + 1));
    }
    for (auto& [name, value] : read) parameters[name] = value;
    return true;
}

bool CheckParameters(const std::map<std::string, std::string>& parameters, std::string& error) {
    static const struct {
        const char* name;
        size_t length;
    } kLengths[] = {{"aeskey", 32}, {"aesiv", 16}};
    for (const auto& check : kLengths) {
        const auto found = parameters.find(check.name);
        if (found != parameters.end() && found->second.size() != check.length) {
            error = std::string("the parameter \"") + check.name + "\" must be " + std::to_string(check.length) +
                    " characters long, not " + std::to_string(found->second.size());
            return false;
        }
    }
    return true;
}

}  // namespace Talmo::App
