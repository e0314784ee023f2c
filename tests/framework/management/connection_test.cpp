// The configuration-server connection in this process: its settings from
// the framework parameters, its roles and ports, and the link that writes
// values into the management service giving up after its tries.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "framework/configuration/ConfigurationStore.h"
#include "framework/configuration/Framework.h"
#include "framework/configuration/FrameworkTestOverrides.h"
#include "framework/configuration/NetworkStorage.h"
#include "framework/configuration/PushService.h"
#include "framework/core/sync/Synchronization.h"
#include "framework/management/ConfigurationServerConnection.h"

namespace {

namespace cfg = Tav::Ng::Configuration;
using cfg::CConfigurationServerConnection;
using cfg::CManagementSettings;
using Tav::Ng::Synchronization::CFrameworkLock;

// Timers the test fires by hand.
class HandTimers final : public cfg::ITimerService {
public:
    bool StartOneShot(cfg::ITimerClient* client, uintptr_t id, uint32_t ms) override {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_armed[{client, id}] = ms;
        return true;
    }
    void Stop(cfg::ITimerClient* client, uintptr_t id) override {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_armed.erase({client, id});
    }
    // Waits (a bound against a hang only) until a timer of the client is
    // armed, then fires it.
    bool FireWhenArmed(uint32_t& interval) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < end) {
            std::pair<cfg::ITimerClient*, uintptr_t> key{};
            {
                std::lock_guard<std::mutex> guard(m_mutex);
                if (!m_armed.empty()) {
                    key = m_armed.begin()->first;
                    interval = m_armed.begin()->second;
                    m_armed.erase(m_armed.begin());
                }
            }
            if (key.first) {
                CFrameworkLock lock;
                key.first->OnTimer(key.second);
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }

private:
    std::mutex m_mutex;
    std::map<std::pair<cfg::ITimerClient*, uintptr_t>, uint32_t> m_armed;
};

class Answers final : public cfg::IManagementValueResult {
public:
    void OnResult(void*, bool success, const std::string& text) override {
        std::lock_guard<std::mutex> guard(m_mutex);
        results.emplace_back(success, text);
    }
    size_t Count() {
        std::lock_guard<std::mutex> guard(m_mutex);
        return results.size();
    }
    std::vector<std::pair<bool, std::string>> results;

private:
    std::mutex m_mutex;
};

class ConnectionTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_saved = cfg::FrameworkHooks();
        m_savedOverrides = cfg::FrameworkTestOverrides();
        cfg::FrameworkHooks() = cfg::CFrameworkHooks();
        cfg::FrameworkTestOverrides() = cfg::CFrameworkTestOverrides();
        cfg::FrameworkTestOverrides().storeKind = cfg::cskRegistry;
        cfg::FrameworkTestOverrides().computerName = "PC1";
        cfg::FrameworkTestOverrides().timers = &m_timers;
        cfg::FrameworkTestOverrides().getParameter = [this](const std::string& name, const std::string& defaultText) {
            const auto found = m_parameters.find(name);
            return found == m_parameters.end() ? defaultText : found->second;
        };
        cfg::FrameworkTestOverrides().postStatus = [](uint32_t, uint32_t, const std::string&) {};
    }
    void TearDown() override {
        cfg::FrameworkHooks() = m_saved;
        cfg::FrameworkTestOverrides() = m_savedOverrides;
    }

    cfg::CFrameworkHooks m_saved;

    cfg::CFrameworkTestOverrides m_savedOverrides;
    HandTimers m_timers;
    std::map<std::string, std::string> m_parameters;
};

TEST_F(ConnectionTest, SettingsComeFromTheParametersAndBadOnesAreRefused) {
    CManagementSettings settings;
    std::string error;
    ASSERT_TRUE(CManagementSettings::FromParameters(settings, error)) << error;
    EXPECT_FALSE(settings.enabled);  // off unless asked for
    EXPECT_EQ(settings.bindAddress, "127.0.0.1");
    EXPECT_TRUE(settings.listen.empty());
    EXPECT_EQ(settings.linkPort, 16100);

    m_parameters = {{"managementlink", "on"}, {"managementlisten", "16100, 16103@0"}, {"managementport", "7"}};
    ASSERT_TRUE(CManagementSettings::FromParameters(settings, error)) << error;
    EXPECT_TRUE(settings.enabled);
    ASSERT_EQ(settings.listen.size(), 2u);
    EXPECT_EQ(settings.listen[0].port, 16100);
    EXPECT_EQ(settings.listen[1].tablePort, 16103);
    EXPECT_EQ(settings.listen[1].port, 0);
    EXPECT_EQ(settings.upwardPort, 7);

    const std::map<std::string, std::string> bad[] = {
        {{"managementlink", "yes"}},           {{"managementbind", "localhost"}},
        {{"managementlisten", "8080"}},  // not a management port
        {{"managementlisten", "16100@70000"}}, {{"managementport", "-1"}},
        {{"managementlinkport", "0"}},
    };
    for (const auto& parameters : bad) {
        m_parameters = parameters;
        error.clear();
        EXPECT_FALSE(CManagementSettings::FromParameters(settings, error)) << parameters.begin()->first;
        EXPECT_FALSE(error.empty());
    }
}

TEST(ConnectionRoles, ByPortAndByStoreKind) {
    const std::pair<uint16_t, int32_t> ports[] = {{16103, 0}, {20693, 0}, {16100, 1}, {4503, 1},  {20690, 1},
                                                  {16102, 2}, {20692, 2}, {16101, 3}, {20691, 3}, {80, 6}};
    for (const auto& [port, role] : ports) EXPECT_EQ(CConfigurationServerConnection::RoleOfPort(port), role) << port;
    EXPECT_EQ(CConfigurationServerConnection::UpwardPort(cfg::cskMemoryInstance), 16103);
    EXPECT_EQ(CConfigurationServerConnection::UpwardPort(cfg::cskRegistry), 16102);
    EXPECT_EQ(CConfigurationServerConnection::UpwardPort(cfg::cskDatabase2), 0);  // never connects up
    EXPECT_EQ(CConfigurationServerConnection::UpwardConnectionRole(cfg::cskMemory), 4);
}

TEST_F(ConnectionTest, SwitchedOnWithoutAWayToCheckPeersItDoesNotStart) {
    cfg::CConfigurationStore store;
    cfg::CPushService push(store);
    cfg::CNetworkStorage storage(store);
    CConfigurationServerConnection connection(store, push, storage);
    CManagementSettings settings;
    settings.enabled = true;
    settings.listen.push_back({16100, 0});
    connection.SetSettings(settings);
    EXPECT_FALSE(connection.Start());
    EXPECT_FALSE(connection.IsRunning());
    EXPECT_EQ(connection.GetListenPort(16100), 0);
}

TEST_F(ConnectionTest, TheLinkWritesValuesAndGivesThemUpAfterItsTries) {
    cfg::FrameworkTestOverrides().storeKind = cfg::cskMemory;  // nothing above: changes are taken at once
    cfg::CConfigurationStore store;
    cfg::CPushService push(store);
    cfg::CNetworkStorage storage(store);
    CConfigurationServerConnection connection(store, push, storage);
    cfg::FrameworkHooks().management = &connection;
    CManagementSettings settings;
    settings.enabled = true;
    settings.secret = "s";
    settings.linkHost = "127.0.0.1";
    settings.listen.push_back({16101, 0});
    connection.SetSettings(settings);
    ASSERT_TRUE(connection.Start());
    const uint16_t port = connection.GetListenPort(16101);
    ASSERT_NE(port, 0);
    connection.Stop();

    // The link writes into this process's own port: the value arrives.
    settings.listen[0].port = port;
    settings.linkPort = port;
    connection.SetSettings(settings);
    ASSERT_TRUE(connection.Start());
    Answers answers;
    {
        CFrameworkLock lock;
        push.SetValueOnManagementService("\\tooling\\x", "ports", cfg::CConfigurationValue("1"), &answers, nullptr);
    }
    const auto bound = [] { return std::chrono::steady_clock::now() + std::chrono::seconds(30); };
    auto end = bound();
    bool arrived = false;
    while (!arrived && std::chrono::steady_clock::now() < end) {
        {
            CFrameworkLock lock;
            cfg::CConfigurationValue value;
            arrived = store.GetValue("\\tooling\\x", "ports", value) && value.GetText() == "1";
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(arrived);
    ASSERT_EQ(answers.Count(), 1u);
    EXPECT_TRUE(answers.results[0].first);
    connection.Stop();

    // Nothing listens there any more: each attempt fails, is tried again
    // after the reconnect interval and the value is given up after the tries.
    settings.listen.clear();
    connection.SetSettings(settings);
    ASSERT_TRUE(connection.Start());
    {
        CFrameworkLock lock;
        push.SetValueOnManagementService("\\tooling\\x", "ports", cfg::CConfigurationValue("2"), &answers, nullptr);
    }
    for (uint32_t i = 1; i < CConfigurationServerConnection::kLinkTries; ++i) {
        uint32_t interval = 0;
        ASSERT_TRUE(m_timers.FireWhenArmed(interval)) << i;
        EXPECT_EQ(interval, CConfigurationServerConnection::kReconnectMs);
    }
    end = bound();
    while (answers.Count() < 2 && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(answers.Count(), 2u);
    EXPECT_FALSE(answers.results[1].first);
    EXPECT_EQ(answers.results[1].second.rfind("No connection possible to 127.0.0.1 after 5 tries", 0), 0u)
        << answers.results[1].second;
    connection.Stop();
    cfg::FrameworkHooks().management = nullptr;
}

}  // namespace
