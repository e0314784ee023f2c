/*
 * Carries out loads, writes and deletes on a configuration table as chains of database calls whose
 * results come back later. A public request either starts a step or queues a job. OnDbsResult
 * turns each result into an event, Dispatch chooses the next step from the event and m_state, and
 * Complete reports the outcome and starts the next queued job. One operation runs at a time, so
 * m_request, m_job and m_connection belong to it, guarded by the framework lock. Connection
 * parameters must be set before the load or reconnect that opens the connection.
 */
#include "framework/database/PhysicalStoreDb2.h"

#include <sqlext.h>

#include <cstdlib>
#include <cstring>
#include <utility>

#include "framework/core/logtrace/LogTrace.h"
#include "framework/core/sync/Synchronization.h"
#include "platform/text/Escape.h"
#include "platform/text/Format.h"
#include "platform/text/Utf8.h"

namespace Tav::Ng::Configuration {

using Database::Dbs::CDbs;
using Synchronization::CFrameworkLock;

namespace {

constexpr const char* kCancelling = "Cancelling connection...";

// Only the class of the state is compared, so 23000 and 23505 both match. HY000 alone is a general
// error and counts only together with native code 19.
bool IsDuplicateKey(const std::string& sqlState, int32_t nativeError) {
    // Integrity constraint violation (23000, 23505 ...); the SQLite driver
    // reports a constraint as HY000 with SQLite's own code 19.
    return sqlState.compare(0, 2, "23") == 0 || (sqlState == "HY000" && nativeError == 19);
}

// What the table's columns hold, in characters.
constexpr size_t kMaxKey = 500;
// The three limits appear again as parameter sizes in RunStatement and, plus one byte for the
// terminator, as buffer sizes in CRow. They have to change together.
constexpr size_t kMaxValueName = 100;
constexpr size_t kMaxText = 1024;

// A key or name as it stands in a message: escaped, and cut when long.
std::string Shown(const std::string& text) {
    constexpr size_t kShown = 80;
    // The cut comes before the escaping, so 80 counts raw bytes and the escaped form may come out
    // longer.
    return platform::text::EscapeForDisplay(text.substr(0, kShown)) + (text.size() > kShown ? "..." : "");
}

// Why the columns cannot hold a write (the table would keep it cut, or
// every later load would fail on it); empty when they can.
std::string Refusal(const std::string& key, const std::string& valueName, const std::string& text) {
    // Lengths are counted in characters, not bytes. A key of 500 two-byte letters passes although
    // it takes 1000 bytes, which is one way a later load can meet a key longer than its 501-byte
    // buffer.
    const size_t keyLength = platform::text::CountLeadBytes(key);
    const size_t nameLength = platform::text::CountLeadBytes(valueName);
    const size_t textLength = platform::text::CountLeadBytes(text);
    if (key.find('\0') != std::string::npos) return "Key '" + Shown(key) + "' holds a NUL character";
    if (valueName.find('\0') != std::string::npos)
        return "Value name '" + Shown(valueName) + "' of key '" + Shown(key) + "' holds a NUL character";
    if (keyLength > kMaxKey)
        return platform::text::Format("Key '%s' is %zu characters long; the table holds %zu", Shown(key).c_str(),
                                      keyLength, kMaxKey);
    if (nameLength > kMaxValueName)
        return platform::text::Format("Value name '%s' of key '%s' is %zu characters long; the table holds %zu",
                                      Shown(valueName).c_str(), Shown(key).c_str(), nameLength, kMaxValueName);
    if (textLength > kMaxText)
        return platform::text::Format("Text of value '%s' of key '%s' is %zu characters long; the table holds %zu",
                                      Shown(valueName).c_str(), Shown(key).c_str(), textLength, kMaxText);
    return {};
}

}  // namespace

// A block size of 0 becomes 1, because the array needs at least one row and a fetch has to ask for
// one. m_rows is sized from m_rowsPerFetch, so that member must stay declared before it.
CPhysicalStoreDb2::CPhysicalStoreDb2(CDbs* dbs, uint32_t rowsPerFetch)
    : m_dbs(dbs ? *dbs : CDbs::GetInstance()),
      m_rowsPerFetch(rowsPerFetch == 0 ? 1 : rowsPerFetch),
      m_rows(new CRow[m_rowsPerFetch]) {}

CPhysicalStoreDb2::~CPhysicalStoreDb2() {
    CFrameworkLock lock;
    if (m_connection) m_dbs.Close(m_connection);
    m_connection = nullptr;
}

// The name is pasted into SQL text, where a parameter marker cannot stand for a table, so only
// plain identifiers pass: "CFG_1" is accepted, while "1CFG", "A.B" and an empty name are not. The
// explicit ranges keep the test independent of the locale.
bool CPhysicalStoreDb2::IsValidSchemeName(const std::string& scheme) {
    if (scheme.empty() || scheme.size() > 128) return false;
    for (size_t i = 0; i < scheme.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(scheme[i]);
        const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
        if (!letter && !(i > 0 && c >= '0' && c <= '9')) return false;
    }
    return true;
}

// The scheme goes in unquoted; StartLoad and StartQueue check it before they start a statement.
std::string CPhysicalStoreDb2::Table() const { return m_scheme + ".CONFIG"; }

// Nothing is reconnected here. The first three values are used by the next Open, while the scheme
// is read whenever a statement is built.
void CPhysicalStoreDb2::SetConnectionParameters(const std::string& dataSource, const std::string& userName,
                                                const std::string& password, const std::string& scheme) {
    CFrameworkLock lock;
    m_dataSource = dataSource;
    m_userName = userName;
    m_password = password;
    m_scheme = scheme;
}

CPhysicalStoreDb2::EState CPhysicalStoreDb2::GetState() const {
    CFrameworkLock lock;
    return m_state;
}

// Returns a copy made under the lock, so the caller's list does not change when another load
// clears the member.
std::vector<uint32_t> CPhysicalStoreDb2::GetLoadBlocks() const {
    CFrameworkLock lock;
    return m_loadBlocks;
}

// Returns pending whatever happens, even when Dispatch has already reported the outcome through
// OnResult, so a caller must be ready for the result before this returns. m_owner is set first
// because Dispatch and Complete report through it.
int CPhysicalStoreDb2::LoadConfiguration(CConfigurationStore* store, StoreRequestPtr request) {
    CFrameworkLock lock;
    m_owner = store;
    Dispatch(evLoad, std::move(request), 0, {}, {});
    return kStorePending;
}

int CPhysicalStoreDb2::Reconnect(CConfigurationStore* store, StoreRequestPtr request) {
    CFrameworkLock lock;
    m_owner = store;
    Dispatch(evReconnect, std::move(request), 0, {}, {});
    return kStorePending;
}

// Accepted only in eTransactionOpen, that is, after the write or delete marked `last` has
// succeeded. In another state the request alone fails.
int CPhysicalStoreDb2::Commit(CConfigurationStore* store, StoreRequestPtr request) {
    CFrameworkLock lock;
    m_owner = store;
    Dispatch(evCommit, std::move(request), 0, {}, {});
    return kStorePending;
}

int CPhysicalStoreDb2::Rollback(CConfigurationStore* store, StoreRequestPtr request) {
    CFrameworkLock lock;
    m_owner = store;
    Dispatch(evRollback, std::move(request), 0, {}, {});
    return kStorePending;
}

// Copies everything into a job, since the statement may run long after the caller's arguments are
// gone. The job starts at once only in eReady; otherwise it waits in m_jobs, also while the store
// is closed or an open transaction awaits its end.
int CPhysicalStoreDb2::WriteValue(const std::string& key, const std::string& valueName,
                                  const CConfigurationValue& value, CConfigurationStore* store, StoreRequestPtr request,
                                  bool last) {
    CFrameworkLock lock;
    auto job = std::make_unique<CJob>();
    job->request = std::move(request);
    job->last = last;
    job->store = store;
    job->key = key;
    job->valueName = valueName;
    // The type is kept even when it is neither integer nor string; StartQueue then refuses the
    // job, so the failure arrives through OnResult like the others.
    job->dataType = static_cast<int16_t>(value.GetType());
    if (value.GetType() == CConfigurationValue::vtInteger) {
        job->integer = value.GetInteger();
    } else if (value.GetType() == CConfigurationValue::vtString) {
        job->text = value.GetText();
        job->encrypted = value.IsEncrypted() ? 1 : 0;
    }
    m_jobs.push_back(std::move(job));
    StartQueue();
    return kStorePending;
}

int CPhysicalStoreDb2::DeleteValue(const std::string& key, const std::string& valueName, CConfigurationStore* store,
                                   StoreRequestPtr request, bool last) {
    CFrameworkLock lock;
    auto job = std::make_unique<CJob>();
    job->request = std::move(request);
    job->isDelete = true;
    job->last = last;
    job->store = store;
    job->key = key;
    job->valueName = valueName;
    m_jobs.push_back(std::move(job));
    StartQueue();
    return kStorePending;
}

// Entry point for the database results. A timeout is tested before the result code, so it becomes
// evTimeout whatever that code says.
void CPhysicalStoreDb2::OnDbsResult(uintptr_t, uint32_t timedOut, int16_t result, std::string sqlState,
                                    std::string errorText, int32_t nativeError) {
    CFrameworkLock lock;
    if (timedOut) {
        Dispatch(evTimeout, nullptr, result, sqlState, errorText);
        return;
    }
    switch (result) {
        case SQL_SUCCESS:
            Dispatch(evSuccess, nullptr, result, sqlState, errorText);
            break;
        case SQL_NO_DATA:
            Dispatch(evNoData, nullptr, result, sqlState, errorText);
            break;
        // A warning travels as evError too, with its code passed along, so that eSelecting can
        // tell it from a real error and go on loading.
        case SQL_ERROR:
        case SQL_SUCCESS_WITH_INFO:
            // Only a row that exists already makes the write an UPDATE.
            if (m_state == eInserting && result == SQL_ERROR && !IsDuplicateKey(sqlState, nativeError)) {
                Complete(false, errorText);
                return;
            }
            Dispatch(evError, nullptr, result, sqlState, errorText);
            break;
        default:
            break;
    }
}

void CPhysicalStoreDb2::Open() {
    // Cleared first so that Dispatch can read a null connection after Open as "could not be
    // started".
    m_connection = nullptr;
    m_dbs.Open(0, m_connection, m_dataSource, m_userName, m_password, this, -1);
}

// One step of the state machine. A case that takes the event returns; one that does not breaks out
// to the code after the switch, where requests are refused, results in an idle state are dropped
// and other results fail the running operation. A new case has to keep to this return-or-break
// pattern.
void CPhysicalStoreDb2::Dispatch(EEvent event, StoreRequestPtr request, int16_t result, const std::string&,
                                 const std::string& errorText) {
    const bool isRequest = event == evLoad || event == evReconnect || event == evCommit || event == evRollback;
    switch (m_state) {
        case eClosed:
            if (event == evLoad || event == evReconnect) {
                m_request = std::move(request);
                // The state changes before Open, so the connection's result is matched against the
                // right case whenever it comes.
                m_state = event == evLoad ? eOpeningForLoad : eOpening;
                Open();
                if (m_connection == nullptr) Complete(false, "Could not start a database connection");
                return;
            }
            break;
        case eReady:
            // A load or reconnect of an open store runs at once.
            if (event == evLoad) {
                m_request = std::move(request);
                StartLoad();
                return;
            }
            if (event == evReconnect) {
                m_request = std::move(request);
                // The existing connection is reported as good without being tested.
                Complete(true, std::string());
                return;
            }
            break;
        case eOpeningForLoad:
            if (event == evSuccess) {
                StartLoad();
                return;
            }
            break;
        case eOpening:
            if (event == evSuccess) {
                m_state = eReady;
                Complete(true, errorText);
                return;
            }
            break;
        case eSelecting:
            // A block with a column longer than its buffer comes with a
            // warning; LoadBlock reads such columns whole.
            if (event == evSuccess || (event == evError && result == SQL_SUCCESS_WITH_INFO)) {
                LoadBlock();
                return;
            }
            if (event == evNoData) {
                // Rows with a column longer than its buffer come last, each
                // read whole.
                if (m_longRows && !m_longPass && StartLongPass()) return;
                m_state = eReady;
                const std::string error = m_loadError;
                m_loadError.clear();
                // One unreadable row is enough to make this a failure, and Complete then closes
                // the connection, although the other rows have already reached the owner.
                Complete(error.empty(), error);
                return;
            }
            break;
        case eInserting:
            if (event == evSuccess) {
                // With three writes queued and only the third marked `last`, the first two end in
                // eReady and Complete starts the next one. The third ends in eTransactionOpen,
                // which holds back later jobs until Commit or Rollback.
                m_state = m_last ? eTransactionOpen : eReady;
                Complete(true, errorText);
                return;
            }
            if (event == evError) {
                std::string error;
                m_state = eUpdating;
                // The same job runs again as an UPDATE, as Complete has not yet released it. The
                // column of the other type is reset, so a value changed from string to integer
                // leaves no old text. The order of the markers must match the parameter lists in
                // RunStatement.
                const std::string sql = "UPDATE " + Table() +
                                        (m_job->dataType == CConfigurationValue::vtInteger
                                             ? " SET INTEGER = ?, STRING = '', DATATYPE = ?, ENCRYPTED = 0"
                                             : " SET STRING = ?, INTEGER = 0, DATATYPE = ?, ENCRYPTED = ?") +
                                        " WHERE KEY = ? and VALUE = ?";
                if (!RunStatement(sql, true, error)) Complete(false, error);
                return;
            }
            break;
        // No data is not accepted here, unlike in eDeleting: an UPDATE reported as matching no row
        // falls through and fails the write.
        case eUpdating:
            if (event == evSuccess) {
                m_state = m_last ? eTransactionOpen : eReady;
                Complete(true, errorText);
                return;
            }
            break;
        case eDeleting:
            // Deleting a row that is not there counts as success, since the wanted end state is
            // reached.
            if (event == evSuccess || event == evNoData) {
                m_state = m_last ? eTransactionOpen : eReady;
                Complete(true, errorText);
                return;
            }
            break;
        case eTransactionOpen:
            if (event == evCommit || event == evRollback) {
                m_request = std::move(request);
                m_state = event == evCommit ? eCommitting : eRollingBack;
                if (event == evCommit)
                    m_dbs.Commit(0, m_connection);
                else
                    m_dbs.Rollback(0, m_connection);
                return;
            }
            break;
        case eRollingBack:
        case eCommitting:
            // Every result event ends the transaction step, whether good or bad; only new requests
            // are turned away.
            if (!isRequest) {
                m_state = eReady;
                m_inTransaction = false;
                std::string error = errorText;
                bool success = result == SQL_SUCCESS;
                // Autocommit comes back on only after a successful end. If switching it fails, the
                // whole operation is reported as failed and Complete closes the connection, so no
                // connection stays in use in the wrong mode.
                if (success && m_dbs.SetAutocommit(m_connection, true, &error, nullptr) != SQL_SUCCESS) success = false;
                Complete(success, error);
                return;
            }
            break;
    }
    if (isRequest) {
        // A request that the state does not take fails alone; what runs
        // goes on.
        if (m_owner && request) m_owner->OnResult(std::move(request), false, "Request not valid in this state", true);
        return;
    }
    // With nothing running, a result has no request to answer and is ignored.
    if (m_state == eClosed || m_state == eReady) return;
    Complete(false, event == evTimeout ? "Database request timed out" : errorText);
}

// Starts the first pass. The counters and flags of an earlier load are reset before anything can
// fail, so GetLoadBlocks never mixes two loads.
void CPhysicalStoreDb2::StartLoad() {
    std::string errorText;
    m_rowsFetched = 0;
    m_loadBlocks.clear();
    m_loadError.clear();
    m_longRows = false;
    m_longPass = false;
    if (!IsValidSchemeName(m_scheme)) {
        Complete(false, "Invalid scheme name");
        return;
    }
    // Only the first row's addresses are bound. With sizeof(CRow) given to SetBlockFetch as the
    // distance between rows, the key of row 2 lands at rows->key plus 2 * sizeof(CRow). The array
    // must therefore stay in place while fetches run.
    CRow* rows = m_rows.get();
    bool ok = m_dbs.Prepare(m_connection, SelectAll(), &errorText, nullptr) == SQL_SUCCESS;
    ok = ok && m_dbs.BindColumn(m_connection, 1, SQL_C_CHAR, rows->key, sizeof rows->key, &rows->keyLength, nullptr,
                                nullptr) == SQL_SUCCESS;
    ok = ok && m_dbs.BindColumn(m_connection, 2, SQL_C_CHAR, rows->value, sizeof rows->value, &rows->valueLength,
                                nullptr, nullptr) == SQL_SUCCESS;
    ok = ok && m_dbs.BindColumn(m_connection, 3, SQL_C_SSHORT, &rows->dataType, 0, &rows->dataTypeLength, nullptr,
                                nullptr) == SQL_SUCCESS;
    ok = ok && m_dbs.BindColumn(m_connection, 4, SQL_C_SLONG, &rows->integer, 0, &rows->integerLength, nullptr,
                                nullptr) == SQL_SUCCESS;
    ok = ok && m_dbs.BindColumn(m_connection, 5, SQL_C_CHAR, rows->text, sizeof rows->text, &rows->textLength, nullptr,
                                nullptr) == SQL_SUCCESS;
    ok = ok && m_dbs.BindColumn(m_connection, 6, SQL_C_SSHORT, &rows->encrypted, 0, &rows->encryptedLength, nullptr,
                                nullptr) == SQL_SUCCESS;
    ok = ok && m_dbs.SetBlockFetch(m_connection, m_rowsPerFetch, sizeof(CRow), &m_rowsFetched, nullptr, nullptr,
                                   nullptr) == SQL_SUCCESS;
    if (!ok) {
        Complete(false, "Error preparing statement");
        return;
    }
    // Set before the execute, whose success is the first event that eSelecting handles.
    m_state = eSelecting;
    m_dbs.ExecutePrepared(0, m_connection);
}

std::string CPhysicalStoreDb2::SelectAll() const {
    return "SELECT KEY,VALUE,DATATYPE,INTEGER,STRING,ENCRYPTED FROM " + Table();
}

// The state stays eSelecting, so the same fetch loop serves both passes and m_longPass decides how
// LoadBlock reads. An error noted in the first pass is kept over one from here.
bool CPhysicalStoreDb2::StartLongPass() {
    std::string errorText;
    m_longPass = true;
    m_rowsFetched = 0;
    // One row at a time, nothing bound: each column is read whole.
    const bool ok = m_dbs.Prepare(m_connection, SelectAll(), &errorText, nullptr) == SQL_SUCCESS &&
                    m_dbs.SetBlockFetch(m_connection, 1, 0, &m_rowsFetched, nullptr, nullptr, nullptr) == SQL_SUCCESS;
    if (!ok) {
        if (m_loadError.empty()) m_loadError = "Error preparing statement";
        return false;
    }
    m_dbs.ExecutePrepared(0, m_connection);
    return true;
}

void CPhysicalStoreDb2::InsertRow(const std::string& key, const std::string& name, int16_t type, int32_t integer,
                                  const std::string& text, bool encrypted) {
    CConfigurationValue value;
    if (type == CConfigurationValue::vtInteger) {
        value.SetInteger(integer);
    } else if (type == CConfigurationValue::vtString) {
        value.SetString(text);
        value.SetEncrypted(encrypted);
    } else {
        // A row of a type this store does not know is not loaded; the
        // load ends in failure, with the rest of the table loaded.
        const std::string error =
            platform::text::Format("Unknown datatype %d of value '%s' of key '%s'", type, name.c_str(), key.c_str());
        Tav::Ng::LogTrace::CLogTraceFacade::GetInstance().LogFormat("CPhysicalStoreDb2::Load - %s", error.c_str());
        // Only the first problem is reported to the caller; later ones appear in the log alone.
        if (m_loadError.empty()) m_loadError = error;
        return;
    }
    if (m_owner) m_owner->InsertLoaded(key, name, value);
}

// Handles one block and asks for the next, so the load advances by one result per call until
// evNoData. With 12000 rows and blocks of 5000, m_loadBlocks becomes 5000, 5000, 2000.
void CPhysicalStoreDb2::LoadBlock() {
    if (m_longPass) {
        LoadLongRow();
    } else {
        // The execute's success comes with no rows; each fetch's with a block.
        const SQLULEN count = m_rowsFetched;
        if (count > 0) m_loadBlocks.push_back(static_cast<uint32_t>(count));
        // The second bound keeps the loop inside m_rows whatever count was written.
        for (SQLULEN i = 0; i < count && i < m_rowsPerFetch; ++i) {
            const CRow& row = m_rows[i];
            // The length must be below the buffer size to leave room for the terminator: a
            // 500-byte key fits in 501 bytes, a 501-byte key does not. Negative lengths other than
            // SQL_NULL_DATA, such as SQL_NO_TOTAL, also send the row to the second pass.
            const auto fits = [](SQLLEN length, size_t size) {
                return length == SQL_NULL_DATA || (length >= 0 && static_cast<size_t>(length) < size);
            };
            const auto textOf = [](const char* text, SQLLEN length) {
                return length == SQL_NULL_DATA ? std::string() : std::string(text, static_cast<size_t>(length));
            };
            if (!fits(row.keyLength, sizeof row.key) || !fits(row.valueLength, sizeof row.value) ||
                !fits(row.textLength, sizeof row.text)) {
                // Cut short in its buffer: read whole by the second pass.
                m_longRows = true;
                continue;
            }
            // NULL becomes an empty string, 0 or false. A NULL type therefore arrives as 0, which
            // InsertRow rejects as unknown.
            InsertRow(textOf(row.key, row.keyLength), textOf(row.value, row.valueLength),
                      row.dataTypeLength == SQL_NULL_DATA ? 0 : row.dataType,
                      row.integerLength == SQL_NULL_DATA ? 0 : row.integer, textOf(row.text, row.textLength),
                      row.encryptedLength != SQL_NULL_DATA && row.encrypted == 1);
        }
    }
    // Reset before the fetch, so a result that writes no count is not taken for the previous block
    // again.
    m_rowsFetched = 0;
    m_dbs.FetchNext(0, m_connection, -1);
}

void CPhysicalStoreDb2::LoadLongRow() {
    if (m_rowsFetched == 0) return;  // the execute's success
    std::string columns[6];
    for (uint16_t i = 0; i < 6; ++i) {
        std::string error;
        if (m_dbs.GetColumnText(m_connection, static_cast<uint16_t>(i + 1), columns[i], &error) != SQL_SUCCESS) {
            const std::string message = platform::text::Format("A row could not be read whole: %s",
                                                               platform::text::EscapeForDisplay(error).c_str());
            Tav::Ng::LogTrace::CLogTraceFacade::GetInstance().LogFormat("CPhysicalStoreDb2::Load - %s",
                                                                        message.c_str());
            if (m_loadError.empty()) m_loadError = message;
            // Only this row is given up; LoadBlock still fetches the next one, and the noted error
            // fails the load at its end.
            return;
        }
    }
    // Only the rows the first pass left out.
    const CRow& sizes = m_rows[0];
    // This has to stay the exact opposite of the test in LoadBlock, or a row would be loaded twice
    // or not at all. A text of 1024 bytes was loaded by the first pass and is skipped; one of 1025
    // bytes is loaded here. `sizes` serves only for its buffer sizes.
    if (columns[0].size() < sizeof sizes.key && columns[1].size() < sizeof sizes.value &&
        columns[4].size() < sizeof sizes.text)
        return;
    // The columns come as text in this pass; an empty one converts to 0.
    const auto number = [](const std::string& text) { return std::strtol(text.c_str(), nullptr, 10); };
    InsertRow(columns[0], columns[1], static_cast<int16_t>(number(columns[2])),
              static_cast<int32_t>(number(columns[3])), columns[4], number(columns[5]) == 1);
}

// Returns true once the statement is on its way; its outcome comes through OnDbsResult, so the
// caller sets m_state beforehand. False leaves the reason in errorText, and the caller has to
// complete the request.
bool CPhysicalStoreDb2::RunStatement(const std::string& sql, bool update, std::string& errorText) {
    CJob& job = *m_job;
    if (m_dbs.Prepare(m_connection, sql, &errorText, nullptr) != SQL_SUCCESS) return false;
    // The lengths live in the job and not on the stack because ODBC reads bound values and lengths
    // when the statement executes. The job must stay alive and unchanged until its result is in.
    job.keyLength = static_cast<SQLLEN>(job.key.size());
    job.valueNameLength = static_cast<SQLLEN>(job.valueName.size());
    job.textLength = static_cast<SQLLEN>(job.text.size());
    struct CParameter {
        int16_t valueType, sqlType;
        SQLULEN size;
        void* value;
        SQLLEN* length;
    };
    const CParameter key{SQL_C_CHAR, SQL_VARCHAR, 500, job.key.data(), &job.keyLength};
    const CParameter name{SQL_C_CHAR, SQL_VARCHAR, 100, job.valueName.data(), &job.valueNameLength};
    const CParameter type{SQL_C_SSHORT, SQL_SMALLINT, 0, &job.dataType, nullptr};
    const CParameter integer{SQL_C_SLONG, SQL_INTEGER, 0, &job.integer, nullptr};
    const CParameter text{SQL_C_CHAR, SQL_VARCHAR, 1024, job.text.data(), &job.textLength};
    const CParameter encrypted{SQL_C_SSHORT, SQL_SMALLINT, 0, &job.encrypted, nullptr};
    std::vector<CParameter> parameters;
    // Markers are matched by position alone, so each list follows its SQL text. For a string
    // UPDATE that is text, type, encrypted, key, name, as markers 1 to 5.
    if (job.isDelete)
        parameters = {key, name};
    else if (!update)
        parameters = {key, name, type, integer, text, encrypted};
    else if (job.dataType == CConfigurationValue::vtInteger)
        parameters = {integer, type, key, name};
    else
        parameters = {text, type, encrypted, key, name};
    uint16_t number = 0;
    for (const CParameter& p : parameters) {
        if (m_dbs.BindParameter(m_connection, ++number, p.valueType, p.sqlType, p.size, p.value, 0, p.length,
                                &errorText, nullptr) != SQL_SUCCESS)
            return false;
    }
    m_dbs.ExecutePrepared(0, m_connection);
    return true;
}

// Starts at most one job, since every path through the loop body returns. The following job is
// started by Complete when this one has finished.
void CPhysicalStoreDb2::StartQueue() {
    while (m_state == eReady && !m_jobs.empty()) {
        m_job = std::move(m_jobs.front());
        m_jobs.pop_front();
        m_last = m_job->last;
        m_owner = m_job->store;
        m_request = std::move(m_job->request);
        std::string error;
        if (!IsValidSchemeName(m_scheme)) {
            error = "Invalid scheme name";
        } else if (!(error = Refusal(m_job->key, m_job->valueName, m_job->text)).empty()) {
            Tav::Ng::LogTrace::CLogTraceFacade::GetInstance().LogFormat("CPhysicalStoreDb2::Write - %s", error.c_str());
        } else if (!m_inTransaction && m_dbs.SetAutocommit(m_connection, false, &error, nullptr) != SQL_SUCCESS) {
            // the error is the driver's
        } else if ((m_inTransaction = true) && m_job->isDelete) {
            m_state = eDeleting;
            if (RunStatement("DELETE FROM " + Table() + " WHERE KEY = ? and VALUE = ?", false, error)) return;
        } else if (m_job->dataType == CConfigurationValue::vtInteger ||
                   m_job->dataType == CConfigurationValue::vtString) {
            m_state = eInserting;
            if (RunStatement(
                    "INSERT INTO " + Table() + "(KEY,VALUE,DATATYPE,INTEGER,STRING,ENCRYPTED) VALUES (?,?,?,?,?,?)",
                    false, error))
                return;
        } else {
            error = "A value without a type is not written";
        }
        // A refused write is treated like a driver error: the connection closes and the jobs
        // queued behind it fail as well.
        Complete(false, error);
        return;
    }
}

// Ends the running operation, good or bad. Callers already hold the framework lock, so it has to
// allow being taken again by the same thread.
void CPhysicalStoreDb2::Complete(bool success, const std::string& errorText) {
    CFrameworkLock lock;
    // Moved out before the callback, so m_request is already empty if OnResult makes a new request
    // of this store.
    StoreRequestPtr request = std::move(m_request);
    if (m_owner && request) m_owner->OnResult(std::move(request), success, errorText, m_last);
    if (!success) {
        if (m_connection) m_dbs.Close(m_connection);
        m_connection = nullptr;
        // Queued jobs fail in the order they were added, after the running request has had its own
        // result, and each is answered through the store that queued it.
        while (!m_jobs.empty()) {
            std::unique_ptr<CJob> job = std::move(m_jobs.front());
            m_jobs.pop_front();
            if (job->store && job->request)
                job->store->OnResult(std::move(job->request), false, kCancelling, job->last);
        }
        m_state = eClosed;
        m_inTransaction = false;
    }
    // The job is released only now because the statement's parameters pointed into it. StartQueue
    // then does nothing unless the state is eReady, so a failure or an open transaction stops the
    // chain here.
    m_job.reset();
    StartQueue();
}

}  // namespace Tav::Ng::Configuration
