#include "ui/skin/dialog/WebBannerFetcher.h"

#include <cstring>
#include <utility>

#include "ui/skin/SkinLayout.h"

namespace ui::skin {

namespace {

constexpr uint32_t kPiece = 16 * 1024;

bool StartsWith(const std::string& body, const char* prefix, size_t length) {
    return body.size() >= length && std::memcmp(body.data(), prefix, length) == 0;
}

// One request: gathers the page and answers once; it deletes itself after
// its request's last call (or when the request could not start).
class CBannerRequest final : public Tav::IWebRequestData {
public:
    CBannerRequest(Tav::CWebRequestSession& session, std::function<void(TBannerPage)> done)
        : m_session(session), m_done(std::move(done)) {}

    void OnData(void*, uintptr_t, const uint8_t* data, uint32_t length) override {
        if (m_page.body.size() + length > CSkinBrowser::kMaxPageBytes) {
            m_tooLarge = true;
            return;
        }
        m_page.body.append(reinterpret_cast<const char*>(data), length);
    }
    void OnDataComplete(void*, uintptr_t, uint32_t) override { Finish(!m_page.body.empty()); }
    // Comes after each piece, with the reply's length once known: a page
    // too large to show is broken off here, as the piece's call is over.
    void OnDataProgress(void*, uintptr_t request, uint32_t, uint32_t length) override {
        if (!m_tooLarge && length <= CSkinBrowser::kMaxPageBytes) return;
        m_session.Cancel(request);
        Finish(false);
    }
    void OnError(void*, uintptr_t, const std::string&) override { Finish(false); }

    void Finish(bool ok) {
        m_page.ok = ok;
        if (ok) {
            m_page.contentType = SniffBannerType(m_page.body);
        } else {
            m_page.body.clear();
        }
        std::function<void(TBannerPage)> done = std::move(m_done);
        TBannerPage page = std::move(m_page);
        delete this;
        done(std::move(page));
    }

private:
    Tav::CWebRequestSession& m_session;
    std::function<void(TBannerPage)> m_done;
    TBannerPage m_page;
    bool m_tooLarge = false;
};

}  // namespace

std::string SniffBannerType(const std::string& body) {
    if (StartsWith(body, "\x89PNG\r\n\x1a\n", 8)) return "image/png";
    if (StartsWith(body, "\xff\xd8\xff", 3)) return "image/jpeg";
    if (StartsWith(body, "GIF87a", 6) || StartsWith(body, "GIF89a", 6)) return "image/gif";
    if (StartsWith(body, "BM", 2)) return "image/bmp";
    return "text/html";
}

std::string BannerAddress(const std::string& url) {
    const std::string scheme = SkinLower(url.substr(0, url.find("://") == std::string::npos ? 0 : url.find("://") + 3));
    if (scheme == "https://") return url;
    if (scheme == "http://") return "https://" + url.substr(scheme.size());
    return {};
}

void CWebBannerFetcher::Fetch(const std::string& url, std::function<void(TBannerPage)> done) {
    const std::string address = BannerAddress(url);
    if (address.empty()) {
        done(TBannerPage{});
        return;
    }
    auto* receiver = new CBannerRequest(m_session, std::move(done));
    uintptr_t request = 0;
    if (!m_session.RequestData(address, receiver, nullptr, request, kPiece)) receiver->Finish(false);
}

}  // namespace ui::skin
