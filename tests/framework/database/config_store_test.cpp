// The CONFIG table store against the SQLite driver.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "database_test_support.h"
#include "framework/configuration/ConfigurationStore.h"
#include "framework/database/Dbs.h"
#include "framework/database/PhysicalStoreDb2.h"

namespace {

using namespace Tav::Ng::Configuration;
using Tav::Ng::Database::Dbs::CDbs;
using Tav::Ng::Synchronization::CFrameworkLock;

constexpr const char* kCreate =
    "CREATE TABLE CONFIG (KEY VARCHAR(500) NOT NULL, VALUE VARCHAR(100) NOT NULL, DATATYPE SMALLINT, "
    "INTEGER INTEGER, STRING VARCHAR(1024), ENCRYPTED SMALLINT, PRIMARY KEY (KEY, VALUE))";

// The requests' completions, in order.
class Owner : public IConfigurationStore {
public:
    struct Result {
        uintptr_t context;
        bool success;
        std::string text;
        bool last;
    };
    void OnResult(uintptr_t context, bool success, const std::string& text, bool last) override {
        results.push_back({context, success, text, last});
    }
    std::vector<Result> results;  // under the framework lock
};

class ConfigStore : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dbtest::Exec(dbtest::kSqliteDsn, {"DROP TABLE IF EXISTS CONFIG", kCreate}));
        dbs.Init();
        Reset(CPhysicalStoreDb2::kRowsPerFetch);
    }
    void TearDown() override {
        {
            CFrameworkLock lock;
            tree.SetPhysicalStore(nullptr);
        }
        store.reset();
        dbs.Shutdown();
        dbtest::WaitFor([] { return true; });
    }
    void Reset(uint32_t rows, const std::string& scheme = "main") {
        store = std::make_unique<CPhysicalStoreDb2>(&dbs, rows);
        store->SetConnectionParameters(dbtest::kSqliteDsn, "", "", scheme);
        CFrameworkLock lock;
        tree.SetPhysicalStore(store.get());
    }
    // Waits until `count` requests have completed.
    bool Completed(size_t count) {
        return dbtest::WaitFor([&] { return owner.results.size() >= count; });
    }
    // Makes one request (under the framework lock) and waits for its result.
    template <typename Request>
    Owner::Result Run(Request request) {
        size_t before;
        {
            CFrameworkLock lock;
            before = owner.results.size();
            EXPECT_EQ(kStorePending, request());
        }
        EXPECT_TRUE(Completed(before + 1));
        return Last();
    }
    Owner::Result Last() {
        CFrameworkLock lock;
        return owner.results.back();
    }
    std::string Load() {
        size_t before;
        {
            CFrameworkLock lock;
            before = owner.results.size();
            EXPECT_EQ(kStorePending, tree.Load(&owner, 1));
        }
        EXPECT_TRUE(Completed(before + 1));
        return Last().success ? "ok" : Last().text;
    }

    CDbs dbs;
    CConfigurationStore tree;
    std::unique_ptr<CPhysicalStoreDb2> store;
    Owner owner;
};

TEST_F(ConfigStore, LoadsAnEmptyTableAndThousandsOfRowsInBlocks) {
    EXPECT_EQ("ok", Load());
    EXPECT_EQ(0u, tree.GetEntryCount());

    ASSERT_TRUE(dbtest::Exec(dbtest::kSqliteDsn,
                             {"INSERT INTO CONFIG WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                              "WHERE i < 12000) SELECT '\\k\\' || (i / 100), 'v' || i, 1, i, '', 0 FROM n",
                              "INSERT INTO CONFIG VALUES ('\\s', 'text', 2, 0, 'it''s 100%', 0)",
                              "INSERT INTO CONFIG VALUES ('\\s', 'secret', 2, 0, 'abcdef', 1)"}));
    Reset(CPhysicalStoreDb2::kRowsPerFetch);
    EXPECT_EQ("ok", Load());
    EXPECT_EQ((std::vector<uint32_t>{5000, 5000, 2002}), store->GetLoadBlocks());
    CFrameworkLock lock;
    EXPECT_EQ(12002u, tree.GetEntryCount());
    CConfigurationValue value;
    ASSERT_TRUE(tree.GetValue("\\k\\57", "v5712", value));
    EXPECT_EQ(5712, value.GetInteger());
    ASSERT_TRUE(tree.GetValue("\\s", "text", value));
    EXPECT_EQ("it's 100%", value.GetText());
    EXPECT_FALSE(value.IsEncrypted());
    ASSERT_TRUE(tree.GetValue("\\s", "secret", value));
    EXPECT_TRUE(value.IsEncrypted());
    EXPECT_EQ(CPhysicalStoreDb2::eReady, store->GetState());
}

TEST_F(ConfigStore, RowOfAnUnknownTypeIsAnErrorNotAValue) {
    ASSERT_TRUE(dbtest::Exec(dbtest::kSqliteDsn, {"INSERT INTO CONFIG VALUES ('\\a', 'good', 1, 7, '', 0)",
                                                  "INSERT INTO CONFIG VALUES ('\\a', 'odd', 3, 0, 'x', 0)"}));
    const std::string result = Load();
    EXPECT_NE(std::string::npos, result.find("Unknown datatype 3")) << result;
    CFrameworkLock lock;
    CConfigurationValue value;
    EXPECT_TRUE(tree.GetValue("\\a", "good", value));
    EXPECT_FALSE(tree.GetValue("\\a", "odd", value));
}

TEST_F(ConfigStore, WritesChangesAndDeletesInOneTransaction) {
    ASSERT_TRUE(dbtest::Exec(dbtest::kSqliteDsn, {"INSERT INTO CONFIG VALUES ('\\a', 'old', 1, 1, '', 0)",
                                                  "INSERT INTO CONFIG VALUES ('\\a', 'gone', 1, 2, '', 0)"}));
    EXPECT_EQ("ok", Load());
    CConfigurationValue quoted, number, secret;
    quoted.SetString("O'Brien's 50% '); DROP TABLE CONFIG; --");
    number.SetInteger(-42);
    secret.SetString("00ff");
    secret.SetEncrypted(true);
    {
        CFrameworkLock lock;
        EXPECT_EQ(kStorePending, tree.WriteValue("\\A", "Quote", quoted, &owner, 2, false));
        EXPECT_EQ(kStorePending, tree.WriteValue("\\a", "old", number, &owner, 3, false));  // exists: an update
        EXPECT_EQ(kStorePending, tree.WriteValue("\\a", "secret", secret, &owner, 4, false));
        EXPECT_EQ(kStorePending, tree.DeleteValue("\\a", "gone", &owner, 5, false));
        EXPECT_EQ(kStorePending, tree.DeleteValue("\\a", "never", &owner, 6, true));  // nothing to delete
    }
    ASSERT_TRUE(Completed(6));
    for (size_t i = 1; i < 6; ++i) EXPECT_TRUE(owner.results[i].success) << i << owner.results[i].text;
    EXPECT_TRUE(Last().last);
    EXPECT_EQ(CPhysicalStoreDb2::eTransactionOpen, store->GetState());
    {
        CFrameworkLock lock;
        EXPECT_EQ(kStorePending, tree.Commit(&owner, 7));
    }
    ASSERT_TRUE(Completed(7));
    EXPECT_TRUE(Last().success) << Last().text;

    EXPECT_EQ((std::vector<std::string>{"O'Brien's 50% '); DROP TABLE CONFIG; --"}),
              dbtest::Column(dbtest::kSqliteDsn, "SELECT STRING FROM CONFIG WHERE KEY = '\\a' AND VALUE = 'quote'"));
    EXPECT_EQ((std::vector<std::string>{"-42"}),
              dbtest::Column(dbtest::kSqliteDsn, "SELECT INTEGER FROM CONFIG WHERE VALUE = 'old'"));
    EXPECT_EQ((std::vector<std::string>{"1"}),
              dbtest::Column(dbtest::kSqliteDsn, "SELECT ENCRYPTED FROM CONFIG WHERE VALUE = 'secret'"));
    EXPECT_EQ((std::vector<std::string>{"0"}),
              dbtest::Column(dbtest::kSqliteDsn, "SELECT COUNT(*) FROM CONFIG WHERE VALUE = 'gone'"));

    // Written back and loaded again: the same values.
    CConfigurationStore again;
    {
        CFrameworkLock lock;
        tree.SetPhysicalStore(nullptr);
        again.SetPhysicalStore(store.get());
        EXPECT_EQ(kStorePending, again.Load(&owner, 8));
    }
    ASSERT_TRUE(Completed(8));
    CFrameworkLock lock;
    CConfigurationValue value;
    ASSERT_TRUE(again.GetValue("\\a", "quote", value));
    EXPECT_EQ(quoted.GetText(), value.GetText());
    again.SetPhysicalStore(nullptr);
}

TEST_F(ConfigStore, RollbackUndoesTheBatch) {
    EXPECT_EQ("ok", Load());
    CConfigurationValue number;
    number.SetInteger(5);
    {
        CFrameworkLock lock;
        tree.WriteValue("\\a", "n", number, &owner, 2, true);
    }
    ASSERT_TRUE(Completed(2));
    {
        CFrameworkLock lock;
        store->Rollback(&tree, std::make_unique<CStoreRequest>(CStoreRequest{3, &owner}));
    }
    ASSERT_TRUE(Completed(3));
    EXPECT_TRUE(Last().success);
    EXPECT_EQ((std::vector<std::string>{"0"}), dbtest::Column(dbtest::kSqliteDsn, "SELECT COUNT(*) FROM CONFIG"));
}

TEST_F(ConfigStore, FailedWriteFailsTheQueueAndReconnectOpensAgain) {
    {
        CFrameworkLock lock;
        EXPECT_EQ(kStorePending, tree.Reconnect(&owner, 1));
    }
    ASSERT_TRUE(Completed(1));
    EXPECT_TRUE(Last().success);
    // Queued behind a write that cannot run (the table is gone).
    ASSERT_TRUE(dbtest::Exec(dbtest::kSqliteDsn, {"ALTER TABLE CONFIG RENAME TO OTHER"}));
    Reset(CPhysicalStoreDb2::kRowsPerFetch);
    CConfigurationValue number;
    number.SetInteger(1);
    {
        CFrameworkLock lock;
        tree.Reconnect(&owner, 2);
        tree.WriteValue("\\a", "x", number, &owner, 3, false);
        tree.WriteValue("\\a", "y", number, &owner, 4, false);
        tree.WriteValue("\\a", "z", number, &owner, 5, true);
    }
    ASSERT_TRUE(Completed(5));
    EXPECT_TRUE(owner.results[1].success);
    EXPECT_FALSE(owner.results[2].success);
    EXPECT_EQ("Cancelling connection...", owner.results[3].text);
    EXPECT_EQ("Cancelling connection...", owner.results[4].text);
    EXPECT_TRUE(owner.results[4].last);
    EXPECT_EQ(CPhysicalStoreDb2::eClosed, store->GetState());

    ASSERT_TRUE(dbtest::Exec(dbtest::kSqliteDsn, {"ALTER TABLE OTHER RENAME TO CONFIG"}));
    {
        CFrameworkLock lock;
        tree.Reconnect(&owner, 6);
        tree.WriteValue("\\a", "x", number, &owner, 7, true);
    }
    ASSERT_TRUE(Completed(7));
    {
        CFrameworkLock lock;
        tree.Commit(&owner, 8);
    }
    ASSERT_TRUE(Completed(8));
    EXPECT_TRUE(owner.results[6].success) << owner.results[6].text;
    EXPECT_TRUE(owner.results[7].success) << owner.results[7].text;
    EXPECT_EQ((std::vector<std::string>{"1"}), dbtest::Column(dbtest::kSqliteDsn, "SELECT COUNT(*) FROM CONFIG"));
}

// What the columns cannot hold is refused at the write, with the reason; a
// write within the limits (counted in characters) goes through; the table
// loads whole afterwards.
TEST_F(ConfigStore, WritesTheColumnsCannotHoldAreRefusedAndTheStoreStillLoads) {
    const std::string wide = "\xC3\xA9";  // one character, two bytes
    CConfigurationValue number, longText, fullText;
    number.SetInteger(1);
    longText.SetString(std::string(1025, 't'));
    fullText.SetString(std::string(1024 - 1, 't') + wide);
    struct Case {
        std::string key, name;
        const CConfigurationValue* value;
        const char* refusal;  // null: written
    } cases[] = {
        {"\\" + std::string(500, 'k'), "n", &number, "characters long; the table holds 500"},
        {"\\a", std::string(101, 'n'), &number, "characters long; the table holds 100"},
        {"\\a", "text", &longText, "characters long; the table holds 1024"},
        {"\\a", std::string("na\0me", 6), &number, "holds a NUL character"},
        {std::string("\\a\0b", 4), "n", &number, "holds a NUL character"},
        {"\\" + std::string(499, 'k'), std::string(100, 'n'), &number, nullptr},
        {"\\w" + std::string(498, 'k'), wide + std::string(99, 'n'), &fullText, nullptr},
        {"\\" +
             [&] {
                 std::string k;
                 for (int i = 0; i < 499; ++i) k += wide;
                 return k;
             }(),
         "n", &number, nullptr},
    };
    uintptr_t context = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.refusal ? c.refusal : "written");
        ASSERT_EQ("ok", Load());
        const Owner::Result written =
            Run([&] { return tree.WriteValue(c.key, c.name, *c.value, &owner, ++context, true); });
        if (c.refusal != nullptr) {
            EXPECT_FALSE(written.success);
            EXPECT_NE(std::string::npos, written.text.find(c.refusal)) << written.text;
            continue;
        }
        EXPECT_TRUE(written.success) << written.text;
        const Owner::Result committed = Run([&] { return tree.Commit(&owner, ++context); });
        EXPECT_TRUE(committed.success) << committed.text;
    }
    EXPECT_EQ((std::vector<std::string>{"3"}), dbtest::Column(dbtest::kSqliteDsn, "SELECT COUNT(*) FROM CONFIG"));

    // A fresh tree loads every value whole, the non-ASCII ones among them.
    CConfigurationStore again;
    {
        CFrameworkLock lock;
        tree.SetPhysicalStore(nullptr);
        again.SetPhysicalStore(store.get());
    }
    const Owner::Result loaded = Run([&] { return again.Load(&owner, ++context); });
    EXPECT_TRUE(loaded.success) << loaded.text;
    CFrameworkLock lock;
    EXPECT_EQ(3u, again.GetEntryCount());
    CConfigurationValue value;
    for (const Case& c : cases) {
        if (c.refusal != nullptr) continue;
        EXPECT_TRUE(again.GetValue(c.key, c.name, value)) << c.key.size();
        EXPECT_EQ(c.value->GetText(), value.GetText());
    }
    again.SetPhysicalStore(nullptr);
}

// Columns longer than their buffers, put in the table by another program,
// are read whole: the load neither fails nor cuts them.
TEST_F(ConfigStore, ColumnsLongerThanTheirBuffersLoadWhole) {
    const std::string key = "\\" + std::string(1999, 'k'), name = std::string(300, 'n'),
                      text = std::string(10000, 't') + "end";
    ASSERT_TRUE(dbtest::Exec(dbtest::kSqliteDsn, {"INSERT INTO CONFIG VALUES ('\\a', 'first', 1, 1, '', 0)",
                                                  "INSERT INTO CONFIG VALUES ('" + key + "', 'v', 1, 2, '', 0)",
                                                  "INSERT INTO CONFIG VALUES ('\\a', '" + name + "', 1, 3, '', 0)",
                                                  "INSERT INTO CONFIG VALUES ('\\a', 'text', 2, 0, '" + text + "', 0)",
                                                  "INSERT INTO CONFIG VALUES ('\\a', 'last', 1, 5, '', 0)"}));
    Reset(3);  // the long columns in the middle and at the end of blocks
    EXPECT_EQ("ok", Load());
    EXPECT_EQ((std::vector<uint32_t>{3, 2}), store->GetLoadBlocks());
    CFrameworkLock lock;
    EXPECT_EQ(5u, tree.GetEntryCount());
    CConfigurationValue value;
    ASSERT_TRUE(tree.GetValue(key, "v", value));
    EXPECT_EQ(2, value.GetInteger());
    ASSERT_TRUE(tree.GetValue("\\a", name, value));
    EXPECT_EQ(3, value.GetInteger());
    ASSERT_TRUE(tree.GetValue("\\a", "text", value));
    EXPECT_EQ(text, value.GetText());
    ASSERT_TRUE(tree.GetValue("\\a", "last", value));
    EXPECT_EQ(5, value.GetInteger());
}

TEST_F(ConfigStore, SchemeNameMustBeAName) {
    for (const char* scheme : {"", "main; DROP TABLE CONFIG", "1abc", "a.b"}) {
        SCOPED_TRACE(scheme);
        Reset(10, scheme);
        EXPECT_EQ("Invalid scheme name", Load());
    }
    EXPECT_TRUE(CPhysicalStoreDb2::IsValidSchemeName("Main_2"));
    EXPECT_EQ((std::vector<std::string>{"0"}), dbtest::Column(dbtest::kSqliteDsn, "SELECT COUNT(*) FROM CONFIG"));
}

TEST_F(ConfigStore, UnreachableDatabaseFailsTheLoad) {
    store->SetConnectionParameters(dbtest::kDownDsn, "", "", "main");
    const std::string result = Load();
    EXPECT_NE("ok", result);
    EXPECT_EQ(CPhysicalStoreDb2::eClosed, store->GetState());
}

}  // namespace
