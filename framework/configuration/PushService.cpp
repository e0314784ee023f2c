#include "framework/configuration/PushService.h"

#include <algorithm>

#include "framework/core/sync/Synchronization.h"

namespace Tav::Ng::Configuration {

using Synchronization::CFrameworkLock;

namespace {

template <class T>
void AddOnce(std::vector<T*>& list, T* item) {
    if (std::find(list.begin(), list.end(), item) == list.end()) list.push_back(item);
}

template <class Map, class T>
void RemoveFrom(Map& map, void* context, T* item) {
    const auto found = map.find(context);
    if (found == map.end()) return;
    auto& list = found->second;
    list.erase(std::remove(list.begin(), list.end(), item), list.end());
    if (list.empty()) map.erase(found);
}

IManagementChannel* Management() { return FrameworkHooks().management; }

}  // namespace

CPushService& CPushService::GetInstance() {
    static CPushService instance(CConfigurationStore::GetInstance());
    return instance;
}

CPushService::CPushService(CConfigurationStore& store) : m_store(store) {}

CPushService::~CPushService() {
    // Subscriptions still present at exit go without DestroyElement calls.
    for (auto& [pair, container] : m_subscriptions) {
        for (auto& [context, subscriber] : container) {
            for (auto& [elementKey, element] : subscriber->elements) {
                (void)element.oldImage.release();
                (void)element.newImage.release();
            }
        }
    }
    m_link.Stop();
}

// --------------------------------------------------------------- registration

bool CPushService::KindIgnoresComponents() const {
    const EConfigurationStoreKind kind = FrameworkStoreKind();
    return kind == cskRegistry || kind == cskDatabase || kind == cskDatabase2;
}

bool CPushService::NeedsAnnouncement(const std::string& key) const {
    return !(KeyPathStartsWith(key, m_store.GetBase()) || KeyPathStartsWith(key, "\\tav.ng.framework") ||
             KeyPathStartsWith(key, "\\applications") || KeyPathStartsWith(key, "\\tooling"));
}

void CPushService::AddPendingAnnouncement(const std::string& key, const std::string& valueName, bool unregister) {
    const CKeyPair pair(key, valueName);
    const auto found = m_pending.find(pair);
    if (found == m_pending.end()) {
        m_pending.emplace(pair, unregister);
    } else if (found->second != unregister) {
        m_pending.erase(found);  // a register and an unregister cancel each other
    }
}

void CPushService::Announce(const std::string& key, const std::string& valueName, bool unregister) {
    CAnnouncement message;
    message.messageType = CAnnouncement::kRegisterForConfiguration;
    message.elements.push_back({key, valueName, unregister});
    IManagementChannel* management = Management();
    if (management == nullptr || !management->SendUpwards(message)) AddPendingAnnouncement(key, valueName, unregister);
}

void CPushService::DoRegister(std::string key, std::string valueName, IPushService* valueListener,
                              IPushServiceSet* setListener, void* context, int scope) {
    CFrameworkLock lock;
    if (scope != CConfigurationStore::kScopeBase && KindIgnoresComponents()) return;
    m_store.MakeAbsoluteKey(key, scope);
    LowerKeyPath(valueName);
    const CKeyPair pair(key, valueName);
    auto [container, created] = m_subscriptions.try_emplace(pair);
    if (container->second.find(context) == container->second.end()) {
        auto subscriber = std::make_unique<CSubscriber>();
        subscriber->key = key;
        subscriber->valueListener = valueListener;
        subscriber->setListener = setListener;
        container->second.emplace(context, std::move(subscriber));
    }
    if (created && NeedsAnnouncement(key)) Announce(key, valueName, false);
    m_owners[context].insert(pair);
}

void CPushService::Register(std::string key, std::string valueName, IPushService* listener, void* context) {
    DoRegister(std::move(key), std::move(valueName), listener, nullptr, context, CConfigurationStore::kScopeSystem);
}

void CPushService::RegisterSet(std::string key, IPushServiceSet* listener, void* context) {
    DoRegister(std::move(key), std::string(), nullptr, listener, context, CConfigurationStore::kScopeSystem);
}

void CPushService::RegisterInBase(std::string key, std::string valueName, IPushService* listener, void* context) {
    DoRegister(std::move(key), std::move(valueName), listener, nullptr, context, CConfigurationStore::kScopeBase);
}

bool CPushService::HasListener(void* context, const IPushService* valueListener,
                               const IPushServiceSet* setListener) const {
    const auto owned = m_owners.find(context);
    if (owned == m_owners.end()) return false;
    for (const CKeyPair& pair : owned->second) {
        const auto container = m_subscriptions.find(pair);
        if (container == m_subscriptions.end()) continue;
        const auto record = container->second.find(context);
        if (record == container->second.end()) continue;
        if (valueListener && record->second->valueListener == valueListener) return true;
        if (setListener && record->second->setListener == setListener) return true;
    }
    return false;
}

void CPushService::ForgetInBatch(CSubscriber* subscriber, void* context) {
    RemoveFrom(m_batchSetSubscribers, context, subscriber);
    if (m_closing == subscriber) m_closing = nullptr;
    // A listener that no subscription of the context names any more hears
    // nothing at the batch's close.
    if (subscriber->valueListener && !HasListener(context, subscriber->valueListener, nullptr))
        RemoveFrom(m_batchValueListeners, context, subscriber->valueListener);
    if (subscriber->setListener && !HasListener(context, nullptr, subscriber->setListener))
        RemoveFrom(m_batchSetListeners, context, subscriber->setListener);
}

void CPushService::RemoveSubscription(const CKeyPair& pair, void* context, bool removeFromOwner) {
    std::unique_ptr<CSubscriber> removed;
    const auto container = m_subscriptions.find(pair);
    if (container != m_subscriptions.end()) {
        const auto record = container->second.find(context);
        if (record != container->second.end()) {
            removed = std::move(record->second);
            container->second.erase(record);
            if (container->second.empty()) {
                m_subscriptions.erase(container);
                if (NeedsAnnouncement(pair.first)) Announce(pair.first, pair.second, true);
            }
        }
    }
    if (removeFromOwner) {
        const auto owned = m_owners.find(context);
        if (owned != m_owners.end()) {
            owned->second.erase(pair);
            if (owned->second.empty()) m_owners.erase(owned);
        }
    }
    if (!removed) return;
    ForgetInBatch(removed.get(), context);
    // Last, when the record is gone from every map: the listener may
    // register or unregister from here.
    if (removed->setListener) {
        for (auto& [elementKey, element] : removed->elements) {
            element.newImage.reset();
            element.oldImage.reset();
        }
    }
}

void CPushService::DoUnregister(std::string key, std::string valueName, void* context, bool removeFromOwner,
                                int scope) {
    CFrameworkLock lock;
    if (scope != CConfigurationStore::kScopeBase && KindIgnoresComponents()) return;
    m_store.MakeAbsoluteKey(key, scope);
    LowerKeyPath(valueName);
    RemoveSubscription(CKeyPair(key, valueName), context, removeFromOwner);
}

void CPushService::Unregister(std::string key, std::string valueName, void* context) {
    DoUnregister(std::move(key), std::move(valueName), context, true, CConfigurationStore::kScopeSystem);
}

void CPushService::UnregisterInBase(std::string key, std::string valueName, void* context) {
    DoUnregister(std::move(key), std::move(valueName), context, true, CConfigurationStore::kScopeBase);
}

void CPushService::DoUnregisterSet(void* context, bool purge, const std::string& tag, int scope) {
    CFrameworkLock lock;
    if (scope != CConfigurationStore::kScopeBase && KindIgnoresComponents()) return;
    auto owned = m_owners.find(context);
    if (owned == m_owners.end()) return;
    const std::vector<CKeyPair> pairs(owned->second.begin(), owned->second.end());
    for (const CKeyPair& pair : pairs) {
        RemoveSubscription(pair, context, false);
        if (purge) m_cache.AddTaggedValue(tag, pair.first, pair.second);
    }
    // Drop the context's pairs; one registered again from a notice stays.
    owned = m_owners.find(context);
    if (owned == m_owners.end()) return;
    for (const CKeyPair& pair : pairs) {
        const auto container = m_subscriptions.find(pair);
        if (container == m_subscriptions.end() || container->second.count(context) == 0) owned->second.erase(pair);
    }
    if (owned->second.empty()) m_owners.erase(owned);
}

void CPushService::UnregisterSet(void* context, bool purge, const std::string& tag) {
    DoUnregisterSet(context, purge, tag, CConfigurationStore::kScopeSystem);
}

void CPushService::UnregisterSetInBase(void* context, bool purge, const std::string& tag) {
    DoUnregisterSet(context, purge, tag, CConfigurationStore::kScopeBase);
}

// -------------------------------------------------------------------- batches

void CPushService::ClearBatch() {
    m_batchSetSubscribers.clear();
    m_batchSetListeners.clear();
    m_batchValueListeners.clear();
}

void CPushService::SetOn(CConfigurationBindings& image, const std::string& valueName,
                         const CConfigurationValue& value) {
    if (value.GetType() == CConfigurationValue::vtInteger) {
        image.AssignInteger(valueName, value.GetInteger());
    } else if (value.GetType() == CConfigurationValue::vtString) {
        image.AssignString(valueName, value.GetText());
    }
}

void CPushService::OfferToSet(CSubscriber& subscriber, void* context, const std::string& elementKey,
                              const std::string& valueName, bool hasOld, const CConfigurationValue& oldValue,
                              const CConfigurationValue& newValue, bool deleted) {
    AddOnce(m_batchSetSubscribers[context], &subscriber);
    AddOnce(m_batchSetListeners[context], subscriber.setListener);
    auto element = subscriber.elements.find(elementKey);
    if (element == subscriber.elements.end()) {
        const CImageDeleter deleter{subscriber.setListener, context, elementKey};
        ElementImage newImage(subscriber.setListener->CreateElement(context, elementKey), deleter);
        ElementImage oldImage(subscriber.setListener->CreateElement(context, elementKey), deleter);
        if (newImage == nullptr || oldImage == nullptr) {
            newImage.reset();
            oldImage.reset();
            return;
        }
        newImage->BeginAssign();
        oldImage->BeginAssign();
        CElement created;
        created.oldImage = std::move(oldImage);
        created.newImage = std::move(newImage);
        element = subscriber.elements.emplace(elementKey, std::move(created)).first;
    }
    CElement& target = element->second;
    const bool firstChange = target.touched.insert(valueName).second;
    if (hasOld && firstChange) SetOn(*target.oldImage, valueName, oldValue);
    if (!deleted) SetOn(*target.newImage, valueName, newValue);
    target.changed = true;
}

void CPushService::ApplyChange(std::string key, std::string valueName, bool hasOld, const CConfigurationValue& oldValue,
                               const CConfigurationValue& newValue, bool deleted, bool first, bool last) {
    LowerKeyPath(key);
    LowerKeyPath(valueName);
    m_cache.UpdateValue(key, valueName, newValue, deleted);
    if (m_subscriptions.empty()) return;
    if (first) ClearBatch();

    const std::string elementKey = key;
    CKeyPair pair(key, valueName);
    int level = 0;
    do {
        // Subscribers in context order; a listener may end or add
        // subscriptions meanwhile, so the walk finds its place again each time.
        bool started = false;
        void* previous = nullptr;
        for (;;) {
            const auto container = m_subscriptions.find(pair);
            if (container == m_subscriptions.end()) break;
            const auto record = started ? container->second.upper_bound(previous) : container->second.begin();
            if (record == container->second.end()) break;
            started = true;
            previous = record->first;
            void* const context = record->first;
            CSubscriber& subscriber = *record->second;
            if (level < 2 && subscriber.setListener) {
                OfferToSet(subscriber, context, elementKey, valueName, hasOld, oldValue, newValue, deleted);
            } else if (subscriber.valueListener) {
                AddOnce(m_batchValueListeners[context], subscriber.valueListener);
                subscriber.valueListener->OnValueChanged(context, elementKey, valueName, newValue, deleted);
            }
        }
    } while (StepToParentKey(pair, level));

    if (last) CloseBatch();
}

void CPushService::EvaluateElements(CSubscriber* subscriber, void* context) {
    std::string previous;
    bool started = false;
    std::vector<std::string> names;
    std::vector<uint8_t> defaults;
    for (;;) {
        if (m_closing != subscriber) return;  // its subscription ended in a notice
        auto element = started ? subscriber->elements.upper_bound(previous) : subscriber->elements.begin();
        while (element != subscriber->elements.end() && !element->second.changed) ++element;
        if (element == subscriber->elements.end()) return;
        started = true;
        previous = element->first;
        const std::string elementKey = element->first;
        CElement& target = element->second;

        // Values that the batch did not change come from the store; they are
        // the same before and after it.
        target.newImage->GetMissingValues(names, defaults);
        for (const std::string& name : names) {
            CConfigurationValue value;
            if (!m_store.GetValue(elementKey, name, value)) continue;
            SetOn(*target.newImage, name, value);
            if (target.touched.count(LowerCase(name)) == 0) SetOn(*target.oldImage, name, value);
        }

        IPushServiceSet* const listener = subscriber->setListener;
        if (target.newImage->EndAssign(elementKey)) {
            const bool oldComplete = target.oldImage->EndAssign(elementKey);
            if (*target.oldImage != *target.newImage) {
                listener->IPushServiceSetChange(context, elementKey, oldComplete ? target.oldImage.get() : nullptr,
                                                target.newImage.get());
            }
        } else if (target.oldImage->EndAssign(elementKey)) {
            listener->IPushServiceSetDelete(context, elementKey, target.oldImage.get());
        }

        if (m_closing != subscriber) return;
        const auto again = subscriber->elements.find(elementKey);
        if (again == subscriber->elements.end()) continue;
        again->second.changed = false;
        again->second.touched.clear();
        again->second.newImage->BeginAssign();
        again->second.oldImage->BeginAssign();
    }
}

void CPushService::CloseBatch() {
    // Every touched set subscription, in ascending context order, each
    // context's in the order first touched. Entries leave the map as they
    // are taken, so a notice that ends subscriptions finds only the rest.
    while (!m_batchSetSubscribers.empty()) {
        auto first = m_batchSetSubscribers.begin();
        void* const context = first->first;
        if (first->second.empty()) {
            m_batchSetSubscribers.erase(first);
            continue;
        }
        CSubscriber* const subscriber = first->second.front();
        first->second.erase(first->second.begin());
        if (first->second.empty()) m_batchSetSubscribers.erase(first);
        m_closing = subscriber;
        EvaluateElements(subscriber, context);
        m_closing = nullptr;
    }
    while (!m_batchSetListeners.empty()) {
        auto first = m_batchSetListeners.begin();
        void* const context = first->first;
        IPushServiceSet* const listener = first->second.front();
        first->second.erase(first->second.begin());
        if (first->second.empty()) m_batchSetListeners.erase(first);
        listener->OnSetChangesApplied(context);
    }
    while (!m_batchValueListeners.empty()) {
        auto first = m_batchValueListeners.begin();
        void* const context = first->first;
        IPushService* const listener = first->second.front();
        first->second.erase(first->second.begin());
        if (first->second.empty()) m_batchValueListeners.erase(first);
        listener->OnChangesApplied(context);
    }
}

// ------------------------------------------------------ the management side

void CPushService::SendRegistrations(uintptr_t connection) {
    if (m_subscriptions.empty()) return;
    CAnnouncement message;
    message.messageType = CAnnouncement::kRegisterForConfiguration;
    for (const auto& [pair, container] : m_subscriptions) {
        if (NeedsAnnouncement(pair.first)) message.elements.push_back({pair.first, pair.second, false});
    }
    IManagementChannel* management = Management();
    if (!message.elements.empty() && management) management->SendTo(connection, message);
}

bool CPushService::GetFirstRegistration(CKeyPair& pair) {
    m_registrationWalk = !m_subscriptions.empty();
    if (!m_registrationWalk) return false;
    pair = m_registrationCursor = m_subscriptions.begin()->first;
    return true;
}

bool CPushService::GetNextRegistration(CKeyPair& pair) {
    if (!m_registrationWalk) return false;
    const auto next = m_subscriptions.upper_bound(m_registrationCursor);
    if (next == m_subscriptions.end()) {
        m_registrationWalk = false;
        return false;
    }
    pair = m_registrationCursor = next->first;
    return true;
}

bool CPushService::GetFirstPendingAnnouncement(std::string& key, std::string& valueName, bool& unregister) {
    m_pendingWalk = !m_pending.empty();
    if (!m_pendingWalk) return false;
    const auto first = m_pending.begin();
    m_pendingCursor = first->first;
    key = first->first.first;
    valueName = first->first.second;
    unregister = first->second;
    return true;
}

bool CPushService::GetNextPendingAnnouncement(std::string& key, std::string& valueName, bool& unregister) {
    if (!m_pendingWalk) return false;
    const auto next = m_pending.upper_bound(m_pendingCursor);
    if (next == m_pending.end()) {
        m_pendingWalk = false;
        return false;
    }
    m_pendingCursor = next->first;
    key = next->first.first;
    valueName = next->first.second;
    unregister = next->second;
    return true;
}

void CPushService::ClearPendingAnnouncements() {
    m_pending.clear();
    m_pendingWalk = false;
}

void CPushService::RegisterStatus(std::string key, std::string valueName, IPushServiceStatus* listener, void* context) {
    LowerKeyPath(key);
    LowerKeyPath(valueName);
    const CKeyPair pair(key, valueName);
    auto [container, created] = m_statusSubscriptions.try_emplace(pair);
    container->second.try_emplace(context, CStatusSubscriber{key, listener});
    if (created) {
        CAnnouncement message;
        message.messageType = CAnnouncement::kRegisterForStatus;
        const std::string announced = TrimKeyPath(key);
        message.elements.push_back({announced, valueName, false});
        if (IManagementChannel* management = Management()) management->SendDownwards(message);
    }
    m_statusOwners[context].insert(pair);
}

void CPushService::UnregisterStatus(std::string key, std::string valueName, void* context) {
    LowerKeyPath(key);
    LowerKeyPath(valueName);
    const CKeyPair pair(key, valueName);
    const auto container = m_statusSubscriptions.find(pair);
    if (container != m_statusSubscriptions.end()) {
        container->second.erase(context);
        if (container->second.empty()) {
            m_statusSubscriptions.erase(container);
            CAnnouncement message;
            message.messageType = CAnnouncement::kUnregisterForStatus;
            const std::string announced = TrimKeyPath(key);
            message.elements.push_back({announced, valueName, false});
            if (IManagementChannel* management = Management()) management->SendDownwards(message);
        }
    }
    const auto owned = m_statusOwners.find(context);
    if (owned != m_statusOwners.end()) {
        owned->second.erase(pair);
        if (owned->second.empty()) m_statusOwners.erase(owned);
    }
}

void CPushService::DeliverStatus(std::string key, std::string valueName, const CConfigurationValue& value, bool, bool) {
    if (m_statusSubscriptions.empty()) return;
    LowerKeyPath(key);
    LowerKeyPath(valueName);
    const std::string absoluteKey = MakeAbsoluteKeyPath(key, m_store.GetBase(), FrameworkStoreKind());
    CKeyPair pair(key, valueName);
    int level = 0;
    do {
        bool started = false;
        void* previous = nullptr;
        for (;;) {
            const auto container = m_statusSubscriptions.find(pair);
            if (container == m_statusSubscriptions.end()) break;
            const auto record = started ? container->second.upper_bound(previous) : container->second.begin();
            if (record == container->second.end()) break;
            started = true;
            previous = record->first;
            record->second.listener->OnStatusChanged(record->first, absoluteKey, valueName, value, false);
        }
    } while (StepToParentKey(pair, level));
}

void CPushService::SendStatusRegistrations(uintptr_t connection, EConfigurationStoreKind kind,
                                           const std::string& prefix, const std::string&) {
    CAnnouncement message;
    message.messageType = CAnnouncement::kRegisterForStatus;
    for (const auto& [pair, container] : m_statusSubscriptions) {
        const bool all = kind == cskMemory || kind == cskDatabase2;
        const bool byPrefix = (kind == cskRegistry || kind == cskDatabase) && KeyPathStartsWith(pair.first, prefix);
        if (all || byPrefix) message.elements.push_back({pair.first, pair.second, false});
    }
    IManagementChannel* management = Management();
    if (!message.elements.empty() && management) management->SendTo(connection, message);
}

bool CPushService::GetFirstTaggedValue(const std::string& tag, std::string& key, std::string& valueName,
                                       CConfigurationValue& value, bool& deleted) {
    return m_cache.GetFirstTaggedValue(tag, key, valueName, value, deleted);
}

bool CPushService::GetNextTaggedValue(std::string& key, std::string& valueName, CConfigurationValue& value,
                                      bool& deleted) {
    return m_cache.GetNextTaggedValue(key, valueName, value, deleted);
}

void CPushService::RemoveTaggedValues(const std::string& tag) { m_cache.RemoveTaggedValues(tag); }

void CPushService::SetValueOnManagementService(const std::string& key, const std::string& valueName,
                                               const CConfigurationValue& value, IManagementValueResult* callback,
                                               void* context) {
    // The management channel, when one is plugged in, runs the link.
    if (IManagementChannel* management = Management()) {
        management->QueueValueOnManagementService(key, valueName, value, callback, context);
        return;
    }
    m_link.QueueValue(key, valueName, value, callback, context);
}

void CPushService::StopManagementLink() { m_link.Stop(); }

}  // namespace Tav::Ng::Configuration
