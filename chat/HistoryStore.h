#pragma once
// The history of the logged-on user: ended calls, queued messages, SMS and
// click-to-call call-backs, kept in memory by entry id and in the file
// "History_<user>.dat" of the user data folder, rewritten whole after each
// change the store makes itself. The store owns every record it holds.
//
// File, version 2: "FILEVERSION=2", "----------", then per entry a type line
// ("TYPE=CALL", "TYPE=QUEUEDMESSAGE", "TYPE=SMS", "TYPE=CLICK2CALL") and the
// record's own lines ending in "----------". Version 1 (read only) is call
// records alone; it is rewritten as version 2 at once. A file of another
// version is read as empty and kept aside before the first save replaces it.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "calls/CallHistoryRecord.h"
#include "calls/Click2Call.h"
#include "chat/SmsRecord.h"

namespace calls {
class CHistoryTextFile;
}

// A text message with a sender that the service delivered to the user.
class CMessageRecord {
public:
    bool Read(calls::CHistoryTextFile& file);
    bool Write(calls::CHistoryTextFile& file) const;

    int64_t m_time = 0;
    bool m_read = false;
    std::string m_sender;
    std::string m_message;
};

// The voicemail recordings a call steps through, newest first.
class CVoicemailList {
public:
    void Insert(int32_t entryId, uint32_t time, const std::string& path);
    int32_t GetCount() const { return static_cast<int32_t>(m_entryIds.size()); }
    bool MoveNext();
    bool MovePrevious();
    int32_t GetCurrentEntryId() const { return m_entryIds[static_cast<size_t>(m_position)]; }
    const std::string& GetCurrentFile() const { return m_paths[static_cast<size_t>(m_position)]; }

private:
    int32_t m_position = -1;
    std::vector<int32_t> m_entryIds;
    std::vector<uint32_t> m_times;
    std::vector<std::string> m_paths;
};

// What the store needs from the program around it.
class IHistoryServices {
public:
    virtual ~IHistoryServices() = default;
    virtual bool IsLoggedOn() = 0;
    virtual std::string GetUserName() = 0;
    virtual bool GetAppDataFolder(std::string& folder) = 0;
    // The only folder whose recordings the store deletes.
    virtual std::string GetRecordingsFolder() = 0;
};

enum EHistoryEntryKind : int32_t { hekCall = 0, hekQueuedMessage = 1, hekSms = 2, hekClickToCall = 3 };

class CHistoryStore {
public:
    explicit CHistoryStore(IHistoryServices& services);
    ~CHistoryStore();
    CHistoryStore(const CHistoryStore&) = delete;
    CHistoryStore& operator=(const CHistoryStore&) = delete;

    void Reload();
    void Load(const std::string& path);
    void Save();
    // The file of `userName`; an older file named after the user alone takes the new name.
    bool GetFilePath(const std::string& userName, std::string& path);
    static int32_t ReadFileVersion(calls::CHistoryTextFile& file, const std::string& path);

    int32_t AddCallEntry(std::unique_ptr<calls::CCallHistoryRecord> call);
    int32_t AddMessageEntry(std::unique_ptr<CMessageRecord> message);
    int32_t AddSmsEntry(std::unique_ptr<CSmsRecord> sms);
    int32_t AddClickToCallEntry(std::unique_ptr<CClick2Call> call);
    void DeleteEntry(int32_t id);
    void Clear(bool deleteRecordings);

    int32_t GetEntryKind(int32_t id);
    calls::CCallHistoryRecord* GetCallEntry(int32_t id);
    CMessageRecord* GetMessageEntry(int32_t id);
    CSmsRecord* GetSmsEntry(int32_t id);
    CClick2Call* GetClickToCallEntry(int32_t id);
    bool GetEntryTime(int32_t id, int64_t& time);
    bool GetFirstEntryId(int32_t& id);
    bool GetNextEntryId(int32_t& id);
    int32_t CountEntries(int32_t kind);
    CSmsRecord* FindSmsEntryByGuid(const std::string& guid);
    CMessageRecord* FindFirstUnseenMessage(int32_t& id);
    void MarkEntrySeen(const int32_t& id);
    bool FindVoicemails(CVoicemailList* list, bool wantNew, bool wantHeard);
    void MarkVoicemailHeard(int32_t id);

    const std::string& GetUserName() const { return m_userName; }

private:
    struct THistoryEntry {
        int32_t m_kind = 0;
        int64_t m_time = 0;
        std::unique_ptr<calls::CCallHistoryRecord> m_call;
        std::unique_ptr<CMessageRecord> m_message;
        std::unique_ptr<CSmsRecord> m_sms;
        std::unique_ptr<CClick2Call> m_clickToCall;
    };
    int32_t Add(THistoryEntry entry);
    void DeleteRecording(const THistoryEntry& entry);
    void LoadVersion1(calls::CHistoryTextFile& file);
    void LoadVersion2(calls::CHistoryTextFile& file);
    THistoryEntry* Find(int32_t id);

    IHistoryServices& m_services;
    std::string m_userName;
    int32_t m_nextId = 0;
    std::map<int32_t, THistoryEntry> m_table;
};
