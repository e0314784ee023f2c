#include "contacts/MostUsedStore.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>

#include "contacts/ContactServices.h"
#include "countries/PhoneNumbers.h"
#include "platform/files/AtomicFile.h"
#include "platform/files/SafeName.h"
#include "platform/text/Case.h"

namespace {

constexpr const char* kMostUsedSeparator = "----------";

bool HasPrefix(const std::string& line, std::string_view prefix) {
    return line.size() >= prefix.size() &&
           platform::text::EqualsNoCase(std::string_view(line).substr(0, prefix.size()), prefix);
}

bool ParseLocalTime(const std::string& text, int64_t& time) {
    int v[6] = {};
    if (std::sscanf(text.c_str(), "%d-%d-%d %d:%d:%d", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]) != 6) return false;
    std::tm tm{};
    tm.tm_year = (v[0] < 1980 ? 1980 : v[0]) - 1900;
    tm.tm_mon = v[1] - 1;
    tm.tm_mday = v[2];
    tm.tm_hour = v[3];
    tm.tm_min = v[4];
    tm.tm_sec = v[5];
    tm.tm_isdst = -1;
    const std::time_t made = std::mktime(&tm);
    if (made == static_cast<std::time_t>(-1)) return false;
    time = static_cast<int64_t>(made);
    return true;
}

std::string FormatLocalTime(int64_t time) {
    const auto seconds = static_cast<std::time_t>(time);
    std::tm tm{};
    localtime_r(&seconds, &tm);
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                  tm.tm_hour, tm.tm_min, tm.tm_sec);
    return text;
}

uint32_t Decimal(const std::string& text) { return static_cast<uint32_t>(std::strtoul(text.c_str(), nullptr, 10)); }

}  // namespace

CMostUsedStore::CMostUsedStore(TNow now)
    : m_now(now ? std::move(now) : TNow([] { return static_cast<int64_t>(std::time(nullptr)); })) {}

CMostUsedStore::~CMostUsedStore() { RemoveAll(); }

bool CMostUsedStore::GetFilePath(const std::string& userName, std::string& path) {
    if (userName.empty()) return false;
    std::string folder;
    if (!GetContactServices().GetAppDataFolder(folder) || folder.empty()) return false;
    std::string name = userName;
    for (char& c : name)
        if (c == '*') c = '@';
    folder += "/" + platform::files::SafeFileName(name);
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0 && ::mkdir(folder.c_str(), 0700) != 0) return false;
    path = folder + "/MostUsedContacts.dat";
    return true;
}

void CMostUsedStore::LoadForUser() {
    std::string path;
    if (GetFilePath(m_UserName, path)) Load(path);
}

void CMostUsedStore::Load(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return;
    std::string line;
    int32_t version = 1;
    while (std::getline(in, line)) {
        if (!HasPrefix(line, "FILEVERSION=")) continue;
        version = static_cast<int32_t>(std::strtol(line.c_str() + 12, nullptr, 10));
        break;
    }
    if (version != 2) return;
    in.clear();
    in.seekg(0);
    auto pending = std::make_unique<CMostUsedEntry>();
    pending->m_LastUsed = pending->m_LastUsedSms = m_now();
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (HasPrefix(line, "DESTINATION=")) {
            pending->m_Destination = line.substr(12);
        } else if (HasPrefix(line, "DESTINATIONTYPE=")) {
            pending->m_DestinationType = Decimal(line.substr(16));
        } else if (HasPrefix(line, "LASTUSED=")) {
            ParseLocalTime(line.substr(9), pending->m_LastUsed);
        } else if (HasPrefix(line, "USAGECOUNT=")) {
            pending->m_UsageCount = Decimal(line.substr(11));
        } else if (HasPrefix(line, "LASTUSEDSMS=")) {
            ParseLocalTime(line.substr(12), pending->m_LastUsedSms);
        } else if (HasPrefix(line, "USAGECOUNTSMS=")) {
            pending->m_UsageCountSms = Decimal(line.substr(14));
        } else if (line == kMostUsedSeparator && !pending->m_Destination.empty()) {
            Store(std::move(pending));
            pending = std::make_unique<CMostUsedEntry>();
            pending->m_LastUsed = pending->m_LastUsedSms = m_now();
        }
    }
}

bool CMostUsedStore::Save() {
    std::string path;
    if (m_UserName.empty() || !GetFilePath(m_UserName, path)) return false;
    std::string text = "FILEVERSION=2\r\n" + std::string(kMostUsedSeparator) + "\r\n";
    TKey::Data key;
    CMostUsedEntry* entry = nullptr;
    for (bool more = m_table.GetFirst(key, entry); more; more = m_table.GetNext(key, entry)) {
        // A line break in a destination would start a line of its own.
        std::string destination = entry->m_Destination;
        for (char& c : destination)
            if (c == '\r' || c == '\n') c = ' ';
        text += "DESTINATION=" + destination + "\r\n";
        text += "DESTINATIONTYPE=" + std::to_string(entry->m_DestinationType) + "\r\n";
        text += "LASTUSED=" + FormatLocalTime(entry->m_LastUsed) + "\r\n";
        text += "USAGECOUNT=" + std::to_string(entry->m_UsageCount) + "\r\n";
        text += "LASTUSEDSMS=" + FormatLocalTime(entry->m_LastUsedSms) + "\r\n";
        text += "USAGECOUNTSMS=" + std::to_string(entry->m_UsageCountSms) + "\r\n";
        text += std::string(kMostUsedSeparator) + "\r\n";
    }
    platform::files::CAtomicFileWriter writer;
    if (writer.Begin(path) != 0) return false;
    writer.Write(text);
    return writer.Commit() == 0;
}

CMostUsedEntry* CMostUsedStore::Find(const std::string& destination, int32_t country, uint32_t type) {
    if (type != 0) {
        CMostUsedEntry** slot = nullptr;
        return m_table.LookupRef(TKey::Data(destination, type), slot) ? *slot : nullptr;
    }
    TKey::Data key;
    CMostUsedEntry* entry = nullptr;
    for (bool more = m_table.GetFirst(key, entry); more; more = m_table.GetNext(key, entry))
        if (entry->m_DestinationType == 0 &&
            ComparePhoneNumbers(destination, entry->m_Destination, country, true, true))
            return entry;
    return nullptr;
}

void CMostUsedStore::Store(std::unique_ptr<CMostUsedEntry> entry) {
    const TKey::Data key(entry->m_Destination, entry->m_DestinationType);
    CMostUsedEntry** slot = nullptr;
    if (m_table.LookupRef(key, slot)) {
        Unindex(*slot);
        delete *slot;
        *slot = entry.get();
    } else if (!m_table.Add(key, entry.get())) {
        return;
    }
    Index(entry.release());
}

CMostUsedEntry* CMostUsedStore::FindOrMake(const std::string& destination, int32_t country, uint32_t type) {
    if (CMostUsedEntry* found = Find(destination, country, type)) return found;
    auto entry = std::make_unique<CMostUsedEntry>();
    entry->m_Destination = destination;
    entry->m_DestinationType = type;
    entry->m_LastUsed = entry->m_LastUsedSms = m_now();
    CMostUsedEntry* made = entry.get();
    Store(std::move(entry));
    CMostUsedEntry** slot = nullptr;
    return m_table.LookupRef(TKey::Data(destination, type), slot) && *slot == made ? made : nullptr;
}

void CMostUsedStore::Index(CMostUsedEntry* entry) {
    m_index.emplace(TIndexKey(Total(*entry), m_nextSequence++), entry);
}

void CMostUsedStore::Unindex(const CMostUsedEntry* entry) {
    for (auto it = m_index.begin(); it != m_index.end(); ++it) {
        if (it->second != entry) continue;
        m_index.erase(it);
        return;
    }
}

uint32_t CMostUsedStore::AddCallUse(const std::string& destination, int32_t country, uint32_t type) {
    CMostUsedEntry* entry = FindOrMake(destination, country, type);
    if (!entry) return 0;
    entry->m_LastUsed = m_now();
    ++entry->m_UsageCount;
    Unindex(entry);
    Index(entry);
    Save();
    return entry->m_UsageCount;
}

uint32_t CMostUsedStore::AddUse(const std::string& destination, int32_t country, uint32_t type) {
    CMostUsedEntry* entry = FindOrMake(destination, country, type);
    if (!entry) return 0;
    entry->m_LastUsedSms = m_now();
    ++entry->m_UsageCountSms;
    Unindex(entry);
    Index(entry);
    Save();
    return entry->m_UsageCountSms;
}

bool CMostUsedStore::FindDestination(const std::string& destination, int32_t country, uint32_t type,
                                     CMostUsedEntry& entry) {
    const CMostUsedEntry* found = Find(destination, country, type);
    if (found) entry = *found;
    return found != nullptr;
}

bool CMostUsedStore::RemoveDestination(const std::string& destination, int32_t country, uint32_t type) {
    CMostUsedEntry* found = Find(destination, country, type);
    if (!found) return false;
    Unindex(found);
    m_table.Remove(TKey::Data(found->m_Destination, found->m_DestinationType));
    delete found;
    Save();
    return true;
}

void CMostUsedStore::RemoveAll() {
    for (auto& [key, entry] : m_index) delete entry;
    m_index.clear();
    m_table.RemoveAll();
}

bool CMostUsedStore::Clear() {
    RemoveAll();
    return Save();
}

bool CMostUsedStore::GetFirstMostUsed(uint32_t& usageKey, uint32_t& sequence, CMostUsedEntry& entry) {
    if (m_index.empty()) return false;
    const auto last = std::prev(m_index.end());
    usageKey = last->first.first;
    sequence = last->first.second;
    entry = *last->second;
    return true;
}

bool CMostUsedStore::GetNextMostUsed(uint32_t& usageKey, uint32_t& sequence, CMostUsedEntry& entry) {
    auto at = m_index.lower_bound(TIndexKey(usageKey, sequence));
    if (at == m_index.begin()) return false;
    --at;
    usageKey = at->first.first;
    sequence = at->first.second;
    entry = *at->second;
    return true;
}
