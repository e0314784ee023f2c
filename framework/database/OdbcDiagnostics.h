#pragma once
// The diagnostics of a failed ODBC call, as every database log line and
// callback carries them: record 1 of the handle, formatted
// "<message> -- SQLstate{<state>} NativeErrorCode{<code>}".
#include <sql.h>
#include <sqlext.h>

#include <cstdint>
#include <string>

namespace Tav::Ng::Database {

struct COdbcError {
    std::string text;
    std::string sqlState;
    int32_t nativeError = 0;
};

// Fills `error` from record 1 of the handle: with a record, the formatted
// text (a message longer than one character loses a closing CR LF); without
// one "No error message"; when the diagnostics fail "Unknown error". The
// SQL state and native code are empty and 0 without a record.
void ReadDiagnostics(SQLSMALLINT handleType, SQLHANDLE handle, COdbcError& error);

// The driver manager loads its installer library (the data-source
// settings) for every connection and unloads it with the last handle,
// dropping what it read. Called before a connection is made: keeps it
// loaded for the life of the process.
void KeepInstallerLoaded();

// True for 0 (SQL_SUCCESS) and 1 (SQL_SUCCESS_WITH_INFO).
inline bool Succeeded(SQLRETURN result) { return result == SQL_SUCCESS || result == SQL_SUCCESS_WITH_INFO; }

}  // namespace Tav::Ng::Database
