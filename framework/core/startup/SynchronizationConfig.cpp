/*
 * Carries one configuration value into the framework lock's high-usage threshold. Start applies
 * the value as it stands and then subscribes, OnValueChanged applies what is reported later, and
 * Stop ends the subscription.
 */
#include "framework/core/startup/SynchronizationConfig.h"

#include "framework/core/sync/Synchronization.h"

namespace Tav::Ng::Synchronization::Private {

CSynchronizationConfig& CSynchronizationConfig::GetInstance() {
    static CSynchronizationConfig instance;
    return instance;
}

void CSynchronizationConfig::Start() {
    Storage::CConfigurationAccess& configuration = Storage::CConfigurationAccess::GetInstance();
    Storage::CConfigValue value;
    if (configuration.GetValue(kKey, kValueName, value))
        CSynchronization::GetInstance().SetHighLockUsageThreshold(static_cast<uint32_t>(value.GetInteger()));
    else
        CSynchronization::GetInstance().SetHighLockUsageThreshold(CSynchronization::kDefaultHighLockUsageThreshold);
    // Registering comes after the read. CSystem::Start holds the framework lock across both, so a
    // change reported under that lock cannot fall between them.
    configuration.Register(kKey, kValueName, this);
}

void CSynchronizationConfig::Stop() { Storage::CConfigurationAccess::GetInstance().Unregister(this); }

void CSynchronizationConfig::OnValueChanged(const std::string&, const std::string&, const Storage::CConfigValue& value,
                                            bool deleted) {
    // For a deleted value only the flag counts; the value passed along is not read.
    CSynchronization::GetInstance().SetHighLockUsageThreshold(deleted ? CSynchronization::kDefaultHighLockUsageThreshold
                                                                      : static_cast<uint32_t>(value.GetInteger()));
}

}  // namespace Tav::Ng::Synchronization::Private
