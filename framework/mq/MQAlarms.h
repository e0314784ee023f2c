#pragma once
// The alarms of the Message Queuing outputs: status messages (number 1482)
// raised (status type 2) and cleared (status type 1) per key. A message goes
// out only when the key is new or its state changes.
#include <cstdint>
#include <map>
#include <string>

#include "framework/core/sync/Synchronization.h"
#include "platform/text/Case.h"

namespace Tav::Ng::Connections::MQ {

// Orders names without regard to case.
struct CNoCaseLess {
    bool operator()(const std::string& a, const std::string& b) const {
        return platform::text::CompareNoCase(a, b) < 0;
    }
};

class CMQAlarms {
public:
    static constexpr int32_t kStatusNumber = 1482;
    static constexpr uint32_t kFieldOutput = 1602;
    static constexpr uint32_t kFieldQueue = 1489;
    static constexpr uint32_t kFieldAddress = 1441;
    static constexpr uint32_t kFieldText = 1490;

    static CMQAlarms& GetInstance();

    void MissingConfiguration(bool raise, const std::string& output);
    void QueueNotOpened(bool raise, const std::string& output, const std::string& queue, const std::string& address);
    void DuplicateConfiguration(bool raise, const std::string& output, const std::string& destinationKey);
    void SendFailed(bool raise, const std::string& output, const std::string& queue, const std::string& address);

    // Whether the alarm of that key is raised now (tests, diagnostics).
    bool IsMissingConfigurationRaised(const std::string& output) const;
    bool IsQueueNotOpenedRaised(const std::string& output, const std::string& queue, const std::string& address) const;
    bool IsDuplicateConfigurationRaised(const std::string& output, const std::string& destinationKey) const;
    bool IsSendFailedRaised(const std::string& output, const std::string& queue, const std::string& address) const;
    // Forgets every key (tests).
    void Reset();

private:
    using Flags = std::map<std::string, bool, CNoCaseLess>;
    // True when the state of the key changes (or the key is new).
    static bool Change(Flags& flags, const std::string& key, bool raise);
    static bool IsRaised(const Flags& flags, const std::string& key);

    Flags m_missingConfiguration GUARDED_BY(TAV_FRAMEWORK_MUTEX);
    Flags m_queueNotOpened GUARDED_BY(TAV_FRAMEWORK_MUTEX);
    Flags m_duplicateConfiguration GUARDED_BY(TAV_FRAMEWORK_MUTEX);
    Flags m_sendFailed GUARDED_BY(TAV_FRAMEWORK_MUTEX);
};

}  // namespace Tav::Ng::Connections::MQ
