#include "chat/HistoryStore.h"

#include <sys/stat.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <sstream>

#include "calls/CallHistoryFile.h"
#include "framework/core/logtrace/LogTrace.h"
#include "framework/core/sync/Synchronization.h"
#include "platform/files/SafeName.h"
#include "platform/text/Case.h"

using Tav::Ng::Synchronization::CFrameworkLock;

namespace {

constexpr const char* kHistorySeparator = "----------";
constexpr const char* kFilePrefix = "History_";

bool StartsWithNoCase(const std::string& text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           platform::text::EqualsNoCase(std::string_view(text).substr(0, prefix.size()), prefix);
}

std::string ReplaceEvery(std::string text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

bool IsPlainFile(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Whether `path` names a recording (".wav") inside `folder` (after resolving both).
bool IsInside(const std::string& path, const std::string& folder) {
    if (path.empty() || folder.empty()) return false;
    std::error_code error;
    const auto file = std::filesystem::weakly_canonical(path, error);
    if (error) return false;
    std::string extension = file.extension().string();
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (extension != ".wav") return false;
    const auto base = std::filesystem::weakly_canonical(folder, error);
    if (error) return false;
    const auto relative = file.lexically_relative(base);
    return !relative.empty() && *relative.begin() != ".." && relative != ".";
}

}  // namespace

// --- queued messages -------------------------------------------------------------------

bool CMessageRecord::Read(calls::CHistoryTextFile& file) {
    std::string line;
    while (file.ReadString(line) && line != kHistorySeparator) {
        const auto rest = [&line](std::string_view key) { return line.substr(key.size()); };
        if (StartsWithNoCase(line, "TIME=")) {
            int v[6] = {};
            if (std::sscanf(rest("TIME=").c_str(), "%d-%d-%d %d:%d:%d", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]) ==
                6) {
                std::tm tm{};
                tm.tm_year = (v[0] < 1980 ? 1980 : v[0]) - 1900;
                tm.tm_mon = v[1] - 1;
                tm.tm_mday = v[2];
                tm.tm_hour = v[3];
                tm.tm_min = v[4];
                tm.tm_sec = v[5];
                tm.tm_isdst = -1;
                const std::time_t time = std::mktime(&tm);
                m_time = time == static_cast<std::time_t>(-1) ? 0 : static_cast<int64_t>(time);
            }
        } else if (StartsWithNoCase(line, "MESSAGE=")) {
            m_message = ReplaceEvery(rest("MESSAGE="), "<BR>", "\n");
        } else if (StartsWithNoCase(line, "READ=")) {
            m_read = platform::text::EqualsNoCase(rest("READ="), "YES");
        } else if (StartsWithNoCase(line, "SENDER=")) {
            m_sender = rest("SENDER=");
        }
    }
    return true;
}

bool CMessageRecord::Write(calls::CHistoryTextFile& file) const {
    const auto seconds = static_cast<std::time_t>(m_time);
    std::tm tm{};
    localtime_r(&seconds, &tm);
    char time[64];
    std::snprintf(time, sizeof time, "TIME=%d-%d-%d %d:%d:%d\n", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                  tm.tm_hour, tm.tm_min, tm.tm_sec);
    const auto oneLine = [](std::string text) {
        return ReplaceEvery(ReplaceEvery(ReplaceEvery(std::move(text), "\r\n", "<BR>"), "\n", "<BR>"), "\r", "<BR>");
    };
    return file.WriteString(time) && file.WriteString("SENDER=" + oneLine(m_sender) + "\n") &&
           file.WriteString("MESSAGE=" + oneLine(m_message) + "\n") &&
           file.WriteString(std::string("READ=") + (m_read ? "YES" : "NO") + "\n") &&
           file.WriteString(std::string(kHistorySeparator) + "\n");
}

// --- voicemail list ----------------------------------------------------------------------

void CVoicemailList::Insert(int32_t entryId, uint32_t time, const std::string& path) {
    const CFrameworkLock lock;
    size_t at = 0;
    while (at < m_times.size() && m_times[at] >= time) ++at;
    m_entryIds.insert(m_entryIds.begin() + static_cast<ptrdiff_t>(at), entryId);
    m_times.insert(m_times.begin() + static_cast<ptrdiff_t>(at), time);
    m_paths.insert(m_paths.begin() + static_cast<ptrdiff_t>(at), path);
}

bool CVoicemailList::MoveNext() {
    const CFrameworkLock lock;
    ++m_position;
    if (m_position >= 0 && m_position < GetCount()) return true;
    m_position = -1;
    return false;
}

bool CVoicemailList::MovePrevious() {
    const CFrameworkLock lock;
    if (m_position == -1) m_position = GetCount();
    --m_position;
    if (m_position >= 0 && m_position < GetCount()) return true;
    m_position = -1;
    return false;
}

// --- the store ---------------------------------------------------------------------------

CHistoryStore::CHistoryStore(IHistoryServices& services) : m_services(services) {}

CHistoryStore::~CHistoryStore() { Clear(false); }

CHistoryStore::THistoryEntry* CHistoryStore::Find(int32_t id) {
    const auto found = m_table.find(id);
    return found == m_table.end() ? nullptr : &found->second;
}

int32_t CHistoryStore::Add(THistoryEntry entry) {
    const int32_t id = m_nextId++;
    m_table.emplace(id, std::move(entry));
    return id;
}

void CHistoryStore::Reload() {
    const CFrameworkLock lock;
    Clear(false);
    auto& log = Tav::Ng::LogTrace::CLogTraceFacade::GetInstance();
    if (!m_services.IsLoggedOn()) {
        log.Log("History - not read: not logged on");
        return;
    }
    m_userName = m_services.GetUserName();
    std::string path;
    if (!GetFilePath(m_userName, path)) {
        log.LogFormat("History - not read: no file for the user \"%s\"", m_userName.c_str());
        return;
    }
    Load(path);
    log.LogFormat("History - %zu entries read", m_table.size());
}

bool CHistoryStore::GetFilePath(const std::string& userName, std::string& path) {
    const CFrameworkLock lock;
    if (userName.empty()) return false;
    std::string folder;
    if (!m_services.GetAppDataFolder(folder) || folder.empty()) return false;
    std::string name = userName;
    for (char& c : name)
        if (c == '*') c = '@';
    name = platform::files::SafeFileName(name);
    path = folder + "/" + kFilePrefix + name + ".dat";
    // A file of the older name moves to the new one; one that is itself a
    // history file of the new form (another user's) never does.
    const std::string old = folder + "/" + name + ".dat";
    if (name.rfind(kFilePrefix, 0) != 0 && IsPlainFile(old)) {
        std::error_code error;
        std::filesystem::remove(path, error);
        std::filesystem::rename(old, path, error);
    }
    return true;
}

int32_t CHistoryStore::ReadFileVersion(calls::CHistoryTextFile& file, const std::string& path) {
    int32_t version = 1;
    std::string line;
    while (file.ReadString(line)) {
        if (!StartsWithNoCase(line, "FILEVERSION=")) continue;
        version = static_cast<int32_t>(std::strtol(line.c_str() + 12, nullptr, 10));
        break;
    }
    // Back to the start.
    file.Close();
    file.Open(path, calls::CHistoryTextFile::modeRead);
    return version;
}

void CHistoryStore::Load(const std::string& path) {
    const CFrameworkLock lock;
    calls::CHistoryTextFile file;
    if (!file.Open(path, calls::CHistoryTextFile::modeRead)) return;
    const int32_t version = ReadFileVersion(file, path);
    if (version == 1) {
        LoadVersion1(file);
        file.Close();
        Save();
    } else if (version == 2) {
        LoadVersion2(file);
    } else {
        // Written by a newer program: kept aside so that the next save
        // cannot replace what this one cannot read.
        file.Close();
        std::error_code error;
        std::filesystem::rename(path, path + ".version" + std::to_string(version), error);
    }
}

void CHistoryStore::LoadVersion1(calls::CHistoryTextFile& file) {
    for (;;) {
        auto call = std::make_unique<calls::CCallHistoryRecord>();
        if (!call->ReadHistoryRecord(file)) return;
        THistoryEntry entry;
        entry.m_kind = hekCall;
        entry.m_time = call->m_tStartTime;
        entry.m_call = std::move(call);
        Add(std::move(entry));
    }
}

void CHistoryStore::LoadVersion2(calls::CHistoryTextFile& file) {
    std::string line;
    while (file.ReadString(line)) {
        if (!StartsWithNoCase(line, "TYPE=")) continue;
        const std::string type = line.substr(5);
        THistoryEntry entry;
        bool read = false;
        if (platform::text::EqualsNoCase(type, "CALL")) {
            entry.m_kind = hekCall;
            entry.m_call = std::make_unique<calls::CCallHistoryRecord>();
            read = entry.m_call->ReadHistoryRecord(file);
            entry.m_time = entry.m_call->m_tStartTime;
        } else if (platform::text::EqualsNoCase(type, "QUEUEDMESSAGE")) {
            entry.m_kind = hekQueuedMessage;
            entry.m_message = std::make_unique<CMessageRecord>();
            read = entry.m_message->Read(file);
            entry.m_time = entry.m_message->m_time;
        } else if (platform::text::EqualsNoCase(type, "SMS")) {
            entry.m_kind = hekSms;
            std::string lines;
            std::string next;
            while (file.ReadString(next)) {
                lines += next + "\n";
                if (next == kHistorySeparator) break;
            }
            std::istringstream in(lines);
            entry.m_sms = std::make_unique<CSmsRecord>();
            read = entry.m_sms->Read(in);
            entry.m_time = entry.m_sms->GetTime();
        } else if (platform::text::EqualsNoCase(type, "CLICK2CALL")) {
            entry.m_kind = hekClickToCall;
            entry.m_clickToCall = std::make_unique<CClick2Call>();
            read = entry.m_clickToCall->ReadHistoryRecord(file);
            entry.m_time = entry.m_clickToCall->GetStartTime();
        }
        if (read) Add(std::move(entry));
    }
}

void CHistoryStore::Save() {
    const CFrameworkLock lock;
    std::string path;
    if (m_userName.empty() || !GetFilePath(m_userName, path)) return;
    calls::CHistoryTextFile file;
    if (!file.Open(path, calls::CHistoryTextFile::modeWrite)) return;
    file.WriteString("FILEVERSION=2\n");
    file.WriteString(std::string(kHistorySeparator) + "\n");
    for (auto& [id, entry] : m_table) {
        switch (entry.m_kind) {
            case hekCall:
                file.WriteString("TYPE=CALL\n");
                entry.m_call->WriteHistoryRecord(file);
                break;
            case hekQueuedMessage:
                file.WriteString("TYPE=QUEUEDMESSAGE\n");
                entry.m_message->Write(file);
                break;
            case hekSms: {
                file.WriteString("TYPE=SMS\n");
                std::string lines;
                entry.m_sms->Write(lines);
                file.WriteString(lines);
                break;
            }
            case hekClickToCall:
                file.WriteString("TYPE=CLICK2CALL\n");
                entry.m_clickToCall->WriteHistoryRecord(file);
                break;
        }
    }
    file.Close();
}

int32_t CHistoryStore::AddCallEntry(std::unique_ptr<calls::CCallHistoryRecord> call) {
    const CFrameworkLock lock;
    THistoryEntry entry;
    entry.m_kind = hekCall;
    entry.m_time = call->m_tStartTime;
    entry.m_call = std::move(call);
    const int32_t id = Add(std::move(entry));
    Save();
    return id;
}

int32_t CHistoryStore::AddMessageEntry(std::unique_ptr<CMessageRecord> message) {
    const CFrameworkLock lock;
    THistoryEntry entry;
    entry.m_kind = hekQueuedMessage;
    entry.m_time = message->m_time;
    entry.m_message = std::move(message);
    const int32_t id = Add(std::move(entry));
    Save();
    return id;
}

int32_t CHistoryStore::AddSmsEntry(std::unique_ptr<CSmsRecord> sms) {
    const CFrameworkLock lock;
    THistoryEntry entry;
    entry.m_kind = hekSms;
    entry.m_time = sms->GetTime();
    entry.m_sms = std::move(sms);
    const int32_t id = Add(std::move(entry));
    Save();
    return id;
}

int32_t CHistoryStore::AddClickToCallEntry(std::unique_ptr<CClick2Call> call) {
    const CFrameworkLock lock;
    THistoryEntry entry;
    entry.m_kind = hekClickToCall;
    entry.m_time = call->GetStartTime();
    entry.m_clickToCall = std::move(call);
    const int32_t id = Add(std::move(entry));
    Save();
    return id;
}

void CHistoryStore::DeleteRecording(const THistoryEntry& entry) {
    std::string path;
    if (entry.m_kind != hekCall || !entry.m_call->GetRecordingFile(&path)) return;
    // A recording named in the file is deleted only inside the recordings folder.
    if (!IsInside(path, m_services.GetRecordingsFolder())) return;
    std::error_code error;
    std::filesystem::remove(path, error);
}

void CHistoryStore::DeleteEntry(int32_t id) {
    const CFrameworkLock lock;
    const THistoryEntry* entry = Find(id);
    if (!entry) return;
    DeleteRecording(*entry);
    m_table.erase(id);
}

void CHistoryStore::Clear(bool deleteRecordings) {
    const CFrameworkLock lock;
    while (!m_table.empty()) {
        if (deleteRecordings) DeleteRecording(m_table.begin()->second);
        m_table.erase(m_table.begin());
    }
    m_nextId = 0;
}

int32_t CHistoryStore::GetEntryKind(int32_t id) {
    const CFrameworkLock lock;
    const THistoryEntry* entry = Find(id);
    return entry ? entry->m_kind : -1;
}

calls::CCallHistoryRecord* CHistoryStore::GetCallEntry(int32_t id) {
    const CFrameworkLock lock;
    THistoryEntry* entry = Find(id);
    return entry && entry->m_kind == hekCall ? entry->m_call.get() : nullptr;
}

CMessageRecord* CHistoryStore::GetMessageEntry(int32_t id) {
    const CFrameworkLock lock;
    THistoryEntry* entry = Find(id);
    return entry && entry->m_kind == hekQueuedMessage ? entry->m_message.get() : nullptr;
}

CSmsRecord* CHistoryStore::GetSmsEntry(int32_t id) {
    const CFrameworkLock lock;
    THistoryEntry* entry = Find(id);
    return entry && entry->m_kind == hekSms ? entry->m_sms.get() : nullptr;
}

CClick2Call* CHistoryStore::GetClickToCallEntry(int32_t id) {
    const CFrameworkLock lock;
    THistoryEntry* entry = Find(id);
    return entry && entry->m_kind == hekClickToCall ? entry->m_clickToCall.get() : nullptr;
}

bool CHistoryStore::GetEntryTime(int32_t id, int64_t& time) {
    const CFrameworkLock lock;
    const THistoryEntry* entry = Find(id);
    if (entry) time = entry->m_time;
    return entry != nullptr;
}

bool CHistoryStore::GetFirstEntryId(int32_t& id) {
    const CFrameworkLock lock;
    if (m_table.empty()) return false;
    id = m_table.begin()->first;
    return true;
}

bool CHistoryStore::GetNextEntryId(int32_t& id) {
    const CFrameworkLock lock;
    const auto next = m_table.upper_bound(id);
    if (next == m_table.end()) return false;
    id = next->first;
    return true;
}

int32_t CHistoryStore::CountEntries(int32_t kind) {
    const CFrameworkLock lock;
    int32_t count = 0;
    for (const auto& [id, entry] : m_table) count += entry.m_kind == kind ? 1 : 0;
    return count;
}

CSmsRecord* CHistoryStore::FindSmsEntryByGuid(const std::string& guid) {
    const CFrameworkLock lock;
    for (auto& [id, entry] : m_table)
        if (entry.m_kind == hekSms && platform::text::EqualsNoCase(entry.m_sms->GetGuid(), guid))
            return entry.m_sms.get();
    return nullptr;
}

CMessageRecord* CHistoryStore::FindFirstUnseenMessage(int32_t& id) {
    const CFrameworkLock lock;
    for (auto& [entryId, entry] : m_table) {
        if (entry.m_kind != hekQueuedMessage || entry.m_message->m_read) continue;
        id = entryId;
        return entry.m_message.get();
    }
    return nullptr;
}

void CHistoryStore::MarkEntrySeen(const int32_t& id) {
    const CFrameworkLock lock;
    THistoryEntry* entry = Find(id);
    if (!entry || entry->m_kind != hekQueuedMessage) return;
    entry->m_message->m_read = true;
    Save();
}

bool CHistoryStore::FindVoicemails(CVoicemailList* list, bool wantNew, bool wantHeard) {
    const CFrameworkLock lock;
    bool any = false;
    for (auto& [id, entry] : m_table) {
        std::string path;
        if (entry.m_kind != hekCall || !entry.m_call->GetRecordingFile(&path)) continue;
        const bool isNew = entry.m_call->m_bNewVoiceMail;
        if (!((wantNew && wantHeard) || (wantNew && isNew) || (wantHeard && !isNew))) continue;
        any = true;
        if (!list) return true;
        list->Insert(id, static_cast<uint32_t>(entry.m_time), path);
    }
    return any;
}

void CHistoryStore::MarkVoicemailHeard(int32_t id) {
    const CFrameworkLock lock;
    THistoryEntry* entry = Find(id);
    if (!entry || entry->m_kind != hekCall || !entry->m_call->m_bNewVoiceMail) return;
    entry->m_call->m_bNewVoiceMail = false;
    Save();
}
