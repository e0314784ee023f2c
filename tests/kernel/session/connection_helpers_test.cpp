// The kernel on its own connection helpers and local peers: the internet
// test answered or refused by dnsmasq, the web configuration refused by its
// site, and the connection server's name resolved by dnsmasq through the
// kernel's resolver.
#include <arpa/inet.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "platform/time/Clock.h"
#include "protocol/crypto/ProductInfo.h"
#include "tests/kernel/session/loopback_router.h"

namespace kernel_test {
namespace {

class ConnectionHelpers : public ::testing::Test {
protected:
    void Start(bool knowsPool) {
        peers = std::make_unique<ConnectionPeers>(
            nullptr, std::vector<std::string>{"--address=/udp.connectionserver." + GetProductDomain() + "/127.0.0.9"},
            knowsPool);
        ASSERT_TRUE(peers->Ready());
        kernel = std::make_unique<CKernel>(router.Route(), peers->Helpers());
        kernel->SetAccountUserName(kUser);
        int32_t reason = 0, code = 0;
        ASSERT_TRUE(kernel->Init(nullptr, window.GetSafeHwnd(), WM_KERNEL_NOTIFY, WM_CALL_NOTIFY, WM_P2PSESSION_NOTIFY,
                                 WM_CLICK2CALL_NOTIFY, reason, code));
        ASSERT_TRUE(router.KernelStarted());
    }
    void TearDown() override {
        if (!kernel) return;
        kernel->ShutdownStep1();
        kernel->ShutdownStep2();
        kernel->ShutdownStep4();
        kernel->ShutdownStep5();
        kernel->ShutdownStep6();
        kernel->ShutdownStep7();
        kernel.reset();
    }
    // Until `event` has been handled (the helpers answer on their own
    // threads), with a deadline; the events handled so far in `events`.
    bool WaitForEvent(int32_t event) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        for (;;) {
            for (const auto& e : kernel->TakePostedEvents()) events.push_back(e.m_iEvent);
            if (std::find(events.begin(), events.end(), event) != events.end()) return true;
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    // The main window's notifications of `code`, its queue handled first.
    std::vector<const Received*> Notifications(int32_t code) {
        platform::win::MSG msg;
        while (platform::win::PeekMessage(&msg, nullptr, 0, 0, 1)) platform::win::DispatchMessage(&msg);
        return window.Notifications(code);
    }
    // The events of `wanted` in the order they were handled.
    std::vector<int32_t> InOrder(const std::vector<int32_t>& wanted) const {
        std::vector<int32_t> out;
        for (int32_t e : events)
            if (std::find(wanted.begin(), wanted.end(), e) != wanted.end()) out.push_back(e);
        return out;
    }

    // The kernel's timers stand still: only the helpers' answers move it.
    platform::FakeTickSource ticks{1000};
    platform::ScopedTickSource scopedTicks{ticks};
    TempHome home;
    LoopbackRouter router;
    RecordingWindow window;
    std::unique_ptr<ConnectionPeers> peers;
    std::unique_ptr<CKernel> kernel;
    std::vector<int32_t> events;
};

// The internet test passes, the refused web configuration lets the attempt
// go on, and the kernel's resolver finds the UDP connection server in the
// service's domain with its port.
TEST_F(ConnectionHelpers, TheServerIsFoundAfterTheInternetTestAndTheRefusedWebConfiguration) {
    Start(true);
    kernel->Connect();
    ASSERT_TRUE(WaitForEvent(evADDRESS_OK));
    EXPECT_EQ(InOrder({evINTERNET_OK, evINTERNET_NOT_OK, evCONFIG_LOADED, evCONFIG_FAILED, evADDRESS_OK}),
              (std::vector<int32_t>{evINTERNET_OK, evCONFIG_FAILED, evADDRESS_OK}));
    EXPECT_EQ(router.Router().GetConnectionMethod(), CCallRouter::methodUdp);
    uint8_t bytes[16] = {};
    kernel->GetServerAddress(bytes);
    sockaddr_in server{};
    std::memcpy(&server, bytes, sizeof server);
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &server.sin_addr, text, sizeof text);
    EXPECT_STREQ(text, "127.0.0.9");
    EXPECT_EQ(ntohs(server.sin_port), 11113);
}

// A name server that does not know the time-server pool: no internet, and
// the test is asked again later.
TEST_F(ConnectionHelpers, AnUnknownPoolMeansNoInternet) {
    Start(false);
    kernel->Connect();
    ASSERT_TRUE(WaitForEvent(evINTERNET_NOT_OK));
    EXPECT_EQ(kernel->GetConnectionState(), csNULL);
    EXPECT_TRUE(kernel->IsTimerRunning(tmReCheckInternet));
    const auto off = Notifications(msgLOGGED_OFF);
    ASSERT_EQ(off.size(), 1u);
    EXPECT_EQ(off[0]->lParam, kReasonNoInternet);
}

}  // namespace
}  // namespace kernel_test
