// The registry store: loading the tree, the job worker, retries and the
// jobs that can never work.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <thread>

#include "ConfigFixture.h"
#include "framework/configuration/FrameworkTestOverrides.h"
#include "framework/configuration/registry/PhysicalStoreReg.h"
#include "platform/registry/Registry.h"

namespace config_test {
namespace {

namespace reg = platform::registry;
using cfg::CConfigurationStore;
using cfg::CConfigurationValue;
using cfg::CPhysicalStoreReg;
using Tav::Ng::Synchronization::CFrameworkLock;

// The store's own absolute keys start with a backslash and are appended to this path, so the store
// key \k is checked in the hive as kBase + "\\k".
const std::string kBase = "Software\\Korvex\\ZurozereveRezurodAV\\NGConfiguration";

// EXPECT is used because ASSERT returns without a value and so does not compile in a function that
// returns a key. A failure is reported with the path, and the test goes on with the key as it is.
reg::Key CreateKey(const std::string& path) {
    reg::Key key;
    EXPECT_EQ(reg::Key::Create(reg::Hive::CurrentUser, path, key), reg::Error::Ok) << path;
    return key;
}

// Whatever error Open gives counts as absent, not only NotFound, so an EXPECT_FALSE on this proves
// only that the key could not be opened.
bool KeyExists(const std::string& path) {
    reg::Key key;
    return reg::Key::Open(reg::Hive::CurrentUser, path, key) == reg::Error::Ok;
}

// Fixture for a store backed by the registry. Requests go in through Load, Write and Delete under
// the framework lock, their results arrive later in a RecordingOwner, and the tests wait for them
// there with the lock released. The worker is not started here: each test calls StartWorker when
// it wants jobs to run, which lets it prepare or block the hive first.
class RegistryStoreTest : public ConfigTest {
protected:
    void SetUp() override {
        ConfigTest::SetUp();
        // Relative keys now resolve below \machines\pc1, so "connections" in a lookup with the
        // default scope means \machines\pc1\system\connections.
        m_store.SetMachineBase("pc1");
        m_store.SetPhysicalStore(&m_registry);
    }
    void TearDown() override {
        // Gone, with its threads, before the hooks it reads are reset.
        m_registryHolder.reset();
        ConfigTest::TearDown();
    }

    // Loads the tree and waits for the result.
    RecordingOwner::Result Load() {
        // The owner lives in this stack frame, so the function has to wait for the result before
        // it returns.
        RecordingOwner owner;
        {
            // The lock covers the call alone. It is released before the wait, so that whoever
            // delivers the result is free to take it.
            CFrameworkLock lock;
            EXPECT_EQ(m_store.Load(&owner, 9), cfg::kStorePending);
        }
        EXPECT_TRUE(owner.WaitFor(1));
        // If the wait timed out, at() throws and fails the test, where operator[] would read past
        // the end of an empty list.
        return owner.Results().at(0);
    }

    // Queues one write for m_owner and returns the store's answer, kStorePending when a result
    // will follow. All results of a test collect in m_owner, so WaitFor takes the running total
    // and not the number of new jobs.
    int Write(const std::string& key, const std::string& name, const CConfigurationValue& value, uintptr_t context,
              bool last = true) {
        CFrameworkLock lock;
        return m_store.WriteValue(key, name, value, &m_owner, context, last);
    }
    int Delete(const std::string& key, const std::string& name, uintptr_t context, bool last = true) {
        CFrameworkLock lock;
        return m_store.DeleteValue(key, name, &m_owner, context, last);
    }

    // Makes every write of the hive fail until Unblock (the hive's lock file
    // becomes a folder; root is refused that as anybody else).
    void Block() {
        // The folder may not exist yet when a test blocks the hive before anything was written. A
        // lock file left by an earlier write has to go first, because a directory cannot be
        // created over a regular file.
        std::filesystem::create_directories(RegistryFolder());
        std::filesystem::remove(RegistryFolder() + "/user.registry.lock");
        std::filesystem::create_directory(RegistryFolder() + "/user.registry.lock");
    }
    void Unblock() { std::filesystem::remove(RegistryFolder() + "/user.registry.lock"); }

    CConfigurationStore m_store;
    // Held by pointer so that TearDown can destroy the registry store, and with it its threads,
    // before the rest of the fixture. The reference below is initialized from it and so must stay
    // declared after it; it must not be used once the holder is reset.
    std::unique_ptr<CPhysicalStoreReg> m_registryHolder = std::make_unique<CPhysicalStoreReg>();
    CPhysicalStoreReg& m_registry = *m_registryHolder;
    RecordingOwner m_owner;
};

TEST_F(RegistryStoreTest, AMissingTreeLoadsAsEmpty) {
    const RecordingOwner::Result result = Load();
    EXPECT_TRUE(result.success);
    EXPECT_EQ(result.text, "Successfully loaded from the registry");
    // The 9 that Load passed in comes back unchanged, which is how an owner tells its requests
    // apart.
    EXPECT_EQ(result.context, 9u);
    EXPECT_TRUE(result.last);
    EXPECT_EQ(m_store.GetEntryCount(), 0u);
    RecordingOwner again;
    CFrameworkLock lock;
    // The answer is 0 instead of kStorePending, so no result is to be waited for.
    EXPECT_EQ(m_store.Load(&again, 1), 0) << "a second load is refused";
}

TEST_F(RegistryStoreTest, LoadTakesEveryKeyAndTheValueTypesItKnows) {
    reg::Key root = CreateKey(kBase);
    ASSERT_EQ(root.SetDword("RootValue", 5), reg::Error::Ok);
    reg::Key key = CreateKey(kBase + "\\Machines\\PC1\\System\\Connections");
    ASSERT_EQ(key.SetString("Host", "example.org"), reg::Error::Ok);
    // The marker at the front is cut off on loading and becomes the encrypted flag: the stored
    // text turns into "ab12" with IsEncrypted true. JobsWriteInOrderAndCompleteOnce checks the
    // opposite direction.
    ASSERT_EQ(key.SetString("Secret", "@@ENCRYPTED@@ab12"), reg::Error::Ok);
    // The explicit length keeps the closing NUL in the data: six characters and the NUL make 7.
    // The loaded text comes without it and unexpanded.
    ASSERT_EQ(key.SetValue("Expand", reg::ValueType::ExpandString, std::string("%HOME%\0", 7)), reg::Error::Ok);
    // Two strings, each with its NUL, and the final NUL: 6 + 7 + 1 = 14 bytes. Only the first
    // string reaches the tree.
    ASSERT_EQ(key.SetValue("Multi", reg::ValueType::MultiString, std::string("first\0second\0\0", 14)), reg::Error::Ok);
    // Integers in the tree are signed 32-bit, so this largest DWORD is read back as -1.
    ASSERT_EQ(key.SetDword("Port", 0xFFFFFFFFu), reg::Error::Ok);
    // Read with the lowest byte first these bytes are 1; swapped as big-endian they would be
    // 16777216. The load takes the former.
    ASSERT_EQ(key.SetValue("Big", reg::ValueType::DwordBigEndian, std::string("\x01\x00\x00\x00", 4)), reg::Error::Ok);
    ASSERT_EQ(key.SetBinary("Blob", "xyz"), reg::Error::Ok);
    ASSERT_EQ(key.SetQword("Wide", 1), reg::Error::Ok);

    const RecordingOwner::Result result = Load();
    EXPECT_TRUE(result.success) << result.text;
    CFrameworkLock lock;
    CConfigurationValue value;
    // Values directly in the base key are filed under the key \, and names are found whatever case
    // the lookup uses.
    ASSERT_TRUE(m_store.LookupValue("\\", "rootvalue", value, 0));
    EXPECT_EQ(value.GetInteger(), 5);
    ASSERT_TRUE(m_store.GetValue("connections", "host", value));
    EXPECT_EQ(value.GetString(), "example.org");
    EXPECT_FALSE(value.IsEncrypted());
    ASSERT_TRUE(m_store.GetValue("connections", "secret", value));
    EXPECT_EQ(value.GetString(), "ab12");
    EXPECT_TRUE(value.IsEncrypted());
    ASSERT_TRUE(m_store.GetValue("connections", "expand", value));
    EXPECT_EQ(value.GetString(), "%HOME%");
    ASSERT_TRUE(m_store.GetValue("connections", "multi", value));
    EXPECT_EQ(value.GetString(), "first");
    ASSERT_TRUE(m_store.GetValue("connections", "port", value));
    EXPECT_EQ(value.GetInteger(), -1);
    ASSERT_TRUE(m_store.GetValue("connections", "big", value));
    EXPECT_EQ(value.GetInteger(), 1) << "the four bytes as stored";
    EXPECT_FALSE(m_store.GetValue("connections", "blob", value)) << "REG_BINARY is skipped";
    EXPECT_FALSE(m_store.GetValue("connections", "wide", value));
    // Nine values were stored; the binary and the 64-bit one are left out, which makes 7.
    EXPECT_EQ(m_store.GetEntryCount(), 7u);
}

TEST_F(RegistryStoreTest, AValueThatCannotBeReadFailsTheLoad) {
    reg::Key key = CreateKey(kBase + "\\bad");
    // Two bytes where a DWORD needs four. The type is one the load takes, so the value is an error
    // and is not skipped as REG_BINARY is.
    ASSERT_EQ(key.SetValue("Short", reg::ValueType::Dword, "ab"), reg::Error::Ok);
    const RecordingOwner::Result result = Load();
    EXPECT_FALSE(result.success);
    EXPECT_EQ(result.text, "Error loading from the registry");
}

// A hive that cannot be read is no empty tree: the load fails and says why.
struct Spoiled {
    const char* what;
    // A plain function pointer: the lambdas below capture nothing and get the path as their
    // argument.
    void (*spoil)(const std::string& file);
    const char* reason;
};

// RegistryStoreTest supplies the store and the helpers, and the second base adds GetParam, so
// TEST_P can use both.
class SpoiledHive : public RegistryStoreTest, public ::testing::WithParamInterface<Spoiled> {};

TEST_P(SpoiledHive, FailsTheLoadAndSaysWhy) {
    reg::Key key = CreateKey(kBase + "\\x");
    ASSERT_EQ(key.SetDword("v", 1), reg::Error::Ok);
    const std::string file = reg::HiveFilePath(reg::Hive::CurrentUser);
    // The path has to be free before the spoiler runs, because mkfifo refuses a name that exists.
    std::filesystem::remove(file);
    GetParam().spoil(file);
    const RecordingOwner::Result result = Load();
    EXPECT_FALSE(result.success);
    // The text is the general message, the reason and the file in brackets, so the damaged case
    // ends in ": damaged file (" followed by the path and ")".
    EXPECT_EQ(result.text, std::string("Error loading from the registry: ") + GetParam().reason + " (" + file + ")");
}

// The names are also used as test names, so they may hold only letters, digits and underscores.
// The fifo stands for a hive that is there but is no regular file: the load has to report an error
// and must not hang waiting for a writer.
INSTANTIATE_TEST_SUITE_P(Hives, SpoiledHive,
                         ::testing::Values(Spoiled{"Damaged",
                                                   [](const std::string& file) {
                                                       FILE* out = std::fopen(file.c_str(), "w");
                                                       std::fputs("not a hive", out);
                                                       std::fclose(out);
                                                   },
                                                   "damaged file"},
                                           Spoiled{"Fifo",
                                                   [](const std::string& file) { ::mkfifo(file.c_str(), 0600); },
                                                   "input/output error"}),
                         [](const ::testing::TestParamInfo<Spoiled>& info) { return std::string(info.param.what); });

TEST_F(RegistryStoreTest, JobsWriteInOrderAndCompleteOnce) {
    ASSERT_TRUE(m_registry.StartWorker());
    // The contexts 1 to 4 follow the order of the calls, which lets the loop below check order and
    // completeness together. Only the fourth call is marked as last.
    EXPECT_EQ(Write("\\machines\\pc1\\system\\k", "Port", Int(80), 1, false), cfg::kStorePending);
    EXPECT_EQ(Write("\\machines\\pc1\\system\\k", "host", Str("h"), 2, false), cfg::kStorePending);
    EXPECT_EQ(Write("\\machines\\pc1\\system\\k", "secret", Str("ab12", true), 3, false), cfg::kStorePending);
    EXPECT_EQ(Write("\\machines\\pc1\\system\\k", "nothing", CConfigurationValue(), 4, true), cfg::kStorePending);
    ASSERT_TRUE(m_owner.WaitFor(4));
    const auto results = m_owner.Results();
    for (size_t i = 0; i < results.size(); ++i) {
        EXPECT_EQ(results[i].context, i + 1);
        EXPECT_TRUE(results[i].success);
        EXPECT_EQ(results[i].last, i == 3);
    }
    reg::Key key;
    ASSERT_EQ(reg::Key::Open(reg::Hive::CurrentUser, kBase + "\\machines\\pc1\\system\\k", key), reg::Error::Ok);
    uint32_t port = 0;
    std::string text;
    // Written as "Port" and found as "port".
    EXPECT_EQ(key.QueryDword("port", port), reg::Error::Ok);
    EXPECT_EQ(port, 80u);
    EXPECT_EQ(key.QueryString("secret", text), reg::Error::Ok);
    EXPECT_EQ(text, "@@ENCRYPTED@@ab12");
    reg::Value none;
    // The job for it still completed with success, as result 4 above shows.
    EXPECT_EQ(key.QueryValue("nothing", none), reg::Error::NotFound) << "a value of type 0 writes nothing";
    CFrameworkLock lock;
    EXPECT_EQ(m_store.GetEntryCount(), 0u) << "writes do not change the tree";
}

TEST_F(RegistryStoreTest, DeletingTheLastValueRemovesTheEmptyKeysAbove) {
    reg::Key keep = CreateKey(kBase + "\\keep");
    ASSERT_EQ(keep.SetDword("v", 1), reg::Error::Ok);
    reg::Key deep = CreateKey(kBase + "\\a\\b\\c");
    ASSERT_EQ(deep.SetDword("x", 1), reg::Error::Ok);
    // The tree has to hold the value before the delete; otherwise the last check, that the tree
    // loses it, would pass without proving anything.
    ASSERT_TRUE(Load().success);
    ASSERT_TRUE(m_registry.StartWorker());

    // x is the only value below \a, so removing it leaves c empty, then b, then a, and all three
    // go.
    ASSERT_EQ(Delete("\\a\\b\\c", "X", 1), cfg::kStorePending);
    ASSERT_TRUE(m_owner.WaitFor(1));
    EXPECT_TRUE(m_owner.Results()[0].success);
    EXPECT_FALSE(KeyExists(kBase + "\\a"));
    EXPECT_TRUE(KeyExists(kBase + "\\keep")) << "a key with values stays, and so does everything above it";
    CFrameworkLock lock;
    CConfigurationValue value;
    EXPECT_FALSE(m_store.LookupValue("\\a\\b\\c", "x", value, 0)) << "the tree loses the value too";
}

TEST_F(RegistryStoreTest, DeletingAMissingValueDoesNotHoldBackLaterWrites) {
    ASSERT_TRUE(m_registry.StartWorker());
    // Neither value exists, the first not even its key. Not finding the value counts as success,
    // because a failure here would be retried and would block the write queued behind it.
    Delete("\\never\\written", "v", 1, false);
    Delete("\\machines", "nor-this", 2, false);
    Write("\\after", "v", Int(3), 3, true);
    ASSERT_TRUE(m_owner.WaitFor(3));
    for (const auto& result : m_owner.Results()) EXPECT_TRUE(result.success) << result.context;
    EXPECT_TRUE(KeyExists(kBase + "\\after"));
    EXPECT_FALSE(KeyExists(kBase + "\\never")) << "a delete creates no keys";
    EXPECT_FALSE(m_registry.IsRetrying());
}

TEST_F(RegistryStoreTest, ANameTheRegistryRefusesFailsItsRequestAndTheQueueGoesOn) {
    ASSERT_TRUE(m_registry.StartWorker());
    Write("\\a\\\\b", "v", Int(1), 1, false);  // an empty key name
    // The length 10 keeps the NUL in the middle of the text; without it the string would end after
    // "nul", and the registry would have nothing to refuse.
    Write("\\ok", "v", Str(std::string("nul\0inside", 10)), 2, false);
    Write("\\ok", "w", Int(2), 3, true);
    // Refused requests complete too, as failures, so three results are expected. Trying them again
    // could not help, so they do not switch the store to retrying.
    ASSERT_TRUE(m_owner.WaitFor(3));
    const auto results = m_owner.Results();
    EXPECT_FALSE(results[0].success);
    EXPECT_FALSE(results[1].success);
    EXPECT_TRUE(results[2].success);
    EXPECT_FALSE(m_registry.IsRetrying());
}

TEST_F(RegistryStoreTest, FailedWritesAreRetriedInOrderAndRaiseTheAlarmEveryFifthTime) {
    std::vector<std::pair<uint32_t, std::string>> statuses;
    // Status posts are caught here as pairs of type and text. Type 2 raises the alarm and type 1
    // clears it, as the checks below show.
    cfg::FrameworkTestOverrides().postStatus = [&](uint32_t number, uint32_t type, const std::string& text) {
        EXPECT_EQ(number, 1098u);
        statuses.emplace_back(type, text);
    };
    // The hive is blocked before the worker starts, so the very first attempt at the first job
    // fails.
    Block();
    ASSERT_TRUE(m_registry.StartWorker());
    Write("\\k", "first", Int(1), 1, false);
    // The failure puts the store into retry mode with a one-second timer.
    ASSERT_TRUE(m_timers.WaitArmed(&m_registry, 0));
    ASSERT_EQ(m_timers.Armed(&m_registry, 0), std::optional<uint32_t>(1000u));
    EXPECT_TRUE(m_registry.IsRetrying());
    // Both wait in the queue behind the failing job. They must not overtake it, even though they
    // are separate values.
    Write("\\k", "second", Int(2), 2, false);
    Write("\\k", "third", Int(3), 3, true);

    for (int attempt = 1; attempt <= 5; ++attempt) {
        // The retry runs inside Fire, so the count can be checked without waiting. The worker's
        // own failed attempt is not counted: the count is 1 after the first timer and 5 after the
        // fifth.
        ASSERT_TRUE(m_timers.Fire(&m_registry, 0)) << attempt;
        EXPECT_EQ(m_registry.GetRetryCount(), static_cast<uint32_t>(attempt));
    }
    // Five failed retries give one post, not five.
    ASSERT_EQ(statuses.size(), 1u);
    EXPECT_EQ(statuses[0].first, 2u);
    EXPECT_EQ(statuses[0].second, std::string("Too many {5} retry attempts writing to the registry. Error{") +
                                      reg::ErrorName(reg::Error::Io) + "} ");
    EXPECT_TRUE(m_owner.Results().empty()) << "nothing completes while the first job fails";
    EXPECT_EQ(m_registry.GetQueuedJobCount(), 3u);

    Unblock();
    // One timer is enough for the whole queue: once the first job works, the other two are written
    // in the same call, so the results can be read at once.
    ASSERT_TRUE(m_timers.Fire(&m_registry, 0));
    ASSERT_EQ(m_owner.Results().size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(m_owner.Results()[i].context, i + 1);
        EXPECT_TRUE(m_owner.Results()[i].success);
    }
    ASSERT_EQ(statuses.size(), 2u);
    EXPECT_EQ(statuses[1].first, 1u) << "the success clears the alarm";
    EXPECT_FALSE(m_registry.IsRetrying());
    EXPECT_FALSE(m_timers.Armed(&m_registry, 0));
    EXPECT_EQ(m_registry.GetRetryCount(), 0u);

    // Back in normal mode the worker takes new jobs again.
    Write("\\k", "fourth", Int(4), 4, true);
    ASSERT_TRUE(m_owner.WaitFor(4));
    reg::Key key;
    ASSERT_EQ(reg::Key::Open(reg::Hive::CurrentUser, kBase + "\\k", key), reg::Error::Ok);
    std::vector<std::string> names;
    key.GetValueNames(names);
    // The names come back sorted, not in the order they were written.
    EXPECT_EQ(names, (std::vector<std::string>{"first", "fourth", "second", "third"}));
}

// The worker holds a pool thread only while it has jobs: it gives the thread
// back once idle, and a job that comes while it ends is still done, in order.
TEST_F(RegistryStoreTest, WorkerHoldsAThreadOnlyWhileItHasJobs) {
    auto idle = [this] {
        // Polls for at most 4000 times 5 ms, about 20 seconds, and then reports the state as it
        // is, so that a timeout fails the caller's assertion.
        for (int i = 0; i < 4000 && m_registry.IsWorkerActive(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return !m_registry.IsWorkerActive();
    };
    // One idle millisecond makes the worker give up its thread almost at once, so the loop below
    // runs into the ending worker again and again.
    m_registry.SetIdleMillisecondsForTests(1);
    ASSERT_TRUE(m_registry.StartWorker());
    ASSERT_TRUE(idle());
    constexpr int kJobs = 100;
    for (int i = 0; i < kJobs; ++i) {
        // Each job meets the worker ending after the one before.
        ASSERT_EQ(Write("\\k", "v" + std::to_string(i), Int(i), static_cast<uintptr_t>(i), i == kJobs - 1),
                  cfg::kStorePending);
        ASSERT_TRUE(m_owner.WaitFor(static_cast<size_t>(i) + 1)) << i;
    }
    const auto results = m_owner.Results();
    for (int i = 0; i < kJobs; ++i) EXPECT_EQ(results[i].context, static_cast<uintptr_t>(i));
    EXPECT_TRUE(idle());
    // Stopped while idle, it is not started by a job; StartWorker starts it.
    m_registry.Stop();
    EXPECT_EQ(Write("\\k", "after", Int(1), 500), cfg::kStorePending);
    EXPECT_FALSE(m_registry.IsWorkerActive());
    ASSERT_TRUE(m_registry.StartWorker());
    // The 100 results of the loop are still in m_owner, so the job left over from the stop is
    // result 101.
    ASSERT_TRUE(m_owner.WaitFor(kJobs + 1));
    EXPECT_EQ(m_owner.Results().back().context, 500u);
}

TEST_F(RegistryStoreTest, StopEndsTheRetriesAndTheWorker) {
    Block();
    ASSERT_TRUE(m_registry.StartWorker());
    Write("\\k", "v", Int(1), 1, true);
    ASSERT_TRUE(m_timers.WaitArmed(&m_registry, 0));
    ASSERT_TRUE(m_timers.Armed(&m_registry, 0));
    // The job is still failing at this point, so the armed retry timer has to be cancelled by Stop
    // itself.
    m_registry.Stop();
    EXPECT_FALSE(m_timers.Armed(&m_registry, 0));
    Unblock();
}

}  // namespace
}  // namespace config_test
