#pragma once
// Fakes around a click-to-call: a host that keeps what it is asked to send,
// an owner window that records every notification with its text, and the
// process's timer service on a tick count that moves only when told to.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "calls/Click2Call.h"
#include "calls/Click2CallHost.h"
#include "framework/core/sync/Synchronization.h"
#include "framework/core/timers/TimerService.h"
#include "platform/time/Clock.h"
#include "platform/win/Window.h"
#include "tests/support/Home.h"

using Msg = CVoipSignalingMessageV2;

class CClick2CallTestPeer {
public:
    enum ETimer { tResponseExpected, tCleanup, tDuration, tAutoAddContact };
    static uint32_t* Timer(CClick2Call& c, ETimer timer) {
        switch (timer) {
            case tResponseExpected:
                return &c.m_uiTimerResponseExpected;
            case tCleanup:
                return &c.m_uiTimerCleanup;
            case tDuration:
                return &c.m_uiTimerDuration;
            default:
                return &c.m_uiTimerAutoAddContact;
        }
    }
    // As the timer service fires it: a one-shot timer is forgotten first.
    static void Fire(CClick2Call& c, ETimer timer) {
        if (timer != tDuration) {
            Tav::Ng::Synchronization::CFrameworkLock lock;
            c.StopTimer(Timer(c, timer));
        }
        c.OnTimer(Timer(c, timer));
    }
    // The timers the service knows, as letters: R, C, D, A.
    static std::string ActiveTimers(CClick2Call& c) {
        std::string out;
        const char letters[] = "RCDA";
        for (int t = tResponseExpected; t <= tAutoAddContact; ++t)
            if (c.IsTimerActive(Timer(c, static_cast<ETimer>(t)))) out += letters[t];
        return out;
    }
    static uint32_t Duration(CClick2Call& c) {
        Tav::Ng::Synchronization::CFrameworkLock lock;
        return c.m_uiDuration;
    }
};

namespace c2c_test {

class FakeHost final : public calls::IClick2CallHost {
public:
    bool IsLoggedOn() override { return m_loggedOn; }
    bool AllocateCallId(CP2PReference*, int32_t& callId) override {
        if (!m_allocate) return false;
        callId = m_callId;
        return true;
    }
    bool SendToServer(Msg& message) override {
        m_sent.push_back(message);
        return true;
    }
    bool GetPublicKeyText(std::string& text, size_t limit) override {
        text = m_key.substr(0, limit);
        return !m_key.empty();
    }
    bool GetProductVersion(int32_t& major, int32_t& minor, int32_t& build) override {
        if (!m_haveFacts) return false;
        major = 4, minor = 2, build = 913;
        return true;
    }
    bool GetMacAddress(std::array<uint8_t, 6>& address) override {
        if (!m_haveFacts) return false;
        address = {0x00, 0x1b, 0x21, 0x3c, 0x4d, 0x5e};
        return true;
    }
    bool IsPresentationRestricted() override { return m_restricted; }
    bool IsAutoPhonebookEnabled() override { return m_autoPhonebook; }
    void CountUsage(int32_t counter) override { m_usage.push_back(counter); }

    bool m_loggedOn = true;
    bool m_allocate = true;
    int32_t m_callId = 7;
    std::string m_key;
    bool m_haveFacts = false;
    bool m_restricted = false;
    bool m_autoPhonebook = true;
    std::vector<Msg> m_sent;
    std::vector<int32_t> m_usage;
};

struct Note {
    int32_t code = 0;
    platform::win::LPARAM lParam = 0;
    std::unique_ptr<std::string> text;
};

class OwnerWindow final : public platform::win::CWindow {
public:
    OwnerWindow() { EXPECT_TRUE(Create()); }
    ~OwnerWindow() override { DestroyWindow(); }
    platform::win::LRESULT WindowProc(platform::win::UINT message, platform::win::WPARAM wParam,
                                      platform::win::LPARAM lParam) override {
        if (message != WM_CLICK2CALL_NOTIFY) return CWindow::WindowProc(message, wParam, lParam);
        Note n;
        n.code = static_cast<int32_t>(wParam);
        n.lParam = lParam;
        n.text = platform::win::TakeMessagePayload<std::string>(lParam);
        m_notes.push_back(std::move(n));
        return 0;
    }
    std::vector<int32_t> Codes() const {
        std::vector<int32_t> out;
        for (const auto& n : m_notes) out.push_back(n.code);
        return out;
    }
    std::vector<Note> m_notes;
};

// The process's timer service, started on a tick count that stands still:
// timers are known to it but fire only when a test fires them.
class TimerEnvironment final : public ::testing::Environment {
public:
    void SetUp() override {
        m_scope = std::make_unique<platform::ScopedTickSource>(m_ticks);
        m_ticks.Set(1000000);
        ASSERT_TRUE(Tav::CTimerService::GetInstance().Start(TAV_FRAMEWORK_MUTEX));
    }
    void TearDown() override {
        Tav::CTimerService::GetInstance().Stop();
        m_scope.reset();
    }
    static platform::FakeTickSource& Ticks() { return m_ticks; }

private:
    static inline platform::FakeTickSource m_ticks{1000000};
    std::unique_ptr<platform::ScopedTickSource> m_scope;
};

// A message of the server for the click-to-call's slot.
inline Msg ServerMessage(int32_t type) {
    Msg m;
    m.HeaderV2Present = true;
    m.HeaderV2.MessageType = type;
    return m;
}

inline Msg ServerEnd(int32_t type, int32_t cause, int32_t location, const std::string& text = "ended") {
    Msg m = ServerMessage(type);
    m.EndCauseV1Present = true;
    m.EndCauseV1 = {cause, text};
    if (location >= 0) {
        m.EndLocationV1Present = true;
        m.EndLocationV1 = static_cast<uint32_t>(location);
    }
    return m;
}

// A temporary folder, removed with everything in it.
class TempFolder {
public:
    TempFolder() { EXPECT_TRUE(m_folder.Made()); }
    std::string File(const std::string& name) const { return m_folder.Path().string() + "/" + name; }

private:
    testsupport::TemporaryFolder m_folder{"talmo-calls"};
};

// Local times in a fixed zone without daylight saving for the test's life.
class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char* zone) {
        m_zone.Set("TZ", zone);
        platform::ReloadTimeZone();
    }
    ~ScopedTimeZone() {
        m_zone.Restore();
        platform::ReloadTimeZone();
    }

private:
    testsupport::ScopedEnvironment m_zone;
};

}  // namespace c2c_test
