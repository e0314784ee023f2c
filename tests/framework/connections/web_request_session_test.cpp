// Web requests against the test service's web pages over HTTPS (a test CA):
// lines, statuses, replies without a length and chunked ones, data whole and
// in pieces, sizes, downloads whole and cut short, a POST, an early cancel,
// the end of the session while a request runs, a server of another CA, the
// DNS client's name-resolution page asked through the session; the web
// library mapped only while requests use it, and every request's error
// without it.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "dns_test_support.h"
#include "framework/connections/dns/DnsWrapper.h"
#include "framework/connections/web/WebRequestSession.h"
#include "framework/core/sync/Synchronization.h"
#include "platform/sync/Sync.h"
#include "tests/support/Home.h"
#include "tests/support/Process.h"
#include "web_test_support.h"

namespace {

namespace fs = std::filesystem;
using Tav::CWebRequestSession;

constexpr auto kRealWait = std::chrono::seconds(20);

using webtest::MakeCertificates;

// Every call a request makes, as text, in order.
class CRecorder final : public Tav::IWebRequestText,
                        public Tav::IWebRequestData,
                        public Tav::IWebRequestSize,
                        public Tav::IWebRequestFile,
                        public Tav::IWebRequestUpload {
public:
    void OnError(void*, uintptr_t, const std::string& text) override { Add("error " + text, true); }
    void OnTextLine(void*, uintptr_t, const std::string& line) override {
        Add("line " + line);
        if (m_gate != nullptr) m_gate->Wait();
    }
    void OnTextComplete(void*, uintptr_t) override { Add("complete", true); }
    void OnSize(void*, uintptr_t, uint32_t size) override { Add("size " + std::to_string(size), true); }
    void OnFileComplete(void*, uintptr_t, const std::string& path, uint32_t size) override {
        Add("file " + path + " " + std::to_string(size), true);
    }
    void OnFileProgress(void*, uintptr_t, uint32_t written, uint32_t length) override {
        m_lastProgress = std::to_string(written) + "/" + std::to_string(length);
    }
    void OnData(void*, uintptr_t, const uint8_t* data, uint32_t length) override {
        m_data.append(reinterpret_cast<const char*>(data), length);
        ++m_pieces;
        m_largestPiece = std::max(m_largestPiece, length);
    }
    void OnDataComplete(void*, uintptr_t, uint32_t total) override {
        Add("data complete " + std::to_string(total), true);
    }
    void OnDataProgress(void*, uintptr_t, uint32_t received, uint32_t length) override {
        m_lastProgress = std::to_string(received) + "/" + std::to_string(length);
        ++m_progressCalls;
    }
    void OnUploadComplete(void*, uintptr_t, const std::string& name, uint64_t size) override {
        Add("uploaded " + name + " " + std::to_string(size), true);
    }
    void OnUploadProgress(void*, uintptr_t, uint64_t, uint64_t) override {}

    // Waits for the final call (or for `count` calls); false when none came.
    bool WaitFinal() {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, kRealWait, [this] { return m_final; });
    }
    bool WaitCalls(size_t count) {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, kRealWait, [&] { return m_calls.size() >= count; });
    }
    std::vector<std::string> Calls() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_calls;
    }
    // Each line's call returns only once `gate` is set.
    void HoldLinesUntil(dns_test::Signal& gate) { m_gate = &gate; }

    std::string m_data;
    int m_pieces = 0;
    uint32_t m_largestPiece = 0;
    int m_progressCalls = 0;
    std::string m_lastProgress;

private:
    void Add(const std::string& call, bool final = false) {
        std::lock_guard<std::mutex> lock(m_mutex);
        // A whole reply as data is recorded as one call with its size.
        m_calls.push_back(call);
        m_final = m_final || final;
        m_changed.notify_all();
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::string> m_calls;
    bool m_final = false;
    dns_test::Signal* m_gate = nullptr;
};

class WebRequestSession : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_folder = new testsupport::TemporaryFolder("talmo-web");
        ASSERT_TRUE(s_folder->Made());
        fs::create_directories(s_folder->Path() / "foreign");
        ASSERT_TRUE(MakeCertificates(s_folder->Path()));
        ASSERT_TRUE(MakeCertificates(s_folder->Path() / "foreign"));
    }
    static void TearDownTestSuite() {
        delete s_folder;
        s_folder = nullptr;
    }
    void SetUp() override {
        const fs::path& d = s_folder->Path();
        m_environment.Set("SSL_CERT_FILE", (d / "ca.pem").string());
        fs::create_directories(d / "site");
        ASSERT_TRUE(m_service.Start({TALMO_TESTSERVICE, "--cert", (d / "server.pem").string(), "--key",
                                     (d / "server.key").string(), "--site", (d / "site").string()},
                                    d / ("service-" + std::to_string(++s_runs) + ".out")));
        const std::string line =
            testsupport::FirstLineOf(d / ("service-" + std::to_string(s_runs) + ".out"), kRealWait);
        std::smatch port;
        ASSERT_TRUE(std::regex_search(line, port, std::regex(R"("web":(\d+))"))) << line;
        m_site = "https://127.0.0.1:" + port[1].str();
        m_session.Init(&m_lock, nullptr);
    }
    void TearDown() override {
        m_service.Stop();
        m_session.Exit(kRealWait.count() * 1000);
    }
    std::string Url(const std::string& path) const { return m_site + path; }

    static inline testsupport::TemporaryFolder* s_folder = nullptr;
    static inline int s_runs = 0;
    testsupport::ScopedEnvironment m_environment;
    testsupport::SpawnedProgram m_service;
    std::string m_site;
    platform::RecursiveMutex m_lock;
    CWebRequestSession m_session;
};

using Calls = std::vector<std::string>;

TEST_F(WebRequestSession, TextRepliesAndTheirEndings) {
    struct Case {
        const char* path;
        Calls calls;
    } cases[] = {
        {"/text", {"line a", "line b", "line ", "line c", "complete"}},
        {"/status/299", {"line status 299", "complete"}},
        {"/status/404", {"error Http result is not ok (result: 404)"}},
        {"/nolength", {"error Unable to get the length of the requested data (error: 0)"}},
        {"/chunked", {"line one", "line two", "complete"}},
        {"/empty", {"complete"}},
        {"/missing", {"error Http result is not ok (result: 404)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        CRecorder recorder;
        uintptr_t request = 0;
        ASSERT_TRUE(m_session.RequestText(Url(c.path), &recorder, nullptr, request));
        ASSERT_TRUE(recorder.WaitFinal());
        EXPECT_EQ(recorder.Calls(), c.calls);
    }
}

TEST_F(WebRequestSession, DataWholeAndInPiecesSizesAndAPost) {
    std::string pattern(250000, '\0');
    for (size_t i = 0; i < pattern.size(); ++i) pattern[i] = static_cast<char>(i % 251);
    {
        CRecorder whole;
        uintptr_t request = 0;
        ASSERT_TRUE(
            m_session.RequestData(Url("/bytes/250000"), static_cast<Tav::IWebRequestData*>(&whole), nullptr, request));
        // The whole reply comes in one final call: wait for the session to be idle.
        m_session.Exit(kRealWait.count() * 1000);
        EXPECT_EQ(whole.m_pieces, 1);
        EXPECT_TRUE(whole.m_data == pattern);
        EXPECT_EQ(whole.m_lastProgress, "250000/250000");
        EXPECT_GE(whole.m_progressCalls, 2);
        m_session.Init(&m_lock, nullptr);
    }
    {
        CRecorder pieces;
        uintptr_t request = 0;
        ASSERT_TRUE(m_session.RequestData(Url("/bytes/250000"), static_cast<Tav::IWebRequestData*>(&pieces), nullptr,
                                          request, 1000u));
        ASSERT_TRUE(pieces.WaitFinal());
        EXPECT_EQ(pieces.Calls(), Calls{"data complete 250000"});
        EXPECT_TRUE(pieces.m_data == pattern);
        EXPECT_LE(pieces.m_largestPiece, 1000u);
    }
    struct Case {
        const char* path;
        Calls calls;
        std::string data;
        std::string progress;
    } cases[] = {
        {"/empty", {"data complete 0"}, "", ""},
        {"/nolength", {}, "one\ntwo\n", "8/0"},
        {"/short/300/100", {"error Not all data could be read (100 read of 300)"}, "", "100/300"},
        {"/status/500", {"error Http result is not ok (result: 500)"}, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        CRecorder recorder;
        uintptr_t request = 0;
        ASSERT_TRUE(
            m_session.RequestData(Url(c.path), static_cast<Tav::IWebRequestData*>(&recorder), nullptr, request));
        m_session.Exit(kRealWait.count() * 1000);
        EXPECT_EQ(recorder.Calls(), c.calls);
        EXPECT_EQ(recorder.m_data, c.data);
        EXPECT_EQ(recorder.m_lastProgress, c.progress);
        m_session.Init(&m_lock, nullptr);
    }
    CRecorder echo;
    uintptr_t request = 0;
    ASSERT_TRUE(m_session.RequestData(Url("/echo"), static_cast<Tav::IWebRequestData*>(&echo), nullptr, request,
                                      std::string("name=a%20b&x=1")));
    m_session.Exit(kRealWait.count() * 1000);
    EXPECT_EQ(echo.m_data, "name=a%20b&x=1");

    m_session.Init(&m_lock, nullptr);
    const std::pair<const char*, const char*> sizes[] = {
        {"/bytes/1234", "size 1234"},
        {"/chunked", "error Unable to get the length of the requested data (error: 0)"},
        {"/status/404", "error Http result is not ok (result: 404)"},
    };
    for (const auto& [path, call] : sizes) {
        SCOPED_TRACE(path);
        CRecorder recorder;
        ASSERT_TRUE(m_session.RequestSize(Url(path), static_cast<Tav::IWebRequestSize*>(&recorder), nullptr, request));
        ASSERT_TRUE(recorder.WaitFinal());
        EXPECT_EQ(recorder.Calls(), Calls{call});
    }
}

TEST_F(WebRequestSession, DownloadsCompleteOnlyAtTheirLength) {
    const fs::path target = s_folder->Path() / "download.bin";
    struct Case {
        const char* path;
        std::string call;  // "%": the target's path
        size_t kept;       // bytes in the file afterwards; npos: no file
    } cases[] = {
        {"/bytes/250000", "file % 250000", 250000},
        {"/chunked", "file % 8", 8},
        {"/short/300000/1000", "error Only 1000 of 300000 bytes where read", std::string::npos},
        {"/nolength", "error Unable to get the length of the requested data (error: 0)", std::string::npos},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        fs::remove(target);
        CRecorder recorder;
        uintptr_t request = 0;
        ASSERT_TRUE(m_session.RequestFile(Url(c.path), static_cast<Tav::IWebRequestFile*>(&recorder), nullptr, request,
                                          target.string()));
        ASSERT_TRUE(recorder.WaitFinal());
        std::string call = c.call;
        if (call.find('%') != std::string::npos) call.replace(call.find('%'), 1, target.string());
        EXPECT_EQ(recorder.Calls(), Calls{call});
        m_session.Exit(kRealWait.count() * 1000);
        m_session.Init(&m_lock, nullptr);
        EXPECT_EQ(fs::exists(target), c.kept != std::string::npos);
        if (c.kept != std::string::npos) {
            EXPECT_EQ(fs::file_size(target), c.kept);
            EXPECT_EQ(fs::status(target).permissions() & fs::perms::all,
                      fs::perms::owner_read | fs::perms::owner_write);
        }
    }
}

// Every kind of request is bounded: a reply larger than it takes (declared
// or counted as it comes), a text line or a whole data reply larger than
// is held in memory, and a server that stops sending each end the request
// with the reason; a download that ends so leaves no file.
TEST_F(WebRequestSession, RepliesTooLargeOrStalledEndTheRequestWithTheReason) {
    const fs::path target = s_folder->Path() / "bounded.bin";
    enum class Kind { text, data, pieces, file };
    struct Case {
        Kind kind;
        const char* path;
        uint64_t maxReply;
        uint64_t maxHeld;
        const char* last;  // how the last call begins
    } cases[] = {
        {Kind::text, "/bytes/5000", 1000, 100, "error The reply is larger than the 1000 bytes this request takes"},
        {Kind::text, "/bytes/500", 1000, 100, "error The reply is larger than the 100 bytes this request takes"},
        {Kind::data, "/bytes/500", 1000, 100, "error The reply is larger than the 100 bytes this request takes"},
        {Kind::pieces, "/bytes/5000", 1000, 100, "error The reply is larger than the 1000 bytes this request takes"},
        {Kind::pieces, "/chunked", 4, 100, "error The reply is larger than the 4 bytes this request takes"},
        {Kind::file, "/bytes/5000", 1000, 100, "error The reply is larger than the 1000 bytes this request takes"},
        {Kind::file, "/chunked", 4, 100, "error The reply is larger than the 4 bytes this request takes"},
        {Kind::text, "/hold", 1000, 100, "error Operation too slow"},
        {Kind::text, "/bytes/1000", 1000, 1000, "complete"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        Tav::CWebRequestSession::TLimits limits;
        limits.stallSeconds = 1;
        limits.maxReplyBytes = c.maxReply;
        limits.maxHeldBytes = c.maxHeld;
        m_session.SetLimits(limits);
        fs::remove(target);
        CRecorder recorder;
        uintptr_t request = 0;
        auto* data = static_cast<Tav::IWebRequestData*>(&recorder);
        switch (c.kind) {
            case Kind::text:
                ASSERT_TRUE(m_session.RequestText(Url(c.path), &recorder, nullptr, request));
                break;
            case Kind::data:
                ASSERT_TRUE(m_session.RequestData(Url(c.path), data, nullptr, request));
                break;
            case Kind::pieces:
                ASSERT_TRUE(m_session.RequestData(Url(c.path), data, nullptr, request, 64u));
                break;
            case Kind::file:
                ASSERT_TRUE(m_session.RequestFile(Url(c.path), static_cast<Tav::IWebRequestFile*>(&recorder), nullptr,
                                                  request, target.string()));
                break;
        }
        ASSERT_TRUE(recorder.WaitFinal());
        const Calls calls = recorder.Calls();
        ASSERT_FALSE(calls.empty());
        EXPECT_EQ(calls.back().rfind(c.last, 0), 0u) << calls.back();
        m_session.Exit(kRealWait.count() * 1000);
        m_session.Init(&m_lock, nullptr);
        EXPECT_FALSE(fs::exists(target));
    }
}

TEST_F(WebRequestSession, ACancelBeforeTheFirstCallSuppressesEveryCall) {
    CRecorder recorder;
    uintptr_t request = 0;
    {
        platform::RecursiveLock held(m_lock);
        ASSERT_TRUE(m_session.RequestText(Url("/text"), &recorder, nullptr, request));
        m_session.Cancel(request);
    }
    m_session.Exit(kRealWait.count() * 1000);
    EXPECT_EQ(m_session.GetRunningCount(), 0);
    EXPECT_TRUE(recorder.Calls().empty());
}

TEST_F(WebRequestSession, AfterTheEndARunningRequestNeitherCallsNorTakesTheLock) {
    CRecorder recorder;
    uintptr_t request = 0;
    ASSERT_TRUE(m_session.RequestText(Url("/hold"), &recorder, nullptr, request));
    ASSERT_TRUE(recorder.WaitCalls(1));
    EXPECT_EQ(recorder.Calls(), Calls{"line first"});
    m_session.Exit(0);
    EXPECT_EQ(m_session.GetRunningCount(), 1);
    // The lock stays taken here while the request is ended by its server.
    platform::RecursiveLock held(m_lock);
    m_service.Stop();
    const auto deadline = std::chrono::steady_clock::now() + kRealWait;
    while (m_session.GetRunningCount() != 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(m_session.GetRunningCount(), 0);
    EXPECT_EQ(recorder.Calls(), Calls{"line first"});
    uintptr_t refused = 0;
    EXPECT_FALSE(m_session.RequestText(Url("/text"), &recorder, nullptr, refused));
}

// Waits until every request's thread has ended (another thread's progress:
// polled within a generous bound).
bool AllEnded(CWebRequestSession& session) {
    const auto deadline = std::chrono::steady_clock::now() + kRealWait;
    while (session.GetRunningCount() != 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return session.GetRunningCount() == 0;
}

// A session runs from Init to Exit and can be started again; a request of
// an earlier run stays silent and leaves both locks alone.
TEST_F(WebRequestSession, ASessionStartsAgainWithoutTheRequestsOfItsEarlierRun) {
    CRecorder recorder;
    uintptr_t request = 0;
    CWebRequestSession idle;
    EXPECT_FALSE(idle.RequestText(Url("/text"), &recorder, nullptr, request));
    idle.Init(nullptr, nullptr);
    EXPECT_FALSE(idle.RequestText(Url("/text"), &recorder, nullptr, request));
    EXPECT_EQ(idle.GetRunningCount(), 0);

    ASSERT_TRUE(m_session.RequestText(Url("/hold"), &recorder, nullptr, request));
    ASSERT_TRUE(recorder.WaitCalls(1));
    m_session.Exit(50);
    platform::RecursiveMutex second;
    m_session.Init(&second, nullptr);
    CRecorder later;
    ASSERT_TRUE(m_session.RequestText(Url("/text"), &later, nullptr, request));
    ASSERT_TRUE(later.WaitFinal());
    EXPECT_EQ(later.Calls(), (Calls{"line a", "line b", "line ", "line c", "complete"}));
    {
        // Both locks stay taken here while the held request is ended by its server.
        platform::RecursiveLock first(m_lock);
        platform::RecursiveLock held(second);
        m_service.Stop();
        EXPECT_TRUE(AllEnded(m_session));
    }
    EXPECT_EQ(recorder.Calls(), Calls{"line first"});

    // Ended by a thread that holds the lock while a request may be waiting
    // for it: the end comes, the request makes no call.
    CRecorder waiting;
    {
        platform::RecursiveLock held(second);
        ASSERT_TRUE(m_session.RequestText(Url("/text"), &waiting, nullptr, request));
        m_session.Exit(0);
    }
    EXPECT_TRUE(AllEnded(m_session));
    EXPECT_TRUE(waiting.Calls().empty());
}

TEST_F(WebRequestSession, AServerOfAnotherAuthorityIsRefused) {
    m_environment.Set("SSL_CERT_FILE", (s_folder->Path() / "foreign" / "ca.pem").string());
    CRecorder recorder;
    uintptr_t request = 0;
    ASSERT_TRUE(m_session.RequestText(Url("/text"), &recorder, nullptr, request));
    ASSERT_TRUE(recorder.WaitFinal());
    const Calls calls = recorder.Calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].rfind("error ", 0), 0u) << calls[0];
    EXPECT_NE(calls[0].find("certificate"), std::string::npos) << calls[0];

    // Not a web address at all.
    CRecorder other;
    ASSERT_TRUE(m_session.RequestText("ftp://127.0.0.1/x", &other, nullptr, request));
    ASSERT_TRUE(other.WaitFinal());
    EXPECT_EQ(other.Calls(), Calls{"error Url could not be parsed"});
}

// The one report of a DNS wrapper.
class CLookup final : public Dns::IDnsWrapper {
public:
    void OnResolved(Dns::_Private::CDnsWrapper*, void*, const std::vector<std::string>& answers) override {
        std::string text = "resolved";
        for (const std::string& answer : answers) text += " " + answer;
        Report(text);
    }
    void OnFailed(Dns::_Private::CDnsWrapper*, void*, const std::string& text) override { Report("failed " + text); }

    dns_test::Signal m_done;
    std::string m_report;

private:
    void Report(const std::string& text) {
        m_report = text;
        m_done.Set();
    }
};

// The files mapped into this process.
std::set<std::string> MappedFiles() {
    std::set<std::string> files;
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);) {
        const size_t path = line.find('/');
        if (path != std::string::npos) files.insert(line.substr(path));
    }
    return files;
}

bool Maps(const std::set<std::string>& files, const std::string& name) {
    for (const std::string& file : files)
        if (file.find(name) != std::string::npos) return true;
    return false;
}

// What is mapped now and was not `before`, one file a line; but p11-kit
// (the TLS library's token modules), which marks itself never to be
// unloaded, and libffi that it needs.
std::string LeftMapped(const std::set<std::string>& before) {
    const auto kept = [](const std::string& file) {
        return file.find("/libp11-kit.so") != std::string::npos || file.find("/libffi.so") != std::string::npos;
    };
    std::ostringstream left;
    for (const std::string& file : MappedFiles())
        if (before.count(file) == 0 && !kept(file)) left << file << "\n";
    return left.str();
}

// The web library is mapped only while something uses it: not at start,
// mapped while requests on several threads at once hold it (each stopped at
// its first line, in a session of its own), and neither it nor any library
// it brought is left once they have ended. A request after that loads it
// again and reads its reply, and so does the blocking fetch, from several
// threads at once. In a process of its own, so that no other case holds it.
// The process of its own ran this suite's set-up too (its own folder and
// service): it removes the folder as it leaves, and the service ends with it.
TEST_F(WebRequestSession, TheLibraryIsMappedOnlyWhileSomethingUsesIt) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto leave = [](int code) { testsupport::EndOwnProcess(code); };
    const auto leaveUnless = [&leave](int code, const std::string& left) {
        if (left.empty()) return;
        std::fprintf(stderr, "left mapped:\n%s", left.c_str());
        leave(code);
    };
    const auto useAndLeave = [&] {
        const std::set<std::string> before = MappedFiles();
        if (Maps(before, "libcurl.so")) leave(1);
        for (int round = 0; round < 2; ++round) {
            constexpr size_t kAtOnce = 3;
            dns_test::Signal go;
            std::array<platform::RecursiveMutex, kAtOnce> locks;
            std::array<CWebRequestSession, kAtOnce> sessions;
            std::array<CRecorder, kAtOnce> recorders;
            for (size_t i = 0; i < kAtOnce; ++i) {
                sessions[i].Init(&locks[i], nullptr);
                recorders[i].HoldLinesUntil(go);
                uintptr_t request = 0;
                if (!sessions[i].RequestText(Url("/text"), &recorders[i], nullptr, request)) leave(2);
            }
            for (CRecorder& recorder : recorders)
                if (!recorder.WaitCalls(1)) leave(3);
            if (!Maps(MappedFiles(), "libcurl.so")) leave(4);
            go.Set();
            for (CRecorder& recorder : recorders)
                if (!recorder.WaitFinal() ||
                    recorder.Calls() != Calls{"line a", "line b", "line ", "line c", "complete"})
                    leave(5);
            // Each waits for its request's thread to be done with the library.
            for (CWebRequestSession& session : sessions) session.Exit(kRealWait.count() * 1000);
            leaveUnless(6, LeftMapped(before));
        }
        std::atomic<int> fetched{0};
        std::vector<std::thread> fetchers;
        for (int i = 0; i < 3; ++i)
            fetchers.emplace_back([&] {
                for (int j = 0; j < 2; ++j) {
                    Tav::Ng::Dns::CWebReply reply;
                    Tav::Ng::Dns::FetchWebText(Url("/text"), "test", reply);
                    if (reply.transferred && reply.status == 200 && reply.body == "a\r\nb\n\nc") ++fetched;
                }
            });
        for (std::thread& fetcher : fetchers) fetcher.join();
        if (fetched != 6) leave(7);
        leaveUnless(8, LeftMapped(before));
        leave(0);
    };
    EXPECT_EXIT(useAndLeave(), ::testing::ExitedWithCode(0), "");
}

// Without a usable web library every kind of request fails with the reason,
// each through its own error path, and nothing crashes: a file that is no
// library, and a library of that name without curl's functions, stand first
// in the loader's path, each in a process of its own.
TEST(WebRequestSessionWithoutTheLibrary, EachRequestFailsWithTheReason) {
    testsupport::TemporaryFolder folder("talmo-nocurl");
    ASSERT_TRUE(folder.Made());
    std::ofstream(folder.Path() / "libcurl.so.4").flush();
    struct Case {
        std::string loaderPath;
        std::string reason;  // how the error begins
    } cases[] = {
        {folder.Path().string(), "The web library cannot be loaded: "},
        {TALMO_CURL_STUB_FOLDER, "The web library cannot be used: libcurl.so.4 lacks curl_easy_init"},
    };
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Each process of its own ran this test from its start, and made a
    // folder of its own: it removes that as it leaves.
    const auto leave = [](int code) { testsupport::EndOwnProcess(code); };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        testsupport::ScopedEnvironment environment;
        environment.Set("LD_LIBRARY_PATH", c.loaderPath);
        EXPECT_EXIT(
            {
                const auto failed = [&c](const std::string& text) {
                    return text.rfind(c.reason, 0) == 0 && text.find("libcurl.so.4") != std::string::npos;
                };
                platform::RecursiveMutex lock;
                CWebRequestSession session;
                session.Init(&lock, nullptr);
                CRecorder text;
                CRecorder upload;
                uintptr_t request = 0;
                if (!session.RequestText("https://127.0.0.1:1/text", &text, nullptr, request) || !text.WaitFinal())
                    leave(1);
                if (!session.UploadFile("ftp://127.0.0.1:1/", "/nonexistent/upload.txt", &upload, nullptr, request) ||
                    !upload.WaitFinal())
                    leave(2);
                session.Exit(kRealWait.count() * 1000);
                if (text.Calls().size() != 1 || !failed(text.Calls()[0].substr(6))) leave(3);
                if (upload.Calls().size() != 1 || !failed(upload.Calls()[0].substr(6))) leave(4);
                Tav::Ng::Dns::CWebReply reply;
                Tav::Ng::Dns::FetchWebText("https://127.0.0.1:1/", "test", reply);
                leave(!reply.transferred && reply.errorCode != 0 && failed(reply.errorText) ? 0 : 5);
            },
            ::testing::ExitedWithCode(0), "");
    }
}

// The DNS client's last means, the service's name-resolution page, is asked
// through the web request session: its lines, and its failures in the
// session's own words.
TEST_F(WebRequestSession, TheDnsClientAsksTheNameResolutionPageThroughTheSession) {
    CWebRequestSession& session = CWebRequestSession::GetInstance();
    EXPECT_EQ(&Tav::Ng::Dns::GetWebTextRequester(), &session);
    // On the framework's lock, as the kernel starts it: the DNS client works under that lock.
    session.Init(Tav::Ng::Synchronization::CSynchronization::GetFrameworkMutex(), nullptr);
    const fs::path site = s_folder->Path() / "site";
    struct Case {
        const char* page;  // the page's reply; null: no page
        const char* report;
    } cases[] = {
        {"ADDRESS=10.0.0.1\r\naddress=10.0.0.3\nNAME=x\nADDRESS=10.0.0.2", "resolved 10.0.0.1 10.0.0.2"},
        {nullptr, "failed Http result is not ok (result: 404)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.report);
        fs::remove(site / "dnsserver.txt");
        fs::remove(site / "dnsserver.requests");
        if (c.page != nullptr) std::ofstream(site / "dnsserver.txt", std::ios::binary) << c.page;
        dns_test::FakeTimers timers;
        dns_test::SilentUdpServer silent;
        Tav::Ng::Dns::CDnsSettings settings = dns_test::SafeSettings();
        settings.systemServers = {silent.GetServer()};
        settings.publicResolver = silent.GetServer();
        settings.webPage = Url("/dnsserver.aspx");
        dns_test::ScopedSettings scoped(settings);
        CLookup lookup;
        Dns::_Private::CDnsWrapper* wrapper = nullptr;
        Dns::CreateDnsWrapper("host.test", Tav::Ng::Dns::qtAddress, &lookup, nullptr, wrapper);
        // Both UDP attempts time out once their query has reached the silent
        // server; both TCP attempts meet a closed port; then the page.
        for (int attempt = 0; attempt < 2; ++attempt) {
            dns_test::SilentUdpServer::Datagram query;
            ASSERT_TRUE(silent.Receive(query));
            timers.Advance(3000);
        }
        ASSERT_TRUE(lookup.m_done.Wait(kRealWait.count() * 1000));
        EXPECT_EQ(lookup.m_report, c.report);
        std::ifstream requests(site / "dnsserver.requests");
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(requests), {}), "dnsrequest=host.test\n");
    }
    session.Exit(kRealWait.count() * 1000);
}

}  // namespace
