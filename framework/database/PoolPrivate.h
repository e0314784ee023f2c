#pragma once
// The pools' inner workings: the registry of pools, one pool, one
// connection with its thread, and the query and transaction instances that
// run on it. Everything shared is guarded by the framework lock.
#include <sql.h>
#include <sqlext.h>

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "framework/configuration/ConfigurationBindings.h"
#include "framework/configuration/PushService.h"
#include "framework/core/sync/Synchronization.h"
#include "framework/core/timers/TimersV2.h"
#include "framework/database/ConnectionPool.h"
#include "framework/database/OdbcDiagnostics.h"
#include "platform/sync/Sync.h"

namespace Tav::Ng::DbsV2 {

using Database::COdbcError;

// Every ODBC call of one pool connection, with the diagnostics of the
// handle concerned on a result other than 0.
class TOdbcAccess {
public:
    ~TOdbcAccess() { Disconnect(nullptr); }
    int16_t Connect(const std::string& dataSource, const std::string& userName, const std::string& password,
                    COdbcError* error);
    // -1 without a connection.
    int16_t Disconnect(COdbcError* error);
    int16_t AllocateStatement(SQLHSTMT& statement, COdbcError* error);
    int16_t Prepare(SQLHSTMT& statement, const std::string& sql, COdbcError* error);
    int16_t SetAutocommit(bool on, COdbcError* error);
    int16_t EndTransaction(bool commit, COdbcError* error);
    static int16_t Cancel(SQLHSTMT statement);
    static void StatementError(SQLHSTMT statement, COdbcError* error);
    bool IsConnected() const { return m_connection != SQL_NULL_HDBC; }

private:
    SQLHENV m_environment = SQL_NULL_HENV;
    SQLHDBC m_connection = SQL_NULL_HDBC;
};

// One configured pool: the values under "database\connectionpools\<key>".
class CPoolConfiguration final : public Configuration::CConfigurationBindings {
public:
    CPoolConfiguration();
    std::string name, dataSource, userName, password;
    int32_t poolSize = 1;
};

// A copy of a pool configuration, as the pools keep it.
struct CPoolParameters {
    std::string name, dataSource, userName, password;
    uint32_t poolSize = 1;
};

class ConnectionPool::Private::CConnectionPoolImplementation final : public ConnectionPool,
                                                                     public Configuration::IPushServiceSet {
public:
    static constexpr const char* kConfigurationKey = "database\\connectionpools\\";
    static constexpr uint32_t kMaximumConnections = 150;
    static constexpr uint32_t kReconnectIntervalMs = 5000;
    static constexpr uint32_t kIdleTimeoutMs = 30000;

    static CConnectionPoolImplementation& GetInstance();

    CConnectionPoolImplementation() = default;
    ~CConnectionPoolImplementation() override;

    // Framework start: follows the pool configuration.
    void Start();
    // Framework shut-down: ends that and closes every pool.
    void Stop();
    // A configured pool known before the push service reports changes (a
    // tree loaded at the start): taken as a change.
    void AddConfiguration(const CPoolParameters& parameters) REQUIRES(TAV_FRAMEWORK_MUTEX);

    // The pools configured in a tree loaded before the pools started (the
    // push service tells only of later changes). A password kept encrypted
    // in the tree is decrypted here.
    void ReadConfiguration(Configuration::CConfigurationStore& store);

    // ConnectionPool
    bool Open(IConnectionPoolStatus* owner, uintptr_t context, Reference*& pool, const std::string& name,
              uint32_t poolSize, const std::string& dataSource, const std::string& userName,
              const std::string& password, uint32_t minimumAvailable) override;
    bool OpenConfigured(IConnectionPoolStatus* owner, uintptr_t context, Reference*& pool, const std::string& name,
                        uint32_t minimumAvailable) override;
    void Close(Reference* pool) override;
    void AddSignaling(IConnectionPoolSignaling* subscriber) override;
    void RemoveSignaling(IConnectionPoolSignaling* subscriber) override;
    void GetPools(std::vector<TPoolStatistics*>& pools) override;

    // IPushServiceSet
    Configuration::CConfigurationBindings* CreateElement(void* context, const std::string& elementKey) override;
    void IPushServiceSetChange(void* context, const std::string& elementKey,
                               const Configuration::CConfigurationBindings* oldElement,
                               const Configuration::CConfigurationBindings* newElement) override;
    void IPushServiceSetDelete(void* context, const std::string& elementKey,
                               const Configuration::CConfigurationBindings* oldElement) override;
    void OnSetChangesApplied(void*) override {}
    void DestroyElement(void* context, const std::string& elementKey,
                        Configuration::CConfigurationBindings* element) override;

    // Used by the pools.
    void TellCreated(CConnectionPoolInstance* pool, const std::string& name) REQUIRES(TAV_FRAMEWORK_MUTEX);
    void TellDestroyed(CConnectionPoolInstance* pool) REQUIRES(TAV_FRAMEWORK_MUTEX);

    // Timings and timers (tests shorten them; unset timers: the framework's).
    void SetTimings(uint32_t reconnectIntervalMs, uint32_t idleTimeoutMs);
    uint32_t GetReconnectIntervalMs() const { return m_reconnectIntervalMs; }
    uint32_t GetIdleTimeoutMs() const { return m_idleTimeoutMs; }
    void SetTimers(TimersV2::Timers* timers) { m_timers = timers; }
    TimersV2::Timers& GetTimers() const;
    size_t GetPoolCount() const;

private:
    static std::string NameKey(const std::string& name);
    // The parameters of a complete element; false when its password is
    // encrypted and cannot be decrypted.
    static bool ToParameters(const CPoolConfiguration& element, Configuration::CConfigurationStore& store,
                             CPoolParameters& parameters);
    void RemovePool(CConnectionPoolInstance* pool) REQUIRES(TAV_FRAMEWORK_MUTEX);

    std::map<std::string, CConnectionPoolInstance*> m_pools GUARDED_BY(TAV_FRAMEWORK_MUTEX);
    std::map<std::string, CPoolParameters> m_configurations GUARDED_BY(TAV_FRAMEWORK_MUTEX);
    std::vector<IConnectionPoolSignaling*> m_subscribers GUARDED_BY(TAV_FRAMEWORK_MUTEX);
    bool m_started = false;
    uint32_t m_reconnectIntervalMs = kReconnectIntervalMs;
    uint32_t m_idleTimeoutMs = kIdleTimeoutMs;
    TimersV2::Timers* m_timers = nullptr;
};

class ConnectionPool::Private::CConnectionPoolInstance final : public ConnectionPool::Private::IDbsV2Reference,
                                                               public ConnectionPool::Query::IQueryReader {
public:
    CConnectionPoolInstance(CConnectionPoolImplementation& implementation, IConnectionPoolStatus* owner,
                            const std::string& name, uintptr_t context, uint32_t minimumAvailable)
        REQUIRES(TAV_FRAMEWORK_MUTEX);
    ~CConnectionPoolInstance();

    bool IsTransaction() const override { return false; }

    void ApplyParameters(uint32_t poolSize, const std::string& dataSource, const std::string& userName,
                         const std::string& password) REQUIRES(TAV_FRAMEWORK_MUTEX);
    // Asks every connection to stop; the pool goes with its last one.
    void Close() REQUIRES(TAV_FRAMEWORK_MUTEX);
    bool GetConnection(CDatabaseConnection*& connection) REQUIRES(TAV_FRAMEWORK_MUTEX);

    // From the connections.
    void OnConnectionStatus(CDatabaseConnection* connection, bool available) REQUIRES(TAV_FRAMEWORK_MUTEX);
    void RemoveConnection(CDatabaseConnection* connection) REQUIRES(TAV_FRAMEWORK_MUTEX);
    void HealthProbe() REQUIRES(TAV_FRAMEWORK_MUTEX);
    void CountQuery() REQUIRES(TAV_FRAMEWORK_MUTEX) { ++m_statistics.queriesQueued; }

    // The health probe's query.
    void OnQueryError(Query::Handle query, uintptr_t context, const std::string& errorText,
                      const std::string& sqlState) override;
    void OnQueryData(Query::Handle, uintptr_t, const void*, uint32_t, bool) override {}

    TPoolStatistics* GetStatistics() { return &m_statistics; }
    const std::string& GetName() const { return m_name; }
    // The connection parameters, read by the connection threads under the
    // framework lock.
    std::string GetDataSource() const REQUIRES(TAV_FRAMEWORK_MUTEX) { return m_dataSource; }
    std::string GetUserName() const REQUIRES(TAV_FRAMEWORK_MUTEX) { return m_userName; }
    std::string GetPassword() const REQUIRES(TAV_FRAMEWORK_MUTEX) { return m_password; }
    CConnectionPoolImplementation& Implementation() { return m_implementation; }

private:
    void StartConnection(bool onDemand) REQUIRES(TAV_FRAMEWORK_MUTEX);

    CConnectionPoolImplementation& m_implementation;
    TPoolStatistics m_statistics GUARDED_BY(TAV_FRAMEWORK_MUTEX);
    uint32_t m_minimumAvailable;
    uintptr_t m_context;
    std::string m_name;
    IConnectionPoolStatus* m_owner;
    uint32_t m_poolSize GUARDED_BY(TAV_FRAMEWORK_MUTEX) = 0;
    std::string m_dataSource GUARDED_BY(TAV_FRAMEWORK_MUTEX);
    std::string m_userName GUARDED_BY(TAV_FRAMEWORK_MUTEX);
    std::string m_password GUARDED_BY(TAV_FRAMEWORK_MUTEX);
    bool m_closing GUARDED_BY(TAV_FRAMEWORK_MUTEX) = false;
    bool m_everUp GUARDED_BY(TAV_FRAMEWORK_MUTEX) = false;
    bool m_up GUARDED_BY(TAV_FRAMEWORK_MUTEX) = false;
    std::vector<CDatabaseConnection*> m_connections GUARDED_BY(TAV_FRAMEWORK_MUTEX);
};

class ConnectionPool::Transaction::Private::CTransactionInstance final
    : public ConnectionPool::Private::IDbsV2Reference {
public:
    CTransactionInstance(ConnectionPool::Private::CDatabaseConnection* connection, uintptr_t context)
        : m_connection(connection), m_context(context) {}
    bool IsTransaction() const override { return true; }

    // The steps of the work items (connection thread).
    void RunBegin(uint32_t attempt, bool& retry);
    void RunEnd(bool commit);

    ConnectionPool::Transaction::ITransactionHandler* m_handler GUARDED_BY(TAV_FRAMEWORK_MUTEX) = nullptr;
    ConnectionPool::Private::CDatabaseConnection* const m_connection;
    const uintptr_t m_context;
    bool m_valid GUARDED_BY(TAV_FRAMEWORK_MUTEX) = true;
    bool m_keep GUARDED_BY(TAV_FRAMEWORK_MUTEX) = false;
    std::string m_storedError GUARDED_BY(TAV_FRAMEWORK_MUTEX);
    std::string m_storedState GUARDED_BY(TAV_FRAMEWORK_MUTEX);
};

// A private copy of one parameter and its data.
struct TPrivParameterBinding {
    uint32_t number = 0;
    int16_t sqlType = 0;
    int16_t valueType = 0;
    SQLLEN lengthIndicator = 0;
    int16_t decimalDigits = 0;
    uint32_t columnSize = 0;
    std::vector<uint8_t> data;  // the caller's bytes and a closing NUL
};

class ConnectionPool::Query::Private::CQueryInstance {
public:
    CQueryInstance(ConnectionPool::Private::CDatabaseConnection* connection, const std::string& sql, uintptr_t context,
                   const std::vector<TParameterBinding>* parameters);
    virtual ~CQueryInstance();
    // Runs the query on the connection thread; `retry` asks for a second run.
    virtual void Execute(uint32_t attempt, bool& retry) = 0;
    virtual void DropCallback() REQUIRES(TAV_FRAMEWORK_MUTEX) = 0;

    void Cancel() REQUIRES(TAV_FRAMEWORK_MUTEX);
    void SetErrorReporting(bool report) REQUIRES(TAV_FRAMEWORK_MUTEX) { m_reportErrors = report; }

protected:
    // Prepare, parameters and execute (with data at execution).
    int16_t PrepareAndExecute(COdbcError& error, bool& prepared);
    int16_t SupplyData(COdbcError& error);
    void CloseStatement();
    // A failed run: classified, retried once when the state asks for it,
    // else reported.
    void HandleError(uint32_t attempt, bool& retry, const COdbcError& error) REQUIRES(TAV_FRAMEWORK_MUTEX);
    virtual void ReportError(const std::string& text, const std::string& state) REQUIRES(TAV_FRAMEWORK_MUTEX) = 0;
    void PostErrorReport(const std::string& text, const std::string& state) REQUIRES(TAV_FRAMEWORK_MUTEX);
    static void CancelThread(void* context);

    ConnectionPool::Private::CDatabaseConnection* const m_connection;
    const std::string m_sql;
    const uintptr_t m_context;
    bool m_cancelled GUARDED_BY(TAV_FRAMEWORK_MUTEX) = false;
    bool m_reportErrors GUARDED_BY(TAV_FRAMEWORK_MUTEX) = true;
    std::string m_storedError GUARDED_BY(TAV_FRAMEWORK_MUTEX);
    std::string m_storedState GUARDED_BY(TAV_FRAMEWORK_MUTEX);
    SQLHSTMT m_statement GUARDED_BY(TAV_FRAMEWORK_MUTEX) = SQL_NULL_HSTMT;
    platform::Event m_cancelDone{platform::Event::Reset::Auto};
    std::vector<std::unique_ptr<TPrivParameterBinding>> m_parameters;
    std::map<const void*, TPrivParameterBinding*> m_bindingsByData;
};

class ConnectionPool::Query::Private::CReaderQuery final : public CQueryInstance {
public:
    CReaderQuery(ConnectionPool::Private::CDatabaseConnection* connection, const std::string& sql, uintptr_t context,
                 const std::vector<TParameterBinding>* parameters, IQueryReader* reader, uint32_t rowsPerFetch,
                 const std::vector<TColumnBinding>* columns);
    void Execute(uint32_t attempt, bool& retry) override;
    void DropCallback() override REQUIRES(TAV_FRAMEWORK_MUTEX) { m_reader = nullptr; }

private:
    void ReportError(const std::string& text, const std::string& state) override REQUIRES(TAV_FRAMEWORK_MUTEX);

    IQueryReader* m_reader GUARDED_BY(TAV_FRAMEWORK_MUTEX);
    const uint32_t m_rowsPerFetch;
    std::vector<TColumnBinding> m_columns;
};

class ConnectionPool::Query::Private::CNonQuery final : public CQueryInstance {
public:
    CNonQuery(ConnectionPool::Private::CDatabaseConnection* connection, const std::string& sql, uintptr_t context,
              const std::vector<TParameterBinding>* parameters, INonQueryHandler* handler);
    void Execute(uint32_t attempt, bool& retry) override;
    void DropCallback() override REQUIRES(TAV_FRAMEWORK_MUTEX) { m_handler = nullptr; }

private:
    void ReportError(const std::string& text, const std::string& state) override REQUIRES(TAV_FRAMEWORK_MUTEX);

    INonQueryHandler* m_handler GUARDED_BY(TAV_FRAMEWORK_MUTEX);
};

class ConnectionPool::Private::CDatabaseConnection final : public TimersV2::ITimers {
public:
    enum EWorkType : uint32_t { eQuery = 0, eBegin = 1, eCommit = 2, eRollback = 3 };

    CDatabaseConnection(CConnectionPoolInstance* pool, bool onDemand);
    ~CDatabaseConnection();
    // Starts the thread ("Database connection"); false when none started.
    bool Start();

    bool IsConnected() const REQUIRES(TAV_FRAMEWORK_MUTEX) { return m_connected; }
    bool IsStopping() const REQUIRES(TAV_FRAMEWORK_MUTEX) { return m_stopping; }
    bool IsBusy() const REQUIRES(TAV_FRAMEWORK_MUTEX);
    bool IsAvailable() const REQUIRES(TAV_FRAMEWORK_MUTEX);
    void Stop() REQUIRES(TAV_FRAMEWORK_MUTEX);

    // Takes the query or transaction step in order; a query item owns its
    // query.
    void Enqueue(EWorkType type, Query::Handle query, Transaction::Handle transaction) REQUIRES(TAV_FRAMEWORK_MUTEX);
    void ClearCurrent() REQUIRES(TAV_FRAMEWORK_MUTEX);
    void MarkBroken() REQUIRES(TAV_FRAMEWORK_MUTEX);
    void BindTransaction(Transaction::Handle transaction) REQUIRES(TAV_FRAMEWORK_MUTEX);
    // Fills ok, reconnect and retry from the result and SQL state.
    static void Classify(int16_t result, const std::string& sqlState, bool& ok, bool& reconnect, bool& retry);

    TOdbcAccess& Access() { return m_access; }
    SQLULEN* RowsFetched() { return &m_rowsFetched; }
    CConnectionPoolInstance* Pool() { return m_pool; }

    // TimersV2::ITimers: the idle time-out of an on-demand connection.
    void OnTimer(TimersV2::TimerHandle handle, uintptr_t userData) override;

private:
    struct CWorkItem {
        EWorkType type = eQuery;
        std::unique_ptr<Query::Private::CQueryInstance> query;
        Transaction::Handle transaction = nullptr;
        uint32_t attempts = 0;
        bool retry = false;
        ~CWorkItem();
    };

    static void ThreadProc(void* context);
    void Run();
    void ConnectLoop();
    void RunItem(CWorkItem& item);
    void UpdateAvailability() REQUIRES(TAV_FRAMEWORK_MUTEX);

    CConnectionPoolInstance* const m_pool;
    Transaction::Handle m_boundTransaction GUARDED_BY(TAV_FRAMEWORK_MUTEX) = nullptr;
    platform::Event m_wake{platform::Event::Reset::Auto};
    TOdbcAccess m_access;
    bool m_connected GUARDED_BY(TAV_FRAMEWORK_MUTEX) = false;
    bool m_stopping GUARDED_BY(TAV_FRAMEWORK_MUTEX) = false;
    bool m_restoreAutocommit GUARDED_BY(TAV_FRAMEWORK_MUTEX) = false;
    bool m_needsReconnect GUARDED_BY(TAV_FRAMEWORK_MUTEX) = false;
    bool m_available GUARDED_BY(TAV_FRAMEWORK_MUTEX) = false;
    const bool m_onDemand;
    TimersV2::TimerHandle m_idleTimer GUARDED_BY(TAV_FRAMEWORK_MUTEX) = nullptr;
    CWorkItem* m_current GUARDED_BY(TAV_FRAMEWORK_MUTEX) = nullptr;
    std::unique_ptr<CWorkItem> m_held GUARDED_BY(TAV_FRAMEWORK_MUTEX);
    std::deque<std::unique_ptr<CWorkItem>> m_queue GUARDED_BY(TAV_FRAMEWORK_MUTEX);
    SQLULEN m_rowsFetched = 0;
};

}  // namespace Tav::Ng::DbsV2
