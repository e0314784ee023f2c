// Call groups: the legs of a forwarded call under one id.
#include "tests/calls/CallFakes.h"

// This file's names, apart from those of the files compiled in its batch.
namespace groups_test {

using namespace calltest;

namespace {

::testing::Environment* const g_home = ::testing::AddGlobalTestEnvironment(new HomeEnvironment);

class Groups : public CallFixture {
protected:
    // A call registered with the fake kernel under `id`.
    CCall& Leg(int32_t id, int32_t type, int32_t state) {
        CCall& call = NewCall();
        CCallTestPeer::Place(call, type, state, id);
        kernel.m_calls[id] = &call;
        return call;
    }
    void TearDown() override {
        for (auto& call : calls) CCallTestPeer::Place(*call, call->GetCallType(), Null, call->GetCallId());
    }
};

TEST_F(Groups, IdsStartAt65AndAreNeverReused) {
    CCallGroupList list;
    auto first = std::make_unique<CCallGroup>("a");
    CCallGroup* a = first.get();
    list.Add(std::move(first));
    EXPECT_EQ(a->GetId(), 65u);
    list.Remove(a);
    auto second = std::make_unique<CCallGroup>("b");
    CCallGroup* b = second.get();
    list.Add(std::move(second));
    EXPECT_EQ(b->GetId(), 66u);
    EXPECT_EQ(list.Find(66), b);
    EXPECT_EQ(list.Find(65), nullptr);

    // A call's group is the one that has it among its legs.
    b->AddCall(4);
    b->AddCall(9);
    EXPECT_EQ(list.FindByCall(9), b);
    EXPECT_EQ(list.FindByCall(5), nullptr);
    bool empty = false;
    b->RemoveCall(9, empty);
    EXPECT_EQ(list.FindByCall(9), nullptr);
}

TEST_F(Groups, AnsweredLegEndsTheOthersWithCause31) {
    CCallGroup group("bob");
    for (int32_t id : {3, 5, 7}) {
        Leg(id, P2POut, RemoteRinging);
        group.AddCall(id);
    }
    group.EndOtherLegs(5);
    ASSERT_EQ(kernel.m_endCalls.size(), 2u);
    for (const auto& end : kernel.m_endCalls) {
        EXPECT_NE(end.callId, 5);
        EXPECT_EQ(end.text, "Forwarded call was answered");
        EXPECT_EQ(end.code, 31);
        EXPECT_EQ(end.delay, 8000u);
    }
    EXPECT_EQ(kernel.GetCall(3)->GetState(), LocalEnding);
    EXPECT_EQ(kernel.GetCall(5)->GetState(), RemoteRinging);
    EXPECT_EQ(kernel.GetCall(7)->GetEndCause(), 31);
    EXPECT_EQ(kernel.GetCall(7)->GetEndReasonText(), "The call was answered on another line. (local)");
}

TEST_F(Groups, LegThatConnectsEndsItsGroupsOtherLegs) {
    CCallGroup group("bob");
    CCall& answered = Leg(3, PSTNOut, RemoteRinging);
    CCallTestPeer::GiveEngine(answered);
    Leg(4, P2POut, RemoteRinging);
    group.AddCall(3);
    group.AddCall(4);
    answered.SetCallGroup(&group);
    answered.OnSignalingMessage(MakeMessage(304));
    EXPECT_EQ(answered.GetState(), Connected);
    ASSERT_EQ(kernel.m_endCalls.size(), 1u);
    EXPECT_EQ(kernel.m_endCalls[0].callId, 4);
}

TEST_F(Groups, MembersLeaveOneByOne) {
    CCallGroup group("bob");
    group.AddCall(3);
    group.AddCall(5);
    bool empty = true;
    group.RemoveCall(3, empty);
    EXPECT_FALSE(empty);
    group.RemoveCall(5, empty);
    EXPECT_TRUE(empty);
}

TEST_F(Groups, QuestionsAskTheMembers) {
    CCallGroup group("bob");
    Leg(3, P2POut, Null);
    Leg(5, P2POut, Null);
    group.AddCall(3);
    group.AddCall(5);
    group.AddCall(9);  // gone: skipped
    EXPECT_EQ(group.GetStatusText(), "");
    EXPECT_FALSE(group.IsActive());
    CCallTestPeer::Place(*kernel.GetCall(3), P2POut, RemoteRinging, 3);
    CCallTestPeer::Place(*kernel.GetCall(5), P2POut, Connected, 5);
    EXPECT_EQ(group.GetStatusText(), "Connected");
    EXPECT_TRUE(group.IsActive());
    EXPECT_TRUE(group.IsAnyRinging());
    EXPECT_TRUE(group.IsConnectedOrHeld());
    int32_t direction = 0;
    EXPECT_TRUE(group.IsRinging(direction));
    EXPECT_EQ(direction, 2);
}

TEST_F(Groups, ForwardedCallContinuesToANumberAndRingsTheOtherDestinations) {
    MakeServerKey();
    CCall& call = NewCall();
    int32_t id = -1;
    ASSERT_TRUE(call.StartOutboundP2P("bob", 0, false, id, "", nullptr, 1, false));
    ASSERT_EQ(id, 5);
    window.m_notices.clear();
    kernel.m_sent.clear();
    Msg forwarded = MakeMessage(302);
    forwarded.ResultV1 = {31, 0, ""};
    forwarded.ResultV1Present = true;
    forwarded.StartForwardInfoV1 = {true, true, {"carol", "", "dave"}};
    forwarded.StartForwardInfoV1Present = true;
    forwarded.SAREnabledV1Present = true;
    call.OnSignalingMessage(forwarded);

    EXPECT_EQ(call.GetCallType(), PSTNOut);
    EXPECT_EQ(call.GetState(), LocalStarting);
    const Msg* setup = kernel.Last(309);
    ASSERT_NE(setup, nullptr);
    EXPECT_EQ(std::vector<int32_t>(setup->MediaInfoV2.Codecs.begin(),
                                   setup->MediaInfoV2.Codecs.begin() + setup->MediaInfoV2.CodecCount),
              (std::vector<int32_t>{1, 2, 16, 18}));
    EXPECT_EQ(setup->MediaInfoV2.Value2, 0x45) << "the record the router filled";

    ASSERT_EQ(kernel.m_groups.GetCount(), 1u);
    CCallGroup* group = kernel.m_groups.Find(65);
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->GetName(), "bob");
    EXPECT_EQ(group->GetCallIds(), (std::vector<int32_t>{5, 6, 7, 8}));
    const std::vector<int32_t> codes = window.Codes();
    ASSERT_GE(codes.size(), 2u);
    EXPECT_EQ(codes[0], msgRemoveCallFromUI);
    EXPECT_EQ(codes[1], msgAddCallToUI);
    // The legs went to the owner window; the test plays it.
    for (int32_t leg : {6, 7, 8}) {
        CCall* owned = router.m_owners[leg];
        ASSERT_NE(owned, nullptr);
        calls.emplace_back(owned);
        EXPECT_EQ(owned->GetCallType(), P2POut);
        EXPECT_EQ(owned->GetState(), LocalStarting);
    }
    EXPECT_EQ(calls[1]->GetName(), "bob");
    EXPECT_EQ(calls[2]->GetName(), "carol");
    EXPECT_EQ(calls[3]->GetName(), "dave");
    EXPECT_FALSE(kernel.Last(301)->UseP2PProxyV1Present);
}

TEST_F(Groups, ForwardingWithoutDestinationsEndsTheCall) {
    CCall& call = NewCall();
    int32_t id = -1;
    ASSERT_TRUE(call.StartOutboundP2P("bob", 0, false, id, "", nullptr, 1, false));
    Msg forwarded = MakeMessage(302);
    forwarded.ResultV1 = {31, 0, ""};
    forwarded.ResultV1Present = true;
    call.OnSignalingMessage(forwarded);
    EXPECT_EQ(call.GetState(), Final);
    EXPECT_EQ(call.GetEndCause(), 25);
    EXPECT_EQ(call.GetEndLocation(), elPeer);
    EXPECT_EQ(window.Count(msgRemoveCallFromUI), 1);
    EXPECT_EQ(kernel.m_groups.GetCount(), 0u);
}

}  // namespace

}  // namespace groups_test
