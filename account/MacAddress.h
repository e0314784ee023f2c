#pragma once
// The computer's hardware address as the service receives it (with the
// logon, the call set-up, the version check and error reports): looked up
// once by the adapter rule (platform::net::ReadMacAddress) and served from
// a cache until Reset, which the session kernel calls when a new connection
// begins. A failed look-up is not kept: the next call tries again.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/sync/Sync.h"

namespace account {

class CMacAddress final {
public:
    static CMacAddress& GetInstance();

    // `sysfs`: the folder of the interfaces (/sys/class/net).
    explicit CMacAddress(std::string sysfs = "/sys/class/net");

    // Copies the address (at most `length` bytes, at most 6); false, with the
    // buffer zero-filled, when no adapter qualifies.
    bool Get(uint8_t* buffer, size_t length);
    // "001A2B3C4D5E", or with a separator "00-1A-2B-3C-4D-5E"; empty when
    // there is no address.
    std::string GetString(char separator = 0);
    void Reset();

private:
    platform::Mutex m_mutex;
    const std::string m_sysfs;
    bool m_cached GUARDED_BY(m_mutex) = false;
    std::array<uint8_t, 6> m_address GUARDED_BY(m_mutex){};
};

}  // namespace account
