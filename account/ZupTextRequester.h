#pragma once
// The kernel's text requests (its web configuration) through the client's
// web request wrapper: over the Zup transport's web gateway while the client
// is connected over Zup, else directly. The kernel hears its own receiver's
// calls, with the framework lock held, under the wrapper's request handle.
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "account/WebRequestZupWrapper.h"
#include "framework/connections/dns/WebRequest.h"
#include "platform/sync/Sync.h"

namespace account {

class CZupTextRequester final : public Tav::Ng::Dns::IWebTextRequester, public IWebRequestZupWrapperText {
public:
    // Null: the program's wrapper.
    explicit CZupTextRequester(CWebRequestZupWrapper* wrapper = nullptr);
    ~CZupTextRequester() override;
    CZupTextRequester(const CZupTextRequester&) = delete;
    CZupTextRequester& operator=(const CZupTextRequester&) = delete;

    bool RequestText(const std::string& url, Tav::IWebRequestText* callback, void* context,
                     uintptr_t& request) override;
    // No call follows; a request that has ended is left alone.
    void Cancel(uintptr_t request) override;

    // ---- the wrapper's calls --------------------------------------------------------------------
    void OnRequestFailed(void* context, uintptr_t request, const std::string& text) override;
    void OnTextLine(void* context, uintptr_t request, const std::string& line) override;
    void OnTextComplete(void* context, uintptr_t request) override;

private:
    struct TCaller {
        Tav::IWebRequestText* m_callback = nullptr;
        void* m_context = nullptr;
    };
    // Takes the request's caller out: it has made its final call.
    std::unique_ptr<TCaller> Ended(uintptr_t request);

    CWebRequestZupWrapper& m_wrapper;
    platform::Mutex m_lock;
    std::map<uintptr_t, std::unique_ptr<TCaller>> m_callers GUARDED_BY(m_lock);  // the requests running
};

}  // namespace account
