// Connection pools, their connections, queries and transactions against
// the SQLite driver.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "database_test_support.h"
#include "framework/configuration/encryption/AesV2.h"
#include "framework/database/PoolPrivate.h"

namespace {

using namespace Tav::Ng::DbsV2;
using Tav::Ng::Synchronization::CFrameworkLock;
using CImplementation = ConnectionPool::Private::CConnectionPoolImplementation;
using CConnection = ConnectionPool::Private::CDatabaseConnection;
using Query = ConnectionPool::Query;
using Transaction = ConnectionPool::Transaction;

// What the pools' owner and a subscriber hear (under the framework lock).
class Listener : public ConnectionPool::IConnectionPoolStatus, public ConnectionPool::IConnectionPoolSignaling {
public:
    void OnPoolAvailable(ConnectionPool::Reference*, uintptr_t context) override { available.push_back(context); }
    void OnPoolUnavailable(ConnectionPool::Reference*, uintptr_t context) override { unavailable.push_back(context); }
    void OnPoolCreated(ConnectionPool::Reference* pool, const std::string&) override { created.push_back(pool); }
    void OnPoolDestroyed(ConnectionPool::Reference* pool) override { destroyed.push_back(pool); }
    std::vector<uintptr_t> available, unavailable;
    std::vector<ConnectionPool::Reference*> created, destroyed;
};

// One row of the readers: an integer and its indicator.
struct Row {
    // With an 8-byte SQLLEN, id lies at offset 0, pad fills 4 to 7 and indicator starts at 8,
    // which makes a row of 16 bytes. Rows of a block follow one another at that distance.
    int32_t id;
    int32_t pad;
    SQLLEN indicator;
};

// Receives both kinds of query. Nothing is reset between queries: done stays true and the lists
// grow, so each query needs a fresh one.
class Reader : public Query::IQueryReader, public Query::INonQueryHandler {
public:
    void OnQueryError(Query::Handle, uintptr_t, const std::string& text, const std::string& state) override {
        errors.push_back(text);
        states.push_back(state);
        done = true;
    }
    void OnQueryData(Query::Handle query, uintptr_t, const void* buffer, uint32_t rows, bool last) override {
        blocks.push_back(rows);
        lasts.push_back(last);
        const auto* row = static_cast<const Row*>(buffer);
        // With a null buffer no row is read. A null value is kept as -1: values 4, NULL, 6 become
        // ids 4, -1, 6.
        for (uint32_t i = 0; buffer && i < rows; ++i) ids.push_back(row[i].indicator == SQL_NULL_DATA ? -1 : row[i].id);
        // Cancelling from inside the callback leaves done false unless this was the last block, so
        // such a test has to wait for something else.
        if (cancelOnData) Query::GetInstance().Cancel(query);
        done = done || last;
    }
    void OnQueryDone(Query::Handle, uintptr_t, int64_t count) override {
        rowCounts.push_back(count);
        done = true;
    }
    std::vector<uint32_t> blocks;
    std::vector<bool> lasts;
    std::vector<int32_t> ids;
    std::vector<std::string> errors, states;
    std::vector<int64_t> rowCounts;
    bool cancelOnData = false;
    bool done = false;
};

class TransactionHandler : public Transaction::ITransactionHandler {
public:
    // keepIt is the answer to the caller: true leaves the handle usable for more statements after
    // this commit or rollback, false ends it. A committed transaction adds true to ended, a rolled
    // back one false.
    void OnTransactionEnded(Transaction::Handle, uintptr_t, bool committed, bool* keepIt) override {
        ended.push_back(committed);
        *keepIt = keep;
    }
    void OnTransactionError(Transaction::Handle, uintptr_t, const std::string& text, const std::string&) override {
        errors.push_back(text);
    }
    std::vector<bool> ended;
    std::vector<std::string> errors;
    bool keep = false;
};

// Column 1 as a 4-byte integer inside a Row. The fourth value is the size of the whole row, 16,
// and has to be equal for all columns of a query.
const std::vector<Query::TColumnBinding> kIdColumn = {{1, SQL_C_SLONG, 4, sizeof(Row), 2, 0, true}};

class Pools : public ::testing::Test {
protected:
    void SetUp() override {
        // The recursive part starts at 1 and adds rows while i is below 250, so the last is 250:
        // ids 1 to 250 with names n1 to n250. Dropping the table first undoes what an earlier test
        // left in the shared file.
        ASSERT_TRUE(dbtest::Exec(
            dbtest::kSqliteDsn, {"DROP TABLE IF EXISTS T", "CREATE TABLE T (id INTEGER PRIMARY KEY, name VARCHAR(40))",
                                 "INSERT INTO T WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i "
                                 "< 250) SELECT i, 'n' || i FROM n"}));
        // Short timings, so that the tests that wait for reconnects and for an idle connection to
        // close don't take long.
        pools.SetTimings(50, 300);
        pools.AddSignaling(&listener);
    }
    void TearDown() override {
        {
            CFrameworkLock lock;
            // The lock is released right after Stop, because the pools go away later and report
            // that under the same lock.
            pools.Stop();
        }
        // The listener is destroyed before pools, being declared after it, so each pool has to be
        // gone by then. The listener may be removed only after this wait, as it counts the
        // OnPoolDestroyed calls.
        EXPECT_TRUE(dbtest::WaitFor([&] { return listener.destroyed.size() == listener.created.size(); }));
        pools.RemoveSignaling(&listener);
    }
    // Returns as soon as the pool is accepted, not when it is connected; Available waits for that.
    // EXPECT is used because ASSERT needs a function that returns void.
    ConnectionPool::Reference* Open(const std::string& name, uint32_t size, const char* dsn = dbtest::kSqliteDsn,
                                    uint32_t minimum = 1, uintptr_t context = 7) {
        ConnectionPool::Reference* pool = nullptr;
        CFrameworkLock lock;
        EXPECT_TRUE(pools.Open(&listener, context, pool, name, size, dsn, "", "", minimum));
        return pool;
    }
    ConnectionPool::TPoolStatistics Statistics(ConnectionPool::Reference* pool) {
        CFrameworkLock lock;
        // Returns a copy taken under the lock, so the figures belong to one moment. WaitFor
        // conditions call this while they already hold the lock, so it has to allow nested locking
        // on one thread.
        return *static_cast<ConnectionPool::Private::CConnectionPoolInstance*>(pool)->GetStatistics();
    }
    bool Available() {
        return dbtest::WaitFor([&] { return !listener.available.empty(); });
    }
    void Read(ConnectionPool::Reference* target, Reader& reader, const std::string& sql, uint32_t rowsPerFetch,
              std::vector<Query::TParameterBinding>* parameters = nullptr,
              const std::vector<Query::TColumnBinding>* columns = &kIdColumn) {
        // The query runs on after the call, so Read waits until the reader is done; until then the
        // caller's reader and parameters stay alive. A failed ASSERT here leaves Read, not the
        // test that called it.
        Query::Handle query = nullptr;
        {
            CFrameworkLock lock;
            ASSERT_TRUE(
                Query::GetInstance().ExecuteReader(target, &reader, 1, query, sql, rowsPerFetch, parameters, columns));
        }
        ASSERT_TRUE(dbtest::WaitFor([&] { return reader.done; }));
    }
    void Run(ConnectionPool::Reference* target, Reader& handler, const std::string& sql,
             std::vector<Query::TParameterBinding>* parameters = nullptr) {
        Query::Handle query = nullptr;
        {
            CFrameworkLock lock;
            ASSERT_TRUE(Query::GetInstance().ExecuteNonQuery(target, &handler, 1, query, sql, parameters));
        }
        ASSERT_TRUE(dbtest::WaitFor([&] { return handler.done; }));
    }

    CImplementation pools;
    Listener listener;
    dbtest::StatusWatch status;
};

TEST_F(Pools, AvailableOnlyWhenEveryFirstConnectionIsUp) {
    ConnectionPool::Reference* pool = Open("Main", 3);
    ASSERT_TRUE(Available());
    const ConnectionPool::TPoolStatistics figures = Statistics(pool);
    EXPECT_EQ(3u, figures.connections);
    EXPECT_EQ(3u, figures.connected);
    EXPECT_EQ(3u, figures.available);
    EXPECT_EQ("Main (talmo_sqlite)", figures.displayName);
    EXPECT_EQ(std::vector<uintptr_t>{7}, listener.available);
    EXPECT_EQ(3u, status.Count(1002, 1));
    std::vector<ConnectionPool::TPoolStatistics*> all;
    pools.GetPools(all);
    ASSERT_EQ(1u, all.size());
    EXPECT_EQ(pool, all[0]->pool);
}

TEST_F(Pools, ReaderFetchesInBlocksWithBoundParameters) {
    ConnectionPool::Reference* pool = Open("p", 1);
    ASSERT_TRUE(Available());
    struct Case {
        int32_t upTo;
        std::vector<uint32_t> blocks;
        std::vector<bool> lasts;
    };
    // 250 rows in blocks of 100 end with a short block of 50, which is marked last. With 200 rows
    // the second block is full and can't be known to be last, so an empty third one follows. No
    // rows still give one empty last block, so the reader learns of the end.
    for (const Case& c : {Case{250, {100, 100, 50}, {false, false, true}},
                          Case{200, {100, 100, 0}, {false, false, true}}, Case{0, {0}, {true}}}) {
        SCOPED_TRACE(c.upTo);
        Reader reader;
        int32_t upTo = c.upTo;
        std::vector<Query::TParameterBinding> parameters = {{1, SQL_INTEGER, SQL_C_DEFAULT, &upTo, 0, 0, 0}};
        Read(pool, reader, "SELECT id FROM T WHERE id <= ? ORDER BY id", 100, &parameters);
        EXPECT_EQ(c.blocks, reader.blocks);
        EXPECT_EQ(c.lasts, reader.lasts);
        EXPECT_EQ(static_cast<size_t>(c.upTo), reader.ids.size());
        if (c.upTo > 0) {
            EXPECT_EQ(c.upTo, reader.ids.back());
        }
        EXPECT_EQ(SQL_C_LONG, parameters[0].valueType);  // normalised in place
        // The 0 given as length was replaced by the size of the 32-bit integer.
        EXPECT_EQ(4u, parameters[0].length);
    }
}

TEST_F(Pools, ColumnsOfDifferentRowsAreRefused) {
    ConnectionPool::Reference* pool = Open("p", 1);
    ASSERT_TRUE(Available());
    Reader reader;
    std::vector<Query::TColumnBinding> columns = kIdColumn;
    // Here a row is 64 bytes, against 16 for the id column, so the two can't describe one buffer.
    columns.push_back({2, SQL_C_CHAR, 40, 64, 0, 0, false});
    Read(pool, reader, "SELECT id, name FROM T", 10, nullptr, &columns);
    EXPECT_EQ((std::vector<std::string>{"Not all columns are bound to the same structure. This is not allowed."}),
              reader.errors);
    EXPECT_TRUE(reader.blocks.empty());
    EXPECT_EQ(1u, status.Count(1029, 3));
}

TEST_F(Pools, NonQueriesTakeTheirValuesAsParameters) {
    ConnectionPool::Reference* pool = Open("p", 1);
    ASSERT_TRUE(Available());
    // Quote, parenthesis and statement text in the value must arrive as plain characters; the read
    // below finds the same 26 characters and a table that still exists.
    const std::string name = "O'Hara'); DROP TABLE T; --";
    int32_t id = 1000;
    std::vector<Query::TParameterBinding> parameters = {
        {1, SQL_INTEGER, SQL_C_DEFAULT, &id, 0, 0, 0},
        {2, SQL_VARCHAR, SQL_C_DEFAULT, name.data(), static_cast<uint32_t>(name.size()), 40, 0}};
    Reader insert;
    Run(pool, insert, "INSERT INTO T (id, name) VALUES (?, ?)", &parameters);
    EXPECT_EQ(std::vector<int64_t>{1}, insert.rowCounts) << (insert.errors.empty() ? "" : insert.errors[0]);
    EXPECT_EQ(std::vector<std::string>{name}, dbtest::Column(dbtest::kSqliteDsn, "SELECT name FROM T WHERE id = 1000"));

    Reader nothing;
    Run(pool, nothing, "UPDATE T SET name = 'x' WHERE id > 5000");
    // No matching row is a success with count 0, reported through OnQueryDone and not as an error.
    EXPECT_EQ(std::vector<int64_t>{0}, nothing.rowCounts);

    Reader missing;
    Run(pool, missing, "DELETE FROM NoSuchTable");
    ASSERT_EQ(1u, missing.errors.size());
    EXPECT_NE(std::string::npos, missing.errors[0].find("SQLstate{")) << missing.errors[0];
    EXPECT_EQ(1u, status.Count(1029, 3));
}

TEST_F(Pools, TransactionsCommitRollBackAndCarryOn) {
    ConnectionPool::Reference* pool = Open("p", 1);
    ASSERT_TRUE(Available());
    auto insert = [&](Transaction::Handle transaction, int32_t id) {
        std::vector<Query::TParameterBinding> parameters = {{1, SQL_INTEGER, SQL_C_DEFAULT, &id, 0, 0, 0}};
        Reader done;
        Run(Transaction::AsReference(transaction), done, "INSERT INTO T (id, name) VALUES (?, 'tx')", &parameters);
        EXPECT_EQ(std::vector<int64_t>{1}, done.rowCounts);
    };
    // Counts over a separate connection, which sees nothing of a transaction that isn't committed.
    auto count = [] { return dbtest::Column(dbtest::kSqliteDsn, "SELECT COUNT(*) FROM T WHERE name = 'tx'"); };

    // Rolled back: nothing stays.
    Transaction::Handle transaction = nullptr;
    {
        CFrameworkLock lock;
        ASSERT_TRUE(Transaction::GetInstance().Begin(pool, 3, transaction));
    }
    insert(transaction, 2001);
    TransactionHandler handler;
    {
        CFrameworkLock lock;
        Transaction::GetInstance().Rollback(transaction, &handler);
    }
    ASSERT_TRUE(dbtest::WaitFor([&] { return !handler.ended.empty(); }));
    EXPECT_EQ(std::vector<bool>{false}, handler.ended);
    EXPECT_EQ(std::vector<std::string>{"0"}, count());

    // Committed and kept: a second insert on the same transaction, then a
    // last commit.
    {
        CFrameworkLock lock;
        ASSERT_TRUE(Transaction::GetInstance().Begin(pool, 3, transaction));
    }
    insert(transaction, 2002);
    // Must be set before Commit, as the handler is asked once the commit has ended.
    handler.keep = true;
    {
        CFrameworkLock lock;
        Transaction::GetInstance().Commit(transaction, &handler);
    }
    // The handler serves all three endings and its list grows, so the waits look for 1, 2 and 3
    // entries.
    ASSERT_TRUE(dbtest::WaitFor([&] { return handler.ended.size() == 2; }));
    // No new Begin: the kept handle takes this insert too, which then needs a commit of its own.
    insert(transaction, 2003);
    handler.keep = false;
    {
        CFrameworkLock lock;
        Transaction::GetInstance().Commit(transaction, &handler);
    }
    ASSERT_TRUE(dbtest::WaitFor([&] { return handler.ended.size() == 3; }));
    EXPECT_EQ((std::vector<bool>{false, true, true}), handler.ended);
    // These are 2002 and 2003; 2001 went with the rollback.
    EXPECT_EQ(std::vector<std::string>{"2"}, count());
    EXPECT_TRUE(handler.errors.empty());

    // The connection is back in autocommit: a plain insert stays.
    Reader plain;
    Run(pool, plain, "INSERT INTO T (id, name) VALUES (2004, 'tx')");
    // If the connection were still in a transaction, the separate connection would go on counting
    // 2.
    EXPECT_EQ(std::vector<std::string>{"3"}, count());
}

TEST_F(Pools, CancelStopsTheCallbacks) {
    ConnectionPool::Reference* pool = Open("p", 1);
    ASSERT_TRUE(Available());
    Reader reader;
    reader.cancelOnData = true;
    Query::Handle query = nullptr;
    {
        CFrameworkLock lock;
        // One row per block makes at least 250 blocks if nothing stops them, so a cancel in the
        // first leaves plenty that must not arrive.
        ASSERT_TRUE(Query::GetInstance().ExecuteReader(pool, &reader, 1, query, "SELECT id FROM T ORDER BY id", 1,
                                                       nullptr, &kIdColumn));
    }
    // The connection is free again once the cancelled query has gone.
    ASSERT_TRUE(dbtest::WaitFor([&] { return !reader.blocks.empty() && Statistics(pool).available == 2; }));
    EXPECT_EQ(std::vector<uint32_t>{1}, reader.blocks);
    EXPECT_TRUE(reader.errors.empty());
}

TEST_F(Pools, UnreachableDatabaseIsRetriedAndNeverAvailable) {
    ConnectionPool::Reference* pool = Open("down", 1, dbtest::kDownDsn);
    // Three failures show that the pool tries again by itself after the first.
    ASSERT_TRUE(dbtest::WaitFor([&] { return status.Count(1002, 2) >= 3; }));
    EXPECT_TRUE(listener.available.empty());
    Query::Handle query = nullptr;
    Reader reader;
    {
        CFrameworkLock lock;
        // The query is refused at once instead of waiting for a connection, and the reason appears
        // in a status message.
        EXPECT_FALSE(Query::GetInstance().ExecuteReader(pool, &reader, 1, query, "SELECT 1", 1, nullptr, nullptr));
    }
    bool found = false;
    for (const auto& message : status.Messages())
        found = found || message.field1043 ==
                             "Could not get a connection because there are no connected connections at this moment.";
    EXPECT_TRUE(found);
}

TEST_F(Pools, LastIdleConnectionBringsOneThatClosesWhenIdle) {
    ConnectionPool::Reference* pool = Open("p", 1);
    ASSERT_TRUE(Available());
    Reader reader;
    Read(pool, reader, "SELECT id FROM T WHERE id = 1", 10);
    EXPECT_EQ(std::vector<int32_t>{1}, reader.ids);
    // The pool had 1 connection; using it left none idle, which made the pool open a second.
    EXPECT_EQ(2u, Statistics(pool).connections);
    EXPECT_EQ(1u, Statistics(pool).queriesQueued);
    // The on-demand connection ends after its idle time; the permanent one stays.
    ASSERT_TRUE(dbtest::WaitFor([&] { return Statistics(pool).connections == 1; }));
    EXPECT_EQ(1u, Statistics(pool).connected);
}

TEST_F(Pools, OpeningANameInUseClosesThePoolThatHadIt) {
    ConnectionPool::Reference* first = Open("Same", 1);
    // Names are compared without regard to case, so this takes the place of the first pool. That
    // one finishes closing later, hence the wait.
    ConnectionPool::Reference* second = Open("SAME", 1);
    ASSERT_TRUE(dbtest::WaitFor([&] { return listener.destroyed.size() == 1; }));
    EXPECT_EQ(first, listener.destroyed[0]);
    EXPECT_EQ(1u, pools.GetPoolCount());
    {
        CFrameworkLock lock;
        pools.Close(second);
    }
    ASSERT_TRUE(dbtest::WaitFor([&] { return listener.destroyed.size() == 2; }));
    EXPECT_EQ(0u, pools.GetPoolCount());
}

TEST_F(Pools, ConfiguredPoolWaitsForItsConfiguration) {
    ConnectionPool::Reference* pool = nullptr;
    {
        CFrameworkLock lock;
        // Succeeds although no configuration by that name exists yet; the pool then stays without
        // connections.
        ASSERT_TRUE(pools.OpenConfigured(&listener, 9, pool, "Configured", 1));
    }
    EXPECT_EQ(0u, Statistics(pool).connections);
    {
        CFrameworkLock lock;
        // Matches Configured despite the small c. The 2 given here decides the number of
        // connections, not the 1 passed to OpenConfigured.
        pools.AddConfiguration({"configured", dbtest::kSqliteDsn, "", "", 2});
    }
    ASSERT_TRUE(Available());
    EXPECT_EQ(std::vector<uintptr_t>{9}, listener.available);
    EXPECT_EQ(2u, Statistics(pool).connections);
}

TEST_F(Pools, ConfigurationOfALoadedTreeWithAnEncryptedPassword) {
    using namespace Tav::Ng::Configuration;
    CConfigurationStore tree;
    std::string cipher;
    ASSERT_TRUE(
        Tav::Ng::Encryption::AesV2::_Private::AesImplementation::GetInstance().Encrypt("s3cret", cipher, false));
    auto put = [&](const std::string& key, const std::string& name, const std::string& text, bool encrypted = false) {
        CConfigurationValue value;
        value.SetString(text);
        value.SetEncrypted(encrypted);
        tree.InsertLoaded("\\system\\database\\connectionpools\\" + key, name, value);
    };
    {
        CFrameworkLock lock;
        tree.SetRootBase();
        // The entry incomplete gets only a name and a data source, no user or password, and so
        // ends up without connections.
        for (const char* key : {"good", "bad", "incomplete"}) {
            put(key, "name", key);
            put(key, "datasource", dbtest::kSqliteDsn);
        }
        put("good", "username", "u");
        put("good", "password", cipher, true);
        put("bad", "username", "u");
        put("bad", "password", "00112233", true);  // not a value of this key
        pools.ReadConfiguration(tree);
    }
    ConnectionPool::Reference* good = nullptr;
    ConnectionPool::Reference* bad = nullptr;
    ConnectionPool::Reference* incomplete = nullptr;
    CFrameworkLock lock;
    ASSERT_TRUE(pools.OpenConfigured(&listener, 1, good, "good", 1));
    ASSERT_TRUE(pools.OpenConfigured(&listener, 2, bad, "bad", 1));
    // Opening works for all three; an unusable entry shows only in the connection count of 0.
    ASSERT_TRUE(pools.OpenConfigured(&listener, 3, incomplete, "incomplete", 1));
    auto* instance = static_cast<ConnectionPool::Private::CConnectionPoolInstance*>(good);
    EXPECT_EQ("s3cret", instance->GetPassword());
    EXPECT_EQ(1u, instance->GetStatistics()->connections);
    EXPECT_EQ(0u, static_cast<ConnectionPool::Private::CConnectionPoolInstance*>(bad)->GetStatistics()->connections);
    EXPECT_EQ(0u,
              static_cast<ConnectionPool::Private::CConnectionPoolInstance*>(incomplete)->GetStatistics()->connections);
}

TEST(PoolClassify, ByResultAndState) {
    struct Case {
        int16_t result;
        const char* state;
        bool ok, reconnect, retry;
    };
    // The state matters only with SQL_ERROR: SQL_SUCCESS with 08S01 is still fine. 08506 asks for
    // a retry without a reconnect and leaves ok true. States are compared with regard to case, so
    // 08s01 brings neither reconnect nor retry.
    const Case cases[] = {
        {SQL_SUCCESS, "08S01", true, false, false}, {SQL_SUCCESS_WITH_INFO, "", true, false, false},
        {SQL_NO_DATA, "", true, false, false},      {SQL_NEED_DATA, "", true, false, false},
        {SQL_ERROR, "08S01", false, true, true},    {SQL_ERROR, "58004", false, true, true},
        {SQL_ERROR, "40003", false, true, true},    {SQL_ERROR, "HY010", false, true, true},
        {SQL_ERROR, "08506", true, false, true},    {SQL_ERROR, "42S02", true, false, false},
        {SQL_ERROR, "08s01", true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.result) + " " + c.state);
        // The start values are those of a plain success, so the rows that expect otherwise prove
        // that all three are written.
        bool ok = true, reconnect = false, retry = false;
        CConnection::Classify(c.result, c.state, ok, reconnect, retry);
        EXPECT_EQ(c.ok, ok);
        EXPECT_EQ(c.reconnect, reconnect);
        EXPECT_EQ(c.retry, retry);
    }
}

}  // namespace
