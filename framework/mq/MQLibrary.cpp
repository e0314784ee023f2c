/*
 * Passes queue operations on to the current broker link, provided the library is marked as loaded.
 * OpenQueue is the one operation that loads on demand; the others return an error until then. The
 * loaded flag and the choice of link sit in one state object behind a mutex, which is released
 * before the link is called, so this mutex does not serialize broker calls.
 */
#include "framework/mq/MQLibrary.h"

#include <mutex>

#include "framework/core/sync/Synchronization.h"
#include "framework/mq/AmqpBackend.h"
#include "platform/text/Case.h"

namespace Tav::Ng::Connections::MQ {

// Undoes what MakeFormatName builds, ignoring case in the fixed parts. "DIRECT=OS:host\Private$\q"
// leaves "host\Private$\q" after the prefix; the backslash is at 4 and the private part is 10
// long, so the address is "host" and the queue starts at 14, "q". An empty address or queue gives
// false, though for an empty queue both outputs have already been written.
bool ParseFormatName(const std::string& formatName, std::string& address, std::string& queue) {
    static const char* const kPrefixes[] = {"DIRECT=TCP:", "DIRECT=OS:"};
    static const std::string kPrivate = "\\Private$\\";
    for (const char* prefix : kPrefixes) {
        const std::string start = prefix;
        if (formatName.size() < start.size() ||
            !platform::text::EqualsNoCase(formatName.substr(0, start.size()), start))
            continue;
        const std::string rest = formatName.substr(start.size());
        // The address holds no backslash; the queue is what follows the
        // private-queue part.
        const size_t slash = rest.find('\\');
        if (slash == std::string::npos || slash == 0) return false;
        if (rest.size() < slash + kPrivate.size() ||
            !platform::text::EqualsNoCase(rest.substr(slash, kPrivate.size()), kPrivate))
            return false;
        address = rest.substr(0, slash);
        queue = rest.substr(slash + kPrivate.size());
        return !queue.empty();
    }
    return false;
}

struct CMQLibrary::CState {
    std::mutex lock;
    bool loaded = false;
    // Not owned; null selects the built-in link below.
    IMQBackend* backend = nullptr;
    CAmqpBackend amqp;
};

CMQLibrary& CMQLibrary::GetInstance() {
    static CMQLibrary instance;
    return instance;
}

CMQLibrary::CMQLibrary() : m_state(std::make_unique<CState>()) {}

bool CMQLibrary::Load() {
    std::lock_guard<std::mutex> guard(m_state->lock);
    m_state->loaded = true;
    return true;
}

// Flips the flag only: handles that are open stay as they are, and CloseQueue no longer reaches
// the link for them.
void CMQLibrary::Unload() {
    std::lock_guard<std::mutex> guard(m_state->lock);
    m_state->loaded = false;
}

bool CMQLibrary::IsLoaded() const {
    std::lock_guard<std::mutex> guard(m_state->lock);
    return m_state->loaded;
}

IMQBackend* CMQLibrary::SetBackend(IMQBackend* backend) {
    std::lock_guard<std::mutex> guard(m_state->lock);
    IMQBackend* previous = m_state->backend;
    m_state->backend = backend;
    return previous;
}

// The returned reference is used after the lock is released, so a link must stay alive until the
// calls running on it have ended, even once SetBackend has replaced it.
IMQBackend& CMQLibrary::Backend() {
    std::lock_guard<std::mutex> guard(m_state->lock);
    return m_state->backend != nullptr ? *m_state->backend : m_state->amqp;
}

HRESULT_MQ CMQLibrary::OpenQueue(const std::string& formatName, uint32_t access, uint32_t shareMode,
                                 QUEUEHANDLE& handle) {
    // Cleared first, so that a failed load leaves the caller with a closed handle.
    handle = 0;
    if (!IsLoaded()) {
        // The framework lock is taken before the state lock inside Load; keep that order. Two
        // threads may both get here, and the second merely sets the flag again.
        Synchronization::CFrameworkLock lock;
        if (!Load()) return MQ_ERROR_SERVICE_NOT_AVAILABLE;
    }
    return Backend().OpenQueue(formatName, access, shareMode, handle);
}

HRESULT_MQ CMQLibrary::CloseQueue(QUEUEHANDLE handle) {
    if (!IsLoaded()) return MQ_ERROR_SERVICE_NOT_AVAILABLE;
    return Backend().CloseQueue(handle);
}

HRESULT_MQ CMQLibrary::BeginTransaction(std::unique_ptr<IMQTransaction>& transaction) {
    // Drops any transaction the caller still held, so a failure cannot leave an old one in its
    // place.
    transaction.reset();
    if (!IsLoaded()) return MQ_ERROR_SERVICE_NOT_AVAILABLE;
    return Backend().BeginTransaction(transaction);
}

HRESULT_MQ CMQLibrary::SendMessage(QUEUEHANDLE handle, const CMQMessage& message, IMQTransaction* transaction) {
    if (!IsLoaded()) return MQ_ERROR_SERVICE_NOT_AVAILABLE;
    return Backend().SendMessage(handle, message, transaction);
}

HRESULT_MQ CMQLibrary::MgmtGetInfo(const std::string& machine, const std::string& objectName,
                                   CMQManagementProperty& property) {
    if (!IsLoaded()) return MQ_ERROR_SERVICE_NOT_AVAILABLE;
    return Backend().MgmtGetInfo(machine, objectName, property);
}

}  // namespace Tav::Ng::Connections::MQ
