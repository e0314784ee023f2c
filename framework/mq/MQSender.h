#pragma once
// Message Queuing output: the configured destinations and the sender.
//
// The destinations are the sub-keys of "connections\msmq" (scope 0), each
// with the values "name" (the output), "remoteaddress" (the broker, "host"
// or "host:port"), "remotequeue", optionally "loadbalancegroup" and
// "disable" (1 leaves it out). The sender keeps one named configuration per
// output name (names without regard to case), follows the set through the
// push service and honours the value "flushall" of the same key: setting it
// to a number other than 0 discards every queued message, once; it must go
// back to 0 (or away) before it discards again.
//
// Messages enter an output through CMQSender::Send: every group of the
// output gets a copy (a destination without a group is a group of its own;
// the destinations of a load-balance group share one copy, sent to the
// least used of them).
//
// Locking: the sender and the named configurations take no lock of their
// own; everything runs under the framework lock (the operations take it,
// it is recursive), but WaitUntilStopped, which must be called without it.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "framework/configuration/ConfigurationBindings.h"
#include "framework/configuration/ConfigurationStore.h"
#include "framework/configuration/PushService.h"
#include "framework/core/startup/ModuleHooks.h"
#include "framework/mq/MQAlarms.h"
#include "framework/mq/MQLoadbalanceGroup.h"
#include "framework/mq/MQMessage.h"
#include "platform/sync/Sync.h"

namespace Tav::Ng::Connections::MQ::_Private {

class CMQNamedConfiguration;

class IMQNamedConfiguration {
public:
    // Every group of the output has stopped; the owner deletes it.
    virtual void OnConfigurationStopped(CMQNamedConfiguration* configuration) = 0;

protected:
    ~IMQNamedConfiguration() = default;
};

class CMQDestinationElement final : public Configuration::CConfigurationBindings {
public:
    CMQDestinationElement();
    bool IsDisabled() const { return m_disable == 1; }

    std::string m_name;
    std::string m_loadBalanceGroup;
    std::string m_remoteAddress;
    std::string m_remoteQueue;
    int32_t m_disable = 0;
};

// One output: its destinations spread over load-balance groups.
class CMQNamedConfiguration final : public IMQLoadbalanceGroup {
public:
    CMQNamedConfiguration(const CMQServices& services, IMQNamedConfiguration* owner, const std::string& outputName);
    ~CMQNamedConfiguration();
    CMQNamedConfiguration(const CMQNamedConfiguration&) = delete;
    CMQNamedConfiguration& operator=(const CMQNamedConfiguration&) = delete;

    void AddDestination(const std::string& groupName, const std::string& queue, const std::string& address);
    void RemoveDestination(const std::string& groupName, const std::string& queue, const std::string& address);
    void Stop();
    void Flush();
    // A copy of the message into every group; the number of groups that took one.
    size_t Put(const CMQMessage& message);
    // GiveUp of every group (see CMQLoadbalanceGroup::GiveUp).
    size_t GiveUp();

    const std::string& GetOutputName() const { return m_outputName; }
    // The groups: without a group name by destination key, the others by name.
    std::vector<CMQLoadbalanceGroup*> GetGroups() const;
    CMQLoadbalanceGroup* FindSingleGroup(const std::string& destinationKey) const;
    CMQLoadbalanceGroup* FindNamedGroup(const std::string& groupName) const;
    size_t GetDuplicateCount() const;

    void OnGroupStopped(CMQLoadbalanceGroup* group) override;

private:
    using Groups = std::map<std::string, std::unique_ptr<CMQLoadbalanceGroup>, CNoCaseLess>;

    // Takes the group out of its map into the stopping ones and stops it.
    void StopGroup(Groups& groups, Groups::iterator found) REQUIRES(TAV_FRAMEWORK_MUTEX);

    const CMQServices m_services;
    Groups m_singleGroups GUARDED_BY(TAV_FRAMEWORK_MUTEX);
    Groups m_namedGroups GUARDED_BY(TAV_FRAMEWORK_MUTEX);
    std::vector<std::string> m_duplicates GUARDED_BY(TAV_FRAMEWORK_MUTEX);
    // Groups stopped because their destination went: out of the maps, so
    // that the same destination can come back at once, until they report.
    std::vector<std::unique_ptr<CMQLoadbalanceGroup>> m_stoppingGroups GUARDED_BY(TAV_FRAMEWORK_MUTEX);
    std::unique_ptr<CMQLoadbalanceGroup> m_firstGroup GUARDED_BY(TAV_FRAMEWORK_MUTEX);
    IMQNamedConfiguration* const m_owner;
    const std::string m_outputName;
};

class CMQSender final : public Configuration::IPushServiceSet,
                        public Configuration::IPushService,
                        public IMQNamedConfiguration {
public:
    static constexpr const char* kKey = "connections\\msmq";
    // How long the shut-down waits for the outputs to finish their queues
    // before it discards what they could not send.
    static constexpr uint32_t kShutdownGraceMs = 10000;

    // On the framework's configuration store, push service and services.
    static CMQSender& GetInstance();

    CMQSender(Configuration::CConfigurationStore& store, Configuration::CPushService& push,
              const CMQServices& services = CMQServices());
    ~CMQSender() override;
    CMQSender(const CMQSender&) = delete;
    CMQSender& operator=(const CMQSender&) = delete;

    void Start();
    void Stop();
    void WaitUntilStopped();
    void UnregisterConfiguration();

    // Hands a message to the output of that name; false (nothing queued)
    // when there is no such output or it has no group that takes it.
    bool Send(const std::string& outputName, const CMQMessage& message);

    bool IsFlushAll() const;
    // The output of that name, or null.
    CMQNamedConfiguration* FindOutput(const std::string& outputName) const;
    std::vector<std::string> GetOutputNames() const;
    void SetShutdownGrace(uint32_t ms) { m_shutdownGraceMs = ms; }

    // IPushServiceSet
    Configuration::CConfigurationBindings* CreateElement(void* context, const std::string& elementKey) override;
    void IPushServiceSetChange(void* context, const std::string& elementKey,
                               const Configuration::CConfigurationBindings* oldElement,
                               const Configuration::CConfigurationBindings* newElement) override;
    void IPushServiceSetDelete(void* context, const std::string& elementKey,
                               const Configuration::CConfigurationBindings* oldElement) override;
    void OnSetChangesApplied(void*) override {}
    void DestroyElement(void* context, const std::string& elementKey,
                        Configuration::CConfigurationBindings* element) override;
    // IPushService
    void OnValueChanged(void* context, std::string key, std::string valueName, Configuration::CConfigurationValue value,
                        bool deleted) override;
    void OnChangesApplied(void*) override {}
    // IMQNamedConfiguration
    void OnConfigurationStopped(CMQNamedConfiguration* configuration) override;

private:
    using Outputs = std::map<std::string, std::unique_ptr<CMQNamedConfiguration>, CNoCaseLess>;

    void AddDestination(const CMQDestinationElement& element) REQUIRES(TAV_FRAMEWORK_MUTEX);
    void RemoveDestination(const CMQDestinationElement& element) REQUIRES(TAV_FRAMEWORK_MUTEX);

    Configuration::CConfigurationStore& m_store;
    Configuration::CPushService& m_push;
    const CMQServices m_services;
    bool m_flushAll GUARDED_BY(TAV_FRAMEWORK_MUTEX) = false;
    Outputs m_outputs GUARDED_BY(TAV_FRAMEWORK_MUTEX);
    std::vector<std::string> m_stopping GUARDED_BY(TAV_FRAMEWORK_MUTEX);
    platform::Event m_allStopped{platform::Event::Reset::Auto, false};
    // The contexts of the set and the value subscriptions.
    int m_setContext = 0;
    int m_valueContext = 0;
    uint32_t m_shutdownGraceMs = kShutdownGraceMs;
};

// The sender in the framework's start-up slot: Init starts it, the shut-down
// stops it, waits for its outputs (without the framework lock) and ends its
// subscriptions.
class CMQSenderModule final : public Startup::IMQSender {
public:
    explicit CMQSenderModule(CMQSender& sender = CMQSender::GetInstance()) : m_sender(sender) {}
    void Init() override { m_sender.Start(); }
    void BeginShutdown() override { m_sender.Stop(); }
    void WaitForShutdown() override { m_sender.WaitUntilStopped(); }
    void EndShutdown() override { m_sender.UnregisterConfiguration(); }

private:
    CMQSender& m_sender;
};

}  // namespace Tav::Ng::Connections::MQ::_Private
