#pragma once
// Settings and hooks of name resolution: where the service's own DNS server
// and name-resolution page are, the public resolver, the DNS port, and the
// places where the system's DNS servers and the plain socket resolver plug
// in.
#include <netinet/in.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Tav::Ng::Dns {

// Resolves a host name to one IPv4 socket address (the port in network
// order) the way the UDP layer's plain resolver does; false when it cannot.
using PlainResolver = bool (*)(const std::string& hostName, uint16_t port, sockaddr_in& address);

struct CDnsSettings {
    // The service's domain name, a constant of the build.
    std::string productDomain = "talmo.example";
    // Host label of the service's own DNS server, in front of the domain.
    std::string dnsServerLabel = "dns";
    // Host label of the service's name-resolution web page, in front of the
    // domain.
    std::string webHostLabel = "www";
    // The name-resolution page itself ("http://host:port/dnsserver.aspx");
    // empty: "https://" + web host label + "." + domain + "/dnsserver.aspx".
    std::string webPage;
    // The public DNS resolver tried after the system's servers.
    std::string publicResolver = "8.8.8.8";
    // Port of DNS servers whose address text names none.
    uint16_t dnsPort = 53;
    // The system's DNS servers ("a.b.c.d" or "a.b.c.d:port"); none given:
    // those of /etc/resolv.conf.
    std::optional<std::vector<std::string>> systemServers;
    // The hosts file the system's DNS API answers from before it asks the
    // system's servers.
    std::string hostsFile = "/etc/hosts";
    // The last fall-back of the resolver service; null: getaddrinfo.
    PlainResolver plainResolver = nullptr;
};

// A copy of the process-wide settings.
CDnsSettings GetDnsSettings();
// Replaces the process-wide settings.
void SetDnsSettings(const CDnsSettings& settings);

// The service's domain name.
std::string GetProductDomain();

// The name-resolution page of the settings: the page given, or the https page
// on the web host of `domain` (the product domain when empty).
std::string GetWebDnsPage(const std::string& domain = std::string());

// The system's DNS servers: the settings' list when one is given, else the
// name servers of /etc/resolv.conf in their order.
std::vector<std::string> GetSystemDnsServers();

// Reads "a.b.c.d" or "a.b.c.d:port" (the settings' DNS port when none is
// given); false for any other text.
bool ParseServerAddress(const std::string& text, sockaddr_in& address);

// The plain socket resolver: the first IPv4 address of getaddrinfo for the
// name and the decimal port, or the settings' replacement.
bool ResolvePlainAddress(const std::string& hostName, uint16_t port, sockaddr_in& address);

}  // namespace Tav::Ng::Dns
