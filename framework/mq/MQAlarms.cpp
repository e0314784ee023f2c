#include "framework/mq/MQAlarms.h"

#include "framework/connections/SystemReferences.h"

namespace Tav::Ng::Connections::MQ {

using Synchronization::CFrameworkLock;

namespace {

std::string QueueKey(const std::string& output, const std::string& queue, const std::string& address) {
    return output + "\\" + queue + "@" + address;
}

void Post(bool raise, const std::string& output, const std::string* queue, const std::string* address,
          const std::string& text) {
    CStatusMessage message(CMQAlarms::kStatusNumber, raise ? stError : stOk);
    message.AddStringField(CMQAlarms::kFieldOutput, output.c_str());
    if (queue != nullptr) message.AddStringField(CMQAlarms::kFieldQueue, queue->c_str());
    if (address != nullptr) message.AddStringField(CMQAlarms::kFieldAddress, address->c_str());
    message.AddTextField(CMQAlarms::kFieldText, text.c_str());
    CStatusMessageInterface::PostStatusMessage(message, nullptr, 0, -1, 0, 1);
}

}  // namespace

CMQAlarms& CMQAlarms::GetInstance() {
    static CMQAlarms instance;
    return instance;
}

bool CMQAlarms::Change(Flags& flags, const std::string& key, bool raise) {
    const auto found = flags.find(key);
    if (found != flags.end() && found->second == raise) return false;
    flags[key] = raise;
    return true;
}

bool CMQAlarms::IsRaised(const Flags& flags, const std::string& key) {
    const auto found = flags.find(key);
    return found != flags.end() && found->second;
}

void CMQAlarms::MissingConfiguration(bool raise, const std::string& output) {
    CFrameworkLock lock;
    if (Change(m_missingConfiguration, output, raise))
        Post(raise, output, nullptr, nullptr, "Missing configuration for MQ destination for this process");
}

void CMQAlarms::QueueNotOpened(bool raise, const std::string& output, const std::string& queue,
                               const std::string& address) {
    CFrameworkLock lock;
    if (Change(m_queueNotOpened, QueueKey(output, queue, address), raise))
        Post(raise, output, &queue, &address, "Unable to open the MQ");
}

void CMQAlarms::DuplicateConfiguration(bool raise, const std::string& output, const std::string& destinationKey) {
    CFrameworkLock lock;
    if (!Change(m_duplicateConfiguration, output + "\\" + destinationKey, raise)) return;
    Post(raise, output, nullptr, nullptr,
         raise ? "Duplicate configuration for MQ " + destinationKey + " destination for this process"
               : std::string("Duplicate configuration resolved"));
}

void CMQAlarms::SendFailed(bool raise, const std::string& output, const std::string& queue,
                           const std::string& address) {
    CFrameworkLock lock;
    if (Change(m_sendFailed, QueueKey(output, queue, address), raise))
        Post(raise, output, &queue, &address, "Unable to send message");
}

bool CMQAlarms::IsMissingConfigurationRaised(const std::string& output) const {
    CFrameworkLock lock;
    return IsRaised(m_missingConfiguration, output);
}

bool CMQAlarms::IsQueueNotOpenedRaised(const std::string& output, const std::string& queue,
                                       const std::string& address) const {
    CFrameworkLock lock;
    return IsRaised(m_queueNotOpened, QueueKey(output, queue, address));
}

bool CMQAlarms::IsDuplicateConfigurationRaised(const std::string& output, const std::string& destinationKey) const {
    CFrameworkLock lock;
    return IsRaised(m_duplicateConfiguration, output + "\\" + destinationKey);
}

bool CMQAlarms::IsSendFailedRaised(const std::string& output, const std::string& queue,
                                   const std::string& address) const {
    CFrameworkLock lock;
    return IsRaised(m_sendFailed, QueueKey(output, queue, address));
}

void CMQAlarms::Reset() {
    CFrameworkLock lock;
    m_missingConfiguration.clear();
    m_queueNotOpened.clear();
    m_duplicateConfiguration.clear();
    m_sendFailed.clear();
}

}  // namespace Tav::Ng::Connections::MQ
