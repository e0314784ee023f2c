// The program's composition places a call: logged on to the local test
// service over UDP, a call to its echo number on wave-file devices rings,
// connects, carries RTP both ways (the tone played in comes back in the
// recording) and ends with 305 answered by 306.
//
// In a process of its own (the framework starts once per process).
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <mutex>
#include <set>

#include "TalmoVersion.h"
#include "app/composition/Composition.h"
#include "audio/codecs/WaveFile.h"
#include "audio/devices/FileAudioSystem.h"
#include "calls/Call.h"
#include "framework/connections/dns/WebRequest.h"
#include "framework/core/logtrace/LogTrace.h"
#include "framework/core/startup/ModuleHooks.h"
#include "framework/core/startup/Tav.h"
#include "framework/core/storage/FileWriter.h"
#include "framework/core/sync/Synchronization.h"
#include "framework/core/timers/TimerService.h"
#include "kernel/crypto/StoredSecrets.h"
#include "kernel/session/Kernel.h"
#include "platform/registry/Registry.h"
#include "platform/sync/Sync.h"
#include "tests/framework/connections/dns_test_support.h"
#include "tests/app/composition/logon_support.h"
#include "tests/kernel/session/service_program.h"
#include "ui/shell/CommandLine.h"

namespace {

using composition_test::CConfigPage;
using composition_test::StoreAccount;

namespace fs = std::filesystem;

// The call's owner: takes its notifications on a thread of its own.
class COwner final : public platform::win::CWindow {
public:
    bool Start() {
        m_thread = std::thread([this] {
            m_threadId = platform::win::GetCurrentThreadId();
            Create();
            m_ready.Set();
            platform::win::MSG msg;
            while (platform::win::GetMessage(&msg, nullptr, 0, 0) > 0) platform::win::DispatchMessage(&msg);
            DestroyWindow();
        });
        m_ready.Wait();
        return GetSafeHwnd() != nullptr;
    }
    ~COwner() override {
        if (!m_thread.joinable()) return;
        platform::win::PostThreadMessage(m_threadId, platform::win::WM_QUIT, 0, 0);
        m_thread.join();
    }
    platform::win::LRESULT WindowProc(platform::win::UINT message, platform::win::WPARAM wParam,
                                      platform::win::LPARAM lParam) override {
        if (message != WM_CALL_NOTIFY) return CWindow::WindowProc(message, wParam, lParam);
        platform::win::TakeMessagePayload<std::string>(lParam);
        platform::win::TakeMessagePayload<CCall>(lParam);
        std::lock_guard<std::mutex> lock(m_mutex);
        m_codes.insert(static_cast<int32_t>(wParam));
        return 0;
    }
    bool Heard(int32_t code) {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_codes.count(code) != 0;
    }

private:
    std::thread m_thread;
    platform::win::DWORD m_threadId = 0;
    platform::Event m_ready{platform::Event::Reset::Manual, false};
    std::mutex m_mutex;
    std::set<int32_t> m_codes;
};

// The devices' format: 48 kHz stereo, as sound cards give it.
VoiceEngine::WAVEFORMATEX DeviceFormat() {
    VoiceEngine::WAVEFORMATEX format;
    VoiceEngine::MakePcmWaveFormat(true, 48000, 16, format);
    return format;
}

std::vector<uint8_t> Tone(double hz, double seconds) {
    std::vector<uint8_t> bytes;
    const int count = static_cast<int>(48000 * seconds);
    for (int n = 0; n < count; ++n) {
        const auto sample = static_cast<int16_t>(8000 * std::sin(2 * M_PI * hz * n / 48000));
        for (int channel = 0; channel < 2; ++channel) {
            bytes.push_back(static_cast<uint8_t>(sample & 0xFF));
            bytes.push_back(static_cast<uint8_t>((sample >> 8) & 0xFF));
        }
    }
    return bytes;
}

// The frequency of the loud part of the first channel of 16-bit samples,
// from its zero crossings (0 when less than 50 ms were loud). The echo
// control learns within a few frames that the echoed tone is the
// microphone's own signal and takes it out of what is sent: only the first
// round trip comes back loud.
double LoudFrequency(const std::vector<uint8_t>& bytes, const VoiceEngine::WAVEFORMATEX& format) {
    std::vector<int16_t> channel;
    const size_t frame = format.nBlockAlign;
    for (size_t i = 0; frame >= 2 && i + frame <= bytes.size(); i += frame)
        channel.push_back(static_cast<int16_t>(bytes[i] | (bytes[i + 1] << 8)));
    size_t first = channel.size(), last = 0;
    for (size_t i = 0; i < channel.size(); ++i)
        if (std::abs(channel[i]) > 1000) {
            first = std::min(first, i);
            last = i;
        }
    if (first >= last || last - first < format.nSamplesPerSec / 20) return 0;
    int crossings = 0;
    for (size_t i = first + 1; i <= last; ++i)
        if ((channel[i - 1] < 0) != (channel[i] < 0)) ++crossings;
    return crossings / 2.0 * format.nSamplesPerSec / static_cast<double>(last - first);
}

class EchoCall : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/talmo-echo-call-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        m_home = pattern;
        ::setenv("TALMO_HOME", m_home.c_str(), 1);
        CTav::COptions& options = CTav::GetOptions();
        options.m_bFrameworkSplash = false;
        options.m_bManagementServiceLink = false;
        options.m_bStatusMessages = false;
        options.m_bVersionServerOff = true;
        options.m_bDuplicateInstanceProtectionOff = true;
        CTav::GetSystem()->PublishApplicationInfo();
    }
    void TearDown() override {
        ::unsetenv("TALMO_HOME");
        std::error_code ignored;
        fs::remove_all(m_home, ignored);
    }
    template <typename Predicate>
    static bool WaitFor(Predicate done) {
        const auto deadline = std::chrono::steady_clock::now() + servicetest::kRealWait;
        while (!done()) {
            if (std::chrono::steady_clock::now() >= deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    }
    static int32_t StateOf(CCall& call) {
        Tav::Ng::Synchronization::CFrameworkLock lock;
        return call.GetState();
    }
    std::string Recording() const { return m_home + "/out.wav"; }

    // In a child process (the framework starts once per process): the
    // program's composition logged on over UDP to the test service, with the
    // wave-file devices in place (the microphone plays a 440 Hz tone, the
    // speaker records into Recording()), runs `body`; then, with everything
    // stopped and the recording closed, `after`. `step` names the stage a
    // failure is reported at.
    void RunLoggedOn(const std::function<void(servicetest::ServiceProgram&, std::string& step)>& body,
                     const std::function<void(std::string& step)>& after) {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        EXPECT_EXIT(
            {
                std::string step = "certificates";
                [&] {
                    ASSERT_TRUE(servicetest::Certificates::Get().Ready());
                    step = "dnsmasq";
                    dns_test::Dnsmasq dnsmasq({"--address=/pool.ntp.org/192.0.2.7"});
                    ASSERT_TRUE(dnsmasq.IsRunning());
                    auto settings = dns_test::SafeSettings();
                    settings.systemServers = std::vector<std::string>{dnsmasq.GetServer()};
                    dns_test::ScopedSettings scoped(settings);

                    step = "test service";
                    servicetest::ServiceProgram service;
                    ASSERT_TRUE(service.Start(fs::path(m_home) / "service.out"));
                    StoreAccount("alice", "alice-test");
                    ui::shell::SetCommandLine(ui::shell::CCommandLine(
                        {"-server=127.0.0.1", "-port=" + std::to_string(service.m_udp), "-udp"}));

                    step = "devices";
                    VoiceEngine::CFileAudioSystem audio;
                    ASSERT_TRUE(audio.AddCaptureSamples("mic", "Test microphone", DeviceFormat(), Tone(440, 30)));
                    ASSERT_TRUE(audio.AddRenderFile("speaker", "Test speaker", Recording(), DeviceFormat()));
                    VoiceEngine::SetDefaultAudioSystem(&audio);

                    step = "logon";
                    CConfigPage page;
                    Tav::Ng::Dns::IWebTextRequester* previous = Tav::Ng::Dns::SetWebTextRequester(&page);
                    Talmo::App::CComposition composition;
                    ASSERT_TRUE(composition.Install()) << composition.GetErrorText();
                    ASSERT_TRUE(CTav::GetInstance()->InitTavFramework());
                    ASSERT_TRUE(composition.StartKernel()) << composition.GetErrorText();
                    ASSERT_TRUE(WaitFor([] { return CKernel::GetInstance().IsLoggedOn(); })) << service.Log();

                    body(service, step);
                    if (::testing::Test::HasFatalFailure()) return;

                    composition.StopKernel();
                    CTav::GetInstance()->ShutdownTavFramework();
                    composition.Uninstall();
                    Tav::Ng::Startup::CModuleHooks::GetInstance().RestoreDefaults();
                    Tav::Ng::Dns::SetWebTextRequester(previous);
                    Tav::Ng::Storage::CFileWriter::GetInstance().Stop();
                    ASSERT_TRUE(audio.CloseRenderFile("speaker"));
                    VoiceEngine::SetDefaultAudioSystem(nullptr);
                    after(step);
                }();
                const bool failed = ::testing::Test::HasFailure();
                if (failed) {
                    // A death test shows only what the child writes to stderr.
                    const ::testing::TestResult* result =
                        ::testing::UnitTest::GetInstance()->current_test_info()->result();
                    for (int i = 0; i < result->total_part_count(); ++i)
                        std::fprintf(stderr, "%s\n", result->GetTestPartResult(i).message());
                    std::fprintf(stderr, "failed at: %s\n", step.c_str());
                }
                std::fflush(stdout);
                // The child made a home of its own in its set-up; no tear-down runs here.
                std::error_code ignored;
                fs::remove_all(m_home, ignored);
                std::_Exit(failed ? 1 : 0);
            },
            ::testing::ExitedWithCode(0), "");
    }
    // The kernel deletes a call that is over and frees its slot, as the main
    // window has it do (a call deleted otherwise would stay in its slot).
    // The call group it emptied, or -1.
    static int32_t DeleteCall(std::unique_ptr<CCall>& call, int32_t id) {
        Tav::Ng::Synchronization::CFrameworkLock lock;
        int32_t emptied = 0;
        static_cast<void>(call.release());
        CKernel::GetInstance().DeleteCall(id, emptied);
        return emptied;
    }
    // A call from the owner's window to the echo number; its slot in `id`.
    static std::unique_ptr<CCall> CallEcho(COwner& owner, int32_t& id) {
        Tav::Ng::Synchronization::CFrameworkLock lock;
        auto call = std::make_unique<CCall>(owner.GetSafeHwnd(), WM_CALL_NOTIFY, 0, "Test speaker", "Test microphone",
                                            false, -1, -1);
        if (!call->StartOutboundPstn("0031000", 0, false, "", id, nullptr, -1, false)) call.reset();
        return call;
    }

    std::string m_home;
};

TEST_F(EchoCall, RingsConnectsEchoesTheToneAndEnds) {
    RunLoggedOn(
        [&](servicetest::ServiceProgram& service, std::string& step) {
            step = "call";
            COwner owner;
            ASSERT_TRUE(owner.Start());
            int32_t id = -1;
            std::unique_ptr<CCall> call = CallEcho(owner, id);
            ASSERT_TRUE(call);
            ASSERT_TRUE(WaitFor([&] { return StateOf(*call) == Connected; }))
                << GetCallStateName(StateOf(*call)) << " " << call->GetEndCause() << " " << call->GetEndReasonText()
                << "\n"
                << service.Log();
            // The notices travel through the owner's queue.
            EXPECT_TRUE(WaitFor([&] { return owner.Heard(msgStartRingback); }));
            EXPECT_TRUE(WaitFor([&] { return owner.Heard(msgConnected); }));
            // A second of the echo back.
            CVoiceCallStatistics statistics;
            ASSERT_TRUE(WaitFor([&] {
                Tav::Ng::Synchronization::CFrameworkLock lock;
                return call->GetCallStatistics(statistics) && statistics.m_uiPacketsReceived >= 50;
            })) << statistics.m_uiPacketsReceived;

            step = "hang-up";
            call->LocalEnd("", 0, 0);
            ASSERT_TRUE(WaitFor([&] {
                const int32_t state = StateOf(*call);
                return state == Final || state == Null;
            })) << GetCallStateName(StateOf(*call));
            EXPECT_TRUE(WaitFor([&] { return service.Log().find("\"type\":306,") != std::string::npos; }))
                << service.Log();
            EXPECT_NE(service.Log().find("\"type\":305,"), std::string::npos);
            ASSERT_TRUE(WaitFor([&] { return StateOf(*call) == Null; })) << GetCallStateName(StateOf(*call));
            DeleteCall(call, id);
        },
        [&](std::string& step) {
            step = "recording";
            VoiceEngine::WAVEFORMATEX format;
            std::vector<uint8_t> samples;
            ASSERT_TRUE(VoiceEngine::ReadWaveFile(Recording(), format, samples));
            const double heard = LoudFrequency(samples, format);
            EXPECT_NEAR(heard, 440, 440 * 0.05) << samples.size() << " bytes recorded";
        });
}

// The kernel reaches the call by its id: counted and described while it
// runs, ended by id, and deleted by id once it is over, which frees its slot.
TEST_F(EchoCall, KernelEndsAndDeletesTheCallById) {
    RunLoggedOn(
        [&](servicetest::ServiceProgram& service, std::string& step) {
            step = "call";
            CKernel& kernel = CKernel::GetInstance();
            COwner owner;
            ASSERT_TRUE(owner.Start());
            int32_t id = -1;
            std::unique_ptr<CCall> call = CallEcho(owner, id);
            ASSERT_TRUE(call);
            ASSERT_TRUE(WaitFor([&] { return kernel.GetFirstConnectedCallId() == id; })) << service.Log();
            std::vector<int32_t> ids;
            EXPECT_EQ(kernel.GetActiveCallIds(&ids), 1);
            EXPECT_EQ(ids, std::vector<int32_t>{id});
            EXPECT_EQ(kernel.GetActivePstnCallCount(), 1);
            EXPECT_EQ(kernel.GetCallType(id), PSTNOut);
            EXPECT_EQ(kernel.GetCallDirection(id), 2);
            EXPECT_TRUE(kernel.IsCallTalking(id));
            EXPECT_FALSE(kernel.GetCallStatusText(id).empty());
            std::string number;
            std::string name;
            EXPECT_TRUE(kernel.GetCallNumberAndName(id, number, name, nullptr));
            EXPECT_NE(number.find("0031000"), std::string::npos) << number;

            step = "end by id";
            kernel.EndCall(id, "", 0, 0);
            ASSERT_TRUE(WaitFor([&] { return StateOf(*call) == Null; })) << GetCallStateName(StateOf(*call));
            EXPECT_NE(service.Log().find("\"type\":305,"), std::string::npos) << service.Log();
            EXPECT_EQ(kernel.GetActiveCallIds(nullptr), 0);

            step = "delete by id";
            const int32_t inUse = kernel.GetCallIdsInUse();
            EXPECT_EQ(DeleteCall(call, id), -1);
            EXPECT_EQ(kernel.GetCall(id), nullptr);
            EXPECT_EQ(kernel.GetCallIdsInUse(), inUse - 1);
            EXPECT_EQ(kernel.GetSlotKind(id), 0);
        },
        [](std::string&) {});
}

}  // namespace
