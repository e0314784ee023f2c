#pragma once
// The push service: tells the framework's components when their
// configuration changes.
//
// A component subscribes to one value of a key (a value subscription,
// answered through IPushService) or to the sub-keys of a key (a set
// subscription, answered through IPushServiceSet, which turns each changed
// key into an element object filled from the key's values). A registration
// carries a context of the subscriber's choice: it comes back with every
// notice, tells two subscriptions of one (key, value name) apart and is what
// UnregisterSet ends.
//
// Changes come in batches from the management message handler (ApplyChange
// with `first` on the first change and `last` on the last). A change of the
// value v of the key K is offered, in this order, to the subscriptions of
// (K, v), of (K, "") at level 0, of its parent at level 1, of the
// grandparent at level 2 and so on up to "\". Value listeners hear it at
// once. A set subscription hears it at levels 0 and 1 (its own key and its
// direct sub-keys, each changed key one element); its elements are
// evaluated when the batch closes: one IPushServiceSetChange per changed
// element whose values differ (with the old image when that was complete),
// or IPushServiceSetDelete when the element was complete and is no longer.
// Then each touched set listener hears OnSetChangesApplied and each notified
// value listener OnChangesApplied, once per (context, listener).
//
// Subscriptions to keys that the management service does not send by itself
// are announced to it; an announcement that cannot be sent waits among the
// pending announcements for the management handler.
//
// Locking: the component operations (Register*, Unregister*) take the
// framework lock themselves, so a listener may call them from a notice. The
// management handler's operations take none: it calls them under the lock.
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "framework/configuration/ConfigurationBindings.h"
#include "framework/configuration/ConfigurationCache.h"
#include "framework/configuration/ConfigurationStore.h"
#include "framework/configuration/ConfigurationValue.h"
#include "framework/configuration/Framework.h"
#include "framework/configuration/KeyPath.h"

namespace Tav::Ng::Configuration {

class IPushService {
public:
    virtual ~IPushService() = default;
    virtual void OnValueChanged(void* context, std::string key, std::string valueName, CConfigurationValue value,
                                bool deleted) = 0;
    virtual void OnChangesApplied(void* context) = 0;
};

class IPushServiceSet {
public:
    virtual ~IPushServiceSet() = default;
    // A new element object with its bindings declared.
    virtual CConfigurationBindings* CreateElement(void* context, const std::string& elementKey) = 0;
    // The elements stay the push service's; copy what you keep.
    virtual void IPushServiceSetChange(void* context, const std::string& elementKey,
                                       const CConfigurationBindings* oldElement,
                                       const CConfigurationBindings* newElement) = 0;
    virtual void IPushServiceSetDelete(void* context, const std::string& elementKey,
                                       const CConfigurationBindings* oldElement) = 0;
    virtual void OnSetChangesApplied(void* context) = 0;
    // Frees an element made by CreateElement.
    virtual void DestroyElement(void* context, const std::string& elementKey, CConfigurationBindings* element) = 0;
};

class IPushServiceStatus {
public:
    virtual ~IPushServiceStatus() = default;
    virtual void OnStatusChanged(void* context, std::string key, std::string valueName, CConfigurationValue value,
                                 bool deleted) = 0;
};

// The caller of SetValueOnManagementService hears its outcome here.
class IManagementValueResult {
public:
    virtual ~IManagementValueResult() = default;
    virtual void OnResult(void* context, bool success, const std::string& text) = 0;
};

class CPushService {
public:
    // The framework's push service, built on first use, destroyed at exit.
    static CPushService& GetInstance();

    explicit CPushService(CConfigurationStore& store);
    ~CPushService();
    CPushService(const CPushService&) = delete;
    CPushService& operator=(const CPushService&) = delete;

    // --- for components (scope 0; ignored for the store kinds 2, 3 and 4)
    void Register(std::string key, std::string valueName, IPushService* listener, void* context);
    void RegisterSet(std::string key, IPushServiceSet* listener, void* context);
    void Unregister(std::string key, std::string valueName, void* context);
    // Ends every subscription of the context; with `purge` each of its pairs
    // is also watched under `tag` in the cache from now on.
    void UnregisterSet(void* context, bool purge, const std::string& tag);
    // --- the same right below the store's base key (scope 2), always acting
    void RegisterInBase(std::string key, std::string valueName, IPushService* listener, void* context);
    void UnregisterInBase(std::string key, std::string valueName, void* context);
    void UnregisterSetInBase(void* context, bool purge, const std::string& tag);

    // --- for the management message handler
    void ApplyChange(std::string key, std::string valueName, bool hasOld, const CConfigurationValue& oldValue,
                     const CConfigurationValue& newValue, bool deleted, bool first, bool last);
    void SendRegistrations(uintptr_t connection);
    bool GetFirstRegistration(CKeyPair& pair);
    bool GetNextRegistration(CKeyPair& pair);
    bool GetFirstPendingAnnouncement(std::string& key, std::string& valueName, bool& unregister);
    bool GetNextPendingAnnouncement(std::string& key, std::string& valueName, bool& unregister);
    void ClearPendingAnnouncements();

    void RegisterStatus(std::string key, std::string valueName, IPushServiceStatus* listener, void* context);
    void UnregisterStatus(std::string key, std::string valueName, void* context);
    void DeliverStatus(std::string key, std::string valueName, const CConfigurationValue& value, bool first, bool last);
    void SendStatusRegistrations(uintptr_t connection, EConfigurationStoreKind kind, const std::string& prefix,
                                 const std::string& text);

    bool GetFirstTaggedValue(const std::string& tag, std::string& key, std::string& valueName,
                             CConfigurationValue& value, bool& deleted);
    bool GetNextTaggedValue(std::string& key, std::string& valueName, CConfigurationValue& value, bool& deleted);
    void RemoveTaggedValues(const std::string& tag);

    void SetValueOnManagementService(const std::string& key, const std::string& valueName,
                                     const CConfigurationValue& value, IManagementValueResult* callback, void* context);
    void StopManagementLink();

    // Whether the key is announced to the management service.
    bool NeedsAnnouncement(const std::string& key) const;

    // The push service's one-way link for writing values into the management
    // service. Nothing queues values on it (QueueValue has no effect), so it
    // stays idle.
    class CConfigurationOnManagementService {
    public:
        ~CConfigurationOnManagementService() { Stop(); }
        void QueueValue(const std::string&, const std::string&, const CConfigurationValue&, IManagementValueResult*,
                        void*) {}
        void Stop() { m_stopping = true; }
        bool IsStopping() const { return m_stopping; }

    private:
        bool m_stopping = false;
    };

private:
    // An element image made by the set listener's CreateElement goes back
    // through its DestroyElement.
    struct CImageDeleter {
        IPushServiceSet* listener;
        void* context;
        std::string elementKey;
        void operator()(CConfigurationBindings* image) const { listener->DestroyElement(context, elementKey, image); }
    };
    using ElementImage = std::unique_ptr<CConfigurationBindings, CImageDeleter>;
    struct CElement {
        bool changed = false;
        ElementImage oldImage;
        ElementImage newImage;
        // Value names changed in the running batch: the old image keeps the
        // state before the batch, so only their first change sets it.
        std::set<std::string> touched;
    };
    struct CSubscriber {
        std::string key;
        IPushService* valueListener = nullptr;
        IPushServiceSet* setListener = nullptr;
        std::map<std::string, CElement> elements;
    };
    using Container = std::map<void*, std::unique_ptr<CSubscriber>>;
    struct CStatusSubscriber {
        std::string key;
        IPushServiceStatus* listener = nullptr;
    };

    bool KindIgnoresComponents() const;
    void DoRegister(std::string key, std::string valueName, IPushService* valueListener, IPushServiceSet* setListener,
                    void* context, int scope);
    void DoUnregister(std::string key, std::string valueName, void* context, bool removeFromOwner, int scope);
    void DoUnregisterSet(void* context, bool purge, const std::string& tag, int scope);
    void RemoveSubscription(const CKeyPair& pair, void* context, bool removeFromOwner);
    void Announce(const std::string& key, const std::string& valueName, bool unregister);
    void AddPendingAnnouncement(const std::string& key, const std::string& valueName, bool unregister);

    // Batches.
    void ClearBatch();
    void OfferToSet(CSubscriber& subscriber, void* context, const std::string& elementKey, const std::string& valueName,
                    bool hasOld, const CConfigurationValue& oldValue, const CConfigurationValue& newValue,
                    bool deleted);
    void CloseBatch();
    void EvaluateElements(CSubscriber* subscriber, void* context);
    bool HasListener(void* context, const IPushService* valueListener, const IPushServiceSet* setListener) const;
    void ForgetInBatch(CSubscriber* subscriber, void* context);
    static void SetOn(CConfigurationBindings& image, const std::string& valueName, const CConfigurationValue& value);

    CConfigurationStore& m_store;
    CConfigurationCache m_cache;
    std::map<CKeyPair, bool> m_pending;  // pair -> unregister
    std::map<CKeyPair, Container> m_subscriptions;
    std::map<void*, std::set<CKeyPair>> m_owners;
    // The running batch: set subscriptions (per context in the order first
    // touched), set listeners and value listeners to tell at its close.
    std::map<void*, std::vector<CSubscriber*>> m_batchSetSubscribers;
    std::map<void*, std::vector<IPushServiceSet*>> m_batchSetListeners;
    std::map<void*, std::vector<IPushService*>> m_batchValueListeners;
    CSubscriber* m_closing = nullptr;  // whose elements the closing batch evaluates

    std::map<CKeyPair, std::map<void*, CStatusSubscriber>> m_statusSubscriptions;
    std::map<void*, std::set<CKeyPair>> m_statusOwners;

    // Walk positions: the last pair returned.
    CKeyPair m_registrationCursor;
    bool m_registrationWalk = false;
    CKeyPair m_pendingCursor;
    bool m_pendingWalk = false;

    CConfigurationOnManagementService m_link;
};

}  // namespace Tav::Ng::Configuration
