// The framework DNS client: one request object per query, registered under
// an id, driving one transport and reporting once to its user.
#include <openssl/rand.h>

#include <asio/post.hpp>
#include <memory>
#include <random>
#include <set>

#include "framework/connections/Entries.h"
#include "framework/connections/dns/Dns.h"
#include "framework/connections/dns/DnsIo.h"
#include "framework/connections/dns/DnsMessage.h"
#include "framework/connections/dns/DnsSettings.h"
#include "framework/connections/dns/DnsTimers.h"
#include "framework/connections/dns/DnsTransports.h"
#include "framework/core/startup/SystemReferences.h"
#include "framework/core/sync/Synchronization.h"
#include "framework/core/threads/ThreadPool.h"

namespace Tav::Ng::Dns {

namespace _Private {

using Synchronization::CFrameworkLock;

class CDnsRequest;

// A query id that an off-path sender cannot guess.
uint16_t RandomQueryId() {
    uint16_t id = 0;
    if (RAND_bytes(reinterpret_cast<unsigned char*>(&id), sizeof id) != 1) {
        static std::random_device device;
        id = static_cast<uint16_t>(device());
    }
    return id;
}

class CDnsRequest final : public IDnsRequest, public IDnsTransport, public ITimerClient {
public:
    CDnsRequest(std::vector<std::string> servers, IDns* callback, void* context, bool useTcp, EQueryType type,
                const std::string& name)
        : m_servers(std::move(servers)),
          m_callback(callback),
          m_context(context),
          m_useTcp(useTcp || type == qtText),
          m_type(type),
          m_name(name) {
        m_requestId = CTav::CSystemReferences::GetInstance().Add(this);
        s_live.insert(m_requestId);
        m_queryId = RandomQueryId();
    }

    ~CDnsRequest() override {
        Unregister();
        GetTimerService().KillTimer(this);
        if (m_udp) m_udp->Close();
        if (m_tcp) m_tcp->Detach();
    }

    uint32_t GetId() const { return m_requestId; }

    void Start() {
        if (m_name == "localhost" && m_type == qtAddress) {
            GetTimerService().SetTimer(this, this, 10, false);
            return;
        }
        uint16_t questionType = kTypeA;
        switch (m_type) {
            case qtAddress:
                questionType = kTypeA;
                break;
            case qtMailExchange:
                questionType = kTypeMx;
                break;
            case qtReverse: {
                // The reply's question must match the name actually asked.
                const std::string reverse = ReverseLookupName(m_name);
                if (reverse.empty()) {
                    FailLater(m_requestId, "Not an IPv4 address: a reverse lookup needs one");
                    return;
                }
                m_name = reverse;
                questionType = kTypePtr;
                break;
            }
            case qtText:
                questionType = kTypeTxt;
                break;
        }
        if (!m_query.EncodeQuestion(m_queryId, m_name, questionType)) {
            FailLater(m_requestId, "The name could not be encoded");
            return;
        }
        if (m_useTcp)
            m_tcp = CDnsTcpTransport::Create(m_servers, m_query.GetData(), m_query.GetLength(), this);
        else
            m_udp = CDnsUdpTransport::Create(m_servers, m_query.GetData(), m_query.GetLength(), this);
    }

    void OnAnswer(const uint8_t* data, size_t length) override {
        CDnsDecoder decoder;
        const bool decoded = decoder.Decode(data, length);
        // A reply belongs to this request when it carries its id and its
        // question (dots at either end do not count). The UDP transport
        // has passed over datagrams that do not; over TCP the server asked
        // answered something else.
        if (!decoder.IsWellFormed()) {
            ReportError("Result could not be decoded");
        } else if (decoder.GetQuestionName() != TrimDots(m_name) || decoder.GetId() != m_queryId) {
            ReportError(m_useTcp ? "The queries do not match"
                                 : "Udp answer received that is not an answer to our question");
        } else if (decoded) {
            ReportResult(decoder.GetAnswers());
        } else {
            ReportError(NoAnswerText(decoder.GetResponseCode()));
        }
    }

    // What a well-formed reply without answers says (RFC 1035, 4.1.1).
    static std::string NoAnswerText(int responseCode) {
        switch (responseCode) {
            case 0:
                return "The server's reply holds no answer";
            case 1:
                return "The server could not read the query";
            case 2:
                return "The server failed to answer";
            case 3:
                return "The name does not exist";
            case 4:
                return "The server does not support the query";
            case 5:
                return "The server refused the query";
            default:
                return "The server answered with error " + std::to_string(responseCode);
        }
    }

    void OnError(const std::string& text) override { ReportError(text); }

    void OnTimer(void*) override { ReportResult({"127.0.0.1"}); }

    static void FailLater(uint32_t requestId, const std::string& text) {
        auto* job = new FailJob{requestId, text};
        if (!CThreadPool::GetInstance().StartThread(&CDnsRequest::FailThread, job, "DnsFailThread")) {
            // No pool thread: the I/O thread reports instead.
            asio::post(GetIoContext(), [job] { FailThread(job); });
        }
    }

private:
    struct FailJob {
        uint32_t requestId;
        std::string text;
    };

    static void FailThread(void* context) {
        std::unique_ptr<FailJob> job(static_cast<FailJob*>(context));
        CFrameworkLock lock;
        // The request may have been released meanwhile.
        if (!IsLive(job->requestId)) return;
        auto* request = dynamic_cast<CDnsRequest*>(CTav::CSystemReferences::GetInstance().Find(job->requestId));
        if (request != nullptr) request->ReportError(job->text);
    }

    // Leaves the table, makes the one callback and ends the request.
    void ReportResult(const std::vector<std::string>& answers) {
        const uint32_t id = m_requestId;
        Unregister();
        if (m_callback != nullptr) m_callback->OnDnsResult(id, m_context, answers);
        delete this;
    }

    void ReportError(const std::string& text) {
        const uint32_t id = m_requestId;
        Unregister();
        if (m_callback != nullptr) m_callback->OnDnsError(id, m_context, text, -1);
        delete this;
    }

public:
    // The ids of the requests that exist, under the framework lock (the
    // reference table also holds other modules' objects).
    static inline std::set<uint32_t> s_live;
    static bool IsLive(uint32_t id) { return s_live.count(id) != 0; }

private:
    // Drops the reference unless Dns::Release has dropped it already.
    void Unregister() {
        if (m_requestId == 0) return;
        s_live.erase(m_requestId);
        CTav::CSystemReferences& references = CTav::CSystemReferences::GetInstance();
        if (references.Find(m_requestId) == this) references.Release(m_requestId);
        m_requestId = 0;
    }

private:
    std::vector<std::string> m_servers;
    IDns* m_callback;
    void* m_context;
    uint32_t m_requestId = 0;
    uint16_t m_queryId = 0;
    bool m_useTcp;
    EQueryType m_type;
    std::string m_name;
    CDnsPacket m_query;
    std::shared_ptr<CDnsUdpTransport> m_udp;
    std::shared_ptr<CDnsTcpTransport> m_tcp;
};

}  // namespace _Private

using _Private::CDnsRequest;
using Synchronization::CFrameworkLock;

namespace {

void StartRequest(std::vector<std::string> servers, bool useTcp, EQueryType type, const std::string& name,
                  IDns* callback, void* context, uint32_t& request) {
    CFrameworkLock lock;
    auto* created = new CDnsRequest(std::move(servers), callback, context, useTcp, type, name);
    request = created->GetId();
    created->Start();
}

}  // namespace

void Query(bool useTcp, EQueryType type, const std::string& name, IDns* callback, void* context, uint32_t& request) {
    StartRequest(GetSystemDnsServers(), useTcp, type, name, callback, context, request);
}

void QueryServer(bool useTcp, EQueryType type, const std::string& name, const std::string& server, IDns* callback,
                 void* context, uint32_t& request) {
    StartRequest({server}, useTcp, type, name, callback, context, request);
}

size_t GetRequestCount() {
    CFrameworkLock lock;
    return CDnsRequest::s_live.size();
}

}  // namespace Tav::Ng::Dns
