#pragma once
// The portal layer's senders and its list of portals.
//
// A portal instance sends over one framework TCP link, through a sender of
// the link's kind: CConfigured for a link of a configured connection (sent
// through the configured connections), CNonConfigured for a bare link of the
// TCP engine. A send that fails closes the link.
//
// The portal list holds every portal; the framework's shut-down stops them
// all (StopAll) and later deletes them (DeleteAll).
//
// Locking: the portal layer calls the senders and the list with the
// framework lock held.
#include <cstdint>
#include <list>
#include <memory>
#include <vector>

#include "framework/core/sync/Synchronization.h"

namespace Tav::Ng::Connections {
class CAsyncTcp64;
class CConfigurationConnection;
}  // namespace Tav::Ng::Connections

namespace Tav::Ng::PortalV2::_Private {

namespace Connection {

class CBase {
public:
    explicit CBase(uint32_t link) : m_link(link) {}
    virtual ~CBase() { m_link = 0; }
    CBase(const CBase&) = delete;
    CBase& operator=(const CBase&) = delete;

    // Sends one message; false when it failed (the link is then closed).
    virtual bool Send(const void* data, uint32_t length) = 0;
    uint32_t Link() const { return m_link; }

protected:
    uint32_t m_link;
};

// A link of a configured connection. Null services: the framework's.
class CConfigured final : public CBase {
public:
    explicit CConfigured(uint32_t link, Connections::CConfigurationConnection* connections = nullptr,
                         Connections::CAsyncTcp64* engine = nullptr);
    bool Send(const void* data, uint32_t length) override;

private:
    Connections::CConfigurationConnection* m_connections;
    Connections::CAsyncTcp64* m_engine;
};

// A bare link of the TCP engine. Null engine: the framework's.
class CNonConfigured final : public CBase {
public:
    explicit CNonConfigured(uint32_t link, Connections::CAsyncTcp64* engine = nullptr);
    bool Send(const void* data, uint32_t length) override;

private:
    Connections::CAsyncTcp64* m_engine;
};

}  // namespace Connection

// One instance of a portal: it has its own shut-down step.
class IPortalInstance {
public:
    virtual ~IPortalInstance() = default;
    virtual void Shutdown() = 0;
};

// A portal: its instances and its active mark.
class CPortal {
public:
    virtual ~CPortal() = default;
    void SetActive(bool active) { m_active = active; }
    bool IsActive() const { return m_active; }
    void AddInstance(std::unique_ptr<IPortalInstance> instance) { m_instances.push_back(std::move(instance)); }
    // When active: clears the mark and shuts every instance down.
    void Shutdown();

private:
    bool m_active = false;
    std::vector<std::unique_ptr<IPortalInstance>> m_instances;
};

class CPortalList {
public:
    // The process's list, built on first use.
    static CPortalList& GetInstance();

    void Add(std::unique_ptr<CPortal> portal) REQUIRES(TAV_FRAMEWORK_MUTEX);
    size_t Count() const REQUIRES(TAV_FRAMEWORK_MUTEX) { return m_portals.size(); }
    // Runs every portal's shut-down step, in list order.
    void StopAll() REQUIRES(TAV_FRAMEWORK_MUTEX);
    // Deletes every portal, first to last.
    void DeleteAll() REQUIRES(TAV_FRAMEWORK_MUTEX);

private:
    std::list<std::unique_ptr<CPortal>> m_portals GUARDED_BY(TAV_FRAMEWORK_MUTEX);
};

}  // namespace Tav::Ng::PortalV2::_Private
