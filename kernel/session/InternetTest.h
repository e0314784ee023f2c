#pragma once
// CInternetTest: whether this computer reaches the internet at all, asked
// before the kernel connects by resolving the public time-server pool name
// with the framework's older DNS query service. The answer goes to an
// IInternetTest listener: an address means OK, any failure (time-outs
// included) means not OK.
#include <cstdint>
#include <string>
#include <vector>

#include "framework/connections/dns/DnsQuery.h"

class IInternetTest {
public:
    virtual void OnInternetOk(void* request, uint32_t context) = 0;
    virtual void OnInternetNotOk(void* request, uint32_t context) = 0;

protected:
    ~IInternetTest() = default;
};

class CInternetTest final : public Tav::Ng::DnsOld::IDnsQuery {
public:
    static constexpr const char* kTestName = "pool.ntp.org";
    static constexpr uint32_t kQueryOptions = 352;

    static CInternetTest& GetInstance();
    // A test on `service` (the program uses GetInstance on the framework's).
    explicit CInternetTest(Tav::Ng::DnsOld::CDnsQuery* service);
    ~CInternetTest();
    CInternetTest(const CInternetTest&) = delete;
    CInternetTest& operator=(const CInternetTest&) = delete;

    // Queues the lookup; `request` receives the handle. False (and no
    // listener call) when the service does not take it.
    bool Start(IInternetTest* listener, uint32_t context, void*& request);
    // Drops every pending lookup of this test and the request; no listener
    // call follows.
    void Cancel(void* request);

    void OnDnsQueryFailed(void* tag, const std::string& text, uint32_t code) override;
    void OnDnsQueryResult(void* tag, const std::vector<std::string>& addresses, const std::vector<std::string>& aliases,
                          const std::vector<std::string>& texts) override;

private:
    struct TRequest {
        uint32_t m_uiContext = 0;
        IInternetTest* m_pListener = nullptr;
    };
    Tav::Ng::DnsOld::CDnsQuery* m_pService;
};
