/*
 * Turns callers' ids and address texts into calls on registered objects. The functions that take
 * an id hold the framework lock from the lookup until they return. The dynamic_cast keeps an id of
 * another kind of object from being shut down, sent through or deleted.
 */
#include "framework/connections/Entries.h"

#include <arpa/inet.h>

#include "framework/core/sync/Synchronization.h"
#include "platform/net/Net.h"

using Tav::Ng::Synchronization::CFrameworkLock;

namespace Tav::Ng::Connections {

bool ParseDottedDecimal(const std::string& text, uint32_t& address) {
    uint32_t network = 0;
    if (!platform::net::ParseDottedAddress(text, network)) return false;
    address = ntohl(network);
    return true;
}

}  // namespace Tav::Ng::Connections

namespace Tav::Ng::Connections::Udp {

void Close(uint32_t& id) {
    CFrameworkLock lock;
    CTav::CSystemReferences& references = CTav::CSystemReferences::GetInstance();
    if (IListener* listener = dynamic_cast<IListener*>(references.Find(id))) {
        // The listener is still used after this call, so dropping the reference must not destroy
        // it.
        references.Release(id);
        listener->Shutdown();
    }
    id = 0;
}

bool SendTo(uint32_t id, const std::string& address, uint16_t port, const void* data, uint32_t length, CError& error) {
    CFrameworkLock lock;
    IListener* listener = dynamic_cast<IListener*>(CTav::CSystemReferences::GetInstance().Find(id));
    // An unknown id returns with `error` untouched, unlike a bad address.
    if (listener == nullptr) return false;
    uint32_t destination = 0;
    if (!ParseDottedDecimal(address, destination)) {
        error.code = -1;
        error.text = "Could not convert [" + address + "] to a valid ip-address";
        return false;
    }
    return listener->SendTo(destination, port, data, length, error);
}

}  // namespace Tav::Ng::Connections::Udp

namespace Tav::Ng::Dns {

void Release(uint32_t& id) {
    CFrameworkLock lock;
    CTav::CSystemReferences& references = CTav::CSystemReferences::GetInstance();
    if (IDnsRequest* request = dynamic_cast<IDnsRequest*>(references.Find(id))) {
        references.Release(id);
        // Pointers to the request end here.
        delete request;
    }
    id = 0;
}

}  // namespace Tav::Ng::Dns
