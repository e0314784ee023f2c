#pragma once
// The framework storage for its four kinds of output (status, function
// status, log, trace). For every kind it keeps a local target (a file written
// by the file writer) and a remote target (a connection to the management
// server), both read from the configuration under "Storage\<kind>\local" and
// "Storage\<kind>\remote" and followed while the program runs. It lends the
// pooled buffers in which lines travel, routes every line to its targets,
// switches the log and trace on and off to match them, and keeps a small
// table of values for the management service.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "framework/core/storage/LineBuffer.h"
#include "framework/core/utilities/Utilities.h"

namespace Tav::Ng::Storage {

class IRemoteLineSender;

class IStorageInterface {
public:
    enum EStorageType : int32_t { eStatus = 0, eFunStatus = 1, eLog = 2, eTrace = 3 };

    virtual ~IStorageInterface() = default;
    // A line buffer of `size` bytes (inline up to 1024, on the heap above).
    virtual CLineBuffer* AllocBuffer(uint32_t size) = 0;
    // Returns a buffer to the pool.
    virtual void FreeBuffer(CLineBuffer* buffer) = 0;
    virtual void StoreInteger(const std::string& key, const std::string& valueName, int32_t value) = 0;
    virtual void StoreString(const std::string& key, const std::string& valueName, const std::string& value) = 0;
    // Routes one line of `length` bytes (terminating zero included); the
    // buffer belongs to the storage from this call on.
    virtual void Write(int32_t kind, const std::string& fileName, const std::string& prefix, CLineBuffer* buffer,
                       uint32_t length) = 0;
    // The local target's directory of kinds 0 to 3 (other kinds: ignored,
    // empty).
    virtual void SetDirectory(int32_t kind, const std::string& directory) = 0;
    virtual std::string GetDirectory(int32_t kind) = 0;
    // The local target's enable of kinds 0 to 3 (other kinds: ignored, false).
    virtual void SetLocalEnabled(int32_t kind, bool enable) = 0;
    virtual bool IsLocalEnabled(int32_t kind) = 0;
};

// "Status", "FunStatus", "Log", "Trace", else "Unknown".
const char* GetStorageTypeName(int32_t kind);
// ".status", ".funstatus", ".log", ".trc", else ".unknown".
const char* GetStorageTypeExtension(int32_t kind);

// The order of (key path, value name) pairs in the value table: that of the
// configuration tables.
using CKeyPathLess = Configuration::KeyPathLess;

// The value message for the management service (message type 5,
// "eMT_STATUS"): the application's name and version and the values handed
// over, integers and texts apart.
struct CValueMessage {
    static constexpr uint32_t eMT_STATUS = 5;

    struct CIntDataElement {
        int32_t operation = 0;
        std::string key;
        std::string valueName;
        int32_t data = 0;
    };
    struct CStringDataElement {
        int32_t operation = 0;
        std::string key;
        std::string valueName;
        std::string data;
        bool encrypt = false;
        bool hideFromTrace = false;
        bool isAlreadyEncrypted = false;
    };

    uint32_t messageType = 0;
    std::string applicationName;
    std::string applicationVersion;
    std::vector<CIntDataElement> intData;
    std::vector<CStringDataElement> stringData;

    void Clear() { *this = CValueMessage(); }
};

class CStorage final : public IStorageInterface {
public:
    // The local target of a kind: a file.
    struct CLocalTarget {
        int32_t kind = 0;
        bool enable = false;
        std::string directory;
        uint32_t maxFileSize = 0;

        explicit CLocalTarget(int32_t kind = 0);
        static uint32_t DefaultMaxFileSize(int32_t kind);
    };
    // The remote target of a kind: a management-server connection.
    struct CRemoteTarget {
        int32_t kind = 0;
        bool enable = false;
        std::string connectionName;

        explicit CRemoteTarget(int32_t kind = 0) : kind(kind) {}
    };

    static CStorage& GetInstance();

    CStorage();
    ~CStorage() override;
    CStorage(const CStorage&) = delete;
    CStorage& operator=(const CStorage&) = delete;

    // IStorageInterface
    CLineBuffer* AllocBuffer(uint32_t size) override;
    void FreeBuffer(CLineBuffer* buffer) override;
    void StoreInteger(const std::string& key, const std::string& valueName, int32_t value) override;
    void StoreString(const std::string& key, const std::string& valueName, const std::string& value) override;
    void Write(int32_t kind, const std::string& fileName, const std::string& prefix, CLineBuffer* buffer,
               uint32_t length) override;
    void SetDirectory(int32_t kind, const std::string& directory) override;
    std::string GetDirectory(int32_t kind) override;
    void SetLocalEnabled(int32_t kind, bool enable) override;
    bool IsLocalEnabled(int32_t kind) override;

    // Starts the remote sender, reads every target from the configuration,
    // follows their keys and switches the log and trace to match. Always true.
    bool Apply();
    // Ends the subscriptions and stops the remote sender.
    void Stop();
    // A new pool buffer of the same size holding a copy of `buffer`.
    CLineBuffer* CloneBuffer(const CLineBuffer& buffer);
    // Fills the value message afresh from the value table: with an empty
    // value name every stored pair whose key begins with `key`, else that
    // one pair when it exists.
    void SendStoredValues(const std::string& key, const std::string& valueName);
    CValueMessage GetValueMessage();

    // The targets as they stand now.
    CLocalTarget GetLocalTarget(int32_t kind);
    CRemoteTarget GetRemoteTarget(int32_t kind);
    // Buffers lent and not yet returned.
    size_t GetBuffersInUse();

    // Plugs the remote sender in (null: lines of remote targets go nowhere).
    // The sender must outlive its use here. Returns the one plugged in before.
    IRemoteLineSender* SetRemoteSender(IRemoteLineSender* sender);

    class CPrivate;

private:
    std::unique_ptr<CPrivate> m_private;
};

}  // namespace Tav::Ng::Storage
