#include "ui/skin/dialog/SkinBrowser.h"

#include "platform/win/controls/PlainLook.h"
#include "ui/skin/SkinLayout.h"

namespace ui::skin {

namespace win = platform::win;
namespace gdi = platform::gdi;

struct CSkinBrowser::Fetched {
    uint64_t request = 0;
    TBannerPage page;
};

CSkinBrowser::CSkinBrowser(IBannerFetcher& fetcher)
    : m_fetcher(fetcher), m_alive(std::make_shared<win::HWND>(nullptr)) {}

CSkinBrowser::~CSkinBrowser() { *m_alive = nullptr; }

bool CSkinBrowser::Create(const gdi::RECT& rect, win::HWND parent) {
    // Hidden until a page has come.
    if (!win::CreateWindowEx(this, 0, win::WS_CHILD, rect, parent)) return false;
    *m_alive = m_hWnd;
    return true;
}

void CSkinBrowser::Navigate(const std::string& url) {
    if (m_retryPending) KillTimer(kRetryTimer);
    m_retryPending = false;
    m_url = url;
    const uint64_t request = ++m_request;
    std::weak_ptr<win::HWND> alive = m_alive;
    m_fetcher.Fetch(url, [alive, request](TBannerPage page) {
        const std::shared_ptr<win::HWND> window = alive.lock();
        if (!window || *window == nullptr) return;
        auto fetched = std::make_unique<Fetched>();
        fetched->request = request;
        fetched->page = std::move(page);
        win::PostMessage(*window, kFetchedMessage, 0, win::MakePayload(std::move(fetched)));
    });
}

bool CSkinBrowser::TakePage(const TBannerPage& page) {
    m_picture.Release();
    m_html.clear();
    if (!page.ok || page.body.empty() || page.body.size() > kMaxPageBytes) return false;
    const std::string type = SkinLower(page.contentType);
    if (type.rfind("text/html", 0) == 0 || type.rfind("text/plain", 0) == 0) {
        m_html = page.body;
        return true;
    }
    return m_picture.LoadFromMemory(page.body.data(), static_cast<int>(page.body.size()));
}

void CSkinBrowser::OnFetched(uint64_t request, TBannerPage page) {
    // An answer to an earlier address is of no use any more.
    if (request != m_request || m_hWnd == nullptr) return;
    if (!TakePage(page)) {
        win::ShowWindow(m_hWnd, win::SW_HIDE);
        m_retryPending = SetTimer(kRetryTimer, kRetryMs) != 0;
        return;
    }
    win::ShowWindow(m_hWnd, win::SW_SHOW);
    win::InvalidateRect(m_hWnd, nullptr, 1);
}

void CSkinBrowser::Paint() {
    win::PAINTSTRUCT ps;
    gdi::CDC* dc = win::BeginPaint(m_hWnd, &ps);
    if (dc == nullptr) return;
    gdi::RECT client{};
    win::GetClientRect(m_hWnd, &client);
    dc->FillSolidRect(client, win::look::kField);
    if (m_picture.IsLoaded()) {
        gdi::CRect place(client);
        m_picture.DrawAligned(dc, place,
                              ui::controls::CGdiImage::kKeepAspect | ui::controls::CGdiImage::kCentreX |
                                  ui::controls::CGdiImage::kCentreY);
    } else if (!m_html.empty()) {
        gdi::CRect text(client.left + 4, client.top + 2, client.right - 4, client.bottom - 2);
        m_renderer.SetFont(win::look::BodyFont());
        m_renderer.Draw(dc, m_html, &text, 0);
    }
    win::EndPaint(m_hWnd, &ps);
}

win::LRESULT CSkinBrowser::WindowProc(win::UINT message, win::WPARAM wParam, win::LPARAM lParam) {
    switch (message) {
        case kFetchedMessage:
            if (std::unique_ptr<Fetched> fetched = win::TakeMessagePayload<Fetched>(lParam))
                OnFetched(fetched->request, std::move(fetched->page));
            return 0;
        case win::WM_TIMER:
            if (wParam == kRetryTimer) {
                KillTimer(kRetryTimer);
                m_retryPending = false;
                Navigate(m_url);
                return 0;
            }
            break;
        case win::WM_PAINT:
            Paint();
            return 0;
        case win::WM_ERASEBKGND:
            return 1;
        case win::WM_LBUTTONUP: {
            // A link opens on the user's click only.
            std::string href;
            const gdi::CPoint point(win::GetXLParam(lParam), win::GetYLParam(lParam));
            if (!m_html.empty() && m_renderer.HitTestLink(point, &href)) ui::controls::CHtmlDraw::OpenLink(href);
            break;
        }
        case win::WM_DESTROY:
            *m_alive = nullptr;
            break;
        default:
            break;
    }
    return win::CWindow::WindowProc(message, wParam, lParam);
}

}  // namespace ui::skin
