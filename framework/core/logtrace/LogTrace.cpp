/*
 * Turns printf-style calls into time-stamped log and trace lines and hands them to the shared
 * storage. Calls enter through the facade; a log line is written to the log and then passed on to
 * the trace, and the trace also records text in memory through MemTrace. Activity traces go
 * through a filter fed by configuration entries, read once at start and then kept current by
 * change callbacks. File names must be built, normally by the facade's Start, before the storage
 * path accepts a line. The emergency trace shares none of this: it formats, opens, appends and
 * closes by itself for each line.
 */
#include "framework/core/logtrace/LogTrace.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <ctime>

#include "framework/core/logtrace/MemTrace.h"
#include "framework/core/logtrace/TraceIndent.h"
#include "framework/core/storage/ApplicationIdentity.h"
#include "framework/core/storage/Files.h"
#include "framework/core/storage/WallClock.h"
#include "framework/core/sync/Synchronization.h"
#include "platform/thread/Thread.h"
#include "platform/time/Clock.h"

namespace Tav::Ng::LogTrace {

namespace {

uint32_t ThisThreadId() {
    // Cached per thread, so the platform is asked once for each thread and not for each line.
    thread_local const uint32_t id = platform::CurrentThreadId();
    return id;
}

}  // namespace

// Formats into a buffer that the caller can keep for reuse, and returns the length without the
// terminating zero. Each attempt reads a copy of the arguments, so the caller's list stays unread.
// A growBy of 0 doubles the size, otherwise it grows in fixed steps.
size_t FormatInto(std::vector<char>& buffer, const char* format, va_list args, size_t growBy) {
    if (buffer.empty()) buffer.resize(growBy != 0 ? growBy : 1024);
    for (;;) {
        va_list copy;
        va_copy(copy, args);
        const int n = std::vsnprintf(buffer.data(), buffer.size(), format, copy);
        va_end(copy);
        if (n >= 0 && static_cast<size_t>(n) < buffer.size()) return static_cast<size_t>(n);
        if (n < 0) {
            // A conversion that failed (typically a wide string that the
            // character set cannot express): say so, with the format.
            const std::string text = std::string(kUnicodeFormatError) + format;
            if (buffer.size() < text.size() + 1) buffer.resize(text.size() + 1);
            std::memcpy(buffer.data(), text.c_str(), text.size() + 1);
            return text.size();
        }
        // n leaves out the terminating zero, so a size equal to n is still too small. With 1024
        // bytes and n = 3000, doubling gives 2048 and then 4096; with growBy 512 it ends at 3072.
        size_t size = buffer.size();
        while (size <= static_cast<size_t>(n)) size = growBy != 0 ? size + growBy : size * 2;
        buffer.assign(size, '\0');
    }
}

// -------------------------------------------------------------- CLogTraceBase

CLogTraceBase::CLogTraceBase(Storage::IStorageInterface::EStorageType kind)
    : m_kind(kind),
      m_storage(&Storage::CStorage::GetInstance()),
      m_indent(&CTraceIndent::GetInstance()),
      m_owner(this),
      m_fileName(std::make_shared<const std::string>("Unknown")) {}

void CLogTraceBase::SetEnabled(bool enable, bool apply) {
    m_enabled.store(enable);
    if (apply && m_storage != nullptr) m_storage->SetLocalEnabled(m_kind, true);
}

void CLogTraceBase::BuildFileName() {
    const Storage::CApplicationIdentity identity = Storage::GetApplicationIdentity();
    char number[16];
    std::snprintf(number, sizeof number, "[%d]", identity.instanceNumber);
    // Name, instance number in brackets, then the extension of the storage type: identity "App"
    // with instance 2 starts as "App[2]". It is built before the lock is taken, so readers wait
    // only for the pointer swap.
    auto name = std::make_shared<const std::string>(identity.name + number + Storage::GetStorageTypeExtension(m_kind));
    {
        platform::WriteLock guard(m_fileNameLock);
        m_fileName = std::move(name);
    }
    // Set after the name is in place, so a writer that sees the flag finds the built name and not
    // the "Unknown" placeholder.
    m_fileNameBuilt.store(true);
}

// Only the flag is reset: Write drops lines from now on, while GetFileName and GetFilePath still
// report the last name.
void CLogTraceBase::ClearFileName() { m_fileNameBuilt.store(false); }

// Hands out a shared pointer, so a caller's name stays alive and unchanged when BuildFileName
// replaces it meanwhile.
std::shared_ptr<const std::string> CLogTraceBase::FileName() const {
    platform::ReadLock guard(m_fileNameLock);
    return m_fileName;
}

std::string CLogTraceBase::GetFileName() const { return *FileName(); }

std::string CLogTraceBase::GetFilePath() const {
    Synchronization::CFrameworkLock lock;
    std::string directory = m_storage != nullptr ? m_storage->GetDirectory(m_kind) : std::string();
    // Without a storage or a configured directory the path falls back to the user state directory.
    if (directory.empty()) directory = Storage::GetUserStateDirectory();
    return Storage::JoinPath(directory, *FileName());
}

// Builds the text in front of a line. The trace gets time, thread id and indent, other kinds only
// the time. If the time cannot be converted, question marks stand in for it, and a trace line then
// carries the indent but no thread id.
std::string CLogTraceBase::FormatLine() const {
    // "YYYY-MM-DD hh:mm:ss " of the current second, converted once a second
    // per thread; empty when the time cannot be converted.
    struct CSecond {
        int64_t seconds = 0;
        bool valid = false;
        std::string text;
    };
    thread_local CSecond second;
    const int64_t now = Storage::GetWallClockSeconds();
    // Compares for inequality, so a clock that was set back also leads to a new conversion. A
    // failed conversion is cached as empty text for that second too.
    if (!second.valid || second.seconds != now) {
        std::tm tm{};
        char text[64] = "";
        if (platform::LocalTime(now, tm))
            std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d ", tm.tm_year + 1900, tm.tm_mon + 1,
                          tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
        second.seconds = now;
        second.valid = true;
        second.text = text;
    }
    // The backslashes keep the compiler from reading trigraphs: two question marks followed by a
    // minus sign could otherwise become a tilde.
    static const std::string kUnknownTime = "?\?\?\?-?\?-?\? ?\?:?\?:?\? ";
    if (m_kind != Storage::IStorageInterface::eTrace) return second.text.empty() ? kUnknownTime : second.text;
    if (second.text.empty()) return kUnknownTime + m_indent->GetIndentText();
    char thread[24];
    // Pads the id with zeros to at least six digits: 123 becomes "[000123] ". Even a ten-digit id
    // takes 13 characters, within the 16 reserved below.
    std::snprintf(thread, sizeof thread, "[%.6u] ", ThisThreadId());
    std::string prefix;
    prefix.reserve(second.text.size() + 16 + m_indent->GetIndentLength());
    prefix += second.text;
    prefix += thread;
    prefix.append(m_indent->GetIndentLength(), ' ');
    return prefix;
}

// Formats one line into a storage buffer and passes it on. The line is silently dropped while no
// file name is built, or without a storage or format. The argument list is only read through
// copies, which CLog::Write relies on when it uses the same list again for the trace.
void CLogTraceBase::Write(const char* format, va_list args) {
    if (!m_fileNameBuilt.load() || m_storage == nullptr || format == nullptr) return;
    const std::shared_ptr<const std::string> fileName = FileName();

    uint32_t size = Storage::CLineBuffer::kInlineSize;
    // The format's length is a first guess at the output's length and saves retries for long
    // formats. If it is too small, the loop below enlarges the buffer.
    const size_t formatLength = std::strlen(format);
    while (formatLength > size) size *= 2;
    Storage::CLineBuffer* buffer = m_storage->AllocBuffer(size);
    // The time stamp is taken before the text is formatted.
    const std::string prefix = FormatLine();
    for (;;) {
        // Every attempt formats its own copy of the arguments.
        va_list copy;
        va_copy(copy, args);
        const int n = std::vsnprintf(buffer->Data(), buffer->Size(), format, copy);
        va_end(copy);
        if (n >= 0 && static_cast<uint32_t>(n) < buffer->Size()) break;
        if (n < 0) {
            // Formatting failed, so the line becomes the error text followed by the raw format.
            // The buffer is enlarged first when that text and its terminating zero do not fit.
            const std::string text = std::string(kUnicodeFormatError) + format;
            while (text.size() + 1 > size) size *= 2;
            if (size != buffer->Size()) buffer->Resize(size);
            std::memcpy(buffer->Data(), text.c_str(), text.size() + 1);
            break;
        }
        while (size <= static_cast<uint32_t>(n)) size *= 2;
        buffer->Resize(size);
    }
    // Measured from the buffer because n is negative after a failed conversion. The length passed
    // to the storage includes the terminating zero.
    const uint32_t length = static_cast<uint32_t>(std::strlen(buffer->Data())) + 1;
    m_storage->Write(m_kind, *fileName, prefix, buffer, length);
}

// ----------------------------------------------------------------------- CLog

CLog& CLog::GetInstance() {
    static CLog instance;
    return instance;
}

// Fetching the trace here completes its construction before that of the log, so at exit the log is
// destroyed first and its pointer stays valid for its whole life.
CLog::CLog() : CLogTraceBase(Storage::IStorageInterface::eLog), m_trace(&CTrace::GetInstance()) {}

void CLog::Write(const char* format, va_list args) {
    if (!IsEnabled()) return;
    CLogTraceBase::Write(format, args);
    // Calls the trace directly, without asking whether it is enabled, so log lines reach MemTrace
    // even when the trace file is switched off.
    m_trace->Trace(format, args);
}

// --------------------------------------------------------------------- CTrace

CTrace& CTrace::GetInstance() {
    static CTrace instance;
    return instance;
}

CTrace::CTrace()
    : CLogTraceBase(Storage::IStorageInterface::eTrace), m_activities(std::make_unique<CPrivate::CActivities>()) {}

bool CTrace::IsEnabled() const { return CLogTraceBase::IsEnabled() && !IsSuspended(); }

// Suspension drops the text entirely, while a disabled trace still records it in memory. The same
// argument list is used twice here, so MemTrace::Add must leave it unread.
void CTrace::Trace(const char* format, va_list args) {
    if (IsSuspended()) return;
    MemTrace::Add(format, args);
    if (!IsEnabled()) return;
    // Relaxed order is enough because no other data is published through the counter. It counts
    // lines handed to Write, including those dropped there for lack of a file name.
    m_lineCount.fetch_add(1, std::memory_order_relaxed);
    CLogTraceBase::Write(format, args);
}

// A null trace selects the shared instance.
void CTrace::TraceActivity(CTrace* trace, int32_t applicationPart, int32_t activity, const char* format, ...) {
    va_list args;
    va_start(args, format);
    (trace != nullptr ? trace : &GetInstance())->TraceActivityV(applicationPart, activity, format, args);
    va_end(args);
}

// Unlike Trace, this sends the text to one place: the file when the activity is active, otherwise
// memory. A suspended trace gets neither.
void CTrace::TraceActivityV(int32_t applicationPart, int32_t activity, const char* format, va_list args) {
    if (IsSuspended()) return;
    if (IsEnabled() && m_activities->IsActive(applicationPart, activity)) {
        m_lineCount.fetch_add(1, std::memory_order_relaxed);
        CLogTraceBase::Write(format, args);
        return;
    }
    MemTrace::Add(format, args);
}

bool CTrace::IsActivityActive(int32_t applicationPart, int32_t activity) const {
    return IsEnabled() && m_activities->IsActive(applicationPart, activity);
}

void CTrace::StartActivities() {
    // The exchange lets one caller through, so repeated or concurrent calls do not read and
    // register the configuration twice.
    if (m_activitiesStarted.exchange(true)) return;
    m_activities->Start();
}

void CTrace::Stop() {
    // A later start (the framework started again in this process) follows
    // the activities' configuration again.
    m_activitiesStarted = false;
    m_activities->Stop();
    ClearFileName();
}

// ----------------------------------------------------------------- activities

namespace {

// Returns false and leaves the outputs unset unless all three values are present, so callers must
// test the result before using them. Only an enable value of exactly 1 means on; 2 counts as off.
bool ActivityEntry(const Storage::CConfigEntry& entry, int32_t& part, int32_t& activity, bool& enable) {
    if (!entry.Has("applicationpart") || !entry.Has("activity") || !entry.Has("enable")) return false;
    part = entry.GetInteger("applicationpart", 0);
    activity = entry.GetInteger("activity", 0);
    enable = entry.GetInteger("enable", 0) == 1;
    return true;
}

bool ApplicationPartEntry(const Storage::CConfigEntry& entry, int32_t& part, bool& enable) {
    if (!entry.Has("applicationpart") || !entry.Has("enable")) return false;
    part = entry.GetInteger("applicationpart", 0);
    enable = entry.GetInteger("enable", 0) == 1;
    return true;
}

// Gives the key for trace messages: key "A" and entry "B" yield "A\B", and an unnamed entry yields
// the key alone.
std::string SubKey(const std::string& key, const Storage::CConfigEntry& entry) {
    return entry.name.empty() ? key : key + "\\" + entry.name;
}

}  // namespace

using CActivities = CTrace::CPrivate::CActivities;

void CActivities::CActivity::Read(const Storage::CConfigEntry& entry) {
    int32_t part, activity;
    bool enable;
    // Only enabled entries are stored, so a pair missing from the set means the activity is not
    // switched on by itself.
    if (!ActivityEntry(entry, part, activity, enable) || !enable) return;
    platform::WriteLock lock(m_lock);
    m_active.insert({part, activity});
}

bool CActivities::CActivity::Contains(int32_t applicationPart, int32_t activity) const {
    platform::ReadLock lock(m_lock);
    return m_active.count({applicationPart, activity}) != 0;
}

void CActivities::CActivity::OnEntryChanged(const std::string& key, const Storage::CConfigEntry* oldEntry,
                                            const Storage::CConfigEntry& newEntry) {
    CLogTraceFacade::GetInstance().TraceFormat(
        "CTrace::CPrivate::CActivities::CActivity::IPushServiceSetChange - [CHANGE] Key=%s",
        SubKey(key, newEntry).c_str());
    int32_t part, activity;
    bool enable;
    // One write lock covers both steps, so a reader never sees the pair missing between them.
    // Erasing must come first: if old and new entry both enable (2, 7), the reverse order would
    // remove the pair just inserted.
    platform::WriteLock lock(m_lock);
    if (oldEntry != nullptr && ActivityEntry(*oldEntry, part, activity, enable)) m_active.erase({part, activity});
    if (ActivityEntry(newEntry, part, activity, enable) && enable) m_active.insert({part, activity});
}

void CActivities::CActivity::OnEntryDeleted(const std::string& key, const Storage::CConfigEntry& entry) {
    CLogTraceFacade::GetInstance().TraceFormat(
        "CTrace::CPrivate::CActivities::CActivity::IPushServiceSetDelete - [DELETE] Key=%s",
        SubKey(key, entry).c_str());
    int32_t part, activity;
    bool enable;
    if (!ActivityEntry(entry, part, activity, enable)) return;
    platform::WriteLock lock(m_lock);
    m_active.erase({part, activity});
}

void CActivities::CApplicationPart::Set(int32_t applicationPart, bool on) {
    // Parts 1 to 4 map to indexes 0 to 3. Other numbers from the configuration are ignored, and
    // IsOn reports them as off.
    if (applicationPart < 1 || applicationPart > 4) return;
    m_parts[applicationPart - 1].store(on);
}

bool CActivities::CApplicationPart::IsOn(int32_t applicationPart) const {
    return applicationPart >= 1 && applicationPart <= 4 && m_parts[applicationPart - 1].load();
}

void CActivities::CApplicationPart::Read(const Storage::CConfigEntry& entry) {
    int32_t part;
    bool enable;
    if (ApplicationPartEntry(entry, part, enable)) Set(part, enable);
}

void CActivities::CApplicationPart::OnEntryChanged(const std::string& key, const Storage::CConfigEntry* oldEntry,
                                                   const Storage::CConfigEntry& newEntry) {
    CLogTraceFacade::GetInstance().TraceFormat(
        "CTrace::CPrivate::CActivities::CApplicationPart::IPushServiceSetChange - [CHANGE] Key=%s",
        SubKey(key, newEntry).c_str());
    int32_t part;
    bool enable;
    // An entry that now names another part no longer holds its old part
    // back: that part is on again, as if its entry had been deleted.
    if (oldEntry != nullptr && ApplicationPartEntry(*oldEntry, part, enable)) Set(part, true);
    // Must follow the reset above. If part 2 stays the same and enable changes to 0, it is first
    // set on and then off here; the other order would leave it on.
    if (ApplicationPartEntry(newEntry, part, enable)) Set(part, enable);
}

void CActivities::CApplicationPart::OnEntryDeleted(const std::string& key, const Storage::CConfigEntry& entry) {
    CLogTraceFacade::GetInstance().TraceFormat(
        "CTrace::CPrivate::CActivities::CApplicationPart::IPushServiceSetDelete - [DELETE] Key=%s",
        SubKey(key, entry).c_str());
    int32_t part;
    bool enable;
    // Without an entry a part is on, whatever the deleted entry said.
    if (ApplicationPartEntry(entry, part, enable)) Set(part, true);
}

// The configuration was given the addresses of two members, so they have to be unregistered before
// they are destroyed. Stop can therefore run a second time, or without a Start before it.
CActivities::~CActivities() { Stop(); }

void CActivities::Start() {
    Storage::CConfigurationAccess& configuration = Storage::CConfigurationAccess::GetInstance();
    std::vector<Storage::CConfigEntry> entries;
    if (configuration.GetEntries(kActivityKey, entries))
        for (const Storage::CConfigEntry& entry : entries) m_activity.Read(entry);
    configuration.RegisterSet(kActivityKey, &m_activity);
    if (configuration.GetEntries(kApplicationPartKey, entries))
        for (const Storage::CConfigEntry& entry : entries) m_applicationPart.Read(entry);
    configuration.RegisterSet(kApplicationPartKey, &m_applicationPart);
}

void CActivities::Stop() {
    Storage::CConfigurationAccess& configuration = Storage::CConfigurationAccess::GetInstance();
    configuration.Unregister(&m_activity);
    configuration.Unregister(&m_applicationPart);
}

// A part that is on activates all its activities; the single pairs matter only when it is off.
// With part 2 off and (2, 7) stored, activity 7 is active and 8 is not. A part outside 1 to 4
// depends on its pairs alone.
bool CActivities::IsActive(int32_t applicationPart, int32_t activity) const {
    if (m_applicationPart.IsOn(applicationPart)) return true;
    return m_activity.Contains(applicationPart, activity);
}

// ------------------------------------------------------------ CLogTraceFacade

CLogTraceFacade& CLogTraceFacade::GetInstance() {
    static CLogTraceFacade instance;
    return instance;
}

CLogTraceFacade::CLogTraceFacade()
    : m_log(&CLog::GetInstance()), m_trace(&CTrace::GetInstance()), m_indent(&CTraceIndent::GetInstance()) {}

// Opens the way for writing by building both file names. Activities are started separately,
// through StartActivities.
void CLogTraceFacade::Start() {
    m_trace->BuildFileName();
    m_log->BuildFileName();
    m_indent->Reset();
}

void CLogTraceFacade::StartActivities() { m_trace->StartActivities(); }

// Stops the trace and its activities only; the log keeps its file name and goes on accepting
// lines.
void CLogTraceFacade::Stop() { m_trace->Stop(); }

// The text is passed as an argument and not as the format, so percent signs in it are printed as
// they are.
void CLogTraceFacade::Log(const std::string& text) { LogFormat("%s", text.c_str()); }

void CLogTraceFacade::LogFormat(const char* format, ...) {
    va_list args;
    va_start(args, format);
    LogFormatV(format, args);
    va_end(args);
}

void CLogTraceFacade::LogFormatV(const char* format, va_list args) {
    if (m_log->IsEnabled()) m_log->Write(format, args);
}

void CLogTraceFacade::Trace(const std::string& text) { TraceFormat("%s", text.c_str()); }

void CLogTraceFacade::TraceFormat(const char* format, ...) {
    va_list args;
    va_start(args, format);
    TraceFormatV(format, args);
    va_end(args);
}

void CLogTraceFacade::TraceFormatV(const char* format, va_list args) {
    // The check comes before Trace, so text sent through the facade reaches MemTrace only while
    // tracing is enabled, unlike a direct call to CTrace::Trace.
    if (m_trace->IsEnabled()) m_trace->Trace(format, args);
}

// ------------------------------------------------------------ CEmergencyTrace

CEmergencyTrace& CEmergencyTrace::GetInstance() {
    static CEmergencyTrace instance;
    return instance;
}

// Worked out afresh from the identity on each call, so it does not depend on BuildFileName having
// run.
std::string CEmergencyTrace::GetFilePath() const {
    const Storage::CApplicationIdentity identity = Storage::GetApplicationIdentity();
    char number[16];
    std::snprintf(number, sizeof number, "[%d].trc", identity.instanceNumber);
    return Storage::JoinPath(Storage::GetUserStateDirectory(), identity.name + number);
}

// Needs neither Start nor an enabled trace. The file is opened and closed for each line, so no
// descriptor stays open between calls.
void CEmergencyTrace::Write(const char* format, ...) {
    if (format == nullptr) return;
    // Protects the reused buffer and keeps lines from different threads of this process from
    // mixing.
    platform::MutexLock guard(m_lock);
    va_list args;
    va_start(args, format);
    const size_t length = FormatInto(m_buffer, format, args);
    va_end(args);
    const std::string line = Storage::FormatLocalTime("%Y-%m-%d %H:%M:%S", Storage::GetWallClockSeconds()) + " " +
                             std::string(m_buffer.data(), length) + "\n";
    const std::string path = GetFilePath();
    // The directory has to exist before the file can be opened for appending. If opening still
    // fails, the line is dropped without a report.
    Storage::CreateDirectory(Storage::GetUserStateDirectory());
    const int fd = Storage::OpenForAppend(path);
    if (fd < 0) return;
    Storage::WriteAll(fd, line.data(), line.size());
    ::close(fd);
}

}  // namespace Tav::Ng::LogTrace
