// Both call state machines over every (state, event) pair: the next state,
// the call messages sent and the end cause recorded, from one table per
// machine; every pair the table leaves out must change nothing.
#include <sstream>

#include "tests/calls/CallFakes.h"

// This file's names, apart from those of the files compiled in its batch.
namespace machines_test {

using namespace calltest;

namespace {

::testing::Environment* const g_home = ::testing::AddGlobalTestEnvironment(new HomeEnvironment);

const int32_t kEvents[] = {evtLocalStart,
                           evtRemoteStart,
                           evtRinging,
                           evtLocalEnd,
                           evtRemoteEnd,
                           evtCleanup,
                           evtAccept,
                           evtEndOk,
                           evtLocalData,
                           evtRemoteData,
                           evtDataTimeout,
                           evtServerTimeout,
                           evtLocalConnect,
                           evtRemoteConnect,
                           evtDuration,
                           evtResponseTimeout,
                           evtStartSilenceTicker,
                           evtPublicAddressOk,
                           evtPublicAddressFail,
                           evtPublicAddressTimeout,
                           evtTestMessage,
                           evtLocalHold,
                           evtRemoteHold,
                           evtLocalResume,
                           evtRemoteResume,
                           evtNoAnswer,
                           evtForwarded,
                           evtAdditionalSessionInfo,
                           evtP2PConnectionTimeout,
                           evtDialingTimeout,
                           evtPlayComplete,
                           evtPlayCanceled,
                           evtDtmf,
                           evtVoiceEngineStopped};

constexpr int32_t kSame = -1;  // the state does not change
constexpr int32_t kAny = -2;   // cause not checked

struct Row {
    int32_t state;
    int32_t event;
    int32_t next;
    const char* sent;  // call message types in order, comma separated
    int32_t cause;
};

// clang-format off
const Row kPstnRows[] = {
    {Null, evtLocalStart, LocalStarting, "301", kAny},
    {Null, evtRemoteStart, LocalAccepted, "302", kAny},
    {LocalStarting, evtStartSilenceTicker, kSame, "", kAny},
    {LocalStarting, evtResponseTimeout, Final, "", 4},
    {LocalStarting, evtRemoteEnd, Final, "306", 9},
    {LocalStarting, evtLocalEnd, LocalEnding, "305", 16},
    {LocalStarting, evtAccept, RemoteAccepted, "", kAny},
    {LocalStarting, evtServerTimeout, Final, "", 4},
    {RemoteStarting, evtAdditionalSessionInfo, LocalAccepted, "", kAny},
    {RemoteStarting, evtLocalEnd, LocalEnding, "305", 16},
    {RemoteStarting, evtRemoteEnd, Final, "306", 9},
    {RemoteStarting, evtServerTimeout, Final, "", 4},
    {LocalAccepted, evtLocalData, kSame, "", kAny},
    {LocalAccepted, evtRemoteData, LocalRinging, "303", kAny},
    {LocalAccepted, evtDataTimeout, LocalEnding, "305", 27},
    {LocalAccepted, evtLocalEnd, LocalEnding, "305", 16},
    {LocalAccepted, evtRemoteEnd, Final, "306", 9},
    {RemoteAccepted, evtAdditionalSessionInfo, kSame, "", kAny},
    {RemoteAccepted, evtStartSilenceTicker, kSame, "", kAny},
    {RemoteAccepted, evtLocalData, kSame, "", kAny},
    {RemoteAccepted, evtRemoteData, kSame, "", kAny},
    {RemoteAccepted, evtRinging, RemoteRinging, "", kAny},
    {RemoteAccepted, evtRemoteEnd, Final, "306", 9},
    {RemoteAccepted, evtLocalEnd, LocalEnding, "305", 16},
    {RemoteAccepted, evtRemoteConnect, Connected, "", kAny},
    {RemoteAccepted, evtServerTimeout, Final, "", 4},
    {RemoteAccepted, evtDialingTimeout, Final, "", 4},
    {LocalRinging, evtLocalData, kSame, "", kAny},
    {LocalRinging, evtRemoteData, kSame, "", kAny},
    {LocalRinging, evtRemoteEnd, Final, "306", 9},
    {LocalRinging, evtLocalEnd, LocalEnding, "305", 16},
    {LocalRinging, evtLocalConnect, Connected, "304", kAny},
    {LocalRinging, evtDataTimeout, LocalEnding, "305", 27},
    {LocalRinging, evtServerTimeout, Final, "", 4},
    {RemoteRinging, evtAdditionalSessionInfo, kSame, "", kAny},
    {RemoteRinging, evtStartSilenceTicker, kSame, "", kAny},
    {RemoteRinging, evtLocalData, kSame, "", kAny},
    {RemoteRinging, evtRemoteData, kSame, "", kAny},
    {RemoteRinging, evtRemoteEnd, Final, "306", 9},
    {RemoteRinging, evtLocalEnd, LocalEnding, "305", 16},
    {RemoteRinging, evtRemoteConnect, Connected, "", kAny},
    {RemoteRinging, evtDataTimeout, LocalEnding, "305", 27},
    {RemoteRinging, evtServerTimeout, Final, "", 4},
    {RemoteRinging, evtNoAnswer, LocalEnding, "305", 3},
    {Connected, evtStartSilenceTicker, kSame, "", kAny},
    {Connected, evtLocalData, kSame, "", kAny},
    {Connected, evtRemoteData, kSame, "", kAny},
    {Connected, evtLocalEnd, LocalEnding, "305", 16},
    {Connected, evtDataTimeout, LocalEnding, "305", 27},
    {Connected, evtRemoteEnd, Final, "306", 9},
    {Connected, evtDuration, kSame, "", kAny},
    {Connected, evtServerTimeout, Final, "", 4},
    {Connected, evtLocalHold, LocalHeld, "", kAny},
    {LocalHeld, evtLocalData, kSame, "", kAny},
    {LocalHeld, evtRemoteData, kSame, "", kAny},
    {LocalHeld, evtLocalEnd, LocalEnding, "305", 16},
    {LocalHeld, evtDataTimeout, LocalEnding, "305", 27},
    {LocalHeld, evtRemoteEnd, Final, "306", 9},
    {LocalHeld, evtDuration, kSame, "", kAny},
    {LocalHeld, evtServerTimeout, Final, "", 4},
    {LocalHeld, evtLocalResume, Connected, "", kAny},
    {LocalEnding, evtStartSilenceTicker, kSame, "", kAny},
    {LocalEnding, evtEndOk, Final, "", kAny},
    {LocalEnding, evtServerTimeout, Final, "", kAny},
    {LocalEnding, evtRemoteEnd, Final, "306", kAny},
    {LocalEnding, evtResponseTimeout, Final, "", kAny},
    {LocalEnding, evtRemoteData, kSame, "", kAny},
    {Final, evtStartSilenceTicker, kSame, "", kAny},
    {Final, evtCleanup, Null, "", kAny},
    {Final, evtLocalEnd, Null, "", kAny},
    {Final, evtVoiceEngineStopped, kSame, "", kAny},
};

const Row kP2PRows[] = {
    {Null, evtLocalStart, LocalStarting, "301", kAny},
    {Null, evtRemoteStart, LocalAccepted, "302", kAny},
    {LocalStarting, evtStartSilenceTicker, kSame, "", kAny},
    {LocalStarting, evtLocalEnd, Final, "", 16},
    {LocalStarting, evtPublicAddressFail, Final, "", 4},
    {LocalStarting, evtPublicAddressTimeout, Final, "", 4},
    {LocalStarting, evtPublicAddressOk, kSame, "301", kAny},
    {LocalStarting, evtResponseTimeout, Final, "", 4},
    {LocalStarting, evtAccept, Final, "305", 26},
    {LocalStarting, evtForwarded, Final, "", 25},
    {LocalStarting, evtRemoteEnd, Final, "306", 9},
    {RemoteStarting, evtLocalEnd, Final, "", 16},
    {RemoteStarting, evtPublicAddressFail, Final, "", 4},
    {RemoteStarting, evtPublicAddressTimeout, Final, "", 4},
    {RemoteStarting, evtPublicAddressOk, LocalAccepted, "302", kAny},
    {LocalAccepted, evtStartSilenceTicker, kSame, "", kAny},
    {LocalAccepted, evtTestMessage, LocalRinging, "303", kAny},
    {LocalAccepted, evtRinging, kSame, "", kAny},
    {LocalAccepted, evtRemoteEnd, Final, "306", 9},
    {LocalAccepted, evtLocalEnd, LocalEnding, "305", 16},
    {LocalAccepted, evtServerTimeout, Final, "", 4},
    {LocalAccepted, evtDataTimeout, Final, "305", 27},
    {RemoteAccepted, evtStartSilenceTicker, kSame, "", kAny},
    {RemoteAccepted, evtTestMessage, kSame, "", kAny},
    {RemoteAccepted, evtLocalData, kSame, "", kAny},
    {RemoteAccepted, evtRemoteData, kSame, "", kAny},
    {RemoteAccepted, evtRinging, RemoteRinging, "", kAny},
    {RemoteAccepted, evtRemoteEnd, Final, "306", 9},
    {RemoteAccepted, evtLocalEnd, LocalEnding, "305", 16},
    {RemoteAccepted, evtRemoteConnect, Connected, "", kAny},
    {RemoteAccepted, evtServerTimeout, Final, "", 4},
    {RemoteAccepted, evtDialingTimeout, Final, "", 4},
    {RemoteAccepted, evtP2PConnectionTimeout, LocalStarting, "305,301", kAny},
    {LocalRinging, evtLocalConnect, Connected, "304", kAny},
    {LocalRinging, evtTestMessage, kSame, "", kAny},
    {LocalRinging, evtRemoteEnd, Final, "306", 9},
    {LocalRinging, evtLocalEnd, LocalEnding, "305", 16},
    {LocalRinging, evtServerTimeout, Final, "", 4},
    {LocalRinging, evtDataTimeout, Final, "305", 27},
    {RemoteRinging, evtStartSilenceTicker, kSame, "", kAny},
    {RemoteRinging, evtTestMessage, kSame, "", kAny},
    {RemoteRinging, evtRemoteEnd, Final, "306", 9},
    {RemoteRinging, evtLocalEnd, LocalEnding, "305", 16},
    {RemoteRinging, evtRemoteConnect, Connected, "", kAny},
    {RemoteRinging, evtDataTimeout, LocalEnding, "305", 27},
    {RemoteRinging, evtServerTimeout, Final, "", 4},
    {RemoteRinging, evtNoAnswer, LocalEnding, "305", 3},
    {RemoteRinging, evtP2PConnectionTimeout, kSame, "", kAny},
    {Connected, evtStartSilenceTicker, kSame, "", kAny},
    {Connected, evtTestMessage, kSame, "", kAny},
    {Connected, evtLocalData, kSame, "", kAny},
    {Connected, evtRemoteData, kSame, "", kAny},
    {Connected, evtLocalEnd, LocalEnding, "305", 16},
    {Connected, evtDataTimeout, LocalEnding, "305", 27},
    {Connected, evtRemoteEnd, Final, "306", 9},
    {Connected, evtDuration, kSame, "", kAny},
    {Connected, evtServerTimeout, Final, "", 4},
    {Connected, evtLocalHold, LocalHeld, "307", kAny},
    {Connected, evtRemoteHold, RemoteHeld, "", kAny},
    {LocalHeld, evtRemoteHold, LocalAndRemoteHeld, "", kAny},
    {LocalHeld, evtLocalResume, Connected, "308", kAny},
    {LocalHeld, evtTestMessage, kSame, "", kAny},
    {LocalHeld, evtLocalData, kSame, "", kAny},
    {LocalHeld, evtRemoteData, kSame, "", kAny},
    {LocalHeld, evtLocalEnd, LocalEnding, "305", 16},
    {LocalHeld, evtDataTimeout, LocalEnding, "305", 27},
    {LocalHeld, evtRemoteEnd, Final, "306", 9},
    {LocalHeld, evtDuration, kSame, "", kAny},
    {LocalHeld, evtServerTimeout, Final, "", 4},
    {RemoteHeld, evtLocalHold, LocalAndRemoteHeld, "307", kAny},
    {RemoteHeld, evtTestMessage, kSame, "", kAny},
    {RemoteHeld, evtLocalData, kSame, "", kAny},
    {RemoteHeld, evtRemoteData, Connected, "", kAny},
    {RemoteHeld, evtRemoteResume, Connected, "", kAny},
    {RemoteHeld, evtLocalEnd, LocalEnding, "305", 16},
    {RemoteHeld, evtDataTimeout, LocalEnding, "305", 27},
    {RemoteHeld, evtRemoteEnd, Final, "306", 9},
    {RemoteHeld, evtDuration, kSame, "", kAny},
    {RemoteHeld, evtServerTimeout, Final, "", 4},
    {LocalAndRemoteHeld, evtLocalResume, RemoteHeld, "308", kAny},
    {LocalAndRemoteHeld, evtRemoteResume, LocalHeld, "", kAny},
    {LocalAndRemoteHeld, evtTestMessage, kSame, "", kAny},
    {LocalAndRemoteHeld, evtLocalData, kSame, "", kAny},
    {LocalAndRemoteHeld, evtRemoteData, kSame, "", kAny},
    {LocalAndRemoteHeld, evtLocalEnd, LocalEnding, "305", 16},
    {LocalAndRemoteHeld, evtDataTimeout, LocalEnding, "305", 27},
    {LocalAndRemoteHeld, evtRemoteEnd, Final, "306", 9},
    {LocalAndRemoteHeld, evtDuration, kSame, "", kAny},
    {LocalAndRemoteHeld, evtServerTimeout, Final, "", 4},
    {LocalEnding, evtStartSilenceTicker, kSame, "", kAny},
    {LocalEnding, evtEndOk, Final, "", kAny},
    {LocalEnding, evtServerTimeout, Final, "", kAny},
    {LocalEnding, evtRemoteEnd, Final, "306", kAny},
    {LocalEnding, evtResponseTimeout, Final, "", kAny},
    {LocalEnding, evtRemoteData, kSame, "", kAny},
    {LocalEnding, evtTestMessage, kSame, "", kAny},
    {Final, evtStartSilenceTicker, kSame, "", kAny},
    {Final, evtCleanup, Null, "", kAny},
    {Final, evtVoiceEngineStopped, kSame, "", kAny},
};
// clang-format on

bool IsInboundState(int32_t state) {
    return state == RemoteStarting || state == LocalAccepted || state == LocalRinging;
}

// The message that comes with each event from the other side.
Msg MessageFor(int32_t event) {
    switch (event) {
        case evtRemoteStart: {
            Msg m = MakeMessage(301);
            m.MediaInfoV2 = MediaWith({1});
            m.MediaInfoV2Present = true;
            m.CallIdV1 = {true, 900};
            m.CallIdV1Present = true;
            return m;
        }
        case evtAccept: {
            Msg m = MakeMessage(302);
            m.ResultV1 = {1, 0, ""};
            m.ResultV1Present = true;
            m.MediaInfoV2 = MediaWith({1});
            m.MediaInfoV2Present = true;
            return m;
        }
        case evtForwarded: {
            Msg m = MakeMessage(302);
            m.ResultV1 = {31, 0, ""};
            m.ResultV1Present = true;
            return m;
        }
        case evtRemoteEnd: {
            Msg m = MakeMessage(305);
            m.EndCauseV1 = {9, "from the other side"};
            m.EndCauseV1Present = true;
            m.ResponseRequiredV1Present = true;
            return m;
        }
        case evtRinging:
            return MakeMessage(303);
        case evtRemoteConnect: {
            Msg m = MakeMessage(304);
            m.MediaInfoV2 = MediaWith({6});
            m.MediaInfoV2Present = true;
            return m;
        }
        case evtEndOk:
            return MakeMessage(306);
        case evtRemoteHold:
            return MakeMessage(307);
        case evtRemoteResume:
            return MakeMessage(308);
        case evtAdditionalSessionInfo: {
            Msg m = MakeMessage(311);
            m.MediaInfoV2 = MediaWith({16});
            m.MediaInfoV2Present = true;
            return m;
        }
        default:
            return MakeMessage(0);
    }
}

std::string Join(const std::vector<int32_t>& types) {
    std::ostringstream out;
    for (size_t i = 0; i < types.size(); ++i) out << (i ? "," : "") << types[i];
    return out.str();
}

class MachineTable : public CallFixture {
protected:
    // A call of the machine's type for `state` placed there with an engine.
    CCall& Prepare(bool p2p, int32_t state, int32_t event) {
        CCall& call = NewCall();
        const bool inbound = IsInboundState(state) || (state == Null && event == evtRemoteStart);
        const int32_t type = p2p ? (inbound ? P2PIn : P2POut) : (inbound ? PSTNIn : PSTNOut);
        CCallTestPeer::Place(call, type, state, state == Null ? -1 : 5);
        CCallTestPeer::GiveEngine(call);
        CCallTestPeer::SetOtherPartyType(call, p2p ? 1 : 2);
        CCallTestPeer::SetLocalEndCode(call, 16);
        return call;
    }

    void Post(CCall& call, int32_t event) {
        if (event == evtLocalData || event == evtRemoteData) {
            std::vector<uint8_t> frame(CCall::kHeaderRoom + 160, 0x55);
            call.PostEventWithData(event, frame.data(), static_cast<uint32_t>(frame.size()), 1);
        } else if (event == evtPublicAddressOk) {
            TCallMediaRecord record = MediaWith({}, 6000);
            call.PostEventWithAddress(event, record);
        } else {
            call.PostEventWithMessage(event, MessageFor(event));
        }
    }

    void RunTable(bool p2p, const Row* rows, size_t count) {
        for (int32_t state = 0; state < kCallStateCount; ++state) {
            for (int32_t event : kEvents) {
                const Row* row = nullptr;
                for (size_t i = 0; i < count; ++i)
                    if (rows[i].state == state && rows[i].event == event) row = &rows[i];
                SCOPED_TRACE(std::string(p2p ? "p2p " : "pstn ") + GetCallStateName(state) + " x " +
                             GetCallEventName(event));
                kernel.m_sent.clear();
                window.m_notices.clear();
                CCall& call = Prepare(p2p, state, event);
                Post(call, event);
                if (row == nullptr) {
                    EXPECT_EQ(call.GetState(), state);
                    EXPECT_TRUE(kernel.m_sent.empty()) << Join(kernel.Types());
                    // Only a ringing call tells of events it does not take.
                    std::vector<int32_t> expected;
                    if (state == RemoteRinging) expected = {msgStopRingback};
                    if (p2p && state == LocalRinging) expected = {msgStopRing};
                    EXPECT_EQ(window.Codes(), expected);
                } else {
                    EXPECT_EQ(call.GetState(), row->next == kSame ? state : row->next);
                    EXPECT_EQ(Join(kernel.CallTypes()), row->sent);
                    if (row->cause != kAny) {
                        EXPECT_EQ(call.GetEndCause(), row->cause);
                    }
                }
                // Calls go in Null; a call left elsewhere is torn down as such.
                CCallTestPeer::Place(call, call.GetCallType(), Null, call.GetCallId());
                calls.clear();
            }
        }
    }
};

TEST_F(MachineTable, TelephoneNumberCallsOverEveryStateAndEvent) { RunTable(false, kPstnRows, std::size(kPstnRows)); }

TEST_F(MachineTable, PeerToPeerCallsOverEveryStateAndEvent) { RunTable(true, kP2PRows, std::size(kP2PRows)); }

TEST_F(MachineTable, EventsOfCallsWithoutAMachineAreDropped) {
    for (int32_t type : {0, 5, int32_t(SipP2POut), int32_t(SipP2PIn)}) {
        kernel.m_sent.clear();
        CCall& call = NewCall();
        CCallTestPeer::Place(call, type, Null, -1);
        call.PostEventWithMessage(evtLocalStart, MessageFor(evtLocalStart));
        call.PostEventWithMessage(evtRemoteStart, MessageFor(evtRemoteStart));
        EXPECT_EQ(call.GetState(), Null) << type;
        EXPECT_TRUE(kernel.m_sent.empty());
    }
}

}  // namespace

}  // namespace machines_test
