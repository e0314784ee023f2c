/*
 * Runs ODBC connections for callers, each connection on a worker thread with its own event queue.
 * Queued operations enter through CDbs, which takes the framework lock, checks the connection
 * against its registry and posts an event record. The connection thread takes the records in
 * order, makes the ODBC calls and hands each reported outcome back to CDbs, which finds the
 * registered handler and calls it. The registry decides who still gets results: once an entry is
 * erased, later outcomes of that connection are dropped. A connection that has started belongs to
 * its thread and is deleted there, so CDbs keeps only a pointer to it.
 */
#include "framework/database/Dbs.h"

#include <cstring>
#include <utility>

#include "framework/connections/SystemReferences.h"
#include "framework/core/threads/ThreadPool.h"
#include "framework/database/OdbcDiagnostics.h"
#include "framework/database/OdbcLibrary.h"
#include "platform/text/Format.h"

namespace Tav::Ng::Database::Dbs {

using Database::Odbc;
using Synchronization::CFrameworkLock;

namespace _Private {

namespace {

// Lets another thread that holds the framework lock finish its step first.
void PassFrameworkLock() { CFrameworkLock pass; }

// Code field 1 tells the outcomes apart: HandleOpen passes 1 for an opened database and 2 for a
// failed open. The message names the data source and user but not the password.
void PostOpenStatus(int32_t type, int32_t code, const std::string& dataSource, const std::string& userName) {
    CStatusMessage message(1002, type);
    message.AddCodeField(1, code);
    message.AddStringField(1012, dataSource.c_str());
    message.AddStringField(1013, userName.c_str());
    CStatusMessageInterface::PostStatusMessage(message, nullptr, 0, -1, 0, 1);
}

}  // namespace

// The table is indexed by the EEvent value, so its order must match the enum: 5 gives
// "eEventFetchNext", while 11 is past the end and gives "Unknown".
const char* CConnection::GetEventName(uint32_t event) {
    static const char* const kNames[] = {"eEventOpenDbs",     "eEventCloseDbs",      "eEventShutdown",
                                         "eEventExecute",     "eEventExecuteDirect", "eEventFetchNext",
                                         "eEventMoreResults", "eEventNeedMoreData",  "eEventCloseStatement",
                                         "eEventCommit",      "eEventRollback"};
    return event < sizeof kNames / sizeof kNames[0] ? kNames[event] : "Unknown";
}

const char* CConnection::GetStateName(uint32_t state) {
    switch (state) {
        case eStateIdle:
            return "eStateIdle";
        case eStateOpen:
            return "eStateOpen";
        default:
            return "Unknown";
    }
}

// The owner is stored and both events are reset before the thread starts, because Run uses them at
// once from the new thread.
bool CConnection::Start(IConnection* owner, const std::string& dataSource) {
    m_owner = owner;
    m_queued.Reset();
    m_stop.Reset();
    return CThreadPool::GetInstance().StartThread(&CConnection::ThreadProc, this, "Dbs connection thread for %s",
                                                  dataSource.c_str());
}

// The record is in the queue before the event is set, so a thread woken by it finds the record.
// The queue lock is already released by then, so the woken thread need not wait for it.
void CConnection::Post(CEventRecord record) {
    {
        platform::MutexLock lock(m_queueLock);
        m_queue.push_back(std::move(record));
    }
    m_queued.Set();
}

void CConnection::ThreadProc(void* context) { static_cast<CConnection*>(context)->Run(); }

// The thread's whole life: sleep until something is queued, work the queue empty, sleep again. It
// ends when Handle returns false or the wait returns anything but 0.
void CConnection::Run() {
    bool running = true;
    while (running) {
        if (platform::WaitAny(m_queued, m_stop, platform::kInfinite) != 0) break;
        // The event resets itself and does not count, so three posts made before the thread wakes
        // may leave a single signal. Draining until the queue is empty keeps the other two from
        // being stranded.
        for (;;) {
            CEventRecord record;
            {
                // Held only while the record is taken out, so callers can go on posting during a
                // long ODBC call.
                platform::MutexLock lock(m_queueLock);
                if (m_queue.empty()) break;
                record = std::move(m_queue.front());
                m_queue.pop_front();
            }
            // CDbs posts with the framework lock held, so waiting for it here lets the poster
            // finish first. That covers the timer that Open and FetchNext set after posting. It
            // also covers Post itself, which still touches m_queued after the record is visible:
            // without the wait, a shutdown record could lead to the deletion below while Post is
            // running.
            PassFrameworkLock();
            if (!Handle(record)) {
                running = false;
                break;
            }
        }
    }
    // The object must come from new, as in CDbs::Open. Records still queued at this point are
    // dropped without a report.
    delete this;
}

// The pointers passed on refer to this call's own arguments, so the owner must use or copy the
// values before it returns.
void CConnection::Report(uintptr_t context, int16_t result, const std::string& sqlState, const std::string& errorText,
                         int32_t native, bool final) {
    m_owner->OnConnectionResult(this, context, &result, &sqlState, &errorText, &native, final);
}

// Builds the handles in the order ODBC demands: environment, ODBC version, connection handle, then
// the connect itself. The framework lock is passed before each step. The return value is that of
// the step that failed, or of SQLConnect.
int16_t CConnection::OpenSequence(const CEventRecord& record, std::string& errorText, std::string& sqlState,
                                  int32_t& native) {
    COdbcError error;
    errorText.clear();
    // Without a loaded ODBC library there is nothing to call, so the loader's own message becomes
    // the error text.
    if (Odbc() == nullptr) {
        errorText = Database::OdbcLoadError();
        return SQL_ERROR;
    }
    KeepInstallerLoaded();
    PassFrameworkLock();
    // When this fails there is no handle to read diagnostics from, hence the fixed text, with the
    // SQL state left empty and the native code 0.
    SQLRETURN result = Odbc()->SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &m_environment);
    if (!Succeeded(result)) {
        m_environment = SQL_NULL_HENV;
        errorText = "Unable to allocate environment handle";
        return result;
    }
    PassFrameworkLock();
    // The version must be declared before a connection handle is allocated, or the driver manager
    // refuses the allocation. The number travels in the pointer argument itself, not behind it.
    result = Odbc()->SQLSetEnvAttr(m_environment, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3),
                                   SQL_IS_INTEGER);
    if (!Succeeded(result)) {
        errorText = "Unable to set environment attribute";
        return result;
    }
    PassFrameworkLock();
    result = Odbc()->SQLAllocHandle(SQL_HANDLE_DBC, m_environment, &m_connection);
    if (!Succeeded(result)) {
        // No connection handle exists yet, so the error is recorded on the environment, and it
        // must be read before that handle is freed.
        ReadDiagnostics(SQL_HANDLE_ENV, m_environment, error);
        Odbc()->SQLFreeHandle(SQL_HANDLE_ENV, m_environment);
        m_environment = SQL_NULL_HENV;
        m_connection = SQL_NULL_HDBC;
        errorText = error.text;
        sqlState = error.sqlState;
        native = error.nativeError;
        return result;
    }
    PassFrameworkLock();
    result = Odbc()->SQLConnect(m_connection, (SQLCHAR*)record.dataSource.c_str(), SQL_NTS,
                                (SQLCHAR*)record.userName.c_str(), SQL_NTS, (SQLCHAR*)record.password.c_str(), SQL_NTS);
    if (!Succeeded(result)) {
        // Read first, because the next ODBC call on this handle replaces its diagnostics. The
        // connection handle is then freed before the environment it was allocated from.
        ReadDiagnostics(SQL_HANDLE_DBC, m_connection, error);
        errorText = error.text;
        sqlState = error.sqlState;
        native = error.nativeError;
        Odbc()->SQLDisconnect(m_connection);
        Odbc()->SQLFreeHandle(SQL_HANDLE_DBC, m_connection);
        Odbc()->SQLFreeHandle(SQL_HANDLE_ENV, m_environment);
        m_connection = SQL_NULL_HDBC;
        m_environment = SQL_NULL_HENV;
    }
    return result;
}

// Releases from the inside out: statement, connection, environment. The result is that of
// SQLDisconnect, or SQL_ERROR when there was no connection handle. The three output values are
// written only when SQLDisconnect fails.
int16_t CConnection::Disconnect(std::string& errorText, std::string& sqlState, int32_t& native) {
    int16_t result = SQL_ERROR;
    if (m_connection != SQL_NULL_HDBC) {
        if (m_statement != SQL_NULL_HSTMT) {
            Odbc()->SQLFreeHandle(SQL_HANDLE_STMT, m_statement);
            m_statement = SQL_NULL_HSTMT;
        }
        result = Odbc()->SQLDisconnect(m_connection);
        if (!Succeeded(result)) {
            COdbcError error;
            ReadDiagnostics(SQL_HANDLE_DBC, m_connection, error);
            errorText = error.text;
            sqlState = error.sqlState;
            native = error.nativeError;
        }
        Odbc()->SQLFreeHandle(SQL_HANDLE_DBC, m_connection);
        m_connection = SQL_NULL_HDBC;
    }
    if (m_environment != SQL_NULL_HENV) {
        Odbc()->SQLFreeHandle(SQL_HANDLE_ENV, m_environment);
        m_environment = SQL_NULL_HENV;
    }
    return result;
}

// On success the handler finds a readable success message in the error text argument, so a
// non-empty text does not mean failure; the result code decides. A failed open is reported as
// final, which ends the registration, and leaves the state idle, which ends the thread.
void CConnection::HandleOpen(const CEventRecord& record) {
    std::string errorText, sqlState;
    int32_t native = 0;
    const int16_t result = OpenSequence(record, errorText, sqlState, native);
    if (Succeeded(result)) {
        PostOpenStatus(1, 1, record.dataSource, record.userName);
        // The password is never shown.
        errorText = platform::text::Format("Successfully opened database[%s-%s-*****]", record.dataSource.c_str(),
                                           record.userName.c_str());
        m_state = eStateOpen;
        Report(record.context, result, sqlState, errorText, native, false);
    } else {
        PassFrameworkLock();
        PostOpenStatus(1, 2, record.dataSource, record.userName);
        Report(record.context, result, sqlState, errorText, native, true);
    }
}

// While idle, only the open event is accepted; anything else is reported as final and stops the
// thread. While open, most events leave the switch for the shared report at the end, and the ones
// that return early have either reported for themselves or have no one to report to.
bool CConnection::Handle(const CEventRecord& record) {
    if (m_state == eStateIdle) {
        if (record.event == eEventOpenDbs) {
            HandleOpen(record);
            return m_state == eStateOpen;
        }
        Report(record.context, SQL_ERROR, std::string(),
               platform::text::Format("Received {%s}. Not valid for state {%s}", GetEventName(record.event),
                                      GetStateName(m_state)),
               0, true);
        return false;
    }

    std::string errorText, sqlState;
    int32_t native = 0;
    COdbcError error;
    // Diagnostics come from the statement unless a case says otherwise. The handle is copied here,
    // so a case that replaces m_statement must update the copy too.
    SQLSMALLINT diagnosticsType = SQL_HANDLE_STMT;
    SQLHANDLE diagnosticsHandle = m_statement;
    SQLRETURN result = SQL_SUCCESS;
    switch (record.event) {
        case eEventCloseDbs:
            PassFrameworkLock();
            result = Disconnect(errorText, sqlState, native);
            m_state = eStateIdle;
            PassFrameworkLock();
            Report(record.context, result, sqlState, errorText, native, true);
            return false;
        // Nothing is reported, because CDbs erased the registration before it posted this event.
        // The outcome of the disconnect is discarded.
        case eEventShutdown:
            Disconnect(errorText, sqlState, native);
            m_state = eStateIdle;
            return false;
        case eEventExecute:
            result = Odbc()->SQLExecute(m_statement);
            break;
        case eEventExecuteDirect:
            // Empty text is the signal from ExecutePrepared to run the text kept in m_sql. The
            // existing statement handle is reused, so parameters and columns bound since Prepare
            // still apply.
            if (record.sql.empty()) {
                result = Odbc()->SQLExecDirect(m_statement, (SQLCHAR*)m_sql.c_str(), SQL_NTS);
            } else {
                // New text gets a new statement. The old one takes its cursor, column bindings and
                // block-fetch settings with it, so these must be set again afterwards.
                if (m_statement != SQL_NULL_HSTMT) Odbc()->SQLFreeHandle(SQL_HANDLE_STMT, m_statement);
                m_statement = SQL_NULL_HSTMT;
                result = Odbc()->SQLAllocHandle(SQL_HANDLE_STMT, m_connection, &m_statement);
                if (!Succeeded(result)) {
                    m_statement = SQL_NULL_HSTMT;
                    // The allocation failed on the connection, so that handle holds the error. The
                    // report is not final and the connection stays open for further events.
                    ReadDiagnostics(SQL_HANDLE_DBC, m_connection, error);
                    Report(record.context, result, std::string(), error.text, 0, false);
                    return true;
                }
                diagnosticsHandle = m_statement;
                result = Odbc()->SQLExecDirect(m_statement, (SQLCHAR*)record.sql.c_str(), SQL_NTS);
            }
            break;
        case eEventFetchNext:
            result = Odbc()->SQLFetchScroll(m_statement, SQL_FETCH_NEXT, 0);
            break;
        case eEventMoreResults:
            result = Odbc()->SQLMoreResults(m_statement);
            break;
        // Supplies a parameter value that the driver asks for during execution. The first
        // SQLParamData yields the address bound for the parameter, SQLPutData sends the bytes, and
        // the second SQLParamData tells the driver the value is complete; its return code is what
        // gets reported.
        case eEventNeedMoreData: {
            SQLPOINTER value = nullptr;
            result = Odbc()->SQLParamData(m_statement, &value);
            if (result != SQL_NEED_DATA) {
                // The code is printed as an unsigned 16-bit number, so SQL_ERROR, which is -1,
                // shows as 65535.
                Report(record.context, result, std::string(),
                       platform::text::Format("The SQLParamData did not return the expected SQL_NEED_DATA but %u",
                                              static_cast<unsigned>(static_cast<uint16_t>(result))),
                       0, false);
                return true;
            }
            // The parameter's data is preceded by its 32-bit byte length.
            const auto* data = static_cast<const uint8_t*>(value);
            uint32_t length = 0;
            // The length sits in the four bytes just before the address and is copied bytewise,
            // since that place need not be aligned for a 32-bit read.
            std::memcpy(&length, data - sizeof length, sizeof length);
            result = Odbc()->SQLPutData(m_statement, const_cast<uint8_t*>(data), static_cast<SQLLEN>(length));
            if (Succeeded(result)) result = Odbc()->SQLParamData(m_statement, &value);
            break;
        }
        case eEventCloseStatement:
            result = Odbc()->SQLFreeHandle(SQL_HANDLE_STMT, m_statement);
            // On failure the handle is kept, and the diagnostics below are read from it.
            if (Succeeded(result)) m_statement = SQL_NULL_HSTMT;
            break;
        case eEventCommit:
        case eEventRollback:
            // A transaction belongs to the connection, not to one statement, so both the call and
            // its diagnostics use the connection handle.
            result = Odbc()->SQLEndTran(SQL_HANDLE_DBC, m_connection,
                                        record.event == eEventCommit ? SQL_COMMIT : SQL_ROLLBACK);
            diagnosticsType = SQL_HANDLE_DBC;
            diagnosticsHandle = m_connection;
            break;
        // A second open event on an open connection ends up here. It is reported as an error, but
        // not as final, so the connection lives on.
        default:
            Report(record.context, SQL_ERROR, std::string(),
                   platform::text::Format("Received {%s}. Not valid for state {%s}", GetEventName(record.event),
                                          GetStateName(m_state)),
                   0, false);
            return true;
    }
    // This also catches codes that are not errors. SQL_SUCCESS_WITH_INFO brings its warning text
    // along, and a fetch past the last row returns SQL_NO_DATA, normally reported with the text
    // "No error message".
    if (result != SQL_SUCCESS) {
        ReadDiagnostics(diagnosticsType, diagnosticsHandle, error);
        errorText = error.text;
        sqlState = error.sqlState;
        native = error.nativeError;
    }
    Report(record.context, result, sqlState, errorText, native, false);
    return true;
}

// Replaces the current statement and keeps the text for a later ExecutePrepared. The output
// strings may be null and stay untouched on plain SQL_SUCCESS; a warning fills them just as an
// error does.
int16_t CConnection::Prepare(const std::string& sql, std::string* errorText, std::string* sqlState) {
    m_sql = sql;
    if (m_statement != SQL_NULL_HSTMT) Odbc()->SQLFreeHandle(SQL_HANDLE_STMT, m_statement);
    m_statement = SQL_NULL_HSTMT;
    SQLRETURN result = Odbc()->SQLAllocHandle(SQL_HANDLE_STMT, m_connection, &m_statement);
    // A failed allocation leaves its error on the connection; once the statement exists, errors of
    // SQLPrepare are found on the statement.
    SQLSMALLINT type = SQL_HANDLE_DBC;
    SQLHANDLE handle = m_connection;
    if (Succeeded(result)) {
        // Prepared here so that parameters can be bound before it runs.
        result = Odbc()->SQLPrepare(m_statement, (SQLCHAR*)sql.c_str(), SQL_NTS);
        type = SQL_HANDLE_STMT;
        handle = m_statement;
    } else {
        m_statement = SQL_NULL_HSTMT;
    }
    if (result != SQL_SUCCESS) {
        COdbcError error;
        ReadDiagnostics(type, handle, error);
        if (errorText) *errorText = error.text;
        if (sqlState) *sqlState = error.sqlState;
    }
    return result;
}

}  // namespace _Private

using _Private::CConnection;

CDbs& CDbs::GetInstance() {
    static CDbs instance;
    return instance;
}

CDbs::~CDbs() { Shutdown(); }

Timers::CTimers& CDbs::TimerService() const { return m_timers ? *m_timers : Timers::CTimers::GetInstance(); }

// Clearing the shutdown flag lets the object be used again after Shutdown.
void CDbs::Init() {
    CFrameworkLock lock;
    m_initialised = true;
    m_shuttingDown = false;
}

// Only asks the connections to stop: it does not wait for their threads, which release the ODBC
// handles later. The shutdown flag stays set until the next Init, so operations in between are
// refused. A repeated call, such as the destructor's after an explicit Shutdown, returns early.
void CDbs::Shutdown() {
    CFrameworkLock lock;
    if (!m_initialised) return;
    m_shuttingDown = true;
    while (!m_registry.empty()) {
        // The entry is erased and its timer killed before the shutdown event is posted, because
        // the pointer must not be used after that: the thread may delete the object as soon as the
        // lock is free.
        CConnection* connection = m_registry.begin()->first;
        m_registry.erase(m_registry.begin());
        TimerService().KillTimer(connection);
        connection->Post({CConnection::eEventShutdown, {}, {}, {}, {}, 0});
    }
    m_initialised = false;
}

size_t CDbs::GetConnectionCount() const {
    CFrameworkLock lock;
    return m_registry.size();
}

// Compares the pointer without following it, so a connection that has already ended and deleted
// itself is simply not found.
bool CDbs::Usable(Connection connection) const { return !m_shuttingDown && m_registry.count(connection) != 0; }

void CDbs::Post(Connection connection, CConnection::EEvent event, uintptr_t context, const std::string& sql) {
    CConnection::CEventRecord record;
    record.event = event;
    record.sql = sql;
    record.context = context;
    connection->Post(std::move(record));
}

// When shutting down, or when no thread can be started, the handler is not called. In the first
// case `connection` is left as it was, in the second it is set to null.
void CDbs::Open(uintptr_t context, Connection& connection, const std::string& dataSource, const std::string& userName,
                const std::string& password, IDbs* handler, int32_t timeoutMs) {
    CFrameworkLock lock;
    if (m_shuttingDown) return;
    auto* created = new CConnection();
    if (!created->Start(this, dataSource)) {
        delete created;
        connection = nullptr;
        return;
    }
    // The caller's variable and the registry entry are both set while the lock is held, so they
    // are in place before the first result can reach the handler.
    connection = created;
    m_registry[created] = {handler, context, dataSource};
    CConnection::CEventRecord record;
    record.event = CConnection::eEventOpenDbs;
    record.dataSource = dataSource;
    record.userName = userName;
    record.password = password;
    record.context = context;
    created->Post(std::move(record));
    // The connection pointer serves as the timer id, which is how OnTimer finds the connection
    // again. Only -1 means no limit; another negative value becomes a huge unsigned one, -2
    // turning into 4294967294.
    if (timeoutMs != -1) TimerService().SetTimer(this, created, static_cast<uint32_t>(timeoutMs), false);
}

// Events queued earlier still run before the shutdown event, but their results are dropped because
// the registration is already gone.
void CDbs::Close(Connection connection) {
    CFrameworkLock lock;
    if (!Usable(connection)) return;
    m_registry.erase(connection);
    TimerService().KillTimer(connection);
    Post(connection, CConnection::eEventShutdown, 0, std::string());
}

// A connection that is unknown or shutting down is ignored without a report, so a caller must not
// count on a result for every call.
void CDbs::ExecuteDirect(uintptr_t context, Connection connection, const std::string& sql) {
    CFrameworkLock lock;
    if (Usable(connection)) Post(connection, CConnection::eEventExecuteDirect, context, sql);
}

void CDbs::ExecutePrepared(uintptr_t context, Connection connection) { ExecuteDirect(context, connection, {}); }

void CDbs::FetchNext(uintptr_t context, Connection connection, int32_t timeoutMs) {
    CFrameworkLock lock;
    if (!Usable(connection)) return;
    Post(connection, CConnection::eEventFetchNext, context, std::string());
    if (timeoutMs != -1) TimerService().SetTimer(this, connection, static_cast<uint32_t>(timeoutMs), false);
}

// Queued like any other event, so it takes effect after the statements posted before it.
void CDbs::Commit(uintptr_t context, Connection connection) {
    CFrameworkLock lock;
    if (Usable(connection)) Post(connection, CConnection::eEventCommit, context, std::string());
}

void CDbs::Rollback(uintptr_t context, Connection connection) {
    CFrameworkLock lock;
    if (Usable(connection)) Post(connection, CConnection::eEventRollback, context, std::string());
}

int16_t CDbs::Prepare(Connection connection, const std::string& sql, std::string* errorText, std::string* sqlState) {
    CFrameworkLock lock;
    if (!Usable(connection)) return SQL_ERROR;
    // The driver is called with the framework lock held, so a slow prepare keeps every other user
    // of that lock waiting.
    return connection->Prepare(sql, errorText, sqlState);
}

// The driver remembers the buffer and indicator addresses and writes to them on later fetches, so
// both must stay valid that long. The binding is lost when Prepare or new ExecuteDirect text
// replaces the statement.
int16_t CDbs::BindColumn(Connection connection, uint16_t column, int16_t targetType, void* buffer, SQLLEN bufferLength,
                         SQLLEN* indicator, std::string* errorText, std::string* sqlState) {
    CFrameworkLock lock;
    if (!Usable(connection)) return SQL_ERROR;
    const SQLRETURN result =
        Odbc()->SQLBindCol(connection->Statement(), column, targetType, buffer, bufferLength, indicator);
    if (result != SQL_SUCCESS) {
        COdbcError error;
        ReadDiagnostics(SQL_HANDLE_STMT, connection->Statement(), error);
        if (errorText) *errorText = error.text;
        if (sqlState) *sqlState = error.sqlState;
    }
    return result;
}

// Repeats SQLGetData on the same column, each call continuing where the last one stopped. On
// failure the result is SQL_ERROR, and `text` keeps the pieces read so far.
int16_t CDbs::GetColumnText(Connection connection, uint16_t column, std::string& text, std::string* errorText) {
    CFrameworkLock lock;
    text.clear();
    if (!Usable(connection)) return SQL_ERROR;
    const SQLHSTMT statement = connection->Statement();
    // Each piece ends with a NUL that the next one overwrites.
    char piece[4096];
    for (;;) {
        SQLLEN length = 0;
        const SQLRETURN result = Odbc()->SQLGetData(statement, column, SQL_C_CHAR, piece, sizeof piece, &length);
        if (result == SQL_NO_DATA) return SQL_SUCCESS;
        if (result != SQL_SUCCESS && result != SQL_SUCCESS_WITH_INFO) break;
        if (length == SQL_NULL_DATA) return SQL_SUCCESS;
        // The driver reports the length that was left before this call, not the amount copied. For
        // 10000 characters it gives 10000, 5905 and 1810: two pieces of 4095 are appended, then
        // the last 1810. A length of 4096 still needs a second call, since one byte goes to the
        // NUL. SQL_NO_TOTAL means the remainder is unknown, so reading goes on.
        const bool more = length == SQL_NO_TOTAL || length >= static_cast<SQLLEN>(sizeof piece);
        text.append(piece, more ? sizeof piece - 1 : static_cast<size_t>(length));
        if (!more) return SQL_SUCCESS;
    }
    COdbcError error;
    ReadDiagnostics(SQL_HANDLE_STMT, statement, error);
    if (errorText) *errorText = error.text;
    return SQL_ERROR;
}

// The parameter is described with 0 decimal digits. The driver reads the value and the indicator
// only when the statement runs, so the indicator must stay in place as well.
int16_t CDbs::BindParameter(Connection connection, uint16_t number, int16_t valueType, int16_t sqlType,
                            SQLULEN columnSize, void* value, SQLLEN bufferLength, SQLLEN* indicator,
                            std::string* errorText, std::string* sqlState) {
    CFrameworkLock lock;
    if (!Usable(connection)) return SQL_ERROR;
    const SQLRETURN result = Odbc()->SQLBindParameter(connection->Statement(), number, SQL_PARAM_INPUT, valueType,
                                                      sqlType, columnSize, 0, value, bufferLength, indicator);
    if (result != SQL_SUCCESS) {
        COdbcError error;
        ReadDiagnostics(SQL_HANDLE_STMT, connection->Statement(), error);
        if (errorText) *errorText = error.text;
        if (sqlState) *sqlState = error.sqlState;
    }
    return result;
}

// With autocommit off, changes stay open until Commit or Rollback. The setting belongs to the
// connection and so outlives the current statement.
int16_t CDbs::SetAutocommit(Connection connection, bool on, std::string* errorText, std::string* sqlState) {
    CFrameworkLock lock;
    if (!Usable(connection)) return SQL_ERROR;
    const SQLRETURN result = Odbc()->SQLSetConnectAttr(
        connection->ConnectionHandle(), SQL_ATTR_AUTOCOMMIT,
        reinterpret_cast<SQLPOINTER>(on ? SQL_AUTOCOMMIT_ON : SQL_AUTOCOMMIT_OFF), SQL_IS_UINTEGER);
    if (result != SQL_SUCCESS) {
        COdbcError error;
        ReadDiagnostics(SQL_HANDLE_DBC, connection->ConnectionHandle(), error);
        if (errorText) *errorText = error.text;
        if (sqlState) *sqlState = error.sqlState;
    }
    return result;
}

// Sets up row-wise fetching on the current statement, so it must be repeated after the statement
// is replaced. The driver places each row `rowSize` bytes after the one before: with 64, the third
// row of a column lands 128 bytes past its bound address. `rowsFetched` is written on every fetch
// and must stay valid.
int16_t CDbs::SetBlockFetch(Connection connection, uint32_t rowsPerFetch, uint32_t rowSize, SQLULEN* rowsFetched,
                            std::string* errorText, std::string* sqlState, int32_t* nativeError) {
    CFrameworkLock lock;
    if (!Usable(connection)) return SQL_ERROR;
    SQLHSTMT statement = connection->Statement();
    SQLRETURN result = Odbc()->SQLSetStmtAttr(statement, SQL_ATTR_ROW_ARRAY_SIZE,
                                              reinterpret_cast<SQLPOINTER>(static_cast<uintptr_t>(rowsPerFetch)), 0);
    // Each setting is tried only after plain success of the one before, so the diagnostics
    // describe the call that stopped the sequence.
    if (result == SQL_SUCCESS)
        result = Odbc()->SQLSetStmtAttr(statement, SQL_ATTR_ROW_BIND_TYPE,
                                        reinterpret_cast<SQLPOINTER>(static_cast<uintptr_t>(rowSize)), 0);
    if (result == SQL_SUCCESS) result = Odbc()->SQLSetStmtAttr(statement, SQL_ATTR_ROWS_FETCHED_PTR, rowsFetched, 0);
    if (result != SQL_SUCCESS) {
        COdbcError error;
        ReadDiagnostics(SQL_HANDLE_STMT, statement, error);
        if (errorText) *errorText = error.text;
        if (sqlState) *sqlState = error.sqlState;
        if (nativeError) *nativeError = error.nativeError;
    }
    return result;
}

// Runs on the connection's thread. An answer of any kind ends the pending time-out, and the result
// is then dropped if the connection was closed in the meantime.
void CDbs::OnConnectionResult(CConnection* connection, uintptr_t context, const int16_t* result,
                              const std::string* sqlState, const std::string* errorText, const int32_t* nativeError,
                              bool final) {
    CFrameworkLock lock;
    TimerService().KillTimer(connection);
    if (!Usable(connection)) return;
    IDbs* handler = m_registry[connection].handler;
    // Erased before the handler runs, so a handler that calls Close on this connection finds
    // nothing left to close.
    if (final) m_registry.erase(connection);
    if (handler) handler->OnDbsResult(context, 0, *result, *sqlState, *errorText, *nativeError);
}

void CDbs::OnTimer(void* timerId) {
    CFrameworkLock lock;
    auto* connection = static_cast<CConnection*>(timerId);
    if (!Usable(connection)) return;
    // A copy, because the handler or the Close below erases the entry while its data source is
    // still needed for the status message.
    const CRegistration registration = m_registry[connection];
    if (registration.handler)
        registration.handler->OnDbsResult(registration.context, 1, 0, std::string(),
                                          "Dbs connection timeout. Connection closed.", 0);
    // Does nothing if the handler has already closed the connection. Close takes the framework
    // lock again on this thread, which works only because the lock can be nested.
    Close(connection);
    CStatusMessage message(1571, 1);
    message.AddCodeField(1, 3);
    message.AddStringField(1012, registration.dataSource.c_str());
    CStatusMessageInterface::PostStatusMessage(message, nullptr, 0, -1, 0, 1);
}

}  // namespace Tav::Ng::Database::Dbs
