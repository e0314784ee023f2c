// Calls of the program's composition against the local test service on
// loopback: a refused number, hold and resume of a telephone-number call and
// of a call to the service's echo user (307 and 308 as the service hears
// them), a three-party conference of two echo calls, and an echo call whose
// media runs through the service's Zup proxy.
//
// Each case runs in a process of its own (the framework starts once per
// process).
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "TalmoVersion.h"
#include "app/composition/Composition.h"
#include "audio/codecs/WaveFile.h"
#include "audio/devices/FileAudioSystem.h"
#include "calls/Call.h"
#include "calls/ConferenceController.h"
#include "framework/connections/dns/WebRequest.h"
#include "framework/core/startup/ModuleHooks.h"
#include "framework/core/startup/Tav.h"
#include "framework/core/storage/FileWriter.h"
#include "framework/core/sync/Synchronization.h"
#include "kernel/session/Kernel.h"
#include "platform/registry/Registry.h"
#include "tests/app/composition/call_support.h"
#include "tests/app/composition/logon_support.h"
#include "tests/framework/connections/dns_test_support.h"
#include "tests/kernel/session/service_program.h"
#include "ui/shell/CommandLine.h"

namespace {

using composition_test::CConfigPage;
using composition_test::COwner;
using composition_test::DeviceFormat;
using composition_test::LoudFrequency;
using composition_test::StoreAccount;
using composition_test::Tone;
using Lock = Tav::Ng::Synchronization::CFrameworkLock;

namespace fs = std::filesystem;

template <typename Predicate>
bool WaitFor(Predicate done) {
    const auto deadline = std::chrono::steady_clock::now() + servicetest::kRealWait;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

int32_t StateOf(CCall& call) {
    Lock lock;
    return call.GetState();
}

uint32_t PacketsOf(CCall& call) {
    Lock lock;
    CVoiceCallStatistics statistics;
    return call.GetCallStatistics(statistics) ? statistics.m_uiPacketsReceived : 0;
}

size_t Count(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

// What a case gets: the running service, the calls' owner, a step name for
// the report.
struct TLoggedOn {
    servicetest::ServiceProgram& service;
    COwner& owner;
    std::string& step;

    std::unique_ptr<CCall> NewCall() {
        Lock lock;
        return std::make_unique<CCall>(owner.GetSafeHwnd(), WM_CALL_NOTIFY, 0, "Test speaker", "Test microphone",
                                       false, -1, -1);
    }
    // Ends `call` (an ended one is cleaned up at once) and waits until it
    // is back in Null.
    void Finish(std::unique_ptr<CCall>& call) {
        if (!call) return;
        if (StateOf(*call) != Null) call->LocalEnd("", 0, 0);
        EXPECT_TRUE(WaitFor([&] { return StateOf(*call) == Null; })) << GetCallStateName(StateOf(*call));
        Lock lock;
        call.reset();
    }
};

class CallLoopback : public composition_test::HomeTest {
protected:
    using Body = std::function<void(TLoggedOn&)>;

    CallLoopback() : HomeTest("call-loopback") {}

    // In the death test's child: alice logged on over `method` ("-udp" or
    // "-zup") with wave-file devices, then `body`, then everything down.
    // With `heardTone`, the speaker's recording must hold the microphone's
    // tone, come back from the service.
    [[noreturn]] void RunLoggedOn(const std::string& method, const Body& body, bool heardTone = false) {
        std::string step = "certificates";
        std::string serviceLog;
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
            if (method == "-zup") {
                ASSERT_NE(service.m_zup, 0);
                composition_test::StoreZupProxy(service.m_zup);
                // The proxy's certificate is checked against the test CA.
                ::setenv("SSL_CERT_FILE", servicetest::Certificates::Get().Ca().c_str(), 1);
            }
            ui::shell::SetCommandLine(
                ui::shell::CCommandLine({"-server=127.0.0.1", "-port=" + std::to_string(service.m_udp), method}));

            step = "devices";
            VoiceEngine::CFileAudioSystem audio;
            ASSERT_TRUE(audio.AddCaptureSamples("mic", "Test microphone", DeviceFormat(), Tone(440, 60)));
            ASSERT_TRUE(audio.AddRenderFile("speaker", "Test speaker", m_home + "/out.wav", DeviceFormat()));
            VoiceEngine::SetDefaultAudioSystem(&audio);

            step = "logon";
            CConfigPage page;
            Tav::Ng::Dns::IWebTextRequester* previous = Tav::Ng::Dns::SetWebTextRequester(&page);
            Talmo::App::CComposition composition;
            ASSERT_TRUE(composition.Install()) << composition.GetErrorText();
            ASSERT_TRUE(CTav::GetInstance()->InitTavFramework());
            ASSERT_TRUE(composition.StartKernel()) << composition.GetErrorText();
            const bool loggedOn = WaitFor([] { return CKernel::GetInstance().IsLoggedOn(); });
            EXPECT_TRUE(loggedOn) << service.Log();
            if (loggedOn) {
                COwner owner;
                EXPECT_TRUE(owner.Start());
                TLoggedOn context{service, owner, step};
                step = "case";
                body(context);
            }
            serviceLog = service.Log();

            step = "shut-down";
            composition.StopKernel();
            CTav::GetInstance()->ShutdownTavFramework();
            composition.Uninstall();
            Tav::Ng::Startup::CModuleHooks::GetInstance().RestoreDefaults();
            Tav::Ng::Dns::SetWebTextRequester(previous);
            Tav::Ng::Storage::CFileWriter::GetInstance().Stop();
            ASSERT_TRUE(audio.CloseRenderFile("speaker"));
            VoiceEngine::SetDefaultAudioSystem(nullptr);
            if (heardTone) {
                step = "recording";
                VoiceEngine::WAVEFORMATEX format;
                std::vector<uint8_t> samples;
                ASSERT_TRUE(VoiceEngine::ReadWaveFile(m_home + "/out.wav", format, samples));
                EXPECT_NEAR(LoudFrequency(samples, format), 440, 440 * 0.05) << samples.size() << " bytes recorded";
            }
        }();
        const bool failed = ::testing::Test::HasFailure();
        if (failed) {
            // A death test shows only what the child writes to stderr.
            const ::testing::TestResult* result = ::testing::UnitTest::GetInstance()->current_test_info()->result();
            for (int i = 0; i < result->total_part_count(); ++i)
                std::fprintf(stderr, "%s\n", result->GetTestPartResult(i).message());
            std::fprintf(stderr, "failed at: %s\n--- service\n%s\n", step.c_str(), serviceLog.c_str());
        }
        std::fflush(stdout);
        // The child made a home of its own in its set-up; no tear-down runs here.
        std::error_code ignored;
        fs::remove_all(m_home, ignored);
        std::_Exit(failed ? 1 : 0);
    }

};

// The cases, each run in its own child process.

void RefusedNumber(TLoggedOn& on) {
    std::unique_ptr<CCall> call = on.NewCall();
    int32_t id = -1;
    {
        Lock lock;
        ASSERT_TRUE(call->StartOutboundPstn("0099999", 0, false, "", id, nullptr, -1, false));
    }
    ASSERT_TRUE(WaitFor([&] {
        const int32_t state = StateOf(*call);
        return state == Final || state == Null;
    })) << GetCallStateName(StateOf(*call));
    {
        Lock lock;
        // Refused without a cause of its own: 0 with the service's text.
        EXPECT_EQ(call->GetEndCause(), 0);
        EXPECT_EQ(call->GetEndText(), "Number unknown");
        EXPECT_EQ(call->GetEndLocation(), elServer);
        EXPECT_FALSE(call->GetEndReasonText().empty());
    }
    EXPECT_TRUE(WaitFor([&] { return on.owner.Heard(msgCallFailed); }));
    EXPECT_FALSE(on.owner.Heard(msgConnected));
    EXPECT_EQ(Count(on.service.Log(), "\"dir\":\"out\",\"type\":302,"), 1u);
    on.Finish(call);
}

void HoldAndResume(TLoggedOn& on) {
    // A telephone-number call: held and resumed without a message to the
    // service; the media runs again after it.
    on.step = "telephone-number call";
    std::unique_ptr<CCall> call = on.NewCall();
    int32_t id = -1;
    {
        Lock lock;
        ASSERT_TRUE(call->StartOutboundPstn("0031000", 0, false, "", id, nullptr, -1, false));
    }
    ASSERT_TRUE(WaitFor([&] { return StateOf(*call) == Connected; }))
        << GetCallStateName(StateOf(*call)) << " " << call->GetEndCause();
    call->Hold(true, false);
    EXPECT_EQ(StateOf(*call), LocalHeld);
    call->Hold(false, false);
    EXPECT_EQ(StateOf(*call), Connected);
    const uint32_t resumed = PacketsOf(*call);
    EXPECT_TRUE(WaitFor([&] { return PacketsOf(*call) >= resumed + 25; })) << resumed;
    EXPECT_EQ(StateOf(*call), Connected);
    on.Finish(call);
    const std::string pstn = on.service.Log();
    EXPECT_EQ(pstn.find("\"type\":307,"), std::string::npos);
    EXPECT_EQ(pstn.find("\"type\":308,"), std::string::npos);

    // A call to the echo user: the peer hears 307 and 308.
    on.step = "peer-to-peer call";
    call = on.NewCall();
    {
        Lock lock;
        ASSERT_TRUE(call->StartOutboundP2P("echo123", 0, false, id, "", nullptr, 1, false));
    }
    ASSERT_TRUE(WaitFor([&] { return StateOf(*call) == Connected; }))
        << GetCallStateName(StateOf(*call)) << " " << call->GetEndCause();
    const std::string hold = "\"dir\":\"in\",\"type\":307,", resume = "\"dir\":\"in\",\"type\":308,";
    call->Hold(true, false);
    EXPECT_EQ(StateOf(*call), LocalHeld);
    EXPECT_TRUE(WaitFor([&] { return on.service.Log().find(hold) != std::string::npos; }));
    call->Hold(false, false);
    EXPECT_EQ(StateOf(*call), Connected);
    EXPECT_TRUE(WaitFor([&] { return on.service.Log().find(resume) != std::string::npos; }));
    on.Finish(call);
    // In order, once each: hold, resume, the end and its answer.
    const std::string log = on.service.Log();
    EXPECT_EQ(Count(log, hold), 1u);
    EXPECT_EQ(Count(log, resume), 1u);
    const size_t end = log.find("\"dir\":\"in\",\"type\":305,", log.find(resume));
    EXPECT_LT(log.find(hold), log.find(resume));
    ASSERT_NE(end, std::string::npos);
    EXPECT_NE(log.find("\"dir\":\"out\",\"type\":306,", end), std::string::npos);
}

void ThreePartyConference(TLoggedOn& on) {
    auto conference = std::make_unique<CConferenceController>();
    std::unique_ptr<CCall> calls[2];
    int32_t ids[2] = {-1, -1};
    const char* numbers[2] = {"0031000", "0031001"};
    for (int i = 0; i < 2; ++i) {
        on.step = std::string("call ") + numbers[i];
        calls[i] = on.NewCall();
        {
            Lock lock;
            ASSERT_TRUE(calls[i]->StartOutboundPstn(numbers[i], 0, false, "", ids[i], nullptr, -1, false));
        }
        ASSERT_TRUE(WaitFor([&] { return StateOf(*calls[i]) == Connected; }))
            << GetCallStateName(StateOf(*calls[i])) << " " << calls[i]->GetEndCause();
    }
    on.step = "conference";
    for (const int32_t id : ids) conference->AddCallById(id);
    EXPECT_EQ(conference->GetState(), CConferenceController::RUNNING);
    EXPECT_EQ(conference->GetCallCount(), 2);
    for (auto& call : calls) {
        Lock lock;
        EXPECT_TRUE(call->IsInConference());
    }
    // The mix goes out on both calls and each echo comes back into the
    // conference.
    for (auto& call : calls) {
        const uint32_t before = PacketsOf(*call);
        EXPECT_TRUE(WaitFor([&] { return PacketsOf(*call) >= before + 25; })) << before;
        EXPECT_EQ(StateOf(*call), Connected);
    }
    on.step = "hang-up";
    on.Finish(calls[0]);
    EXPECT_EQ(conference->GetCallCount(), 1);
    on.Finish(calls[1]);
    EXPECT_EQ(conference->GetCallCount(), 0);
    EXPECT_EQ(Count(on.service.Log(), "\"dir\":\"out\",\"type\":306,"), 2u);
    Lock lock;
    conference.reset();
}

void EchoCallOverZup(TLoggedOn& on) {
    ASSERT_EQ(CKernel::GetInstance().GetConnectionMethod(), 2);
    std::unique_ptr<CCall> call = on.NewCall();
    int32_t id = -1;
    {
        Lock lock;
        ASSERT_TRUE(call->StartOutboundPstn("0031000", 0, false, "", id, nullptr, -1, false));
    }
    ASSERT_TRUE(WaitFor([&] { return StateOf(*call) == Connected; }))
        << GetCallStateName(StateOf(*call)) << " " << call->GetEndCause() << " " << call->GetEndText();
    // The media went through an RTP channel of the proxy, which reflects it.
    EXPECT_NE(on.service.Log().find("RTP channel open"), std::string::npos);
    const uint32_t before = PacketsOf(*call);
    EXPECT_TRUE(WaitFor([&] { return PacketsOf(*call) >= before + 50; })) << before;
    EXPECT_EQ(StateOf(*call), Connected);
    on.Finish(call);
    EXPECT_NE(on.service.Log().find("\"dir\":\"out\",\"type\":306,"), std::string::npos);
}

TEST_F(CallLoopback, RefusedNumberEndsWithTheServiceText) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(RunLoggedOn("-udp", RefusedNumber), ::testing::ExitedWithCode(0), "");
}

TEST_F(CallLoopback, HoldAndResume) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(RunLoggedOn("-udp", HoldAndResume), ::testing::ExitedWithCode(0), "");
}

TEST_F(CallLoopback, ThreePartyConference) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(RunLoggedOn("-udp", ThreePartyConference), ::testing::ExitedWithCode(0), "");
}

TEST_F(CallLoopback, EchoCallMediaOverZup) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(RunLoggedOn("-zup", EchoCallOverZup, true), ::testing::ExitedWithCode(0), "");
}

}  // namespace
