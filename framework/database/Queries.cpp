#include <cstring>

#include "framework/connections/SystemReferences.h"
#include "framework/core/threads/ThreadPool.h"
#include "framework/database/OdbcLibrary.h"
#include "framework/database/PoolPrivate.h"

namespace Tav::Ng::DbsV2 {

using Database::Odbc;
using Synchronization::CFrameworkLock;
using CConnection = ConnectionPool::Private::CDatabaseConnection;
using CInstance = ConnectionPool::Private::CConnectionPoolInstance;
using Query = ConnectionPool::Query;
using Transaction = ConnectionPool::Transaction;
using CQueryInstance = Query::Private::CQueryInstance;
using CReaderQuery = Query::Private::CReaderQuery;
using CNonQuery = Query::Private::CNonQuery;
using CTransactionInstance = Transaction::Private::CTransactionInstance;
using Database::ReadDiagnostics;
using Database::Succeeded;

namespace {

void PassFrameworkLock() { CFrameworkLock pass; }

// Column size, length and default value type by SQL type.
void Normalise(Query::TParameterBinding& p) {
    auto set = [&](int columnSize, int length, int valueType) {
        if (columnSize >= 0) p.columnSize = static_cast<uint32_t>(columnSize);
        if (length >= 0) p.length = static_cast<uint32_t>(length);
        if (valueType != 0 && p.valueType == SQL_C_DEFAULT) p.valueType = static_cast<int16_t>(valueType);
    };
    switch (p.sqlType) {
        case SQL_DECIMAL:
            set(12, 8, SQL_C_DOUBLE);
            break;
        case SQL_INTEGER:
            set(4, 4, SQL_C_LONG);
            break;
        case SQL_SMALLINT:
            set(2, 2, SQL_C_SHORT);
            break;
        case SQL_FLOAT:
            set(-1, -1, SQL_C_FLOAT);
            break;
        case SQL_DOUBLE:
            set(-1, -1, SQL_C_DOUBLE);
            break;
        case SQL_VARCHAR:
            set(-1, -1, SQL_C_CHAR);
            break;
        case SQL_TYPE_DATE:
            set(6, 6, 0);
            break;
        case SQL_TYPE_TIME:
            set(6, 6, 0);
            break;
        case SQL_TYPE_TIMESTAMP:
            set(16, 16, 0);
            break;
        case SQL_BIGINT:
            set(8, 8, SQL_C_SBIGINT);
            break;
        case SQL_WCHAR:
        case SQL_WVARCHAR:
            set(-1, -1, SQL_C_WCHAR);
            break;
        case SQL_BINARY:
            set(-1, -1, SQL_C_BINARY);
            break;
        default:
            break;
    }
}

bool IsBinary(const TPrivParameterBinding& p) { return p.valueType == SQL_C_BINARY || p.sqlType == SQL_BINARY; }

}  // namespace

// ------------------------------------------------------------ query facade

Query& Query::GetInstance() {
    static Query instance;
    return instance;
}

static bool ConnectionOf(ConnectionPool::Reference* target, CConnection*& connection) REQUIRES(TAV_FRAMEWORK_MUTEX) {
    if (target == nullptr) return false;
    if (target->IsTransaction()) {
        auto* transaction = static_cast<CTransactionInstance*>(target);
        if (transaction->m_valid) {
            connection = transaction->m_connection;
            return true;
        }
        CStatusMessage message(1029, stUnattended);
        message.AddStringField(1012, transaction->m_connection->Pool()->GetName().c_str());
        if (!transaction->m_storedState.empty()) {
            message.AddTextField(1014, transaction->m_storedState.c_str());
            message.AddTextField(1460, transaction->m_storedError.c_str());
        }
        message.AddTextField(1043,
                             "Could not get a connection for this query because the transaction is no longer valid.");
        CStatusMessageInterface::PostStatusMessage(message, nullptr, 0, -1, 0, 1);
        return false;
    }
    return static_cast<CInstance*>(target)->GetConnection(connection);
}

bool Query::ExecuteReader(Reference* target, IQueryReader* reader, uintptr_t context, Handle& query,
                          const std::string& sql, uint32_t rowsPerFetch, std::vector<TParameterBinding>* parameters,
                          const std::vector<TColumnBinding>* columns) {
    CFrameworkLock lock;
    CConnection* connection = nullptr;
    if (!ConnectionOf(target, connection)) return false;
    if (parameters)
        for (TParameterBinding& p : *parameters) Normalise(p);
    auto* created = new CReaderQuery(connection, sql, context, parameters, reader, rowsPerFetch, columns);
    query = created;
    connection->Enqueue(CConnection::eQuery, created, nullptr);
    return true;
}

bool Query::ExecuteNonQuery(Reference* target, INonQueryHandler* handler, uintptr_t context, Handle& query,
                            const std::string& sql, std::vector<TParameterBinding>* parameters) {
    CFrameworkLock lock;
    CConnection* connection = nullptr;
    if (!ConnectionOf(target, connection)) return false;
    if (parameters)
        for (TParameterBinding& p : *parameters) Normalise(p);
    auto* created = new CNonQuery(connection, sql, context, parameters, handler);
    query = created;
    connection->Enqueue(CConnection::eQuery, created, nullptr);
    return true;
}

void Query::Cancel(Handle query) {
    CFrameworkLock lock;
    if (query) query->Cancel();
}

void Query::SetErrorReporting(Handle query, bool report) {
    CFrameworkLock lock;
    if (query) query->SetErrorReporting(report);
}

// ---------------------------------------------------------- query instance

CQueryInstance::CQueryInstance(CConnection* connection, const std::string& sql, uintptr_t context,
                               const std::vector<TParameterBinding>* parameters)
    : m_connection(connection), m_sql(sql), m_context(context) {
    if (parameters == nullptr) return;
    for (const TParameterBinding& p : *parameters) {
        auto copy = std::make_unique<TPrivParameterBinding>();
        copy->number = p.number;
        copy->sqlType = p.sqlType;
        copy->valueType = p.valueType;
        copy->columnSize = p.columnSize;
        copy->decimalDigits = p.decimalDigits;
        if (IsBinary(*copy)) copy->lengthIndicator = static_cast<SQLLEN>(p.length);
        // A closing NUL keeps character data that the caller did not end
        // inside the copy.
        copy->data.assign(p.length + 1, 0);
        if (p.value != nullptr && p.length > 0) std::memcpy(copy->data.data(), p.value, p.length);
        m_bindingsByData[copy->data.data()] = copy.get();
        m_parameters.push_back(std::move(copy));
    }
}

CQueryInstance::~CQueryInstance() { CloseStatement(); }

void CQueryInstance::Cancel() {
    if (m_cancelled) return;
    m_cancelled = true;
    DropCallback();
    if (m_statement != SQL_NULL_HSTMT) {
        if (CThreadPool::GetInstance().StartThread(&CQueryInstance::CancelThread, this,
                                                   "Cancel Query Connection[%p] Query[%p]",
                                                   static_cast<void*>(m_connection), static_cast<void*>(this)))
            return;
    }
    m_cancelDone.Set();
}

void CQueryInstance::CancelThread(void* context) {
    auto* query = static_cast<CQueryInstance*>(context);
    SQLHSTMT statement;
    {
        CFrameworkLock lock;
        statement = query->m_statement;
    }
    // The statement is freed only after the done signal below.
    TOdbcAccess::Cancel(statement);
    CFrameworkLock lock;
    query->m_cancelDone.Set();
}

void CQueryInstance::CloseStatement() {
    SQLHSTMT statement;
    bool cancelled;
    {
        CFrameworkLock lock;
        statement = m_statement;
        m_statement = SQL_NULL_HSTMT;
        cancelled = m_cancelled;
    }
    if (statement == SQL_NULL_HSTMT) return;
    if (cancelled) m_cancelDone.Wait(platform::kInfinite);
    PassFrameworkLock();
    Odbc()->SQLFreeHandle(SQL_HANDLE_STMT, statement);
}

int16_t CQueryInstance::SupplyData(COdbcError& error) {
    SQLHSTMT statement;
    {
        CFrameworkLock lock;
        statement = m_statement;
    }
    SQLPOINTER value = nullptr;
    SQLRETURN result = Odbc()->SQLParamData(statement, &value);
    if (result != SQL_NEED_DATA) {
        error = {"The SQLParamData did not return the expected SQL_NEED_DATA but " +
                     std::to_string(static_cast<unsigned>(static_cast<uint16_t>(result))),
                 {},
                 0};
        return result;
    }
    const auto found = m_bindingsByData.find(value);
    if (found == m_bindingsByData.end()) {
        error = {"Could not find binding for parameter", {}, 0};
        return result;
    }
    result = Odbc()->SQLPutData(statement, found->second->data.data(), found->second->lengthIndicator);
    if (!Succeeded(result)) {
        TOdbcAccess::StatementError(statement, &error);
        return result;
    }
    result = Odbc()->SQLParamData(statement, &value);
    if (result != SQL_SUCCESS) TOdbcAccess::StatementError(statement, &error);
    return result;
}

int16_t CQueryInstance::PrepareAndExecute(COdbcError& error, bool& prepared) {
    SQLHSTMT statement = SQL_NULL_HSTMT;
    SQLRETURN result = m_connection->Access().Prepare(statement, m_sql, &error);
    {
        CFrameworkLock lock;
        m_statement = statement;
    }
    prepared = Succeeded(result);
    if (!prepared) return result;
    for (const auto& p : m_parameters) {
        if (IsBinary(*p)) {
            result = Odbc()->SQLBindParameter(statement, static_cast<SQLUSMALLINT>(p->number), SQL_PARAM_INPUT,
                                              p->valueType, p->sqlType, 0, 0, p->data.data(), 0, &p->lengthIndicator);
        } else {
            result =
                Odbc()->SQLBindParameter(statement, static_cast<SQLUSMALLINT>(p->number), SQL_PARAM_INPUT, p->valueType,
                                         p->sqlType, p->columnSize, p->decimalDigits, p->data.data(), 0, nullptr);
            if (!Succeeded(result)) break;
        }
    }
    if (!Succeeded(result)) {
        TOdbcAccess::StatementError(statement, &error);
        return result;
    }
    return SQL_SUCCESS;
}

void CQueryInstance::HandleError(uint32_t attempt, bool& retry, const COdbcError& error) {
    bool ok = true, reconnect = false;
    CConnection::Classify(SQL_ERROR, error.sqlState, ok, reconnect, retry);
    if (!ok || reconnect) m_connection->MarkBroken();
    if (retry && attempt == 1) {
        m_storedError = error.text;
        m_storedState = error.sqlState;
        if (m_cancelled) retry = false;
        return;
    }
    retry = false;
    m_connection->ClearCurrent();
    std::string text = error.text, state = error.sqlState;
    if (state.empty() && !m_storedState.empty()) {
        text = m_storedError;
        state = m_storedState;
    }
    ReportError(text, state);
    PostErrorReport(text, state);
}

void CQueryInstance::PostErrorReport(const std::string& text, const std::string& state) {
    if (!m_reportErrors) return;
    CStatusMessage message(1029, stUnattended);
    message.AddStringField(1012, m_connection->Pool()->GetName().c_str());
    message.AddTextField(1429, m_connection->Pool()->GetDataSource().c_str());
    if (!state.empty()) message.AddTextField(1014, state.c_str());
    message.AddTextField(1460, text.c_str());
    message.AddTextField(1133, m_sql.c_str());
    CStatusMessageInterface::PostStatusMessage(message, nullptr, 0, -1, 0, 1);
}

// ------------------------------------------------------------------ reader

CReaderQuery::CReaderQuery(CConnection* connection, const std::string& sql, uintptr_t context,
                           const std::vector<TParameterBinding>* parameters, IQueryReader* reader,
                           uint32_t rowsPerFetch, const std::vector<TColumnBinding>* columns)
    : CQueryInstance(connection, sql, context, parameters),
      m_reader(reader),
      m_rowsPerFetch(rowsPerFetch == 0 ? 1 : rowsPerFetch) {
    if (columns) m_columns = *columns;
}

void CReaderQuery::ReportError(const std::string& text, const std::string& state) {
    if (m_reader) m_reader->OnQueryError(this, m_context, text, state);
}

void CReaderQuery::Execute(uint32_t attempt, bool& retry) {
    retry = false;
    uint32_t rowSize = 0;
    if (!m_columns.empty()) {
        rowSize = m_columns.front().rowSize;
        for (const TColumnBinding& column : m_columns) {
            if (column.rowSize == rowSize) continue;
            CFrameworkLock lock;
            m_connection->ClearCurrent();
            const std::string text = "Not all columns are bound to the same structure. This is not allowed.";
            ReportError(text, std::string());
            PostErrorReport(text, std::string());
            return;
        }
    }
    std::vector<uint8_t> rows(static_cast<size_t>(rowSize) * m_rowsPerFetch);
    SQLULEN* rowsFetched = m_connection->RowsFetched();
    *rowsFetched = 0;

    COdbcError error;
    bool prepared = false;
    SQLRETURN result = PrepareAndExecute(error, prepared);
    SQLHSTMT statement;
    {
        CFrameworkLock lock;
        statement = m_statement;
    }
    if (Succeeded(result)) {
        for (const TColumnBinding& column : m_columns) {
            uint8_t* row = rows.data();
            result = Odbc()->SQLBindCol(
                statement, column.column, column.valueType, row + column.valueOffset, column.bufferLength,
                column.hasIndicator ? reinterpret_cast<SQLLEN*>(row + 4 * column.indicatorPosition) : nullptr);
            if (!Succeeded(result)) break;
        }
        if (!Succeeded(result)) TOdbcAccess::StatementError(statement, &error);
    }
    if (Succeeded(result)) {
        result = Odbc()->SQLSetStmtAttr(statement, SQL_ATTR_ROW_ARRAY_SIZE,
                                        reinterpret_cast<SQLPOINTER>(static_cast<uintptr_t>(m_rowsPerFetch)), 0);
        if (Succeeded(result))
            result = Odbc()->SQLSetStmtAttr(statement, SQL_ATTR_ROW_BIND_TYPE,
                                            reinterpret_cast<SQLPOINTER>(static_cast<uintptr_t>(rowSize)), 0);
        if (Succeeded(result)) result = Odbc()->SQLSetStmtAttr(statement, SQL_ATTR_ROWS_FETCHED_PTR, rowsFetched, 0);
        if (!Succeeded(result)) TOdbcAccess::StatementError(statement, &error);
    }
    if (Succeeded(result)) {
        result = Odbc()->SQLExecute(statement);
        if (result != SQL_SUCCESS && result != SQL_NEED_DATA) TOdbcAccess::StatementError(statement, &error);
        while (result == SQL_NEED_DATA) result = SupplyData(error);
    }
    if (Succeeded(result)) {
        for (;;) {
            {
                CFrameworkLock lock;
                if (m_cancelled) break;
            }
            result = Odbc()->SQLFetchScroll(statement, SQL_FETCH_NEXT, 0);
            if (result != SQL_SUCCESS && result != SQL_NO_DATA) TOdbcAccess::StatementError(statement, &error);
            if (!Succeeded(result) && result != SQL_NO_DATA) break;
            const uint32_t count = result == SQL_NO_DATA ? 0 : static_cast<uint32_t>(*rowsFetched);
            const bool last = result == SQL_NO_DATA || count < m_rowsPerFetch;
            if (last) CloseStatement();
            {
                CFrameworkLock lock;
                if (last) m_connection->ClearCurrent();
                if (m_reader) m_reader->OnQueryData(this, m_context, rowSize ? rows.data() : nullptr, count, last);
            }
            if (last) break;
        }
    }
    CloseStatement();
    if (!Succeeded(result) && result != SQL_NO_DATA) {
        CFrameworkLock lock;
        HandleError(attempt, retry, error);
    }
}

// --------------------------------------------------------------- non-query

CNonQuery::CNonQuery(CConnection* connection, const std::string& sql, uintptr_t context,
                     const std::vector<TParameterBinding>* parameters, INonQueryHandler* handler)
    : CQueryInstance(connection, sql, context, parameters), m_handler(handler) {}

void CNonQuery::ReportError(const std::string& text, const std::string& state) {
    if (m_handler) m_handler->OnQueryError(this, m_context, text, state);
}

void CNonQuery::Execute(uint32_t attempt, bool& retry) {
    retry = false;
    COdbcError error;
    bool prepared = false;
    SQLRETURN result = PrepareAndExecute(error, prepared);
    SQLLEN rowCount = 0;
    SQLHSTMT statement;
    {
        CFrameworkLock lock;
        statement = m_statement;
    }
    if (Succeeded(result)) {
        result = Odbc()->SQLExecute(statement);
        if (result != SQL_SUCCESS && result != SQL_NEED_DATA && result != SQL_NO_DATA)
            TOdbcAccess::StatementError(statement, &error);
        while (result == SQL_NEED_DATA) result = SupplyData(error);
        if (Succeeded(result)) {
            result = Odbc()->SQLRowCount(statement, &rowCount);
            if (result != SQL_SUCCESS) TOdbcAccess::StatementError(statement, &error);
        } else if (result == SQL_NO_DATA) {
            rowCount = 0;
            result = SQL_SUCCESS;
        }
    }
    CloseStatement();
    CFrameworkLock lock;
    if (!Succeeded(result)) {
        HandleError(attempt, retry, error);
        return;
    }
    m_connection->ClearCurrent();
    if (m_handler) m_handler->OnQueryDone(this, m_context, static_cast<int64_t>(rowCount));
}

// ------------------------------------------------------------- transactions

Transaction& Transaction::GetInstance() {
    static Transaction instance;
    return instance;
}

ConnectionPool::Reference* Transaction::AsReference(Handle transaction) { return transaction; }

bool Transaction::Begin(Reference* pool, uintptr_t context, Handle& transaction) {
    CFrameworkLock lock;
    if (pool == nullptr || pool->IsTransaction()) return false;
    CConnection* connection = nullptr;
    if (!static_cast<CInstance*>(pool)->GetConnection(connection)) return false;
    transaction = new CTransactionInstance(connection, context);
    connection->Enqueue(CConnection::eBegin, nullptr, transaction);
    return true;
}

void Transaction::Commit(Handle transaction, ITransactionHandler* handler) {
    CFrameworkLock lock;
    if (transaction == nullptr) return;
    transaction->m_handler = handler;
    transaction->m_connection->Enqueue(CConnection::eCommit, nullptr, transaction);
}

void Transaction::Rollback(Handle transaction, ITransactionHandler* handler) {
    CFrameworkLock lock;
    if (transaction == nullptr) return;
    transaction->m_handler = handler;
    transaction->m_connection->Enqueue(CConnection::eRollback, nullptr, transaction);
}

void Transaction::Abandon(Handle transaction) { Rollback(transaction, nullptr); }

void CTransactionInstance::RunBegin(uint32_t attempt, bool& retry) {
    COdbcError error;
    const int16_t result = m_connection->Access().SetAutocommit(false, &error);
    CFrameworkLock lock;
    if (result == SQL_SUCCESS) {
        m_connection->BindTransaction(this);
        return;
    }
    bool ok = true, reconnect = false;
    CConnection::Classify(result, error.sqlState, ok, reconnect, retry);
    if (!ok || reconnect) m_connection->MarkBroken();
    if (retry && attempt == 1) {
        m_storedError = error.text;
        m_storedState = error.sqlState;
        return;
    }
    retry = false;
    m_valid = false;
    m_connection->ClearCurrent();
    m_connection->BindTransaction(nullptr);
    if (!error.sqlState.empty()) {
        m_storedError = error.text;
        m_storedState = error.sqlState;
    }
}

void CTransactionInstance::RunEnd(bool commit) {
    {
        CFrameworkLock lock;
        if (!m_valid && m_handler) m_handler->OnTransactionError(this, m_context, "Transaction is no longer valid", "");
    }
    COdbcError error;
    const int16_t result = m_connection->Access().EndTransaction(commit, &error);
    CFrameworkLock lock;
    if (result == SQL_SUCCESS) {
        m_keep = false;
        m_connection->ClearCurrent();
        if (m_handler) m_handler->OnTransactionEnded(this, m_context, commit, &m_keep);
        if (!m_keep) m_connection->BindTransaction(nullptr);
        return;
    }
    bool ok = true, reconnect = false, retry = false;
    CConnection::Classify(result, error.sqlState, ok, reconnect, retry);
    if (!ok || reconnect) m_connection->MarkBroken();
    if (m_handler) {
        m_valid = false;
        m_connection->ClearCurrent();
        m_connection->BindTransaction(nullptr);
        m_handler->OnTransactionError(this, m_context, error.text, error.sqlState);
    }
}

}  // namespace Tav::Ng::DbsV2
