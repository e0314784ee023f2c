// The kernel's operations by call id on fake calls, call groups,
// click-to-calls and P2P sessions, and what the one sender does with a
// peer message on the server route. The kernel runs on the real call router
// on loopback, the P2P sessions real ones in its slots.
#include <algorithm>
#include <map>

#include "p2p/P2PReference.h"
#include "p2p/P2PSession.h"
#include "tests/kernel/session/loopback_router.h"

namespace kernel_test {
namespace {

// Each fake records the operations it was asked for, one text per call.
struct FakeCall final : IKernelCall {
    // The defaults describe a connected outbound call outside any group: IsConnected compares the
    // state with 10, the tests use direction 1 for inbound calls, and a group id of -1 means no
    // group. A test changes only the fields its case depends on.
    int32_t state = 10;
    int32_t type = 2;
    int32_t direction = 2;
    bool setUp = false;
    bool localHeld = false;
    // The version numbers are handed out even while this is false, so only the return value of
    // GetPeerVersion says whether they count. The end-call test relies on that with an unknown
    // peer whose numbers read 9.9.9.
    bool versionKnown = false;
    uint32_t version[3] = {};
    int32_t groupId = -1;
    std::string name;
    std::string number;
    bool hasEngine = true;
    uint32_t packets = 0;
    int32_t quality = 0;
    std::vector<std::string> log;
    // Addresses of the targets, kept only for comparison. The tests own the targets, so nothing is
    // freed through this list.
    std::vector<CP2PReference*> copiedInto;

    int32_t GetState() override { return state; }
    int32_t GetCallType() override { return type; }
    int32_t GetDirection() override { return direction; }
    // IsActive and IsTalking are true whatever the state is. When a count over several fakes
    // leaves some of them out, the reason must therefore be the state or the type and not these
    // answers.
    bool IsActive() override { return true; }
    bool IsConnected() override { return state == 10; }
    bool IsTalking() override { return true; }
    bool IsLocalHeld() override { return localHeld; }
    // The query itself goes into the log, so a test that compares the whole log also shows whether
    // the kernel asked it. The direction is written even when the answer is false.
    bool IsRinging(int32_t& d) override {
        d = direction;
        log.push_back("IsRinging");
        return state == 8 || state == 9;
    }
    // Unlike IsRinging this leaves no log entry, so the kernel can ask it while ending a call and
    // the log still holds the ending alone. The flag is independent of the state: a test can have
    // a call that is connected and being set up at once.
    bool IsBeingSetUp(int32_t& d) override {
        d = direction;
        return setUp;
    }
    bool IsInConference() override { return false; }
    bool GetPeerVersion(uint32_t& a, uint32_t& b, uint32_t& c) override {
        a = version[0];
        b = version[1];
        c = version[2];
        return versionKnown;
    }
    int32_t GetCallGroupId() override { return groupId; }
    std::string GetName() override { return name; }
    void SetName(const std::string& n) override { name = n; }
    std::string GetDisplayName() override { return name; }
    void GetNumberAndName(std::string& nr, std::string& nm) override {
        nr = number;
        nm = name;
    }
    std::string GetDestinationText() override { return "Destination"; }
    std::string GetStateText() override { return "call state"; }
    bool GetDurationText(std::string& t) override {
        t = "00:01";
        return true;
    }
    bool GetInfoText(std::string& t, bool) override {
        t = "call info";
        return true;
    }
    int64_t GetStartTime() override { return 1000; }
    bool GetChargeInfoText(std::string&) override { return false; }
    bool GetAlternativeChargeInfoText(std::string&) override { return false; }
    int32_t GetEndCause() override { return 7; }
    bool GetLevels(float&, float&, float&, float&) override { return true; }
    // Only the count is written and the filter buffer stays untouched. A count of 3 is enough to
    // tell an answer of the call from the 0 the kernel reports for an id without one.
    bool GetEchoFilter(float*, uint32_t, uint32_t& count) override {
        count = 3;
        return true;
    }
    // Without an engine it returns before writing anything, so the caller's record keeps its old
    // values. That is what lets the statistics test check for an untouched record.
    bool GetCallStatistics(CKernelCallStatistics& s) override {
        if (!hasEngine) return false;
        s.m_uiPacketsReceived = packets;
        s.m_iQuality = quality;
        return true;
    }
    bool CopyHistoryFields(CP2PReference& target) override {
        log.push_back("CopyHistoryFields");
        copiedInto.push_back(&target);
        return true;
    }
    void Answer() override { log.push_back("Answer"); }
    void LocalEnd(const std::string& text, int32_t code, uint32_t delay) override {
        log.push_back("LocalEnd '" + text + "' " + std::to_string(code) + " " + std::to_string(delay));
    }
    // The two digits are the hold flag and then the automatic flag: releasing a call
    // automatically, with hold false and automatic true, reads "Hold 01".
    void Hold(bool hold, bool automatic) override {
        log.push_back(std::string("Hold ") + (hold ? "1" : "0") + (automatic ? "1" : "0"));
    }
    void SendDtmf(char digit) override { log.push_back(std::string("Dtmf ") + digit); }
    void ChangeAudioDevices(const std::string& m, const std::string& s) override {
        log.push_back("Devices " + m + " " + s);
    }
    void StartAutoAddContactTimer(uint32_t ms) override { log.push_back("AutoAdd " + std::to_string(ms)); }
    bool AddToConference() override { return true; }
    void RemoveFromConference() override {}
};

// A group as a plain list of its legs' call ids. Its texts and start time differ from those of the
// other fakes, so a result shows which object answered. AddGroup overwrites the default id with
// the key it stores the group under.
struct FakeGroup final : IKernelCallGroup {
    int32_t id = 65;
    std::vector<int32_t> legs;
    std::vector<std::string> log;

    int32_t GetId() override { return id; }
    std::string GetName() override { return "group name"; }
    std::string GetNumber() override { return "+4930123"; }
    std::string GetStatusText() override { return "group state"; }
    bool GetDurationText(std::string&) override { return false; }
    bool GetInfoText(std::string& t, bool) override {
        t = "group info";
        return true;
    }
    int64_t GetStartTime() override { return 2000; }
    bool GetChargeInfoText(std::string&) override { return false; }
    bool IsActive() override { return true; }
    bool IsConnectedOrHeld() override { return false; }
    // A group always rings with direction 1, the opposite of a fake call's default 2, so the
    // direction that comes back also shows that the group was asked.
    bool IsRinging(int32_t& d) override {
        d = 1;
        log.push_back("IsRinging");
        return true;
    }
    bool IsBeingSetUp(int32_t&) override { return false; }
    bool IsLocalHeld() override { return false; }
    bool GetLevels(float&, float&, float&, float&) override { return false; }
    // Only the hold flag is kept here; the automatic flag a test passes for a group does not show
    // in the log.
    void Hold(bool hold, bool) override { log.push_back(std::string("Hold ") + (hold ? "1" : "0")); }
    void SendDtmf(char digit) override { log.push_back(std::string("Dtmf ") + digit); }
    void EndAll(const std::string& text, int32_t code) override {
        log.push_back("EndAll '" + text + "' " + std::to_string(code));
    }
    // Returns whether the group is empty afterwards, which tells the kernel to delete it. With
    // legs {3, 5}, removing 3 leaves {5} and gives false, and removing 5 then gives true. An id
    // that is no leg changes nothing, but the call is logged all the same.
    bool RemoveCall(int32_t callId) override {
        log.push_back("RemoveCall " + std::to_string(callId));
        legs.erase(std::remove(legs.begin(), legs.end(), callId), legs.end());
        return legs.empty();
    }
};

// Some answers are deliberately unlike a fake call's: it is not active and it does have charge
// info. A lookup that reached the wrong kind of object would therefore give a different result.
struct FakeClick2Call final : IKernelClick2Call {
    std::vector<std::string> log;

    std::string GetStatusText() override { return "c2c state"; }
    bool GetDurationText(std::string& t) override {
        t = "00:02";
        return true;
    }
    void GetInfoText(std::string& t, bool) override { t = "c2c info"; }
    int64_t GetStartTime() override { return 3000; }
    bool GetChargeInfoText(std::string&) override { return true; }
    bool IsActive() override { return false; }
    void StartAutoAddContactTimer(uint32_t ms) override { log.push_back("AutoAdd " + std::to_string(ms)); }
    void GetNumberAndName(std::string& a, std::string& b) override {
        a = "+111";
        b = "+222";
    }
    int32_t GetEndCause() override { return 9; }
    bool CopyTo(CP2PReference& target) override {
        copiedInto.push_back(&target);
        return true;
    }
    void LocalEnd(const std::string& text, int32_t code) override {
        log.push_back("LocalEnd '" + text + "' " + std::to_string(code));
    }
    void EndOnLogoff() override { log.push_back("EndOnLogoff"); }

    std::vector<CP2PReference*> copiedInto;
};

// The P2P sessions' host while it lives: their call ids are slots of the
// router, and what they send their peer is kept as text (type, then the
// result and reason of an answer or the cause of an ending); the sessions it
// made go with it.
class SessionHost final : public IP2PSessionHost {
public:
    // Installing the host yields the one that was there before, which the destructor puts back.
    // The host has to exist before any session is made, because the sessions get their call ids
    // and send through it.
    explicit SessionHost(CCallRouter& router) : m_router(router), m_previous(CP2PSession::SetHost(this)) {}
    // The slots are released here because the sessions themselves are destroyed only after this
    // body, as members. Otherwise the router would be left with pointers to dead sessions. A
    // session that has already given up its slot has a negative id and is skipped.
    ~SessionHost() {
        CP2PSession::SetHost(m_previous);
        for (const auto& session : m_sessions)
            if (session->GetCallId() >= 0) m_router.ReleaseCallId(session->GetCallId());
    }
    // The object is registered by its address and its destructor restores the previous host and
    // releases slots, so a copy would do all of that a second time.
    SessionHost(const SessionHost&) = delete;
    SessionHost& operator=(const SessionHost&) = delete;

    // A request of `purpose` from `peer` that waits for the user's answer.
    CP2PSession& Asked(int32_t purpose, const std::string& peer) {
        Msg setup;
        setup.HeaderV2Present = true;
        setup.HeaderV2.MessageType = 301;
        setup.HeaderV2.PeerFlag = true;
        setup.UsernameV1Present = true;
        setup.UsernameV1.Username = peer;
        setup.MediaInfoV2Present = true;
        setup.MediaInfoV2.Value2 = 0x40 | 7;
        setup.SessionTypeV1Present = true;
        // The purpose travels as the session type of the request and comes back through
        // GetP2PSessionPurpose: Asked(4, "dave") gives a session of purpose 4.
        setup.SessionTypeV1 = static_cast<uint32_t>(purpose);
        auto session = std::make_unique<CP2PSession>(0, 0);
        // The session is kept even if this expectation fails, so the caller still gets a valid
        // reference and the test goes on to report its other results.
        EXPECT_TRUE(session->AcceptInbound(setup, 30000));
        return Keep(std::move(session));
    }
    // This side's request to `peer`, with its second name text and values.
    CP2PSession& Asking(const std::string& peer, const std::string& second, int32_t first, int32_t further) {
        auto session = std::make_unique<CP2PSession>(0, 0);
        // The two numbers at the end are the ones GetP2PSessionValues later returns, for example
        // 12 and -1 in the peer name test.
        EXPECT_TRUE(session->StartOutbound(4, peer, second, nullptr, first, further));
        return Keep(std::move(session));
    }

    bool AllocateCallId(CP2PReference* owner, int32_t& callId) override {
        return m_router.AllocateCallId(owner, callId);
    }
    void ReleaseCallId(int32_t callId) override { m_router.ReleaseCallId(callId); }
    // Builds texts such as "302 result 2 24" for a refusal with reason 24 or "305 cause 22" for an
    // ending. The text is stored before the result is returned, so a send that is made to fail
    // appears in the list too.
    bool SendToPeer(Msg& message, int32_t) override {
        std::string text = std::to_string(message.HeaderV2.MessageType);
        if (message.ResultV1Present)
            text += " result " + std::to_string(message.ResultV1.ResultCode) + " " +
                    std::to_string(message.ResultV1.ReasonCode);
        if (message.EndCauseV1Present) text += " cause " + std::to_string(message.EndCauseV1.Cause);
        m_sent.push_back(text);
        return m_sendResult;
    }
    std::string GetUserName() override { return kUser; }
    // The host keeps every session it made.
    void OnSessionEnded(std::unique_ptr<CP2PSession> session) override { (void)session.release(); }

    std::vector<std::string> m_sent;
    // Set to false to let every send fail, which shows whether the failure gets back to the
    // kernel's caller.
    bool m_sendResult = true;

private:
    // The returned reference is to the session on the heap and not to the vector's element, so it
    // stays valid when later sessions make the vector grow.
    CP2PSession& Keep(std::unique_ptr<CP2PSession> session) {
        m_sessions.push_back(std::move(session));
        return *m_sessions.back();
    }
    CCallRouter& m_router;
    IP2PSessionHost* m_previous;
    // Sole owner of the sessions, ended ones included. OnSessionEnded is handed a second owning
    // pointer to an object already held here and must give it up without deleting, or the session
    // would be destroyed twice.
    std::vector<std::unique_ptr<CP2PSession>> m_sessions;
};

// A caller's copy of a slot object: only its kind matters to the kernel.
struct CopyTarget final : CP2PReference {
    explicit CopyTarget(int32_t kind) : CP2PReference(kind) {}
    const char* GetTimerName(void*) override { return "none"; }
    void OnTimer(void*) override {}
};

// Owns all the fakes and lends the kernel plain pointers to them. Each kind has its own map, so
// one id may be used in more than one. A Delete call destroys the fake at once, and a reference a
// test got from an Add method must not be used after that.
class FakeCalls final : public IKernelCalls {
public:
    IKernelCall* GetCall(int32_t id) override { return Find(m_calls, id); }
    IKernelClick2Call* GetClick2Call(int32_t id) override { return Find(m_click2Calls, id); }
    IKernelCallGroup* GetCallGroup(int32_t id) override { return Find(m_groups, id); }
    void DeleteCall(IKernelCall& call) override { Erase(m_calls, &call, "call"); }
    void DeleteClick2Call(IKernelClick2Call& c2c) override { Erase(m_click2Calls, &c2c, "click2call"); }
    void DeleteCallGroup(IKernelCallGroup& group) override { Erase(m_groups, &group, "group"); }

    FakeCall& AddCall(int32_t id, int32_t state = 10, int32_t type = 2) {
        // The reference is to the map's own pointer, not to a temporary one. Adding under an id
        // already in use destroys the earlier fake and leaves references to it dangling.
        auto& c = m_calls[id] = std::make_unique<FakeCall>();
        c->state = state;
        c->type = type;
        return *c;
    }
    FakeGroup& AddGroup(int32_t id, std::vector<int32_t> legs) {
        auto& g = m_groups[id] = std::make_unique<FakeGroup>();
        g->id = id;
        g->legs = std::move(legs);
        return *g;
    }
    FakeClick2Call& AddClick2Call(int32_t id) { return *(m_click2Calls[id] = std::make_unique<FakeClick2Call>()); }

    std::map<int32_t, std::unique_ptr<FakeCall>> m_calls;
    std::map<int32_t, std::unique_ptr<FakeGroup>> m_groups;
    std::map<int32_t, std::unique_ptr<FakeClick2Call>> m_click2Calls;
    // One text per deletion in the order it happened, such as "call 5" before "group 68". It
    // outlives the deleted objects, so the order can be checked afterwards.
    std::vector<std::string> m_deleted;

private:
    template <typename T>
    static T* Find(std::map<int32_t, std::unique_ptr<T>>& map, int32_t id) {
        auto it = map.find(id);
        return it == map.end() ? nullptr : it->second.get();
    }
    template <typename T, typename V>
    void Erase(std::map<int32_t, std::unique_ptr<T>>& map, V* view, const char* what) {
        for (auto it = map.begin(); it != map.end(); ++it) {
            // The kernel knows only the interface, so the stored fake is converted to the
            // interface pointer first and addresses of the same type are compared.
            if (static_cast<V*>(it->second.get()) != view) continue;
            // The id has to be noted before the erase, which makes the iterator and its key
            // invalid. For the same reason the loop is left right after it and not continued.
            m_deleted.push_back(std::string(what) + " " + std::to_string(it->first));
            map.erase(it);
            return;
        }
        // Reached when the kernel deletes an object no longer held, for example one it has deleted
        // before. The test is marked as failed but runs on.
        ADD_FAILURE() << "deleted an unknown " << what;
    }
};

// The fixture is a template over the router, so the base class depends on its argument and
// inherited members have to be named through Base. Tests choose the router with an alias such as
// CallRegistry.
template <class Router>
class CallRegistryOn : public KernelOn<Router> {
protected:
    using Base = KernelOn<Router>;
    void SetUp() override {
        // The base sets the kernel up first; only then can the calls be installed in it.
        Base::SetUp();
        Base::kernel.SetCalls(&calls);
    }
    void TearDown() override {
        // The calls are taken away before the base shuts the kernel down, so nothing done during
        // the shutdown reaches the fakes.
        Base::kernel.SetCalls(nullptr);
        Base::TearDown();
    }
    FakeCalls calls;
};

using CallRegistry = CallRegistryOn<LoopbackRouter>;

TEST_F(CallRegistry, LookupsFindOnlyInsideTheirRanges) {
    calls.AddCall(0);
    calls.AddCall(63);
    calls.AddGroup(65, {1});
    // Declared inside the test, so it releases its slots at the end of the body, before TearDown
    // runs on the router and kernel.
    SessionHost host(router.Router());
    const int32_t session = host.Asked(4, "dave").GetCallId();
    // 0 and 63 are the first and last slot ids. The loop below tries the neighbours on both sides,
    // -1 and 64, and also 65, where a group does exist but must not be returned as a call.
    EXPECT_NE(kernel.GetCall(0), nullptr);
    EXPECT_NE(kernel.GetCall(63), nullptr);
    for (int32_t id : {-1, 64, 65, 1000}) EXPECT_EQ(kernel.GetCall(id), nullptr) << id;
    EXPECT_NE(kernel.GetCallGroup(65), nullptr);
    EXPECT_EQ(kernel.GetCallGroup(0), nullptr);
    EXPECT_NE(kernel.GetP2PSession(session), nullptr);
    EXPECT_EQ(kernel.GetP2PSessionPurpose(session), 4);
    EXPECT_EQ(kernel.GetP2PSession(64), nullptr);
    EXPECT_EQ(kernel.GetSlotKind(64), 0);
    EXPECT_EQ(kernel.GetSlotKind(-1), 0);

    // Without the calls installed nothing is found.
    kernel.SetCalls(nullptr);
    EXPECT_EQ(kernel.GetCall(0), nullptr);
    EXPECT_EQ(kernel.GetCallStatusText(0), "");
    EXPECT_EQ(kernel.GetFirstConnectedCallId(), -1);
}

TEST_F(CallRegistry, CountsAndSearchesOverTheSlots) {
    calls.AddCall(3, 10, 2);  // Connected
    calls.AddCall(7, 4, 2);   // LocalEnding
    calls.AddCall(9, 9, 4);   // RemoteRinging, peer-to-peer
    std::vector<int32_t> ids;
    // Calls 3 and 9 are counted, in states 10 and 9. Call 7 is left out for its state 4, although
    // its fake says it is active. A null list is allowed and gives the count alone.
    EXPECT_EQ(kernel.GetActiveCallIds(&ids), 2);
    EXPECT_EQ(ids, (std::vector<int32_t>{3, 9}));
    EXPECT_EQ(kernel.GetActiveCallIds(nullptr), 2);
    EXPECT_EQ(kernel.GetActivePstnCallCount(), 1);  // type 4 is not counted
    calls.AddCall(11, 6, 31);                       // LocalAccepted, plug-in
    calls.AddCall(12, 1, 1);                        // Final: not active
    // Of the five calls now present 3 and 11 count: 7 and 12 are out by their states 4 and 1, and
    // 9 by its type. Type 31 is counted like an ordinary line.
    EXPECT_EQ(kernel.GetActivePstnCallCount(), 2);
    EXPECT_EQ(kernel.GetFirstConnectedCallId(), 3);
    EXPECT_EQ(kernel.GetTalkingCallCount(), 1);
    EXPECT_EQ(kernel.GetLocalRingingCallCount(), 0);
    // Up to here the only ringing call was 9 in state 9, which rings at the remote end and gave 0.
    // State 8 is the one that counts as ringing locally.
    calls.AddCall(2, 8, 1);  // LocalRinging
    EXPECT_EQ(kernel.GetLocalRingingCallCount(), 1);

    // Held calls: none gives 0, which callers read only after counting one.
    EXPECT_EQ(kernel.GetLocalHeldCallCount(), 0);
    EXPECT_EQ(kernel.GetFirstLocalHeldCallId(), 0);
    calls.m_calls[9]->localHeld = true;
    calls.m_calls[11]->localHeld = true;
    EXPECT_EQ(kernel.GetLocalHeldCallCount(), 2);
    // Calls 9 and 11 are both held, and the lowest id wins.
    EXPECT_EQ(kernel.GetFirstLocalHeldCallId(), 9);

    // The fake is connected only in state 10, so with state 5 no connected call is left, while the
    // talking count still includes it.
    calls.m_calls[3]->state = 5;  // LocalHeld: talking, no longer connected
    EXPECT_EQ(kernel.GetFirstConnectedCallId(), -1);
    EXPECT_EQ(kernel.GetTalkingCallCount(), 1);

    calls.m_calls[7]->name = "Bob";
    calls.m_calls[9]->name = "bob";
    // Upper and lower case matter: "bob" skips call 7, which comes first but is named "Bob". Call
    // 7 is found by its own name although it is ending, so the search is not limited to active
    // calls.
    EXPECT_EQ(kernel.FindCallIdByName("bob"), 9);
    EXPECT_EQ(kernel.FindCallIdByName("Bob"), 7);
    EXPECT_EQ(kernel.FindCallIdByName("BOB"), -1);
}

TEST_F(CallRegistry, TextsAndValuesAskTheCallThenTheGroupThenTheClickToCall) {
    // Call 1, group 70 and click-to-call 2 exist; ids 3 and 4 are left empty to show the result
    // for nothing found: an empty text, false or a start time of 0.
    calls.AddCall(1);
    calls.AddGroup(70, {1});
    calls.AddClick2Call(2);
    std::string text;
    EXPECT_EQ(kernel.GetCallStatusText(1), "call state");
    EXPECT_EQ(kernel.GetCallStatusText(70), "group state");
    EXPECT_EQ(kernel.GetCallStatusText(2), "c2c state");
    EXPECT_EQ(kernel.GetCallStatusText(3), "");
    EXPECT_TRUE(kernel.GetCallInfoText(70, text, true));
    EXPECT_EQ(text, "group info");
    EXPECT_TRUE(kernel.GetCallInfoText(2, text, false));
    EXPECT_EQ(text, "c2c info");
    EXPECT_FALSE(kernel.GetCallInfoText(3, text, false));
    EXPECT_TRUE(kernel.GetCallDurationText(2, text));
    EXPECT_EQ(text, "00:02");
    EXPECT_EQ(kernel.GetCallStartTime(1), 1000);
    EXPECT_EQ(kernel.GetCallStartTime(70), 2000);
    EXPECT_EQ(kernel.GetCallStartTime(2), 3000);
    EXPECT_EQ(kernel.GetCallStartTime(4), 0);
    // Of the three fakes only the click-to-call has charge info, so true proves that it was
    // reached.
    EXPECT_TRUE(kernel.GetCallChargeInfoText(2, text));
    EXPECT_FALSE(kernel.GetCallAlternativeChargeInfoText(2, text));  // calls only
    EXPECT_TRUE(kernel.IsCallActive(70));
    EXPECT_FALSE(kernel.IsCallActive(2));

    kernel.StartAutoAddContactTimer(1, 5000);
    kernel.StartAutoAddContactTimer(2, 6000);
    EXPECT_EQ(calls.m_calls[1]->log, (std::vector<std::string>{"AutoAdd 5000"}));
    EXPECT_EQ(calls.m_click2Calls[2]->log, (std::vector<std::string>{"AutoAdd 6000"}));

    // The remote user: peer calls and call groups only.
    std::string name;
    calls.m_calls[1]->name = "carol";
    EXPECT_FALSE(kernel.GetRemoteUserName(1, name));
    // The same call with the same name gave nothing as type 2. It is the type that makes it a call
    // with a remote user, not the presence of a name.
    calls.m_calls[1]->type = 4;
    EXPECT_TRUE(kernel.GetRemoteUserName(1, name));
    EXPECT_EQ(name, "carol");
    EXPECT_TRUE(kernel.GetRemoteUserName(70, name));
    // A group gives its number as the remote user and not its name, while the display name further
    // down is the group's name.
    EXPECT_EQ(name, "+4930123");

    std::string number, destination;
    calls.m_calls[1]->number = "+49301";
    EXPECT_TRUE(kernel.GetCallNumberAndName(1, number, name, &destination));
    EXPECT_EQ(number + "|" + name + "|" + destination, "+49301|carol|Destination");
    // The destination is optional, and a null pointer simply leaves it out.
    EXPECT_TRUE(kernel.GetCallNumberAndName(70, number, name, nullptr));
    EXPECT_EQ(name, "group name");
    EXPECT_EQ(kernel.GetCallDisplayName(70), "group name");
    kernel.GetClick2CallNumberAndName(2, number, name);
    EXPECT_EQ(number + "|" + name, "+111|+222");
    int32_t cause = 0;
    EXPECT_TRUE(kernel.GetClick2CallEndCause(2, cause));
    EXPECT_EQ(cause, 9);
    EXPECT_TRUE(kernel.GetCallEndCause(1, cause));
    EXPECT_EQ(cause, 7);
    // The click-to-call in slot 2 has an end cause, yet this query does not fall back to it; the
    // separate click-to-call query above has to be used.
    EXPECT_FALSE(kernel.GetCallEndCause(2, cause));
}

TEST_F(CallRegistry, ForwardersReachTheRightObject) {
    FakeCall& outbound = calls.AddCall(1);
    FakeCall& inbound = calls.AddCall(2);
    inbound.direction = 1;
    FakeGroup& group = calls.AddGroup(66, {1, 2});

    // Answering is forwarded only to an inbound call. The outbound log stays empty, which also
    // shows that the kernel did not ask that call whether it rings.
    kernel.AnswerCall(1);
    kernel.AnswerCall(2);
    EXPECT_EQ(outbound.log, std::vector<std::string>{});
    EXPECT_EQ(inbound.log, (std::vector<std::string>{"Answer"}));

    int32_t direction = 0;
    EXPECT_TRUE(kernel.IsCallRinging(66, direction));
    EXPECT_EQ(direction, 1);
    kernel.HoldCall(66, true, false);
    kernel.SendDtmf(66, '5');
    kernel.HoldCall(1, false, true);
    kernel.SendDtmf(1, '#');
    EXPECT_EQ(group.log, (std::vector<std::string>{"IsRinging", "Hold 1", "Dtmf 5"}));
    EXPECT_EQ(outbound.log, (std::vector<std::string>{"Hold 01", "Dtmf #"}));

    // There is no id here: the change of devices goes to every call, so both logs must end with
    // it.
    kernel.ChangeAudioDevices("mic", "spk");
    EXPECT_EQ(outbound.log.back(), "Devices mic spk");
    EXPECT_EQ(inbound.log.back(), "Devices mic spk");

    kernel.SetCallName(2, "renamed");
    EXPECT_EQ(inbound.name, "renamed");
    int32_t groupId = 0;
    // The call's group id is still -1, which counts as no group. Once it is set to 66 the same
    // query succeeds.
    EXPECT_FALSE(kernel.GetCallGroupId(1, groupId));
    outbound.groupId = 66;
    EXPECT_TRUE(kernel.GetCallGroupId(1, groupId));
    EXPECT_EQ(groupId, 66);
    EXPECT_EQ(kernel.GetCallType(3), 0);
    EXPECT_EQ(kernel.GetCallDirection(2), 1);
    // Starts at 9 so that the 0 for the empty slot 3 must have been written by the kernel and
    // cannot be a value left over.
    uint32_t count = 9;
    float filter[4];
    kernel.GetCallEchoFilter(3, filter, 4, count);
    EXPECT_EQ(count, 0u);
    kernel.GetCallEchoFilter(1, filter, 4, count);
    EXPECT_EQ(count, 3u);
    EXPECT_TRUE(kernel.AddCallToConference(1));
    EXPECT_FALSE(kernel.AddCallToConference(3));
}

// What the kernel forwards reaches the session, as far as the session takes
// it: an answer only while it waits for one, a message only once it is up.
TEST_F(CallRegistry, P2PSessionForwarders) {
    SessionHost host(router.Router());
    const int32_t accepted = host.Asked(4, "dave").GetCallId();
    const int32_t refused = host.Asked(4, "erin").GetCallId();
    const int32_t waiting = host.Asked(4, "fred").GetCallId();
    const int32_t empty = 9;
    // Slot 9 has to be free for the checks of an empty slot to mean anything. The test stops here
    // if one of the three sessions was given it.
    ASSERT_EQ(router.Router().GetSlotObject(empty), nullptr);
    // Accepting sends a 302 with result 1, refusing one with result 2 and the given reason 24. The
    // refused session gives up its slot at once, while the host keeps the object itself until the
    // test ends.
    kernel.AcceptP2PSession(accepted, 0);
    kernel.RefuseP2PSession(refused, 24, 0);
    kernel.AcceptP2PSession(empty, 0);  // nothing there
    EXPECT_EQ(host.m_sent, (std::vector<std::string>{"302 result 1 0", "302 result 2 24"}));
    EXPECT_EQ(router.Router().GetSlotObject(refused), nullptr) << "a refused session ends";
    EXPECT_EQ(kernel.GetP2PSessionPurpose(accepted), 4);
    EXPECT_EQ(kernel.GetP2PSessionPurpose(empty), 0);

    Msg message;
    message.HeaderV2Present = true;
    // The type set here is not what goes out: the session sends the message as its own type 310,
    // as the list below shows.
    message.HeaderV2.MessageType = 1;
    host.m_sent.clear();
    // This session has not been answered yet, so the message is turned down before anything
    // reaches the host.
    EXPECT_FALSE(kernel.SendP2PSessionMessage(waiting, message));  // not ready
    EXPECT_TRUE(host.m_sent.empty());
    EXPECT_TRUE(kernel.SendP2PSessionMessage(accepted, message));
    EXPECT_EQ(host.m_sent, std::vector<std::string>{"310"});
    // The session is still up, so a false result now can only come from the failed send.
    host.m_sendResult = false;
    EXPECT_FALSE(kernel.SendP2PSessionMessage(accepted, message));
    EXPECT_FALSE(kernel.SendP2PSessionMessage(empty, message));
    host.m_sendResult = true;
    host.m_sent.clear();
    // The event's number becomes the cause of the ending sent to the peer. The list was cleared
    // before, so this is the only message the event caused.
    kernel.PostP2PSessionEvent(accepted, 22);
    EXPECT_EQ(host.m_sent, std::vector<std::string>{"305 cause 22"});
}

TEST_F(CallRegistry, CopiesGoOnlyBetweenObjectsOfOneKind) {
    FakeCall& call = calls.AddCall(1);
    FakeClick2Call& c2c = calls.AddClick2Call(2);
    calls.AddGroup(70, {1});
    CopyTarget callCopy(CP2PReference::kindCall);
    CopyTarget c2cCopy(CP2PReference::kindClick2Call);
    CopyTarget sessionCopy(CP2PReference::kindSession);
    struct Case {
        const char* what;
        bool click2Call;  // CopyClick2Call, else CopyCallHistoryFields
        int32_t id;
        CopyTarget& target;
        bool copied;
    };
    const Case cases[] = {
        {"a call's history fields", false, 1, callCopy, true},
        {"a call into a click-to-call", false, 1, c2cCopy, false},
        {"a call into a session", false, 1, sessionCopy, false},
        {"a click-to-call's slot as a call", false, 2, callCopy, false},
        {"a call group", false, 70, callCopy, false},
        {"an empty slot", false, 3, callCopy, false},
        {"the server route", false, -1, callCopy, false},
        {"beyond the slots", false, 64, callCopy, false},
        {"a click-to-call", true, 2, c2cCopy, true},
        {"a click-to-call into a call", true, 2, callCopy, false},
        {"a call's slot as a click-to-call", true, 1, c2cCopy, false},
        {"a click-to-call's empty slot", true, 4, c2cCopy, false},
    };
    for (const Case& c : cases) {
        // Counting the copies in both objects shows that a refused copy never reached either of
        // them, which the return value alone would not tell. It also catches a copy that went to
        // the wrong object.
        const size_t before = call.copiedInto.size() + c2c.copiedInto.size();
        const bool copied =
            c.click2Call ? kernel.CopyClick2Call(c.id, c.target) : kernel.CopyCallHistoryFields(c.id, c.target);
        EXPECT_EQ(copied, c.copied) << c.what;
        EXPECT_EQ(call.copiedInto.size() + c2c.copiedInto.size(), before + (c.copied ? 1 : 0)) << c.what;
    }
    EXPECT_EQ(call.copiedInto, std::vector<CP2PReference*>{&callCopy});
    EXPECT_EQ(c2c.copiedInto, std::vector<CP2PReference*>{&c2cCopy});
}

// Statistics come from a call with a voice engine; anything else leaves the
// caller's record as it was.
TEST_F(CallRegistry, StatisticsComeOnlyFromACallWithAnEngine) {
    FakeCall& running = calls.AddCall(1);
    running.packets = 250;
    running.quality = 3;
    calls.AddCall(2).hasEngine = false;
    calls.AddClick2Call(3);
    calls.AddGroup(70, {1});
    struct Case {
        const char* what;
        int32_t id;
        bool found;
        uint32_t packets;
        int32_t quality;
    };
    const Case cases[] = {
        {"a running call", 1, true, 250, 3},  {"a call without engine", 2, false, 7, -1},
        {"a click-to-call", 3, false, 7, -1}, {"a call group", 70, false, 7, -1},
        {"an empty slot", 4, false, 7, -1},   {"the server route", -1, false, 7, -1},
    };
    for (const Case& c : cases) {
        CKernelCallStatistics statistics;
        // 7 and -1 match none of the running call's values, 250 and 3. A record that still holds
        // them after a failed query was neither written nor reset.
        statistics.m_uiPacketsReceived = 7;
        statistics.m_iQuality = -1;
        EXPECT_EQ(kernel.GetCallStatistics(c.id, statistics), c.found) << c.what;
        EXPECT_EQ(statistics.m_uiPacketsReceived, c.packets) << c.what;
        EXPECT_EQ(statistics.m_iQuality, c.quality) << c.what;
    }
}

// A session names its peer by the second name text when it has one, else
// by the user name; the remote user name is always the user name.
TEST_F(CallRegistry, P2PSessionPeerNameAndSetupValues) {
    SessionHost host(router.Router());
    // A session always has its peer's user name (it cannot start without).
    struct Case {
        const char* user;
        const char* second;
        const char* peerName;
    };
    const Case cases[] = {
        {"dave", "", "dave"},
        {"dave", "Dave Miller", "Dave Miller"},
    };
    for (const Case& c : cases) {
        // Each round starts one more session in a slot of its own; the earlier one stays alive in
        // the host until the test ends.
        const int32_t id = host.Asking(c.user, c.second, 12, -1).GetCallId();
        std::string name = "old";
        EXPECT_TRUE(kernel.GetP2PSessionPeerName(id, name)) << c.user << "|" << c.second;
        EXPECT_EQ(name, c.peerName) << c.user << "|" << c.second;
        // Reset so that the remote user name is really fetched anew. In the second round the peer
        // name was "Dave Miller" but the user name must be "dave".
        name = "old";
        EXPECT_TRUE(kernel.GetRemoteUserName(id, name));
        EXPECT_EQ(name, c.user);
        int32_t a = 5, b = 5;
        kernel.GetP2PSessionValues(id, a, b);
        EXPECT_EQ(a, 12);
        EXPECT_EQ(b, -1);
    }
    const int32_t empty = 9;
    ASSERT_EQ(router.Router().GetSlotObject(empty), nullptr);
    std::string name = "old";
    EXPECT_FALSE(kernel.GetP2PSessionPeerName(empty, name));
    EXPECT_FALSE(kernel.GetP2PSessionPeerName(64, name));
    EXPECT_FALSE(kernel.GetRemoteUserName(empty, name));
    // One check covers all three failed queries above: none of them may touch the caller's text.
    EXPECT_EQ(name, "old");
    int32_t a = 5, b = 5;
    kernel.GetP2PSessionValues(empty, a, b);  // no session: left as they were
    EXPECT_EQ(a, 5);
    EXPECT_EQ(b, 5);
}

TEST_F(CallRegistry, EndCallAdjustsTheRefusalOfAnIncomingCall) {
    struct Case {
        const char* what;
        int32_t code;
        int32_t direction;
        bool setUp;
        bool otherConnected;
        bool versionKnown;
        uint32_t version[3];
        int32_t expected;
    };
    // Only code 1 for an inbound call still being set up is changed. Another connected call makes
    // it 2; otherwise a known peer version of at least 2.7.238 makes it 24. The parts are compared
    // from the left, so 2.8.0 qualifies although its last part is below 238, while 2.7.237 does
    // not.
    const Case cases[] = {
        {"busy while another call is connected", 1, 1, true, true, true, {2, 7, 238}, 2},
        {"rejected for a peer from 2.7.238", 1, 1, true, false, true, {2, 7, 238}, 24},
        {"rejected for a peer of a later minor", 1, 1, true, false, true, {2, 8, 0}, 24},
        {"rejected for a peer of a later major", 1, 1, true, false, true, {3, 0, 0}, 24},
        {"kept for an older peer", 1, 1, true, false, true, {2, 7, 237}, 1},
        {"kept for an unknown peer", 1, 1, true, false, false, {9, 9, 9}, 1},
        {"kept for an outbound call", 1, 2, true, true, true, {3, 0, 0}, 1},
        {"kept for a call no longer being set up", 1, 1, false, true, true, {3, 0, 0}, 1},
        {"other codes untouched", 5, 1, true, true, true, {3, 0, 0}, 5},
    };
    for (const Case& c : cases) {
        // Destroys the fakes of the previous round, so each case begins with empty logs and no
        // connected call left over.
        calls.m_calls.clear();
        FakeCall& call = calls.AddCall(4, 8, 3);
        call.direction = c.direction;
        call.setUp = c.setUp;
        call.versionKnown = c.versionKnown;
        std::copy(std::begin(c.version), std::end(c.version), call.version);
        // The other call is always there; only its state decides. In state 8 it rings and does not
        // make the line busy, in state 10 it does.
        calls.AddCall(9, c.otherConnected ? 10 : 8);
        kernel.EndCall(4, "text", c.code, 1234);
        // Text and delay must arrive unchanged whatever happens to the code. Comparing the whole
        // log also shows that the call was ended exactly once.
        EXPECT_EQ(call.log, (std::vector<std::string>{"LocalEnd 'text' " + std::to_string(c.expected) + " 1234"}))
            << c.what;
        EXPECT_EQ(calls.m_calls[9]->log, std::vector<std::string>{}) << c.what;
    }
    // A call connected in the slot itself does not count as another.
    calls.m_calls.clear();
    // This call is connected itself. If it were counted as another one the code would become 2,
    // and its unknown version rules out 24, so it stays 1.
    FakeCall& alone = calls.AddCall(4, 10, 3);
    alone.direction = 1;
    alone.setUp = true;
    kernel.EndCall(4, "", 1, 0);
    EXPECT_EQ(alone.log, (std::vector<std::string>{"LocalEnd '' 1 0"}));

    FakeGroup& group = calls.AddGroup(67, {4});
    FakeClick2Call& c2c = calls.AddClick2Call(8);
    // Groups and click-to-calls get the text and the code as given, but their interfaces take no
    // delay. Id 50 holds nothing and is ignored.
    kernel.EndCall(67, "g", 31, 0);
    kernel.EndCall(8, "c", 3, 0);
    kernel.EndCall(50, "nothing", 3, 0);
    EXPECT_EQ(group.log, (std::vector<std::string>{"EndAll 'g' 31"}));
    EXPECT_EQ(c2c.log, (std::vector<std::string>{"LocalEnd 'c' 3"}));
}

TEST_F(CallRegistry, DeleteCallReleasesTheIdAndRemovesAnEmptiedGroup) {
    // Slots 0 to 9 of the router in use, as the calls hold them.
    for (int32_t id = 0; id < 10; ++id) ASSERT_EQ(router.AddSlot(CP2PReference::kindCall).GetCallId(), id);
    // Lists the freed slots in ascending order, not in the order they were released. All ten were
    // taken at the start, so an empty slot means that the kernel released it.
    const auto released = [this] {
        std::vector<int32_t> out;
        for (int32_t id = 0; id < 10; ++id)
            if (router.Router().GetSlotObject(id) == nullptr) out.push_back(id);
        return out;
    };
    FakeCall& first = calls.AddCall(3);
    FakeCall& second = calls.AddCall(5);
    first.groupId = second.groupId = 68;
    calls.AddGroup(68, {3, 5});
    // Discards the events posted so far, so the check further down sees only those the deletions
    // cause.
    kernel.TakePostedEvents();

    // Starts at 0, which is neither of the expected results, so the -1 must have been written by
    // the kernel.
    int32_t emptied = 0;
    kernel.DeleteCall(3, emptied);
    EXPECT_EQ(emptied, -1);
    EXPECT_EQ(calls.m_deleted, (std::vector<std::string>{"call 3"}));
    ASSERT_NE(calls.GetCallGroup(68), nullptr);
    EXPECT_EQ(calls.m_groups[68]->legs, std::vector<int32_t>{5});

    // This was the last leg, so the group reports itself empty and is deleted after the call, and
    // its id is returned. The event check below expects one event for each of the two calls and
    // none for the group.
    kernel.DeleteCall(5, emptied);
    EXPECT_EQ(emptied, 68);
    EXPECT_EQ(calls.m_deleted, (std::vector<std::string>{"call 3", "call 5", "group 68"}));
    EXPECT_EQ(released(), (std::vector<int32_t>{3, 5}));
    EXPECT_EQ(Events(), (std::vector<int32_t>{evSESSION_ENDED, evSESSION_ENDED}));

    // A click-to-call is released and deleted too; an empty slot does nothing.
    calls.AddClick2Call(6);
    kernel.DeleteCall(6, emptied);
    EXPECT_EQ(emptied, -1);
    kernel.DeleteCall(7, emptied);
    EXPECT_EQ(emptied, -1);
    EXPECT_EQ(calls.m_deleted.back(), "click2call 6");
    EXPECT_EQ(released(), (std::vector<int32_t>{3, 5, 6}));

    // A call that does not know its group leaves the group of its own id alone.
    calls.AddCall(9);
    calls.AddGroup(69, {9});
    // The call's own group id is -1, so no group is asked to remove it, although group 69 does
    // list it. Its legs therefore stay as they were.
    kernel.DeleteCall(9, emptied);
    EXPECT_EQ(emptied, -1);
    EXPECT_EQ(calls.m_groups[69]->legs, std::vector<int32_t>{9});
}

TEST_F(CallRegistry, LogoffEndsCallsAndSessionsAndLeavesClickToCallsToTheirOwnLogoff) {
    LogOn();
    FakeCall& a = calls.AddCall(0);
    FakeCall& b = calls.AddCall(40, 8, 1);
    FakeClick2Call& c2c = calls.AddClick2Call(12);
    // The router's slots up to the calls' highest id are theirs.
    for (int32_t id = 0; id <= 40; ++id) router.AddSlot(CP2PReference::kindCall);
    // The calls' slots are filled before the session is made, so the session is given an id above
    // 40 and cannot collide with one of the fakes.
    SessionHost host(router.Router());
    host.Asked(4, "dave");

    // Neither argument shows up in the endings: each call gets an empty text, code 22 and a delay
    // of 2000, whether it is connected or still ringing. The session ends with the same cause 22.
    kernel.Disconnect(0, "bye");
    EXPECT_EQ(a.log, (std::vector<std::string>{"LocalEnd '' 22 2000"}));
    EXPECT_EQ(b.log, (std::vector<std::string>{"LocalEnd '' 22 2000"}));
    EXPECT_EQ(host.m_sent, (std::vector<std::string>{"305 cause 22"}));
    EXPECT_EQ(c2c.log, (std::vector<std::string>{"EndOnLogoff"}));

    // The closed session ended; another is closed with the code given.
    host.Asked(4, "erin");
    // Outside a logoff the click-to-call is ended like the others, with the code passed in,
    // instead of being told to end by itself.
    kernel.EndAllSessions(5, true);
    EXPECT_EQ(c2c.log.back(), "LocalEnd '' 5");
    EXPECT_EQ(host.m_sent.back(), "305 cause 5");
}

// The sounds come from the program's source in the kernel's order; what the
// source lacks stays missing, and loading again replaces what was there.
using KernelSounds = LoopbackKernelFixture;

TEST_F(KernelSounds, LoadFromTheProgramsSource) {
    struct Source final : IKernelSoundSource {
        bool LoadWave(int32_t resource, CWaveBuffer& wave) override {
            // Recorded before the decision, so the list also contains the sounds this source
            // refuses.
            asked.push_back(resource);
            if (resource == 183 || !full) return false;
            return wave.LoadFromResource(static_cast<uint16_t>(resource));
        }
        std::vector<int32_t> asked;
        bool full = true;
    } source;
    EXPECT_EQ(kernel.GetSound(185), nullptr);
    kernel.LoadSounds(source);
    // The whole list is compared, so the order counts as well. 183 is asked for like the others,
    // and its refusal does not stop the sounds after it from loading.
    EXPECT_EQ(source.asked, (std::vector<int32_t>{185, 836, 180, 718, 183, 181, 184, 182, 832, 835, 834, 874, 875}));
    ASSERT_NE(kernel.GetSound(874), nullptr);
    EXPECT_EQ(kernel.GetSound(874)->GetSamplesPerSec(), 8000u);
    // 0.72 s at 8000 samples a second is 5760 samples, and at two bytes each that makes 11520
    // bytes.
    EXPECT_EQ(kernel.GetSound(874)->GetSize(), 11520u);  // 0.72 s of 16-bit mono
    ASSERT_NE(kernel.GetSound(185), nullptr);
    EXPECT_EQ(kernel.GetSound(185)->GetSamplesPerSec(), 44100u);
    EXPECT_EQ(kernel.GetSound(183), nullptr);  // the source lacks it
    EXPECT_EQ(kernel.GetSound(999), nullptr);  // not a kernel sound
    // The source now refuses everything. A sound that was loaded before must be gone after the
    // second load and not survive as a leftover.
    source.full = false;
    kernel.LoadSounds(source);
    EXPECT_EQ(kernel.GetSound(874), nullptr);
}

// With a source installed each sound is loaded when first asked for, once:
// the idle program keeps none it has not played. What the source lacks is
// not asked again; without a source the loaded ones stay.
TEST_F(KernelSounds, LoadedFromTheInstalledSourceOnFirstUse) {
    struct Source final : IKernelSoundSource {
        bool LoadWave(int32_t resource, CWaveBuffer& wave) override {
            asked.push_back(resource);
            return resource != 183 && wave.LoadFromResource(static_cast<uint16_t>(resource));
        }
        std::vector<int32_t> asked;
    } source;
    // Installing returns the source that was there before, here none, and loads nothing yet.
    EXPECT_EQ(kernel.SetSoundSource(&source), nullptr);
    EXPECT_TRUE(source.asked.empty());
    const CWaveBuffer* ring = kernel.GetSound(874);
    ASSERT_NE(ring, nullptr);
    EXPECT_EQ(ring->GetSamplesPerSec(), 8000u);
    EXPECT_EQ(ring->GetSize(), 11520u);
    // The same pointer comes back, so the sound was kept and not loaded a second time.
    EXPECT_EQ(kernel.GetSound(874), ring);
    EXPECT_EQ(kernel.GetSound(183), nullptr);
    EXPECT_EQ(kernel.GetSound(183), nullptr);
    EXPECT_EQ(kernel.GetSound(999), nullptr);
    // Five requests after the first reached the source only once more. The second one for 183 was
    // answered from the remembered refusal, and 999 was turned away without asking.
    EXPECT_EQ(source.asked, (std::vector<int32_t>{874, 183}));
    EXPECT_EQ(kernel.SetSoundSource(nullptr), &source);
    // Sounds already loaded survive the removal of the source. 185 was never asked for while it
    // was installed, so there is nothing to return for it.
    EXPECT_EQ(kernel.GetSound(874), ring);
    EXPECT_EQ(kernel.GetSound(185), nullptr);
    // A new source starts afresh; loading them all takes its place.
    kernel.SetSoundSource(&source);
    EXPECT_EQ(kernel.GetSound(185)->GetSamplesPerSec(), 44100u);
    EXPECT_EQ(source.asked.back(), 185);
    source.asked.clear();
    kernel.LoadSounds(source);
    EXPECT_EQ(source.asked.size(), kKernelSoundResources.size());
    // Null comes back because loading all sounds at once has also removed the installed source.
    EXPECT_EQ(kernel.SetSoundSource(nullptr), nullptr);
}

// A peer message on the server route (call id -1, as an incoming peer call
// that is refused before it holds a slot sends it) keeps its peer flag and
// the call's own numbering; the server's counter is not used.
TEST_F(CallRegistry, PeerMessageWithoutCallIdKeepsItsPeerHeader) {
    LogOn();
    auto serverMessage = [] {
        Msg m = ServerMessage(16);
        m.UserstatusV2Present = true;
        return m;
    };
    // One ordinary server message goes out before the peer message and one after it, so the two
    // sequence numbers show whether the one in between used up a number.
    Msg before = serverMessage();
    ASSERT_TRUE(kernel.SendSignalingMessage(before, 1, -1));
    Msg refusal;
    refusal.HeaderV2Present = true;
    refusal.HeaderV2.MessageType = 302;
    refusal.HeaderV2.PeerFlag = true;
    // A number of the call's own. It has to arrive as 7 and not be replaced by the next one of the
    // server's counter.
    refusal.HeaderV2.SequenceNumber = 7;
    refusal.ResultV1Present = true;
    refusal.ResultV1.ResultCode = 30;
    refusal.CallIdV1Present = true;
    refusal.CallIdV1.CallId = 812;
    refusal.EndCauseV1Present = true;
    refusal.EndCauseV1.Cause = 26;
    ASSERT_TRUE(kernel.SendSignalingMessage(refusal, 1, -1));
    Msg after = serverMessage();
    ASSERT_TRUE(kernel.SendSignalingMessage(after, 1, -1));

    // What the server got on the router's server route, deciphered.
    const auto& sent = router.SentSoFar();
    // The test stops here on any other count, because the entries are read by position from now
    // on: the peer message is the middle one.
    ASSERT_EQ(sent.size(), 3u);
    const Msg& peer = sent[1].message;
    EXPECT_TRUE(sent[1].encrypted);
    EXPECT_TRUE(peer.HeaderV2.PeerFlag);
    EXPECT_EQ(peer.HeaderV2.SequenceNumber, 7u);
    // The session id and the sender name were not set by this test. The sender fills them in, also
    // for a peer message, and leaves the flag, type and number alone.
    EXPECT_EQ(peer.HeaderV2.SessionId, kSession);
    EXPECT_EQ(peer.HeaderV2.MessageType, 302);
    EXPECT_EQ(peer.HeaderV2.SenderName, kUser);
    EXPECT_EQ(peer.CallIdV1.CallId, 812u);
    EXPECT_EQ(peer.EndCauseV1.Cause, 26);
    EXPECT_FALSE(sent[0].message.HeaderV2.PeerFlag);
    EXPECT_FALSE(sent[2].message.HeaderV2.PeerFlag);
    // The two server messages are numbered one after the other, so the peer message between them
    // did not advance the counter.
    EXPECT_EQ(sent[2].message.HeaderV2.SequenceNumber, sent[0].message.HeaderV2.SequenceNumber + 1);
}

}  // namespace
}  // namespace kernel_test
