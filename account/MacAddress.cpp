#include "account/MacAddress.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/net/Interfaces.h"
#include "platform/text/Format.h"

namespace account {

CMacAddress& CMacAddress::GetInstance() {
    static CMacAddress instance;
    return instance;
}

CMacAddress::CMacAddress(std::string sysfs) : m_sysfs(std::move(sysfs)) {}

bool CMacAddress::Get(uint8_t* buffer, size_t length) {
    platform::MutexLock lock(m_mutex);
    if (buffer != nullptr) std::memset(buffer, 0, length);
    if (!m_cached) m_cached = platform::net::ReadMacAddress(m_address, m_sysfs);
    if (!m_cached) return false;
    if (buffer != nullptr) std::copy_n(m_address.begin(), std::min(length, m_address.size()), buffer);
    return true;
}

std::string CMacAddress::GetString(char separator) {
    uint8_t a[6];
    if (!Get(a, sizeof a)) return {};
    if (separator == 0) return platform::text::Format("%02X%02X%02X%02X%02X%02X", a[0], a[1], a[2], a[3], a[4], a[5]);
    const char s = separator;
    return platform::text::Format("%02X%c%02X%c%02X%c%02X%c%02X%c%02X", a[0], s, a[1], s, a[2], s, a[3], s, a[4], s,
                                  a[5]);
}

void CMacAddress::Reset() {
    platform::MutexLock lock(m_mutex);
    m_cached = false;
}

}  // namespace account
