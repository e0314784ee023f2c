/*
 * Runs web requests through libcurl, each on a detached thread, and reports to the caller's
 * receiver. A request method fills a record; Start stamps it with the current run number and
 * limits, counts it and spawns the thread. There the worker collects header lines, checks status
 * and length at the first body bytes, passes the bytes to the text, data or file path and judges
 * the end. CState is shared by the session and its requests and guarded by its mutex; where both
 * are needed, the lock given to Init is taken before that mutex. No request starts before Init has
 * set a lock.
 */
#include "framework/connections/web/WebRequestSession.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "framework/connections/web/WebRequestRecord.h"
#include "platform/text/Format.h"

namespace Tav {

namespace {

// The prefix must be lower case, because only the data is lowered: "HTTP/1.1 200" matches "http/".
// The data needs no terminating zero.
bool StartsWithNoCase(const char* data, size_t size, const char* prefix) {
    const size_t n = std::strlen(prefix);
    if (size < n) return false;
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(data[i])) != prefix[i]) return false;
    return true;
}

constexpr uint32_t kBlock = 102400;

}  // namespace

namespace webrequest {

// White space alone gives an empty string; past that test a last character is sure to be found, so
// the length cannot underflow.
std::string Trimmed(std::string text) {
    const char* space = " \t\r\n";
    const size_t first = text.find_first_not_of(space);
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(space) - first + 1);
}

}  // namespace webrequest

using webrequest::Trimmed;

// ---- the lock and the calls -------------------------------------------------------------------

CWebRequestSession::CSessionLock::CSessionLock(CState& state, const uint64_t* run) : m_state(state) {
    uint64_t current = 0;
    {
        platform::MutexLock hold(state.mutex);
        // A request passes its own run, so one left over from an ended session is turned away
        // here; Cancel passes null and accepts whichever run is current.
        current = run != nullptr ? *run : state.run;
        if (!state.IsRunning(current)) return;
        m_lock = state.lock;
        // Counted in the same hold of the mutex that reads the lock's pointer, before waiting for
        // that lock, so that Exit can wait until this caller has let go of it.
        ++state.calling;
        m_counted = true;
    }
    // state.mutex is released by now. Waiting for the session lock under it would deadlock with a
    // thread that holds the session lock and wants the mutex, as Cancel does.
    m_held = Take(current);
}

// Once the lock is taken the session may have ended (the lock is let go
// again) or have been started again with another lock (that one is taken).
bool CWebRequestSession::CSessionLock::Take(uint64_t run) NO_THREAD_SAFETY_ANALYSIS {
    for (;;) {
        m_lock->Lock();
        platform::MutexLock hold(m_state.mutex);
        const bool running = m_state.IsRunning(run);
        if (running && m_state.lock == m_lock) return true;
        m_lock->Unlock();
        if (!running) return false;
        m_lock = m_state.lock;
    }
}

CWebRequestSession::CSessionLock::~CSessionLock() NO_THREAD_SAFETY_ANALYSIS {
    // The lock is released before the count drops: once Exit sees zero, the lock's owner may
    // destroy it.
    if (m_held) m_lock->Unlock();
    if (!m_counted) return;
    platform::MutexLock hold(m_state.mutex);
    if (--m_state.calling == 0) m_state.changed.notify_all();
}

CWebRequestSession::CCaller::~CCaller() {
    // The state is kept by a copy because the record that refers to it goes first. A derived
    // worker's members, its hold on libcurl included, are destroyed before this body runs, so a
    // zero count means they are gone too.
    const std::shared_ptr<CState> state = m_r->state;
    m_r.reset();
    platform::MutexLock hold(state->mutex);
    if (--state->running == 0) state->changed.notify_all();
}

bool CWebRequestSession::CCaller::IsCancelled() {
    platform::MutexLock hold(m_r->state->mutex);
    return m_r->cancelled || !m_r->state->IsRunning(m_r->run);
}

void CWebRequestSession::CCaller::Fail(const std::string& text) {
    const std::string message = Trimmed(text);
    Deliver([&] { m_r->errorReceiver->OnError(m_r->context, Handle(), message); });
}

// One request's transfer on its own thread.
class CWebRequestSession::CWorker final : public CCaller {
public:
    using CCaller::CCaller;

    void Run() { Transfer(); }

private:
    // ---- the transfer -------------------------------------------------------------------------

    void Transfer() {
        if (!m_library) {
            Fail(m_library.Error());
            return;
        }
        CURL* curl = m_library->easyInit();
        if (curl == nullptr) {
            Fail("Unable to get a Http Connection");
            return;
        }
        char errorBuffer[CURL_ERROR_SIZE] = {};
        curl_slist* headers = nullptr;
        if (!Configure(curl, errorBuffer, headers)) {
            m_library->easyCleanup(curl);
            Fail("Url could not be parsed");
            return;
        }
        // CheckHead asks this handle for the status from inside the body callback; outside
        // easyPerform it is null except while Finish lends it.
        m_curl = curl;
        const CURLcode result = m_library->easyPerform(curl);
        m_curl = nullptr;
        if (!m_failed) Finish(curl, result, errorBuffer);
        CloseFile();
        m_library->slistFreeAll(headers);
        m_library->easyCleanup(curl);
    }

    // The url is parsed up front only to admit http and https; with another scheme, such as ftp,
    // nothing is set on the handle. The options point at this worker and its record, which stay in
    // place for the whole transfer.
    bool Configure(CURL* curl, char* errorBuffer, curl_slist*& headers) {
        CURLU* parsed = m_library->url();
        const bool ok = parsed != nullptr && m_library->urlSet(parsed, CURLUPART_URL, m_r->url.c_str(), 0) == CURLUE_OK;
        char* scheme = nullptr;
        const bool web = ok && m_library->urlGet(parsed, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
                         (std::strcmp(scheme, "http") == 0 || std::strcmp(scheme, "https") == 0);
        const bool secure = web && std::strcmp(scheme, "https") == 0;
        m_library->free(scheme);
        m_library->urlCleanup(parsed);
        if (!web) return false;
        webrequest::SetPageOptions(m_library, curl, m_r->url.c_str(), "WebRequestSession", errorBuffer, secure);
        webrequest::VerifyServer(m_library, curl);
        const TLimits& limits = m_r->limits;
        m_library->easySetopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits.connectTimeoutMs));
        m_library->easySetopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
        m_library->easySetopt(curl, CURLOPT_LOW_SPEED_TIME, static_cast<long>(limits.stallSeconds));
        // Nothing reused between requests, nothing from a cache.
        m_library->easySetopt(curl, CURLOPT_FRESH_CONNECT, 1L);
        m_library->easySetopt(curl, CURLOPT_FORBID_REUSE, 1L);
        headers = m_library->slistAppend(headers, "Cache-Control: no-cache");
        headers = m_library->slistAppend(headers, "Pragma: no-cache");
        // Post data turns the request into a POST. Its size is given explicitly, so zero bytes
        // within it are sent too, and libcurl reads it from the record without copying it.
        if (!m_r->postData.empty()) {
            headers = m_library->slistAppend(headers, "Content-Type: application/x-www-form-urlencoded");
            m_library->easySetopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(m_r->postData.size()));
            m_library->easySetopt(curl, CURLOPT_POSTFIELDS, m_r->postData.data());
        }
        m_library->easySetopt(curl, CURLOPT_HTTPHEADER, headers);
        m_library->easySetopt(curl, CURLOPT_HEADERFUNCTION, &CWorker::OnHeader);
        m_library->easySetopt(curl, CURLOPT_HEADERDATA, this);
        m_library->easySetopt(curl, CURLOPT_WRITEFUNCTION, &CWorker::OnBody);
        m_library->easySetopt(curl, CURLOPT_WRITEDATA, this);
        return true;
    }

    static size_t OnHeader(char* data, size_t, size_t size, void* self) {
        auto& w = *static_cast<CWorker*>(self);
        const std::string line(data, size);
        if (StartsWithNoCase(data, size, "http/")) {
            // A new reply (after a redirect or an interim one): its own headers.
            w.m_lengthText.reset();
            w.m_chunkedReply = false;
        } else if (StartsWithNoCase(data, size, "content-length:")) {
            // 15 is the length of "content-length:", so "Content-Length: 42" leaves "42"; the 18
            // below is that of "transfer-encoding:".
            w.m_lengthText = Trimmed(line.substr(15));
        } else if (StartsWithNoCase(data, size, "transfer-encoding:")) {
            std::string value = Trimmed(line.substr(18));
            std::transform(value.begin(), value.end(), value.begin(), [](unsigned char c) { return std::tolower(c); });
            w.m_chunkedReply = value.find("chunked") != std::string::npos;
        }
        return size;
    }

    static size_t OnBody(char* data, size_t, size_t size, void* self) {
        auto& w = *static_cast<CWorker*>(self);
        // A return other than `size` makes libcurl abort the transfer, so 0 is the way to stop
        // early. The head is checked once, at the first body bytes, when its headers are complete.
        if (!w.m_checked && !w.CheckHead()) return 0;
        if (w.m_stop) return 0;
        if (!w.WithinBound(size) || !w.Body(reinterpret_cast<const uint8_t*>(data), size)) {
            w.m_stop = true;
            return 0;
        }
        return size;
    }

    // The status and the length, once the reply's head is in; false (with
    // the error delivered) when the request ends here.
    bool CheckHead() {
        m_checked = true;
        long status = 0;
        m_library->easyGetinfo(m_curl, CURLINFO_RESPONSE_CODE, &status);
        m_r->httpStatus = static_cast<uint32_t>(status);
        if (status < 200 || status > 299)
            return Stop(platform::text::Format("Http result is not ok (result: %u)", static_cast<unsigned>(status)));
        m_lengthKnown = m_lengthText.has_value() && !m_lengthText->empty();
        const unsigned long long declared = m_lengthKnown ? std::strtoull(m_lengthText->c_str(), nullptr, 10) : 0;
        m_length = static_cast<uint32_t>(declared);
        // Compared at 64 bits, not as the narrowed m_length, so a declared 5000000000 does not
        // pass as 705032704. A size request is exempt, as it takes none of the body.
        if (m_r->size == nullptr && declared > Bound()) return TooLarge(Bound());
        const bool servedWithout = m_chunkedReply && (m_r->text != nullptr || m_r->file != nullptr);
        // Data requests go on without a length and report 0 as the total; text and files need a
        // chunked reply for that; a size request has no answer to give without one.
        if (!m_lengthKnown && m_r->data == nullptr && !servedWithout)
            return Stop("Unable to get the length of the requested data (error: 0)");
        if (m_r->size != nullptr) {
            Deliver([&] { m_r->size->OnSize(m_r->context, Handle(), m_length); });
            // The size was the final call: stopping aborts the transfer with a libcurl error, and
            // m_done keeps Finish from reporting it.
            m_stop = true;
            m_done = true;
            return false;
        }
        // The file is opened only now, so a refused status or length leaves an existing file at
        // that path as it was.
        if (m_r->file != nullptr) return OpenFile();
        return true;
    }

    // Returns false so that a check can end with `return Stop(...)`. m_failed keeps Transfer from
    // calling Finish, and m_stop refuses further bytes. The file is removed only if this request
    // opened it.
    bool Stop(const std::string& error) {
        Fail(error);
        m_failed = true;
        m_stop = true;
        // A download that fails here is not left in part.
        if (m_file != nullptr) RemoveFile();
        return false;
    }

    // ---- the bounds -------------------------------------------------------------------------

    // The most of the reply this request takes: a whole data reply is held
    // in memory.
    uint64_t Bound() const {
        // With the default limits a whole data reply stops at 64 MiB and the other kinds, data in
        // pieces included, at 1 GiB.
        const bool held = m_r->data != nullptr && !m_r->chunked;
        return held ? std::min(m_r->limits.maxHeldBytes, m_r->limits.maxReplyBytes) : m_r->limits.maxReplyBytes;
    }

    // Counts `size` more bytes of the reply; false (with the error
    // delivered) once the reply outgrows its bound.
    bool WithinBound(size_t size) {
        m_total += size;
        return m_total <= Bound() || TooLarge(Bound());
    }

    bool TooLarge(uint64_t bound) {
        return Stop(platform::text::Format("The reply is larger than the %llu bytes this request takes",
                                           static_cast<unsigned long long>(bound)));
    }

    bool Body(const uint8_t* bytes, size_t size) {
        if (m_r->text != nullptr) return TextBody(bytes, size);
        if (m_r->data != nullptr) return DataBody(bytes, size);
        return FileBody(bytes, size);
    }

    // ---- text -------------------------------------------------------------------------------

    bool TextBody(const uint8_t* bytes, size_t size) {
        // Lines do not follow the pieces libcurl hands over: "ab" and then "c\n" give one line
        // "abc", held in m_line between calls. A carriage return is dropped wherever it stands.
        for (size_t i = 0; i < size; ++i) {
            const char c = static_cast<char>(bytes[i]);
            if (c == '\r') continue;
            if (c != '\n') {
                m_line += c;
                if (m_line.size() > m_r->limits.maxHeldBytes) return TooLarge(m_r->limits.maxHeldBytes);
                continue;
            }
            if (!DeliverLine()) return false;
        }
        return true;
    }

    bool DeliverLine() {
        uint32_t delay = 0;
        {
            // Read for each line, so a delay set meanwhile applies from a later one. The mutex is
            // let go before the sleep; held, it would stall other requests and the session's own
            // methods.
            platform::MutexLock hold(m_r->state->mutex);
            delay = m_r->lineDelay;
        }
        if (delay != 0) std::this_thread::sleep_for(std::chrono::milliseconds(delay));
        const std::string line = std::exchange(m_line, std::string());
        return Deliver([&] { m_r->text->OnTextLine(m_r->context, Handle(), line); });
    }

    // ---- data -------------------------------------------------------------------------------

    bool DataBody(const uint8_t* bytes, size_t size) {
        if (!m_r->chunked) {
            // Reserves double what is needed to keep copying rare: a first piece of 16384 bytes
            // reserves 102400, and when 100000 are held and 16384 arrive, 232768 are asked for.
            if (m_buffer.capacity() < m_buffer.size() + size)
                m_buffer.reserve(std::max<size_t>(kBlock, 2 * (m_buffer.size() + size)));
            m_buffer.insert(m_buffer.end(), bytes, bytes + size);
            m_received += static_cast<uint32_t>(size);
            return Deliver([&] { m_r->data->OnDataProgress(m_r->context, Handle(), m_received, m_length); });
        }
        // A chunk size of 0 becomes 1, or the loop would not advance. With 5000, a call with 16384
        // bytes goes out as 5000, 5000, 5000 and 1384. The receiver gets a pointer into libcurl's
        // buffer, valid only during the call.
        const size_t piece = std::max<uint32_t>(1, m_r->chunkSize);
        for (size_t at = 0; at < size; at += piece) {
            const auto n = static_cast<uint32_t>(std::min(piece, size - at));
            m_received += n;
            if (!Deliver([&] {
                    m_r->data->OnData(m_r->context, Handle(), bytes + at, n);
                    m_r->data->OnDataProgress(m_r->context, Handle(), m_received, m_length);
                }))
                return false;
        }
        return true;
    }

    // ---- file -------------------------------------------------------------------------------

    // Created (or emptied) for this user alone: a download may be private.
    bool OpenFile() {
        errno = 0;
        const int fd = ::open(m_r->localPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::fchmod(fd, 0600);  // an existing file's content goes, and so do others' rights to it
            // From here the stream owns the descriptor; the close below is reached only when
            // fdopen failed.
            m_file = ::fdopen(fd, "wb");
        }
        if (m_file != nullptr) return true;
        const int error = errno;
        if (fd >= 0) ::close(fd);
        return Stop(error != 0 ? std::string(std::strerror(error))
                               : platform::text::Format("File could not be created (OsError: %d)", error));
    }

    bool FileBody(const uint8_t* bytes, size_t size) {
        if (std::fwrite(bytes, 1, size, m_file) != size) {
            Stop("An unspecified exception occurred");
            return false;
        }
        m_received += static_cast<uint32_t>(size);
        return Deliver([&] { m_r->file->OnFileProgress(m_r->context, Handle(), m_received, m_length); });
    }

    void CloseFile() {
        if (m_file != nullptr) std::fclose(m_file);
        m_file = nullptr;
    }

    // ---- the end ----------------------------------------------------------------------------

    void Finish(CURL* curl, CURLcode result, const char* errorBuffer) {
        if (m_done) return;
        // A reply cut short is judged by its length below.
        const bool ended = result == CURLE_OK || result == CURLE_PARTIAL_FILE;
        // A transfer this side stopped also ends in a libcurl error, so an error is reported only
        // without m_stop. If the error buffer is empty, the general text for the code serves.
        if (!ended && !m_stop) {
            if (m_file != nullptr) RemoveFile();
            Fail(errorBuffer[0] != '\0' ? errorBuffer : m_library->easyStrerror(result));
            return;
        }
        // A cancelled request, or one whose session ended, gets no final call, and its partial
        // download goes.
        if (IsCancelled()) {
            if (m_file != nullptr) RemoveFile();
            return;
        }
        // A reply without a body never reached OnBody, so its head is judged here. For an empty
        // download this also creates the file.
        if (!m_checked) {
            m_curl = curl;
            const bool go = CheckHead();
            m_curl = nullptr;
            if (!go) return;
        }
        if (m_r->text != nullptr) return FinishText();
        if (m_r->data != nullptr) return FinishData();
        if (m_r->file != nullptr) FinishFile();
    }

    void FinishText() {
        if (!m_line.empty() && !DeliverLine()) return;
        Deliver([&] { m_r->text->OnTextComplete(m_r->context, Handle()); });
    }

    void FinishData() {
        // With 1000 bytes declared and 600 received the request fails, though in a request by
        // pieces those 600 have been delivered already.
        if (m_lengthKnown && m_received != m_length) {
            Fail(platform::text::Format("Not all data could be read (%u read of %u)", m_received, m_length));
            return;
        }
        // Pieces, and a reply with no bytes, end with OnDataComplete; a whole reply ends with the
        // single OnData, whose pointer is good only during the call because the buffer goes with
        // the worker.
        if (m_r->chunked || m_received == 0) {
            Deliver([&] { m_r->data->OnDataComplete(m_r->context, Handle(), m_received); });
            return;
        }
        Deliver([&] { m_r->data->OnData(m_r->context, Handle(), m_buffer.data(), m_received); });
    }

    void FinishFile() {
        // Flushed before success is reported, because fwrite may only have filled the stream's
        // buffer: a full disk can show up here first.
        const bool written = m_file != nullptr && std::fflush(m_file) == 0;
        CloseFile();
        std::error_code error;
        const std::string path = std::filesystem::absolute(m_r->localPath, error).string();
        if (written && (!m_lengthKnown || m_received == m_length)) {
            Deliver([&] { m_r->file->OnFileComplete(m_r->context, Handle(), path, m_received); });
            return;
        }
        Fail(platform::text::Format("Only %u of %u bytes where read", m_received, m_length));
        RemoveFile();
    }

    void RemoveFile() {
        CloseFile();
        // Uses an error_code, since an exception leaving a detached thread's function would end
        // the process.
        std::error_code ignored;
        std::filesystem::remove(m_r->localPath, ignored);
    }

    // Held from the request's start to its end, on its thread.
    const webrequest::CCurlLease m_library;
    CURL* m_curl = nullptr;
    std::optional<std::string> m_lengthText;
    bool m_chunkedReply = false;
    bool m_checked = false;
    bool m_lengthKnown = false;
    uint32_t m_length = 0;
    uint32_t m_received = 0;
    uint64_t m_total = 0;   // every byte of the reply's body so far
    bool m_stop = false;    // no more of the reply is wanted
    bool m_failed = false;  // the error was delivered
    bool m_done = false;    // the final call was made
    std::string m_line;
    std::vector<uint8_t> m_buffer;
    std::FILE* m_file = nullptr;
};

// ---- the session ------------------------------------------------------------------------------

CWebRequestSession& CWebRequestSession::GetInstance() {
    static CWebRequestSession* const session = new CWebRequestSession;  // lives as long as its threads may
    return *session;
}

// Requests share the state by pointer, so a detached thread can outlive the session object and
// still find out that it has ended.
CWebRequestSession::CWebRequestSession() : m_state(std::make_shared<CState>()) {}

CWebRequestSession::~CWebRequestSession() { Exit(0); }

void CWebRequestSession::Init(platform::RecursiveMutex* lock, IWebRequestLogTrace* trace) {
    platform::MutexLock hold(m_state->mutex);
    m_state->lock = lock;
    m_state->trace = lock != nullptr ? trace : nullptr;
}

void CWebRequestSession::Exit(uint32_t timeoutMs) {
    platform::MutexLock hold(m_state->mutex);
    m_state->changed.wait_for(m_state->mutex, std::chrono::milliseconds(timeoutMs),
                              [this]() NO_THREAD_SAFETY_ANALYSIS { return m_state->running == 0; });
    platform::RecursiveMutex* const lock = std::exchange(m_state->lock, nullptr);
    m_state->trace = nullptr;
    // Makes older requests recognisable: one started in run 5 finds run 6 here and stays silent,
    // even after Init has set a lock again.
    ++m_state->run;
    // A call under way ends first; a thread waiting for the lock lets it go
    // at once. Ended by a thread that holds the lock, they cannot go on yet.
    if (lock != nullptr && lock->IsHeldByCurrentThread()) return;
    m_state->changed.wait(m_state->mutex, [this]() NO_THREAD_SAFETY_ANALYSIS { return m_state->calling == 0; });
}

bool CWebRequestSession::Start(std::unique_ptr<CRequest> request, uintptr_t& handle) {
    request->state = m_state;
    CRequest* record = request.get();
    {
        // Checked and stamped in one hold of the mutex, so that an Exit cannot fall between the
        // test and the count. The limits are copied: SetLimits does not touch a request already
        // started.
        platform::MutexLock hold(m_state->mutex);
        if (m_state->lock == nullptr) return false;  // the session does not run
        request->run = m_state->run;
        request->limits = m_state->limits;
        ++m_state->running;
    }
    // The handle is the caller's before the first call can come: every call
    // takes the lock the caller may hold.
    handle = reinterpret_cast<uintptr_t>(record);
    try {
        std::thread(&CWebRequestSession::Run, std::move(request)).detach();
    } catch (const std::system_error&) {
        // The record went with the thread that never started.
        handle = 0;
        platform::MutexLock hold(m_state->mutex);
        // No CCaller was made to give the count back, so it is done here; an Exit may be waiting
        // for it.
        if (--m_state->running == 0) m_state->changed.notify_all();
        return false;
    }
    return true;
}

void CWebRequestSession::Run(std::unique_ptr<CRequest> request) {
    if (request->upload != nullptr) {
        RunUpload(std::move(request));
        return;
    }
    // A temporary: its destructor frees the record and lowers the running count as soon as Run
    // returns.
    CWorker(std::move(request)).Run();
}

// The receiver field set besides errorReceiver tells the worker which kind of request it serves;
// it tests the others for null.
bool CWebRequestSession::RequestText(const std::string& url, IWebRequestText* receiver, void* context,
                                     uintptr_t& request) {
    auto r = std::make_unique<CRequest>();
    r->url = url;
    r->errorReceiver = r->text = receiver;
    r->context = context;
    return Start(std::move(r), request);
}

bool CWebRequestSession::RequestData(const std::string& url, IWebRequestData* receiver, void* context,
                                     uintptr_t& request, const std::string& postData) {
    auto r = std::make_unique<CRequest>();
    r->url = url;
    r->errorReceiver = r->data = receiver;
    r->context = context;
    r->postData = postData;
    return Start(std::move(r), request);
}

bool CWebRequestSession::RequestData(const std::string& url, IWebRequestData* receiver, void* context,
                                     uintptr_t& request, uint32_t chunkSize, const std::string& postData) {
    auto r = std::make_unique<CRequest>();
    r->url = url;
    r->errorReceiver = r->data = receiver;
    r->context = context;
    r->postData = postData;
    r->chunked = true;
    r->chunkSize = chunkSize;
    return Start(std::move(r), request);
}

bool CWebRequestSession::RequestSize(const std::string& url, IWebRequestSize* receiver, void* context,
                                     uintptr_t& request) {
    auto r = std::make_unique<CRequest>();
    r->url = url;
    r->errorReceiver = r->size = receiver;
    r->context = context;
    return Start(std::move(r), request);
}

bool CWebRequestSession::RequestFile(const std::string& url, IWebRequestFile* receiver, void* context,
                                     uintptr_t& request, const std::string& path) {
    auto r = std::make_unique<CRequest>();
    r->url = url;
    r->errorReceiver = r->file = receiver;
    r->context = context;
    r->localPath = path;
    return Start(std::move(r), request);
}

void CWebRequestSession::Cancel(uintptr_t request) {
    if (request == 0) return;
    // Under the lock, so that no call is being made when this returns.
    CSessionLock held(*m_state, nullptr);
    platform::MutexLock hold(m_state->mutex);
    // The handle is the record's address, so it must belong to a request that has not ended: the
    // record is freed with its worker.
    reinterpret_cast<CRequest*>(request)->cancelled = true;
}

void CWebRequestSession::SetLineDelay(uintptr_t request, uint32_t milliseconds) {
    platform::MutexLock hold(m_state->mutex);
    reinterpret_cast<CRequest*>(request)->lineDelay = milliseconds;
}

std::string CWebRequestSession::GetUrl(uintptr_t request) {
    platform::MutexLock hold(m_state->mutex);
    return reinterpret_cast<CRequest*>(request)->url;
}

uint32_t CWebRequestSession::GetHttpResultCode(uintptr_t request) {
    return reinterpret_cast<CRequest*>(request)->httpStatus.load();
}

void CWebRequestSession::SetLimits(const TLimits& limits) {
    platform::MutexLock hold(m_state->mutex);
    m_state->limits = limits;
}

int32_t CWebRequestSession::GetRunningCount() {
    platform::MutexLock hold(m_state->mutex);
    return m_state->running;
}

}  // namespace Tav
