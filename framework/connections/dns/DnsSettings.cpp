#include "framework/connections/dns/DnsSettings.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <resolv.h>
#include <sys/socket.h>

#include <cstring>
#include <mutex>

namespace Tav::Ng::Dns {

namespace {

std::mutex& SettingsLock() {
    static std::mutex lock;
    return lock;
}

CDnsSettings& Settings() {
    static CDnsSettings settings;
    return settings;
}

}  // namespace

CDnsSettings GetDnsSettings() {
    std::lock_guard<std::mutex> guard(SettingsLock());
    return Settings();
}

void SetDnsSettings(const CDnsSettings& settings) {
    std::lock_guard<std::mutex> guard(SettingsLock());
    Settings() = settings;
}

std::string GetProductDomain() {
    std::lock_guard<std::mutex> guard(SettingsLock());
    return Settings().productDomain;
}

std::string GetWebDnsPage(const std::string& domain) {
    std::lock_guard<std::mutex> guard(SettingsLock());
    const CDnsSettings& settings = Settings();
    if (!settings.webPage.empty()) return settings.webPage;
    const std::string& base = domain.empty() ? settings.productDomain : domain;
    return "https://" + settings.webHostLabel + "." + base + "/dnsserver.aspx";
}

std::vector<std::string> GetSystemDnsServers() {
    {
        std::lock_guard<std::mutex> guard(SettingsLock());
        if (Settings().systemServers) return *Settings().systemServers;
    }
    std::vector<std::string> servers;
    struct __res_state state;
    std::memset(&state, 0, sizeof state);
    if (res_ninit(&state) != 0) return servers;
    for (int i = 0; i < state.nscount && i < MAXNS; ++i) {
        const sockaddr_in& server = state.nsaddr_list[i];
        if (server.sin_family != AF_INET) continue;
        char text[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, &server.sin_addr, text, sizeof text);
        std::string entry = text;
        if (ntohs(server.sin_port) != 53) entry += ":" + std::to_string(ntohs(server.sin_port));
        servers.push_back(entry);
    }
    res_nclose(&state);
    return servers;
}

bool ParseServerAddress(const std::string& text, sockaddr_in& address) {
    std::string host = text;
    uint16_t port = 0;
    const size_t colon = text.find(':');
    if (colon != std::string::npos) {
        host = text.substr(0, colon);
        const std::string portText = text.substr(colon + 1);
        if (portText.empty() || portText.size() > 5 || portText.find_first_not_of("0123456789") != std::string::npos)
            return false;
        const unsigned long value = std::stoul(portText);
        if (value == 0 || value > 65535) return false;
        port = static_cast<uint16_t>(value);
    } else {
        std::lock_guard<std::mutex> guard(SettingsLock());
        port = Settings().dnsPort;
    }
    std::memset(&address, 0, sizeof address);
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    return inet_pton(AF_INET, host.c_str(), &address.sin_addr) == 1;
}

bool ResolvePlainAddress(const std::string& hostName, uint16_t port, sockaddr_in& address) {
    PlainResolver replacement = nullptr;
    {
        std::lock_guard<std::mutex> guard(SettingsLock());
        replacement = Settings().plainResolver;
    }
    if (replacement != nullptr) return replacement(hostName, port, address);

    addrinfo hints{};
    hints.ai_family = AF_INET;
    addrinfo* result = nullptr;
    const std::string service = std::to_string(port);
    if (getaddrinfo(hostName.c_str(), service.c_str(), &hints, &result) != 0 || result == nullptr) return false;
    bool found = false;
    for (addrinfo* entry = result; entry != nullptr; entry = entry->ai_next) {
        if (entry->ai_family != AF_INET || entry->ai_addrlen < sizeof(sockaddr_in)) continue;
        std::memcpy(&address, entry->ai_addr, sizeof address);
        address.sin_family = AF_INET;
        found = true;
        break;
    }
    freeaddrinfo(result);
    return found;
}

}  // namespace Tav::Ng::Dns
