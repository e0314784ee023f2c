// A restore with the kernel logged on to the local test service: the file's
// contacts that the list lacks are offered for review, nothing reaches the
// service until the review confirms, then one contact request per new
// contact, whose replies come to the restore's window and message.
#include <gtest/gtest.h>

#include <condition_variable>
#include <fstream>
#include <mutex>

#include "contacts/files/ContactListFile.h"
#include "framework/core/timers/TimerClock.h"
#include "framework/core/timers/TimerService.h"
#include "p2p/CallRouter.h"
#include "platform/time/Clock.h"
#include "tests/kernel/session/kernel_test_support.h"
#include "tests/kernel/session/service_program.h"
#include "tests/zup/MemoryZupStorage.h"
#include "zup/Zup.h"

namespace {

namespace win = platform::win;
using servicetest::Certificates;
using servicetest::kRealWait;
using Msg = CVoipSignalingMessageV2;

constexpr uint32_t kRestoreMessage = win::WM_APP + 17;

using zuptest::MemoryZupStorage;

// Holds the restore in its review until the test confirms.
class HeldReview final : public IContactRestoreReview {
public:
    std::vector<CContact> ReviewRestore(const std::string&, const std::vector<CContact>& contacts) override {
        std::unique_lock<std::mutex> guard(lock);
        for (const CContact& c : contacts) offered.push_back(c.m_UserName);
        asked = true;
        changed.notify_all();
        changed.wait(guard, [this] { return confirmed; });
        return contacts;
    }
    bool WaitAsked() {
        std::unique_lock<std::mutex> guard(lock);
        return changed.wait_for(guard, kRealWait, [this] { return asked; });
    }
    void Confirm() {
        std::lock_guard<std::mutex> guard(lock);
        confirmed = true;
        changed.notify_all();
    }

    std::mutex lock;
    std::condition_variable changed;
    bool asked = false, confirmed = false;
    std::vector<std::string> offered;
};

// The restore's result and the service's replies to its requests.
class RestoreWindow final : public win::CWindow {
public:
    RestoreWindow() { EXPECT_TRUE(Create()); }
    ~RestoreWindow() override { DestroyWindow(); }
    win::LRESULT WindowProc(win::UINT message, win::WPARAM wParam, win::LPARAM lParam) override {
        if (message != kRestoreMessage) return CWindow::WindowProc(message, wParam, lParam);
        if (wParam <= 5) {
            results.push_back(static_cast<int>(wParam));
        } else if (auto reply = win::TakeMessagePayload<Msg>(lParam)) {
            replies.push_back(reply->UsernameV1.Username);
        }
        return 0;
    }
    std::vector<int> results;
    std::vector<std::string> replies;
};

class RestoreAtService : public ::testing::Test {
protected:
    void SetUp() override {
        scopedTicks = std::make_unique<platform::ScopedTickSource>(ticks);
        ASSERT_TRUE(Certificates::Get().Ready());
        const char* old = std::getenv("SSL_CERT_FILE");
        if (old != nullptr) m_oldCertFile = old;
        setenv("SSL_CERT_FILE", Certificates::Get().Ca().c_str(), 1);
        ASSERT_TRUE(program.Start(home.Path() / "service.out", {"--own-stun-port"}));
        timers = std::make_unique<Tav::CTimerService>(Tav::Ng::Synchronization::CSynchronization::GetFrameworkMutex(),
                                                      clock);
        Zup::CZup::TOptions zupOptions;
        zupOptions.m_timers = timers.get();
        zupOptions.m_clock = &clock;
        zup = std::make_unique<Zup::CZup>(zupOptions);
        CCallRouter::TOptions options;
        options.m_timers = timers.get();
        options.m_zup = zup.get();
        options.m_stunPort = program.m_stun;
        options.m_tlsPort = 0;
        router = std::make_unique<CCallRouter>(options);
        // The internet test (dnsmasq) and the refused web configuration run
        // for real on local peers.
        peers = std::make_unique<kernel_test::ConnectionPeers>(zup.get());
        ASSERT_TRUE(peers->Ready());
        kernel = std::make_unique<CKernel>(router.get(), peers->Helpers());
        kernel->SetServices(&services);
        kernel->SetRandomSource([] { return 1u; });
        ASSERT_TRUE(kernel->StartZupTransport(&zupStorage));
        services.m_switches = {{"udp", ""}, {"server", "127.0.0.1"}, {"port", std::to_string(program.m_udp)}};
        int32_t reason = 0, code = 0;
        ASSERT_TRUE(kernel->Init(nullptr, mainWindow.GetSafeHwnd(), WM_KERNEL_NOTIFY, WM_CALL_NOTIFY,
                                 WM_P2PSESSION_NOTIFY, WM_CLICK2CALL_NOTIFY, reason, code));
    }
    void TearDown() override {
        if (zup) zup->Exit();
        if (kernel) {
            kernel->ShutdownStep3(0, "test over");
            kernel->ShutdownStep4();
            kernel->ShutdownStep5();
            kernel->ShutdownStep6();
            kernel->ShutdownStep7();
        }
        kernel.reset();
        peers.reset();
        router.reset();
        zup.reset();
        if (timers) timers->Stop();
        if (m_oldCertFile.empty())
            unsetenv("SSL_CERT_FILE");
        else
            setenv("SSL_CERT_FILE", m_oldCertFile.c_str(), 1);
        scopedTicks.reset();
    }

    // The kernel works on its own threads; the test polls its state and the
    // windows' messages until what it waits for is there.
    template <typename Done>
    bool Until(Done done) {
        const auto deadline = std::chrono::steady_clock::now() + kRealWait;
        while (std::chrono::steady_clock::now() < deadline) {
            win::MSG msg;
            while (win::PeekMessage(&msg, nullptr, 0, 0, 1)) win::DispatchMessage(&msg);
            if (kernel->GetConnectionState() == csNULL && kernel->IsTimerRunning(tmReConnect))
                kernel->OnTimer(tmReConnect);
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return done();
    }
    bool LogOn() {
        kernel->Connect();
        return Until([this] { return kernel->GetConnectionState() == csLOGGED_ON; });
    }
    size_t ContactRequestsHeard() const {
        const std::string log = program.Log();
        size_t count = 0;
        for (size_t at = log.find("\"dir\":\"in\",\"type\":5,"); at != std::string::npos;
             at = log.find("\"dir\":\"in\",\"type\":5,", at + 1))
            ++count;
        return count;
    }

    platform::FakeTickSource ticks{1000};
    std::unique_ptr<platform::ScopedTickSource> scopedTicks;
    kernel_test::TempHome home;
    servicetest::ServiceProgram program;
    kernel_test::FakeServices services;
    kernel_test::RecordingWindow mainWindow;
    Tav::Ng::CFakeTimerClock clock;
    std::unique_ptr<Tav::CTimerService> timers;
    MemoryZupStorage zupStorage;
    std::unique_ptr<Zup::CZup> zup;
    std::unique_ptr<CCallRouter> router;
    std::unique_ptr<kernel_test::ConnectionPeers> peers;
    std::unique_ptr<CKernel> kernel;
    std::string m_oldCertFile;
};

TEST_F(RestoreAtService, AddsOnlyTheNewContactsOnceConfirmed) {
    ASSERT_TRUE(LogOn()) << GetConnectionStateName(kernel->GetConnectionState()) << "\n" << program.Log();
    // The service's list of alice (bob, carol, dave) is in the table.
    ASSERT_TRUE(Until([this] {
        CContact found;
        return kernel->GetContactTable().ContactTable_FindContactByName("dave", 0, found);
    }));

    const auto path = home.Path() / "restore.vcf";
    std::ofstream(path, std::ios::binary)
        << "BEGIN:VCARD\r\nVERSION:3.0\r\nN:bob\r\nX-VOIP-USERNAME:bob\r\nEND:VCARD\r\n"
           "BEGIN:VCARD\r\nN:erin\r\nX-VOIP-USERNAME:erin\r\nEND:VCARD\r\n"
           "BEGIN:VCARD\r\nN:dave\r\nEND:VCARD\r\n"
           "BEGIN:VCARD\r\nN:0201234567\r\nX-VOIP-PSTNNUMBER:0201234567\r\n"
           "END:VCARD\r\n";
    CKernelContactListHost host(*kernel, {});
    HeldReview review;
    RestoreWindow window;
    CContactListFile file(host, review);
    file.Start(window.GetSafeHwnd(), kRestoreMessage, CContactListFile::kImport, path.string(), "vcf", nullptr);
    ASSERT_TRUE(review.WaitAsked());
    EXPECT_EQ(review.offered, (std::vector<std::string>{"erin", "0201234567"}));
    // Offered, not sent: the service has heard no request.
    EXPECT_EQ(ContactRequestsHeard(), 0u);

    review.Confirm();
    ASSERT_TRUE(Until([&] { return !window.results.empty() && window.replies.size() == 2; }))
        << window.results.size() << " results, " << window.replies.size() << " replies\n"
        << program.Log();
    file.Stop(CContactListFile::kImport);
    EXPECT_EQ(window.results, std::vector<int>{ImportContactsSent});
    EXPECT_EQ(window.replies, (std::vector<std::string>{"erin", "0201234567"}));
    EXPECT_EQ(ContactRequestsHeard(), 2u);
    EXPECT_EQ(file.GetRequestCounts().sent, 2);
    EXPECT_EQ(file.GetRequestCounts().failed, 0);
}

}  // namespace
