#include "framework/connections/Entries.h"

#include "framework/core/sync/Synchronization.h"

using Tav::Ng::Synchronization::CFrameworkLock;

namespace Tav::Ng::Connections {

bool ParseDottedDecimal(const std::string& text, uint32_t& address) {
    uint32_t result = 0;
    size_t i = 0;
    for (int part = 0; part < 4; ++part) {
        if (part > 0) {
            if (i >= text.size() || text[i] != '.') return false;
            ++i;
        }
        size_t digits = 0;
        uint32_t value = 0;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9' && digits < 3) {
            value = value * 10 + static_cast<uint32_t>(text[i] - '0');
            ++i;
            ++digits;
        }
        if (digits == 0 || value > 255) return false;
        result = (result << 8) | value;
    }
    if (i != text.size()) return false;
    address = result;
    return true;
}

}  // namespace Tav::Ng::Connections

namespace Tav::Ng::Connections::Udp {

void Close(uint32_t& id) {
    CFrameworkLock lock;
    CTav::CSystemReferences& references = CTav::CSystemReferences::GetInstance();
    if (IListener* listener = dynamic_cast<IListener*>(references.Find(id))) {
        references.Release(id);
        listener->Shutdown();
    }
    id = 0;
}

bool SendTo(uint32_t id, const std::string& address, uint16_t port, const void* data, uint32_t length, CError& error) {
    CFrameworkLock lock;
    IListener* listener = dynamic_cast<IListener*>(CTav::CSystemReferences::GetInstance().Find(id));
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
        delete request;
    }
    id = 0;
}

}  // namespace Tav::Ng::Dns
