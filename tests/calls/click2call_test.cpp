// The click-to-call's state machine over every (state, event) pair, its
// messages to the server and its notifications to the owner window.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "calls/CallHistoryFile.h"
#include "click2call_support.h"
#include "kernel/session/Kernel.h"
#include "p2p/CallRouter.h"
#include "tests/kernel/session/loopback_router.h"

using namespace c2c_test;
using C = CClick2Call;
using Peer = CClick2CallTestPeer;

namespace {

::testing::Environment* const g_timers = ::testing::AddGlobalTestEnvironment(new TimerEnvironment);

// Cause 9 adds no notification of its own (see the last row of the end cause table below), so a
// server end yields exactly the plain end codes that Transitions() expects.
constexpr int32_t kServerCause = 9;
// Location 3 differs from 2 and 4, the values the table expects where the object sets the location
// itself. A result of 3 therefore proves that it was taken from the message.
constexpr int32_t kServerLocation = 3;

// The pair test walks this array, not the enum. An event added to CClick2Call has to be listed
// here and given a case in Apply(), or it goes untested.
const C::EClick2CallEvent kEvents[] = {
    C::evtStart,        C::evtAccepted,      C::evtASideRinging,   C::evtASideAnswered, C::evtBSideDialing,
    C::evtBSideRinging, C::evtBSideAnswered, C::evtLocalEnd,       C::evtLogoff,        C::evtServerEnd,
    C::evtCleanup,      C::evtDuration,      C::evtResponseTimeout};

// Runs one event the way it reaches the object.
void Apply(C& c, C::EClick2CallEvent event) {
    // Server events arrive as signaling messages, timer events through the peer, and the rest as
    // direct calls. None of the results is checked here, because most events are also applied in
    // states where they must do nothing.
    switch (event) {
        case C::evtStart:
            // A null id pointer is allowed. Start() hands back the id only when asked.
            c.Start("+31201234567", "+442071234567", 31, false, nullptr, false);
            break;
        case C::evtAccepted:
            c.OnSignalingMessage(ServerMessage(312));
            break;
        case C::evtASideRinging:
            c.OnSignalingMessage(ServerMessage(313));
            break;
        case C::evtASideAnswered:
            c.OnSignalingMessage(ServerMessage(314));
            break;
        case C::evtBSideDialing:
            c.OnSignalingMessage(ServerMessage(315));
            break;
        case C::evtBSideRinging:
            c.OnSignalingMessage(ServerMessage(316));
            break;
        case C::evtBSideAnswered:
            c.OnSignalingMessage(ServerMessage(317));
            break;
        case C::evtLocalEnd:
            c.LocalEnd("ignored", 1);
            break;
        case C::evtLogoff:
            c.EndOnLogoff();
            break;
        case C::evtServerEnd:
            c.OnSignalingMessage(ServerEnd(305, kServerCause, kServerLocation));
            break;
        case C::evtCleanup:
            // Fire() stops the one-shot timer first and then calls OnTimer() directly, so the
            // event also reaches states in which that timer was never started.
            Peer::Fire(c, Peer::tCleanup);
            break;
        case C::evtDuration:
            Peer::Fire(c, Peer::tDuration);
            break;
        case C::evtResponseTimeout:
            Peer::Fire(c, Peer::tResponseExpected);
            break;
    }
}

// The events that bring a fresh object into each state.
std::vector<C::EClick2CallEvent> PathTo(C::EClick2CallState state) {
    // Each path uses nothing but events from the table, so a broken early transition shows up as a
    // failed path to the later states as well. The two connected states are reached without their
    // ringing step, which the table allows.
    switch (state) {
        case C::Null:
            return {};
        case C::Ended:
            // Ending with LocalEnd leaves cause 1 and location 4 behind. The cleanup row of
            // Transitions() relies on these values.
            return {C::evtStart, C::evtLocalEnd};
        case C::Connecting:
            return {C::evtStart};
        case C::ASideDialing:
            return {C::evtStart, C::evtAccepted};
        case C::ASideRinging:
            return {C::evtStart, C::evtAccepted, C::evtASideRinging};
        case C::ASideConnected:
            return {C::evtStart, C::evtAccepted, C::evtASideAnswered};
        case C::BSideDialing:
            return {C::evtStart, C::evtAccepted, C::evtASideAnswered, C::evtBSideDialing};
        case C::BSideRinging:
            return {C::evtStart, C::evtAccepted, C::evtASideAnswered, C::evtBSideDialing, C::evtBSideRinging};
        case C::Connected:
            return {C::evtStart, C::evtAccepted, C::evtASideAnswered, C::evtBSideDialing, C::evtBSideAnswered};
    }
    // Reached for a state without a case above. The empty path leaves the object in Null, and the
    // state check in the pair test then fails.
    return {};
}

// What one event must leave behind. The vectors are compared whole, so the order and number of
// messages and notifications count too. A cause of -1 skips the check of both cause and location.
struct Step {
    C::EClick2CallState next;
    std::vector<int32_t> sent;   // message type, then the cause of a 305
    std::vector<int32_t> notes;  // notification codes in order
    int32_t cause;               // -1: not checked
    int32_t location;
    std::string timers;  // known to the timer service afterwards
};

const std::vector<int32_t> kEndNotes = {C::c2cAppendToHistory, C::c2cEnded, C::c2cUpdate};
// A server end before the call was connected gives the same codes as other ends, with c2cFailed
// after them. The history entry comes first in both lists.
const std::vector<int32_t> kFailedNotes = {C::c2cAppendToHistory, C::c2cEnded, C::c2cUpdate, C::c2cFailed};

// Every pair that does something; all others change nothing.
std::map<std::pair<int, int>, Step> Transitions() {
    // Keyed by state and event. A pair left out is a claim too: the pair test then requires that
    // state, timers, cause and location stay the same and that nothing is sent or posted.
    std::map<std::pair<int, int>, Step> t;
    // The sent list {305, 1} is one message, not two: type 305 followed by its cause, as
    // SentSummary() flattens it. The final "C" says that just the cleanup timer is left, so ending
    // must stop the response and duration timers.
    const Step localEnd{C::Ended, {305, 1}, kEndNotes, 1, 4, "C"};
    const Step logoffEnd{C::Ended, {305, 22}, kEndNotes, 22, 4, "C"};
    const Step serverEnd{C::Ended, {}, kFailedNotes, kServerCause, kServerLocation, "C"};
    t[{C::Null, C::evtStart}] = {C::Connecting, {301}, {C::c2cUpdate, C::c2cAddToUI, C::c2cConnecting}, -1, -1, "R"};
    // Ending an object that never started still sends a 305 and runs through Ended with the
    // cleanup timer. Null is not an idle state in which ends are ignored.
    t[{C::Null, C::evtLocalEnd}] = localEnd;
    t[{C::Null, C::evtLogoff}] = logoffEnd;
    // Cleanup returns to Null but keeps the cause and location of the end, here the 1 and 4 from
    // PathTo(Ended). They can still be read after the call is gone.
    t[{C::Ended, C::evtCleanup}] = {C::Null, {}, {C::c2cUpdate, C::c2cCleanup}, 1, 4, ""};
    t[{C::Connecting, C::evtAccepted}] = {C::ASideDialing, {}, {C::c2cUpdate}, -1, -1, ""};
    t[{C::Connecting, C::evtLocalEnd}] = localEnd;
    t[{C::Connecting, C::evtLogoff}] = logoffEnd;
    // Before the server has accepted the call, the location in its message is not used: the
    // message says 3 and the object reports 2. The cause is still taken from the message.
    t[{C::Connecting, C::evtServerEnd}] = {C::Ended, {}, kFailedNotes, kServerCause, 2, "C"};
    // A timeout sends no 305 and does not add c2cFailed, unlike a refusal by the server in the
    // same state.
    t[{C::Connecting, C::evtResponseTimeout}] = {C::Ended, {}, kEndNotes, 4, 4, "C"};
    t[{C::ASideDialing, C::evtASideRinging}] = {C::ASideRinging, {}, {C::c2cUpdate}, -1, -1, ""};
    // The A side may answer without a ringing message first, so both states lead on to
    // ASideConnected.
    for (const auto s : {C::ASideDialing, C::ASideRinging}) {
        t[{s, C::evtASideAnswered}] = {C::ASideConnected, {}, {C::c2cUpdate, C::c2cASideConnected}, -1, -1, ""};
    }
    // Connected is missing here on purpose of the table: its logoff and server end behave
    // differently and have their own rows below.
    for (const auto s : {C::ASideDialing, C::ASideRinging, C::ASideConnected, C::BSideDialing, C::BSideRinging}) {
        t[{s, C::evtLocalEnd}] = localEnd;
        t[{s, C::evtLogoff}] = logoffEnd;
        t[{s, C::evtServerEnd}] = serverEnd;
    }
    t[{C::ASideConnected, C::evtBSideDialing}] = {C::BSideDialing, {}, {C::c2cUpdate}, -1, -1, ""};
    t[{C::BSideDialing, C::evtBSideRinging}] = {C::BSideRinging, {}, {C::c2cUpdate}, -1, -1, ""};
    for (const auto s : {C::BSideDialing, C::BSideRinging}) {
        // Here c2cConnected comes before c2cUpdate, the reverse of the A-side row above. The
        // duration timer starts with this step.
        t[{s, C::evtBSideAnswered}] = {C::Connected, {}, {C::c2cConnected, C::c2cUpdate}, -1, -1, "D"};
    }
    t[{C::Connected, C::evtLocalEnd}] = localEnd;
    // A logoff in a connected call ends it without a 305, while in the earlier states the same
    // event sends one with cause 22.
    t[{C::Connected, C::evtLogoff}] = {C::Ended, {}, kEndNotes, 22, 4, "C"};
    // Once the call was connected, a server end is a normal end, so c2cFailed is absent.
    t[{C::Connected, C::evtServerEnd}] = {C::Ended, {}, kEndNotes, kServerCause, kServerLocation, "C"};
    // The duration timer repeats: after a tick it is still known to the service, and the call
    // stays in its state.
    t[{C::Connected, C::evtDuration}] = {C::Connected, {}, {C::c2cUpdate}, -1, -1, "D"};
    return t;
}

// Flattens the messages into one list, for example a setup followed by a local end into {301, 305,
// 1}. The cause is added for type 305 alone, so other types must not be given one in a Step.
std::vector<int32_t> SentSummary(const FakeHost& host) {
    std::vector<int32_t> out;
    for (const auto& m : host.m_sent) {
        out.push_back(m.HeaderV2.MessageType);
        if (m.HeaderV2.MessageType == 305) out.push_back(m.EndCauseV1.Cause);
    }
    return out;
}

}  // namespace

TEST(Click2CallStateMachine, EveryStateAndEvent) {
    const auto transitions = Transitions();
    // Relies on Null being the lowest and Connected the highest value of the state enum, with no
    // gaps between them.
    for (int s = C::Null; s <= C::Connected; ++s) {
        const auto state = static_cast<C::EClick2CallState>(s);
        for (const auto event : kEvents) {
            SCOPED_TRACE(std::string(C::GetStateName(state)) + " + " + C::GetEventName(event));
            FakeHost host;
            OwnerWindow owner;
            // Host and window are declared before the object, so they are destroyed after it. It
            // keeps using both until its own end.
            C c(owner.GetSafeHwnd(), WM_CLICK2CALL_NOTIFY, &host);
            for (const auto e : PathTo(state)) Apply(c, e);
            // Stops the whole test if the path failed, because results for the wrong state would
            // only mislead.
            ASSERT_EQ(c.GetState(), state);
            // Taken after the path, so that a pair without a row is compared with the state it
            // started from rather than with a fresh object.
            const std::string timersBefore = Peer::ActiveTimers(c);
            const int32_t causeBefore = c.GetEndCause();
            const int32_t locationBefore = c.GetEndLocation();
            // Drops what the path itself sent and posted. Without this the expected lists would
            // have to include the way to each state.
            host.m_sent.clear();
            owner.m_notes.clear();

            Apply(c, event);

            const auto it = transitions.find({s, event});
            if (it == transitions.end()) {
                EXPECT_EQ(c.GetState(), state);
                EXPECT_TRUE(host.m_sent.empty());
                EXPECT_TRUE(owner.m_notes.empty());
                EXPECT_EQ(Peer::ActiveTimers(c), timersBefore);
                EXPECT_EQ(c.GetEndCause(), causeBefore);
                EXPECT_EQ(c.GetEndLocation(), locationBefore);
                continue;
            }
            const Step& step = it->second;
            EXPECT_EQ(c.GetState(), step.next);
            EXPECT_EQ(SentSummary(host), step.sent);
            EXPECT_EQ(owner.Codes(), step.notes);
            if (step.cause != -1) {
                EXPECT_EQ(c.GetEndCause(), step.cause);
                EXPECT_EQ(c.GetEndLocation(), step.location);
            }
            // The letters come in the fixed order R, C, D, A, and the comparison is exact. A timer
            // left running by mistake fails here just like a missing one.
            EXPECT_EQ(Peer::ActiveTimers(c), step.timers);
            for (const auto& n : owner.m_notes) {
                // In this table the A-side notification is the one that carries a text, the A
                // number. The others carry the call id in lParam, which must yield no text
                // payload.
                if (n.code == C::c2cASideConnected) {
                    ASSERT_TRUE(n.text);
                    EXPECT_EQ(*n.text, "+31201234567");
                } else {
                    EXPECT_FALSE(n.text);
                    EXPECT_EQ(n.lParam, c.GetCallId());
                }
            }
        }
    }
}

// The refusal is recorded on the object as cause 22 at location 4, yet the state stays Null and no
// usage is counted. The caller learns of it from the return value.
TEST(Click2CallStart, LoggedOffEndsAtOnceWithoutTellingTheOwner) {
    FakeHost host;
    host.m_loggedOn = false;
    OwnerWindow owner;
    C c(owner.GetSafeHwnd(), WM_CLICK2CALL_NOTIFY, &host);
    // Neither failure path writes -5, so the value shows whether Start() touched the id. It is
    // left alone when logged off and set to -1 when no id is free.
    int32_t id = -5;
    EXPECT_FALSE(c.Start("+3120", "+4420", 31, false, &id, false));
    EXPECT_EQ(id, -5);
    EXPECT_EQ(c.GetState(), C::Null);
    EXPECT_EQ(c.GetEndCause(), 22);
    EXPECT_EQ(c.GetEndLocation(), 4);
    EXPECT_TRUE(owner.m_notes.empty());
    EXPECT_TRUE(host.m_sent.empty());
    EXPECT_TRUE(host.m_usage.empty());
}

// The id is allocated before anything visible happens. A failure therefore leaves no message, no
// notification and no response timer that would later end a call that never existed.
TEST(Click2CallStart, NoFreeCallIdSendsNothingAndStartsNoTimer) {
    FakeHost host;
    host.m_allocate = false;
    OwnerWindow owner;
    C c(owner.GetSafeHwnd(), WM_CLICK2CALL_NOTIFY, &host);
    int32_t id = -5;
    EXPECT_FALSE(c.Start("+3120", "+4420", 31, false, &id, false));
    EXPECT_EQ(id, -1);
    EXPECT_EQ(c.GetState(), C::Null);
    EXPECT_TRUE(owner.m_notes.empty());
    EXPECT_TRUE(host.m_sent.empty());
    EXPECT_EQ(Peer::ActiveTimers(c), "");
}

TEST(Click2CallStart, SetupCarriesTheNumbersAndEncodes) {
    struct Case {
        bool facts;
        bool restricted;
        bool contact;
        std::string key;
    };
    // One run with each optional part available and one with none, to show that the matching
    // fields are present or left out together with their source.
    for (const Case& k : {Case{true, true, true, "30819f300d"}, Case{false, false, false, ""}}) {
        SCOPED_TRACE(k.facts);
        FakeHost host;
        host.m_haveFacts = k.facts;
        host.m_restricted = k.restricted;
        host.m_key = k.key;
        // Without an owner window the call works as usual and its notifications go nowhere.
        C c(nullptr, WM_CLICK2CALL_NOTIFY, &host);
        int32_t id = -1;
        ASSERT_TRUE(c.Start("+31201234567", "+442071234567", 44, true, &id, k.contact));
        EXPECT_EQ(id, 7);
        // Starting counts usage 11 once. Connecting later adds 12, as the logged-off tick test
        // shows.
        EXPECT_EQ(host.m_usage, std::vector<int32_t>{11});
        ASSERT_EQ(host.m_sent.size(), 1u);
        Msg& m = host.m_sent[0];
        EXPECT_EQ(m.HeaderV2.MessageType, 301);
        EXPECT_TRUE(m.CallIdV1Present);
        EXPECT_TRUE(m.CallIdV1.Remote);
        EXPECT_EQ(m.CallIdV1.CallId, 7u);
        EXPECT_EQ(m.SessionTypeV1, 4u);
        EXPECT_EQ(m.ProcessVersionV1Present, k.facts);
        EXPECT_EQ(m.MacAddressV1Present, k.facts);
        if (k.facts) {
            EXPECT_EQ(m.ProcessVersionV1.Major, 4u);
            EXPECT_EQ(m.ProcessVersionV1.Build, 913u);
            EXPECT_EQ(m.MacAddressV1.Address[5], 0x5e);
        }
        EXPECT_EQ(m.UniqueIdV1Present, !k.key.empty());
        if (!k.key.empty()) {
            // The host gives the bare key text and the object wraps it: "30819f300d" is sent as
            // "PK:30819f300d;". With an empty key the host returns false and the field is absent.
            EXPECT_EQ(m.UniqueIdV1, "PK:" + k.key + ";");
        }
        EXPECT_EQ(m.SourceV3.Kind, 2);
        EXPECT_EQ(m.SourceV3.Name, "+31201234567");
        EXPECT_EQ(m.SourceV3.SecondFlag, k.restricted);
        EXPECT_EQ(m.SourceV3.Number, 44);
        EXPECT_EQ(m.DestinationV1.Kind, 2);
        EXPECT_EQ(m.DestinationV1.Number, "+442071234567");
        EXPECT_TRUE(m.DateTimeV1Present);
        EXPECT_TRUE(m.ProductInfoV1Present);
        EXPECT_TRUE(m.MediaInfoV2Present);
        EXPECT_EQ(m.ClickToCallTypeV1, 2u);
        EXPECT_EQ(m.DestinationIsContactV1Present, k.contact);
        // The server must be able to read it.
        m.HeaderV2Present = true;
        // An assertion rather than an expectation, because Decode() below reads the buffer and
        // length that Encode() fills.
        ASSERT_TRUE(m.Encode(Msg::procClient, "alice", 0, false));
        Msg decoded;
        ASSERT_TRUE(decoded.Decode(Msg::procClient, m.Buffer.get(), m.EncodedLength, true));
        EXPECT_EQ(decoded.DestinationV1.Number, "+442071234567");
        EXPECT_EQ(decoded.SourceV3.Name, "+31201234567");
    }
}

TEST(Click2CallEnd, LocalEndSendsTheCauseWithTheCallId) {
    FakeHost host;
    C c(nullptr, WM_CLICK2CALL_NOTIFY, &host);
    ASSERT_TRUE(c.Start("+3120", "+4420", 31, false, nullptr, false));
    // Removes the 301 of Start(), so that index 0 below is the end message.
    host.m_sent.clear();
    c.LocalEnd("text not sent", 23);
    ASSERT_EQ(host.m_sent.size(), 1u);
    Msg& m = host.m_sent[0];
    EXPECT_EQ(m.HeaderV2.MessageType, 305);
    EXPECT_EQ(m.CallIdV1.CallId, 7u);
    EXPECT_EQ(m.EndCauseV1.Cause, 23);
    // The text given to LocalEnd() stays on this side. The server gets the cause alone.
    EXPECT_EQ(m.EndCauseV1.Text, "");
    EXPECT_FALSE(m.ResponseRequiredV1Present);
    m.HeaderV2Present = true;
    EXPECT_TRUE(m.Encode(Msg::procClient, "alice", 0, false));
    EXPECT_EQ(c.GetEndCause(), 23);
    EXPECT_EQ(c.GetEndLocation(), 4);
}

TEST(Click2CallEnd, SilentServerTimesOutThenCleansUp) {
    FakeHost host;
    OwnerWindow owner;
    C c(owner.GetSafeHwnd(), WM_CLICK2CALL_NOTIFY, &host);
    ASSERT_TRUE(c.Start("+3120", "+4420", 31, false, nullptr, false));
    host.m_sent.clear();
    owner.m_notes.clear();
    // The tick count stands still in these tests, so no timer runs out by itself. The response
    // timer has to be fired by hand before the cleanup timer, which only the end it causes starts.
    Peer::Fire(c, Peer::tResponseExpected);
    Peer::Fire(c, Peer::tCleanup);
    EXPECT_EQ(owner.Codes(),
              (std::vector<int32_t>{C::c2cAppendToHistory, C::c2cEnded, C::c2cUpdate, C::c2cUpdate, C::c2cCleanup}));
    EXPECT_TRUE(host.m_sent.empty());
    EXPECT_EQ(c.GetEndCause(), 4);
    EXPECT_EQ(c.GetEndLocation(), 4);
    EXPECT_EQ(c.GetState(), C::Null);
}

TEST(Click2CallEnd, RefusalWithoutCauseIsARejection) {
    FakeHost host;
    OwnerWindow owner;
    C c(owner.GetSafeHwnd(), WM_CLICK2CALL_NOTIFY, &host);
    ASSERT_TRUE(c.Start("+3120", "+4420", 31, false, nullptr, false));
    owner.m_notes.clear();
    // ServerMessage() fills in nothing but the header, so the refusal has no cause and the object
    // supplies 24 itself. Location 2 is what an end before acceptance gets.
    c.OnSignalingMessage(ServerMessage(302));
    EXPECT_EQ(c.GetEndCause(), 24);
    EXPECT_EQ(c.GetEndLocation(), 2);
    EXPECT_EQ(owner.Codes().back(), C::c2cFailed);
    EXPECT_EQ(c.GetEndText(), "The other party rejected the call");
}

TEST(Click2CallEnd, ServerEndInProgressWithoutLocationIsZero) {
    FakeHost host;
    C c(nullptr, WM_CLICK2CALL_NOTIFY, &host);
    ASSERT_TRUE(c.Start("+3120", "+4420", 31, false, nullptr, false));
    c.OnSignalingMessage(ServerMessage(312));
    // Passing -1 makes ServerEnd() leave the location field out. After acceptance a missing
    // location counts as 0, not as the 2 used while connecting. A 302 ends the call here just as a
    // 305 does.
    c.OnSignalingMessage(ServerEnd(302, 2, -1));
    EXPECT_EQ(c.GetEndCause(), 2);
    EXPECT_EQ(c.GetEndLocation(), 0);
}

// The credit notifications of an end cause, before and after the call was connected.
TEST(Click2CallEnd, EndCauseNotificationsTable) {
    struct Case {
        int32_t cause;
        bool connected;
        std::vector<int32_t> notes;  // before c2cAppendToHistory
        std::string text;            // the text of the text-carrying notification
        std::string stored;          // the end text kept
    };
    // Causes 5 and 6 add a credit notification that depends on whether the call was connected:
    // cause 5 gives NoCreditsToStartCall before and NoCreditsToCompleteCall after. For 19 and 20
    // the server's text goes to the owner and the kept text is empty. Cause 29 sends the dialed
    // number instead.
    const std::vector<Case> cases = {
        {5, false, {C::c2cBalanceTooLow, C::c2cNoCreditsToStartCall}, "", "server says"},
        {5, true, {C::c2cBalanceTooLow, C::c2cNoCreditsToCompleteCall}, "", "server says"},
        {6, false, {C::c2cDestinationNotFree, C::c2cNoCreditsToStartCall}, "", "server says"},
        {19, true, {C::c2cFreeTimeLimitReached, C::c2cNoCreditsToCompleteCall}, "server says", ""},
        {20, false, {C::c2cTestTimeLimitReached, C::c2cNoCreditsToStartCall}, "server says", ""},
        {29, false, {C::c2cOtherPartyNotFound}, "+442071234567", "server says"},
        {30, false, {C::c2cMaxFreeTrialCallsReached}, "", ""},
        {9, false, {}, "", "server says"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.cause);
        SCOPED_TRACE(k.connected);
        FakeHost host;
        OwnerWindow owner;
        C c(owner.GetSafeHwnd(), WM_CLICK2CALL_NOTIFY, &host);
        for (const auto e : PathTo(k.connected ? C::Connected : C::ASideDialing)) Apply(c, e);
        // Forty seconds pass in both kinds of case, but they count only from the moment of
        // connecting: the duration is 40 for a connected call and 0 otherwise.
        TimerEnvironment::Ticks().Advance(40000);
        owner.m_notes.clear();
        c.OnSignalingMessage(ServerEnd(305, k.cause, 7, "server says"));
        std::vector<int32_t> codes = owner.Codes();
        // Everything posted before the history entry comes from the end cause, so the codes are
        // cut at that point and compared with the row.
        const auto history = std::find(codes.begin(), codes.end(), C::c2cAppendToHistory);
        EXPECT_EQ(std::vector<int32_t>(codes.begin(), history), k.notes);
        for (const auto& n : owner.m_notes) {
            if (n.text && n.code != C::c2cASideConnected) {
                EXPECT_EQ(*n.text, k.text);
            }
        }
        EXPECT_EQ(Peer::Duration(c), k.connected ? 40u : 0u);
        EXPECT_EQ(c.GetEndCause(), k.cause);
        // The end text the history keeps.
        TempFolder folder;
        // GetEndText() builds its text from cause and location, so the text kept from the server
        // is read from the written record instead.
        calls::CHistoryTextFile file;
        ASSERT_TRUE(file.Open(folder.File("h"), calls::CHistoryTextFile::modeWrite));
        ASSERT_TRUE(c.WriteHistoryRecord(file));
        // The file is closed before it is opened again for reading, so that all written lines are
        // in it.
        ASSERT_TRUE(file.Close());
        ASSERT_TRUE(file.Open(folder.File("h"), calls::CHistoryTextFile::modeRead));
        std::string line;
        bool found = false;
        while (file.ReadString(line)) {
            if (line.rfind("ENDCAUSESTRING=", 0) == 0) {
                found = true;
                EXPECT_EQ(line, "ENDCAUSESTRING=" + k.stored);
            }
        }
        // Without this flag a record that lacks the line would pass unnoticed.
        EXPECT_TRUE(found);
    }
}

TEST(Click2CallConnected, DurationTickWhileLoggedOffEndsWithLogoff) {
    FakeHost host;
    OwnerWindow owner;
    C c(owner.GetSafeHwnd(), WM_CLICK2CALL_NOTIFY, &host);
    for (const auto e : PathTo(C::Connected)) Apply(c, e);
    EXPECT_EQ(host.m_usage, (std::vector<int32_t>{11, 12}));
    host.m_loggedOn = false;
    host.m_sent.clear();
    owner.m_notes.clear();
    // The tick posts its update first and then notices the logoff, which is why c2cUpdate is at
    // the front. The end follows the connected logoff row: cause 22 and no 305.
    Peer::Fire(c, Peer::tDuration);
    EXPECT_EQ(c.GetState(), C::Ended);
    EXPECT_EQ(c.GetEndCause(), 22);
    EXPECT_EQ(c.GetEndLocation(), 4);
    EXPECT_TRUE(host.m_sent.empty());
    EXPECT_EQ(owner.Codes().front(), C::c2cUpdate);
    EXPECT_EQ(Peer::ActiveTimers(c), "C");
}

TEST(Click2CallHistory, AppendToHistoryOnceThoughEndedTwice) {
    FakeHost host;
    OwnerWindow owner;
    C c(owner.GetSafeHwnd(), WM_CLICK2CALL_NOTIFY, &host);
    for (const auto e : PathTo(C::Ended)) Apply(c, e);
    // Cleanup brings the object back to Null, from where LocalEnd() can end it a second time. The
    // owner hears c2cEnded twice, but the history must not get the same call twice.
    Peer::Fire(c, Peer::tCleanup);
    ASSERT_EQ(c.GetState(), C::Null);
    c.LocalEnd("", 1);
    ASSERT_EQ(c.GetState(), C::Ended);
    const auto codes = owner.Codes();
    EXPECT_EQ(std::count(codes.begin(), codes.end(), C::c2cAppendToHistory), 1);
    EXPECT_EQ(std::count(codes.begin(), codes.end(), C::c2cEnded), 2);
}

TEST(Click2CallAutoAddContact, StartsOnlyWithTheOptionAndPausesWhenTheCallEnds) {
    for (const bool option : {false, true}) {
        SCOPED_TRACE(option);
        FakeHost host;
        host.m_autoPhonebook = option;
        OwnerWindow owner;
        C c(owner.GetSafeHwnd(), WM_CLICK2CALL_NOTIFY, &host);
        for (const auto e : PathTo(C::Connected)) Apply(c, e);
        // The host's phonebook option is asked here, at the start of the timer. With the option
        // off the timer never becomes known to the service.
        c.StartAutoAddContactTimer(30000);
        EXPECT_EQ(Peer::ActiveTimers(c), option ? "DA" : "D");
        c.LocalEnd("", 1);
        // Paused: still known, with its time left.
        EXPECT_EQ(Peer::ActiveTimers(c), option ? "CA" : "C");
        owner.m_notes.clear();
        // Fire() calls OnTimer() whether or not the timer was set, so the notification comes in
        // both runs, even with the option off and after the call has ended.
        Peer::Fire(c, Peer::tAutoAddContact);
        EXPECT_EQ(owner.Codes(), std::vector<int32_t>{C::c2cAutoAddContact});
    }
}

TEST(Click2CallLifetime, OwnerGoneDropsNotifications) {
    FakeHost host;
    auto owner = std::make_unique<OwnerWindow>();
    C c(owner->GetSafeHwnd(), WM_CLICK2CALL_NOTIFY, &host);
    // The window is destroyed while the object still holds its handle. Both messages, the 301 and
    // the 305, must go out all the same.
    owner.reset();
    ASSERT_TRUE(c.Start("+3120", "+4420", 31, false, nullptr, false));
    c.LocalEnd("", 1);
    EXPECT_EQ(c.GetState(), C::Ended);
    EXPECT_EQ(host.m_sent.size(), 2u);
}

TEST(Click2CallLifetime, DestroyingForgetsRunningTimers) {
    FakeHost host;
    std::vector<uint32_t*> timers;
    {
        C c(nullptr, WM_CLICK2CALL_NOTIFY, &host);
        for (const auto e : PathTo(C::Connected)) Apply(c, e);
        c.StartAutoAddContactTimer(30000);
        c.LocalEnd("", 1);
        // Makes sure that there are running timers to forget. Otherwise the checks after the block
        // would prove nothing.
        ASSERT_EQ(Peer::ActiveTimers(c), "CA");
        for (int t = Peer::tResponseExpected; t <= Peer::tAutoAddContact; ++t)
            timers.push_back(Peer::Timer(c, static_cast<Peer::ETimer>(t)));
    }
    // Timers are known to the service by the address of a member. One left behind would fire into
    // an object that no longer exists, so the destructor has to remove paused timers too.
    for (uint32_t* timer : timers) EXPECT_FALSE(Tav::CTimerService::GetInstance().IsTimerSet(timer));
}

// The kernel's routing hands the server's messages for the slot to the click-to-call.
TEST(Click2CallRouting, KernelHandsTheSlotsServerMessagesToIt) {
    // The slot is one of a real call router's, found through the kernel's
    // view of it.
    CCallRouter router;
    CKernel kernel(&router);
    kernel.SetSessionNumber(77);
    FakeHost host;
    C c(nullptr, WM_CLICK2CALL_NOTIFY, &host);
    int32_t id = -1;
    // Puts the object itself into the slot, which is how the router finds it for an incoming
    // message.
    ASSERT_TRUE(router.AllocateCallId(&c, id));
    // Start() asks the host for an id, so the fake has to hand out the slot's id before Start() is
    // called. With the default 7, the call and the slot could have different numbers.
    host.m_callId = id;
    ASSERT_TRUE(c.Start("+3120", "+4420", 31, false, nullptr, false));
    // Incoming messages carry the call id with the first field false, while the ones the object
    // sends have Remote set to true.
    const auto forSlot = [id](int32_t type, uint32_t session, bool peer) {
        Msg m = ServerMessage(type);
        m.HeaderV2.SessionId = session;
        m.HeaderV2.PeerFlag = peer;
        m.CallIdV1Present = true;
        m.CallIdV1 = {false, static_cast<uint32_t>(id)};
        return m;
    };
    // An older session's message and a peer's message do not reach it.
    kernel.RouteIncomingMessage(-1, forSlot(312, 76, false));
    // Either message would move the call to ASideDialing if it got through, so the state below
    // shows that both were held back.
    kernel.RouteIncomingMessage(-1, forSlot(312, 77, true));
    EXPECT_EQ(c.GetState(), C::Connecting);
    for (const int32_t type : {312, 313, 314, 315, 316, 317}) kernel.RouteIncomingMessage(-1, forSlot(type, 77, false));
    EXPECT_EQ(c.GetState(), C::Connected);
    // This 305 has neither cause nor location and still ends the call.
    kernel.RouteIncomingMessage(-1, forSlot(305, 77, false));
    EXPECT_EQ(c.GetState(), C::Ended);
    router.ReleaseCallId(id);
}

// The program's host: a slot of the process's call router that a kernel on
// that router finds as the click-to-call, and messages through the
// process's kernel on the server route.
TEST(Click2CallProgramHost, RouterSlotAndKernelSender) {
    kernel_test::TempHome home;
    kernel_test::LoopbackRouter router;
    CKernel& kernel = CKernel::GetInstance();
    // This is the process's own kernel, shared with other tests, so the state and router set here
    // are taken back further down.
    kernel.SetRouter(router.Route());
    ASSERT_TRUE(router.StartFor(kernel));
    kernel.SetSessionNumber(4242);
    // Start() refuses a call when its host reports that the client is not logged on.
    kernel.SetConnectionState(csLOGGED_ON);
    int32_t id = -1;
    {
        C c(nullptr, WM_CLICK2CALL_NOTIFY);
        ASSERT_TRUE(c.Start("+31201234567", "+442071234567", 31, false, &id, false));
        ASSERT_GE(id, 0);
        EXPECT_EQ(CCallRouter::GetInstance().GetSlotObject(id), &c);
        // The process's kernel now routes through the loopback router, so a second kernel on the
        // process's call router is needed to look up the slot.
        CKernel onProgramRouter(&CCallRouter::GetInstance());
        EXPECT_EQ(onProgramRouter.GetSlotKind(id), CP2PReference::kindClick2Call);
        c.LocalEnd("", 1);
        // The slot holds a pointer to the object and has to be released before the block ends and
        // destroys it.
        CCallRouter::GetInstance().ReleaseCallId(id);
    }
    const auto& all = router.SentSoFar();
    // The kernel is reset before the size check, which can leave the test early. Otherwise it
    // would keep a route to a router that is gone.
    kernel.SetConnectionState(csNULL);
    kernel.SetRouter(nullptr);
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].message.HeaderV2.MessageType, 301);
    EXPECT_EQ(all[1].message.HeaderV2.MessageType, 305);
    // Enciphered on the kernel's server route: its router has no call id in
    // use and would refuse any other.
    for (const auto& sent : all) {
        EXPECT_EQ(sent.message.HeaderV2.SessionId, 4242u);
        EXPECT_FALSE(sent.message.HeaderV2.PeerFlag);
        EXPECT_EQ(sent.message.CallIdV1.CallId, static_cast<uint32_t>(id));
        EXPECT_TRUE(sent.encrypted);
    }
    // The sequence numbers follow directly, so setup and end passed through the same sender with
    // nothing between them.
    EXPECT_EQ(all[1].message.HeaderV2.SequenceNumber, all[0].message.HeaderV2.SequenceNumber + 1);
}
