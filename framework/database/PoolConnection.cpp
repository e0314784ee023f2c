/*
 * Runs pooled ODBC connections, each on a thread of its own that serves a queue of work items.
 * Callers holding the framework lock queue an item or set a flag, then set m_wake; Run wakes,
 * reconnects if asked, takes one item and executes it with the lock released, so slow ODBC calls
 * do not block others. Flags, queue and held item are touched only under that lock. After a state
 * change the connection reports to its pool, which recounts what is available. A connection
 * deletes itself at the end of Run, so its pointer is good only while the pool still lists it.
 */
#include "framework/connections/SystemReferences.h"
#include "framework/core/threads/ThreadPool.h"
#include "framework/database/OdbcLibrary.h"
#include "framework/database/PoolPrivate.h"

namespace Tav::Ng::DbsV2 {

using Database::Odbc;
using Synchronization::CFrameworkLock;
using CConnection = ConnectionPool::Private::CDatabaseConnection;
using CInstance = ConnectionPool::Private::CConnectionPoolInstance;
using CImplementation = ConnectionPool::Private::CConnectionPoolImplementation;
using CTransactionInstance = ConnectionPool::Transaction::Private::CTransactionInstance;
using Database::ReadDiagnostics;
using Database::Succeeded;

// ------------------------------------------------------------- ODBC access

int16_t TOdbcAccess::Connect(const std::string& dataSource, const std::string& userName, const std::string& password,
                             COdbcError* error) {
    if (Odbc() == nullptr) {
        if (error) *error = {Database::OdbcLoadError(), {}, 0};
        return SQL_ERROR;
    }
    Database::KeepInstallerLoaded();
    SQLRETURN result = Odbc()->SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &m_environment);
    if (!Succeeded(result)) {
        m_environment = SQL_NULL_HENV;
        if (error) *error = {"Unable to allocate environment handle", {}, 0};
        return result;
    }
    // ODBC wants the version declared on the environment before a connection handle can be
    // allocated from it.
    result = Odbc()->SQLSetEnvAttr(m_environment, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3),
                                   SQL_IS_INTEGER);
    if (!Succeeded(result)) {
        if (error) *error = {"Unable to set environment attribute", {}, 0};
        Odbc()->SQLFreeHandle(SQL_HANDLE_ENV, m_environment);
        m_environment = SQL_NULL_HENV;
        return result;
    }
    result = Odbc()->SQLAllocHandle(SQL_HANDLE_DBC, m_environment, &m_connection);
    if (!Succeeded(result)) {
        // No connection handle exists yet, so the diagnostics sit on the environment and must be
        // read before it is freed.
        if (error) ReadDiagnostics(SQL_HANDLE_ENV, m_environment, *error);
        Odbc()->SQLFreeHandle(SQL_HANDLE_ENV, m_environment);
        m_environment = SQL_NULL_HENV;
        m_connection = SQL_NULL_HDBC;
        return result;
    }
    result = Odbc()->SQLConnect(m_connection, (SQLCHAR*)dataSource.c_str(), SQL_NTS, (SQLCHAR*)userName.c_str(),
                                SQL_NTS, (SQLCHAR*)password.c_str(), SQL_NTS);
    // Read before the handles are freed below. SQL_SUCCESS_WITH_INFO fills the error too, although
    // the connection stands.
    if (result != SQL_SUCCESS && error) ReadDiagnostics(SQL_HANDLE_DBC, m_connection, *error);
    if (!Succeeded(result)) {
        Odbc()->SQLDisconnect(m_connection);
        Odbc()->SQLFreeHandle(SQL_HANDLE_DBC, m_connection);
        Odbc()->SQLFreeHandle(SQL_HANDLE_ENV, m_environment);
        m_connection = SQL_NULL_HDBC;
        m_environment = SQL_NULL_HENV;
    }
    return result;
}

// The connection handle goes before the environment that owns it, as ODBC requires. Both members
// end as null, so a second call, such as the destructor's, frees nothing twice.
int16_t TOdbcAccess::Disconnect(COdbcError* error) {
    int16_t result = SQL_ERROR;
    if (m_connection != SQL_NULL_HDBC) {
        result = Odbc()->SQLDisconnect(m_connection);
        if (result != SQL_SUCCESS && error) ReadDiagnostics(SQL_HANDLE_DBC, m_connection, *error);
        Odbc()->SQLFreeHandle(SQL_HANDLE_DBC, m_connection);
        m_connection = SQL_NULL_HDBC;
    }
    if (m_environment != SQL_NULL_HENV) {
        Odbc()->SQLFreeHandle(SQL_HANDLE_ENV, m_environment);
        m_environment = SQL_NULL_HENV;
    }
    return result;
}

// Frees a statement left from an earlier run first, so one variable can serve a retry. It must
// therefore hold SQL_NULL_HSTMT or a live handle on entry.
int16_t TOdbcAccess::AllocateStatement(SQLHSTMT& statement, COdbcError* error) {
    if (statement != SQL_NULL_HSTMT) Odbc()->SQLFreeHandle(SQL_HANDLE_STMT, statement);
    statement = SQL_NULL_HSTMT;
    const SQLRETURN result = Odbc()->SQLAllocHandle(SQL_HANDLE_STMT, m_connection, &statement);
    if (!Succeeded(result)) statement = SQL_NULL_HSTMT;
    if (result != SQL_SUCCESS && error) ReadDiagnostics(SQL_HANDLE_DBC, m_connection, *error);
    return result;
}

int16_t TOdbcAccess::Prepare(SQLHSTMT& statement, const std::string& sql, COdbcError* error) {
    SQLRETURN result = AllocateStatement(statement, error);
    if (!Succeeded(result)) return result;
    result = Odbc()->SQLPrepare(statement, (SQLCHAR*)sql.c_str(), SQL_NTS);
    // The statement stays allocated after a failed prepare; freeing it is left to the caller or to
    // the next AllocateStatement.
    if (result != SQL_SUCCESS) StatementError(statement, error);
    return result;
}

int16_t TOdbcAccess::SetAutocommit(bool on, COdbcError* error) {
    const SQLRETURN result = Odbc()->SQLSetConnectAttr(
        m_connection, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(on ? SQL_AUTOCOMMIT_ON : SQL_AUTOCOMMIT_OFF),
        SQL_IS_UINTEGER);
    if (result != SQL_SUCCESS && error) ReadDiagnostics(SQL_HANDLE_DBC, m_connection, *error);
    return result;
}

int16_t TOdbcAccess::EndTransaction(bool commit, COdbcError* error) {
    const SQLRETURN result = Odbc()->SQLEndTran(SQL_HANDLE_DBC, m_connection, commit ? SQL_COMMIT : SQL_ROLLBACK);
    if (result != SQL_SUCCESS && error) ReadDiagnostics(SQL_HANDLE_DBC, m_connection, *error);
    return result;
}

int16_t TOdbcAccess::Cancel(SQLHSTMT statement) {
    if (statement == SQL_NULL_HSTMT) return SQL_ERROR;
    return Odbc()->SQLCancel(statement);
}

void TOdbcAccess::StatementError(SQLHSTMT statement, COdbcError* error) {
    if (error) ReadDiagnostics(SQL_HANDLE_STMT, statement, *error);
}

// -------------------------------------------------------------- connection

CConnection::CWorkItem::~CWorkItem() {
    // A commit or rollback item ends the life of its transaction, unless that is both kept and
    // still valid; a begin item leaves it alone because later steps need it. Run destroys items
    // with the framework lock held, so this lock has to nest.
    if ((type == eCommit || type == eRollback) && transaction != nullptr) {
        CFrameworkLock lock;
        if (!(transaction->m_keep && transaction->m_valid)) delete transaction;
    }
}

CConnection::CDatabaseConnection(CInstance* pool, bool onDemand) : m_pool(pool), m_onDemand(onDemand) {}

CConnection::~CDatabaseConnection() = default;

// Once the thread runs it owns the object and deletes it; only on false may the caller delete it.
bool CConnection::Start() {
    return CThreadPool::GetInstance().StartThread(&CConnection::ThreadProc, this, "Database connection");
}

// A bound transaction counts as busy even with an empty queue, so the pool hands the connection to
// nobody else between two of its steps.
bool CConnection::IsBusy() const {
    return m_boundTransaction != nullptr || m_needsReconnect || m_current != nullptr || !m_queue.empty();
}

bool CConnection::IsAvailable() const { return !m_stopping && m_connected && !IsBusy(); }

// Only a request: the thread ends when it next looks at the flag, and items still queued then are
// destroyed without having run.
void CConnection::Stop() {
    m_stopping = true;
    m_wake.Set();
}

void CConnection::Enqueue(EWorkType type, Query::Handle query, Transaction::Handle transaction) {
    // An idle timer left running would stop the connection although it now has work.
    if (m_idleTimer) {
        m_pool->Implementation().GetTimers().StopTimer(m_idleTimer);
        m_idleTimer = nullptr;
    }
    auto item = std::make_unique<CWorkItem>();
    item->type = type;
    item->query.reset(query);
    item->transaction = transaction;
    m_queue.push_back(std::move(item));
    m_wake.Set();
    if (type == eQuery) m_pool->CountQuery();
}

void CConnection::ClearCurrent() {
    m_current = nullptr;
    UpdateAvailability();
}

// The flag comes first: it makes this connection busy, so the probe started at the end skips it
// and goes to the others. The reconnect itself is left to the connection's thread.
void CConnection::MarkBroken() {
    m_needsReconnect = true;
    m_wake.Set();
    UpdateAvailability();
    m_pool->HealthProbe();
}

void CConnection::BindTransaction(Transaction::Handle transaction) {
    m_boundTransaction = transaction;
    if (transaction == nullptr) {
        // Autocommit is restored by the connection's thread, since this runs under the framework
        // lock, where no ODBC call should wait.
        m_restoreAutocommit = true;
        m_wake.Set();
    }
}

void CConnection::UpdateAvailability() {
    m_available = IsAvailable();
    m_pool->OnConnectionStatus(this, m_available);
}

// Sorts a result into usable, reconnect and run again. For example "58004" matches on its first
// two characters and asks for reconnect and retry, "08506" asks for a retry on the same
// connection, and "42S02" asks for neither.
void CConnection::Classify(int16_t result, const std::string& sqlState, bool& ok, bool& reconnect, bool& retry) {
    if (result == SQL_SUCCESS || result == SQL_SUCCESS_WITH_INFO || result == SQL_NEED_DATA || result == SQL_NO_DATA) {
        ok = true;
        reconnect = false;
        retry = false;
        return;
    }
    // Other codes, such as SQL_INVALID_HANDLE, leave the three outputs untouched, so callers must
    // set them beforehand.
    if (result != SQL_ERROR) return;
    if (sqlState.compare(0, 2, "58") == 0 || sqlState == "40003" || sqlState == "08S01" || sqlState == "08001" ||
        sqlState == "08007" || sqlState == "HY000" || sqlState == "HY010") {
        ok = false;
        reconnect = true;
        retry = true;
    } else if (sqlState == "08506") {
        ok = true;
        reconnect = false;
        retry = true;
    } else {
        reconnect = false;
        retry = false;
    }
}

void CConnection::OnTimer(TimersV2::TimerHandle, uintptr_t) {
    CFrameworkLock lock;
    // A one-shot timer is spent once it fires; clearing the handle keeps others from stopping it.
    m_idleTimer = nullptr;
    m_stopping = true;
    m_wake.Set();
}

void CConnection::ThreadProc(void* context) { static_cast<CConnection*>(context)->Run(); }

// Tries until connected, told to stop, or holding an item that waits for its second run.
void CConnection::ConnectLoop() {
    for (;;) {
        std::string dataSource, userName, password;
        {
            CFrameworkLock lock;
            if (m_connected || m_stopping) return;
            // A transaction does not outlive its database connection. Marking it invalid also lets
            // its end item delete it, even when it is kept.
            if (m_boundTransaction != nullptr) {
                m_boundTransaction->m_valid = false;
                BindTransaction(nullptr);
            }
            dataSource = m_pool->GetDataSource();
            userName = m_pool->GetUserName();
            password = m_pool->GetPassword();
        }
        // Connect overwrites both handles without freeing them, so the old ones have to go first.
        m_access.Disconnect(nullptr);
        COdbcError error;
        const int16_t result = m_access.Connect(dataSource, userName, password, &error);
        bool ok = false, reconnect = false, retry = false;
        Classify(result, error.sqlState, ok, reconnect, retry);
        bool held;
        {
            CFrameworkLock lock;
            CStatusMessage message(1002, result == SQL_SUCCESS ? stOk : stError);
            message.AddStringField(1012, dataSource.c_str());
            message.AddTextField(1014, error.sqlState.c_str());
            message.AddTextField(1460, error.text.c_str());
            CStatusMessageInterface::PostStatusMessage(message, nullptr, 0, -1, 0, 1);
            m_connected = ok;
            UpdateAvailability();
            held = m_held != nullptr;
        }
        if (ok) {
            // Run waits on the event next, and an earlier signal may have been used up by the wait
            // below. Setting it again makes Run look at the queue at once.
            m_wake.Set();
            return;
        }
        // Run takes a held item even without a connection, so its second attempt goes ahead
        // instead of waiting for the database to return.
        if (held) {
            m_wake.Set();
            return;
        }
        // Enqueue and Stop set the same event, so they cut the interval short and bring on the
        // next try or the exit.
        m_wake.Wait(m_pool->Implementation().GetReconnectIntervalMs());
    }
}

void CConnection::Run() {
    for (;;) {
        {
            CFrameworkLock lock;
            if (m_stopping) break;
        }
        ConnectLoop();
        {
            CFrameworkLock lock;
            if (m_stopping) break;
            UpdateAvailability();
        }
        m_wake.Wait(platform::kInfinite);
        bool restore;
        {
            CFrameworkLock lock;
            UpdateAvailability();
            restore = m_restoreAutocommit;
            m_restoreAutocommit = false;
        }
        // A connection stuck in manual commit would leave later queries uncommitted. It is
        // replaced instead, as a new ODBC connection starts with autocommit on.
        if (restore && m_access.SetAutocommit(true, nullptr) != SQL_SUCCESS) {
            CFrameworkLock lock;
            m_needsReconnect = true;
        }
        {
            CFrameworkLock lock;
            if (m_needsReconnect) {
                m_needsReconnect = false;
                m_connected = false;
                continue;
            }
        }
        std::unique_ptr<CWorkItem> item;
        {
            CFrameworkLock lock;
            if (m_connected || m_held) {
                // The held item goes before the queue, which keeps the work in its original order.
                if (m_held) {
                    item = std::move(m_held);
                } else if (!m_queue.empty()) {
                    item = std::move(m_queue.front());
                    m_queue.pop_front();
                }
                if (item) m_current = item.get();
            }
        }
        if (item) {
            RunItem(*item);
            CFrameworkLock lock;
            // m_current keeps pointing at the item after the move, so the connection still counts
            // as busy between the two runs.
            if (item->retry) {
                // Run again at the next turn, which comes at once.
                m_held = std::move(item);
                m_wake.Set();
            } else {
                m_current = nullptr;
                item.reset();
            }
        }
        {
            CFrameworkLock lock;
            // Only an on-demand connection without work gets here. The timer is started once, not
            // anew at each turn, and Enqueue stops it.
            if (m_queue.empty() && m_boundTransaction == nullptr && m_onDemand && !m_held) {
                if (m_stopping) {
                    if (m_idleTimer) m_pool->Implementation().GetTimers().StopTimer(m_idleTimer);
                    m_idleTimer = nullptr;
                    break;
                }
                if (m_idleTimer == nullptr)
                    m_pool->Implementation().GetTimers().StartOneShotTimer(m_pool->Implementation().GetIdleTimeoutMs(),
                                                                           this, 0, m_idleTimer);
            }
            // The event remembers one signal however often it is set, and each turn takes one
            // item. With three items queued by one wake-up, this brings the turns for the second
            // and third.
            if (!m_queue.empty() || m_held) m_wake.Set();
            UpdateAvailability();
        }
    }
    m_access.Disconnect(nullptr);
    std::deque<std::unique_ptr<CWorkItem>> dropped;
    std::unique_ptr<CWorkItem> held;
    {
        CFrameworkLock lock;
        if (m_idleTimer) m_pool->Implementation().GetTimers().StopTimer(m_idleTimer);
        m_idleTimer = nullptr;
        dropped.swap(m_queue);
        held = std::move(m_held);
        m_connected = false;
        // In a closing pool this may delete the pool, so m_pool must not be used afterwards.
        m_pool->RemoveConnection(this);
        dropped.clear();
        held.reset();
        // No member may be touched from here on; the lock is a local and is still released
        // properly.
        delete this;
    }
}

void CConnection::RunItem(CWorkItem& item) {
    // Counted before the run, so the first attempt sees 1 and the retry 2. On a retry item.retry
    // is still true from the first run, so Execute and RunBegin must write it or the item is held
    // again.
    ++item.attempts;
    switch (item.type) {
        case eQuery:
            item.query->Execute(item.attempts, item.retry);
            break;
        case eBegin:
            item.transaction->RunBegin(item.attempts, item.retry);
            break;
        case eCommit:
        case eRollback:
            // The end of a transaction is run once only: after a reconnect there would be no
            // transaction left to end.
            item.retry = false;
            item.transaction->RunEnd(item.type == eCommit);
            break;
    }
}

}  // namespace Tav::Ng::DbsV2
