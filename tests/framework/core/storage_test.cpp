#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "framework/core/storage/RemoteSender.h"
#include "logtrace_fixture.h"

namespace logtrace_test {
namespace {

using Tav::Ng::Storage::CKeyPathLess;
using Tav::Ng::Storage::CLineBuffer;
using Tav::Ng::Storage::CStorage;
using Tav::Ng::Storage::CValueMessage;

// Records what the storage hands to the management-server connection.
class CRecordingSender final : public Tav::Ng::Storage::IRemoteLineSender {
public:
    struct CLine {
        std::string connection;
        int32_t kind;
        std::string prefix;
        std::string text;
        uint32_t length;
        bool enabled;
    };
    bool Start() override {
        ++starts;
        return true;
    }
    void Stop() override { ++stops; }
    void AddConnection(const std::string& name) override {
        std::lock_guard<std::mutex> guard(lock);
        connections.push_back(name);
    }
    bool Write(const std::string& connection, int32_t kind, const std::string& prefix, const CLineBuffer& line,
               uint32_t length, bool enabled) override {
        std::lock_guard<std::mutex> guard(lock);
        lines.push_back({connection, kind, prefix, line.Data(), length, enabled});
        return true;
    }

    std::mutex lock;
    std::atomic<int> starts{0}, stops{0};
    std::vector<std::string> connections;
    std::vector<CLine> lines;
};

class StorageTest : public LogTraceTest {
protected:
    void SetUp() override {
        LogTraceTest::SetUp();
        Storage().SetRemoteSender(&m_sender);
    }
    void TearDown() override {
        Flush();
        // Back to the targets of an empty configuration.
        Tav::Ng::Storage::CConfigurationAccess::GetInstance().SetReader(&m_empty);
        Storage().Apply();
        Storage().SetRemoteSender(nullptr);
        LogTraceTest::TearDown();
    }
    std::string StateFolder() const { return (m_dir / ".local/state/talmo").string(); }
    static std::string Key(const char* kind, const char* side) { return std::string("Storage\\") + kind + "\\" + side; }

    CRecordingSender m_sender;
    CFakeConfiguration m_empty;
};

// ---------------------------------------------------------------- targets

TEST_F(StorageTest, TargetsWithoutConfiguration) {
    CScopedEnv log("tavlogpath", nullptr), trace("tavtracepath", nullptr);
    ASSERT_TRUE(Storage().Apply());
    struct Case {
        int32_t kind;
        bool enable;
        std::string directory;
        uint32_t maxFileSize;
    };
    const Case cases[] = {
        {IStorageInterface::eStatus, false, "", 262144000},
        {IStorageInterface::eFunStatus, false, "", 262144000},
        {IStorageInterface::eLog, true, StateFolder(), 52428800},
        {IStorageInterface::eTrace, false, StateFolder(), 262144000},
    };
    for (const Case& c : cases) {
        const CStorage::CLocalTarget local = Storage().GetLocalTarget(c.kind);
        EXPECT_EQ(local.enable, c.enable) << c.kind;
        EXPECT_EQ(local.directory, c.directory) << c.kind;
        EXPECT_EQ(local.maxFileSize, c.maxFileSize) << c.kind;
        EXPECT_EQ(Storage().IsLocalEnabled(c.kind), c.enable);
        EXPECT_EQ(Storage().GetDirectory(c.kind), c.directory);
        const CStorage::CRemoteTarget remote = Storage().GetRemoteTarget(c.kind);
        EXPECT_FALSE(remote.enable);
        EXPECT_EQ(remote.connectionName, "");
    }
    EXPECT_TRUE(Log().IsEnabled());
    EXPECT_FALSE(Trace().IsEnabled());
    EXPECT_EQ(m_sender.starts.load(), 1);
    EXPECT_TRUE(m_sender.connections.empty());

    Facade().LogFormat("to the state folder");
    Facade().TraceFormat("nowhere");
    Flush();
    EXPECT_EQ(ReadLines(fs::path(StateFolder()) / "Talmo[1].log"),
              (std::vector<std::string>{std::string(kLogPrefix) + "to the state folder"}));
    EXPECT_FALSE(fs::exists(fs::path(StateFolder()) / "Talmo[1].trc"));
}

TEST_F(StorageTest, EnvironmentFoldersForEmptyDirectories) {
    const std::string logFolder = (m_dir / "logs").string(), traceFolder = (m_dir / "traces").string();
    CScopedEnv log("tavlogpath", logFolder.c_str()), trace("tavtracepath", traceFolder.c_str());
    struct Case {
        const char* what;
        void (*configure)(CFakeConfiguration&);
    };
    const Case cases[] = {
        {"keys missing", [](CFakeConfiguration&) {}},
        {"keys with empty directories",
         [](CFakeConfiguration& c) {
             c.Set(Key("Log", "local"), "directory", CConfigValue::String(""));
             c.Set(Key("Trace", "local"), "directory", CConfigValue::String(""));
             c.Set(Key("Status", "local"), "directory", CConfigValue::String(""));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CFakeConfiguration configuration;
        c.configure(configuration);
        Tav::Ng::Storage::CConfigurationAccess::GetInstance().SetReader(&configuration);
        Storage().Apply();
        EXPECT_EQ(Storage().GetDirectory(IStorageInterface::eLog), logFolder);
        EXPECT_EQ(Storage().GetDirectory(IStorageInterface::eTrace), traceFolder);
        EXPECT_EQ(Storage().GetDirectory(IStorageInterface::eStatus), "");
        Tav::Ng::Storage::CConfigurationAccess::GetInstance().SetReader(&m_config);
    }
    Facade().LogFormat("in tavlogpath");
    Flush();
    EXPECT_EQ(ReadLines(fs::path(logFolder) / "Talmo[1].log"),
              (std::vector<std::string>{std::string(kLogPrefix) + "in tavlogpath"}));
}

TEST_F(StorageTest, ExistingKeyTakesItsValuesAndTheBindingDefaults) {
    m_config.Set(Key("Trace", "local"), "directory", CConfigValue::String(m_dir.string() + "/t"));
    m_config.Set(Key("Log", "local"), "maxfilesize", CConfigValue::Integer(1000));
    m_config.Set(Key("Log", "local"), "enable", CConfigValue::Integer(0));
    m_config.Set(Key("Status", "remote"), "connectionname", CConfigValue::String("monitor"));
    m_config.Set(Key("FunStatus", "remote"), "enable", CConfigValue::Integer(1));
    m_config.Set(Key("Log", "remote"), "connectionname", CConfigValue::String("mgmt"));
    m_config.Set(Key("Log", "remote"), "enable", CConfigValue::Integer(1));
    Storage().Apply();

    const CStorage::CLocalTarget trace = Storage().GetLocalTarget(IStorageInterface::eTrace);
    EXPECT_TRUE(trace.enable);  // enable defaults to 1 for an existing key
    EXPECT_EQ(trace.directory, m_dir.string() + "/t");
    EXPECT_EQ(trace.maxFileSize, 262144000u);
    const CStorage::CLocalTarget log = Storage().GetLocalTarget(IStorageInterface::eLog);
    EXPECT_FALSE(log.enable);
    EXPECT_EQ(log.maxFileSize, 1000u);
    EXPECT_TRUE(Trace().IsEnabled());
    EXPECT_TRUE(Log().IsEnabled());  // through its remote target
    EXPECT_EQ(Storage().GetRemoteTarget(IStorageInterface::eStatus).connectionName, "monitor");
    EXPECT_TRUE(Storage().GetRemoteTarget(IStorageInterface::eStatus).enable);
    EXPECT_TRUE(Storage().GetRemoteTarget(IStorageInterface::eFunStatus).enable);
    // Only enabled targets with a name are handed to the sender.
    EXPECT_EQ(m_sender.connections, (std::vector<std::string>{"monitor", "mgmt"}));

    Facade().LogFormat("remote %d", 1);
    Flush();
    ASSERT_EQ(m_sender.lines.size(), 1u);
    EXPECT_EQ(m_sender.lines[0].connection, "mgmt");
    EXPECT_EQ(m_sender.lines[0].kind, IStorageInterface::eLog);
    EXPECT_EQ(m_sender.lines[0].prefix, kLogPrefix);
    EXPECT_EQ(m_sender.lines[0].text, "remote 1");
    EXPECT_EQ(m_sender.lines[0].length, 9u);
    EXPECT_TRUE(m_sender.lines[0].enabled);
    EXPECT_FALSE(fs::exists(fs::path(StateFolder()) / "Talmo[1].log"));
    EXPECT_EQ(ReadLines(m_dir / "t" / "Talmo[1].trc"),
              (std::vector<std::string>{kTracePrefixTime + ThreadTag() + "remote 1"}));
}

TEST_F(StorageTest, ChangesSwitchTheLogAndTraceWriters) {
    Storage().Apply();
    struct Step {
        const char* what;
        const char* key;
        CConfigEntry entry;
        bool logEnabled, traceEnabled;
    };
    const Step steps[] = {
        {"log file off", "Storage\\Log\\local", Entry("", {{"enable", CConfigValue::Integer(0)}}), false, false},
        {"log remote on", "Storage\\Log\\remote", Entry("", {{"enable", CConfigValue::Integer(1)}}), true, false},
        {"log remote off", "Storage\\Log\\remote", Entry("", {{"enable", CConfigValue::Integer(0)}}), false, false},
        {"log file on", "storage\\log\\LOCAL", Entry("", {}), true, false},
        {"trace file on", "Storage\\Trace\\local", Entry("", {{"directory", CConfigValue::String("")}}), true, true},
        {"a sub-key is not a target", "Storage\\Trace\\local", Entry("sub", {{"enable", CConfigValue::Integer(0)}}),
         true, true},
    };
    for (const Step& s : steps) {
        m_config.ChangeEntry(s.key, s.entry);
        EXPECT_EQ(Log().IsEnabled(), s.logEnabled) << s.what;
        EXPECT_EQ(Trace().IsEnabled(), s.traceEnabled) << s.what;
    }
    EXPECT_EQ(Storage().GetDirectory(IStorageInterface::eTrace), StateFolder());
    // A connection name that changes later is not handed to the sender.
    m_config.ChangeEntry("Storage\\Log\\remote", Entry("", {{"connectionname", CConfigValue::String("late")}}));
    EXPECT_EQ(Storage().GetRemoteTarget(IStorageInterface::eLog).connectionName, "late");
    EXPECT_TRUE(m_sender.connections.empty());
}

TEST_F(StorageTest, LineWithoutTargetIsDroppedAndItsBufferReturned) {
    Storage().SetLocalEnabled(IStorageInterface::eStatus, false);
    const size_t before = Storage().GetBuffersInUse();
    for (int32_t kind : {int32_t(IStorageInterface::eStatus), int32_t(7), int32_t(-1)}) {
        CLineBuffer* buffer = Storage().AllocBuffer(1024);
        std::strcpy(buffer->Data(), "gone");
        EXPECT_EQ(Storage().GetBuffersInUse(), before + 1);
        Storage().Write(kind, "Talmo[1].status", "", buffer, 5);
        EXPECT_EQ(Storage().GetBuffersInUse(), before) << kind;
    }
    Flush();
    EXPECT_FALSE(fs::exists(m_dir / "Talmo[1].status"));
    EXPECT_TRUE(m_sender.lines.empty());
}

TEST_F(StorageTest, KindsOutsideTheFourAreIgnored) {
    for (int32_t kind : {-1, 4, 100}) {
        Storage().SetDirectory(kind, "/somewhere");
        Storage().SetLocalEnabled(kind, true);
        EXPECT_EQ(Storage().GetDirectory(kind), "");
        EXPECT_FALSE(Storage().IsLocalEnabled(kind));
    }
    Storage().SetDirectory(IStorageInterface::eStatus, "/status");
    EXPECT_EQ(Storage().GetDirectory(IStorageInterface::eStatus), "/status");
}

// ---------------------------------------------------------------- buffers

TEST_F(StorageTest, LineBuffers) {
    struct Case {
        uint32_t size;
        bool onHeap;
    };
    const Case cases[] = {{1, false}, {1024, false}, {1025, true}, {2000, true}, {70000, true}};
    for (const Case& c : cases) {
        CLineBuffer* buffer = Storage().AllocBuffer(c.size);
        EXPECT_EQ(buffer->Size(), c.size);
        EXPECT_EQ(buffer->IsOnHeap(), c.onHeap) << c.size;
        std::memset(buffer->Data(), 'x', c.size - 1);
        buffer->Data()[c.size - 1] = '\0';
        CLineBuffer* copy = Storage().CloneBuffer(*buffer);
        EXPECT_EQ(copy->Size(), c.size);
        EXPECT_EQ(std::string(copy->Data()), std::string(c.size - 1, 'x'));
        Storage().FreeBuffer(copy);
        buffer->Resize(10);
        EXPECT_FALSE(buffer->IsOnHeap());
        EXPECT_EQ(buffer->Data()[0], '\0');
        Storage().FreeBuffer(buffer);
    }
}

// ------------------------------------------------------------ value table

TEST(KeyPathLess, Order) {
    const CKeyPathLess less;
    auto lessThan = [&](const char* a, const char* b) { return less({a, ""}, {b, ""}); };
    EXPECT_TRUE(lessThan("a\\b", "a0"));
    EXPECT_TRUE(lessThan("a\\b", "ab"));
    EXPECT_TRUE(lessThan("a", "a\\b"));
    EXPECT_FALSE(lessThan("a\\b", "a"));
    EXPECT_TRUE(lessThan("A", "a"));
    EXPECT_TRUE(lessThan("\x80", "a"));  // signed bytes
    EXPECT_TRUE(less({"k", "a"}, {"k", "b"}));
    EXPECT_FALSE(less({"k", "b"}, {"k", "a"}));
    EXPECT_FALSE(less({"k", "a"}, {"k", "a"}));
}

TEST_F(StorageTest, StoredValuesFillTheValueMessage) {
    Storage().StoreInteger("App\\Stats", "calls", 3);
    CValueMessage message = Storage().GetValueMessage();
    EXPECT_EQ(message.messageType, CValueMessage::eMT_STATUS);
    EXPECT_EQ(message.applicationName, "Talmo");
    EXPECT_EQ(message.applicationVersion, "1.02 build 003");
    ASSERT_EQ(message.intData.size(), 1u);
    EXPECT_EQ(message.intData[0].key, "App\\Stats");
    EXPECT_EQ(message.intData[0].valueName, "calls");
    EXPECT_EQ(message.intData[0].operation, 0);
    EXPECT_EQ(message.intData[0].data, 3);
    EXPECT_TRUE(message.stringData.empty());

    Storage().StoreString("App\\Stats\\Sub", "state", "up");
    Storage().StoreString("App0", "other", "no");
    Storage().StoreInteger("App\\Stats", "calls", 4);  // overwrites
    Storage().StoreString("App\\Stats", "name", "x");
    message = Storage().GetValueMessage();
    ASSERT_EQ(message.stringData.size(), 1u);  // a store reports its own value only
    EXPECT_EQ(message.stringData[0].valueName, "name");
    EXPECT_FALSE(message.stringData[0].encrypt);
    EXPECT_FALSE(message.stringData[0].hideFromTrace);

    struct Case {
        const char* key;
        const char* valueName;
        std::vector<std::string> expected;  // key/name=value in message order
    };
    const Case cases[] = {
        {"App\\Stats", "", {"App\\Stats/calls=4", "App\\Stats/name=x", "App\\Stats\\Sub/state=up"}},
        {"App", "", {"App\\Stats/calls=4", "App\\Stats/name=x", "App\\Stats\\Sub/state=up", "App0/other=no"}},
        {"App\\Stats", "name", {"App\\Stats/name=x"}},
        {"App\\Stats", "missing", {}},
        {"Nothing", "", {}},
    };
    for (const Case& c : cases) {
        Storage().SendStoredValues(c.key, c.valueName);
        message = Storage().GetValueMessage();
        std::vector<std::string> got;
        // Integers and texts are kept apart; merge them back in table order.
        std::vector<std::pair<std::pair<std::string, std::string>, std::string>> all;
        for (const auto& e : message.intData) all.push_back({{e.key, e.valueName}, std::to_string(e.data)});
        for (const auto& e : message.stringData) all.push_back({{e.key, e.valueName}, e.data});
        std::sort(all.begin(), all.end(),
                  [](const auto& a, const auto& b) { return CKeyPathLess()(a.first, b.first); });
        for (const auto& [name, value] : all) got.push_back(name.first + "/" + name.second + "=" + value);
        EXPECT_EQ(got, c.expected) << c.key << " " << c.valueName;
        EXPECT_EQ(message.messageType, c.expected.empty() ? 0u : CValueMessage::eMT_STATUS);
    }
}

// ---------------------------------------------------------------- threads

TEST_F(StorageTest, TargetsChangeSafelyWhileLinesAreRouted) {
    Storage().Apply();
    m_config.ChangeEntry("Storage\\Log\\local",
                         Entry("", {{"directory", CConfigValue::String(m_dir.string() + "/a")}}));
    std::atomic<bool> done{false};
    std::thread configurer([&] {
        for (int i = 0; !done.load(); ++i) {
            m_config.ChangeEntry(
                "Storage\\Log\\local",
                Entry("", {{"enable", CConfigValue::Integer(1)},
                           {"directory", CConfigValue::String(m_dir.string() + (i % 2 ? "/a" : "/b"))}}));
            m_config.ChangeEntry("Storage\\Log\\remote", Entry("", {{"enable", CConfigValue::Integer(i % 2)},
                                                                    {"connectionname", CConfigValue::String("c")}}));
            Storage().SetLocalEnabled(IStorageInterface::eTrace, i % 3 == 0);
        }
    });
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t)
        writers.emplace_back([t] {
            for (int i = 0; i < 200; ++i)
                Tav::Ng::LogTrace::CLogTraceFacade::GetInstance().LogFormat("writer %d line %d", t, i);
        });
    for (std::thread& writer : writers) writer.join();
    done = true;
    configurer.join();
    Flush();
    size_t lines = ReadLines(m_dir / "a" / "Talmo[1].log").size() + ReadLines(m_dir / "b" / "Talmo[1].log").size();
    EXPECT_EQ(lines, 800u);
    EXPECT_EQ(Storage().GetBuffersInUse(), 0u);
}

}  // namespace
}  // namespace logtrace_test

namespace logtrace_test {
namespace {

TEST(LineBufferPool, PagedPoolLendsAndTakesBackAcrossPages) {
    Tav::Ng::Storage::CPagedLineBufferPool pool;
    EXPECT_TRUE(pool.IsPaged());
    std::vector<CLineBuffer*> buffers;
    for (uint32_t i = 0; i < 200; ++i) {  // several pages' worth
        CLineBuffer* buffer = pool.Alloc();
        buffer->Init(i % 2 == 0 ? 100 : 3000);
        std::memset(buffer->Data(), 'a' + i % 26, buffer->Size() - 1);
        buffer->Data()[buffer->Size() - 1] = '\0';
        buffers.push_back(buffer);
    }
    for (uint32_t i = 0; i < buffers.size(); ++i)
        EXPECT_EQ(std::string(buffers[i]->Data()),
                  std::string(buffers[i]->Size() - 1, static_cast<char>('a' + i % 26)));
    for (CLineBuffer* buffer : buffers) pool.Free(buffer);
    CLineBuffer* again = pool.Alloc();
    again->Init(10);
    EXPECT_FALSE(again->IsOnHeap());
    pool.Free(again);
}

}  // namespace
}  // namespace logtrace_test
