/*
 * Gives the database tests ODBC data sources in a temporary folder, and plain synchronous SQL
 * beside the framework's asynchronous connections. A global test environment writes the driver and
 * source files, points ODBC at them through environment variables and starts the thread pool and
 * timers; after the last test it runs the registered steps, stops pool and timers and removes the
 * folder. Exec and Column open a connection of their own for each call. WaitFor polls a condition
 * under the framework lock, and StatusWatch gathers status messages under a separate lock.
 */
#include "database_test_support.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "framework/core/threads/ThreadPool.h"
#include "framework/core/timers/Timers.h"
#include "framework/core/timers/TimersImplementation.h"
#include "framework/database/OdbcDiagnostics.h"

// The PostgreSQL driver keeps a few blocks of every connection that its
// server closed; they are the driver's, not ours.
extern "C" const char* __lsan_default_suppressions() { return "leak:psqlodbcw.so\n"; }
// It also switches the process's locale (setlocale) around every connect,
// from whatever thread connects.
extern "C" const char* __tsan_default_suppressions() { return "called_from_lib:psqlodbcw.so\nrace:psqlodbcw.so\n"; }

namespace dbtest {

namespace {

std::mutex g_statusLock;

// A static inside a function exists from the first call on, so steps can be registered even while
// other files' globals are still being built.
std::vector<std::function<void()>>& TearDownSteps() {
    static std::vector<std::function<void()>> steps;
    return steps;
}

// mkdtemp writes the real name over the six X in place, so the pattern has to be a writable
// string, and that same string is the result.
std::string MakeFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "talmo-db-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    return pattern;
}

// Data sources in a private odbc.ini, the pool and timers the framework
// start would start.
class DatabaseEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        const std::string& folder = Folder();
        // Drivers stay loaded to the end, so that what they keep for the
        // process is not taken for a leak of ours.
        std::ofstream(folder + "/odbcinst.ini")
            << "[TalmoSQLite]\nDriver=/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so\nDontDLClose=1\n\n"
            << "[TalmoPostgreSQL]\nDriver=/usr/lib/x86_64-linux-gnu/odbc/psqlodbcw.so\nDontDLClose=1\n\n";
        // ODBCSYSINI names a folder, where odbcinst.ini is looked up, while ODBCINI names the file
        // itself. Both must be set before the first connect.
        setenv("ODBCSYSINI", folder.c_str(), 1);
        setenv("ODBCINI", (folder + "/odbc.ini").c_str(), 1);
        AddDataSource(kSqliteDsn, {"Driver=TalmoSQLite", "Database=" + folder + "/config.db", "Timeout=20000"});
        // The folder in this path is missing, so SQLite can't open or create the file and
        // connecting fails.
        AddDataSource(kDownDsn, {"Driver=TalmoSQLite", "Database=" + folder + "/no/such/folder/x.db", "NoCreat=1"});
        Tav::Ng::CThreadPool::GetInstance().Start();
        Tav::Ng::Timers::CTimers::GetInstance().Init();
        Tav::Ng::TimersV2::_Private::TimersImplementation::GetInstance().Init();
    }
    void TearDown() override {
        for (const auto& step : TearDownSteps()) step();
        Tav::Ng::Timers::CTimers::GetInstance().RequestStop();
        Tav::Ng::TimersV2::_Private::TimersImplementation::GetInstance().RequestStop();
        Tav::Ng::CThreadPool::GetInstance().Shutdown();
        std::error_code ignored;
        std::filesystem::remove_all(Folder(), ignored);
    }
};
// Registered before main runs. GoogleTest owns and deletes the environment; the variable exists
// only for its initializer.
[[maybe_unused]] ::testing::Environment* const g_environment =
    ::testing::AddGlobalTestEnvironment(new DatabaseEnvironment);

// SQL_NO_DATA counts as success because an UPDATE or DELETE that touches no row returns it.
// Diagnostics hang on the handle, so call this before the handle is freed.
bool Check(SQLRETURN result, SQLSMALLINT type, SQLHANDLE handle, std::string* error) {
    if (SQL_SUCCEEDED(result) || result == SQL_NO_DATA) return true;
    if (error) {
        SQLCHAR state[6] = {}, message[512] = {};
        SQLINTEGER native = 0;
        SQLSMALLINT length = 0;
        SQLGetDiagRec(type, handle, 1, state, &native, message, sizeof message, &length);
        *error = std::string(reinterpret_cast<char*>(state)) + ": " + reinterpret_cast<char*>(message);
    }
    return false;
}

struct Link {
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    bool open = false;
    explicit Link(const std::string& dsn, std::string* error) {
        Tav::Ng::Database::KeepInstallerLoaded();
        SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
        // The version has to be set before a connection handle is allocated on this environment,
        // or the driver manager refuses the allocation.
        SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
        SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
        open = Check(SQLConnect(dbc, (SQLCHAR*)dsn.c_str(), SQL_NTS, (SQLCHAR*)"", SQL_NTS, (SQLCHAR*)"", SQL_NTS),
                     SQL_HANDLE_DBC, dbc, error);
    }
    ~Link() {
        if (open) SQLDisconnect(dbc);
        SQLFreeHandle(SQL_HANDLE_DBC, dbc);
        SQLFreeHandle(SQL_HANDLE_ENV, env);
    }
};

}  // namespace

const std::string& Folder() {
    static const std::string folder = MakeFolder();
    return folder;
}

void AtTearDown(std::function<void()> step) { TearDownSteps().push_back(std::move(step)); }

void AddDataSource(const std::string& name, const std::vector<std::string>& lines) {
    std::ofstream out(Folder() + "/odbc.ini", std::ios::app);
    out << "[" << name << "]\n";
    for (const std::string& line : lines) out << line << "\n";
    out << "\n";
}

// Each statement commits by itself: when the third of four fails, the first two stay and the
// fourth isn't run.
bool Exec(const std::string& dsn, const std::vector<std::string>& statements, std::string* error) {
    Link link(dsn, error);
    if (!link.open) return false;
    for (const std::string& sql : statements) {
        SQLHSTMT stmt = SQL_NULL_HSTMT;
        SQLAllocHandle(SQL_HANDLE_STMT, link.dbc, &stmt);
        const bool ok = Check(SQLExecDirect(stmt, (SQLCHAR*)sql.c_str(), SQL_NTS), SQL_HANDLE_STMT, stmt, error);
        SQLFreeHandle(SQL_HANDLE_STMT, stmt);
        if (!ok) return false;
    }
    return true;
}

std::vector<std::string> Column(const std::string& dsn, const std::string& sql) {
    std::vector<std::string> values;
    std::string error;
    Link link(dsn, &error);
    if (!link.open) {
        ADD_FAILURE() << error;
        return values;
    }
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    SQLAllocHandle(SQL_HANDLE_STMT, link.dbc, &stmt);
    if (!Check(SQLExecDirect(stmt, (SQLCHAR*)sql.c_str(), SQL_NTS), SQL_HANDLE_STMT, stmt, &error))
        ADD_FAILURE() << error;
    // After a failed statement there is no result to fetch, so the loop ends at once and the list
    // stays empty.
    while (SQL_SUCCEEDED(SQLFetch(stmt))) {
        char text[2048] = {};
        SQLLEN length = 0;
        SQLGetData(stmt, 1, SQL_C_CHAR, text, sizeof text, &length);
        values.push_back(length == SQL_NULL_DATA ? "NULL" : text);
    }
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    return values;
}

bool WaitFor(const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < end) {
        {
            // The lock is taken for the check and let go before the sleep, since callbacks need it
            // to make progress. A caller that holds it while waiting would keep them out.
            Tav::Ng::Synchronization::CFrameworkLock lock;
            if (done()) return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

StatusWatch::StatusWatch() { CStatusMessageInterface::SetObserver(&StatusWatch::Observe, this); }
StatusWatch::~StatusWatch() { CStatusMessageInterface::SetObserver(nullptr, nullptr); }

void StatusWatch::Observe(const CStatusMessage& message, void* context) {
    std::lock_guard<std::mutex> guard(g_statusLock);
    static_cast<StatusWatch*>(context)->m_messages.push_back({message.GetStatusNumber(), message.GetStatusType(),
                                                              message.GetText(1012), message.GetText(1043),
                                                              message.GetText(1460), message.GetText(1014)});
}

// A copy, so the caller can walk it while Observe appends. Count goes through here and must not
// lock first, as one thread can't lock a std::mutex twice.
std::vector<StatusWatch::Entry> StatusWatch::Messages() const {
    std::lock_guard<std::mutex> guard(g_statusLock);
    return m_messages;
}

size_t StatusWatch::Count(int32_t number, int32_t type) const {
    size_t count = 0;
    for (const Entry& entry : Messages()) count += entry.number == number && entry.type == type;
    return count;
}

}  // namespace dbtest
