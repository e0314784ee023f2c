#include "framework/connections/dns/HostsFile.h"

#include <arpa/inet.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "framework/connections/dns/DnsMessage.h"
#include "platform/text/Case.h"

namespace Tav::Ng::Dns::_Private {

namespace {

// Calls `visit(address, names)` for every IPv4 line in order until it returns
// true; false when the file cannot be read or no visit returned true.
template <class Visit>
bool ForEachLine(const std::string& path, Visit visit) {
    std::ifstream file(path);
    if (!file) return false;
    std::string line;
    std::vector<std::string> names;
    while (std::getline(file, line)) {
        if (const size_t hash = line.find('#'); hash != std::string::npos) line.resize(hash);
        std::istringstream fields(line);
        std::string addressText;
        if (!(fields >> addressText)) continue;
        in_addr address{};
        if (inet_pton(AF_INET, addressText.c_str(), &address) != 1) continue;  // IPv6 or not an address
        names.clear();
        for (std::string name; fields >> name;) names.push_back(name);
        if (!names.empty() && visit(address.s_addr, names)) return true;
    }
    return false;
}

}  // namespace

bool LookUpHostsAddresses(const std::string& path, const std::string& name, std::vector<uint32_t>& addresses) {
    addresses.clear();
    const std::string wanted = TrimDots(name);
    if (wanted.empty()) return false;
    ForEachLine(path, [&](uint32_t address, const std::vector<std::string>& names) {
        const bool named = std::any_of(names.begin(), names.end(), [&](const std::string& entry) {
            return platform::text::EqualsNoCase(TrimDots(entry), wanted);
        });
        if (named && std::find(addresses.begin(), addresses.end(), address) == addresses.end())
            addresses.push_back(address);
        return false;
    });
    return !addresses.empty();
}

bool LookUpHostsName(const std::string& path, uint32_t address, std::string& name) {
    return ForEachLine(path, [&](uint32_t lineAddress, const std::vector<std::string>& names) {
        if (lineAddress != address) return false;
        name = names.front();
        return true;
    });
}

}  // namespace Tav::Ng::Dns::_Private
