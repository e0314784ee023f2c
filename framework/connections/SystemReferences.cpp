/*
 * Builds status messages as lists of typed fields sorted by id and hands finished ones on to be
 * reported. The typed Add methods lead to AddField, which copies the value into a field record,
 * and InsertField places that record or refuses a repeated id. Posting goes to the observer if one
 * is set, else to the status poster of the module hooks while status messages are switched on. The
 * observer and its context are shared process-wide behind one mutex; a message has no lock, so it
 * needs a single user at a time.
 */
#include "framework/connections/SystemReferences.h"

#include <cstdarg>
#include <cstring>
#include <mutex>

#include "framework/core/logtrace/LogTrace.h"
#include "framework/core/startup/ModuleHooks.h"
#include "framework/core/startup/Tav.h"
#include "platform/text/Format.h"

namespace {

struct StatusObserver {
    std::mutex lock;
    CStatusMessageInterface::Observer observer = nullptr;
    void* context = nullptr;
};

StatusObserver& GetStatusObserver() {
    static StatusObserver observer;
    return observer;
}

using platform::text::FormatV;

}  // namespace

// ---------------------------------------------------------- status messages

CStatusMessage::CStatusMessage() : m_bDefaultConstructed(true) {
    m_fields.reserve(10);
    Clear();
}

CStatusMessage::CStatusMessage(int32_t statusNumber, int32_t statusType) {
    m_fields.reserve(10);
    Clear();
    m_nStatusNumber = statusNumber;
    m_nStatusType = statusType;
}

CStatusMessage::~CStatusMessage() { Clear(); }

// A message built with a number and type keeps both through a clear and loses its fields, related
// application and error text, so one object can be posted again and again under the same code. A
// default-constructed one falls back to number -1 and stOk.
void CStatusMessage::Clear() {
    if (m_bDefaultConstructed) {
        m_nStatusNumber = -1;
        m_nStatusType = stOk;
    }
    m_lastError.clear();
    m_relatedName.clear();
    m_nRelatedInstance = -1;
    m_nRelatedProcess = 0;
    m_fields.clear();
}

// Keeps m_fields strictly ascending, which lets the scan stop at the first larger id. With ids 3
// and 9 held, 5 goes in front of 9, 12 falls out of the loop and is appended, and 9 is refused
// with the first value kept.
bool CStatusMessage::InsertField(const TFieldTypeStructV1& field) {
    for (auto it = m_fields.begin(); it != m_fields.end(); ++it) {
        if (it->m_dwFieldId == field.m_dwFieldId) return false;
        if (it->m_dwFieldId > field.m_dwFieldId) {
            m_fields.insert(it, field);
            return true;
        }
    }
    m_fields.push_back(field);
    return true;
}

bool CStatusMessage::AddField(uint32_t kind, uint32_t id, const void* data, uint32_t size, uint8_t flag) {
    m_lastError.clear();
    TFieldTypeStructV1 field;
    field.m_dwFieldKind = kind;
    field.m_dwFieldId = id;
    field.m_flag = flag;
    // Kinds 2, 3 and 4 ignore the passed size, so a non-null data pointer must offer 2 or 4
    // readable bytes for them; for the other kinds the caller's size is what gets read.
    field.m_dwSize = kind == 2 ? 2 : (kind == 3 || kind == 4) ? 4 : size;
    const auto* bytes = static_cast<const uint8_t*>(data);
    if (bytes != nullptr)
        field.m_data.assign(bytes, bytes + field.m_dwSize);
    else
        field.m_data.assign(field.m_dwSize, 0);
    return InsertField(field);
}

bool CStatusMessage::AddText(uint32_t id, const char* text, uint8_t flag) {
    std::string value = text ? text : "";
    if (value.size() > kMaxTextLength) value.resize(kMaxTextLength);
    // The size counts the closing NUL that c_str() supplies, since GetText later reads the bytes
    // as a C string. A text cut to 1749 characters is thus stored as 1750 bytes, and a null text
    // as a single NUL.
    return AddField(5, id, value.c_str(), static_cast<uint32_t>(value.size() + 1), flag);
}

bool CStatusMessage::AddTextField(uint32_t id, const char* text) { return AddText(id, text, 0); }

bool CStatusMessage::AddStringField(uint32_t id, const char* text) { return AddText(id, text, 1); }

bool CStatusMessage::AddTextFieldFormat(uint32_t id, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const std::string text = FormatV(format, args);
    va_end(args);
    return AddText(id, text.c_str(), 0);
}

bool CStatusMessage::AddStringFieldFormat(uint32_t id, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const std::string text = FormatV(format, args);
    va_end(args);
    return AddText(id, text.c_str(), 1);
}

bool CStatusMessage::AddUInt16Field(uint32_t id, uint16_t value) { return AddField(2, id, &value, 2, 1); }

bool CStatusMessage::AddInt32Field(uint32_t id, int32_t value) { return AddField(4, id, &value, 4, 1); }

bool CStatusMessage::AddCodeField(uint32_t id, int32_t value) { return AddField(7, id, &value, 4, 1); }

std::string CStatusMessage::GetText(uint32_t id) const {
    for (const auto& field : m_fields)
        if (field.m_dwFieldId == id && field.m_dwFieldKind == 5 && !field.m_data.empty())
            return reinterpret_cast<const char*>(field.m_data.data());
    return {};
}

int64_t CStatusMessage::GetNumber(uint32_t id) const {
    for (const auto& field : m_fields) {
        if (field.m_dwFieldId != id) continue;
        if (field.m_dwFieldKind == 2 && field.m_data.size() == 2) {
            uint16_t value;
            std::memcpy(&value, field.m_data.data(), 2);
            return value;
        }
        if (field.m_data.size() == 4) {
            int32_t value;
            std::memcpy(&value, field.m_data.data(), 4);
            return value;
        }
    }
    return 0;
}

int CStatusMessageInterface::PostStatusMessage(const CStatusMessage& message, const char* relatedName,
                                               int32_t relatedProcess, int32_t relatedInstance, int32_t noMerge,
                                               int32_t log) {
    StatusObserver& state = GetStatusObserver();
    Observer observer;
    void* context;
    {
        // Both are copied under the lock and used after it is released, so an observer may itself
        // post or call SetObserver without deadlocking on this non-recursive mutex. A post already
        // past this point can still call the previous observer after SetObserver has returned.
        std::lock_guard<std::mutex> guard(state.lock);
        observer = state.observer;
        context = state.context;
    }
    if (observer) {
        observer(message, context);
        return 1;
    }
    if (!CTav::GetOptions().m_bStatusMessages) return 1;
    Tav::Ng::Startup::TStatusRecord record;
    record.m_statusType = message.GetStatusType();
    record.m_statusNumber = message.GetStatusNumber();
    record.m_fields = message.GetFields();
    record.m_ownRelatedName = message.GetRelatedName();
    record.m_ownRelatedProcess = message.GetRelatedProcess();
    record.m_ownRelatedInstance = message.GetRelatedInstance();
    record.m_relatedName = relatedName;
    record.m_relatedProcess = relatedProcess;
    record.m_relatedInstance = relatedInstance;
    record.m_noMerge = noMerge;
    record.m_log = log;
    return Tav::Ng::Startup::CModuleHooks::GetInstance().StatusPoster().PostStatusRecord(record);
}

int CStatusMessageInterface::PostStatusMessage(CStatusMessage& message, const char* relatedName, int32_t relatedProcess,
                                               int32_t relatedInstance, int32_t noMerge, int32_t log) {
    // The const reference picks the other overload; passing message itself would call this
    // function again without end.
    const CStatusMessage& posted = message;
    const int result = PostStatusMessage(posted, relatedName, relatedProcess, relatedInstance, noMerge, log);
    if (CTav::GetOptions().m_bStatusMessages) message.Clear();
    return result;
}

CStatusMessageInterface::Observer CStatusMessageInterface::SetObserver(Observer observer, void* context) {
    StatusObserver& state = GetStatusObserver();
    std::lock_guard<std::mutex> guard(state.lock);
    const Observer previous = state.observer;
    state.observer = observer;
    state.context = context;
    return previous;
}
