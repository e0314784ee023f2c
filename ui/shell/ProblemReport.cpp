#include "ui/shell/ProblemReport.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <libssh2.h>
#include <libssh2_sftp.h>
#include <netdb.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>

#include "platform/text/Format.h"
#include "ui/shell/CommandLine.h"
#include "ui/shell/CrashHandler.h"
#include "ui/shell/ErrorReport.h"
#include "ui/shell/Helpers.h"
#include "ui/shell/RegistryHelpers.h"
#include "ui/shell/Statistics.h"

namespace ui::shell {
namespace {

using platform::text::Format;

constexpr const char* kUploadSection = "CrashUpload";

// A socket connected within the time-out, or -1 with the reason.
int ConnectWithTimeout(const std::string& host, uint16_t port, uint32_t timeoutMs, std::string& error) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port);
    const int status = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &found);
    if (status != 0) {
        error = Format("Unable to resolve %s: %s", host.c_str(), ::gai_strerror(status));
        return -1;
    }
    int connected = -1;
    error = "Unable to connect to " + host;
    for (addrinfo* a = found; a != nullptr && connected < 0; a = a->ai_next) {
        const int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
        if (fd < 0) continue;
        int result = ::connect(fd, a->ai_addr, a->ai_addrlen);
        if (result != 0 && errno == EINPROGRESS) {
            pollfd wait{fd, POLLOUT, 0};
            if (::poll(&wait, 1, static_cast<int>(timeoutMs)) == 1) {
                int socketError = 0;
                socklen_t length = sizeof socketError;
                ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &socketError, &length);
                result = socketError == 0 ? 0 : -1;
                if (socketError != 0)
                    error = Format("Unable to connect to %s: %s", host.c_str(), std::strerror(socketError));
            } else {
                error = Format("Connecting to %s timed out", host.c_str());
            }
        }
        if (result == 0) {
            ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
            connected = fd;
        } else {
            ::close(fd);
        }
    }
    ::freeaddrinfo(found);
    return connected;
}

std::string SessionError(LIBSSH2_SESSION* session, const char* step) {
    char* message = nullptr;
    int length = 0;
    libssh2_session_last_error(session, &message, &length, 0);
    return Format("%s: %s", step, message != nullptr && length > 0 ? std::string(message, length).c_str() : "failed");
}

struct SessionCloser {
    void operator()(LIBSSH2_SESSION* s) const {
        libssh2_session_disconnect(s, "done");
        libssh2_session_free(s);
    }
};
struct KnownHostsCloser {
    void operator()(LIBSSH2_KNOWNHOSTS* k) const { libssh2_knownhost_free(k); }
};
struct SftpCloser {
    void operator()(LIBSSH2_SFTP* s) const { libssh2_sftp_shutdown(s); }
};
struct HandleCloser {
    void operator()(LIBSSH2_SFTP_HANDLE* h) const { libssh2_sftp_close(h); }
};
struct FdCloser {
    int fd;
    ~FdCloser() {
        if (fd >= 0) ::close(fd);
    }
};

// The host key matches the known_hosts entry for the server, or false.
bool CheckHostKey(LIBSSH2_SESSION* session, const CCrashUploadSettings& settings, std::string& error) {
    if (settings.knownHostsFile.empty()) {
        error = "No known hosts file is set: the server cannot be verified";
        return false;
    }
    std::unique_ptr<LIBSSH2_KNOWNHOSTS, KnownHostsCloser> known(libssh2_knownhost_init(session));
    if (!known ||
        libssh2_knownhost_readfile(known.get(), settings.knownHostsFile.c_str(), LIBSSH2_KNOWNHOST_FILE_OPENSSH) < 0) {
        error = "Unable to read the known hosts file " + settings.knownHostsFile;
        return false;
    }
    size_t keyLength = 0;
    int keyType = 0;
    const char* key = libssh2_session_hostkey(session, &keyLength, &keyType);
    if (key == nullptr) {
        error = SessionError(session, "Host key");
        return false;
    }
    libssh2_knownhost* entry = nullptr;
    const int check = libssh2_knownhost_checkp(known.get(), settings.server.c_str(), settings.port, key, keyLength,
                                               LIBSSH2_KNOWNHOST_TYPE_PLAIN | LIBSSH2_KNOWNHOST_KEYENC_RAW, &entry);
    switch (check) {
        case LIBSSH2_KNOWNHOST_CHECK_MATCH:
            return true;
        case LIBSSH2_KNOWNHOST_CHECK_MISMATCH:
            error = "The server's host key has changed";
            return false;
        default:
            error = "The server's host key is not known";
            return false;
    }
}

std::string ValueOf(const std::string& text, const char* name) {
    const std::string prefix = std::string(name) + ": ";
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        if (line == kCrashReportBacktrace) break;
        if (line.rfind(prefix, 0) == 0) return line.substr(prefix.size());
    }
    return {};
}

}  // namespace

CCrashUploadSettings ReadCrashUploadSettings() {
    CCrashUploadSettings settings;
    const uint32_t port = AppProfileReadDword(kUploadSection, "Port", 22);
    settings.port = port > 0 && port < 65536 ? static_cast<uint16_t>(port) : 22;
    settings.user = AppProfileReadString(kUploadSection, "User", "");
    settings.keyFile = AppProfileReadString(kUploadSection, "KeyFile", "");
    settings.knownHostsFile = AppProfileReadString(kUploadSection, "KnownHostsFile", "");
    return settings;
}

bool UploadCrashDump(const CCrashUploadSettings& settings, const std::string& localPath, const std::string& remoteName,
                     std::string& error) {
    static std::once_flag once;
    std::call_once(once, [] { libssh2_init(0); });
    if (settings.server.empty() || settings.user.empty() || settings.keyFile.empty()) {
        error = "No upload server, user or key is set";
        return false;
    }
    if (remoteName.empty() || remoteName.find('/') != std::string::npos) {
        error = "Not a file name: " + remoteName;
        return false;
    }
    FdCloser local{::open(localPath.c_str(), O_RDONLY | O_CLOEXEC)};
    if (local.fd < 0) {
        error = Format("Unable to open %s: %s", localPath.c_str(), std::strerror(errno));
        return false;
    }
    FdCloser socket{ConnectWithTimeout(settings.server, settings.port, settings.connectTimeoutMs, error)};
    if (socket.fd < 0) return false;
    std::unique_ptr<LIBSSH2_SESSION, SessionCloser> session(libssh2_session_init());
    if (!session) {
        error = "Unable to start an SSH session";
        return false;
    }
    libssh2_session_set_blocking(session.get(), 1);
    libssh2_session_set_timeout(session.get(), static_cast<long>(settings.idleTimeoutMs));
    if (libssh2_session_handshake(session.get(), socket.fd) != 0) {
        error = SessionError(session.get(), "Handshake");
        return false;
    }
    if (!CheckHostKey(session.get(), settings, error)) return false;
    const char* passphrase = settings.keyPassphrase.empty() ? nullptr : settings.keyPassphrase.c_str();
    if (libssh2_userauth_publickey_fromfile_ex(session.get(), settings.user.c_str(),
                                               static_cast<unsigned>(settings.user.size()), nullptr,
                                               settings.keyFile.c_str(), passphrase) != 0) {
        error = SessionError(session.get(), "Authentication");
        return false;
    }
    std::unique_ptr<LIBSSH2_SFTP, SftpCloser> sftp(libssh2_sftp_init(session.get()));
    if (!sftp) {
        error = SessionError(session.get(), "SFTP");
        return false;
    }
    const std::string remotePath = settings.folder.empty() ? remoteName : settings.folder + "/" + remoteName;
    std::unique_ptr<LIBSSH2_SFTP_HANDLE, HandleCloser> remote(
        libssh2_sftp_open(sftp.get(), remotePath.c_str(), LIBSSH2_FXF_WRITE | LIBSSH2_FXF_CREAT | LIBSSH2_FXF_TRUNC,
                          LIBSSH2_SFTP_S_IRUSR | LIBSSH2_SFTP_S_IWUSR));
    if (!remote) {
        error = SessionError(session.get(), "Open remote file");
        return false;
    }
    char buffer[32768];
    for (;;) {
        const ssize_t n = ::read(local.fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error = Format("Unable to read %s: %s", localPath.c_str(), std::strerror(errno));
            return false;
        }
        if (n == 0) break;
        for (ssize_t at = 0; at < n;) {
            const ssize_t written = libssh2_sftp_write(remote.get(), buffer + at, static_cast<size_t>(n - at));
            if (written < 0) {
                error = SessionError(session.get(), "Upload");
                return false;
            }
            at += written;
        }
    }
    remote.reset();
    return true;
}

bool ReadCrashReportFile(const std::string& path, CCrashReportFile& report) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream text;
    text << in.rdbuf();
    report = CCrashReportFile();
    report.text = text.str();
    if (report.text.empty()) return false;
    report.product = ValueOf(report.text, kCrashReportProduct);
    report.version = ValueOf(report.text, kCrashReportVersion);
    report.user = ValueOf(report.text, kCrashReportUser);
    report.computer = ValueOf(report.text, kCrashReportComputer);
    report.process = ValueOf(report.text, kCrashReportProcess);
    report.signal = ValueOf(report.text, kCrashReportSignal);
    report.time = std::strtoll(ValueOf(report.text, kCrashReportTime).c_str(), nullptr, 10);
    report.crashingFrame = ValueOf(report.text, kCrashReportCrashedAt);
    report.program = ValueOf(report.text, kCrashReportProgram);
    report.arguments = ValueOf(report.text, kCrashReportArguments);
    return true;
}

std::string CrashReportShortName(const CCrashReportFile& report, const std::string& ip) {
    const std::string user = report.user.empty() || report.user == "-" ? GetLoggedOnUserName() : report.user;
    const time_t when = static_cast<time_t>(report.time != 0 ? report.time : ::time(nullptr));
    struct tm local {};
    ::localtime_r(&when, &local);
    std::string name =
        Format("%s(%s) %s@%s(%s) (%d-%.2d-%.2d %.2d.%.2d).dmp", report.product.c_str(), report.version.c_str(),
               user.c_str(), report.computer.empty() ? "Unknown" : report.computer.c_str(), ip.c_str(),
               local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min);
    for (char& c : name) {
        if (c == '/' || c == '\0') c = '_';
    }
    return name;
}

std::string BuildCrashRegistrationQuery(const std::string& shortName, const std::string& description, bool dumpWritten,
                                        const CErrorReportFacts& facts) {
    std::string query = "/applicationcrash.aspx?v=2&error=" + PercentEncode(shortName) +
                        "&info=" + PercentEncode(description) + (dumpWritten ? "&dump=yes" : "&dump=no");
    if (facts.versionKnown)
        query += Format("&major=%d&minor=%d&build=%d", facts.majorVersion, facts.minorVersion, facts.buildVersion);
    return query;
}

void ReadCrashRegistrationAnswer(const std::string& answer, std::string& server, std::string& folder) {
    server.clear();
    folder = ".";
    bool serverSeen = false, folderSeen = false;
    std::istringstream lines(answer);
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::string prefix = line.substr(0, 7);
        if (!serverSeen && ::strcasecmp(prefix.c_str(), "FTPSVR=") == 0) {
            server = line.substr(7);
            serverSeen = true;
        } else if (!folderSeen && ::strcasecmp(prefix.c_str(), "FTPDIR=") == 0) {
            folder = line.substr(7);
            folderSeen = true;
        }
    }
}

namespace {

// The line of the report text on what became of the upload.
std::string UploadLine(const std::string& reportPath, const CCrashUploadSettings& upload,
                       const std::string& shortName) {
    struct stat info {};
    if (upload.server.empty()) return "No dumpfile created because no ftpserver specified<br/>";
    if (::stat(reportPath.c_str(), &info) != 0) return "Filestatus of dumpfile not accessible<br/>";
    if (info.st_size >= 500000) return Format("Dumpfile to large (%lld)<br/>", static_cast<long long>(info.st_size));
    std::string error;
    return UploadCrashDump(upload, reportPath, shortName, error)
               ? Format("Dumpfile %s uploaded<br/>", shortName.c_str())
               : Format("Upload failed (%s)<br/>", error.c_str());
}

// Registers the crash at the site; the upload target its answer names.
CCrashUploadSettings RegisterCrash(const CCrashUploadSettings& settings, const std::string& shortName,
                                   const std::string& description) {
    CCrashUploadSettings upload = settings;
    std::string answer;
    FetchReportSitePage(BuildCrashRegistrationQuery(shortName, description, true, GetErrorReportFacts()),
                        "Quennix request", answer);
    ReadCrashRegistrationAnswer(answer, upload.server, upload.folder);
    return upload;
}

}  // namespace

bool RestartCrashedProgram(const CCrashReportFile& report, int& error) {
    error = 0;
    if (report.program.empty() || report.program[0] != '/') {
        error = ENOENT;
        return false;
    }
    const uint32_t pid = static_cast<uint32_t>(std::strtoul(report.process.c_str(), nullptr, 10));
    errno = 0;
    if (StartDetachedProcess(report.program,
                             BuildRestartArguments(CCommandLine::FromText(report.arguments), true, "", pid, false)))
        return true;
    error = errno != 0 ? errno : ECHILD;
    return false;
}

EProblemReportResult RunProblemReport(const std::string& reportPath, const CCrashUploadSettings& upload,
                                      const ProblemReportQuestion& ask) {
    CCrashReportFile report;
    if (!ReadCrashReportFile(reportPath, report)) {
        ::unlink(reportPath.c_str());
        return EProblemReportResult::NotACrash;
    }
    {
        CStatistics statistics;
        statistics.Load();
        statistics.Increment(kStatCrashes);
    }
    const CProblemReportAnswer answer = ask ? ask(report) : CProblemReportAnswer();
    if (!answer.send) {
        ::unlink(reportPath.c_str());
        return EProblemReportResult::Declined;
    }
    std::string ip = "Unresolved";
    in_addr address{};
    if (GetLocalIpAddress(address)) {
        char text[INET_ADDRSTRLEN] = {};
        if (::inet_ntop(AF_INET, &address, text, sizeof text) != nullptr) ip = text;
    }
    const std::string shortName = CrashReportShortName(report, ip);
    const CCrashUploadSettings target = RegisterCrash(upload, shortName, answer.description);
    std::string text = UploadLine(reportPath, target, shortName);
    text += Format("Shortname: %s<br/>", shortName.c_str());
    text += Format("Longname : %s<br/>", reportPath.c_str());
    if (!report.crashingFrame.empty()) text += Format("Crashed in: %s<br/>", report.crashingFrame.c_str());
    std::string subject = "ApplicationCrash";
    if (!answer.description.empty()) {
        text += Format("Info     : %s<br/>", answer.description.c_str());
        subject = "ApplicationCrash with info";
    }
    SendErrorReportText(false, true, std::string(), subject, std::move(text));
    ::unlink(reportPath.c_str());
    return EProblemReportResult::Sent;
}

}  // namespace ui::shell
