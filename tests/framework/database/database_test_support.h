#pragma once
// What the database tests share: data sources in a private odbc.ini (the
// SQLite driver on a file of the test's own, one whose file cannot be
// opened), the framework's thread pool and timers, a synchronous way to set
// up and read tables, a watcher of status messages, and a patient wait.
#include <sql.h>
#include <sqlext.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "framework/connections/SystemReferences.h"
#include "framework/core/sync/Synchronization.h"

namespace dbtest {

inline constexpr const char* kSqliteDsn = "talmo_sqlite";
inline constexpr const char* kDownDsn = "talmo_down";

// The folder of the test's odbc.ini and SQLite file.
const std::string& Folder();
// Adds a data source to the test's odbc.ini ("[name]" and its lines).
void AddDataSource(const std::string& name, const std::vector<std::string>& lines);

// Runs `step` when the tests are over, before the folder goes (servers
// started by the tests stop there).
void AtTearDown(std::function<void()> step);

// Runs statements one after the other on a connection of their own; the
// first failure's diagnostics in `error`.
bool Exec(const std::string& dsn, const std::vector<std::string>& statements, std::string* error = nullptr);
// The first column of every row, as text ("NULL" for null).
std::vector<std::string> Column(const std::string& dsn, const std::string& sql);

// Waits up to a minute for `done` (checked under the framework lock).
bool WaitFor(const std::function<bool()>& done);

// The status messages posted while it lives.
class StatusWatch {
public:
    StatusWatch();
    ~StatusWatch();
    struct Entry {
        int32_t number, type;
        std::string field1012, field1043, field1460, field1014;
    };
    std::vector<Entry> Messages() const;
    size_t Count(int32_t number, int32_t type) const;

private:
    static void Observe(const CStatusMessage& message, void* context);
    std::vector<Entry> m_messages;
};

}  // namespace dbtest
