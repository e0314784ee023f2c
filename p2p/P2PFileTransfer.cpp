#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "framework/core/timers/TimerService.h"
#include "p2p/P2PSession.h"
#include "platform/files/AtomicFile.h"
#include "platform/files/SafeName.h"
#include "platform/sync/Sync.h"
#include "protocol/signaling/VoipSignalingMessageV2.h"

namespace {

using Msg = CVoipSignalingMessageV2;

constexpr int32_t kTypeTransfer = 319;
constexpr int32_t kTransferAccepted = 1;
constexpr int32_t kTransferRefused = 2;
constexpr int32_t kCauseCancelled = 1;

// The SHA-256 of a whole file as lowercase hex; "" when it cannot be read.
std::string FileDigest(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    if (context == nullptr || EVP_DigestInit_ex(context, EVP_sha256(), nullptr) != 1) {
        EVP_MD_CTX_free(context);
        return {};
    }
    char buffer[8192];
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        EVP_DigestUpdate(context, buffer, static_cast<size_t>(in.gcount()));
        if (in.eof()) break;
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    const bool ok = !in.bad() && EVP_DigestFinal_ex(context, digest, &length) == 1;
    EVP_MD_CTX_free(context);
    if (!ok) return {};
    std::string text;
    char hex[3];
    for (unsigned int i = 0; i < length; ++i) {
        std::snprintf(hex, sizeof hex, "%02x", digest[i]);
        text += hex;
    }
    return text;
}

// The name an offer shows: the last part of whatever path the peer sent
// (either kind of slash), made one safe plain name.
std::string OfferedName(const std::string& sent) {
    const size_t slash = sent.find_last_of("/\\");
    return platform::files::SafeFileName(slash == std::string::npos ? sent : sent.substr(slash + 1));
}

// A transfer id that names this side's transfer in every message.
uint32_t NextTransferId() {
    static std::atomic<uint32_t> next{1};
    return next.fetch_add(1);
}

}  // namespace

// What one message of the transfer leads to: worked out under the lock, the
// messages it calls for sent and the callback told after it.
struct CP2PFileTransfer::TStep {
    enum EOutcome { nothing, progress, failed, completed };
    EOutcome outcome = nothing;
    TProgress shown;
    std::vector<Msg> replies;
    std::string target, temp;  // an incoming file that arrived whole
};

struct CP2PFileTransfer::TState final : public Tav::ITimerItf {
    enum EPhase { idle, offered, receiving, sending, done };

    CP2PFileTransfer* m_owner = nullptr;
    platform::Mutex m_lock;
    EPhase m_phase GUARDED_BY(m_lock) = idle;
    int32_t m_callId GUARDED_BY(m_lock) = -1;
    uint32_t m_id GUARDED_BY(m_lock) = 0;
    uint64_t m_size GUARDED_BY(m_lock) = 0;
    uint64_t m_sent GUARDED_BY(m_lock) = 0;      // sender: bytes sent
    uint64_t m_acked GUARDED_BY(m_lock) = 0;     // sender: bytes the receiver took
    uint64_t m_received GUARDED_BY(m_lock) = 0;  // receiver: every byte of every chunk
    bool m_endSent GUARDED_BY(m_lock) = false;
    std::string m_name GUARDED_BY(m_lock);
    std::string m_target GUARDED_BY(m_lock);
    std::string m_tempPath GUARDED_BY(m_lock);
    std::string m_digest GUARDED_BY(m_lock);
    std::ifstream m_in GUARDED_BY(m_lock);
    int m_fd GUARDED_BY(m_lock) = -1;
    uint32_t m_timer = 0;

    void OnTimer(void*) override { CP2PFileTransfer::OnTimeout(m_owner); }

    // One message's part.
    void Fail(TStep& step, bool tell) REQUIRES(m_lock);
    void OnChunk(const Msg& message, TStep& step) REQUIRES(m_lock);
    void OnEnd(const Msg& message, TStep& step) REQUIRES(m_lock);
    void OnReceipt(const Msg& message, TStep& step) REQUIRES(m_lock);
    void FillWindow(TStep& step) REQUIRES(m_lock);

    // Closes the file and removes an incoming partial file.
    void ReleaseFiles() REQUIRES(m_lock) {
        if (m_fd >= 0) ::close(m_fd);
        m_fd = -1;
        if (!m_tempPath.empty()) ::unlink(m_tempPath.c_str());
        m_tempPath.clear();
        if (m_in.is_open()) m_in.close();
    }
};

namespace {

// A message of the transfer `id`.
Msg TransferMessage(uint32_t id) {
    Msg message;
    message.HeaderV2Present = true;
    message.HeaderV2.MessageType = kTypeTransfer;
    message.FileIdV2Present = true;
    message.FileIdV2.FileId = id;
    return message;
}

bool SendOn(int32_t callId, Msg& message) {
    bool sent = false;
    CP2PSession::WithSession(callId, [&](CP2PSession& session) { sent = session.SendMessage(message); });
    return sent;
}

}  // namespace

CP2PFileTransfer::CP2PFileTransfer(TCallback callback, void* context)
    : m_callback(callback), m_context(context), m_state(std::make_unique<TState>()) {
    m_state->m_owner = this;
}

CP2PFileTransfer::~CP2PFileTransfer() {
    Tav::CTimerService::GetInstance().KillOwnerTimers(m_state.get());
    int32_t callId = -1;
    uint32_t id = 0;
    bool live = false;
    {
        platform::MutexLock guard(m_state->m_lock);
        callId = m_state->m_callId;
        id = m_state->m_id;
        live = m_state->m_phase == TState::receiving || m_state->m_phase == TState::sending ||
               m_state->m_phase == TState::offered;
        m_state->ReleaseFiles();
        m_state->m_phase = TState::done;
    }
    CP2PSession::WithSession(callId, [&](CP2PSession& session) {
        session.RemoveReceivers(this);
        if (!live) return;
        Msg cancel = TransferMessage(id);
        cancel.EndCauseV1Present = true;
        cancel.EndCauseV1.Cause = kCauseCancelled;
        session.SendMessage(cancel);
    });
}

std::string CP2PFileTransfer::GetTemporaryPath() {
    platform::MutexLock guard(m_state->m_lock);
    return m_state->m_tempPath;
}

// ------------------------------------------------------------------ receiving

void CP2PFileTransfer::OnOffer(int32_t callId, const Msg& offer) {
    TOffer shown;
    bool valid = offer.HeaderV2.MessageType == kTypeTransfer && offer.FileIdV2Present && offer.FilenameV1Present &&
                 offer.FileSizeV1Present && !offer.ResultV1Present && !offer.BinaryDataV1Present;
    {
        platform::MutexLock guard(m_state->m_lock);
        valid = valid && m_state->m_phase == TState::idle;
        if (valid) {
            m_state->m_phase = TState::offered;
            m_state->m_callId = callId;
            m_state->m_id = offer.FileIdV2.FileId;
            m_state->m_size = offer.FileSizeV1.Value;
            m_state->m_name = OfferedName(offer.FilenameV1.Value);
            shown = {m_state->m_name, m_state->m_size};
        }
    }
    if (!valid) {
        if (m_callback != nullptr) m_callback(m_context, evtFailed, nullptr);
        return;
    }
    CP2PSession::WithSession(callId, [&](CP2PSession& session) {
        session.AddMessageReceiver(&CP2PFileTransfer::OnSessionMessage, this);
        session.AddReceiver(&CP2PFileTransfer::OnSessionState, this);
    });
    Tav::CTimerService::GetInstance().SetTimer(m_state.get(), &m_state->m_timer, kReplyTimeoutMs, false);
    if (m_callback != nullptr) m_callback(m_context, evtOffer, &shown);
}

bool CP2PFileTransfer::Accept(const std::string& path) {
    Msg answer;
    int32_t callId = -1;
    bool ok = false;
    {
        platform::MutexLock guard(m_state->m_lock);
        if (m_state->m_phase == TState::offered && !path.empty()) {
            std::string folder = std::filesystem::temp_directory_path().string();
            std::string pattern = folder + "/talmo-transfer-XXXXXX";
            const int fd = ::mkstemp(pattern.data());
            if (fd >= 0) {
                m_state->m_fd = fd;
                m_state->m_tempPath = pattern;
                m_state->m_target = path;
                m_state->m_phase = TState::receiving;
                callId = m_state->m_callId;
                answer = TransferMessage(m_state->m_id);
                ok = true;
            }
        }
    }
    if (ok) {
        answer.ResultV1Present = true;
        answer.ResultV1.ResultCode = kTransferAccepted;
        answer.FileSizeV1Present = true;
        answer.FileSizeV1.Value = 0;
        ok = SendOn(callId, answer);
    }
    if (!ok) {
        {
            platform::MutexLock guard(m_state->m_lock);
            m_state->ReleaseFiles();
            m_state->m_phase = TState::done;
        }
        if (m_callback != nullptr) m_callback(m_context, evtFailed, nullptr);
        return false;
    }
    Tav::CTimerService::GetInstance().SetTimer(m_state.get(), &m_state->m_timer, kReplyTimeoutMs, false);
    return true;
}

void CP2PFileTransfer::Reject() {
    int32_t callId = -1;
    Msg answer;
    bool tell = false;
    {
        platform::MutexLock guard(m_state->m_lock);
        tell = m_state->m_phase == TState::offered;
        callId = m_state->m_callId;
        answer = TransferMessage(m_state->m_id);
        m_state->ReleaseFiles();
        m_state->m_phase = TState::done;
    }
    Tav::CTimerService::GetInstance().KillTimer(&m_state->m_timer);
    if (tell) {
        answer.ResultV1Present = true;
        answer.ResultV1.ResultCode = kTransferRefused;
        SendOn(callId, answer);
    }
    if (m_callback != nullptr) m_callback(m_context, evtFailed, nullptr);
}

// ------------------------------------------------------------------ sending

bool CP2PFileTransfer::SendFile(int32_t callId, const std::string& path, int32_t) {
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    const std::string digest = error ? std::string() : FileDigest(path);
    Msg offer;
    bool ok = !error && !digest.empty() && size <= kMaxFileBytes;
    if (ok) {
        platform::MutexLock guard(m_state->m_lock);
        ok = m_state->m_phase == TState::idle;
        if (ok) {
            m_state->m_in.open(path, std::ios::binary);
            ok = m_state->m_in.is_open();
        }
        if (ok) {
            m_state->m_phase = TState::sending;
            m_state->m_callId = callId;
            m_state->m_id = NextTransferId();
            m_state->m_size = size;
            m_state->m_digest = digest;
            offer = TransferMessage(m_state->m_id);
            offer.FilenameV1Present = true;
            offer.FilenameV1.Value = std::filesystem::path(path).filename().string();
            offer.FileSizeV1Present = true;
            offer.FileSizeV1.Value = static_cast<uint32_t>(size);
        }
    }
    if (ok) {
        ok = CP2PSession::WithSession(callId, [&](CP2PSession& session) {
            session.AddMessageReceiver(&CP2PFileTransfer::OnSessionMessage, this);
            session.AddReceiver(&CP2PFileTransfer::OnSessionState, this);
        });
        ok = ok && SendOn(callId, offer);
    }
    if (!ok) {
        {
            platform::MutexLock guard(m_state->m_lock);
            if (m_state->m_phase == TState::sending) m_state->ReleaseFiles();
            m_state->m_phase = TState::done;
        }
        CP2PSession::WithSession(callId, [&](CP2PSession& session) { session.RemoveReceivers(this); });
        if (m_callback != nullptr) m_callback(m_context, evtFailed, nullptr);
        return false;
    }
    Tav::CTimerService::GetInstance().SetTimer(m_state.get(), &m_state->m_timer, kReplyTimeoutMs, false);
    return true;
}

// ------------------------------------------------------------------ messages

void CP2PFileTransfer::OnSessionMessage(void* context, int32_t, const Msg& message) {
    if (message.HeaderV2.MessageType != kTypeTransfer || !message.FileIdV2Present) return;
    static_cast<CP2PFileTransfer*>(context)->Handle(message);
}

void CP2PFileTransfer::OnSessionState(void* context, CP2PSession*, int32_t state) {
    if (state != CP2PSession::stateGone) return;
    auto* self = static_cast<CP2PFileTransfer*>(context);
    bool failed = false;
    {
        platform::MutexLock guard(self->m_state->m_lock);
        failed = self->m_state->m_phase != TState::idle && self->m_state->m_phase != TState::done;
        self->m_state->ReleaseFiles();
        self->m_state->m_phase = TState::done;
        self->m_state->m_callId = -1;  // the session is going
    }
    Tav::CTimerService::GetInstance().KillTimer(&self->m_state->m_timer);
    if (failed && self->m_callback != nullptr) self->m_callback(self->m_context, evtFailed, nullptr);
}

void CP2PFileTransfer::OnTimeout(void* context) {
    auto* self = static_cast<CP2PFileTransfer*>(context);
    int32_t callId = -1;
    uint32_t id = 0;
    bool failed = false;
    {
        platform::MutexLock guard(self->m_state->m_lock);
        failed = self->m_state->m_phase != TState::idle && self->m_state->m_phase != TState::done;
        callId = self->m_state->m_callId;
        id = self->m_state->m_id;
        self->m_state->ReleaseFiles();
        self->m_state->m_phase = TState::done;
    }
    if (!failed) return;
    Msg cancel = TransferMessage(id);
    cancel.EndCauseV1Present = true;
    cancel.EndCauseV1.Cause = kCauseCancelled;
    SendOn(callId, cancel);
    if (self->m_callback != nullptr) self->m_callback(self->m_context, evtFailed, nullptr);
}

void CP2PFileTransfer::TState::Fail(TStep& step, bool tell) {
    ReleaseFiles();
    m_phase = done;
    step.outcome = TStep::failed;
    if (!tell) return;
    Msg cancel = TransferMessage(m_id);
    cancel.EndCauseV1Present = true;
    cancel.EndCauseV1.Cause = kCauseCancelled;
    step.replies.push_back(std::move(cancel));
}

// A chunk at its offset in the temporary file, and the receipt. Every byte
// received counts: more than the offered size (a chunk sent twice, or one
// past the end) fails the transfer.
void CP2PFileTransfer::TState::OnChunk(const Msg& message, TStep& step) {
    const auto& bytes = message.BinaryDataV1.Data;
    const uint64_t offset = message.FileSizeV1.Value;
    if (offset + bytes.size() > m_size || m_received + bytes.size() > m_size ||
        ::pwrite(m_fd, bytes.data(), bytes.size(), static_cast<off_t>(offset)) != static_cast<ssize_t>(bytes.size())) {
        Fail(step, true);
        return;
    }
    m_received += bytes.size();
    m_acked = std::max<uint64_t>(m_acked, offset + bytes.size());
    Msg receipt = TransferMessage(m_id);
    receipt.ResultV1Present = true;
    receipt.ResultV1.ResultCode = kTransferAccepted;
    receipt.FileSizeV1Present = true;
    receipt.FileSizeV1.Value = static_cast<uint32_t>(m_acked);
    step.replies.push_back(std::move(receipt));
    step.shown = {m_received, m_size};
    step.outcome = TStep::progress;
}

// The end: the file is whole when its size and the sender's checksum match.
void CP2PFileTransfer::TState::OnEnd(const Msg& message, TStep& step) {
    ::close(m_fd);
    m_fd = -1;
    std::error_code error;
    const bool whole = m_received == m_size && std::filesystem::file_size(m_tempPath, error) == m_size && !error &&
                       FileDigest(m_tempPath) == message.GenericTextV1;
    if (!whole) {
        Fail(step, true);
        return;
    }
    step.target = m_target;
    step.temp = m_tempPath;
    m_tempPath.clear();  // placed (or removed) after the lock
    m_phase = done;
    step.outcome = TStep::completed;
    Msg answer = TransferMessage(m_id);
    answer.ResultV1Present = true;
    answer.ResultV1.ResultCode = kTransferAccepted;
    answer.FileSizeV1Present = true;
    answer.FileSizeV1.Value = static_cast<uint32_t>(m_size);
    answer.GenericTextV1Present = true;
    answer.GenericTextV1 = message.GenericTextV1;
    step.replies.push_back(std::move(answer));
}

// The receiver's answer or receipt: a refusal, the confirmed end, or room in
// the window for further chunks.
void CP2PFileTransfer::TState::OnReceipt(const Msg& message, TStep& step) {
    if (message.ResultV1.ResultCode != kTransferAccepted || !message.FileSizeV1Present) {
        Fail(step, false);  // refused
        return;
    }
    if (message.GenericTextV1Present) {
        const bool confirmed = message.GenericTextV1 == m_digest && message.FileSizeV1.Value == m_size;
        ReleaseFiles();
        m_phase = done;
        step.outcome = confirmed ? TStep::completed : TStep::failed;
        return;
    }
    m_acked = std::max<uint64_t>(m_acked, message.FileSizeV1.Value);
    FillWindow(step);
}

// Chunks up to the window, then the end once everything was taken.
void CP2PFileTransfer::TState::FillWindow(TStep& step) {
    while (m_sent < m_size && m_sent < m_acked + uint64_t(kWindow) * kChunkBytes) {
        const uint64_t length = std::min<uint64_t>(kChunkBytes, m_size - m_sent);
        std::vector<uint8_t> bytes(length);
        m_in.seekg(static_cast<std::streamoff>(m_sent));
        if (!m_in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(length))) {
            step.replies.clear();
            Fail(step, true);
            return;
        }
        Msg chunk = TransferMessage(m_id);
        chunk.FileSizeV1Present = true;
        chunk.FileSizeV1.Value = static_cast<uint32_t>(m_sent);
        chunk.BinaryDataV1Present = true;
        chunk.BinaryDataV1.Set(bytes.data(), static_cast<uint16_t>(length));
        step.replies.push_back(std::move(chunk));
        m_sent += length;
    }
    if (m_acked >= m_size && !m_endSent) {
        m_endSent = true;
        Msg end = TransferMessage(m_id);
        end.GenericTextV1Present = true;
        end.GenericTextV1 = m_digest;
        step.replies.push_back(std::move(end));
    }
    step.shown = {m_acked, m_size};
    step.outcome = TStep::progress;
}

// Copies a whole incoming file to its place through the one per-user file
// writer; false when that fails.
bool CP2PFileTransfer::PlaceFile(const std::string& temp, const std::string& target) {
    std::ifstream in(temp, std::ios::binary);
    platform::files::CAtomicFileWriter writer;
    bool placed = in.is_open() && writer.Begin(target) == 0;
    char buffer[8192];
    while (placed && (in.read(buffer, sizeof buffer) || in.gcount() > 0)) {
        placed = writer.Write(std::string_view(buffer, static_cast<size_t>(in.gcount())));
        if (in.eof()) break;
    }
    placed = placed && !in.bad() && writer.Commit() == 0;
    if (!placed) writer.Abandon();
    return placed;
}

void CP2PFileTransfer::Handle(const Msg& message) {
    TStep step;
    int32_t callId = -1;
    {
        TState& s = *m_state;
        platform::MutexLock guard(s.m_lock);
        if (message.FileIdV2.FileId != s.m_id) return;
        callId = s.m_callId;
        const bool live =
            s.m_phase == TState::receiving || s.m_phase == TState::sending || s.m_phase == TState::offered;
        if (message.EndCauseV1Present && live)
            s.Fail(step, false);  // the other side cancelled
        else if (s.m_phase == TState::receiving && message.BinaryDataV1Present && message.FileSizeV1Present)
            s.OnChunk(message, step);
        else if (s.m_phase == TState::receiving && message.GenericTextV1Present)
            s.OnEnd(message, step);
        else if (s.m_phase == TState::sending && message.ResultV1Present)
            s.OnReceipt(message, step);
        else
            return;
    }
    for (Msg& reply : step.replies) SendOn(callId, reply);
    if (step.outcome == TStep::completed && !step.target.empty() && !PlaceFile(step.temp, step.target))
        step.outcome = TStep::failed;
    if (!step.temp.empty()) ::unlink(step.temp.c_str());
    Finish(step.outcome, callId, step.shown);
}

// The timer and the receivers follow the outcome; then the callback.
void CP2PFileTransfer::Finish(int32_t outcome, int32_t callId, const TProgress& shown) {
    auto& timers = Tav::CTimerService::GetInstance();
    if (outcome == TStep::progress)
        timers.SetTimer(m_state.get(), &m_state->m_timer, kReplyTimeoutMs, false);
    else if (outcome != TStep::nothing)
        timers.KillTimer(&m_state->m_timer);
    if (outcome == TStep::completed || outcome == TStep::failed)
        CP2PSession::WithSession(callId, [&](CP2PSession& session) { session.RemoveReceivers(this); });
    if (m_callback == nullptr) return;
    if (outcome == TStep::progress) m_callback(m_context, evtProgress, &shown);
    if (outcome == TStep::failed) m_callback(m_context, evtFailed, nullptr);
    if (outcome == TStep::completed) m_callback(m_context, evtCompleted, nullptr);
}
