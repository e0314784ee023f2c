#include "framework/connections/dns/SystemDns.h"

#include <arpa/inet.h>
#include <arpa/nameser.h>
#include <netdb.h>
#include <resolv.h>

#include <atomic>
#include <cstring>
#include <memory>

#include "framework/connections/dns/DnsSettings.h"
#include "framework/connections/dns/HostsFile.h"

namespace Tav::Ng::Dns::_Private {

namespace {

class CSystemDnsApi final : public IDnsApi {
public:
    int32_t Query(const std::string& name, uint16_t type, uint32_t options, const std::vector<sockaddr_in>* servers,
                  std::vector<CDnsRecord>& records) override {
        records.clear();
        std::vector<sockaddr_in> configured;
        if (servers == nullptr) {
            const CDnsSettings settings = GetDnsSettings();
            // The hosts file answers before the system's servers do.
            if (AnswerFromHostsFile(settings.hostsFile, name, type, records)) return kDnsStatusSuccess;
            // The settings may name the system's servers in place of
            // resolv.conf.
            if (settings.systemServers) {
                for (const std::string& text : *settings.systemServers) {
                    sockaddr_in address{};
                    if (ParseServerAddress(text, address)) configured.push_back(address);
                }
                servers = &configured;
            }
        }

        std::unique_ptr<struct __res_state> state(new struct __res_state);
        std::memset(state.get(), 0, sizeof *state);
        if (res_ninit(state.get()) != 0) return kDnsErrorNoServers;
        if (servers != nullptr) {
            if (servers->empty()) {
                res_nclose(state.get());
                return kDnsErrorNoServers;
            }
            state->nscount = 0;
            for (const sockaddr_in& server : *servers) {
                if (state->nscount == MAXNS) break;
                state->nsaddr_list[state->nscount++] = server;
            }
        }
        if ((options & kDnsQueryUseTcpOnly) != 0) state->options |= RES_USEVC;

        std::vector<uint8_t> answer(65535, 0);
        const int length =
            res_nquery(state.get(), name.c_str(), ns_c_in, type, answer.data(), static_cast<int>(answer.size()));
        res_nclose(state.get());
        if (length < 0) return StatusOfFailure(answer);

        CDnsMessage message;
        if (!ParseDnsMessage(answer.data(), static_cast<size_t>(length), message, true)) return kDnsErrorBadPacket;
        for (CDnsRecord& record : message.records)
            if (record.section != secQuestion) records.push_back(std::move(record));
        return kDnsStatusSuccess;
    }

    std::string GetStatusText(int32_t status) override {
        switch (status) {
            case kDnsErrorTimeout:
            case kDnsErrorSocketTimeout:
                return std::strerror(ETIMEDOUT);
            case kDnsErrorFormat:
                return "Format error";
            case kDnsErrorServerFailure:
                return "Server failure";
            case kDnsErrorNameError:
                return hstrerror(HOST_NOT_FOUND);
            case kDnsErrorNotImplemented:
                return "Not implemented";
            case kDnsErrorRefused:
                return "Query refused";
            case kDnsInfoNoRecords:
                return hstrerror(NO_DATA);
            case kDnsErrorBadPacket:
                return "Bad packet";
            case kDnsErrorNoServers:
                return "No DNS servers configured";
            default:
                return std::string();
        }
    }

private:
    // The answer records of the hosts file for an address query or a
    // reverse look-up ("d.c.b.a.in-addr.arpa"); false when it has none.
    static bool AnswerFromHostsFile(const std::string& path, const std::string& name, uint16_t type,
                                    std::vector<CDnsRecord>& records) {
        CDnsRecord answer;
        answer.section = secAnswer;
        answer.name = TrimDots(name) + ".";
        answer.type = type;
        answer.recordClass = ns_c_in;
        if (type == kTypeA) {
            std::vector<uint32_t> addresses;
            if (!LookUpHostsAddresses(path, name, addresses)) return false;
            answer.dataLength = 4;
            for (uint32_t address : addresses) {
                answer.address = address;
                records.push_back(answer);
            }
            return true;
        }
        uint32_t address = 0;
        if (type != kTypePtr || !ParseReverseLookupName(name, address) || !LookUpHostsName(path, address, answer.host))
            return false;
        answer.host += ".";
        answer.dataLength = static_cast<uint16_t>(answer.host.size() + 1);
        records.push_back(answer);
        return true;
    }

    // A failed query leaves the reply, when one came, in the buffer: its
    // response code tells what went wrong. Without a reply the servers did
    // not answer in time.
    static int32_t StatusOfFailure(const std::vector<uint8_t>& answer) {
        const bool replied = (answer[2] & 0x80) != 0;
        if (!replied) return kDnsErrorTimeout;
        switch (answer[3] & 0x0F) {
            case ns_r_noerror:
                return kDnsInfoNoRecords;
            case ns_r_formerr:
                return kDnsErrorFormat;
            case ns_r_servfail:
                return kDnsErrorServerFailure;
            case ns_r_nxdomain:
                return kDnsErrorNameError;
            case ns_r_notimpl:
                return kDnsErrorNotImplemented;
            case ns_r_refused:
                return kDnsErrorRefused;
            default:
                return kDnsErrorServerFailure;
        }
    }
};

IDnsApi* LoadSystemDnsApi() { return &GetSystemDnsApi(); }

std::atomic<DnsApiLoader> g_loader{nullptr};

}  // namespace

IDnsApi& GetSystemDnsApi() {
    static CSystemDnsApi api;
    return api;
}

IDnsApi* LoadDnsApi() {
    DnsApiLoader loader = g_loader.load();
    return (loader != nullptr ? loader : &LoadSystemDnsApi)();
}

DnsApiLoader SetDnsApiLoader(DnsApiLoader loader) { return g_loader.exchange(loader); }

}  // namespace Tav::Ng::Dns::_Private
