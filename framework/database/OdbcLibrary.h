#pragma once
// The ODBC driver manager (unixODBC), loaded when the program first opens a
// database instead of being linked: a client that never opens one maps
// neither it nor what it brings. Calls go through Odbc():
// `Odbc()->SQLAllocHandle(...)`.
#include <sql.h>
#include <sqlext.h>

#include <string>

namespace Tav::Ng::Database {

// The driver manager's functions the program calls.
#define TALMO_ODBC_FUNCTIONS(X) \
    X(SQLAllocHandle)           \
    X(SQLBindCol)               \
    X(SQLBindParameter)         \
    X(SQLCancel)                \
    X(SQLConnect)               \
    X(SQLDisconnect)            \
    X(SQLEndTran)               \
    X(SQLExecDirect)            \
    X(SQLExecute)               \
    X(SQLFetchScroll)           \
    X(SQLFreeHandle)            \
    X(SQLGetData)               \
    X(SQLGetDiagRec)            \
    X(SQLMoreResults)           \
    X(SQLParamData)             \
    X(SQLPrepare)               \
    X(SQLPutData)               \
    X(SQLRowCount)              \
    X(SQLSetConnectAttr)        \
    X(SQLSetEnvAttr)            \
    X(SQLSetStmtAttr)

struct TOdbc {
#define TALMO_ODBC_FUNCTION(name) decltype(&::name) name;
    TALMO_ODBC_FUNCTIONS(TALMO_ODBC_FUNCTION)
#undef TALMO_ODBC_FUNCTION
};

// The driver manager's functions, loaded at the first call and kept until
// the process ends; null when the library cannot be loaded or lacks one of
// them, with the reason in OdbcLoadError() (the error of the connection
// that needed it).
const TOdbc* Odbc();
std::string OdbcLoadError();

}  // namespace Tav::Ng::Database
