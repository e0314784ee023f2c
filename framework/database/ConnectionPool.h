#pragma once
// The framework's second database access: named pools of ODBC connections,
// each connection with a worker thread of its own, on which queries and
// transactions run.
//
// Framework modules open a pool (with its parameters, or by a name whose
// parameters come from the configuration under "database\connectionpools\"),
// hear when it is available, and run readers (rows fetched in blocks into a
// row buffer the caller describes), non-queries and transactions on it.
// Values always reach a statement as bound parameters.
//
// Every operation here expects the caller to hold the framework lock; every
// callback is made with it held, on a connection's thread (or on the
// caller's for the calls that Open, AddSignaling and Close make). A callback
// must not wait for another connection's work.
#include <sql.h>

#include <cstdint>
#include <string>
#include <vector>

namespace Tav::Ng::DbsV2 {

class ConnectionPool {
public:
    struct Private {
        // How users hold pools and transactions.
        class IDbsV2Reference {
        public:
            virtual bool IsTransaction() const = 0;
            // A diagnostic hook without observable effect.
            virtual void Diagnose() const {}

        protected:
            ~IDbsV2Reference() = default;
        };
        class CConnectionPoolImplementation;
        class CConnectionPoolInstance;
        class CDatabaseConnection;
    };
    using Reference = Private::IDbsV2Reference;

    // One pool's figures; GetPools hands out their addresses.
    struct TPoolStatistics {
        Private::CConnectionPoolInstance* pool = nullptr;
        // The name, and after the first parameters "<name> (<data source>)",
        // or the data source alone when the two are the same.
        std::string displayName;
        uint32_t connections = 0;
        uint32_t connected = 0;
        uint32_t available = 0;
        uint32_t busy = 0;
        uint32_t peakBusy = 0;
        uint32_t queriesQueued = 0;
    };

    class IConnectionPoolSignaling {
    public:
        virtual void OnPoolCreated(Reference* pool, const std::string& name) = 0;
        virtual void OnPoolDestroyed(Reference* pool) = 0;

    protected:
        ~IConnectionPoolSignaling() = default;
    };

    class IConnectionPoolStatus {
    public:
        virtual void OnPoolAvailable(Reference* pool, uintptr_t context) = 0;
        virtual void OnPoolUnavailable(Reference* pool, uintptr_t context) = 0;

    protected:
        ~IConnectionPoolStatus() = default;
    };

    class Query {
    public:
        struct Private {
            class CQueryInstance;
            class CReaderQuery;
            class CNonQuery;
        };
        using Handle = Private::CQueryInstance*;

        // One parameter; normalised in place by ExecuteReader and
        // ExecuteNonQuery (column size, length and a default value type by
        // the SQL type). Character data is sent up to its first NUL.
        struct TParameterBinding {
            uint32_t number = 0;
            int16_t sqlType = SQL_VARCHAR;
            int16_t valueType = SQL_C_DEFAULT;
            const void* value = nullptr;
            uint32_t length = 0;
            uint32_t columnSize = 0;
            int16_t decimalDigits = 0;
        };
        // One column of the caller's row structure. The length/indicator
        // cell lies at 4 x indicatorPosition bytes from the row's start and
        // is an SQLLEN.
        struct TColumnBinding {
            uint16_t column = 0;
            int16_t valueType = SQL_C_CHAR;
            uint32_t bufferLength = 0;
            uint32_t rowSize = 0;
            uint32_t indicatorPosition = 0;
            uint32_t valueOffset = 0;
            bool hasIndicator = false;
        };

        class IQueryReader {
        public:
            virtual void OnQueryError(Handle query, uintptr_t context, const std::string& errorText,
                                      const std::string& sqlState) = 0;
            // `rows` rows of the row structure; the buffer is valid only
            // during the call.
            virtual void OnQueryData(Handle query, uintptr_t context, const void* rowBuffer, uint32_t rows,
                                     bool last) = 0;

        protected:
            ~IQueryReader() = default;
        };
        class INonQueryHandler {
        public:
            virtual void OnQueryError(Handle query, uintptr_t context, const std::string& errorText,
                                      const std::string& sqlState) = 0;
            virtual void OnQueryDone(Handle query, uintptr_t context, int64_t rowCount) = 0;

        protected:
            ~INonQueryHandler() = default;
        };

        static Query& GetInstance();

        // Queues a reader on a connection of the pool, or on the
        // transaction's. False, with nothing queued, when there is no
        // connection. The query is the work's; `query` may be used for
        // Cancel and SetErrorReporting until its last callback.
        bool ExecuteReader(Reference* target, IQueryReader* reader, uintptr_t context, Handle& query,
                           const std::string& sql, uint32_t rowsPerFetch, std::vector<TParameterBinding>* parameters,
                           const std::vector<TColumnBinding>* columns);
        bool ExecuteNonQuery(Reference* target, INonQueryHandler* handler, uintptr_t context, Handle& query,
                             const std::string& sql, std::vector<TParameterBinding>* parameters);
        // Once: no callback of the query follows; a running statement is
        // interrupted.
        void Cancel(Handle query);
        void SetErrorReporting(Handle query, bool report);
    };

    class Transaction {
    public:
        struct Private {
            class CTransactionInstance;
        };
        using Handle = Private::CTransactionInstance*;

        class ITransactionHandler {
        public:
            // `keep`: set it to go on with the same transaction (and
            // connection) after this commit or rollback.
            virtual void OnTransactionEnded(Handle transaction, uintptr_t context, bool committed, bool* keep) = 0;
            virtual void OnTransactionError(Handle transaction, uintptr_t context, const std::string& errorText,
                                            const std::string& sqlState) = 0;

        protected:
            ~ITransactionHandler() = default;
        };

        static Transaction& GetInstance();

        // Takes a connection of the pool for the transaction; false when
        // there is none. The caller owns the transaction until it hands it
        // to Commit, Rollback or Abandon.
        bool Begin(Reference* pool, uintptr_t context, Handle& transaction);
        void Commit(Handle transaction, ITransactionHandler* handler);
        void Rollback(Handle transaction, ITransactionHandler* handler);
        void Abandon(Handle transaction);
        // A transaction is also a target of the queries.
        static Reference* AsReference(Handle transaction);
    };

    virtual ~ConnectionPool() = default;

    // Opens a pool with its parameters. Opening a name in use closes the
    // pool that had it.
    virtual bool Open(IConnectionPoolStatus* owner, uintptr_t context, Reference*& pool, const std::string& name,
                      uint32_t poolSize, const std::string& dataSource, const std::string& userName,
                      const std::string& password, uint32_t minimumAvailable) = 0;
    // The same with the parameters of the configured pool of that name;
    // without one the pool waits, with no connections, for its
    // configuration.
    virtual bool OpenConfigured(IConnectionPoolStatus* owner, uintptr_t context, Reference*& pool,
                                const std::string& name, uint32_t minimumAvailable) = 0;
    virtual void Close(Reference* pool) = 0;
    virtual void AddSignaling(IConnectionPoolSignaling* subscriber) = 0;
    virtual void RemoveSignaling(IConnectionPoolSignaling* subscriber) = 0;
    virtual void GetPools(std::vector<TPoolStatistics*>& pools) = 0;

    Query* query = &Query::GetInstance();
    Transaction* transaction = &Transaction::GetInstance();
};

}  // namespace Tav::Ng::DbsV2
