// The client's web requests on both roads: directly against the test
// service's web pages, and through a gateway whose session this test plays
// (lines, a download in two pieces, a size, replies the client does not
// expect); no gateway session, and the request goes directly. Then the whole
// gateway road for real: the Zup transport's TCP sessions to the test
// service's proxy and its "ZupWebGateway", which fetches the service's pages.
#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <regex>
#include <string>
#include <vector>

#include "account/WebGatewayMessage.h"
#include "account/WebRequestZupWrapper.h"
#include "account/ZupTextRequester.h"
#include "framework/connections/web/WebRequestSession.h"
#include "framework/core/sync/Synchronization.h"
#include "framework/core/timers/TimerService.h"
#include "kernel/session/WebConfig.h"
#include "tests/support/Home.h"
#include "tests/support/Process.h"
#include "tests/tools/testservice/ServiceClient.h"
#include "zup/Zup.h"

namespace {

namespace fs = std::filesystem;
using Calls = std::vector<std::string>;
using TSession = IWebGatewayRoad::TSession;

constexpr auto kReplyWait = std::chrono::seconds(20);

// Every call, as text; the request handle is checked against the one given.
class CReceiver final : public IWebRequestZupWrapperText,
                        public IWebRequestZupWrapperSize,
                        public IWebRequestZupWrapperFile {
public:
    void OnRequestFailed(void*, uintptr_t request, const std::string& text) override {
        Add(request, "failed " + text, true);
    }
    void OnTextLine(void*, uintptr_t request, const std::string& line) override { Add(request, "line " + line); }
    void OnTextComplete(void*, uintptr_t request) override { Add(request, "complete", true); }
    void OnSize(void*, uintptr_t request, uint32_t size) override { Add(request, "size " + std::to_string(size)); }
    void OnFileComplete(void*, uintptr_t request) override { Add(request, "file complete", true); }
    void OnFileProgress(void*, uintptr_t request, uint32_t received, uint32_t total) override {
        Add(request, "progress " + std::to_string(received) + "/" + std::to_string(total));
    }

    bool WaitFinal() {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, kReplyWait, [this] { return m_final; });
    }
    bool WaitCalls(size_t count) {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, kReplyWait, [&] { return m_calls.size() >= count; });
    }
    Calls Get() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_calls;
    }
    uintptr_t m_request = 0;

private:
    void Add(uintptr_t request, const std::string& call, bool final = false) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_calls.push_back(request == m_request ? call : "(another request) " + call);
        m_final = m_final || final;
        m_changed.notify_all();
    }
    std::mutex m_mutex;
    std::condition_variable m_changed;
    Calls m_calls;
    bool m_final = false;
};

// The gateway road as this test plays it: connected over Zup or not; a
// session starts or not; what the client sends is kept.
class CFakeRoad final : public IWebGatewayRoad {
public:
    bool IsConnectedViaZup() override { return m_zup; }
    bool Start(void* context, const std::string& server, Zup::ZupTcpServerSession::IZupTcpServerSession*,
               TSession*& session, std::string& error) override {
        m_server = server;
        if (!m_starts) {
            error = "No free sessions available";
            return false;
        }
        m_context = context;
        session = reinterpret_cast<TSession*>(&m_token);
        return true;
    }
    bool Send(TSession*, const uint8_t* data, uint32_t length) override {
        m_sent.emplace_back(reinterpret_cast<const char*>(data), length);
        return true;
    }
    void Cancel(TSession*) override { ++m_cancelled; }

    bool m_zup = true;
    bool m_starts = true;
    std::string m_server;
    void* m_context = nullptr;
    std::vector<std::string> m_sent;
    int m_cancelled = 0;
    TSession* Session() { return reinterpret_cast<TSession*>(&m_token); }

private:
    int m_token = 0;
};

// One reply message of the gateway, encoded.
std::string Reply(int32_t type, const std::function<void(CWebGatewayMsg&)>& fill = nullptr) {
    CWebGatewayMsg message;
    message.Clear();
    if (type != 0) {
        message.m_messageType.m_value = static_cast<CWebGatewayMsg::EMessageType>(type);
        message.m_messageType.SetPresent(true);
    }
    if (fill) fill(message);
    EXPECT_TRUE(message.Encode());
    return std::string(reinterpret_cast<const char*>(CWebGatewayMsg::GetEncodeBuffer()), message.GetEncodedSize());
}

std::string Line(const std::string& line) {
    return Reply(1, [&](CWebGatewayMsg& m) {
        m.m_textLine.m_line = line;
        m.m_textLine.SetPresent(true);
    });
}

std::string Piece(const std::string& bytes) {
    return Reply(2, [&](CWebGatewayMsg& m) {
        m.m_binaryData.m_value.SetData(reinterpret_cast<const uint8_t*>(bytes.data()),
                                       static_cast<uint32_t>(bytes.size()));
        m.m_binaryData.SetPresent(true);
    });
}

class WebRequestWrapper : public ::testing::Test {
protected:
    void SetUp() override {
        // The direct road calls back under the framework's lock, as in the program.
        m_direct.Init(Tav::Ng::Synchronization::CSynchronization::GetFrameworkMutex(), nullptr);
        ASSERT_TRUE(m_home.Made());
        ASSERT_TRUE(servicetest::Certificates::Get().Ready());
        m_environment.Set("SSL_CERT_FILE", servicetest::Certificates::Get().Ca());
        m_environment.Set("TALMO_HOME", m_home.Path().string());
        const fs::path output = m_home.Path() / "service.out";
        fs::create_directories(m_home.Path() / "site");
        ASSERT_TRUE(
            m_service.Start({TALMO_TESTSERVICE, "--cert", servicetest::Certificates::Get().Cert(), "--key",
                             servicetest::Certificates::Get().Key(), "--site", (m_home.Path() / "site").string()},
                            output));
        m_ports = testsupport::FirstLineOf(output, kReplyWait);
        std::smatch port;
        ASSERT_TRUE(std::regex_search(m_ports, port, std::regex(R"("web":(\d+))"))) << m_ports;
        m_site = "https://127.0.0.1:" + port[1].str();
    }
    void TearDown() override { m_direct.Exit(20000); }
    void Feed(const std::string& bytes) {
        m_wrapper.OnData(m_road.Session(), m_road.m_context, reinterpret_cast<const uint8_t*>(bytes.data()),
                         static_cast<uint32_t>(bytes.size()));
    }

    testsupport::TemporaryFolder m_home{"talmo-wrapper"};
    testsupport::ScopedEnvironment m_environment;
    testsupport::SpawnedProgram m_service;
    std::string m_ports;  // the service's ports line
    std::string m_site;
    CFakeRoad m_road;
    Tav::CWebRequestSession m_direct;
    CWebRequestZupWrapper m_wrapper{&m_road, &m_direct};
};

TEST_F(WebRequestWrapper, DirectlyWithoutZupOrWithoutAGatewaySession) {
    for (const bool zup : {false, true}) {
        SCOPED_TRACE(zup ? "no gateway session" : "not over Zup");
        m_road.m_zup = zup;
        m_road.m_starts = false;
        CReceiver text;
        ASSERT_TRUE(m_wrapper.RequestText(m_site + "/text", &text, nullptr, text.m_request));
        ASSERT_TRUE(text.WaitFinal());
        EXPECT_EQ(text.Get(), (Calls{"line a", "line b", "line ", "line c", "complete"}));
        EXPECT_EQ(m_road.m_server, zup ? "ZupWebGateway" : "");

        CReceiver size;
        ASSERT_TRUE(m_wrapper.RequestSize(m_site + "/bytes/1234", &size, nullptr, size.m_request));
        m_direct.Exit(20000);
        m_direct.Init(Tav::Ng::Synchronization::CSynchronization::GetFrameworkMutex(), nullptr);
        EXPECT_EQ(size.Get(), Calls{"size 1234"});

        // A target the direct road cannot fetch stays as it was.
        const fs::path target = m_home.Path() / "kept.bin";
        std::ofstream(target) << "before";
        CReceiver missing;
        ASSERT_TRUE(
            m_wrapper.RequestFile(m_site + "/status/404", target.string(), &missing, nullptr, missing.m_request));
        ASSERT_TRUE(missing.WaitFinal());
        EXPECT_EQ(missing.Get(), Calls{"failed Http result is not ok (result: 404)"});
        EXPECT_EQ(testsupport::ReadFileText(target), "before");

        CReceiver file;
        ASSERT_TRUE(m_wrapper.RequestFile(m_site + "/bytes/3000", target.string(), &file, nullptr, file.m_request));
        ASSERT_TRUE(file.WaitFinal());
        const Calls calls = file.Get();
        ASSERT_GE(calls.size(), 2u);
        EXPECT_EQ(Calls(calls.end() - 2, calls.end()), (Calls{"progress 3000/3000", "file complete"}));
        EXPECT_EQ(fs::file_size(target), 3000u);
        m_road.m_server.clear();
    }
    // Cancelled right after its start: nothing comes.
    m_road.m_zup = false;
    CReceiver cancelled;
    ASSERT_TRUE(m_wrapper.RequestText(m_site + "/text", &cancelled, nullptr, cancelled.m_request));
    m_wrapper.CancelRequest(cancelled.m_request);
    m_direct.Exit(20000);
    EXPECT_TRUE(cancelled.Get().empty());
}

TEST_F(WebRequestWrapper, ThroughTheGatewayTextLinesAndASize) {
    CReceiver text;
    ASSERT_TRUE(m_wrapper.RequestText("https://site.example/a", &text, nullptr, text.m_request));
    EXPECT_EQ(m_road.m_server, "ZupWebGateway");
    // One request message: text, the address, the product, no user stored.
    ASSERT_EQ(m_road.m_sent.size(), 1u);
    CWebGatewayMsg request;
    ASSERT_TRUE(request.Decode(reinterpret_cast<const uint8_t*>(m_road.m_sent[0].data()),
                               static_cast<uint32_t>(m_road.m_sent[0].size())));
    EXPECT_EQ(request.m_messageType.m_value, CWebGatewayMsg::WebRequestText);
    EXPECT_EQ(static_cast<std::string>(request.m_url.m_value), "https://site.example/a");
    EXPECT_TRUE(request.m_label.IsPresent());
    EXPECT_TRUE(request.m_version.IsPresent());
    EXPECT_FALSE(request.m_username.IsPresent());

    Feed(Line("one"));
    Feed(Reply(1));  // no line: skipped
    Feed(Line("two"));
    Feed(Reply(4));  // a type the client does not know: ignored
    Feed(Line(""));
    m_wrapper.OnStopped(m_road.Session(), m_road.m_context, false, "");
    EXPECT_EQ(text.Get(), (Calls{"line one", "line two", "line ", "complete"}));

    // A size, then the session ends with an error: both are told.
    CReceiver size;
    ASSERT_TRUE(m_wrapper.RequestSize("https://site.example/b", &size, nullptr, size.m_request));
    Feed(Reply(3, [](CWebGatewayMsg& m) {
        m.m_size.m_value = 4321;
        m.m_size.SetPresent(true);
    }));
    m_wrapper.OnStopped(m_road.Session(), m_road.m_context, true, "Connection lost");
    EXPECT_EQ(size.Get(), (Calls{"size 4321", "failed Connection lost"}));

    // Ended normally without a size: nothing at all.
    CReceiver silent;
    ASSERT_TRUE(m_wrapper.RequestSize("https://site.example/c", &silent, nullptr, silent.m_request));
    m_wrapper.OnStopped(m_road.Session(), m_road.m_context, false, "");
    EXPECT_TRUE(silent.Get().empty());
}

TEST_F(WebRequestWrapper, ThroughTheGatewayDownloads) {
    const fs::path target = m_home.Path() / "download.bin";
    const std::string first(1000, 'x'), second(1000, 'y');
    {
        std::ofstream(target) << "an older file";
        CReceiver file;
        ASSERT_TRUE(m_wrapper.RequestFile("https://site.example/f", target.string(), &file, nullptr, file.m_request));
        EXPECT_EQ(fs::file_size(target), 0u);  // emptied once the road is the gateway's
        Feed(Piece(first));
        Feed(Piece(second));
        m_wrapper.OnStopped(m_road.Session(), m_road.m_context, false, "");
        EXPECT_EQ(file.Get(), (Calls{"progress 1000/0", "progress 2000/0", "file complete"}));
        EXPECT_EQ(testsupport::ReadFileText(target), first + second);
    }
    {
        // The gateway told a size that did not arrive: not complete.
        CReceiver file;
        ASSERT_TRUE(m_wrapper.RequestFile("https://site.example/g", target.string(), &file, nullptr, file.m_request));
        Feed(Reply(2, [&](CWebGatewayMsg& m) {
            m.m_size.m_value = 3000;
            m.m_size.SetPresent(true);
            m.m_binaryData.m_value.SetData(reinterpret_cast<const uint8_t*>(first.data()), 1000);
            m.m_binaryData.SetPresent(true);
        }));
        m_wrapper.OnStopped(m_road.Session(), m_road.m_context, false, "");
        EXPECT_EQ(file.Get(), (Calls{"progress 1000/0", "failed Only 1000 of 3000 bytes where read"}));
    }
    struct Case {
        const char* what;
        std::string reply;
        std::string failure;
    } cases[] = {
        {"no type", Reply(0), "failed No messagetype available in decoded message"},
        {"no bytes", Reply(2), "failed No binary data in message"},
        {"not a message", std::string("\x01\x02\x03", 3), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CReceiver file;
        const int cancelled = m_road.m_cancelled;
        ASSERT_TRUE(m_wrapper.RequestFile("https://site.example/h", target.string(), &file, nullptr, file.m_request));
        Feed(c.reply);
        const Calls calls = file.Get();
        ASSERT_EQ(calls.size(), 1u);
        if (!c.failure.empty()) {
            EXPECT_EQ(calls[0], c.failure);
        }
        EXPECT_EQ(calls[0].rfind("failed ", 0), 0u);
        EXPECT_EQ(m_road.m_cancelled, cancelled + 1);  // the session is ended with it
    }
    // A target that cannot be made: refused at the start, the session ended.
    CReceiver refused;
    uintptr_t request = 0;
    EXPECT_FALSE(m_wrapper.RequestFile("https://site.example/i", (m_home.Path() / "no" / "such.bin").string(), &refused,
                                       nullptr, request));
    EXPECT_TRUE(refused.Get().empty());
}

// The program's road, on a transport of the test's own: connected while the
// link to the proxy is up.
class CZupRoad final : public IWebGatewayRoad, public Zup::IZup {
public:
    bool IsConnectedViaZup() override { return m_zup.IsUp(); }
    bool Start(void* context, const std::string& server, Zup::ZupTcpServerSession::IZupTcpServerSession* callback,
               TSession*& session, std::string& error) override {
        return m_zup.GetTcpServerSession().Start(context, server, callback, session, error);
    }
    bool Send(TSession* session, const uint8_t* data, uint32_t length) override {
        return m_zup.GetTcpServerSession().Send(session, data, length, 0);
    }
    void Cancel(TSession* session) override { m_zup.GetTcpServerSession().Cancel(session); }

    void OnZupUp(int) override { Tell(true); }
    void OnZupDown() override { Tell(false); }
    void OnZupFailed(const std::string&) override { Tell(false); }
    void OnZupProxyWantsToStop() override {}
    void OnZupNewPreferredWan(int) override {}
    void OnZupLog(const std::string&) override {}

    bool WaitUp() {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, kReplyWait, [this] { return m_told; }) && m_up;
    }

    Tav::CTimerService m_timers{Tav::Ng::Synchronization::CSynchronization::GetFrameworkMutex()};
    Zup::CZup m_zup{[this] {
        Zup::CZup::TOptions options;
        options.m_timers = &m_timers;
        return options;
    }()};

private:
    void Tell(bool up) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_told = true;
        m_up = up;
        m_changed.notify_all();
    }
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_told = false;
    bool m_up = false;
};

class WebGatewayAtTheTestService : public WebRequestWrapper {
protected:
    void SetUp() override {
        WebRequestWrapper::SetUp();
        if (HasFatalFailure()) return;
        std::smatch port;
        ASSERT_TRUE(std::regex_search(m_ports, port, std::regex(R"("zup":(\d+))"))) << m_ports;
        ASSERT_TRUE(m_zupRoad.m_zup.Init(Tav::Ng::Synchronization::CSynchronization::GetFrameworkMutex(), 4, 1, 462,
                                         "Talmo", &m_zupRoad, nullptr));
        m_zupRoad.m_zup.SetEmergencyZupProxyAddress("127.0.0.1:" + port[1].str(), "test");
        m_zupRoad.m_zup.Start();
        ASSERT_TRUE(m_zupRoad.WaitUp());
    }
    void TearDown() override {
        m_zupRoad.m_zup.Exit();
        m_zupRoad.m_timers.Stop();
        WebRequestWrapper::TearDown();
    }
    // The service's log lines that name the gateway.
    size_t GatewayLines(const std::string& what) {
        const std::string log = testsupport::ReadFileText(m_home.Path() / "service.out");
        size_t count = 0;
        for (size_t at = log.find(what); at != std::string::npos; at = log.find(what, at + 1)) ++count;
        return count;
    }

    CZupRoad m_zupRoad;
    CWebRequestZupWrapper m_gatewayWrapper{&m_zupRoad, &m_direct};
};

TEST_F(WebGatewayAtTheTestService, TextSizeAndDownloadsComeThroughTheGateway) {
    const fs::path target = m_home.Path() / "through.bin";
    std::string pattern(20000, '\0');
    for (size_t i = 0; i < pattern.size(); ++i) pattern[i] = static_cast<char>(i % 251);
    enum EKind { text, size, file };
    struct Case {
        const char* path;
        EKind kind;
        Calls calls;
        std::string file;  // what the target holds afterwards
    } cases[] = {
        {"/text", text, {"line a", "line b", "line ", "line c", "complete"}, ""},
        {"/chunked", text, {"line one", "line two", "complete"}, ""},
        {"/status/404", text, {"failed The server ended the session (code 404)"}, ""},
        {"/bytes/1234", size, {"size 1234"}, ""},
        // Two pieces, the first telling the length.
        {"/bytes/20000", file, {"progress 16384/0", "progress 20000/0", "file complete"}, pattern},
        {"/empty", file, {"file complete"}, ""},
        // The page ends early: what came stays on disk, the request fails.
        {"/short/3000/1000",
         file,
         {"progress 1000/0", "failed The server ended the session (code 502)"},
         pattern.substr(0, 1000)},
        {"/status/299", file, {"progress 11/0", "file complete"}, "status 299\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        std::ofstream(target) << "an older file";
        CReceiver receiver;
        const std::string url = m_site + c.path;
        switch (c.kind) {
            case text:
                ASSERT_TRUE(m_gatewayWrapper.RequestText(url, &receiver, nullptr, receiver.m_request));
                break;
            case size:
                ASSERT_TRUE(m_gatewayWrapper.RequestSize(url, &receiver, nullptr, receiver.m_request));
                break;
            case file:
                ASSERT_TRUE(m_gatewayWrapper.RequestFile(url, target.string(), &receiver, nullptr, receiver.m_request));
                break;
        }
        // Over the gateway a size request ends silently with its session.
        ASSERT_TRUE(c.kind == size ? receiver.WaitCalls(1) : receiver.WaitFinal());
        EXPECT_EQ(receiver.Get(), c.calls);
        if (c.kind == file) {
            EXPECT_EQ(testsupport::ReadFileText(target), c.file);
        }
    }
    EXPECT_EQ(GatewayLines("web gateway session open"), std::size(cases));
    EXPECT_EQ(GatewayLines("web gateway session closed with 0"), std::size(cases) - 2);
}

// The kernel's web configuration, asked through the program's requester:
// over the gateway while the transport is up.
class CConfigResults final : public IWebConfig {
public:
    void OnWebConfigLoaded() override { Add("loaded"); }
    void OnWebConfigChanged() override { Add("changed"); }
    void OnWebConfigFailed() override { Add("failed"); }
    std::string Wait() {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (!m_changed.wait_for(lock, kReplyWait, [this] { return !m_results.empty(); })) return "nothing";
        const std::string result = m_results.front();
        m_results.erase(m_results.begin());
        return result;
    }

private:
    void Add(const std::string& result) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_results.push_back(result);
        m_changed.notify_all();
    }
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::string> m_results;
};

TEST_F(WebGatewayAtTheTestService, TheKernelsWebConfigurationComesThroughTheGatewayWhileOverZup) {
    bool overZup = true;
    account::CZupTextRequester requester(
        &m_gatewayWrapper, [&] { return overZup; }, &m_direct);
    Tav::Ng::Dns::IWebTextRequester* previous = CWebConfig::SetProgramRequester(&requester);
    CWebConfig::TEnvironment environment;
    environment.m_csSiteAddress = m_site;
    CWebConfig config(environment);
    CConfigResults results;
    config.SetCallback(&results);

    ASSERT_TRUE(config.Request("alice"));  // no page yet
    EXPECT_EQ(results.Wait(), "failed");
    std::ofstream(m_home.Path() / "site" / "config.txt") << "SHOWCREDITS=NO\r\nHEARTBEATINTERVAL=25000\r\n";
    ASSERT_TRUE(config.Request("alice"));
    EXPECT_EQ(results.Wait(), "loaded");
    EXPECT_FALSE(config.GetFlag(&CWebConfigSettings::m_bShowCredits));
    EXPECT_EQ(config.GetInt(&CWebConfigSettings::m_iHeartbeatInterval), 25000);
    EXPECT_EQ(GatewayLines("web gateway fetch"), 2u);

    // Not over Zup: directly, the same page.
    overZup = false;
    std::ofstream(m_home.Path() / "site" / "config.txt") << "SHOWCREDITS=YES\r\nHEARTBEATINTERVAL=25000\r\n";
    ASSERT_TRUE(config.Request("alice"));
    EXPECT_EQ(results.Wait(), "loaded");
    EXPECT_TRUE(config.GetFlag(&CWebConfigSettings::m_bShowCredits));
    EXPECT_EQ(GatewayLines("web gateway fetch"), 2u);

    // Cancelled at once on either road: nothing is told.
    for (const bool zup : {true, false}) {
        overZup = zup;
        ASSERT_TRUE(config.Request("alice"));
        config.Shutdown();
    }
    EXPECT_EQ(CWebConfig::SetProgramRequester(previous), &requester);
}

}  // namespace
