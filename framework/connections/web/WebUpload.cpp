// Uploads of a local file to an FTP server, with TLS required on the control
// and the data connections.
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <thread>
#include <utility>

#include "framework/connections/web/WebRequestRecord.h"
#include "framework/connections/web/WebRequestSession.h"
#include "platform/text/Format.h"

namespace Tav {

namespace {

using webrequest::CCurlLease;

// Also the step of the progress calls: a file of 20000 bytes reports 8192, 16384 and 20000 when
// libcurl's buffer takes full blocks.
constexpr size_t kUploadBlock = 8192;
constexpr long kConnectTimeoutMs = 20000;
constexpr auto kConnectBackOff = std::chrono::milliseconds(1000);
constexpr int kConnectAttempts = 2;

// libcurl 7.87 and 7.88 start no TLS on a data connection the server opens
// (active mode); with those the server is asked for a passive one instead.
bool ActiveModeKeepsTls(const CCurlLease& curl) {
    const curl_version_info_data* info = curl->versionInfo(CURLVERSION_NOW);
    // version_num holds major, minor and patch in one byte each: 0x075700 is 7.87.0 and 0x080000
    // is 8.0.0, so 7.88.1 (0x075801) falls between them and gets passive mode.
    return info->version_num < 0x075700 || info->version_num >= 0x080000;
}

// Takes "/data/report.txt" to "report.txt"; a path ending in a slash gives an empty name.
std::string FileName(const std::string& path) { return std::filesystem::path(path).filename().string(); }

struct CloseFile {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
// Refers to the lease instead of copying it, so the lease must outlive the pointer; in the
// uploader it is a member and the pointers are locals of Run.
struct CleanUrl {
    const CCurlLease& curl;
    void operator()(CURLU* url) const { curl->urlCleanup(url); }
};
struct CleanCurl {
    const CCurlLease& curl;
    void operator()(CURL* handle) const { curl->easyCleanup(handle); }
};

// The server and port of an ftp url, nothing else of it; null when it is
// none.
CURLU* ServerOf(const CCurlLease& curl, const std::string& url) {
    std::unique_ptr<CURLU, CleanUrl> parsed(curl->url(), CleanUrl{curl});
    char* scheme = nullptr;
    const bool ftp = parsed != nullptr && curl->urlSet(parsed.get(), CURLUPART_URL, url.c_str(), 0) == CURLUE_OK &&
                     curl->urlGet(parsed.get(), CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
                     std::strcmp(scheme, "ftp") == 0;
    curl->free(scheme);
    if (!ftp) return nullptr;
    // A null value clears a part. A user or password written in the url is thus dropped, and the
    // login comes from the request's own fields; the path stays for now and is replaced in
    // Configure.
    for (CURLUPart part : {CURLUPART_USER, CURLUPART_PASSWORD, CURLUPART_OPTIONS, CURLUPART_QUERY, CURLUPART_FRAGMENT})
        curl->urlSet(parsed.get(), part, nullptr, 0);
    return parsed.release();
}

}  // namespace

// One upload on its own thread.
class CWebRequestSession::CUploader final : public CCaller {
public:
    using CCaller::CCaller;

    // The order of the steps matters: the url and the local file are checked before anything is
    // sent, and `server` is declared before `curl` so that the transfer handle, which refers to
    // it, is cleaned up first.
    void Run() {
        if (!m_library) return Fail(m_library.Error());
        const std::unique_ptr<CURLU, CleanUrl> server(ServerOf(m_library, m_r->url), CleanUrl{m_library});
        if (server == nullptr) return Fail("Url could not be parsed");
        if (!OpenLocalFile()) return;
        const std::unique_ptr<CURL, CleanCurl> curl(m_library->easyInit(), CleanCurl{m_library});
        if (curl == nullptr) return Fail("Unable to get a Ftp Connection");
        char errorBuffer[CURL_ERROR_SIZE] = {};
        if (!Configure(curl.get(), server.get(), errorBuffer)) return Fail("Url could not be parsed");
        Finish(Perform(curl.get()), errorBuffer);
    }

private:
    bool OpenLocalFile() {
        errno = 0;
        m_file.reset(std::fopen(m_r->localPath.c_str(), "rb"));
        int error = errno;
        struct stat info = {};
        // fopen can succeed on a directory in read mode, so the opened file itself is asked what
        // it is. Its size now becomes the length that the progress calls and Finish measure
        // against.
        if (m_file != nullptr && fstat(fileno(m_file.get()), &info) == 0) {
            if (!S_ISDIR(info.st_mode)) {
                m_length = static_cast<uint64_t>(info.st_size);
                return true;
            }
            error = EISDIR;
        }
        Fail(error != 0 ? std::string(std::strerror(error)) : std::string("Unspecified error occurred"));
        return false;
    }

    bool Configure(CURL* curl, CURLU* server, char* errorBuffer) {
        const std::string name = m_r->remoteName.empty() ? FileName(m_r->localPath) : m_r->remoteName;
        // Replaces the url's path, so a folder given there has no effect. The encoding lets a name
        // such as "a b#1.txt" arrive whole instead of being cut at a special character.
        if (m_library->urlSet(server, CURLUPART_PATH, ("/" + name).c_str(), CURLU_URLENCODE) != CURLUE_OK) return false;
        m_library->easySetopt(curl, CURLOPT_CURLU, server);
        m_library->easySetopt(curl, CURLOPT_PROTOCOLS_STR, "ftp");
        m_library->easySetopt(curl, CURLOPT_NOSIGNAL, 1L);
        m_library->easySetopt(curl, CURLOPT_ERRORBUFFER, errorBuffer);
        // TLS before the login, on every connection, or no upload.
        m_library->easySetopt(curl, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
        m_library->easySetopt(curl, CURLOPT_FTPSSLAUTH, static_cast<long>(CURLFTPAUTH_TLS));
        webrequest::VerifyServer(m_library, curl);
        // Through a proxy only in a tunnel, so that TLS reaches the server.
        m_library->easySetopt(curl, CURLOPT_HTTPPROXYTUNNEL, 1L);
        // The "-" asks for active mode at the machine's default address; without this option
        // libcurl uses passive mode.
        if (ActiveModeKeepsTls(m_library)) m_library->easySetopt(curl, CURLOPT_FTPPORT, "-");
        m_library->easySetopt(curl, CURLOPT_CONNECTTIMEOUT_MS, kConnectTimeoutMs);
        // A server that stops taking the file ends the upload.
        m_library->easySetopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
        m_library->easySetopt(curl, CURLOPT_LOW_SPEED_TIME, static_cast<long>(m_r->limits.stallSeconds));
        m_library->easySetopt(curl, CURLOPT_FRESH_CONNECT, 1L);
        m_library->easySetopt(curl, CURLOPT_FORBID_REUSE, 1L);
        // With both empty libcurl logs in as anonymous; one alone is enough to set both.
        if (!m_r->userName.empty() || !m_r->password.empty()) {
            m_library->easySetopt(curl, CURLOPT_USERNAME, m_r->userName.c_str());
            m_library->easySetopt(curl, CURLOPT_PASSWORD, m_r->password.c_str());
        }
        m_library->easySetopt(curl, CURLOPT_UPLOAD, 1L);
        m_library->easySetopt(curl, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(m_length));
        m_library->easySetopt(curl, CURLOPT_READFUNCTION, &CUploader::OnRead);
        m_library->easySetopt(curl, CURLOPT_READDATA, this);
        m_library->easySetopt(curl, CURLOPT_HEADERFUNCTION, &CUploader::OnReply);
        m_library->easySetopt(curl, CURLOPT_HEADERDATA, this);
        m_library->easySetopt(curl, CURLOPT_NOPROGRESS, 0L);
        m_library->easySetopt(curl, CURLOPT_XFERINFOFUNCTION, &CUploader::OnProgress);
        m_library->easySetopt(curl, CURLOPT_XFERINFODATA, this);
        return true;
    }

    // A server that could not be reached is tried once more after a pause.
    CURLcode Perform(CURL* curl) {
        for (int attempt = 1;; ++attempt) {
            const CURLcode result = m_library->easyPerform(curl);
            // Only a failed connect is repeated. Nothing of the file has been read at that point,
            // so its position and m_sent need no reset, as they would after a transfer broken
            // midway.
            if (result != CURLE_COULDNT_CONNECT || attempt == kConnectAttempts || IsCancelled()) return result;
            std::this_thread::sleep_for(kConnectBackOff);
        }
    }

    // Blocks of at most 8192 bytes; a shorter one is the file's last.
    static size_t OnRead(char* buffer, size_t size, size_t count, void* self) {
        auto& u = *static_cast<CUploader*>(self);
        if (u.m_atEnd) return 0;
        const size_t wanted = std::min(size * count, kUploadBlock);
        const size_t read = std::fread(buffer, 1, wanted, u.m_file.get());
        if (read < wanted && std::ferror(u.m_file.get()) != 0) {
            u.m_readFailed = true;
            return CURL_READFUNC_ABORT;
        }
        // A short block marks the end but is still sent; the next call then returns 0, which tells
        // libcurl the data is complete. A file of exactly 16384 bytes read in full blocks gives
        // two of them and then an empty read, without a progress call for it.
        u.m_atEnd = read < wanted;
        if (read == 0) return 0;
        // Counts the block before libcurl has sent it: m_sent is what was handed over, not what
        // the server confirmed.
        u.m_sent += read;
        if (!u.Deliver([&] { u.m_r->upload->OnUploadProgress(u.m_r->context, u.Handle(), u.m_sent, u.m_length); })) {
            u.m_stopped = true;
            return CURL_READFUNC_ABORT;
        }
        return read;
    }

    // The server's replies: the last one says why it refused.
    static size_t OnReply(char* data, size_t, size_t size, void* self) {
        // Each line overwrites the one before; Trimmed takes off the line end, so FailureText can
        // return it as it is.
        static_cast<CUploader*>(self)->m_lastReply = webrequest::Trimmed(std::string(data, size));
        return size;
    }

    // A cancel stops the upload also while it connects or waits.
    static int OnProgress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
        auto& u = *static_cast<CUploader*>(self);
        // libcurl aborts the transfer on a value other than 0. IsCancelled also covers a session
        // that has ended.
        return u.m_stopped || u.IsCancelled() ? 1 : 0;
    }

    void Finish(CURLcode result, const char* errorBuffer) {
        // The order decides which cause is told. After a cancel or a session's end nothing is; a
        // failed read comes before `result`, which would only say that a callback aborted.
        if (m_stopped || IsCancelled()) return;
        if (m_readFailed) return Fail("An unspecified exception occurred");
        if (result != CURLE_OK) return Fail(FailureText(result, errorBuffer));
        // Success needs the whole length measured at the start, so a file that became shorter
        // meanwhile does not count as uploaded.
        if (m_sent < m_length)
            return Fail(
                platform::text::Format("Only %" PRIu64 " of %" PRIu64 " bytes where uploaded", m_sent, m_length));
        const std::string name = FileName(m_r->localPath);
        Deliver([&] { m_r->upload->OnUploadComplete(m_r->context, Handle(), name, m_length); });
    }

    // FTP replies starting with 4 or 5 are refusals: "550 Permission denied" is passed on as it
    // is, while a last reply such as "230 Logged in" does not explain the failure and libcurl's
    // text is used.
    std::string FailureText(CURLcode result, const char* errorBuffer) const {
        if (result == CURLE_USE_SSL_FAILED) return "The FTP server offers no TLS: nothing was sent";
        // A refusal of the server in its own words.
        if (!m_lastReply.empty() && (m_lastReply[0] == '4' || m_lastReply[0] == '5')) return m_lastReply;
        return errorBuffer[0] != '\0' ? errorBuffer : m_library->easyStrerror(result);
    }

    // Held from the upload's start to its end, on its thread.
    const CCurlLease m_library;
    std::unique_ptr<std::FILE, CloseFile> m_file;
    uint64_t m_length = 0;
    uint64_t m_sent = 0;
    bool m_atEnd = false;
    bool m_readFailed = false;
    bool m_stopped = false;  // cancelled, or the session ended, at a call
    std::string m_lastReply;
};

void CWebRequestSession::RunUpload(std::unique_ptr<CRequest> request) { CUploader(std::move(request)).Run(); }

bool CWebRequestSession::UploadFile(const std::string& url, const std::string& localPath, IWebRequestUpload* receiver,
                                    void* context, uintptr_t& request) {
    // Five strings pick the overload with a remote name; as that is empty, Configure falls back to
    // the local file's name, and the empty user and password mean an anonymous login.
    return UploadFile(url, localPath, std::string(), std::string(), std::string(), receiver, context, request);
}

bool CWebRequestSession::UploadFile(const std::string& url, const std::string& localPath, const std::string& userName,
                                    const std::string& password, IWebRequestUpload* receiver, void* context,
                                    uintptr_t& request) {
    return UploadFile(url, localPath, std::string(), userName, password, receiver, context, request);
}

bool CWebRequestSession::UploadFile(const std::string& url, const std::string& localPath, const std::string& remoteName,
                                    const std::string& userName, const std::string& password,
                                    IWebRequestUpload* receiver, void* context, uintptr_t& request) {
    auto r = std::make_unique<CRequest>();
    r->url = url;
    // The upload field being set is what makes Run choose the uploader over the worker.
    r->errorReceiver = r->upload = receiver;
    r->context = context;
    r->localPath = localPath;
    r->remoteName = remoteName;
    r->userName = userName;
    r->password = password;
    return Start(std::move(r), request);
}

}  // namespace Tav
