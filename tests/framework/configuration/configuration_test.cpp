// The configuration object: store kinds, loading at start with its
// time-out, and stopping.
#include <gtest/gtest.h>

#include <thread>

#include "ConfigFixture.h"
#include "framework/configuration/Configuration.h"
#include "framework/configuration/FrameworkTestOverrides.h"
#include "framework/core/threads/ThreadPool.h"
#include "platform/registry/Registry.h"
#include "platform/time/Clock.h"

namespace config_test {
namespace {

namespace reg = platform::registry;
using cfg::CConfiguration;
using cfg::CConfigurationStore;
using cfg::CConfigurationValue;
using cfg::CPushService;
using Tav::Ng::Synchronization::CFrameworkLock;

// The framework's pool is shut down after the last test, so that no worker
// outlives it.
class PoolEnvironment : public ::testing::Environment {
public:
    void SetUp() override { Tav::Ng::CThreadPool::GetInstance().Start(); }
    void TearDown() override { Tav::Ng::CThreadPool::GetInstance().Shutdown(); }
};
// GoogleTest owns and deletes the registered environment. The variable is there only so that the
// registration runs during static initialisation, before the tests start.
[[maybe_unused]] ::testing::Environment* const g_pool = ::testing::AddGlobalTestEnvironment(new PoolEnvironment);

// A database store that keeps the load for the test to answer.
class DatabaseStore final : public cfg::CDatabasePhysicalStore {
public:
    // Joins the four values in the order of the arguments, so that one string comparison shows a
    // swapped pair.
    void SetConnectionParameters(const std::string& dataSource, const std::string& userName,
                                 const std::string& password, const std::string& scheme) override {
        parameters = dataSource + "|" + userName + "|" + password + "|" + scheme;
    }
    // Keeps the request and reports it as pending, so the caller has to wait until Answer
    // completes it. With keepLoad off it returns 0 and drops the request: no completion will ever
    // come.
    int LoadConfiguration(CConfigurationStore* s, cfg::StoreRequestPtr request) override {
        std::lock_guard<std::mutex> guard(mutex);
        if (!keepLoad) return 0;
        store = s;
        load = std::move(request);
        // Set only after store and load are filled in, so a test that has waited for it can call
        // Answer.
        kept.Set();
        return cfg::kStorePending;
    }
    int WriteValue(const std::string&, const std::string&, const CConfigurationValue&, CConfigurationStore*,
                   cfg::StoreRequestPtr, bool) override {
        return 0;
    }
    int DeleteValue(const std::string&, const std::string&, CConfigurationStore*, cfg::StoreRequestPtr, bool) override {
        return 0;
    }
    int Commit(CConfigurationStore*, cfg::StoreRequestPtr) override { return 0; }
    int Rollback(CConfigurationStore*, cfg::StoreRequestPtr) override { return 0; }
    // Completes the kept load from the test's side, with the framework lock taken before the
    // store's own mutex. The request is moved out and cleared, so a second call does nothing.
    void Answer(bool success, const std::string& text) {
        CFrameworkLock lock;
        std::lock_guard<std::mutex> guard(mutex);
        if (load) store->OnResult(std::move(load), success, text, true);
        load = nullptr;
    }

    std::mutex mutex;
    bool keepLoad = true;
    CConfigurationStore* store = nullptr;
    cfg::StoreRequestPtr load;
    // Manual reset: once a load was kept, later waits return at once.
    platform::Event kept{platform::Event::Reset::Manual};
    std::string parameters;
};

class ConfigurationTest : public ConfigTest {
protected:
    // Must stay declared before m_push, whose initialiser takes a reference to it.
    CConfigurationStore m_store;
    CPushService m_push{m_store};
};

TEST_F(ConfigurationTest, TheStoreKindChoosesStoreAndBase) {
    DatabaseStore database;
    cfg::FrameworkHooks().databaseStore = &database;
    // Answers each parameter with its own name in brackets, so the joined string at the end shows
    // which parameter went to which argument.
    cfg::FrameworkTestOverrides().getParameter = [](const std::string& name, const std::string&) {
        return "[" + name + "]";
    };
    struct Case {
        uint32_t kind;
        const char* base;
        const char* store;  // "none", "registry", "database"
    };
    // The names "PC1" and "App" from the fixture appear in lower case in the bases. Kinds 3 and 4
    // share the one database store, and 9 has to end up like 1, with no store and the root as
    // base.
    const Case cases[] = {
        {0, "\\machines\\pc1\\app\\0\\", "none"},
        {1, "\\", "none"},
        {2, "\\machines\\pc1\\", "registry"},
        {3, "\\", "database"},
        {4, "\\", "database"},
        {9, "\\", "none"},
    };
    for (const Case& c : cases) {
        cfg::FrameworkTestOverrides().storeKind = static_cast<cfg::EConfigurationStoreKind>(c.kind);
        // Made anew in each pass over the same m_store, and gone before the next pass begins.
        CConfiguration configuration(m_store, m_push);
        ASSERT_TRUE(configuration.Init());
        EXPECT_EQ(m_store.GetBase(), c.base) << c.kind;
        // The registry and database stores are recognised by address, the empty store by its type.
        // A null pointer matches none of these and gives "?".
        const cfg::CPhysicalStore* physical = m_store.GetPhysicalStore();
        const std::string which = physical == &configuration.GetRegistryStore()            ? "registry"
                                  : physical == &database                                  ? "database"
                                  : dynamic_cast<const cfg::CPhysicalStoreNone*>(physical) ? "none"
                                                                                           : "?";
        EXPECT_EQ(which, c.store) << c.kind;
    }
    EXPECT_EQ(database.parameters, "[datasource]|[username]|[password]|[scheme]");
    EXPECT_EQ(m_store.GetPhysicalStore(), nullptr) << "a configuration that goes takes its stores along";
}

TEST_F(ConfigurationTest, StartLoadsTheRegistryTree) {
    // The value has to exist before Start, which reads the tree. It lies under the base of the
    // registry kind, \machines\pc1\.
    reg::Key key;
    ASSERT_EQ(
        reg::Key::Create(reg::Hive::CurrentUser,
                         "Software\\Korvex\\ZurozereveRezurodAV\\NGConfiguration\\machines\\pc1\\system\\net", key),
        reg::Error::Ok);
    ASSERT_EQ(key.SetDword("port", 5060), reg::Error::Ok);
    cfg::FrameworkTestOverrides().storeKind = cfg::cskRegistry;
    CConfiguration configuration(m_store, m_push);
    configuration.Init();
    {
        // Started with the framework lock held: the wait gives it up, so the
        // load thread can fill the tree.
        CFrameworkLock lock;
        EXPECT_TRUE(configuration.Start());
    }
    EXPECT_TRUE(configuration.IsLoaded());
    EXPECT_EQ(configuration.GetErrorText(), "");
    CFrameworkLock lock;
    CConfigurationValue value;
    // Stored as "net" and "port" but asked for in another case: names are matched without regard
    // to it.
    ASSERT_TRUE(m_store.GetValue("Net", "Port", value));
    EXPECT_EQ(value.GetInteger(), 5060);
}

TEST_F(ConfigurationTest, StartGivesUpWhenTheLoadDoesNotFinishInTime) {
    // Ticks move only through Advance, so the time-out is reached without waiting for it in real
    // time.
    platform::FakeTickSource ticks(1000);
    platform::ScopedTickSource scoped(ticks);
    DatabaseStore database;
    cfg::FrameworkHooks().databaseStore = &database;
    cfg::FrameworkTestOverrides().storeKind = cfg::cskDatabase;
    CConfiguration configuration(m_store, m_push);
    configuration.Init();

    platform::Event done(platform::Event::Reset::Manual);
    // Begins as true, so that false can only come from Start.
    bool started = true;
    std::thread starter([&] {
        started = configuration.Start();
        done.Set();
    });
    // The load is with the store now, so Start is past handing it over before time moves.
    ASSERT_TRUE(database.kept.Wait(20000));
    ticks.Advance(CConfiguration::kLoadTimeoutMs - 1);
    EXPECT_FALSE(done.Wait(200)) << "still within the time";
    // (Start may have read its starting tick only after the first step.)
    while (!done.Wait(10)) ticks.Advance(1000);
    // After the join, started can be read here without a lock.
    starter.join();
    EXPECT_FALSE(started);
    EXPECT_FALSE(configuration.IsLoaded());
    EXPECT_EQ(configuration.GetErrorText(), "Timed out loading the configuration");

    // The late answer is still taken.
    database.Answer(true, "loaded late");
    EXPECT_TRUE(configuration.IsLoaded());
}

TEST_F(ConfigurationTest, StartRecordsAFailedLoadAndGoesOn) {
    DatabaseStore database;
    cfg::FrameworkHooks().databaseStore = &database;
    cfg::FrameworkTestOverrides().storeKind = cfg::cskDatabase2;
    CConfiguration configuration(m_store, m_push);
    configuration.Init();
    // Start blocks this thread until the load is answered, so the answer has to come from another
    // one.
    std::thread answer([&] {
        database.kept.Wait(20000);
        database.Answer(false, "Error loading");
    });
    // True does not mean loaded: a load that was answered with a failure lets Start succeed, and
    // only IsLoaded and the error text tell of it.
    EXPECT_TRUE(configuration.Start());
    answer.join();
    EXPECT_FALSE(configuration.IsLoaded());
    EXPECT_EQ(configuration.GetErrorText(), "Error loading");
}

TEST_F(ConfigurationTest, StartDoesNotWaitForALoadThatWasNotKept) {
    platform::FakeTickSource ticks;
    platform::ScopedTickSource scoped(ticks);  // time stands still: a wait would hang
    DatabaseStore database;
    // Must be set before Start, since LoadConfiguration looks at it when the load is handed over.
    database.keepLoad = false;
    cfg::FrameworkHooks().databaseStore = &database;
    cfg::FrameworkTestOverrides().storeKind = cfg::cskDatabase;
    CConfiguration configuration(m_store, m_push);
    configuration.Init();
    EXPECT_TRUE(configuration.Start());
}

TEST_F(ConfigurationTest, StopLetsAWaitingStartReturn) {
    platform::FakeTickSource ticks;
    platform::ScopedTickSource scoped(ticks);
    DatabaseStore database;
    cfg::FrameworkHooks().databaseStore = &database;
    cfg::FrameworkTestOverrides().storeKind = cfg::cskDatabase;
    CConfiguration configuration(m_store, m_push);
    configuration.Init();
    // What Start returns is left open here; the test asks only that it returns.
    std::thread starter([&] { configuration.Start(); });
    ASSERT_TRUE(database.kept.Wait(20000));
    // The load is never answered and the ticks stand still, so Stop is the one thing that can end
    // the wait. Without it the join below would hang.
    configuration.Stop();
    starter.join();
}

// A management channel whose Start gives the answer the test has set, and which counts its stops.
class Channel final : public cfg::IManagementChannel {
public:
    bool Start() override { return started; }
    void Stop() override { ++stops; }
    bool SendUpwards(const cfg::CAnnouncement&) override { return false; }
    bool SendDownwards(const cfg::CAnnouncement&) override { return false; }
    bool SendTo(uintptr_t, const cfg::CAnnouncement&) override { return false; }
    bool started = false;
    int stops = 0;
};

TEST_F(ConfigurationTest, StartAnswersWithTheConfigurationServerConnection) {
    Channel channel;
    cfg::FrameworkHooks().management = &channel;
    CConfiguration configuration(m_store, m_push);
    configuration.Init();
    // Start passes on the channel's answer, and a failed Start may be repeated on the same object.
    EXPECT_FALSE(configuration.Start());
    channel.started = true;
    EXPECT_TRUE(configuration.Start());
    configuration.Stop();
    // Exactly one: neither the failed Start nor the repeated one stopped the channel.
    EXPECT_EQ(channel.stops, 1);
}

}  // namespace
}  // namespace config_test
