#pragma once
// The signalling of portal states: a subscriber hears whether a portal is
// up, which of its distributions are up and which peer instances identified
// themselves. Every subscription first replays the current state, then
// reports each change until it is cancelled.
//
// Locking: subscriptions, replays and reports run under the framework lock;
// listeners are called with it held and must not unsubscribe while a
// report walks the list.
#include <cstdint>
#include <list>
#include <memory>
#include <string>

#include "framework/core/sync/Synchronization.h"

namespace Tav::Ng::PortalV2 {

struct TSignalingSubscription;

class IDistributionListener {
public:
    virtual ~IDistributionListener() = default;
    virtual void OnDistributionUp(TSignalingSubscription* subscription, uint32_t userValue, uint32_t distribution) = 0;
    virtual void OnDistributionDown(TSignalingSubscription* subscription, uint32_t userValue,
                                    uint32_t distribution) = 0;
};

class IPortalListener {
public:
    virtual ~IPortalListener() = default;
    virtual void OnPortalUp(TSignalingSubscription* subscription, uint32_t userValue) = 0;
    virtual void OnPortalDown(TSignalingSubscription* subscription, uint32_t userValue) = 0;
};

class IInstanceListener {
public:
    virtual ~IInstanceListener() = default;
    virtual void OnPortalKnown(TSignalingSubscription* subscription, uint32_t userValue, uint32_t portal,
                               const std::string& connectionName) = 0;
    virtual void OnInstanceIdentified(TSignalingSubscription* subscription, uint32_t userValue, uint32_t link,
                                      const std::string& name, const std::string& instance) = 0;
};

// One subscription: exactly one listener is set.
struct TSignalingSubscription {
    uint32_t portal = 0;  // 0 for instance subscriptions
    IInstanceListener* instanceListener = nullptr;
    IPortalListener* portalListener = nullptr;
    IDistributionListener* distributionListener = nullptr;
    uint32_t userValue = 0;
};

class CSignaling {
public:
    virtual ~CSignaling() = default;
    // The portal handle must name an existing portal.
    virtual void SubscribeDistributions(uint32_t portal, IDistributionListener* listener, uint32_t userValue,
                                        TSignalingSubscription*& subscription) REQUIRES(TAV_FRAMEWORK_MUTEX) = 0;
    virtual void SubscribePortal(uint32_t portal, IPortalListener* listener, uint32_t userValue,
                                 TSignalingSubscription*& subscription) REQUIRES(TAV_FRAMEWORK_MUTEX) = 0;
    virtual void SubscribeInstances(IInstanceListener* listener, uint32_t userValue,
                                    TSignalingSubscription*& subscription) REQUIRES(TAV_FRAMEWORK_MUTEX) = 0;
    virtual void Unsubscribe(TSignalingSubscription* subscription) REQUIRES(TAV_FRAMEWORK_MUTEX) = 0;
};

namespace _Private {

class CSignalingImplementation final : public CSignaling {
public:
    static CSignalingImplementation& GetInstance();

    void SubscribeDistributions(uint32_t portal, IDistributionListener* listener, uint32_t userValue,
                                TSignalingSubscription*& subscription) override REQUIRES(TAV_FRAMEWORK_MUTEX);
    void SubscribePortal(uint32_t portal, IPortalListener* listener, uint32_t userValue,
                         TSignalingSubscription*& subscription) override REQUIRES(TAV_FRAMEWORK_MUTEX);
    void SubscribeInstances(IInstanceListener* listener, uint32_t userValue,
                            TSignalingSubscription*& subscription) override REQUIRES(TAV_FRAMEWORK_MUTEX);
    void Unsubscribe(TSignalingSubscription* subscription) override REQUIRES(TAV_FRAMEWORK_MUTEX);

    void NotifyInstanceIdentified(uint32_t link, const std::string& name, const std::string& instance)
        REQUIRES(TAV_FRAMEWORK_MUTEX);
    void NotifyPortalUp(uint32_t portal) REQUIRES(TAV_FRAMEWORK_MUTEX);
    void NotifyPortalDown(uint32_t portal) REQUIRES(TAV_FRAMEWORK_MUTEX);
    void NotifyDistributionUp(uint32_t portal, uint32_t distribution) REQUIRES(TAV_FRAMEWORK_MUTEX);
    void NotifyDistributionDown(uint32_t portal, uint32_t distribution) REQUIRES(TAV_FRAMEWORK_MUTEX);

private:
    TSignalingSubscription* Append(std::unique_ptr<TSignalingSubscription> subscription) REQUIRES(TAV_FRAMEWORK_MUTEX);

    std::list<std::unique_ptr<TSignalingSubscription>> m_subscriptions GUARDED_BY(TAV_FRAMEWORK_MUTEX);
};

}  // namespace _Private
}  // namespace Tav::Ng::PortalV2
