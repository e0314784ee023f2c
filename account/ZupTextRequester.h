#pragma once
// The kernel's text requests (its web configuration): through the client's
// web request wrapper while the client is connected over Zup (so over the
// transport's web gateway when a gateway session starts), else through the
// framework's direct text requester in use. The kernel hears its own
// receiver's calls, with the framework lock held, under the handle it was
// given.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "account/WebRequestZupWrapper.h"
#include "framework/connections/dns/WebRequest.h"
#include "platform/sync/Sync.h"

namespace account {

class CZupTextRequester final : public Tav::Ng::Dns::IWebTextRequester,
                                public Tav::IWebRequestText,
                                public IWebRequestZupWrapperText {
public:
    // Null: the program's wrapper, the kernel's connection and the direct
    // requester in use at each request.
    explicit CZupTextRequester(CWebRequestZupWrapper* wrapper = nullptr, std::function<bool()> overZup = nullptr,
                               Tav::Ng::Dns::IWebTextRequester* direct = nullptr);
    ~CZupTextRequester() override;
    CZupTextRequester(const CZupTextRequester&) = delete;
    CZupTextRequester& operator=(const CZupTextRequester&) = delete;

    bool RequestText(const std::string& url, Tav::IWebRequestText* callback, void* context,
                     uintptr_t& request) override;
    // No call follows; a request that has ended is left alone.
    void Cancel(uintptr_t request) override;

    // ---- the roads' calls (the same on both) ----------------------------------------------------
    void OnError(void* context, uintptr_t request, const std::string& text) override;
    void OnRequestFailed(void* context, uintptr_t request, const std::string& text) override;
    void OnTextLine(void* context, uintptr_t request, const std::string& line) override;
    void OnTextComplete(void* context, uintptr_t request) override;

private:
    struct TCaller {
        Tav::IWebRequestText* m_callback = nullptr;
        void* m_context = nullptr;
        Tav::Ng::Dns::IWebTextRequester* m_direct = nullptr;  // null: through the wrapper
    };
    // Takes the request's caller out: it has made its final call.
    std::unique_ptr<TCaller> Ended(uintptr_t request);
    void CancelOn(const TCaller& caller, uintptr_t request);

    CWebRequestZupWrapper& m_wrapper;
    std::function<bool()> m_overZup;
    Tav::Ng::Dns::IWebTextRequester* m_direct;
    platform::Mutex m_lock;
    std::map<uintptr_t, std::unique_ptr<TCaller>> m_callers GUARDED_BY(m_lock);  // the requests running
};

}  // namespace account
