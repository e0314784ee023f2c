// talmo-tool resolve: asks the framework's DNS services for a name and
// prints the answers, one a line. A, MX, PTR and TXT go through the
// framework DNS client; CNAME through the framework's query service, whose
// reports carry the canonical names.
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "Command.h"
#include "framework/connections/dns/Dns.h"
#include "framework/connections/dns/DnsQuery.h"
#include "framework/core/threads/ThreadPool.h"
#include "platform/sync/Sync.h"

namespace {

using Strings = std::vector<std::string>;

// Waits for the one report of a request.
class Waiter final : public Tav::Ng::Dns::IDns, public Tav::Ng::DnsOld::IDnsQuery {
public:
    void OnDnsResult(uint32_t, void*, const Strings& answers) override { Done(true, answers, ""); }
    void OnDnsError(uint32_t, void*, const std::string& text, int) override { Done(false, {}, text); }
    void OnDnsQueryResult(void*, const Strings&, const Strings& aliases, const Strings&) override {
        if (aliases.empty())
            Done(false, {}, "the name has no canonical name");
        else
            Done(true, aliases, "");
    }
    void OnDnsQueryFailed(void*, const std::string& text, uint32_t) override { Done(false, {}, text); }

    bool Wait(uint32_t timeoutMs) { return m_done.Wait(timeoutMs); }

    bool ok = false;
    Strings answers;
    std::string error;

private:
    void Done(bool resolved, const Strings& result, const std::string& text) {
        ok = resolved;
        answers = result;
        error = text;
        m_done.Set();
    }
    platform::Event m_done{platform::Event::Reset::Manual};
};

int Usage() {
    std::fprintf(stderr, "usage: talmo-tool resolve NAME [--type A|MX|PTR|TXT|CNAME] [--server IP[:PORT]]\n");
    return 2;
}

int Resolve(const std::vector<std::string>& args);

int Run(const std::vector<std::string>& args) {
    // The pool's workers (failure reports, web requests) end before the
    // program does.
    Tav::Ng::CThreadPool::GetInstance().Start();
    const int result = Resolve(args);
    Tav::Ng::CThreadPool::GetInstance().Shutdown();
    return result;
}

int Resolve(const std::vector<std::string>& args) {
    std::string name, type = "A", server;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--type" && i + 1 < args.size()) {
            type = args[++i];
        } else if (args[i] == "--server" && i + 1 < args.size()) {
            server = args[++i];
        } else if (!args[i].empty() && args[i][0] != '-' && name.empty()) {
            name = args[i];
        } else {
            return Usage();
        }
    }
    if (name.empty()) return Usage();

    Waiter waiter;
    // Long enough for every server of the list to time out in turn.
    const uint32_t patience = 60000;
    if (type == "CNAME") {
        Tav::Ng::DnsOld::CDnsQuery service;
        if (!service.Start(&Tav::Ng::Dns::GetFrameworkLockObject())) {
            std::fprintf(stderr, "talmo-tool: resolve: the query service could not start\n");
            return 1;
        }
        const bool queued = server.empty() ? service.Query(name, 0, &waiter, nullptr)
                                           : service.QueryServer(name, server, 0, &waiter, nullptr);
        const bool reported = queued && waiter.Wait(patience);
        service.Stop();
        if (!reported) {
            std::fprintf(stderr, "talmo-tool: resolve: no answer\n");
            return 1;
        }
    } else {
        Tav::Ng::Dns::EQueryType queryType;
        if (type == "A")
            queryType = Tav::Ng::Dns::qtAddress;
        else if (type == "MX")
            queryType = Tav::Ng::Dns::qtMailExchange;
        else if (type == "PTR")
            queryType = Tav::Ng::Dns::qtReverse;
        else if (type == "TXT")
            queryType = Tav::Ng::Dns::qtText;
        else
            return Usage();
        uint32_t request = 0;
        if (server.empty())
            Tav::Ng::Dns::Query(false, queryType, name, &waiter, nullptr, request);
        else
            Tav::Ng::Dns::QueryServer(false, queryType, name, server, &waiter, nullptr, request);
        if (!waiter.Wait(patience)) {
            Tav::Ng::Dns::Release(request);
            std::fprintf(stderr, "talmo-tool: resolve: no answer\n");
            return 1;
        }
    }
    if (!waiter.ok) {
        std::fprintf(stderr, "talmo-tool: resolve: %s\n", talmo_tool::Shown(waiter.error).c_str());
        return 1;
    }
    // Answers are the server's bytes: a TXT record may hold anything.
    for (const std::string& answer : waiter.answers) std::printf("%s\n", talmo_tool::Shown(answer).c_str());
    return 0;
}

talmo_tool::Registrar registrar{
    "resolve", "resolve NAME [--type A|MX|PTR|TXT|CNAME] [--server IP[:PORT]] through the framework", &Run};

}  // namespace
