#pragma once
// A one-shot lookup with every means the client has, one after the other:
// the framework DNS client over UDP with the system's servers, the same with
// the public resolver, both again over TCP, and last the service's
// name-resolution web page. It reports once to its user and then deletes
// itself.
#include <cstdint>
#include <string>
#include <vector>

#include "framework/connections/dns/Dns.h"
#include "framework/connections/dns/WebRequest.h"

namespace Dns {

namespace _Private {
class CDnsWrapper;
}

class IDnsWrapper {
public:
    // Dotted IPv4 addresses for type 0, host names for types 1 and 2, texts
    // for type 3.
    virtual void OnResolved(_Private::CDnsWrapper* wrapper, void* context, const std::vector<std::string>& answers) = 0;
    virtual void OnFailed(_Private::CDnsWrapper* wrapper, void* context, const std::string& text) = 0;

protected:
    ~IDnsWrapper() = default;
};

namespace _Private {

class CDnsWrapper final : public Tav::Ng::Dns::IDns, public Tav::IWebRequestText {
public:
    enum EState { stSystemUdp = 0, stPublicUdp = 1, stSystemTcp = 2, stPublicTcp = 3, stWeb = 4 };

    CDnsWrapper(const std::string& name, Tav::Ng::Dns::EQueryType queryType, IDnsWrapper* user, void* context);

    void Start();
    // Ends the running attempt; no report follows. Deletes the wrapper.
    void Cancel();
    EState GetState() const { return m_state; }

    // The web page's address for this wrapper's name.
    std::string BuildWebUrl() const;

    void OnDnsResult(uint32_t request, void* context, const std::vector<std::string>& answers) override;
    void OnDnsError(uint32_t request, void* context, const std::string& text, int code) override;
    void OnTextLine(void* context, uintptr_t request, const std::string& line) override;
    void OnTextComplete(void* context, uintptr_t request) override;
    void OnError(void* context, uintptr_t request, const std::string& text) override;

private:
    ~CDnsWrapper() = default;
    void ReportResolved(const std::vector<std::string>& answers);
    void ReportFailed(const std::string& text);

    IDnsWrapper* m_user;
    uintptr_t m_request = 0;
    Tav::Ng::Dns::EQueryType m_queryType;
    std::string m_name;
    void* m_context;
    EState m_state = stSystemUdp;
    std::vector<std::string> m_answers;
};

}  // namespace _Private

// Creates the wrapper, stores it in `wrapper` and starts it. The pointer
// stays valid until the wrapper's report or CancelDnsWrapper.
void CreateDnsWrapper(const std::string& name, Tav::Ng::Dns::EQueryType queryType, IDnsWrapper* user, void* context,
                      _Private::CDnsWrapper*& wrapper);
// Cancels the running attempt and releases the wrapper; no report follows.
void CancelDnsWrapper(_Private::CDnsWrapper* wrapper);

}  // namespace Dns
