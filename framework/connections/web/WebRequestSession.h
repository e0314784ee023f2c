#pragma once
// The client's direct web requests over HTTP and HTTPS (libcurl): a reply
// as text lines, as data (whole or in pieces), as its size, or written into
// a file; and uploads of a local file to an FTP server. Every request runs
// on a thread of its own and reports through its receiver
// (WebRequestCallbacks.h), with the session's lock held; a request is known
// by its handle until its final call or its cancel.
//
// The session runs from Init to Exit and may be started again afterwards;
// while it does not run, no request starts (the operations return false). A
// request still running when the session ends makes no further call and
// leaves the lock alone, even when the session has been started again.
//
// HTTPS verifies the server's certificate and name against the system's
// trusted certificates (or those SSL_CERT_FILE and SSL_CERT_DIR name); the
// proxy comes from the environment. Nothing is reused or cached between
// requests. A status outside 200 to 299 is an error; a text, size or file
// request needs the reply's length (a chunked reply serves text and files
// without one); a download is read to its end and is complete only at its
// length; an incomplete one is deleted, and a download is created 0600.
// Every request is bounded (TLimits): a server that does not answer within
// the connect time-out, or sends nothing for the stall time-out, fails it,
// and so does a reply larger than the session takes (a whole data reply or
// one text line is held in memory, with a lower bound of its own); a length
// the reply declares over the bound fails it before any of it is read. A
// request holds libcurl loaded while its thread runs (CurlLibrary.h): the
// library goes again once no request runs; without it every request reports
// the reason as its error.
//
// Uploads speak FTP with TLS required on the control and the data
// connections (explicit FTPS, the server's certificate checked as for
// HTTPS): a server that offers no TLS is refused before the user name and
// the password are sent. The url names the server and, when not 21, its
// port; the file goes into the login folder under the remote name (empty:
// the local file's name).
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "framework/connections/dns/WebRequest.h"
#include "framework/connections/web/WebRequestCallbacks.h"
#include "platform/sync/Sync.h"

namespace Tav {

class CWebRequestSession final : public Ng::Dns::IWebTextRequester {
public:
    // What bounds every request.
    struct TLimits {
        uint32_t connectTimeoutMs = 60000;
        // Fewer than one byte a second over this long ends a transfer.
        uint32_t stallSeconds = 60;
        uint64_t maxReplyBytes = uint64_t{1} << 30;
        // A whole data reply and a text line are held in memory at once.
        uint64_t maxHeldBytes = uint64_t{64} << 20;
    };

    static CWebRequestSession& GetInstance();

    CWebRequestSession();
    ~CWebRequestSession() override;
    CWebRequestSession(const CWebRequestSession&) = delete;
    CWebRequestSession& operator=(const CWebRequestSession&) = delete;

    // Starts the session: the lock every call is made under (null: the
    // session does not run) and a trace sink (the requests write none).
    void Init(platform::RecursiveMutex* lock, IWebRequestLogTrace* trace);
    // Waits at most `timeoutMs` for the running requests to end, then ends
    // the session; those still running make no further calls and leave the
    // lock alone. Called by a thread that holds the lock, it does not wait
    // for the threads at the lock: the lock then has to outlive them.
    void Exit(uint32_t timeoutMs);

    // True when the request's thread started; `request` is then its handle.
    bool RequestText(const std::string& url, IWebRequestText* receiver, void* context, uintptr_t& request) override;
    bool RequestData(const std::string& url, IWebRequestData* receiver, void* context, uintptr_t& request,
                     const std::string& postData = {});
    bool RequestData(const std::string& url, IWebRequestData* receiver, void* context, uintptr_t& request,
                     uint32_t chunkSize, const std::string& postData = {});
    bool RequestSize(const std::string& url, IWebRequestSize* receiver, void* context, uintptr_t& request);
    bool RequestFile(const std::string& url, IWebRequestFile* receiver, void* context, uintptr_t& request,
                     const std::string& path);
    // An upload to the FTP server of `url`: anonymous under the local file's
    // name; with a user under the local file's name; under `remoteName`.
    bool UploadFile(const std::string& url, const std::string& localPath, IWebRequestUpload* receiver, void* context,
                    uintptr_t& request);
    bool UploadFile(const std::string& url, const std::string& localPath, const std::string& userName,
                    const std::string& password, IWebRequestUpload* receiver, void* context, uintptr_t& request);
    bool UploadFile(const std::string& url, const std::string& localPath, const std::string& remoteName,
                    const std::string& userName, const std::string& password, IWebRequestUpload* receiver,
                    void* context, uintptr_t& request);

    // After a cancel the request makes no further call; none is running once
    // this returns.
    void Cancel(uintptr_t request) override;
    void SetLineDelay(uintptr_t request, uint32_t milliseconds);
    std::string GetUrl(uintptr_t request);
    uint32_t GetHttpResultCode(uintptr_t request);

    // Requests whose thread has not ended yet.
    int32_t GetRunningCount();

    // The bounds of the requests started from now on (tests set small ones).
    void SetLimits(const TLimits& limits);

private:
    struct CState;
    struct CRequest;
    class CSessionLock;
    class CCaller;
    class CWorker;
    class CUploader;

    bool Start(std::unique_ptr<CRequest> request, uintptr_t& handle);
    // A request's thread.
    static void Run(std::unique_ptr<CRequest> request);
    static void RunUpload(std::unique_ptr<CRequest> request);

    std::shared_ptr<CState> m_state;
};

}  // namespace Tav
