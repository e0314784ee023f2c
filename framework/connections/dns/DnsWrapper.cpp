#include "framework/connections/dns/DnsWrapper.h"

#include <cassert>

#include "framework/connections/dns/DnsSettings.h"
#include "framework/core/sync/Synchronization.h"

namespace Dns {

namespace Ng = Tav::Ng::Dns;
using Tav::Ng::Synchronization::CFrameworkLock;

namespace _Private {

CDnsWrapper::CDnsWrapper(const std::string& name, Ng::EQueryType queryType, IDnsWrapper* user, void* context)
    : m_user(user), m_queryType(queryType), m_name(name), m_context(context) {}

void CDnsWrapper::Start() {
    uint32_t request = 0;
    if (m_queryType == Ng::qtText) {
        m_state = stSystemTcp;
        Ng::Query(true, m_queryType, m_name, this, m_context, request);
    } else {
        m_state = stSystemUdp;
        Ng::Query(false, m_queryType, m_name, this, m_context, request);
    }
    m_request = request;
}

void CDnsWrapper::Cancel() {
    if (m_state == stWeb) {
        if (m_request != 0) Ng::GetWebTextRequester().Cancel(m_request);
    } else {
        uint32_t request = static_cast<uint32_t>(m_request);
        if (request != 0) Ng::Release(request);
    }
    m_request = 0;
    delete this;
}

std::string CDnsWrapper::BuildWebUrl() const { return Ng::BuildWebDnsRequest(Ng::GetWebDnsPage(), m_name); }

void CDnsWrapper::ReportResolved(const std::vector<std::string>& answers) {
    m_request = 0;
    m_user->OnResolved(this, m_context, answers);
    delete this;
}

void CDnsWrapper::ReportFailed(const std::string& text) {
    m_request = 0;
    m_user->OnFailed(this, m_context, text);
    delete this;
}

void CDnsWrapper::OnDnsResult(uint32_t, void*, const std::vector<std::string>& answers) { ReportResolved(answers); }

void CDnsWrapper::OnDnsError(uint32_t, void*, const std::string& text, int) {
    uint32_t request = 0;
    m_request = 0;
    const std::string publicResolver = Ng::GetDnsSettings().publicResolver;
    switch (m_state) {
        case stSystemUdp:
            m_state = stPublicUdp;
            Ng::QueryServer(false, m_queryType, m_name, publicResolver, this, m_context, request);
            m_request = request;
            break;
        case stPublicUdp:
            m_state = stSystemTcp;
            Ng::Query(true, m_queryType, m_name, this, m_context, request);
            m_request = request;
            break;
        case stSystemTcp:
            m_state = stPublicTcp;
            Ng::QueryServer(true, m_queryType, m_name, publicResolver, this, m_context, request);
            m_request = request;
            break;
        case stPublicTcp:
            if (m_queryType == Ng::qtAddress || m_queryType == Ng::qtReverse) {
                m_state = stWeb;
                uintptr_t webRequest = 0;
                if (!Ng::GetWebTextRequester().RequestText(BuildWebUrl(), this, m_context, webRequest)) {
                    ReportFailed("The name-resolution page could not be requested");
                    return;
                }
                m_request = webRequest;
            } else {
                ReportFailed(text);
            }
            break;
        default:
            assert(!"DNS error in an unexpected state");
            ReportFailed(text);
            break;
    }
}

void CDnsWrapper::OnTextLine(void*, uintptr_t, const std::string& line) {
    if (m_queryType == Ng::qtAddress && line.compare(0, 8, "ADDRESS=") == 0)
        m_answers.push_back(line.substr(8));
    else if (m_queryType == Ng::qtReverse && line.compare(0, 5, "NAME=") == 0)
        m_answers.push_back(line.substr(5));
}

void CDnsWrapper::OnTextComplete(void*, uintptr_t) {
    if (!m_answers.empty()) {
        ReportResolved(m_answers);
        return;
    }
    ReportFailed("The name-resolution page gave no answer");
}

void CDnsWrapper::OnError(void*, uintptr_t, const std::string& text) {
    if (m_state != stWeb) {
        assert(!"web error in an unexpected state");
        return;
    }
    ReportFailed(text);
}

}  // namespace _Private

void CreateDnsWrapper(const std::string& name, Ng::EQueryType queryType, IDnsWrapper* user, void* context,
                      _Private::CDnsWrapper*& wrapper) {
    // The framework lock keeps the first attempt from reporting before the
    // pointer is stored.
    CFrameworkLock lock;
    wrapper = new _Private::CDnsWrapper(name, queryType, user, context);
    wrapper->Start();
}

void CancelDnsWrapper(_Private::CDnsWrapper* wrapper) {
    CFrameworkLock lock;
    wrapper->Cancel();
}

}  // namespace Dns
