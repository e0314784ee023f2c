// The kernel starts the process's web request session with the framework's
// lock and ends it at its shut-down: a kernel started after another one was
// shut down in the same process fetches pages from the test service again.
#include <condition_variable>
#include <mutex>

#include "framework/connections/web/WebRequestSession.h"
#include "framework/core/sync/Synchronization.h"
#include "kernel_test_support.h"
#include "tests/kernel/session/loopback_router.h"
#include "tests/kernel/session/service_program.h"

namespace kernel_test {
namespace {

using servicetest::Certificates;
using servicetest::kRealWait;
using Calls = std::vector<std::string>;

// The calls of a text request, each marked "!" when the framework's lock
// was not held around it.
class CPage final : public Tav::IWebRequestText {
public:
    void OnError(void*, uintptr_t, const std::string& text) override { Add("error " + text); }
    void OnTextLine(void*, uintptr_t, const std::string& line) override { Add("line " + line); }
    void OnTextComplete(void*, uintptr_t) override {
        Add("complete");
        std::lock_guard<std::mutex> lock(m_mutex);
        m_done = true;
        m_changed.notify_all();
    }
    Calls Wait() {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait_for(lock, kRealWait, [this] { return m_done; });
        return m_calls;
    }

private:
    void Add(const std::string& call) {
        const bool locked = Tav::Ng::Synchronization::CSynchronization::GetFrameworkMutex()->IsHeldByCurrentThread();
        std::lock_guard<std::mutex> lock(m_mutex);
        m_calls.push_back(locked ? call : "!" + call);
        m_done = m_done || call.rfind("error ", 0) == 0;
        m_changed.notify_all();
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    Calls m_calls;
    bool m_done = false;
};

TEST(KernelWebRequests, EveryKernelOfTheProcessFetchesThroughTheSession) {
    TempHome home;
    ASSERT_TRUE(Certificates::Get().Ready());
    testsupport::ScopedEnvironment environment;
    environment.Set("SSL_CERT_FILE", Certificates::Get().Ca());
    servicetest::ServiceProgram service;
    ASSERT_TRUE(service.Start(home.Path() / "service.out"));
    const std::string page = "https://127.0.0.1:" + std::to_string(service.m_web) + "/text";
    Tav::CWebRequestSession& session = Tav::CWebRequestSession::GetInstance();
    for (const char* which : {"first kernel", "second kernel"}) {
        SCOPED_TRACE(which);
        LoopbackRouter router;
        CKernel kernel{router.Route()};
        int32_t reason = 0, code = 0;
        ASSERT_TRUE(kernel.Init(nullptr, nullptr, WM_KERNEL_NOTIFY, 0, 0, 0, reason, code));
        CPage lines;
        uintptr_t request = 0;
        ASSERT_TRUE(session.RequestText(page, &lines, nullptr, request));
        EXPECT_EQ(lines.Wait(), (Calls{"line a", "line b", "line ", "line c", "complete"}));
        kernel.ShutdownStep4();
        kernel.ShutdownStep6();
        kernel.ShutdownStep7();
        // Ended with the kernel: nothing starts until the next one.
        CPage refused;
        EXPECT_FALSE(session.RequestText(page, &refused, nullptr, request));
        EXPECT_EQ(session.GetRunningCount(), 0);
    }
}

}  // namespace
}  // namespace kernel_test
