#pragma once
// Shared set-up of the log, trace and storage tests: a fresh folder for
// every test (also as TALMO_HOME), a fixed wall clock in UTC, an in-memory
// configuration, and helpers that read the written files back.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "framework/core/logtrace/LogTrace.h"
#include "framework/core/logtrace/MemTrace.h"
#include "framework/core/logtrace/TraceIndent.h"
#include "framework/core/storage/ApplicationIdentity.h"
#include "framework/core/storage/ConfigurationAccess.h"
#include "framework/core/storage/FileWriter.h"
#include "framework/core/storage/Storage.h"
#include "framework/core/storage/WallClock.h"
#include "platform/thread/Thread.h"
#include "platform/time/Clock.h"
#include "tests/support/Home.h"

namespace logtrace_test {

namespace fs = std::filesystem;
using Tav::Ng::Storage::CConfigEntry;
using Tav::Ng::Storage::CConfigValue;
using Tav::Ng::Storage::IStorageInterface;

// 2024-02-29 13:45:07 UTC.
inline constexpr int64_t kFixedTime = 1709214307;
inline std::atomic<int64_t> g_now{kFixedTime};
inline int64_t FixedClock() { return g_now.load(); }

// An in-memory configuration tree: keys hold value groups; changes go to the
// subscribers through the framework's configuration access.
class CFakeConfiguration final : public Tav::Ng::Storage::IConfigurationReader {
public:
    bool GetValue(const std::string& key, const std::string& valueName, CConfigValue& out) override {
        const auto it = m_keys.find(key);
        if (it == m_keys.end() || it->second.empty()) return false;
        const CConfigValue* value = it->second.front().Find(valueName);
        if (value == nullptr) return false;
        out = *value;
        return true;
    }
    bool GetEntries(const std::string& key, std::vector<CConfigEntry>& out) override {
        const auto it = m_keys.find(key);
        if (it == m_keys.end()) return false;
        out = it->second;
        return true;
    }

    // Sets a value of the key's own group (creating the key).
    void Set(const std::string& key, const std::string& valueName, const CConfigValue& value) {
        Own(key).values[valueName] = value;
    }
    // Sets a whole group (the key's own when `name` is empty).
    void SetEntry(const std::string& key, const CConfigEntry& entry) {
        auto& entries = m_keys[key];
        if (entries.empty()) entries.push_back(CConfigEntry());
        for (CConfigEntry& e : entries)
            if (e.name == entry.name) {
                e = entry;
                return;
            }
        entries.push_back(entry);
    }
    void CreateKey(const std::string& key) { Own(key); }

    // Changes a group and tells the subscribers.
    void ChangeEntry(const std::string& key, const CConfigEntry& entry) {
        std::optional<CConfigEntry> old;
        if (const CConfigEntry* found = Find(key, entry.name)) old = *found;
        SetEntry(key, entry);
        Tav::Ng::Storage::CConfigurationAccess::GetInstance().NotifyEntryChanged(key, old ? &*old : nullptr, entry);
    }
    void DeleteEntry(const std::string& key, const std::string& name) {
        const CConfigEntry* found = Find(key, name);
        if (found == nullptr) return;
        const CConfigEntry old = *found;
        std::erase_if(m_keys[key], [&](const CConfigEntry& e) { return e.name == name; });
        Tav::Ng::Storage::CConfigurationAccess::GetInstance().NotifyEntryDeleted(key, old);
    }

private:
    CConfigEntry& Own(const std::string& key) {
        auto& entries = m_keys[key];
        if (entries.empty()) entries.push_back(CConfigEntry());
        return entries.front();
    }
    const CConfigEntry* Find(const std::string& key, const std::string& name) {
        const auto it = m_keys.find(key);
        if (it == m_keys.end()) return nullptr;
        for (const CConfigEntry& e : it->second)
            if (e.name == name) return &e;
        return nullptr;
    }

    std::map<std::string, std::vector<CConfigEntry>, Tav::Ng::Storage::CaseInsensitiveLess> m_keys;
};

inline CConfigEntry Entry(const std::string& name, std::initializer_list<std::pair<const char*, CConfigValue>> values) {
    CConfigEntry entry;
    entry.name = name;
    for (const auto& [valueName, value] : values) entry.values[valueName] = value;
    return entry;
}

inline std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

inline std::vector<std::string> ReadLines(const fs::path& path) {
    std::vector<std::string> lines;
    std::ifstream in(path, std::ios::binary);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The storage's local folders and switches, put back when the scope ends. The
// storage is the process's: a line logged after a test (by the next test, or
// at the process's end) must not go into that test's removed home and make
// it again.
class CScopedStorageTargets {
public:
    CScopedStorageTargets() {
        for (int32_t kind = 0; kind < kKinds; ++kind)
            m_saved[kind] = {Storage().GetDirectory(kind), Storage().IsLocalEnabled(kind)};
    }
    CScopedStorageTargets(const CScopedStorageTargets&) = delete;
    CScopedStorageTargets& operator=(const CScopedStorageTargets&) = delete;
    ~CScopedStorageTargets() { Restore(); }

    void Restore() {
        for (int32_t kind = 0; kind < kKinds; ++kind) {
            Storage().SetDirectory(kind, m_saved[kind].first);
            Storage().SetLocalEnabled(kind, m_saved[kind].second);
        }
    }

private:
    static constexpr int32_t kKinds = 4;
    static Tav::Ng::Storage::CStorage& Storage() { return Tav::Ng::Storage::CStorage::GetInstance(); }
    std::pair<std::string, bool> m_saved[kKinds];
};

inline std::string ThreadTag() {
    char tag[32];
    std::snprintf(tag, sizeof tag, "[%.6u] ", platform::CurrentThreadId());
    return tag;
}

using CScopedEnv = testsupport::ScopedVariable;

inline constexpr const char* kLogPrefix = "2024-02-29 13:45:07 ";
inline constexpr const char* kTracePrefixTime = "2024-02-29 13:45:07 ";

class LogTraceTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_targets = std::make_unique<CScopedStorageTargets>();  // before this test's home is set
        m_home = std::make_unique<testsupport::ScopedTalmoHome>("talmo-logtrace");
        ASSERT_TRUE(m_home->Made());
        m_dir = m_home->Path();
        m_tz = std::make_unique<CScopedEnv>("TZ", "UTC");
        platform::ReloadTimeZone();
        g_now = kFixedTime;
        Tav::Ng::Storage::SetWallClockForTests(&FixedClock);
        Tav::Ng::Storage::SetApplicationIdentity({"Talmo", 1, "1.02 build 003"});
        Tav::Ng::Storage::CConfigurationAccess::GetInstance().SetReader(&m_config);

        Tav::Ng::Storage::CStorage& storage = Tav::Ng::Storage::CStorage::GetInstance();
        for (int32_t kind = 0; kind < 4; ++kind) {
            storage.SetDirectory(kind, m_dir.string());
            storage.SetLocalEnabled(kind, kind == IStorageInterface::eLog || kind == IStorageInterface::eTrace);
        }
        Log().SetEnabled(true, false);
        Trace().SetEnabled(true, false);
        Tav::Ng::LogTrace::CLogTraceFacade::GetInstance().Start();
    }

    void TearDown() override {
        Tav::Ng::Storage::CFileWriter::GetInstance().Stop();
        Tav::Ng::Storage::CFileWriter::GetInstance().SetIdleMillisecondsForTests(
            Tav::Ng::Storage::CFileWriter::kIdleMilliseconds);
        Tav::Ng::Storage::CConfigurationAccess::GetInstance().SetReader(nullptr);
        Tav::Ng::Storage::SetWallClockForTests(nullptr);
        m_targets.reset();
        m_tz.reset();
        platform::ReloadTimeZone();
        m_home.reset();
    }

    static Tav::Ng::LogTrace::CLog& Log() { return Tav::Ng::LogTrace::CLog::GetInstance(); }
    static Tav::Ng::LogTrace::CTrace& Trace() { return Tav::Ng::LogTrace::CTrace::GetInstance(); }
    static Tav::Ng::LogTrace::CLogTraceFacade& Facade() { return Tav::Ng::LogTrace::CLogTraceFacade::GetInstance(); }
    static Tav::Ng::Storage::CStorage& Storage() { return Tav::Ng::Storage::CStorage::GetInstance(); }
    static Tav::Ng::Storage::CFileWriter& Writer() { return Tav::Ng::Storage::CFileWriter::GetInstance(); }

    // Writes everything queued and ends the writer threads.
    static void Flush() { Writer().Stop(); }

    fs::path LogPath() const { return m_dir / "Talmo[1].log"; }
    fs::path TracePath() const { return m_dir / "Talmo[1].trc"; }

    fs::path m_dir;
    CFakeConfiguration m_config;

private:
    std::unique_ptr<testsupport::ScopedTalmoHome> m_home;
    std::unique_ptr<CScopedStorageTargets> m_targets;
    std::unique_ptr<CScopedEnv> m_tz;
};

}  // namespace logtrace_test
