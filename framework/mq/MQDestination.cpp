/*
 * Sends messages to one remote queue, each in a transaction of its own. The format name is worked
 * out once at construction, and the queue is opened when a send finds it closed. A failed send
 * closes it again, so the next one starts with a fresh open. Opening, sending and counting all
 * turn on m_handle, where 0 means closed.
 */
#include "framework/mq/MQDestination.h"

#include <cstdio>

#include "framework/mq/MQAlarms.h"
#include "platform/text/Format.h"

namespace Tav::Ng::Connections::MQ {

CMQDestination::CMQDestination(const std::string& outputName, const std::string& queue, const std::string& address)
    : m_queue(queue), m_address(address), m_outputName(outputName), m_formatName(MakeFormatName(queue, address)) {}

CMQDestination::~CMQDestination() { Close(); }

std::string CMQDestination::MakeFormatName(const std::string& queue, const std::string& address) {
    int parts[4];
    // sscanf stops after the fourth number and ignores what follows, so a dotted address with
    // ":port" behind it also gives 4 and takes the TCP form. A host name fails at the first %d and
    // takes the OS form.
    if (std::sscanf(address.c_str(), "%d.%d.%d.%d", &parts[0], &parts[1], &parts[2], &parts[3]) == 4)
        return platform::text::Format("DIRECT=TCP:%s\\Private$\\%s", address.c_str(), queue.c_str());
    return platform::text::Format("DIRECT=OS:%s\\Private$\\%s", address.c_str(), queue.c_str());
}

// Call it while the queue is closed: m_handle is overwritten, not closed first. The alarm call is
// made on success too, because its first argument then clears an earlier alarm.
HRESULT_MQ CMQDestination::Open() {
    const HRESULT_MQ result = CMQLibrary::GetInstance().OpenQueue(m_formatName, MQ_SEND_ACCESS, MQ_DENY_NONE, m_handle);
    if (result != MQ_OK) m_handle = 0;
    CMQAlarms::GetInstance().QueueNotOpened(result != MQ_OK, m_outputName, m_queue, m_address);
    return result;
}

void CMQDestination::Close() {
    if (m_handle == 0) return;
    CMQLibrary::GetInstance().CloseQueue(m_handle);
    m_handle = 0;
}

bool CMQDestination::Send(const CMQMessage& message, std::string& errorText) {
    CMQLibrary& library = CMQLibrary::GetInstance();
    if (m_handle == 0) {
        const HRESULT_MQ result = Open();
        if (result != MQ_OK) {
            errorText = platform::text::Format("MQ: Unable to send message, MQ:%s is not open (error:0x%x",
                                               m_formatName.c_str(), static_cast<uint32_t>(result));
            return false;
        }
    }
    std::unique_ptr<IMQTransaction> transaction;
    HRESULT_MQ result = library.BeginTransaction(transaction);
    bool sent = false;
    // The steps are chained so that the first failure decides the error text; success without a
    // transaction object counts as a failure too.
    if (result != MQ_OK || !transaction) {
        errorText = platform::text::Format("MQ: Unable to start message transaction MQ:%s (error:0x%x)",
                                           m_formatName.c_str(), static_cast<uint32_t>(result));
    } else if ((result = library.SendMessage(m_handle, message, transaction.get())) != MQ_OK) {
        transaction->Abort();
        errorText = platform::text::Format("MQ: Unable to send message to MQ:%s (error:0x%x)", m_formatName.c_str(),
                                           static_cast<uint32_t>(result));
    } else if ((result = transaction->Commit()) != MQ_OK) {
        errorText = platform::text::Format("MQ: Unable to commit transaction MQ:%s (error:0x%x)", m_formatName.c_str(),
                                           static_cast<uint32_t>(result));
    } else {
        sent = true;
    }
    // The transaction goes before Close, so it does not outlive the handle it was used with.
    transaction.reset();
    if (!sent) {
        Close();
        return false;
    }
    ++m_sent;
    return true;
}

// Does not open a closed queue. The 32-bit count is widened to 64 bits, so -1 cannot be mistaken
// for a real count.
int64_t CMQDestination::GetMessageCount() {
    if (m_handle == 0) return -1;
    CMQManagementProperty property;
    property.id = PROPID_MGMT_QUEUE_MESSAGE_COUNT;
    property.type = VT_UI4;
    if (CMQLibrary::GetInstance().MgmtGetInfo("", "QUEUE=" + m_formatName, property) != MQ_OK) return -1;
    return property.value;
}

}  // namespace Tav::Ng::Connections::MQ
