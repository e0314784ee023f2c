#pragma once
// The configuration listener of the framework lock: it reads the high
// lock-usage threshold "highlockusagethreshold" under the key
// "ngframeworklockusage" when the framework has started, and follows its
// changes until the framework shuts down. A missing or deleted value means 50.
//
// The threshold changes under the framework lock, and the start subscribes
// with that lock held; so changes must be reported with the framework lock
// taken before the configuration's own (as every configuration notification
// of the framework is).
#include <string>

#include "framework/core/storage/ConfigurationAccess.h"

namespace Tav::Ng::Synchronization::Private {

class CSynchronizationConfig final : public Storage::IConfigurationValueListener {
public:
    static constexpr const char* kKey = "ngframeworklockusage";
    static constexpr const char* kValueName = "highlockusagethreshold";

    static CSynchronizationConfig& GetInstance();

    // Sets the threshold from the configuration and subscribes to it.
    void Start();
    // Ends the subscription.
    void Stop();

    void OnValueChanged(const std::string& key, const std::string& valueName, const Storage::CConfigValue& value,
                        bool deleted) override;
    void OnChangesApplied() {}
};

}  // namespace Tav::Ng::Synchronization::Private
