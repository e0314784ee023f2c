#pragma once
// The banner's pages fetched through the program's web session (HTTPS
// verifies the server). A page larger than the banner shows is broken off
// as soon as it grows beyond that. The session does not report the
// reply's content type, so the page's first bytes tell a picture (PNG,
// JPEG, GIF, BMP) from text, which the banner shows as simple HTML.
#include <string>

#include "framework/connections/web/WebRequestSession.h"
#include "ui/skin/dialog/SkinBrowser.h"

namespace ui::skin {

// The address a banner is fetched from: https as given, http moved to
// https; "" for any other scheme, which is not fetched.
std::string BannerAddress(const std::string& url);

// "image/png", "image/jpeg", "image/gif", "image/bmp", or "text/html".
std::string SniffBannerType(const std::string& body);

class CWebBannerFetcher final : public IBannerFetcher {
public:
    explicit CWebBannerFetcher(Tav::CWebRequestSession& session) : m_session(session) {}

    // Each request answers through a receiver of its own, so nothing of a
    // request still under way refers to the fetcher.
    void Fetch(const std::string& url, std::function<void(TBannerPage)> done) override;

private:
    Tav::CWebRequestSession& m_session;
};

}  // namespace ui::skin
