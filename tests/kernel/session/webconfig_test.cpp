// Fetching the web configuration: the address asked, what is reported after
// each reply, failures, and shut-down on a scripted request layer; then the
// real thing from a local HTTPS server with a test CA, and its refusals.
#include <gtest/gtest.h>

#include <condition_variable>
#include <fstream>
#include <mutex>

#include "framework/core/logtrace/LogTrace.h"
#include "framework/core/storage/ApplicationIdentity.h"
#include "framework/core/storage/FileWriter.h"
#include "framework/core/storage/Storage.h"
#include "kernel/session/WebConfig.h"
#include "platform/time/Clock.h"
#include "tests/kernel/session/loopback_router.h"
#include "tests/p2p/PeerSupport.h"
#include "tests/tools/testservice/ServiceClient.h"

namespace kernel_test {
namespace {

namespace fs = std::filesystem;

// Records every report; forwards it to a kernel when given one.
class WebConfigListener final : public IWebConfig {
public:
    enum EReport { Loaded, Changed, Failed };
    explicit WebConfigListener(CKernel* kernel = nullptr) : m_pKernel(kernel) {}
    void OnWebConfigLoaded() override { Note(Loaded, &CKernel::OnWebConfigLoaded); }
    void OnWebConfigChanged() override { Note(Changed, &CKernel::OnWebConfigChanged); }
    void OnWebConfigFailed() override { Note(Failed, &CKernel::OnWebConfigFailed); }

    // The reports so far, cleared; waits (bounded) until there are `count`.
    std::vector<EReport> Take(size_t count = 0) {
        std::unique_lock<std::mutex> lock(m_lock);
        m_changed.wait_for(lock, servicetest::kWait, [&] { return m_reports.size() >= count; });
        return std::exchange(m_reports, {});
    }

private:
    void Note(EReport report, void (CKernel::*forward)()) {
        if (m_pKernel != nullptr) (m_pKernel->*forward)();
        std::lock_guard<std::mutex> lock(m_lock);
        m_reports.push_back(report);
        m_changed.notify_all();
    }
    CKernel* m_pKernel;
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<EReport> m_reports;
};
using R = WebConfigListener::EReport;

// A request layer whose replies the test gives.
class ScriptedRequester final : public Tav::Ng::Dns::IWebTextRequester {
public:
    struct Request {
        std::string url;
        Tav::IWebRequestText* callback;
        void* context;
    };
    bool RequestText(const std::string& url, Tav::IWebRequestText* callback, void* context,
                     uintptr_t& request) override {
        if (!m_start) return false;
        request = m_next++;
        m_requests[request] = {url, callback, context};
        return true;
    }
    void Cancel(uintptr_t request) override {
        m_cancelled.push_back(request);
        m_requests.erase(request);
    }
    void Reply(uintptr_t request, const std::vector<std::string>& lines) {
        auto found = m_requests.find(request);
        ASSERT_NE(found, m_requests.end());
        const Request r = found->second;
        m_requests.erase(found);
        for (const std::string& line : lines) r.callback->OnTextLine(r.context, request, line);
        r.callback->OnTextComplete(r.context, request);
    }
    void Fail(uintptr_t request, const std::string& text) {
        auto found = m_requests.find(request);
        ASSERT_NE(found, m_requests.end());
        const Request r = found->second;
        m_requests.erase(found);
        r.callback->OnError(r.context, request, text);
    }
    uintptr_t Last() const { return m_next - 1; }
    const std::string& Url(uintptr_t request) { return m_requests.at(request).url; }

    bool m_start = true;
    uintptr_t m_next = 1;
    std::map<uintptr_t, Request> m_requests;
    std::vector<uintptr_t> m_cancelled;
};

int32_t g_method = -1;  // -1: not logged on
bool LoggedOnMethod(int32_t& method) {
    method = g_method;
    return g_method >= 0;
}

class WebConfigScripted : public ::testing::Test {
protected:
    CWebConfig::TEnvironment Environment() {
        CWebConfig::TEnvironment environment;
        environment.m_csSiteAddress = "http://client.talmo.example";
        environment.m_csProductVersion = "4.01 build 462";
        environment.m_pfnLoggedOnMethod = &LoggedOnMethod;
        environment.m_pRequester = &requester;
        return environment;
    }
    void SetUp() override {
        g_method = -1;
        config.SetCallback(&listener);
    }
    uintptr_t Request() {
        EXPECT_TRUE(config.Request("alice"));
        return requester.Last();
    }

    ScriptedRequester requester;
    WebConfigListener listener;
    CWebConfig config{Environment()};
};

TEST_F(WebConfigScripted, AddressIsHttpsWithTheUserNameEncoded) {
    EXPECT_EQ(config.BuildAddress("a b&c=d/é"),
              "https://client.talmo.example/config.aspx?PUN=a%20b%26c%3Dd%2F%C3%A9&PV=4.01%20build%20462");
    const std::pair<int32_t, const char*> methods[] = {{0, "UDP"}, {1, "TCP"}, {2, "ZUP"}, {7, "UNKNOWN"}};
    for (const auto& [method, name] : methods) {
        g_method = method;
        EXPECT_EQ(config.BuildAddress("bob"),
                  "https://client.talmo.example/config.aspx?PUN=bob&PV=4.01%20build%20462"
                  "&CM=" +
                      std::string(name));
    }
    const uintptr_t request = Request();
    EXPECT_EQ(requester.Url(request), config.BuildAddress("alice"));
}

TEST_F(WebConfigScripted, FirstReplyIsLoadedLaterDifferentOneIsChanged) {
    // A reply that differs from the defaults, after a request: loaded.
    requester.Reply(Request(), {"SHOWBUYBUTTON=0"});
    EXPECT_EQ(listener.Take(), std::vector<R>{R::Loaded});
    CWebConfigSettings expected;
    expected.m_bShowBuyButton = false;
    EXPECT_TRUE(config.GetSettings() == expected);
    // The same reply after a new request: loaded again, not changed.
    requester.Reply(Request(), {"SHOWBUYBUTTON=0"});
    EXPECT_EQ(listener.Take(), std::vector<R>{R::Loaded});
    // Two requests in flight: the first answer loads, the second one,
    // different, is a change; an equal third is not reported.
    const uintptr_t first = Request();
    const uintptr_t second = Request();
    const uintptr_t third = Request();
    requester.Reply(first, {"SHOWBUYBUTTON=0", "SHOWCREDITS=NO"});
    requester.Reply(second, {"SHOWBUYBUTTON=0"});
    requester.Reply(third, {"SHOWBUYBUTTON=0"});
    EXPECT_EQ(listener.Take(), (std::vector<R>{R::Loaded, R::Changed}));
    EXPECT_TRUE(config.GetSettings() == expected);
    // Keys left out of a reply go back to their defaults.
    requester.Reply(Request(), {});
    EXPECT_EQ(listener.Take(), std::vector<R>{R::Loaded});
    EXPECT_TRUE(config.GetSettings() == CWebConfigSettings());
}

TEST_F(WebConfigScripted, FailureKeepsTheSettingsAndTheLoadStillPending) {
    requester.Reply(Request(), {"HEARTBEATINTERVAL=5000"});
    listener.Take();
    requester.Fail(Request(), "connection refused");
    EXPECT_EQ(listener.Take(), std::vector<R>{R::Failed});
    EXPECT_EQ(config.GetInt(&CWebConfigSettings::m_iHeartbeatInterval), 5000);
    // A request that cannot start reports nothing.
    requester.m_start = false;
    EXPECT_FALSE(config.Request("alice"));
    EXPECT_TRUE(listener.Take().empty());
    requester.m_start = true;
    requester.Reply(Request(), {"HEARTBEATINTERVAL=5000"});
    EXPECT_EQ(listener.Take(), std::vector<R>{R::Loaded});
}

TEST_F(WebConfigScripted, ShutdownCancelsEveryRequestAndForgetsTheListener) {
    const uintptr_t first = Request();
    const uintptr_t second = Request();
    config.Shutdown();
    EXPECT_EQ(requester.m_cancelled, (std::vector<uintptr_t>{first, second}));
    // A reply the request layer still hands over is ignored.
    config.OnTextLine(nullptr, second, "SHOWCREDITS=NO");
    config.OnTextComplete(nullptr, second);
    EXPECT_TRUE(config.GetFlag(&CWebConfigSettings::m_bShowCredits));
    // Without a listener a completed fetch still takes effect.
    requester.Reply(Request(), {"SHOWCREDITS=NO"});
    EXPECT_FALSE(config.GetFlag(&CWebConfigSettings::m_bShowCredits));
    EXPECT_TRUE(listener.Take().empty());
}

TEST_F(WebConfigScripted, AccessorsReadTheCurrentRecord) {
    requester.Reply(Request(), {"GEOACCESSNUMBER=31,1", "GEOACCESSNUMBER=31,2", "GEOACCESSNUMBER=31,3", "ZUPCOUNTRY=76",
                                "TELLAFRIENDTEXT=Hi<br>there", "MSNIMPORTMODEV3=2", "SHOWONLINECONTACTS=YES",
                                "FORCEZUP=YES", "USEDTMFSIGNALING=NO"});
    platform::FakeTickSource ticks(4);
    platform::ScopedTickSource scoped(ticks);
    std::string number;
    EXPECT_TRUE(config.GetGeoAccessNumber(31, number));
    EXPECT_EQ(number, "+2");  // 4 modulo 3
    ticks.Set(6);
    EXPECT_TRUE(config.GetGeoAccessNumber(31, number));
    EXPECT_EQ(number, "+1");
    EXPECT_FALSE(config.GetGeoAccessNumber(32, number));
    EXPECT_EQ(number, "");
    EXPECT_FALSE(config.IsGeoAccessTableEmpty());
    EXPECT_TRUE(config.IsZupCountry(76));
    EXPECT_FALSE(config.IsZupCountry(31));
    std::string text;
    EXPECT_TRUE(config.GetTellAFriendText(text));
    EXPECT_EQ(text, "Hi\r\nthere");
    int32_t mode = 0, delay = 0, timeout = 0, interval = 0;
    config.GetMsnImportSettings(mode, delay, timeout, interval);
    EXPECT_EQ(std::vector<int32_t>({mode, delay, timeout, interval}), std::vector<int32_t>({2, 5, 30000, 0}));
    EXPECT_TRUE(config.GetShowOnlineContacts(interval));
    EXPECT_EQ(interval, 600000);
    EXPECT_TRUE(config.IsZupForced());
    EXPECT_FALSE(config.UseDtmfSignaling());
}

// Each of the main window's flags read by its own key, the others left at their defaults.
TEST_F(WebConfigScripted, TheMainWindowsFlagsFollowTheirKeys) {
    const struct {
        const char* line;
        bool (CWebConfig::*getter)();
        bool byDefault;
    } cases[] = {
        {"SHOWCREDITS=NO", &CWebConfig::GetShowCredits, true},
        {"SHOWFREEDAYS=NO", &CWebConfig::GetShowFreeDays, true},
        {"SHOWBUYBUTTON=NO", &CWebConfig::GetShowBuyButton, true},
        {"DISPLAYPICTURES=NO", &CWebConfig::GetDisplayPictures, true},
        {"VERIFICATIONAFTERCONNECT=YES", &CWebConfig::GetVerificationAfterConnect, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        requester.Reply(Request(), {"HEARTBEATINTERVAL=5000"});
        for (const auto& other : cases) EXPECT_EQ((config.*other.getter)(), other.byDefault);
        requester.Reply(Request(), {c.line});
        for (const auto& other : cases)
            EXPECT_EQ((config.*other.getter)(), &other == &c ? !other.byDefault : other.byDefault);
    }
}

TEST(WebConfigProgram, TheKernelListensFromItsStartUntilItGoes) {
    TempHome home;
    ScriptedRequester requester;
    Tav::Ng::Dns::IWebTextRequester* previous = Tav::Ng::Dns::SetWebTextRequester(&requester);
    CWebConfig& config = CWebConfig::GetInstance();
    RecordingWindow window;
    auto start = [&](CKernel& kernel) {
        int32_t reason = 0, code = 0;
        ASSERT_TRUE(kernel.Init(nullptr, window.GetSafeHwnd(), WM_KERNEL_NOTIFY, WM_CALL_NOTIFY, WM_P2PSESSION_NOTIFY,
                                WM_CLICK2CALL_NOTIFY, reason, code));
    };
    {
        // A kernel that goes without its shut-down is not called afterwards.
        LoopbackRouter router;
        CKernel gone(router.Route());
        start(gone);
    }
    ASSERT_TRUE(config.Request("alice"));
    requester.Fail(requester.Last(), "refused");
    LoopbackRouter router;
    CKernel kernel(router.Route());
    start(kernel);
    ASSERT_TRUE(config.Request("alice"));
    requester.Fail(requester.Last(), "refused");
    std::vector<int32_t> events;
    for (const auto& e : kernel.TakePostedEvents()) events.push_back(e.m_iEvent);
    EXPECT_EQ(events, std::vector<int32_t>{evCONFIG_FAILED});
    // Its shut-down cancels the request in flight and stops the reports.
    ASSERT_TRUE(config.Request("alice"));
    const uintptr_t inFlight = requester.Last();
    kernel.ShutdownStep1();
    EXPECT_EQ(requester.m_cancelled, std::vector<uintptr_t>{inFlight});
    ASSERT_TRUE(config.Request("alice"));
    requester.Fail(requester.Last(), "refused");
    EXPECT_TRUE(kernel.TakePostedEvents().empty());
    kernel.ShutdownStep4();
    kernel.ShutdownStep6();
    kernel.ShutdownStep7();
    Tav::Ng::Dns::SetWebTextRequester(previous);
}

// ---- A real HTTPS server ------------------------------------------------------------

// Serves the N-th GET with the file reply<N>.txt of its folder (N from 1),
// or config.txt when there is none; over TLS, while redirect.txt names
// another server, redirects there instead. Writes each request's path to
// requests.log and its port as the first line of its output.
constexpr const char* kServer = R"(import http.server, os, ssl, sys
root = sys.argv[1]
count = 0
class Handler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        global count
        count += 1
        with open(os.path.join(root, "requests.log"), "a") as log:
            log.write(self.path + "\n")
        if os.path.exists(os.path.join(root, "redirect.txt")) and self.server.secure:
            with open(os.path.join(root, "redirect.txt")) as f:
                self.send_response(302)
                self.send_header("Location", f.read().strip() + self.path)
                self.send_header("Content-Length", "0")
                self.end_headers()
                return
        name = os.path.join(root, "reply%d.txt" % count)
        if not os.path.exists(name):
            name = os.path.join(root, "config.txt")
        with open(name, "rb") as f:
            body = f.read()
        self.send_response(200)
        self.send_header("Content-Type", "text/plain")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)
    def log_message(self, *args):
        pass
server = http.server.HTTPServer(("127.0.0.1", 0), Handler)
server.secure = len(sys.argv) > 2
if server.secure:
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(sys.argv[2], sys.argv[3])
    server.socket = context.wrap_socket(server.socket, server_side=True)
print(server.server_address[1], flush=True)
server.serve_forever()
)";

std::string ReadFileText(const fs::path& path) {
    std::ifstream file(path);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

class WebConfigServer : public LoopbackKernelFixture {
protected:
    void SetUp() override {
        LoopbackKernelFixture::SetUp();
        ASSERT_TRUE(servicetest::Certificates::Get().Ready());
        if (const char* old = std::getenv("SSL_CERT_FILE")) m_oldCertFile = old, m_hadCertFile = true;
        setenv("SSL_CERT_FILE", servicetest::Certificates::Get().Ca().c_str(), 1);
        std::ofstream(m_folder.Path() / "server.py") << kServer;
        // The log and the trace go to the temporary folder.
        Tav::Ng::Storage::SetApplicationIdentity({"Talmo", 1, "1.0"});
        auto& storage = Tav::Ng::Storage::CStorage::GetInstance();
        for (int32_t kind : {Tav::Ng::Storage::IStorageInterface::eLog, Tav::Ng::Storage::IStorageInterface::eTrace}) {
            storage.SetDirectory(kind, m_folder.Path().string());
            storage.SetLocalEnabled(kind, true);
        }
        Tav::Ng::LogTrace::CLog::GetInstance().SetEnabled(true, false);
        Tav::Ng::LogTrace::CTrace::GetInstance().SetEnabled(true, false);
        Tav::Ng::LogTrace::CLogTraceFacade::GetInstance().Start();
    }
    void TearDown() override {
        if (m_config) m_config->Shutdown();
        m_server.Stop();
        Tav::Ng::Storage::CFileWriter::GetInstance().Stop();
        for (int32_t kind : {Tav::Ng::Storage::IStorageInterface::eLog, Tav::Ng::Storage::IStorageInterface::eTrace})
            Tav::Ng::Storage::CStorage::GetInstance().SetLocalEnabled(kind, false);
        if (m_hadCertFile)
            setenv("SSL_CERT_FILE", m_oldCertFile.c_str(), 1);
        else
            unsetenv("SSL_CERT_FILE");
        LoopbackKernelFixture::TearDown();
    }
    // Starts the server (plain HTTP without a certificate) and points the
    // configuration at it.
    void Serve(const std::string& certificate, const std::string& key) {
        const std::string port = StartServer(m_server, certificate, key, "server.out");
        ASSERT_FALSE(port.empty());
        CWebConfig::TEnvironment environment = CWebConfig::ProgramEnvironment();
        environment.m_csSiteAddress = "http://127.0.0.1:" + port;
        environment.m_pfnLoggedOnMethod = &LoggedOnMethod;
        m_config = std::make_unique<CWebConfig>(environment);
        m_config->SetCallback(&listener);
    }
    // Starts a server as `child`; its port, or empty when it did not start.
    std::string StartServer(p2ptest::Child& child, const std::string& certificate, const std::string& key,
                            const std::string& outputName) {
        std::vector<std::string> argv = {"python3", (m_folder.Path() / "server.py").string(), m_folder.Path().string()};
        if (!certificate.empty()) argv.insert(argv.end(), {certificate, key});
        const fs::path output = m_folder.Path() / outputName;
        EXPECT_TRUE(child.Start(argv, output));
        const auto deadline = std::chrono::steady_clock::now() + servicetest::kWait;
        while (std::chrono::steady_clock::now() < deadline) {
            const std::string text = ReadFileText(output);
            if (text.find('\n') != std::string::npos) return text.substr(0, text.find('\n'));
            std::this_thread::sleep_for(std::chrono::milliseconds(20));  // another process, with a deadline
        }
        ADD_FAILURE() << ReadFileText(output);
        return {};
    }
    void Publish(const std::string& body, const std::string& name = "config.txt") {
        std::ofstream(m_folder.Path() / name) << body;
    }
    std::string TraceText() {
        Tav::Ng::Storage::CFileWriter::GetInstance().Stop();
        return ReadFileText(Tav::Ng::LogTrace::CTrace::GetInstance().GetFilePath());
    }
    // The window messages sent from the request's thread.
    void Pump() {
        platform::win::MSG message;
        while (platform::win::PeekMessage(&message, nullptr, 0, 0, platform::win::PM_REMOVE))
            platform::win::DispatchMessage(&message);
    }
    size_t WebConfigChangedMessages() {
        Pump();
        size_t count = 0;
        for (const auto& r : window.m_received) count += r.message == WM_WEBCONFIG_CHANGED;
        return count;
    }

    p2ptest::TempHome m_folder;
    p2ptest::Child m_server;
    std::string m_oldCertFile;
    bool m_hadCertFile = false;
    WebConfigListener listener{&kernel};
    std::unique_ptr<CWebConfig> m_config;
};

TEST_F(WebConfigServer, LoadsOverHttpsAndTellsTheKernelOfAChange) {
    Serve(servicetest::Certificates::Get().Cert(), servicetest::Certificates::Get().Key());
    Publish(
        "SHOWCREDITS=NO\r\nGEOACCESSNUMBER=31,20 123 45\r\nftpuploadusername=uploader\r\n"
        "ftpuploadpassword=Upl0ad-S3cret\r\nHEARTBEATINTERVAL=25000");
    ASSERT_TRUE(m_config->Request("al ice&PV=x"));
    ASSERT_EQ(listener.Take(1), std::vector<R>{R::Loaded});
    EXPECT_FALSE(m_config->GetFlag(&CWebConfigSettings::m_bShowCredits));
    EXPECT_EQ(m_config->GetInt(&CWebConfigSettings::m_iHeartbeatInterval), 25000);
    std::string number;
    EXPECT_TRUE(m_config->GetGeoAccessNumber(31, number));
    EXPECT_EQ(number, "+20 123 45");
    EXPECT_EQ(ReadFileText(m_folder.Path() / "requests.log").rfind("/config.aspx?PUN=al%20ice%26PV%3Dx&PV=", 0), 0u);
    EXPECT_EQ(Events(), std::vector<int32_t>{evCONFIG_LOADED});
    EXPECT_EQ(WebConfigChangedMessages(), 1u);

    // Two fetches in flight with different replies: whichever ends first
    // loads, the other one is a change.
    Publish("SHOWCREDITS=YES", "reply2.txt");
    Publish("SHOWCREDITS=YES\nSHOWBUYBUTTON=NO", "reply3.txt");
    ASSERT_TRUE(m_config->Request("alice"));
    ASSERT_TRUE(m_config->Request("alice"));
    std::vector<R> reports = listener.Take(2);
    std::sort(reports.begin(), reports.end());
    EXPECT_EQ(reports, (std::vector<R>{R::Loaded, R::Changed}));
    EXPECT_TRUE(m_config->GetFlag(&CWebConfigSettings::m_bShowCredits));
    EXPECT_EQ(Events(), std::vector<int32_t>{evCONFIG_LOADED});
    EXPECT_EQ(WebConfigChangedMessages(), 3u);

    // The upload account is neither kept nor written anywhere.
    const std::string trace = TraceText();
    EXPECT_EQ(trace.find("Upl0ad-S3cret"), std::string::npos) << trace;
    EXPECT_EQ(trace.find("uploader"), std::string::npos) << trace;
}

TEST_F(WebConfigServer, PlainHttpAndUntrustedCertificatesAreRefused) {
    // A certificate for the right address that no trusted CA signed.
    const std::string folder = m_folder.Path().string();
    ASSERT_TRUE(
        servicetest::Shell("openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=rogue "
                           "-addext subjectAltName=IP:127.0.0.1 -keyout " +
                           folder + "/rogue.key -out " + folder + "/rogue.pem"));
    const std::pair<std::string, std::string> servers[] = {{"", ""}, {folder + "/rogue.pem", folder + "/rogue.key"}};
    for (const auto& [certificate, key] : servers) {
        SCOPED_TRACE(certificate.empty() ? "plain http" : "untrusted certificate");
        Serve(certificate, key);
        Publish("SHOWCREDITS=NO");
        ASSERT_TRUE(m_config->Request("alice"));
        EXPECT_EQ(listener.Take(1), std::vector<R>{R::Failed});
        EXPECT_TRUE(m_config->GetFlag(&CWebConfigSettings::m_bShowCredits));
        EXPECT_EQ(Events(), std::vector<int32_t>{evCONFIG_FAILED});
        EXPECT_EQ(WebConfigChangedMessages(), 0u);
        // Nothing was asked of the server: the TLS handshake failed first.
        EXPECT_EQ(ReadFileText(m_folder.Path() / "requests.log"), "");
        m_server.Stop();
    }
    const std::string trace = TraceText();
    size_t reasons = 0;
    for (size_t at = trace.find("the configuration could not be fetched: "); at != std::string::npos;
         at = trace.find("the configuration could not be fetched: ", at + 1))
        ++reasons;
    EXPECT_EQ(reasons, 2u) << trace;
}

TEST_F(WebConfigServer, RedirectToPlainHttpIsNotFollowed) {
    p2ptest::Child plain;
    const std::string plainPort = StartServer(plain, "", "", "plain.out");
    ASSERT_FALSE(plainPort.empty());
    Publish("http://127.0.0.1:" + plainPort, "redirect.txt");
    Publish("SHOWCREDITS=NO");
    Serve(servicetest::Certificates::Get().Cert(), servicetest::Certificates::Get().Key());
    ASSERT_TRUE(m_config->Request("alice"));
    EXPECT_EQ(listener.Take(1), std::vector<R>{R::Failed});
    EXPECT_TRUE(m_config->GetFlag(&CWebConfigSettings::m_bShowCredits));
    // Only the secure server was asked.
    const std::string requests = ReadFileText(m_folder.Path() / "requests.log");
    EXPECT_EQ(std::count(requests.begin(), requests.end(), '\n'), 1) << requests;
    plain.Stop();
}

}  // namespace
}  // namespace kernel_test
