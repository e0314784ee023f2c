#pragma once
// The banner of a skin's browser element: the page at an address, fetched
// through the program's web session and shown as a picture or as simple
// HTML (no script runs and nothing further is fetched for it; a link opens
// on a click only, and only a web or mail link). While the page cannot be
// had the banner hides itself and asks again every 30 seconds; a new
// address cancels a pending retry.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/win/Window.h"
#include "platform/win/WindowDisplay.h"
#include "ui/skin/GdiImage.h"
#include "ui/skin/HtmlDraw.h"

namespace ui::skin {

// What a fetch brought back.
struct TBannerPage {
    bool ok = false;
    std::string contentType;
    std::string body;
};

// Fetches a banner page (over verified https); `done` is called once, on
// any thread.
class IBannerFetcher {
public:
    virtual void Fetch(const std::string& url, std::function<void(TBannerPage)> done) = 0;

protected:
    ~IBannerFetcher() = default;
};

class CSkinBrowser : public platform::win::CWindow {
public:
    static constexpr platform::win::UINT_PTR kRetryTimer = 1;
    static constexpr platform::win::UINT kRetryMs = 30000;
    // Pages larger than this are not shown (as a failed fetch).
    static constexpr size_t kMaxPageBytes = 512 * 1024;
    static constexpr platform::win::UINT kFetchedMessage = platform::win::WM_APP + 0x40;

    explicit CSkinBrowser(IBannerFetcher& fetcher);
    ~CSkinBrowser() override;

    bool Create(const platform::gdi::RECT& rect, platform::win::HWND parent);
    void Navigate(const std::string& url);
    const std::string& GetUrl() const { return m_url; }
    bool IsRetryPending() const { return m_retryPending; }
    bool ShowsPicture() const { return m_picture.IsLoaded(); }

    platform::win::LRESULT WindowProc(platform::win::UINT message, platform::win::WPARAM wParam,
                                      platform::win::LPARAM lParam) override;

private:
    struct Fetched;
    void OnFetched(uint64_t request, TBannerPage page);
    bool TakePage(const TBannerPage& page);
    void Paint();

    IBannerFetcher& m_fetcher;
    std::string m_url;
    uint64_t m_request = 0;
    bool m_retryPending = false;
    ui::controls::CGdiImage m_picture;
    std::string m_html;
    ui::controls::CHtmlDraw m_renderer;
    // Results of fetches still under way go to this token's window only
    // while the browser lives.
    std::shared_ptr<platform::win::HWND> m_alive;
};

}  // namespace ui::skin
