// The program's composition places a call: logged on to the local test
// service over UDP, a call to its echo number on wave-file devices rings,
// connects, carries RTP both ways (the tone played in comes back in the
// recording) and ends with 305 answered by 306.
//
// In a process of its own (the framework starts once per process).
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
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
#include "tests/app/composition/call_support.h"
#include "tests/app/composition/logon_support.h"
#include "tests/kernel/session/service_program.h"
#include "ui/shell/CommandLine.h"

namespace {

using composition_test::CConfigPage;
using composition_test::COwner;
using composition_test::DeviceFormat;
using composition_test::LoudFrequency;
using composition_test::Tone;
using composition_test::StoreAccount;

namespace fs = std::filesystem;

class EchoCall : public composition_test::HomeTest {
protected:
    EchoCall() : HomeTest("echo-call") {}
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

};

TEST_F(EchoCall, RingsConnectsEchoesTheToneAndEnds) {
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
                const std::string recording = m_home + "/out.wav";
                VoiceEngine::CFileAudioSystem audio;
                ASSERT_TRUE(audio.AddCaptureSamples("mic", "Test microphone", DeviceFormat(), Tone(440, 30)));
                ASSERT_TRUE(audio.AddRenderFile("speaker", "Test speaker", recording, DeviceFormat()));
                VoiceEngine::SetDefaultAudioSystem(&audio);

                step = "logon";
                CConfigPage page;
                Tav::Ng::Dns::IWebTextRequester* previous = Tav::Ng::Dns::SetWebTextRequester(&page);
                Talmo::App::CComposition composition;
                ASSERT_TRUE(composition.Install()) << composition.GetErrorText();
                ASSERT_TRUE(CTav::GetInstance()->InitTavFramework());
                ASSERT_TRUE(composition.StartKernel()) << composition.GetErrorText();
                ASSERT_TRUE(WaitFor([] { return CKernel::GetInstance().IsLoggedOn(); })) << service.Log();

                step = "call";
                COwner owner;
                ASSERT_TRUE(owner.Start());
                std::unique_ptr<CCall> call;
                int32_t id = -1;
                {
                    Tav::Ng::Synchronization::CFrameworkLock lock;
                    call = std::make_unique<CCall>(owner.GetSafeHwnd(), WM_CALL_NOTIFY, 0, "Test speaker",
                                                   "Test microphone", false, -1, -1);
                    ASSERT_TRUE(call->StartOutboundPstn("0031000", 0, false, "", id, nullptr, -1, false));
                }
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
                {
                    Tav::Ng::Synchronization::CFrameworkLock lock;
                    call.reset();
                }

                composition.StopKernel();
                CTav::GetInstance()->ShutdownTavFramework();
                composition.Uninstall();
                Tav::Ng::Startup::CModuleHooks::GetInstance().RestoreDefaults();
                Tav::Ng::Dns::SetWebTextRequester(previous);
                Tav::Ng::Storage::CFileWriter::GetInstance().Stop();

                step = "recording";
                ASSERT_TRUE(audio.CloseRenderFile("speaker"));
                VoiceEngine::SetDefaultAudioSystem(nullptr);
                VoiceEngine::WAVEFORMATEX format;
                std::vector<uint8_t> samples;
                ASSERT_TRUE(VoiceEngine::ReadWaveFile(recording, format, samples));
                const double heard = LoudFrequency(samples, format);
                EXPECT_NEAR(heard, 440, 440 * 0.05) << samples.size() << " bytes recorded";
            }();
            const bool failed = ::testing::Test::HasFailure();
            if (failed) {
                // A death test shows only what the child writes to stderr.
                const ::testing::TestResult* result = ::testing::UnitTest::GetInstance()->current_test_info()->result();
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

}  // namespace
