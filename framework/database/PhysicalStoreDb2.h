#pragma once
// The configuration tree kept in the table CONFIG of a database (the store
// of the configuration-store kinds 3 and 4), reached through CDbs:
//
//   KEY       absolute key (lower case)     text, at most 500 characters
//   VALUE     value name (lower case)       text, at most 100 characters
//   DATATYPE  1 integer, 2 string           16-bit integer
//   INTEGER   the integer (0 for strings)   32-bit integer
//   STRING    the text ('' for integers)    text, at most 1024 characters
//   ENCRYPTED 1 when the text is encrypted  16-bit integer
//
// in the schema named by the "scheme" parameter. A write the columns cannot
// hold (a longer key, name or text; a NUL in a key or name) is refused as a
// failed write. The load is one SELECT fetched in blocks (rows with a column
// longer than its buffer, written by others, are read whole in a second
// pass); a write is an INSERT that falls back to an UPDATE when
// the row exists already; a delete is a DELETE. Every statement is prepared
// with its values bound as parameters. Writes run one after the other in
// one transaction that the caller ends with Commit or Rollback.
//
// Every step is a request to CDbs whose result drives a state machine; the
// requests complete through IPhysicalStore::OnResult with the framework
// lock held. A failure completes the running request, closes the
// connection and fails every queued one ("Cancelling connection...");
// the next load or Reconnect opens it again.
#include <sql.h>

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "framework/configuration/ConfigurationStore.h"
#include "framework/database/Dbs.h"

namespace Tav::Ng::Configuration {

class CPhysicalStoreDb2 final : public CDatabasePhysicalStore, public Database::Dbs::IDbs {
public:
    enum EState : uint32_t {
        eClosed = 0,
        eOpeningForLoad = 1,
        eOpening = 2,
        eReady = 3,
        eSelecting = 4,
        eInserting = 5,
        eUpdating = 6,
        eDeleting = 7,
        eTransactionOpen = 8,
        eRollingBack = 9,
        eCommitting = 10,
    };

    static constexpr uint32_t kRowsPerFetch = 5000;

    // `dbs`: the connection manager (null: the framework's); `rowsPerFetch`
    // rows come in each block of the load.
    explicit CPhysicalStoreDb2(Database::Dbs::CDbs* dbs = nullptr, uint32_t rowsPerFetch = kRowsPerFetch);
    ~CPhysicalStoreDb2() override;

    // CDatabasePhysicalStore
    void SetConnectionParameters(const std::string& dataSource, const std::string& userName,
                                 const std::string& password, const std::string& scheme) override;
    int LoadConfiguration(CConfigurationStore* store, StoreRequestPtr request) override;
    int WriteValue(const std::string& key, const std::string& valueName, const CConfigurationValue& value,
                   CConfigurationStore* store, StoreRequestPtr request, bool last) override;
    int DeleteValue(const std::string& key, const std::string& valueName, CConfigurationStore* store,
                    StoreRequestPtr request, bool last) override;
    int Commit(CConfigurationStore* store, StoreRequestPtr request) override;
    int Rollback(CConfigurationStore* store, StoreRequestPtr request) override;
    int Reconnect(CConfigurationStore* store, StoreRequestPtr request) override;

    // IDbs
    void OnDbsResult(uintptr_t context, uint32_t timedOut, int16_t result, std::string sqlState, std::string errorText,
                     int32_t nativeError) override;

    EState GetState() const;
    // The rows of each block of the last load, in order.
    std::vector<uint32_t> GetLoadBlocks() const;
    // A scheme name that may stand in a statement: a letter or '_', then
    // letters, digits and '_', at most 128 characters.
    static bool IsValidSchemeName(const std::string& scheme);

private:
    enum EEvent : uint32_t {
        evLoad = 0,
        evReconnect = 1,
        evSuccess = 4,
        evNoData = 5,
        evError = 6,
        evTimeout = 7,
        evCommit = 8,
        evRollback = 9,
    };

    // One row of the load's block, bound row-wise.
    struct CRow {
        char key[501];
        char value[101];
        int16_t dataType;
        int32_t integer;
        char text[1025];
        int16_t encrypted;
        SQLLEN keyLength, valueLength, dataTypeLength, integerLength, textLength, encryptedLength;
    };

    // A queued write or delete, with the parameter values its statements
    // are bound to.
    struct CJob {
        StoreRequestPtr request;
        bool isDelete = false;
        bool last = false;
        CConfigurationStore* store = nullptr;
        std::string key, valueName, text;
        int16_t dataType = 0;
        int32_t integer = 0;
        int16_t encrypted = 0;
        SQLLEN keyLength = SQL_NTS, valueNameLength = SQL_NTS, textLength = SQL_NTS;
    };

    void Dispatch(EEvent event, StoreRequestPtr request, int16_t result, const std::string& sqlState,
                  const std::string& errorText);
    void StartLoad();
    void LoadBlock();
    // The second pass of a load that met columns longer than their buffers:
    // the table once more, a row at a time, each column read whole; the rows
    // the first pass left out are loaded.
    bool StartLongPass();
    void LoadLongRow();
    void InsertRow(const std::string& key, const std::string& name, int16_t type, int32_t integer,
                   const std::string& text, bool encrypted);
    std::string SelectAll() const;
    void StartQueue();
    // Prepares `sql` for the running job, binds its values and runs it.
    bool RunStatement(const std::string& sql, bool bindValues, std::string& errorText);
    void Complete(bool success, const std::string& errorText);
    void Open();
    std::string Table() const;

    Database::Dbs::CDbs& m_dbs;
    const uint32_t m_rowsPerFetch;
    std::string m_dataSource, m_userName, m_password, m_scheme;
    EState m_state = eClosed;
    CConfigurationStore* m_owner = nullptr;
    Database::Dbs::CDbs::Connection m_connection = nullptr;
    // The load's block of rows, made with the store and kept while it
    // lives; only a load writes it, so a program whose configuration lives
    // elsewhere holds its address space but not its pages.
    std::unique_ptr<CRow[]> m_rows;
    SQLULEN m_rowsFetched = 0;
    std::vector<uint32_t> m_loadBlocks;
    std::string m_loadError;
    bool m_longRows = false;  // the load's first pass left rows out
    bool m_longPass = false;  // the load's second pass runs
    bool m_last = false;
    // Autocommit is off from a batch's first write to its commit or
    // rollback.
    bool m_inTransaction = false;
    StoreRequestPtr m_request;    // of the running operation
    std::unique_ptr<CJob> m_job;  // the running write or delete
    std::deque<std::unique_ptr<CJob>> m_jobs;
};

}  // namespace Tav::Ng::Configuration
