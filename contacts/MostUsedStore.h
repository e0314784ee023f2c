#pragma once
// How often and when each destination (a contact, a user of the service, a
// telephone number) was called or sent an SMS, per logged-on user, in
// memory and in "MostUsedContacts.dat" of the user's data folder. The
// contacts page shows the most used first.
//
// File: "FILEVERSION=2", "----------", then per entry (in key order)
// DESTINATION=, DESTINATIONTYPE=, LASTUSED=, USAGECOUNT=, LASTUSEDSMS=,
// USAGECOUNTSMS= and "----------"; lines end in CR LF.
//
// No lock of its own: its users run under the framework lock.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "framework/memdbs/MemDbs.h"

struct CMostUsedEntry {
    std::string m_Destination;
    uint32_t m_DestinationType = 0;  // EContactType; 0 a bare telephone number
    int64_t m_LastUsed = 0;
    uint32_t m_UsageCount = 0;
    int64_t m_LastUsedSms = 0;
    uint32_t m_UsageCountSms = 0;
};

class CMostUsedStore {
public:
    using TNow = std::function<int64_t()>;

    explicit CMostUsedStore(TNow now = {});
    ~CMostUsedStore();
    CMostUsedStore(const CMostUsedStore&) = delete;
    CMostUsedStore& operator=(const CMostUsedStore&) = delete;

    void SetUserName(const std::string& userName) { m_UserName = userName; }
    bool GetFilePath(const std::string& userName, std::string& path);
    void LoadForUser();
    void Load(const std::string& path);
    bool Save();

    uint32_t AddCallUse(const std::string& destination, int32_t country, uint32_t type);
    uint32_t AddUse(const std::string& destination, int32_t country, uint32_t type);
    bool FindDestination(const std::string& destination, int32_t country, uint32_t type, CMostUsedEntry& entry);
    bool RemoveDestination(const std::string& destination, int32_t country, uint32_t type);
    void RemoveAll();
    bool Clear();

    // Highest total first; the cursor (usage key, sequence) walks down.
    bool GetFirstMostUsed(uint32_t& usageKey, uint32_t& sequence, CMostUsedEntry& entry);
    bool GetNextMostUsed(uint32_t& usageKey, uint32_t& sequence, CMostUsedEntry& entry);

private:
    using TKey = CMemDbsCombi<CMemDbsString<40, 0>, CMemDbsUInt>;
    using TTable = CMemDbs<TKey, CMostUsedEntry*>;
    using TIndexKey = std::pair<uint32_t, uint32_t>;  // total, sequence

    CMostUsedEntry* Find(const std::string& destination, int32_t country, uint32_t type);
    CMostUsedEntry* FindOrMake(const std::string& destination, int32_t country, uint32_t type);
    void Store(std::unique_ptr<CMostUsedEntry> entry);
    void Index(CMostUsedEntry* entry);
    void Unindex(const CMostUsedEntry* entry);
    static uint32_t Total(const CMostUsedEntry& entry) { return entry.m_UsageCount + entry.m_UsageCountSms; }

    TNow m_now;
    std::string m_UserName;
    TTable m_table{TTable::kReplace};
    std::map<TIndexKey, CMostUsedEntry*> m_index;
    uint32_t m_nextSequence = 0;
};
