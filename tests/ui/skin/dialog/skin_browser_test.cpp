// The banner browser: shown when its page came, hidden and asked again
// every 30 seconds while it fails, a new address cancelling the retry; on
// a fake fetcher and a fake clock.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/gdi/Gdi.h"
#include "platform/time/Clock.h"
#include "platform/win/WindowDisplay.h"
#include "tests/platform/win/WindowTestSupport.h"
#include "tests/ui/skin/SkinTestFiles.h"
#include "ui/skin/SkinXml.h"
#include "ui/skin/dialog/SkinBrowser.h"
#include "ui/skin/dialog/SkinDialog.h"

namespace {

using namespace ui::skin;
using platform::gdi::RECT;
namespace gdi = platform::gdi;
namespace win = platform::win;

using wintest::Pump;

// Keeps each request until the test answers it.
class FakeFetcher : public IBannerFetcher {
public:
    void Fetch(const std::string& url, std::function<void(TBannerPage)> done) override {
        urls.push_back(url);
        pending.push_back(std::move(done));
    }
    void Answer(size_t index, bool ok, const std::string& type, const std::string& body) {
        pending.at(index)(TBannerPage{ok, type, body});
        Pump();
    }
    std::vector<std::string> urls;
    std::vector<std::function<void(TBannerPage)>> pending;
};

std::string PngBytes() {
    const std::string folder = skintest::TempDir();
    gdi::HBITMAP picture = gdi::CreateBitmap(120, 30);
    gdi::SaveBitmapPng(picture, folder + "/banner.png");
    gdi::DeleteObject(picture);
    std::string bytes = skintest::ReadFile(folder + "/banner.png");
    skintest::RemoveTree(folder);
    return bytes;
}

class Banner : public ::testing::Test {
protected:
    Banner() : m_scoped(m_clock) {}
    void SetUp() override {
        ASSERT_TRUE(win::CreateWindowEx(&m_host, 0, win::WS_POPUP | win::WS_VISIBLE, RECT{0, 0, 300, 120}, nullptr));
        m_browser = std::make_unique<CSkinBrowser>(m_fetcher);
        ASSERT_TRUE(m_browser->Create(RECT{10, 10, 290, 70}, m_host.m_hWnd));
    }
    void TearDown() override {
        if (m_browser) m_browser->DestroyWindow();
        m_host.DestroyWindow();
    }
    void Advance(uint32_t ms) {
        m_clock.Advance(ms);
        Pump();
    }
    bool Shown() const { return win::IsWindowVisible(m_browser->m_hWnd) != 0; }

    platform::FakeTickSource m_clock{1000};
    platform::ScopedTickSource m_scoped;
    win::CWindow m_host;
    FakeFetcher m_fetcher;
    std::unique_ptr<CSkinBrowser> m_browser;
};

TEST_F(Banner, APictureOrHtmlPageIsShown) {
    EXPECT_FALSE(Shown());  // nothing until a page came
    m_browser->Navigate("https://service.test/banner/banner.aspx?username=alice");
    ASSERT_EQ(m_fetcher.urls.size(), 1u);
    m_fetcher.Answer(0, true, "image/png", PngBytes());
    EXPECT_TRUE(Shown());
    EXPECT_TRUE(m_browser->ShowsPicture());

    m_browser->Navigate("https://service.test/banner/text");
    m_fetcher.Answer(1, true, "text/html; charset=utf-8",
                     "<b>Call for less</b> <script>alert(1)</script><a href=\"https://service.test/rates\">rates</a>");
    EXPECT_TRUE(Shown());
    EXPECT_FALSE(m_browser->ShowsPicture());
    EXPECT_FALSE(m_browser->IsRetryPending());
}

TEST_F(Banner, AFailedPageHidesTheBannerAndIsAskedForAgainAfterThirtySeconds) {
    m_browser->Navigate("https://service.test/banner");
    m_fetcher.Answer(0, true, "image/png", PngBytes());
    m_browser->Navigate("https://service.test/banner");
    m_fetcher.Answer(1, false, "", "");
    EXPECT_FALSE(Shown());
    EXPECT_TRUE(m_browser->IsRetryPending());
    Advance(CSkinBrowser::kRetryMs - 1);
    EXPECT_EQ(m_fetcher.urls.size(), 2u);
    Advance(1);
    ASSERT_EQ(m_fetcher.urls.size(), 3u);
    EXPECT_EQ(m_fetcher.urls[2], "https://service.test/banner");
    // Pages that cannot be shown count as failures: too large, or neither
    // a picture nor text.
    m_fetcher.Answer(2, true, "image/png", std::string(CSkinBrowser::kMaxPageBytes + 1, 'x'));
    EXPECT_FALSE(Shown());
    Advance(CSkinBrowser::kRetryMs);
    ASSERT_EQ(m_fetcher.urls.size(), 4u);
    m_fetcher.Answer(3, true, "application/octet-stream", "not a picture");
    EXPECT_FALSE(Shown());
    Advance(CSkinBrowser::kRetryMs);
    ASSERT_EQ(m_fetcher.urls.size(), 5u);
    m_fetcher.Answer(4, true, "image/png", PngBytes());
    EXPECT_TRUE(Shown());
    Advance(CSkinBrowser::kRetryMs * 2);
    EXPECT_EQ(m_fetcher.urls.size(), 5u);  // no more retries once it came
}

TEST_F(Banner, ANewAddressDuringTheWaitCancelsTheRetry) {
    m_browser->Navigate("https://service.test/old");
    m_fetcher.Answer(0, false, "", "");
    Advance(10000);
    m_browser->Navigate("https://service.test/new");
    EXPECT_FALSE(m_browser->IsRetryPending());
    ASSERT_EQ(m_fetcher.urls.size(), 2u);
    EXPECT_EQ(m_fetcher.urls[1], "https://service.test/new");
    Advance(CSkinBrowser::kRetryMs * 2);
    EXPECT_EQ(m_fetcher.urls.size(), 2u);  // the old retry never comes
    // A late answer for the old address changes nothing.
    m_fetcher.Answer(1, true, "image/png", PngBytes());
    m_fetcher.Answer(0, false, "", "");
    EXPECT_TRUE(Shown());
    EXPECT_FALSE(m_browser->IsRetryPending());
}

TEST_F(Banner, AnAnswerAfterTheBannerIsGoneIsDropped) {
    m_browser->Navigate("https://service.test/banner");
    m_browser->DestroyWindow();
    m_browser.reset();
    m_fetcher.Answer(0, true, "image/png", PngBytes());  // nothing to deliver to
}

}  // namespace

namespace {

// The browser element of a skin: made by the skin, placed hidden and
// pointed at the service's banner page.
TEST_F(Banner, TheSkinsBrowserElementAsksForTheServicesBannerPage) {
    const std::string folder = skintest::TempDir();
    ASSERT_TRUE(CSkinXml::GetInstance().LoadActiveSkin({}));
    CSkinDialog dialog(false);
    dialog.SetViewId("page");
    dialog.SetBannerSource(&m_fetcher, "https://service.test:8443");
    ASSERT_TRUE(win::CreateWindowEx(&dialog, 0, win::WS_POPUP | win::WS_VISIBLE, RECT{0, 0, 340, 600}, nullptr));
    skintest::WriteFile(folder + "/skin.xml", R"(<skin><view id="page">
        <browser id="banner" left="12" top="B-90" width="W-24" height="60"/>
        <browser id="#hidden" left="0" top="0" width="10" height="10"/>
      </view></skin>)");
    ASSERT_TRUE(dialog.LoadSkinFromFolder(folder, 0));
    dialog.CreateSkinControls();
    Pump();
    EXPECT_FALSE(dialog.FindSkinElement("#hidden", nullptr));
    auto* banner = dynamic_cast<CSkinBrowser*>(dialog.GetSkinControl("banner"));
    ASSERT_NE(banner, nullptr);
    ASSERT_EQ(m_fetcher.urls.size(), 1u);
    EXPECT_EQ(m_fetcher.urls[0],
              "https://service.test:8443/banner/banner.aspx?username=&language=&curcy=&balance=&condition=");
    EXPECT_FALSE(win::IsWindowVisible(banner->m_hWnd));
    m_fetcher.Answer(0, true, "image/png", PngBytes());
    EXPECT_TRUE(win::IsWindowVisible(banner->m_hWnd));
    RECT place{};
    win::GetWindowRect(banner->m_hWnd, &place);
    win::MapWindowPoints(nullptr, dialog.m_hWnd, &place);
    EXPECT_EQ(platform::gdi::CRect(place), platform::gdi::CRect(12, 510, 328, 570));
    dialog.DestroyWindow();
    CSkinXml::GetInstance().Unload();
    skintest::RemoveTree(folder);
}

}  // namespace
