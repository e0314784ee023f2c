#pragma once
// One remote queue of a Message Queuing output.
#include <cstdint>
#include <string>

#include "framework/core/sync/Synchronization.h"
#include "framework/mq/MQLibrary.h"

namespace Tav::Ng::Connections::MQ {

class CMQDestination {
public:
    CMQDestination(const std::string& outputName, const std::string& queue, const std::string& address);
    // Closes the queue first.
    ~CMQDestination();
    CMQDestination(const CMQDestination&) = delete;
    CMQDestination& operator=(const CMQDestination&) = delete;

    // "DIRECT=TCP:%s\Private$\%s" when the address is a dotted address (four
    // numbers), else "DIRECT=OS:%s\Private$\%s".
    static std::string MakeFormatName(const std::string& queue, const std::string& address);

    // Opens the queue for sending; raises or clears the queue-not-opened
    // alarm. The Message Queuing result.
    HRESULT_MQ Open();
    void Close();
    // Sends the message in a transaction of its own (opening the queue when
    // it is closed): true once the broker has confirmed it. A failure closes
    // the queue and fills `errorText`.
    bool Send(const CMQMessage& message, std::string& errorText);
    // The remote queue's message count, or -1 (closed, or not readable).
    int64_t GetMessageCount();

    const std::string& GetQueue() const { return m_queue; }
    const std::string& GetAddress() const { return m_address; }
    const std::string& GetFormatName() const { return m_formatName; }
    uint64_t GetSentCount() const { return m_sent; }

    // Removed from its group while in use: the store thread deletes it.
    bool IsDeleted() const { return m_deleted; }
    void MarkDeleted() { m_deleted = true; }

private:
    std::string m_queue;
    std::string m_address;
    std::string m_outputName;
    std::string m_formatName;
    // Touched by the one store thread that uses the destination (or under the
    // framework lock while none does).
    uint64_t m_sent = 0;
    bool m_deleted = false;
    QUEUEHANDLE m_handle = 0;
};

}  // namespace Tav::Ng::Connections::MQ
