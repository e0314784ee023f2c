// The banner over the program's web session against the test service's
// web pages over HTTPS (a test CA): a page is shown; a page too large is
// not; with the service stopped the banner hides and asks again after 30
// seconds (a fake clock); a new address during the wait cancels the retry.
// Also how a page's first bytes tell a picture from text, and which
// addresses are fetched.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <string>
#include <thread>

#include "framework/connections/web/WebRequestSession.h"
#include "platform/gdi/Gdi.h"
#include "platform/sync/Sync.h"
#include "platform/time/Clock.h"
#include "platform/win/WindowDisplay.h"
#include "tests/framework/connections/web_test_support.h"
#include "tests/platform/win/WindowTestSupport.h"
#include "tests/support/Home.h"
#include "tests/support/Process.h"
#include "ui/skin/dialog/SkinBrowser.h"
#include "ui/skin/dialog/WebBannerFetcher.h"

namespace {

using namespace ui::skin;
using platform::gdi::RECT;
namespace fs = std::filesystem;
namespace win = platform::win;

constexpr auto kRealWait = std::chrono::seconds(20);

using webtest::MakeCertificates;

using wintest::Pump;

// Counts the fetches the banner asks for, each handed on to the web fetcher.
class CountingFetcher final : public IBannerFetcher {
public:
    explicit CountingFetcher(IBannerFetcher& inner) : m_inner(inner) {}
    void Fetch(const std::string& url, std::function<void(TBannerPage)> done) override {
        ++asked;
        m_inner.Fetch(url, [this, done = std::move(done)](TBannerPage page) {
            done(std::move(page));  // posts the answer to the banner
            ++answered;
        });
    }
    std::atomic<int> asked{0};
    std::atomic<int> answered{0};

private:
    IBannerFetcher& m_inner;
};

class WebBanner : public ::testing::Test {
protected:
    WebBanner() : m_scoped(m_clock) {}
    static void SetUpTestSuite() {
        s_folder = new testsupport::TemporaryFolder("talmo-banner");
        ASSERT_TRUE(s_folder->Made());
        ASSERT_TRUE(MakeCertificates(s_folder->Path()));
    }
    static void TearDownTestSuite() {
        delete s_folder;
        s_folder = nullptr;
    }
    void SetUp() override {
        m_environment.Set("SSL_CERT_FILE", (s_folder->Path() / "ca.pem").string());
        m_session.Init(&m_lock, nullptr);
        ASSERT_TRUE(win::CreateWindowEx(&m_host, 0, win::WS_POPUP | win::WS_VISIBLE, RECT{0, 0, 300, 120}, nullptr));
        m_browser = std::make_unique<CSkinBrowser>(m_counting);
        ASSERT_TRUE(m_browser->Create(RECT{10, 10, 290, 70}, m_host.m_hWnd));
    }
    void TearDown() override {
        if (m_browser) m_browser->DestroyWindow();
        m_host.DestroyWindow();
        m_session.Exit(kRealWait.count() * 1000);
    }
    // Starts a test service; its web site's address.
    std::string StartService(testsupport::SpawnedProgram& service) {
        const fs::path& d = s_folder->Path();
        const fs::path out = d / ("service-" + std::to_string(++s_runs) + ".out");
        if (!service.Start(
                {TALMO_TESTSERVICE, "--cert", (d / "server.pem").string(), "--key", (d / "server.key").string()}, out))
            return {};
        const std::string line = testsupport::FirstLineOf(out, kRealWait);
        std::smatch port;
        if (!std::regex_search(line, port, std::regex(R"("web":(\d+))"))) return {};
        return "https://127.0.0.1:" + port[1].str();
    }
    // Waits until every fetch has been answered, then lets the banner take
    // the answers.
    bool WaitAnswered() {
        const auto deadline = std::chrono::steady_clock::now() + kRealWait;
        while (std::chrono::steady_clock::now() < deadline) {
            if (m_counting.answered == m_counting.asked) {
                Pump();
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }
    void Advance(uint32_t ms) {
        m_clock.Advance(ms);
        Pump();
    }
    bool Shown() const { return win::IsWindowVisible(m_browser->m_hWnd) != 0; }

    static inline testsupport::TemporaryFolder* s_folder = nullptr;
    static inline int s_runs = 0;
    platform::FakeTickSource m_clock{1000};
    platform::ScopedTickSource m_scoped;
    testsupport::ScopedEnvironment m_environment;
    platform::RecursiveMutex m_lock;
    Tav::CWebRequestSession m_session;
    CWebBannerFetcher m_web{m_session};
    CountingFetcher m_counting{m_web};
    win::CWindow m_host;
    std::unique_ptr<CSkinBrowser> m_browser;
};

TEST_F(WebBanner, ShownFromTheServiceHiddenAndAskedAgainWhileItIsStopped) {
    testsupport::SpawnedProgram service;
    const std::string site = StartService(service);
    ASSERT_FALSE(site.empty());

    m_browser->Navigate(site + "/text");
    ASSERT_TRUE(WaitAnswered());
    EXPECT_TRUE(Shown());
    EXPECT_FALSE(m_browser->ShowsPicture());  // text is shown as HTML
    EXPECT_FALSE(m_browser->IsRetryPending());

    // A page larger than the banner shows is not shown.
    m_browser->Navigate(site + "/bytes/" + std::to_string(CSkinBrowser::kMaxPageBytes + 1));
    ASSERT_TRUE(WaitAnswered());
    EXPECT_FALSE(Shown());
    EXPECT_TRUE(m_browser->IsRetryPending());

    // The service stops: hidden, and asked again 30 seconds later.
    service.Stop();
    m_browser->Navigate(site + "/text");
    ASSERT_TRUE(WaitAnswered());
    EXPECT_FALSE(Shown());
    EXPECT_TRUE(m_browser->IsRetryPending());
    const int asked = m_counting.asked;
    Advance(CSkinBrowser::kRetryMs - 1);
    EXPECT_EQ(m_counting.asked, asked);
    Advance(1);
    EXPECT_EQ(m_counting.asked, asked + 1);
    ASSERT_TRUE(WaitAnswered());
    EXPECT_FALSE(Shown());
    EXPECT_TRUE(m_browser->IsRetryPending());

    // A new address during the wait cancels the retry.
    testsupport::SpawnedProgram second;
    const std::string secondSite = StartService(second);
    ASSERT_FALSE(secondSite.empty());
    Advance(10000);
    m_browser->Navigate(secondSite + "/text");
    EXPECT_FALSE(m_browser->IsRetryPending());
    ASSERT_TRUE(WaitAnswered());
    EXPECT_TRUE(Shown());
    const int afterNew = m_counting.asked;
    Advance(CSkinBrowser::kRetryMs * 2);
    EXPECT_EQ(m_counting.asked, afterNew);  // the old retry never comes
    EXPECT_TRUE(Shown());
}

TEST_F(WebBanner, AnAddressThatIsNotVerifiedIsNotFetched) {
    // An http address is fetched over https; another scheme is refused.
    const struct {
        const char* url;
        const char* fetched;
    } cases[] = {
        {"https://service.test/banner", "https://service.test/banner"},
        {"HTTP://service.test/banner", "https://service.test/banner"},
        {"http://service.test/banner?x=1", "https://service.test/banner?x=1"},
        {"file:///etc/passwd", ""},
        {"ftp://service.test/banner", ""},
        {"service.test/banner", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(BannerAddress(c.url), c.fetched) << c.url;
    m_browser->Navigate("file:///etc/hostname");
    ASSERT_TRUE(WaitAnswered());
    EXPECT_FALSE(Shown());
}

TEST(BannerPageType, ThePagesFirstBytesTellAPictureFromText) {
    const struct {
        std::string body;
        const char* type;
    } cases[] = {
        {std::string("\x89PNG\r\n\x1a\n", 8) + "rest", "image/png"},
        {"\xff\xd8\xff\xe0 jfif", "image/jpeg"},
        {"GIF89a...", "image/gif"},
        {"GIF87a...", "image/gif"},
        {"BM....", "image/bmp"},
        {"<html><b>Call for less</b></html>", "text/html"},
        {"\x89PN", "text/html"},
        {"", "text/html"},
    };
    for (const auto& c : cases) EXPECT_EQ(SniffBannerType(c.body), c.type) << c.body;
}

}  // namespace
