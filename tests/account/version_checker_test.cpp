// The version check against the test service's version page: the reply's
// lines judged against an installation folder, as a check and as a file
// list, and the request URL as the page receives it.
#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <regex>

#include "account/update/VersionChecker.h"
#include "framework/connections/web/WebRequestSession.h"
#include "framework/core/sync/Synchronization.h"
#include "tests/support/Home.h"
#include "tests/support/Process.h"
#include "tests/tools/testservice/ServiceClient.h"

namespace {

namespace fs = std::filesystem;
using namespace VersionChecker;
using Calls = std::vector<std::string>;

constexpr auto kRealWait = std::chrono::seconds(20);

// An installation whose versions the test names.
class CFacts final : public IVersionFacts {
public:
    TUrlFacts GetUrlFacts() override { return m_url; }
    std::string GetModuleFolder() override { return m_folder; }
    bool ReadProductVersion(const std::string& path, CVersionNumber& version) override {
        const auto found = m_versions.find(fs::path(path).lexically_relative(m_folder).string());
        return found != m_versions.end() && version.Parse(found->second);
    }
    bool ReadLangVersion(const std::string& path, int32_t& version) override {
        const auto found = m_langs.find(fs::path(path).lexically_relative(m_folder).string());
        if (found == m_langs.end()) return false;
        version = found->second;
        return true;
    }
    TUrlFacts m_url;
    std::string m_folder;
    std::map<std::string, std::string> m_versions;
    std::map<std::string, int32_t> m_langs;
};

// Every callback as text, for both kinds of request.
class CHandler final : public IVersionCheckerCheck, public IVersionCheckerFiles {
public:
    void OnVersionCheckFailed(uintptr_t, CVersionCheckRequest*, const std::string& text) override {
        Add("failed " + text, true);
    }
    void OnNewVersionAvailable(uintptr_t, CVersionCheckRequest*) override { Add("new version", true); }
    void OnVersionUpToDate(uintptr_t, CVersionCheckRequest*) override { Add("up to date", true); }
    void OnDirectory(uintptr_t, CVersionCheckRequest*, const std::string& directory) override {
        Add("directory " + directory);
    }
    void OnFile(uintptr_t, CVersionCheckRequest*, const CNewFile& file) override {
        Add("file " + file.m_csName + " " + file.m_csOldVersion + " -> " + file.m_csNewVersion +
            (file.m_bObsolete ? " (obsolete)" : ""));
        m_paths.push_back(file.m_csPath);
    }
    void OnFileListComplete(uintptr_t, CVersionCheckRequest*) override { Add("complete", true); }

    Calls WaitFinal() {
        std::unique_lock<std::mutex> lock(m_mutex);
        EXPECT_TRUE(m_changed.wait_for(lock, kRealWait, [this] { return m_final; }));
        return m_calls;
    }
    std::vector<std::string> m_paths;

private:
    void Add(const std::string& call, bool final = false) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_calls.push_back(call);
        m_final = m_final || final;
        m_changed.notify_all();
    }
    std::mutex m_mutex;
    std::condition_variable m_changed;
    Calls m_calls;
    bool m_final = false;
};

class VersionCheck : public ::testing::Test {
protected:
    void SetUp() override {
        m_direct.Init(Tav::Ng::Synchronization::CSynchronization::GetFrameworkMutex(), nullptr);
        ASSERT_TRUE(m_home.Made());
        ASSERT_TRUE(servicetest::Certificates::Get().Ready());
        m_environment.Set("SSL_CERT_FILE", servicetest::Certificates::Get().Ca());
        m_environment.Set("TALMO_HOME", m_home.Path().string());
        m_site = m_home.Path() / "site";
        const fs::path install = m_home.Path() / "install";
        fs::create_directories(m_site);
        fs::create_directories(install / "sub");
        for (const char* name : {"talmo", "old.dll", "noversion.so", "en.lang", "zero.lang", "minus.lang",
                                 "obsolete.txt", "sub/inner.bin"})
            std::ofstream(install / name) << "x";
        fs::create_directory_symlink(m_home.Path(), install / "link");
        std::ofstream(m_home.Path() / "outside.bin") << "x";
        m_facts.m_folder = install.string() + "/";
        m_facts.m_versions = {{"talmo", "2.10.5.0"},
                              {"old.dll", "1.0 build 1"},
                              {"sub/inner.bin", "1.2.3.4"},
                              {"link/outside.bin", "1.0.0.0"}};
        m_facts.m_langs = {{"en.lang", 5}, {"zero.lang", 0}, {"minus.lang", -1}};

        const fs::path output = m_home.Path() / "service.out";
        ASSERT_TRUE(m_service.Start({TALMO_TESTSERVICE, "--cert", servicetest::Certificates::Get().Cert(), "--key",
                                     servicetest::Certificates::Get().Key(), "--site", m_site.string()},
                                    output));
        const std::string line = testsupport::FirstLineOf(output, kRealWait);
        std::smatch port;
        ASSERT_TRUE(std::regex_search(line, port, std::regex(R"("web":(\d+))"))) << line;
        m_facts.m_url.m_csClientUrl = "https://127.0.0.1:" + port[1].str();
    }
    void TearDown() override { m_direct.Exit(20000); }

    void SetPage(const std::string& text) { std::ofstream(m_site / "latestversion.txt", std::ios::binary) << text; }
    Calls Check() {
        CHandler handler;
        CVersionCheckRequest* request = nullptr;
        EXPECT_TRUE(m_checker.CheckVersion(vcirAutomaticCycle, "alice", &handler, 0, request));
        return handler.WaitFinal();
    }
    Calls FileList() {
        CHandler handler;
        CVersionCheckRequest* request = nullptr;
        EXPECT_TRUE(m_checker.GetFileList(vcirManualCalled, "alice", &handler, 0, request));
        return handler.WaitFinal();
    }

    testsupport::TemporaryFolder m_home{"talmo-versioncheck"};
    testsupport::ScopedEnvironment m_environment;
    testsupport::SpawnedProgram m_service;
    fs::path m_site;
    CFacts m_facts;
    Tav::CWebRequestSession m_direct;
    CWebRequestZupWrapper m_wrapper{nullptr, &m_direct};
    CVersionChecker m_checker{&m_wrapper, &m_facts};
};

TEST_F(VersionCheck, ReplyLinesAgainstTheInstallation) {
    struct Case {
        const char* what;
        const char* page;
        Calls files;  // the file list's calls
        const char* check;
    };
    const std::string unavailable = "failed The server seems not to be available";
    const Case cases[] = {
        {"directory lines",
         "DIRECTORY=\nDIRECTORYX=/v5\ndirectory=/v6\n",
         {"directory ", "directory /v5", "directory /v6", "complete"},
         "up to date"},
        {"obsolete files that are there",
         "DELETE1=obsolete.txt\nDELETE2=gone.txt\n",
         {"file obsolete.txt - -> obsolete (obsolete)", "complete"},
         "new version"},
        {"lines that are no pair", "a=b=c\nnoequals\n\n", {"complete"}, "up to date"},
        {"versions that do not parse",
         "old.dll=1.2\nold.dll=1.2.x\nold.dll= 1.2.3.4\n",
         {"file old.dll 1.00 build 001 -> 1.2.3.4", "complete"},
         "new version"},
        {"language files",
         "zero.lang=\nminus.lang=\nen.lang=5\nen.lang=6a\nen.lang=6\n",
         {"file minus.lang -1 -> 0", "file en.lang 5 -> 6", "complete"},
         "new version"},
        {"a file without a version", "noversion.so=99.0.0.0\n", {"complete"}, "up to date"},
        {"an absent fourth number counts as 0",
         "talmo=2.10 build 5\nsub/inner.bin=1.2 build 3\n",
         {"complete"},
         "up to date"},
        {"newer and missing files",
         "talmo=2.10.5.1\nmissing.bin=1.0.0.0\n",
         {"file talmo 2.10.5.0 -> 2.10.5.1", "file missing.bin - -> new file", "complete"},
         "new version"},
        {"names outside the folder",
         "../escape.bin=1.0.0.0\n/etc/passwd=9.0.0.0\nlink/outside.bin=9.0.0.0\nDELETE=../install/obsolete.txt\n",
         {"complete"},
         "up to date"},
        {"a web page reports nothing of what came before",
         "en.lang=6\nmissing.bin=1.0.0.0\n<html>\n",
         {unavailable},
         "new version"},
        {"a web page first", "x=1.0.0.0?\nmissing.bin=1.0.0.0\n", {unavailable}, unavailable.c_str()},
        {"an address in a line", "http://example.org\n", {unavailable}, unavailable.c_str()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetPage(c.page);
        EXPECT_EQ(FileList(), c.files);
        EXPECT_EQ(Check(), Calls{c.check});
    }
}

TEST_F(VersionCheck, FileListPathsAreInsideTheFolder) {
    SetPage("sub/inner.bin=1.2.3.5\nDELETE=obsolete.txt\n");
    CHandler handler;
    CVersionCheckRequest* request = nullptr;
    ASSERT_TRUE(m_checker.GetFileList(vcirAutomaticCycle, "", &handler, 0, request));
    EXPECT_EQ(handler.WaitFinal(), (Calls{"file sub/inner.bin 1.2.3.4 -> 1.2.3.5",
                                          "file obsolete.txt - -> obsolete (obsolete)", "complete"}));
    EXPECT_EQ(handler.m_paths,
              (std::vector<std::string>{m_facts.m_folder + "sub/inner.bin", m_facts.m_folder + "obsolete.txt"}));
}

TEST_F(VersionCheck, NoPageFails) {
    const Calls calls = Check();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].rfind("failed ", 0), 0u) << calls[0];
    EXPECT_NE(calls[0], "failed The server seems not to be available");
}

TEST_F(VersionCheck, UrlValuesArriveEncoded) {
    m_facts.m_url.m_csIp = "192.0.2.7";
    m_facts.m_url.m_csMac = "00AABBCCDDEE";
    m_facts.m_url.m_bVersionKnown = true;
    m_facts.m_url.m_aiVersion[0] = 4;
    m_facts.m_url.m_aiVersion[1] = 1;
    m_facts.m_url.m_aiVersion[2] = 462;
    m_facts.m_url.m_csSpecialBuild = "beta 2&x=1";
    m_facts.m_url.m_csUpTime = "3 days 01:02:03";
    m_facts.m_url.m_csConnectionMethod = "UDP";
    SetPage("");
    struct Case {
        int32_t reason;
        const char* user;
        std::string query;
    };
    const std::string tail =
        "&MAJORV=4&MINORV=1&BUILDV=462&specialbuild=beta%202%26x%3D1&UT=3%20days%2001%3A02%3A03&CM=UDP";
    const Case cases[] = {
        {vcirAutomaticCycle, "", "requestversion=4&ip=192.0.2.7&mac=00AABBCCDDEE&ir=1" + tail},
        {vcirManualCalled, "a b&c=d?",
         "requestversion=4&ip=192.0.2.7&mac=00AABBCCDDEE&manual=yes&ir=2&username=a%20b%26c%3Dd%3F" + tail},
        {vcirBaloonClicked, "jos\xc3\xa9",
         "requestversion=4&ip=192.0.2.7&mac=00AABBCCDDEE&baloonclicked=yes&ir=3&username=jos%C3%A9" + tail},
        {-7, "x", "requestversion=4&ip=192.0.2.7&mac=00AABBCCDDEE&ir=-7&username=x" + tail},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        CHandler handler;
        CVersionCheckRequest* request = nullptr;
        ASSERT_TRUE(m_checker.CheckVersion(c.reason, c.user, &handler, 0, request));
        EXPECT_EQ(handler.WaitFinal(), Calls{"up to date"});
        std::ifstream requests(m_site / "latestversion.requests");
        std::string line, last;
        while (std::getline(requests, line)) last = line;
        EXPECT_EQ(last, c.query);
    }
}

TEST(VersionNumbers, ParseShowAndCompare) {
    struct Case {
        const char* text;
        bool parses;
        const char* shown;
    };
    const Case cases[] = {
        {"1.2.3.4", true, "1.2.3.4"}, {" 1.2.3.4", true, "1.2.3.4"}, {"5.1 BUILD 12", true, "5.01 build 012"},
        {"1.2", false, ""},           {"1.2.x", false, ""},          {"", false, ""},
        {"1.2.3.4x", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        CVersionNumber number;
        EXPECT_EQ(number.Parse(c.text), c.parses);
        if (c.parses) {
            EXPECT_EQ(number.ToString(), c.shown);
        }
    }
    CVersionNumber a, b;
    ASSERT_TRUE(a.Parse("2.10 build 5"));
    ASSERT_TRUE(b.Parse("2.10.5.0"));
    EXPECT_FALSE(a < b);
    EXPECT_FALSE(b < a);
    ASSERT_TRUE(b.Parse("2.10.5.1"));
    EXPECT_TRUE(a < b);
    ASSERT_TRUE(b.Parse("2.9.99.9"));
    EXPECT_TRUE(b < a);
}

TEST(VersionChecks, NoElevationHere) {
    int32_t type = 0;
    bool elevated = true;
    EXPECT_FALSE(IsWindowsVistaOrLater());
    EXPECT_FALSE(IsWindows7());
    EXPECT_FALSE(GetElevationType(type));
    EXPECT_FALSE(IsProcessElevated(elevated));
}

}  // namespace
