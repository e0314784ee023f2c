#pragma once
// Shared pieces of the configuration tests: a fresh TALMO_HOME and fresh
// framework hooks for every test, timers fired by hand, and an owner that
// records the completions of its requests.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "framework/configuration/ConfigurationStore.h"
#include "framework/configuration/Framework.h"
#include "framework/configuration/FrameworkTestOverrides.h"
#include "framework/core/sync/Synchronization.h"
#include "platform/sync/Sync.h"
#include "tests/support/Home.h"

namespace config_test {

namespace cfg = Tav::Ng::Configuration;

// Timers that fire when the test says so, on the test's thread.
class ManualTimers final : public cfg::ITimerService {
public:
    bool StartOneShot(cfg::ITimerClient* client, uintptr_t id, uint32_t ms) override {
        {
            std::lock_guard<std::mutex> guard(m_mutex);
            m_armed[{client, id}] = ms;
            ++m_starts;
        }
        m_changed.notify_all();
        return true;
    }
    void Stop(cfg::ITimerClient* client, uintptr_t id) override {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_armed.erase({client, id});
    }
    // The interval of the armed timer, or nothing.
    std::optional<uint32_t> Armed(cfg::ITimerClient* client, uintptr_t id) {
        std::lock_guard<std::mutex> guard(m_mutex);
        const auto found = m_armed.find({client, id});
        if (found == m_armed.end()) return std::nullopt;
        return found->second;
    }
    // The id of the one timer armed for the client, or nothing.
    std::optional<uintptr_t> ArmedId(cfg::ITimerClient* client) {
        std::lock_guard<std::mutex> guard(m_mutex);
        for (const auto& [key, ms] : m_armed) {
            if (key.first == client) return key.second;
        }
        return std::nullopt;
    }
    // Waits until the timer is armed by another thread (a bound in real
    // time only against a hang; nothing here waits for a time-out).
    bool WaitArmed(cfg::ITimerClient* client, uintptr_t id) {
        std::unique_lock<std::mutex> guard(m_mutex);
        return m_changed.wait_for(guard, std::chrono::seconds(20), [&] { return m_armed.count({client, id}) != 0; });
    }
    // Fires an armed timer as the timer thread would (with the framework
    // lock held); false when it is not armed.
    bool Fire(cfg::ITimerClient* client, uintptr_t id) {
        {
            std::lock_guard<std::mutex> guard(m_mutex);
            if (m_armed.erase({client, id}) == 0) return false;
        }
        Tav::Ng::Synchronization::CFrameworkLock lock;
        client->OnTimer(id);
        return true;
    }
    int Starts() {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_starts;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::map<std::pair<cfg::ITimerClient*, uintptr_t>, uint32_t> m_armed;
    int m_starts = 0;
};

// Records the completions of requests made with it as the owner.
class RecordingOwner final : public cfg::IConfigurationStore {
public:
    struct Result {
        uintptr_t context;
        bool success;
        std::string text;
        bool last;
    };
    void OnResult(uintptr_t context, bool success, const std::string& text, bool last) override {
        // Told under the lock: a waiter that sees the result may end this
        // object at once, and the completing thread touches nothing after.
        std::lock_guard<std::mutex> guard(m_mutex);
        m_results.push_back({context, success, text, last});
        m_arrived.notify_all();
    }
    // Waits until `count` completions have come (a generous real-time
    // bound: the work is on another thread, nothing here is a time-out).
    bool WaitFor(size_t count, uint32_t boundMs = 20000) {
        std::unique_lock<std::mutex> guard(m_mutex);
        return m_arrived.wait_for(guard, std::chrono::milliseconds(boundMs), [&] { return m_results.size() >= count; });
    }
    std::vector<Result> Results() {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_results;
    }

private:
    std::mutex m_mutex;
    std::vector<Result> m_results;
    std::condition_variable m_arrived;
};

// A fresh TALMO_HOME and fresh hooks (computer "pc1", application "app").
class ConfigTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_scopedHome.emplace("talmo-config").Made());
        m_home = m_scopedHome->Path().string();
        m_savedHooks = cfg::FrameworkHooks();
        m_savedOverrides = cfg::FrameworkTestOverrides();
        cfg::FrameworkHooks() = cfg::CFrameworkHooks();
        cfg::FrameworkTestOverrides() = cfg::CFrameworkTestOverrides();
        cfg::FrameworkTestOverrides().computerName = "PC1";
        cfg::FrameworkTestOverrides().applicationName = "App";
        cfg::FrameworkTestOverrides().timers = &m_timers;
    }

    void TearDown() override {
        cfg::FrameworkHooks() = m_savedHooks;
        cfg::FrameworkTestOverrides() = m_savedOverrides;
        m_scopedHome.reset();
    }

    std::string RegistryFolder() const { return m_home + "/.config/talmo"; }

    ManualTimers m_timers;
    std::string m_home;
    std::optional<testsupport::ScopedTalmoHome> m_scopedHome;
    cfg::CFrameworkHooks m_savedHooks;
    cfg::CFrameworkTestOverrides m_savedOverrides;
};

inline cfg::CConfigurationValue Int(int32_t value) {
    cfg::CConfigurationValue v;
    v.SetInteger(value);
    return v;
}

inline cfg::CConfigurationValue Str(const std::string& text, bool encrypted = false) {
    cfg::CConfigurationValue v(text);
    v.SetEncrypted(encrypted);
    return v;
}

}  // namespace config_test
