// The connection manager (CDbs) against the SQLite driver.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "database_test_support.h"
#include "framework/database/Dbs.h"

namespace {

using Tav::Ng::Database::Dbs::CDbs;
using Tav::Ng::Database::Dbs::IDbs;
using Tav::Ng::Synchronization::CFrameworkLock;

class Results : public IDbs {
public:
    struct Result {
        uintptr_t context;
        uint32_t timedOut;
        int16_t result;
        std::string state, text;
    };
    void OnDbsResult(uintptr_t context, uint32_t timedOut, int16_t result, std::string state, std::string text,
                     int32_t) override {
        results.push_back({context, timedOut, result, state, text});
    }
    // Waits for at least n results; a test that must rule out further ones compares the size
    // itself.
    bool Count(size_t n) {
        return dbtest::WaitFor([&] { return results.size() >= n; });
    }
    std::vector<Result> results;
};

TEST(Dbs, OpensRunsStatementsAndClosesWithoutAReport) {
    CDbs dbs;
    dbs.Init();
    Results results;
    dbtest::StatusWatch status;
    CDbs::Connection connection = nullptr;
    dbs.Open(1, connection, dbtest::kSqliteDsn, "someone", "hidden-password", &results, -1);
    ASSERT_NE(nullptr, connection);
    // Open fills in the handle at once; whether the database opened is told later through the
    // result with context 1.
    ASSERT_TRUE(results.Count(1));
    EXPECT_EQ(0, results.results[0].result);
    EXPECT_EQ("Successfully opened database[talmo_sqlite-someone-*****]", results.results[0].text);
    EXPECT_EQ(1u, status.Count(1002, 1));

    dbs.ExecuteDirect(2, connection, "CREATE TABLE IF NOT EXISTS d (x INTEGER)");
    // Not valid SQL on purpose. Its result must come after that of the statement before, as both
    // are read by position.
    dbs.ExecuteDirect(3, connection, "SELEC nothing");
    ASSERT_TRUE(results.Count(3));
    EXPECT_EQ(0, results.results[1].result);
    EXPECT_EQ(-1, results.results[2].result);
    EXPECT_NE(std::string::npos, results.results[2].text.find(" -- SQLstate{")) << results.results[2].text;

    // Prepared on the caller's thread, run by the connection's.
    {
        // Prepare answers by its return value, not through OnDbsResult, and the block gives the
        // lock back before the wait for the execution's result.
        CFrameworkLock lock;
        std::string error;
        ASSERT_EQ(0, dbs.Prepare(connection, "INSERT INTO d VALUES (42)", &error, nullptr)) << error;
    }
    dbs.ExecutePrepared(4, connection);
    ASSERT_TRUE(results.Count(4));
    EXPECT_EQ(0, results.results[3].result);
    EXPECT_EQ(4u, results.results[3].context);

    dbs.Close(connection);
    dbs.ExecuteDirect(5, connection, "SELECT 1");  // unknown now: no effect
    EXPECT_TRUE(dbtest::WaitFor([&] { return dbs.GetConnectionCount() == 0; }));
    // Still the open, the two direct statements and the prepared run; a fifth would come from the
    // call after Close.
    EXPECT_EQ(4u, results.results.size());
    // The password given to Open must not turn up in this field of the status messages either.
    for (const auto& message : status.Messages()) EXPECT_EQ(std::string::npos, message.field1460.find("hidden"));
    dbs.Shutdown();
}

TEST(Dbs, AFailedOpenEndsTheConnectionAndShutdownRefusesMore) {
    CDbs dbs;
    dbs.Init();
    Results results;
    CDbs::Connection connection = nullptr;
    dbs.Open(9, connection, dbtest::kDownDsn, "", "", &results, -1);
    ASSERT_TRUE(results.Count(1));
    EXPECT_EQ(-1, results.results[0].result);
    EXPECT_EQ(9u, results.results[0].context);
    // Nobody called Close: the failed open alone takes the connection off the count.
    EXPECT_TRUE(dbtest::WaitFor([&] { return dbs.GetConnectionCount() == 0; }));

    dbs.Shutdown();
    CDbs::Connection none = nullptr;
    dbs.Open(10, none, dbtest::kSqliteDsn, "", "", &results, -1);
    EXPECT_EQ(nullptr, none);
    CFrameworkLock lock;
    // The handle from the failed open is no longer known, which Prepare answers with -1.
    EXPECT_EQ(-1, dbs.Prepare(connection, "SELECT 1", nullptr, nullptr));
}

TEST(Dbs, NamesOfEventsAndStates) {
    using Tav::Ng::Database::Dbs::_Private::CConnection;
    EXPECT_STREQ("eEventOpenDbs", CConnection::GetEventName(0));
    EXPECT_STREQ("eEventRollback", CConnection::GetEventName(10));
    // Event 10 and state 1 have names, the next numbers don't and give a fixed text instead of
    // null.
    EXPECT_STREQ("Unknown", CConnection::GetEventName(11));
    EXPECT_STREQ("eStateOpen", CConnection::GetStateName(1));
    EXPECT_STREQ("Unknown", CConnection::GetStateName(2));
}

}  // namespace
