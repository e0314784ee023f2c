#pragma once
// The framework's first database access: a process-wide object that opens
// ODBC connections for a caller and runs every operation of a connection on
// a worker thread of that connection. Results come back through IDbs with
// the caller's context number, always with the framework lock held.
//
// Each connection is a small state machine (idle, open) fed by a queue of
// events. Prepare, the column and parameter bindings and the block-fetch
// settings act at once on the caller's thread: issue them only between two
// results of the connection (nothing of it queued or running).
#include <sql.h>
#include <sqlext.h>

#include <cstdint>
#include <deque>
#include <map>
#include <string>

#include "framework/core/sync/Synchronization.h"
#include "framework/core/timers/Timers.h"
#include "platform/sync/Sync.h"

namespace Tav::Ng::Database::Dbs {

class IDbs {
public:
    // `timedOut` is 1 only for the time-out report; `result` is the ODBC
    // return code (0 and 1 count as success).
    virtual void OnDbsResult(uintptr_t context, uint32_t timedOut, int16_t result, std::string sqlState,
                             std::string errorText, int32_t nativeError) = 0;

protected:
    ~IDbs() = default;
};

namespace _Private {

class CConnection;

// How a connection thread reports an outcome; `final` ends the registration.
class IConnection {
public:
    virtual void OnConnectionResult(CConnection* connection, uintptr_t context, const int16_t* result,
                                    const std::string* sqlState, const std::string* errorText,
                                    const int32_t* nativeError, bool final) = 0;

protected:
    ~IConnection() = default;
};

class CConnection {
public:
    enum EEvent : uint32_t {
        eEventOpenDbs = 0,
        eEventCloseDbs = 1,
        eEventShutdown = 2,
        eEventExecute = 3,
        eEventExecuteDirect = 4,
        eEventFetchNext = 5,
        eEventMoreResults = 6,
        eEventNeedMoreData = 7,
        eEventCloseStatement = 8,
        eEventCommit = 9,
        eEventRollback = 10,
    };
    enum EState : uint32_t { eStateIdle = 0, eStateOpen = 1 };

    struct CEventRecord {
        EEvent event = eEventOpenDbs;
        std::string dataSource, userName, password, sql;
        uintptr_t context = 0;
    };

    static const char* GetEventName(uint32_t event);
    static const char* GetStateName(uint32_t state);

    // Starts the connection's thread ("Dbs connection thread for <source>");
    // false when no thread could be started (the object is then the
    // caller's to delete).
    bool Start(IConnection* owner, const std::string& dataSource);
    void Post(CEventRecord record);

    // Used on the caller's thread between results (see above).
    SQLHSTMT Statement() const { return m_statement; }
    SQLHDBC ConnectionHandle() const { return m_connection; }
    int16_t Prepare(const std::string& sql, std::string* errorText, std::string* sqlState);

private:
    friend class CDbsAccess;
    static void ThreadProc(void* context);
    void Run();
    // False when the thread is to stop.
    bool Handle(const CEventRecord& record);
    void HandleOpen(const CEventRecord& record);
    int16_t OpenSequence(const CEventRecord& record, std::string& errorText, std::string& sqlState, int32_t& native);
    int16_t Disconnect(std::string& errorText, std::string& sqlState, int32_t& native);
    void Report(uintptr_t context, int16_t result, const std::string& sqlState, const std::string& errorText,
                int32_t native, bool final);

    SQLHENV m_environment = SQL_NULL_HENV;
    SQLHDBC m_connection = SQL_NULL_HDBC;
    SQLHSTMT m_statement = SQL_NULL_HSTMT;
    platform::Mutex m_queueLock;
    std::deque<CEventRecord> m_queue GUARDED_BY(m_queueLock);
    platform::Event m_queued{platform::Event::Reset::Auto};
    platform::Event m_stop{platform::Event::Reset::Auto};
    IConnection* m_owner = nullptr;
    std::string m_sql;
    EState m_state = eStateIdle;
};

}  // namespace _Private

class CDbs final : public _Private::IConnection, public Timers::ITimers {
public:
    using Connection = _Private::CConnection*;

    static CDbs& GetInstance();

    CDbs() = default;
    ~CDbs();
    CDbs(const CDbs&) = delete;
    CDbs& operator=(const CDbs&) = delete;

    void Init();
    // Closes every connection; afterwards every operation has no effect.
    void Shutdown();

    // Opens a connection on a thread of its own; the outcome comes through
    // `handler`. With a time-out other than -1 an open that is not answered
    // in time is reported as timed out and the connection closed.
    void Open(uintptr_t context, Connection& connection, const std::string& dataSource, const std::string& userName,
              const std::string& password, IDbs* handler, int32_t timeoutMs);
    // No result is reported for it.
    void Close(Connection connection);
    void ExecuteDirect(uintptr_t context, Connection connection, const std::string& sql);
    // Runs the statement kept by Prepare.
    void ExecutePrepared(uintptr_t context, Connection connection);
    void FetchNext(uintptr_t context, Connection connection, int32_t timeoutMs);
    void Commit(uintptr_t context, Connection connection);
    void Rollback(uintptr_t context, Connection connection);

    // At once, on the caller's thread; -1 when shutting down or unknown.
    int16_t Prepare(Connection connection, const std::string& sql, std::string* errorText, std::string* sqlState);
    int16_t BindColumn(Connection connection, uint16_t column, int16_t targetType, void* buffer, SQLLEN bufferLength,
                       SQLLEN* indicator, std::string* errorText, std::string* sqlState);
    // An input parameter of the prepared statement; the value must stay in
    // place until the statement has run.
    int16_t BindParameter(Connection connection, uint16_t number, int16_t valueType, int16_t sqlType,
                          SQLULEN columnSize, void* value, SQLLEN bufferLength, SQLLEN* indicator,
                          std::string* errorText, std::string* sqlState);
    // The whole text of column `column` of the row just fetched (a rowset of
    // one row, the column not bound), read in pieces. A NULL column reads as
    // empty text.
    int16_t GetColumnText(Connection connection, uint16_t column, std::string& text, std::string* errorText);
    // Autocommit on or off (switching it on commits what is open).
    int16_t SetAutocommit(Connection connection, bool on, std::string* errorText, std::string* sqlState);
    int16_t SetBlockFetch(Connection connection, uint32_t rowsPerFetch, uint32_t rowSize, SQLULEN* rowsFetched,
                          std::string* errorText, std::string* sqlState, int32_t* nativeError);

    // _Private::IConnection
    void OnConnectionResult(_Private::CConnection* connection, uintptr_t context, const int16_t* result,
                            const std::string* sqlState, const std::string* errorText, const int32_t* nativeError,
                            bool final) override;
    // Timers::ITimers: an open or fetch that was not answered in time.
    void OnTimer(void* timerId) override;

    // The timers of the time-outs (tests; unset: the framework's).
    void SetTimers(Timers::CTimers* timers) { m_timers = timers; }
    size_t GetConnectionCount() const;

private:
    struct CRegistration {
        IDbs* handler = nullptr;
        uintptr_t context = 0;
        std::string dataSource;
    };
    bool Usable(Connection connection) const REQUIRES(TAV_FRAMEWORK_MUTEX);
    void Post(Connection connection, _Private::CConnection::EEvent event, uintptr_t context, const std::string& sql)
        REQUIRES(TAV_FRAMEWORK_MUTEX);
    Timers::CTimers& TimerService() const;

    bool m_initialised GUARDED_BY(TAV_FRAMEWORK_MUTEX) = false;
    bool m_shuttingDown GUARDED_BY(TAV_FRAMEWORK_MUTEX) = false;
    std::map<_Private::CConnection*, CRegistration> m_registry GUARDED_BY(TAV_FRAMEWORK_MUTEX);
    Timers::CTimers* m_timers = nullptr;
};

}  // namespace Tav::Ng::Database::Dbs
