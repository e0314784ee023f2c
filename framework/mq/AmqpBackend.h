#pragma once
// The Message Queuing link over AMQP 0-9-1 (librabbitmq): a queue handle is
// a connection to the broker named by the format name's address, logged on
// with the framework parameters "mquser" and "mqpassword" (default "guest",
// the broker's own default account, which it accepts from loopback only)
// on the virtual host "mqvirtualhost" (default "/"), with one channel in
// confirm mode and the queue declared durable. Messages are published
// persistent and mandatory to the default exchange with the queue's name as
// routing key; a transaction's commit waits for the broker's confirmation
// and fails on a negative one or a returned message.
#include <cstdint>

#include "framework/mq/MQLibrary.h"

namespace Tav::Ng::Connections::MQ {

class CAmqpBackend final : public IMQBackend {
public:
    // Bounds of the waits on the broker.
    static constexpr uint32_t kConnectTimeoutMs = 10000;
    static constexpr uint32_t kConfirmTimeoutMs = 30000;

    HRESULT_MQ OpenQueue(const std::string& formatName, uint32_t access, uint32_t shareMode,
                         QUEUEHANDLE& handle) override;
    HRESULT_MQ CloseQueue(QUEUEHANDLE handle) override;
    HRESULT_MQ BeginTransaction(std::unique_ptr<IMQTransaction>& transaction) override;
    HRESULT_MQ SendMessage(QUEUEHANDLE handle, const CMQMessage& message, IMQTransaction* transaction) override;
    HRESULT_MQ MgmtGetInfo(const std::string& machine, const std::string& objectName,
                           CMQManagementProperty& property) override;
};

}  // namespace Tav::Ng::Connections::MQ
