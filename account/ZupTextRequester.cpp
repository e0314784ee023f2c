/*
 * Routes each text request onto one of two roads and passes the road's calls back to the receiver
 * that asked. RequestText hands the road a TCaller record as context and files it in m_callers
 * under the road's handle, where it stays until a final call or a cancel takes it out through
 * Ended. The framework lock is taken before m_lock, and m_lock is not held while a road or a
 * receiver is called.
 */
#include "account/ZupTextRequester.h"

#include "framework/core/sync/Synchronization.h"
#include "kernel/session/Kernel.h"

namespace account {

using Tav::Ng::Synchronization::CFrameworkLock;

CZupTextRequester::CZupTextRequester(CWebRequestZupWrapper* wrapper, std::function<bool()> overZup,
                                     Tav::Ng::Dns::IWebTextRequester* direct)
    : m_wrapper(wrapper != nullptr ? *wrapper : CWebRequestZupWrapper::GetInstance()),
      m_overZup(overZup ? std::move(overZup) : [] { return CKernel::GetInstance().IsConnectedViaZup(); }),
      m_direct(direct) {}

CZupTextRequester::~CZupTextRequester() {
    CFrameworkLock lock;
    // Swapped out under m_lock but cancelled after its release; the records must outlive the
    // cancels, since the roads hold raw pointers to them as context.
    std::map<uintptr_t, std::unique_ptr<TCaller>> running;
    {
        platform::MutexLock guard(m_lock);
        running.swap(m_callers);
    }
    for (const auto& [request, caller] : running) CancelOn(*caller, request);
}

bool CZupTextRequester::RequestText(const std::string& url, Tav::IWebRequestText* callback, void* context,
                                    uintptr_t& request) {
    auto caller = std::make_unique<TCaller>();
    caller->m_callback = callback;
    caller->m_context = context;
    // Held until the request is known here: both roads call with it held.
    CFrameworkLock lock;
    bool started = false;
    if (m_overZup()) {
        started = m_wrapper.RequestText(url, this, caller.get(), request);
    } else {
        // Kept in the record so that a later cancel reaches the requester that started the
        // request, even if the connection has changed since.
        caller->m_direct = m_direct != nullptr ? m_direct : &Tav::Ng::Dns::GetWebTextRequester();
        started = caller->m_direct->RequestText(url, this, caller.get(), request);
    }
    if (!started) return false;
    platform::MutexLock guard(m_lock);
    m_callers[request] = std::move(caller);
    return true;
}

void CZupTextRequester::Cancel(uintptr_t request) {
    CFrameworkLock lock;
    if (const std::unique_ptr<TCaller> caller = Ended(request)) CancelOn(*caller, request);
}

void CZupTextRequester::CancelOn(const TCaller& caller, uintptr_t request) {
    if (caller.m_direct != nullptr)
        caller.m_direct->Cancel(request);
    else
        m_wrapper.CancelRequest(request);
}

std::unique_ptr<CZupTextRequester::TCaller> CZupTextRequester::Ended(uintptr_t request) {
    // Lookup and erase share one hold of m_lock, so when a final call and a cancel compete, one
    // gets the record and the other null.
    platform::MutexLock guard(m_lock);
    const auto found = m_callers.find(request);
    if (found == m_callers.end()) return nullptr;
    std::unique_ptr<TCaller> caller = std::move(found->second);
    m_callers.erase(found);
    return caller;
}

void CZupTextRequester::OnError(void*, uintptr_t request, const std::string& text) {
    if (const std::unique_ptr<TCaller> caller = Ended(request))
        caller->m_callback->OnError(caller->m_context, request, text);
}

void CZupTextRequester::OnRequestFailed(void* context, uintptr_t request, const std::string& text) {
    OnError(context, request, text);
}

void CZupTextRequester::OnTextLine(void* context, uintptr_t request, const std::string& line) {
    // A line is not final: the record stays in the map, so the context pointer serves without a
    // lookup.
    const auto* caller = static_cast<const TCaller*>(context);
    caller->m_callback->OnTextLine(caller->m_context, request, line);
}

void CZupTextRequester::OnTextComplete(void*, uintptr_t request) {
    if (const std::unique_ptr<TCaller> caller = Ended(request))
        caller->m_callback->OnTextComplete(caller->m_context, request);
}

}  // namespace account
