#pragma once
// The portal layer's senders.
//
// A portal instance sends over one framework TCP link, through a sender of
// the link's kind: CConfigured for a link of a configured connection (sent
// through the configured connections), CNonConfigured for a bare link of the
// TCP engine. A send that fails closes the link.
//
// Locking: the portal layer calls the senders with the framework lock held.
#include <cstdint>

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

}  // namespace Tav::Ng::PortalV2::_Private
