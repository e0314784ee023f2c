#include "kernel/session/InternetTest.h"

#include <memory>

#include "framework/core/sync/Synchronization.h"

using Lock = Tav::Ng::Synchronization::CFrameworkLock;

CInternetTest& CInternetTest::GetInstance() {
    static CInternetTest test(&Tav::Ng::DnsOld::CDnsQuery::GetInstance());
    return test;
}

CInternetTest::CInternetTest(Tav::Ng::DnsOld::CDnsQuery* service) : m_pService(service) {}

CInternetTest::~CInternetTest() = default;

bool CInternetTest::Start(IInternetTest* listener, uint32_t context, void*& request) {
    Lock lock;
    auto record = std::make_unique<TRequest>();
    record->m_uiContext = context;
    record->m_pListener = listener;
    if (!m_pService->QueryWithOptions(kTestName, 0, kQueryOptions, this, record.get())) return false;
    request = record.release();
    return true;
}

void CInternetTest::Cancel(void* request) {
    Lock lock;
    m_pService->Cancel(this);
    delete static_cast<TRequest*>(request);
}

void CInternetTest::OnDnsQueryResult(void* tag, const std::vector<std::string>&, const std::vector<std::string>&,
                                     const std::vector<std::string>&) {
    std::unique_ptr<TRequest> request(static_cast<TRequest*>(tag));
    if (request->m_pListener != nullptr) request->m_pListener->OnInternetOk(request.get(), request->m_uiContext);
}

void CInternetTest::OnDnsQueryFailed(void* tag, const std::string&, uint32_t) {
    std::unique_ptr<TRequest> request(static_cast<TRequest*>(tag));
    if (request->m_pListener != nullptr) request->m_pListener->OnInternetNotOk(request.get(), request->m_uiContext);
}
