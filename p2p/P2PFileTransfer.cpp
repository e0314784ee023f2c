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

// A transfer id that names this side's transfer in every message.
uint32_t NextTransferId() {
    static std::atomic<uint32_t> next{1};
    return next.fetch_add(1);
}

}  // namespace

struct CP2PFileTransfer::TState final : public Tav::ITimerItf {
    enum EPhase { idle, offered, receiving, sending, done };

    CP2PFileTransfer* m_owner = nullptr;
    platform::Mutex m_lock;
    EPhase m_phase GUARDED_BY(m_lock) = idle;
    int32_t m_callId GUARDED_BY(m_lock) = -1;
    uint32_t m_id GUARDED_BY(m_lock) = 0;
    uint64_t m_size GUARDED_BY(m_lock) = 0;
    uint64_t m_sent GUARDED_BY(m_lock) = 0;   // sender: bytes sent
    uint64_t m_acked GUARDED_BY(m_lock) = 0;  // sender: bytes the receiver took
    bool m_endSent GUARDED_BY(m_lock) = false;
    std::string m_name GUARDED_BY(m_lock);
    std::string m_target GUARDED_BY(m_lock);
    std::string m_tempPath GUARDED_BY(m_lock);
    std::string m_digest GUARDED_BY(m_lock);
    std::ifstream m_in GUARDED_BY(m_lock);
    int m_fd GUARDED_BY(m_lock) = -1;
    uint32_t m_timer = 0;

    void OnTimer(void*) override { CP2PFileTransfer::OnTimeout(m_owner); }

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
            m_state->m_name = std::filesystem::path(offer.FilenameV1.Value).filename().string();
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

// One message of this transfer: what follows from it is worked out under the
// lock, the messages it calls for are sent and the callback told after it.
void CP2PFileTransfer::Handle(const Msg& message) {
    enum EOutcome { nothing, progress, failed, completed };
    EOutcome outcome = nothing;
    TProgress shown;
    std::vector<Msg> replies;
    int32_t callId = -1;
    std::string target, temp;
    {
        TState& s = *m_state;
        platform::MutexLock guard(s.m_lock);
        if (message.FileIdV2.FileId != s.m_id) return;
        callId = s.m_callId;
        if (message.EndCauseV1Present &&
            (s.m_phase == TState::receiving || s.m_phase == TState::sending || s.m_phase == TState::offered)) {
            // The other side cancelled.
            s.ReleaseFiles();
            s.m_phase = TState::done;
            outcome = failed;
        } else if (s.m_phase == TState::receiving && message.BinaryDataV1Present && message.FileSizeV1Present) {
            const auto& bytes = message.BinaryDataV1.Data;
            const uint64_t offset = message.FileSizeV1.Value;
            const bool fits = offset + bytes.size() <= s.m_size;
            if (!fits || ::pwrite(s.m_fd, bytes.data(), bytes.size(), static_cast<off_t>(offset)) !=
                             static_cast<ssize_t>(bytes.size())) {
                s.ReleaseFiles();
                s.m_phase = TState::done;
                outcome = failed;
                Msg cancel = TransferMessage(s.m_id);
                cancel.EndCauseV1Present = true;
                cancel.EndCauseV1.Cause = kCauseCancelled;
                replies.push_back(cancel);
            } else {
                s.m_acked = std::max<uint64_t>(s.m_acked, offset + bytes.size());
                Msg receipt = TransferMessage(s.m_id);
                receipt.ResultV1Present = true;
                receipt.ResultV1.ResultCode = kTransferAccepted;
                receipt.FileSizeV1Present = true;
                receipt.FileSizeV1.Value = static_cast<uint32_t>(s.m_acked);
                replies.push_back(receipt);
                shown = {s.m_acked, s.m_size};
                outcome = progress;
            }
        } else if (s.m_phase == TState::receiving && message.GenericTextV1Present) {
            // The end: the whole file with the sender's checksum.
            ::close(s.m_fd);
            s.m_fd = -1;
            std::error_code error;
            const bool whole = std::filesystem::file_size(s.m_tempPath, error) == s.m_size && !error &&
                               FileDigest(s.m_tempPath) == message.GenericTextV1;
            target = s.m_target;
            temp = s.m_tempPath;
            s.m_tempPath.clear();
            s.m_phase = TState::done;
            outcome = whole ? completed : failed;
            Msg answer = TransferMessage(s.m_id);
            if (whole) {
                answer.ResultV1Present = true;
                answer.ResultV1.ResultCode = kTransferAccepted;
                answer.FileSizeV1Present = true;
                answer.FileSizeV1.Value = static_cast<uint32_t>(s.m_size);
                answer.GenericTextV1Present = true;
                answer.GenericTextV1 = message.GenericTextV1;
            } else {
                answer.EndCauseV1Present = true;
                answer.EndCauseV1.Cause = kCauseCancelled;
            }
            replies.push_back(answer);
        } else if (s.m_phase == TState::sending && message.ResultV1Present) {
            if (message.ResultV1.ResultCode != kTransferAccepted || !message.FileSizeV1Present) {
                s.ReleaseFiles();
                s.m_phase = TState::done;
                outcome = failed;  // refused
            } else if (message.GenericTextV1Present) {
                // The receiver has the whole file with our checksum.
                s.ReleaseFiles();
                s.m_phase = TState::done;
                outcome =
                    message.GenericTextV1 == s.m_digest && message.FileSizeV1.Value == s.m_size ? completed : failed;
            } else {
                s.m_acked = std::max<uint64_t>(s.m_acked, message.FileSizeV1.Value);
                // Fill the window, then the end once everything was taken.
                while (s.m_sent < s.m_size && s.m_sent < s.m_acked + uint64_t(kWindow) * kChunkBytes) {
                    const uint64_t length = std::min<uint64_t>(kChunkBytes, s.m_size - s.m_sent);
                    std::vector<uint8_t> bytes(length);
                    s.m_in.seekg(static_cast<std::streamoff>(s.m_sent));
                    if (!s.m_in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(length))) {
                        s.ReleaseFiles();
                        s.m_phase = TState::done;
                        outcome = failed;
                        Msg cancel = TransferMessage(s.m_id);
                        cancel.EndCauseV1Present = true;
                        cancel.EndCauseV1.Cause = kCauseCancelled;
                        replies.assign(1, cancel);
                        break;
                    }
                    Msg chunk = TransferMessage(s.m_id);
                    chunk.FileSizeV1Present = true;
                    chunk.FileSizeV1.Value = static_cast<uint32_t>(s.m_sent);
                    chunk.BinaryDataV1Present = true;
                    chunk.BinaryDataV1.Set(bytes.data(), static_cast<uint16_t>(length));
                    replies.push_back(std::move(chunk));
                    s.m_sent += length;
                }
                if (outcome != failed) {
                    if (s.m_acked >= s.m_size && !s.m_endSent) {
                        s.m_endSent = true;
                        Msg end = TransferMessage(s.m_id);
                        end.GenericTextV1Present = true;
                        end.GenericTextV1 = s.m_digest;
                        replies.push_back(std::move(end));
                    }
                    shown = {s.m_acked, s.m_size};
                    outcome = progress;
                }
            }
        } else {
            return;
        }
    }
    for (Msg& reply : replies) SendOn(callId, reply);
    if (outcome == completed && !target.empty()) {
        // The file goes to its place whole, through the one per-user file writer.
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
        if (!placed) outcome = failed;
    }
    if (!temp.empty()) ::unlink(temp.c_str());
    auto& timers = Tav::CTimerService::GetInstance();
    if (outcome == progress)
        timers.SetTimer(m_state.get(), &m_state->m_timer, kReplyTimeoutMs, false);
    else if (outcome != nothing)
        timers.KillTimer(&m_state->m_timer);
    if (outcome == completed || outcome == failed)
        CP2PSession::WithSession(callId, [&](CP2PSession& session) { session.RemoveReceivers(this); });
    if (m_callback == nullptr) return;
    if (outcome == progress) m_callback(m_context, evtProgress, &shown);
    if (outcome == failed) m_callback(m_context, evtFailed, nullptr);
    if (outcome == completed) m_callback(m_context, evtCompleted, nullptr);
}
