#pragma once
// The Message Queuing entry points the outputs use, over a broker link.
//
// Queues are named by direct format names, "DIRECT=TCP:<address>\Private$\<queue>"
// or "DIRECT=OS:<address>\Private$\<queue>": the address is the broker's
// host, with ":<port>" when it is not 5672, and the queue is a durable queue
// of that broker. A queue handle is one connection to the broker with the
// queue declared on it. A transaction collects the messages sent in it; its
// commit succeeds only when the broker has confirmed every one of them
// (publisher confirms), so a committed message is stored by the broker.
//
// Results are Message Queuing's: 0 for success, an MQ_ERROR value otherwise;
// every operation answers MQ_ERROR_SERVICE_NOT_AVAILABLE while the library
// is not loaded. The link itself is an IMQBackend: the AMQP one unless
// another is set (tests).
#include <cstdint>
#include <memory>
#include <string>

#include "framework/mq/MQMessage.h"

namespace Tav::Ng::Connections::MQ {

using HRESULT_MQ = int32_t;
using QUEUEHANDLE = uintptr_t;

constexpr HRESULT_MQ MQ_OK = 0;
constexpr HRESULT_MQ MQ_ERROR = static_cast<HRESULT_MQ>(0xC00E0001u);
constexpr HRESULT_MQ MQ_ERROR_QUEUE_NOT_FOUND = static_cast<HRESULT_MQ>(0xC00E0003u);
constexpr HRESULT_MQ MQ_ERROR_INVALID_HANDLE = static_cast<HRESULT_MQ>(0xC00E0007u);
constexpr HRESULT_MQ MQ_ERROR_SERVICE_NOT_AVAILABLE = static_cast<HRESULT_MQ>(0xC00E000Bu);
constexpr HRESULT_MQ MQ_ERROR_ILLEGAL_FORMATNAME = static_cast<HRESULT_MQ>(0xC00E001Eu);
constexpr HRESULT_MQ MQ_ERROR_ACCESS_DENIED = static_cast<HRESULT_MQ>(0xC00E0025u);
constexpr HRESULT_MQ MQ_ERROR_TRANSACTION_USAGE = static_cast<HRESULT_MQ>(0xC00E0050u);

constexpr uint32_t MQ_SEND_ACCESS = 2;
constexpr uint32_t MQ_DENY_NONE = 0;
constexpr uint32_t PROPID_MGMT_QUEUE_MESSAGE_COUNT = 7;
constexpr uint16_t VT_UI4 = 19;

// One management property asked of MgmtGetInfo: its id and type going in,
// the value coming out.
struct CMQManagementProperty {
    uint32_t id = 0;
    uint16_t type = 0;
    uint32_t value = 0;
};

// The messages sent in one transaction.
class IMQTransaction {
public:
    virtual ~IMQTransaction() = default;
    // Waits for the broker's confirmation of every message sent in the
    // transaction.
    virtual HRESULT_MQ Commit() = 0;
    // Gives the transaction up without waiting for anything.
    virtual void Abort() = 0;
};

// The broker link behind the library.
class IMQBackend {
public:
    virtual ~IMQBackend() = default;
    virtual HRESULT_MQ OpenQueue(const std::string& formatName, uint32_t access, uint32_t shareMode,
                                 QUEUEHANDLE& handle) = 0;
    virtual HRESULT_MQ CloseQueue(QUEUEHANDLE handle) = 0;
    virtual HRESULT_MQ BeginTransaction(std::unique_ptr<IMQTransaction>& transaction) = 0;
    virtual HRESULT_MQ SendMessage(QUEUEHANDLE handle, const CMQMessage& message, IMQTransaction* transaction) = 0;
    // `objectName` is "QUEUE=" followed by the queue's format name.
    virtual HRESULT_MQ MgmtGetInfo(const std::string& machine, const std::string& objectName,
                                   CMQManagementProperty& property) = 0;
};

// Splits a direct format name into the broker address and the queue; false
// when it is not one.
bool ParseFormatName(const std::string& formatName, std::string& address, std::string& queue);

class CMQLibrary {
public:
    static CMQLibrary& GetInstance();

    // The broker client is part of the program: loading succeeds.
    bool Load();
    void Unload();
    bool IsLoaded() const;

    // Puts another link in place (null: the AMQP link again); the previous
    // one, when set, is the caller's again. Set before the outputs start.
    IMQBackend* SetBackend(IMQBackend* backend);

    // Loads the library first when it is not loaded (under the framework lock).
    HRESULT_MQ OpenQueue(const std::string& formatName, uint32_t access, uint32_t shareMode, QUEUEHANDLE& handle);
    HRESULT_MQ CloseQueue(QUEUEHANDLE handle);
    HRESULT_MQ BeginTransaction(std::unique_ptr<IMQTransaction>& transaction);
    HRESULT_MQ SendMessage(QUEUEHANDLE handle, const CMQMessage& message, IMQTransaction* transaction);
    HRESULT_MQ MgmtGetInfo(const std::string& machine, const std::string& objectName, CMQManagementProperty& property);

private:
    CMQLibrary();
    IMQBackend& Backend();

    struct CState;
    std::unique_ptr<CState> m_state;
};

}  // namespace Tav::Ng::Connections::MQ
