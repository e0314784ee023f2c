#pragma once
// What the composition's logon tests share: the service's web
// configuration page and the stored account.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <atomic>
#include <filesystem>
#include <optional>
#include <string>

#include "TalmoVersion.h"
#include "framework/connections/dns/WebRequest.h"
#include "framework/core/startup/Tav.h"
#include "framework/core/timers/TimerService.h"
#include "platform/registry/Registry.h"
#include "protocol/crypto/StoredSecrets.h"
#include "tests/support/Home.h"

namespace composition_test {

// The service's web configuration page: answered a moment after it is asked,
// on the timer service's thread with the framework lock held, as the request
// layer answers. Every call comes with the framework lock held.
class CConfigPage final : public Tav::Ng::Dns::IWebTextRequester, public Tav::ITimerItf {
public:
    bool RequestText(const std::string& url, Tav::IWebRequestText* callback, void* context,
                     uintptr_t& request) override {
        m_url = url;
        m_callback = callback;
        m_context = context;
        request = m_pending = ++m_next;
        Tav::CTimerService::GetInstance().SetTimer(this, &m_timer, 1, false);
        return true;
    }
    void Cancel(uintptr_t request) override {
        if (request != m_pending) return;
        Tav::CTimerService::GetInstance().KillTimer(&m_timer);
        m_pending = 0;
    }
    void OnTimer(void*) override {
        if (m_pending == 0) return;
        const uintptr_t request = m_pending;
        m_pending = 0;
        m_callback->OnTextLine(m_context, request, "FORCEZUP=0");
        m_callback->OnTextComplete(m_context, request);
        ++m_answered;
    }
    std::atomic<int> m_answered{0};
    std::string m_url;

private:
    Tav::IWebRequestText* m_callback = nullptr;
    void* m_context = nullptr;
    uintptr_t m_pending = 0;
    uintptr_t m_next = 0;
    int m_timer = 0;
};

// The stored account as the account dialog keeps it.
inline void StoreAccount(const std::string& user, const std::string& password) {
    platform::registry::Key key;
    ASSERT_EQ(platform::registry::Key::Create(
                  platform::registry::Hive::CurrentUser,
                  std::string("Software\\") + TALMO_COMPANY_NAME + "\\" + TALMO_PRODUCT_NAME + "\\Accounts", key),
              platform::registry::Error::Ok);
    ASSERT_EQ(key.SetString("Username", user), platform::registry::Error::Ok);
    CStoredSecrets secrets;
    std::string stored;
    ASSERT_TRUE(secrets.Protect(password, stored));
    ASSERT_EQ(key.SetBinary("Password", stored), platform::registry::Error::Ok);
}

// The Zup transport's proxy, as its texts keep it.
inline void StoreZupProxy(uint16_t port) {
    platform::registry::Key key;
    ASSERT_EQ(platform::registry::Key::Create(
                  platform::registry::Hive::CurrentUser,
                  std::string("Software\\") + TALMO_COMPANY_NAME + "\\" + TALMO_PRODUCT_NAME + "\\Zup", key),
              platform::registry::Error::Ok);
    ASSERT_EQ(key.SetString("EnforcedProxies", "127.0.0.1:" + std::to_string(port)), platform::registry::Error::Ok);
}

// A composition test in a home of its own (TALMO_HOME under /tmp, named
// after the test), with the framework's options of a client that runs
// alone. A death test's child runs the set-up again and has a home of its
// own.
class HomeTest : public ::testing::Test {
protected:
    explicit HomeTest(std::string name) : m_name(std::move(name)) {}
    void SetUp() override {
        ASSERT_TRUE(m_scopedHome.emplace("talmo-" + m_name).Made());
        m_home = m_scopedHome->Path().string();
        CTav::COptions& options = CTav::GetOptions();
        options.m_bFrameworkSplash = false;
        options.m_bManagementServiceLink = false;
        options.m_bStatusMessages = false;
        options.m_bVersionServerOff = true;
        options.m_bDuplicateInstanceProtectionOff = true;
        CTav::GetSystem()->PublishApplicationInfo();
    }
    void TearDown() override { m_scopedHome.reset(); }

    std::string m_name;
    std::string m_home;
    std::optional<testsupport::ScopedTalmoHome> m_scopedHome;
};

}  // namespace composition_test
