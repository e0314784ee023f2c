// Kernel notifications: every code reaches the main window with its payload,
// state windows hear every state change, and nothing is sent without a window.
#include "tests/kernel/session/loopback_router.h"

namespace kernel_test {
namespace {

using Notify = LoopbackKernelFixture;

// Sends `code` with the payload kind its table row names.
bool SendWithPayload(CKernel& kernel, int32_t code) {
    Msg m;
    m.HeaderV2Present = true;
    m.HeaderV2.MessageType = 900 + code;
    switch (GetNotificationPayload(code)) {
        case ENotifyPayload::None:
            return kernel.NotifyMainWindow(code);
        case ENotifyPayload::Value:
            return kernel.NotifyMainWindowEx(code, 1000 + code);
        case ENotifyPayload::Message:
            return kernel.NotifyMainWindowWithMessage(code, &m);
        case ENotifyPayload::Text:
            return kernel.NotifyMainWindowWithText(code, "text " + std::to_string(code));
        case ENotifyPayload::TextAndValue:
            return kernel.NotifyMainWindowWithTextAndValue(code, "bob", 2);
        case ENotifyPayload::Cell:
            return kernel.NotifyMainWindowWithValue(code, 77);
        case ENotifyPayload::Contact: {
            auto c = std::make_unique<CContact>();
            c->m_UserName = "carol";
            return kernel.NotifyMainWindowWithContact(code, std::move(c));
        }
        case ENotifyPayload::Group: {
            auto g = std::make_unique<CContactGroup>();
            g->m_Number = 9;
            return kernel.NotifyMainWindowWithGroup(code, std::move(g));
        }
        case ENotifyPayload::Status: {
            auto s = std::make_unique<CContactStatusRecord>();
            s->m_iOldStatus = 1;
            s->m_iNewStatus = 3;
            return kernel.NotifyMainWindowWithStatus(std::move(s));
        }
        case ENotifyPayload::Profile: {
            auto p = std::make_unique<CContactProfileRecord>();
            p->m_csUserName = "dave";
            return kernel.NotifyMainWindowWithProfile(std::move(p));
        }
    }
    return false;
}

TEST_F(Notify, EveryCodeArrivesWithItsPayload) {
    for (int32_t code = 0; code < kKernelNotificationCount; ++code) {
        SCOPED_TRACE(GetKernelNotificationName(code));
        window.m_received.clear();
        ASSERT_TRUE(SendWithPayload(kernel, code));
        ASSERT_EQ(window.m_received.size(), 1u);
        const Received& r = window.m_received[0];
        EXPECT_EQ(r.message, WM_KERNEL_NOTIFY);
        EXPECT_EQ(static_cast<int32_t>(r.wParam), code);
        switch (GetNotificationPayload(code)) {
            case ENotifyPayload::None:
                EXPECT_EQ(r.lParam, 0);
                break;
            case ENotifyPayload::Value:
                EXPECT_EQ(r.lParam, 1000 + code);
                break;
            case ENotifyPayload::Message:
                ASSERT_TRUE(r.signaling);
                EXPECT_EQ(r.signaling->HeaderV2.MessageType, 900 + code);
                break;
            case ENotifyPayload::Text:
                ASSERT_TRUE(r.text);
                EXPECT_EQ(*r.text, "text " + std::to_string(code));
                break;
            case ENotifyPayload::TextAndValue:
                ASSERT_TRUE(r.textValue);
                EXPECT_EQ(r.textValue->m_csText, "bob");
                EXPECT_EQ(r.textValue->m_iValue, 2);
                break;
            case ENotifyPayload::Cell:
                ASSERT_TRUE(r.cell);
                EXPECT_EQ(*r.cell, 77);
                break;
            case ENotifyPayload::Contact:
                ASSERT_TRUE(r.contact);
                EXPECT_EQ(r.contact->m_UserName, "carol");
                break;
            case ENotifyPayload::Group:
                ASSERT_TRUE(r.group);
                EXPECT_EQ(r.group->m_Number, 9u);
                break;
            case ENotifyPayload::Status:
                ASSERT_TRUE(r.status);
                EXPECT_EQ(r.status->m_iOldStatus, 1);
                EXPECT_EQ(r.status->m_iNewStatus, 3);
                break;
            case ENotifyPayload::Profile:
                ASSERT_TRUE(r.profile);
                EXPECT_EQ(r.profile->m_csUserName, "dave");
                break;
        }
    }
}

TEST(NotificationNames, AsLogged) {
    EXPECT_STREQ(GetKernelNotificationName(0), "msgCONNECTING");
    EXPECT_STREQ(GetKernelNotificationName(22), "msgShowReloginDlg");
    EXPECT_STREQ(GetKernelNotificationName(31), "msgSubscriptionMutation");
    EXPECT_STREQ(GetKernelNotificationName(32), "Unknown");
    EXPECT_STREQ(GetKernelNotificationName(-1), "Unknown");
    EXPECT_STREQ(GetConnectionStateName(9), "REGISTERING");
    EXPECT_STREQ(GetConnectionStateName(10), "Unknown");
    EXPECT_STREQ(GetConnectionEventName(34), "CONNECTION_IS_FINE");
    EXPECT_STREQ(GetConnectionEventName(35), "Unknown");
    EXPECT_STREQ(GetKernelTimerName(100), "ZupProxyWantsToStop");
    EXPECT_STREQ(GetKernelTimerName(4), "Unknown");
}

// Payloads that never reach a window are freed (the sanitizer checks that
// nothing leaks or is freed twice).
TEST_F(Notify, NothingIsSentAfterShutdownStepTwoAndNoPayloadLeaks) {
    kernel.ShutdownStep2();
    for (int32_t code = 0; code < kKernelNotificationCount; ++code) EXPECT_FALSE(SendWithPayload(kernel, code));
    EXPECT_TRUE(window.m_received.empty());
}

TEST_F(Notify, DestroyedWindowGetsNothing) {
    window.DestroyWindow();
    for (int32_t code = 0; code < kKernelNotificationCount; ++code) EXPECT_FALSE(SendWithPayload(kernel, code));
}

TEST_F(Notify, PayloadsQueuedForAnotherThreadAreFreedWhenNeverDelivered) {
    // The window lives on another thread that ends without taking its messages.
    std::unique_ptr<RecordingWindow> remote;
    std::thread owner([&] { remote = std::make_unique<RecordingWindow>(); });
    owner.join();
    LoopbackRouter quiet;  // the fixture's router stays with the fixture's kernel
    CKernel other{quiet.Route()};
    int32_t reason = 0, code = 0;
    other.Init(nullptr, remote->GetSafeHwnd(), WM_KERNEL_NOTIFY, 0, 0, 0, reason, code);
    for (int32_t c = 0; c < kKernelNotificationCount; ++c) SendWithPayload(other, c);
    other.ShutdownStep6();
    std::thread closer([&] { remote.reset(); });
    closer.join();
}

TEST_F(Notify, StateWindowsHearEveryStateInRegistrationOrder) {
    RecordingWindow first, second;
    kernel.RegisterStateWindow(true, first.GetSafeHwnd(), 0x8100);
    kernel.RegisterStateWindow(true, second.GetSafeHwnd(), 0x8101);
    kernel.RegisterStateWindow(true, first.GetSafeHwnd(), 0x8102);
    kernel.SetConnectionState(csCONNECTING);
    ASSERT_EQ(first.m_received.size(), 2u);
    EXPECT_EQ(first.m_received[0].message, 0x8100u);
    EXPECT_EQ(first.m_received[1].message, 0x8102u);
    EXPECT_EQ(first.m_received[0].wParam, static_cast<WPARAM>(csCONNECTING));
    ASSERT_EQ(second.m_received.size(), 1u);

    // Removing a window registered twice removes its first registration only.
    kernel.RegisterStateWindow(false, first.GetSafeHwnd(), 0);
    first.m_received.clear();
    kernel.SetConnectionState(csLOGGED_ON);
    ASSERT_EQ(first.m_received.size(), 1u);
    EXPECT_EQ(first.m_received[0].message, 0x8102u);
    EXPECT_EQ(first.m_received[0].wParam, static_cast<WPARAM>(csLOGGED_ON));
}

}  // namespace
}  // namespace kernel_test
