#pragma once
// Recording fakes for the framework's start-up and shut-down: every module
// slot, the version server, the Message Queuing sender, the portal layer,
// the splash and the portal poll's pause write one entry each to a journal,
// with the depth at which the calling thread held the framework lock
// ("Configuration.Init@1"). Failures are switched on per operation.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "framework/core/startup/ConnectionsModule.h"
#include "framework/core/startup/ModuleHooks.h"
#include "framework/core/startup/Tav.h"
#include "framework/core/storage/ApplicationIdentity.h"
#include "framework/core/storage/FileWriter.h"
#include "framework/core/sync/Synchronization.h"
#include "logtrace_fixture.h"

namespace startup_test {

namespace fs = std::filesystem;
using Tav::Ng::Startup::CModuleHooks;
using Tav::Ng::Startup::EModule;

inline unsigned LockDepth() { return Tav::Ng::Synchronization::CSynchronization::GetFrameworkMutex()->Depth(); }

// True when another thread can take the framework lock (a framework thread
// may hold it for a moment, so the probe may wait a little for it).
inline bool LockIsFree() {
    bool taken = false;
    std::thread probe([&taken] {
        platform::RecursiveMutex* mutex = Tav::Ng::Synchronization::CSynchronization::GetFrameworkMutex();
        // Polled rather than a timed take, which ThreadSanitizer cannot follow.
        for (int i = 0; i < 10000; ++i) {
            if (mutex->TryLock()) {
                mutex->Unlock();
                taken = true;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    probe.join();
    return taken;
}

class CJournal {
public:
    void Add(const std::string& entry) {
        std::lock_guard<std::mutex> guard(m_lock);
        m_entries.push_back(entry);
    }
    void AddAtDepth(const std::string& entry) { Add(entry + "@" + std::to_string(LockDepth())); }
    std::vector<std::string> Take() {
        std::lock_guard<std::mutex> guard(m_lock);
        std::vector<std::string> entries;
        entries.swap(m_entries);
        return entries;
    }
    std::vector<std::string> Entries() {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_entries;
    }

private:
    std::mutex m_lock;
    std::vector<std::string> m_entries;
};

class CRecordingModule final : public Tav::Ng::Startup::IModule {
public:
    CRecordingModule(std::string name, CJournal& journal) : m_name(std::move(name)), m_journal(journal) {}
    bool Init() override {
        m_journal.AddAtDepth(m_name + ".Init");
        return !m_failInit;
    }
    bool Start() override {
        m_journal.AddAtDepth(m_name + ".Start");
        return !m_failStart;
    }
    void Stop() override { m_journal.AddAtDepth(m_name + ".Stop"); }
    std::string GetErrorText() const override { return m_errorText; }

    bool m_failInit = false;
    bool m_failStart = false;
    std::string m_errorText;

private:
    std::string m_name;
    CJournal& m_journal;
};

class CRecordingVersionServer final : public Tav::Ng::Startup::IVersionServer {
public:
    explicit CRecordingVersionServer(CJournal& journal) : m_journal(journal) {}
    void Start() override { m_journal.AddAtDepth("VersionServer.Start"); }
    void Stop() override { m_journal.AddAtDepth("VersionServer.Stop"); }
    void WaitForResult(uint32_t& result) override {
        m_journal.AddAtDepth("VersionServer.WaitForResult");
        result = m_result;
    }
    uint32_t m_result = 3;

private:
    CJournal& m_journal;
};

class CRecordingMQSender final : public Tav::Ng::Startup::IMQSender {
public:
    explicit CRecordingMQSender(CJournal& journal) : m_journal(journal) {}
    void Init() override { m_journal.AddAtDepth("MQSender.Init"); }
    void BeginShutdown() override { m_journal.AddAtDepth("MQSender.BeginShutdown"); }
    void WaitForShutdown() override { m_journal.AddAtDepth("MQSender.WaitForShutdown"); }
    void EndShutdown() override { m_journal.AddAtDepth("MQSender.EndShutdown"); }

private:
    CJournal& m_journal;
};

class CRecordingPortalLayer final : public Tav::Ng::Startup::IPortalLayer {
public:
    explicit CRecordingPortalLayer(CJournal& journal) : m_journal(journal) {}
    void BeginShutdown() override { m_journal.AddAtDepth("Portal.BeginShutdown"); }
    void GetTotals(uint32_t (&totals)[6]) override {
        m_journal.AddAtDepth("Portal.GetTotals");
        for (uint32_t& total : totals) total = 0;
        if (m_busyPolls > 0) {
            --m_busyPolls;
            totals[m_busyPolls % 2] = 1;  // one of the first two totals still counts
            totals[5] = 9;                // the others are not looked at
        }
    }
    void DestroyAll() override { m_journal.AddAtDepth("Portal.DestroyAll"); }
    int m_busyPolls = 0;

private:
    CJournal& m_journal;
};

class CRecordingSplash final : public Tav::Ng::Startup::ISplash {
public:
    explicit CRecordingSplash(CJournal& journal) : m_journal(journal) {}
    void ShowSplash() override { m_journal.Add("Splash.Show"); }
    void CloseSplash() override { m_journal.Add("Splash.Close"); }
    void SetSplashHeader(const std::string& caption) override { m_journal.Add("Splash.Header:" + caption); }
    void AddSplashLine(const std::string& text) override { m_journal.Add("Splash.Line:" + text); }
    void ContinueSplashLine(const std::string& text) override { m_journal.Add("Splash.Continue:" + text); }
    void EnableSplashButtons() override { m_journal.Add("Splash.Buttons"); }

private:
    CJournal& m_journal;
};

class CFakeAddressSource final : public Tav::Ng::Connections::IAddressTableSource {
public:
    bool Read(std::vector<Tav::Ng::Connections::CAddressRow>& rows) override {
        ++m_reads;
        if (!m_readable) return false;
        rows = m_rows;
        return true;
    }
    void SetAddresses(std::initializer_list<uint32_t> addresses) {
        m_rows.clear();
        for (const uint32_t address : addresses) {
            Tav::Ng::Connections::CAddressRow row;
            row.address = address;
            m_rows.push_back(row);
        }
    }
    std::vector<Tav::Ng::Connections::CAddressRow> m_rows;
    bool m_readable = true;
    int m_reads = 0;
};

constexpr uint32_t Ip(uint32_t a, uint32_t b, uint32_t c, uint32_t d) { return (a << 24) | (b << 16) | (c << 8) | d; }

// A fresh TALMO_HOME, the option switches, the module slots and the address
// source as every test expects them, and all of it restored afterwards.
class CStartupEnvironment {
public:
    CStartupEnvironment() : m_home("talmo-startup") {
        m_dir = m_home.Path();
        m_savedOptions = CTav::GetOptions();
        CTav::GetSystem()->PublishApplicationInfo();
        Tav::Ng::Connections::CConnectionsModule::GetInstance().SetAddressTableSource(&m_addresses);
        m_addresses.SetAddresses({Ip(192, 168, 1, 20)});
    }
    ~CStartupEnvironment() {
        CModuleHooks::GetInstance().RestoreDefaults();
        Tav::Ng::Connections::CConnectionsModule::GetInstance().SetAddressTableSource(nullptr);
        CTav::GetOptions() = m_savedOptions;
        // The writer threads took their folders from this home: lines of a
        // later test would make the removed home again.
        Tav::Ng::Storage::CFileWriter::GetInstance().Stop();
        m_targets.Restore();
    }

    // The client's option settings.
    static void SetClientOptions() {
        CTav::COptions& options = CTav::GetOptions();
        options.m_bFrameworkSplash = false;
        options.m_bManagementServiceLink = false;
        options.m_bSwitchThree = false;
        options.m_bStatusMessages = false;
        options.m_bDuplicateInstanceProtectionOff = true;
        options.m_bVersionServerOff = true;
    }

private:
    // The start-up points the storage at this home; taken before the home is
    // set and put back before it goes.
    logtrace_test::CScopedStorageTargets m_targets;
    testsupport::ScopedTalmoHome m_home;

public:
    fs::path m_dir;
    CFakeAddressSource m_addresses;

private:
    CTav::COptions m_savedOptions;
};

// Every slot holds a recording module.
class RecordedStartupTest : public ::testing::Test {
protected:
    void SetUp() override {
        s_journal = &m_journal;
        CModuleHooks& hooks = CModuleHooks::GetInstance();
        for (uint32_t slot = 0; slot < Tav::Ng::Startup::eModuleCount; ++slot) {
            m_modules.push_back(std::make_unique<CRecordingModule>(Tav::Ng::Startup::GetModuleName(slot), m_journal));
            hooks.SetModule(static_cast<EModule>(slot), m_modules.back().get());
        }
        hooks.SetVersionServer(&m_versionServer);
        hooks.SetMQSender(&m_mqSender);
        hooks.SetPortalLayer(&m_portals);
        hooks.SetSplash(&m_splash);
        hooks.SetSleepFunction(&RecordSleep);
        CStartupEnvironment::SetClientOptions();
    }

    void TearDown() override {
        // Shut down what a test left started (a test that shut down already
        // makes this do nothing).
        CTav::GetInstance()->ShutdownTavFramework();
        s_journal = nullptr;
    }

    CRecordingModule& Module(EModule slot) { return *m_modules[slot]; }

    static void RecordSleep(uint32_t milliseconds) {
        if (s_journal != nullptr) s_journal->AddAtDepth("Sleep " + std::to_string(milliseconds));
    }

    static inline CJournal* s_journal = nullptr;
    CStartupEnvironment m_environment;
    CJournal m_journal;
    std::vector<std::unique_ptr<CRecordingModule>> m_modules;
    CRecordingVersionServer m_versionServer{m_journal};
    CRecordingMQSender m_mqSender{m_journal};
    CRecordingPortalLayer m_portals{m_journal};
    CRecordingSplash m_splash{m_journal};
};

// Entries of the journal that are not splash texts.
inline std::vector<std::string> WithoutSplash(const std::vector<std::string>& entries) {
    std::vector<std::string> result;
    for (const std::string& entry : entries)
        if (entry.rfind("Splash.", 0) != 0) result.push_back(entry);
    return result;
}

}  // namespace startup_test
