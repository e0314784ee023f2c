#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "ReportPeers.h"
#include "ShellFixture.h"
#include "framework/core/sync/Synchronization.h"
#include "ui/shell/ErrorReport.h"
#include "ui/shell/RegistryHelpers.h"

namespace {

using namespace ui::shell;
using shell_test::HttpsListener;
using shell_test::WaitUntil;

// The value of a query field, or "<absent>".
std::string Field(const std::string& query, const std::string& name) {
    const std::string key = name + "=";
    size_t at = query.find("?" + key);
    if (at == std::string::npos) at = query.find("&" + key);
    if (at == std::string::npos) return "<absent>";
    at += key.size() + 1;
    return query.substr(at, query.find('&', at) - at);
}

class ErrorReportTest : public shell_test::TempHome {
protected:
    void SetUp() override {
        TempHome::SetUp();
        const char* previous = std::getenv("SSL_CERT_FILE");
        m_savedCaFile = previous ? previous : "";
        m_hadCaFile = previous != nullptr;
    }
    void TearDown() override {
        SetErrorReportFactsSource(nullptr);
        if (m_hadCaFile) {
            ::setenv("SSL_CERT_FILE", m_savedCaFile.c_str(), 1);
        } else {
            ::unsetenv("SSL_CERT_FILE");
        }
        TempHome::TearDown();
    }
    // A listener of the test's own, trusted through SSL_CERT_FILE.
    void StartListener(bool hold = false) {
        const std::string folder = m_home + "/https";
        std::filesystem::create_directories(folder);
        ASSERT_TRUE(m_listener.Start(folder, hold)) << shell_test::ReadWholeFile(folder + "/server.log");
        ::setenv("SSL_CERT_FILE", m_listener.CaFile().c_str(), 1);
        const std::string url = m_listener.Url();
        SetErrorReportFactsSource([url](CErrorReportFacts& facts) {
            facts.siteUrl = url;
            facts.productName = "Talmo & Co";
            facts.productDomain = "talmo.example";
            facts.heartbeatIntervalMs = 10000;
        });
    }
    HttpsListener m_listener;
    std::string m_savedCaFile;
    bool m_hadCaFile = false;
};

TEST_F(ErrorReportTest, QueryCarriesTheFieldsInOrderEachValuePercentEncoded) {
    struct Case {
        const char* what;
        bool loggedOn;
        std::string storedUser, previousUser, address;
        std::string expectVun, expectPvun, expectCm, expectAdr;
    };
    const Case cases[] = {
        {"logged on with a stored user", true, "bob smith", "old", "", "bob%20smith", "<absent>", "UDP", "<absent>"},
        {"no stored user: the older one", false, "", "carol&x=1", "", "<absent>", "carol%26x%3D1", "<absent>",
         "<absent>"},
        {"an address given", false, "dave", "", "a b@c", "dave", "<absent>", "<absent>", "a%20b%40c"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RegistryDeleteKeyTree(CurrentUserRoot(), ApplicationRegistryPath() + "\\Accounts");
        if (!c.previousUser.empty()) {
            ASSERT_TRUE(AppProfileWriteString("Accounts", "Username", c.previousUser));
        }
        CErrorReportFacts facts;
        facts.heartbeatIntervalMs = 15000;
        facts.storedUserName = c.storedUser;
        facts.loggedOn = c.loggedOn;
        facts.connectionMethod = "UDP";
        facts.productName = "Talmo";
        facts.productDomain = "talmo.example";
        facts.versionKnown = true;
        facts.productVersion = "1.2.3.4";
        facts.majorVersion = 1;
        facts.minorVersion = 2;
        facts.buildVersion = 3;
        const std::string query = BuildErrorReportQuery(facts, c.address, "Skin not loaded: 100%", 1000000, 900000);
        EXPECT_EQ(query.rfind("/MailTextV2.aspx?subject=Skin%20not%20loaded%3A%20100%25&ip=", 0), 0u) << query;
        EXPECT_EQ(Field(query, "VUN"), c.expectVun);
        EXPECT_EQ(Field(query, "PVUN"), c.expectPvun);
        EXPECT_EQ(Field(query, "CM"), c.expectCm);
        EXPECT_EQ(Field(query, "ADR"), c.expectAdr);
        EXPECT_EQ(Field(query, "PV"), "1.2.3.4");
        EXPECT_EQ(Field(query, "BUILDV"), "3");
        EXPECT_EQ(Field(query, "CUT"), "1%20days%2003%3A46%3A40");
        EXPECT_NE(Field(query, "TVM"), "<absent>");
        // The address follows the heartbeat at once.
        if (!c.address.empty()) {
            EXPECT_NE(query.find("&HB=15000&ADR="), std::string::npos) << query;
        }
        // No value can add a field of its own.
        for (const char* name : {"subject", "ip", "user", "cp", "time", "HB", "PRODUCT", "DOMAIN", "CST"})
            EXPECT_NE(Field(query, name), "<absent>") << name;
    }
}

TEST_F(ErrorReportTest, AReportArrivesAtTheHttpsListenerWithItsFieldsAndText) {
    StartListener();
    SendErrorReport(false, false, "", "Server time-out", "no answer from %s in %d ms", "cs1", 5000);
    const auto requests = m_listener.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(Field(requests[0], "subject"), "Server%20time-out");
    EXPECT_EQ(Field(requests[0], "PRODUCT"), "Talmo%20%26%20Co");
    EXPECT_EQ(Field(requests[0], "DOMAIN"), "talmo.example");
    EXPECT_EQ(Field(requests[0], "HB"), "10000");
    EXPECT_EQ(Field(requests[0], "CM"), "<absent>");  // not logged on
    EXPECT_EQ(m_listener.Body(1), "no answer from cs1 in 5000 ms");
    EXPECT_EQ(m_listener.Agent(), "Quennix message");
}

TEST_F(ErrorReportTest, TraceAndLogSectionsEndTheTextAndAThreadedReportArrivesToo) {
    StartListener();
    SendErrorReport(true, true, "", "Crash", "%s", "100% sure");
    WaitForErrorReports();
    ASSERT_EQ(m_listener.Requests().size(), 1u);
    EXPECT_EQ(m_listener.Body(1), "100% sure\r\n\r\nTrace:\r\n\r\n\r\nLog:\r\n");
}

TEST_F(ErrorReportTest, TheFrameworkLockIsFreeWhileTheSiteTakesItsTime) {
    StartListener(/*hold=*/true);
    SendErrorReport(true, false, "", "Slow site", "text");
    // The listener has the request and holds its answer back.
    ASSERT_TRUE(WaitUntil([&] { return m_listener.Requests().size() == 1; }));
    platform::RecursiveMutex* mutex = Tav::Ng::Synchronization::CSynchronization::GetFrameworkMutex();
    const bool taken = mutex->TryLockFor(30000);
    if (taken) mutex->Unlock();
    m_listener.Release();
    WaitForErrorReports();
    EXPECT_TRUE(taken) << "the report held the framework lock during the round trip";
}

TEST_F(ErrorReportTest, WithoutASiteOrWithAnUntrustedOneNothingHappensVisibly) {
    // No site: nothing is sent and the caller returns.
    EXPECT_FALSE(PostErrorReportMail(CErrorReport{"", "s", "t"}));
    // A listener whose certificate is not trusted gets no report.
    StartListener();
    ::unsetenv("SSL_CERT_FILE");
    ::setenv("SSL_CERT_FILE", (m_home + "/no-such-ca.pem").c_str(), 1);
    EXPECT_FALSE(PostErrorReportMail(CErrorReport{"", "s", "t"}));
    EXPECT_TRUE(m_listener.Requests().empty());
}

}  // namespace
