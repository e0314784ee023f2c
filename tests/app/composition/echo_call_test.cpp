// The program's composition places a call: logged on to the local test
// service over UDP, a call to its echo number on wave-file devices rings,
// connects, carries RTP both ways (the tone played in comes back in the
// recording) and ends with 305 answered by 306; the kernel ends and deletes
// a call by its id, and gives its statistics and history fields by id.
//
// In a process of its own (the framework starts once per process).
#include <gtest/gtest.h>

#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "calls/Call.h"
#include "calls/Click2Call.h"
#include "framework/core/sync/Synchronization.h"
#include "kernel/session/Kernel.h"
#include "p2p/CallRouter.h"
#include "tests/app/composition/call_support.h"

namespace {

using composition_test::StateOf;
using composition_test::TLoggedOn;
using composition_test::WaitFor;
using Lock = Tav::Ng::Synchronization::CFrameworkLock;

class EchoCall : public composition_test::LoopbackCallTest {
protected:
    EchoCall() : LoopbackCallTest("echo-call") {}
};

void RingsConnectsAndEnds(TLoggedOn& on) {
    on.step = "call";
    std::unique_ptr<CCall> call;
    ASSERT_TRUE(on.Dial("0031000", call));
    ASSERT_TRUE(WaitFor([&] { return StateOf(*call) == Connected; }))
        << GetCallStateName(StateOf(*call)) << " " << call->GetEndCause() << " " << call->GetEndReasonText() << "\n"
        << on.service.Log();
    // The notices travel through the owner's queue.
    EXPECT_TRUE(WaitFor([&] { return on.owner.Heard(msgStartRingback); }));
    EXPECT_TRUE(WaitFor([&] { return on.owner.Heard(msgConnected); }));
    // A second of the echo back.
    CKernelCallStatistics statistics;
    ASSERT_TRUE(WaitFor([&] {
        Lock lock;
        return call->GetCallStatistics(statistics) && statistics.m_uiPacketsReceived >= 50;
    })) << statistics.m_uiPacketsReceived;

    on.step = "hang-up";
    call->LocalEnd("", 0, 0);
    ASSERT_TRUE(WaitFor([&] {
        const int32_t state = StateOf(*call);
        return state == Final || state == Null;
    })) << GetCallStateName(StateOf(*call));
    EXPECT_TRUE(WaitFor([&] { return on.service.Log().find("\"type\":306,") != std::string::npos; }))
        << on.service.Log();
    EXPECT_NE(on.service.Log().find("\"type\":305,"), std::string::npos);
    ASSERT_TRUE(WaitFor([&] { return StateOf(*call) == Null; })) << GetCallStateName(StateOf(*call));
    TLoggedOn::Delete(call);
}

// The kernel reaches the call by its id: counted and described while it
// runs, ended by id, and deleted by id once it is over, which frees its slot.
void EndedAndDeletedById(TLoggedOn& on) {
    on.step = "call";
    CKernel& kernel = CKernel::GetInstance();
    std::unique_ptr<CCall> call;
    ASSERT_TRUE(on.Dial("0031000", call));
    const int32_t id = [&] {
        Lock lock;
        return call->GetCallId();
    }();
    ASSERT_TRUE(WaitFor([&] { return kernel.GetFirstConnectedCallId() == id; })) << on.service.Log();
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

    on.step = "end by id";
    kernel.EndCall(id, "", 0, 0);
    ASSERT_TRUE(WaitFor([&] { return StateOf(*call) == Null; })) << GetCallStateName(StateOf(*call));
    EXPECT_NE(on.service.Log().find("\"type\":305,"), std::string::npos) << on.service.Log();
    EXPECT_EQ(kernel.GetActiveCallIds(nullptr), 0);

    on.step = "delete by id";
    const int32_t inUse = kernel.GetCallIdsInUse();
    EXPECT_EQ(TLoggedOn::Delete(call), -1);
    EXPECT_EQ(kernel.GetCall(id), nullptr);
    EXPECT_EQ(kernel.GetCallIdsInUse(), inUse - 1);
    EXPECT_EQ(kernel.GetSlotKind(id), 0);
}

// The program's Exit during a call: the log-off ends the call, and the
// kernel stops before the call's clean-up has the kernel delete it. The call
// goes with the kernel, its slot freed: nothing of it outlives the kernel's
// end (and runs on into the program's static destruction).
void EndingWhenTheKernelStops(TLoggedOn& on) {
    on.step = "call";
    CKernel& kernel = CKernel::GetInstance();
    std::unique_ptr<CCall> call;
    ASSERT_TRUE(on.Dial("0031000", call));
    const int32_t id = [&] {
        Lock lock;
        return call->GetCallId();
    }();
    ASSERT_TRUE(WaitFor([&] { return kernel.GetFirstConnectedCallId() == id; })) << on.service.Log();

    on.step = "log-off";
    static_cast<void>(call.release());  // the kernel's, by its id, as in the program
    kernel.Disconnect(8, "The user exited the client");
    EXPECT_TRUE(WaitFor([&] { return kernel.IsDisconnected(); }));
    EXPECT_TRUE(WaitFor([&] { return on.service.Log().find("\"type\":305,") != std::string::npos; }))
        << on.service.Log();
    on.afterKernelStopped = [id] {
        EXPECT_EQ(CCallRouter::GetInstance().GetSlotObject(id), nullptr) << "the call outlived the kernel";
        EXPECT_EQ(CCallRouter::GetInstance().GetCallIdsInUse(), 0);
    };
}

// The kernel answers for a live call by its id: the statistics of the echo
// it receives, and the fields a history line keeps, copied into a history
// copy while the call runs and again once it is over.
void StatisticsAndHistoryFieldsById(TLoggedOn& on) {
    on.step = "call";
    CKernel& kernel = CKernel::GetInstance();
    std::unique_ptr<CCall> call;
    ASSERT_TRUE(on.Dial("0031000", call));
    const int32_t id = [&] {
        Lock lock;
        return call->GetCallId();
    }();
    ASSERT_TRUE(WaitFor([&] { return kernel.GetFirstConnectedCallId() == id; })) << on.service.Log();

    on.step = "statistics by id";
    CKernelCallStatistics statistics;
    ASSERT_TRUE(WaitFor([&] {
        return kernel.GetCallStatistics(id, statistics) && statistics.m_uiPacketsReceived >= 50;
    })) << statistics.m_uiPacketsReceived;
    EXPECT_GT(statistics.m_ullBytesReceived, 0u);
    EXPECT_GE(statistics.m_iQuality, -1);
    EXPECT_LE(statistics.m_iQuality, 4);
    CKernelCallStatistics untouched;
    untouched.m_uiPacketsReceived = 12345;
    EXPECT_FALSE(kernel.GetCallStatistics(id == 63 ? 0 : id + 1, untouched));
    EXPECT_EQ(untouched.m_uiPacketsReceived, 12345u);

    on.step = "texts by id";
    // A connected call has a duration once its first second is over.
    std::string text;
    ASSERT_TRUE(WaitFor([&] { return kernel.GetCallDurationText(id, text); }));
    EXPECT_TRUE(std::regex_match(text, std::regex("00:0[0-9]:[0-5][0-9]"))) << text;
    ASSERT_TRUE(kernel.GetCallInfoText(id, text, true));
    EXPECT_TRUE(std::regex_match(text, std::regex("[0-2][0-9]:[0-5][0-9]:[0-6][0-9]"))) << text;
    ASSERT_TRUE(kernel.GetCallInfoText(id, text, false));
    EXPECT_TRUE(std::regex_match(
        text, std::regex("[A-Za-z]+, [0-3][0-9]-[01][0-9]-20[0-9]{2} [0-2][0-9]:[0-5][0-9]:[0-6][0-9]")))
        << text;
    EXPECT_FALSE(kernel.GetCallDurationText(id == 63 ? 0 : id + 1, text));

    on.step = "history fields by id";
    CCall running;
    ASSERT_TRUE(kernel.CopyCallHistoryFields(id, running));
    EXPECT_NE(running.GetNumber().find("0031000"), std::string::npos) << running.GetNumber();
    EXPECT_EQ(running.GetCallType(), PSTNOut);
    EXPECT_EQ(running.GetStartTime(), kernel.GetCallStartTime(id));
    EXPECT_NE(running.GetStartTime(), 0);
    EXPECT_EQ(running.GetState(), Null);  // a copy never runs
    EXPECT_EQ(running.GetCallId(), -1);
    CClick2Call notAClickToCall;
    EXPECT_FALSE(kernel.CopyClick2Call(id, notAClickToCall));

    on.step = "hang-up";
    kernel.EndCall(id, "", 0, 0);
    ASSERT_TRUE(WaitFor([&] {
        const int32_t state = StateOf(*call);
        return state == Final || state == Null;
    })) << GetCallStateName(StateOf(*call));
    CCall ended;
    ASSERT_TRUE(kernel.CopyCallHistoryFields(id, ended));
    int32_t cause = -1;
    ASSERT_TRUE(kernel.GetCallEndCause(id, cause));
    EXPECT_EQ(ended.GetEndCause(), cause);
    EXPECT_EQ(ended.GetEndLocation(), call->GetEndLocation());
    EXPECT_EQ(ended.GetStartTime(), running.GetStartTime());
    ASSERT_TRUE(WaitFor([&] { return StateOf(*call) == Null; })) << GetCallStateName(StateOf(*call));
    TLoggedOn::Delete(call);
}

// An echo number whose answer offers iLBC alone: the call runs on that codec
// and the tone comes back through our encoder, the service's echo and our
// decoder.
void IlbcEchoCall(TLoggedOn& on, const std::string& number, int32_t codec) {
    on.step = "call " + number;
    std::unique_ptr<CCall> call;
    ASSERT_TRUE(on.Dial(number, call));
    ASSERT_TRUE(WaitFor([&] { return StateOf(*call) == Connected; }))
        << GetCallStateName(StateOf(*call)) << " " << call->GetEndCause() << "\n"
        << on.service.Log();
    {
        Lock lock;
        EXPECT_EQ(call->GetCodec(), codec);
    }
    CKernelCallStatistics statistics;
    ASSERT_TRUE(WaitFor([&] {
        Lock lock;
        return call->GetCallStatistics(statistics) && statistics.m_uiPacketsReceived >= 100;
    })) << statistics.m_uiPacketsReceived;
    on.Finish(call);
}

TEST_F(EchoCall, IlbcCodecs5And18CarryTheToneBothWays) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const auto& [number, codec] : {std::pair<std::string, int32_t>{"0031005", 5}, {"0031018", 18}}) {
        SCOPED_TRACE(number);
        // The recording must hold the tone played into the microphone.
        EXPECT_EXIT(
            RunLoggedOn(
                "-udp", [number = number, codec = codec](TLoggedOn& on) { IlbcEchoCall(on, number, codec); }, true),
            ::testing::ExitedWithCode(0), "");
    }
}

// An echo number whose answer asks for media mode 1: the payload goes out
// enciphered with the media key of the logon and comes back the same way,
// and the tone is heard through both.
void EncipheredEchoCall(TLoggedOn& on) {
    on.step = "call 0031007";
    std::unique_ptr<CCall> call;
    ASSERT_TRUE(on.Dial("0031007", call));
    ASSERT_TRUE(WaitFor([&] { return StateOf(*call) == Connected; }))
        << GetCallStateName(StateOf(*call)) << " " << call->GetEndCause() << "\n"
        << on.service.Log();
    EXPECT_EQ(call->GetMediaEncryptionMode(), 1);
    CKernelCallStatistics statistics;
    ASSERT_TRUE(WaitFor([&] {
        Lock lock;
        return call->GetCallStatistics(statistics) && statistics.m_uiPacketsReceived >= 100;
    })) << statistics.m_uiPacketsReceived;
    on.Finish(call);
}

TEST_F(EchoCall, MediaMode1CarriesTheToneBothWays) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The recording must hold the tone played into the microphone.
    EXPECT_EXIT(RunLoggedOn("-udp", EncipheredEchoCall, true), ::testing::ExitedWithCode(0), "");
}

TEST_F(EchoCall, RingsConnectsEchoesTheToneAndEnds) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The recording must hold the tone played into the microphone.
    EXPECT_EXIT(RunLoggedOn("-udp", RingsConnectsAndEnds, true), ::testing::ExitedWithCode(0), "");
}

TEST_F(EchoCall, KernelEndsAndDeletesTheCallById) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(RunLoggedOn("-udp", EndedAndDeletedById), ::testing::ExitedWithCode(0), "");
}

TEST_F(EchoCall, ACallStillEndingWhenTheKernelStopsGoesWithIt) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(RunLoggedOn("-udp", EndingWhenTheKernelStops), ::testing::ExitedWithCode(0), "");
}

TEST_F(EchoCall, KernelGivesALiveCallsStatisticsAndHistoryFields) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(RunLoggedOn("-udp", StatisticsAndHistoryFieldsById), ::testing::ExitedWithCode(0), "");
}

}  // namespace
