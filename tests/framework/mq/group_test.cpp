// Load-balance groups and their destinations, on a recording broker link
// and fake time.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "framework/connections/SystemReferences.h"
#include "framework/core/sync/Synchronization.h"
#include "framework/mq/MQAlarms.h"
#include "framework/mq/MQDestination.h"
#include "framework/mq/MQLoadbalanceGroup.h"
#include "tests/framework/mq/mq_test_support.h"

namespace {

namespace mq = Tav::Ng::Connections::MQ;
using mq::_Private::CMQLoadbalanceGroup;
using mq_test::MakeMessage;
using mq_test::WaitUntil;
using Tav::Ng::Synchronization::CFrameworkLock;

const std::string kA = mq::CMQDestination::MakeFormatName("a", "10.0.0.1");
const std::string kB = mq::CMQDestination::MakeFormatName("b", "10.0.0.2");

// The owner handed to CMQLoadbalanceGroup::Stop. It keeps repeated calls as separate entries, so a
// second notification would show in the size. The mutex lets the notification come from another
// thread while the test polls.
class StoppedRecorder final : public mq::_Private::IMQLoadbalanceGroup {
public:
    void OnGroupStopped(CMQLoadbalanceGroup* group) override {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_stopped.push_back(group);
    }
    // Returns a copy, so that a test can look at it after the lock is released.
    std::vector<CMQLoadbalanceGroup*> Stopped() {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_stopped;
    }

private:
    std::mutex m_mutex;
    std::vector<CMQLoadbalanceGroup*> m_stopped;
};

class GroupTest : public mq_test::MQFixture {
protected:
    // A test that left early through a failed ASSERT may still hold its sends, and the group would
    // then never become idle; so they are released first. The idle check is an EXPECT, not an
    // ASSERT, so that the group and the base fixture are still taken down when it fails.
    void TearDown() override {
        // Nothing of the group may run when it goes.
        backend.HoldSends(false);
        if (group) {
            EXPECT_TRUE(WaitUntil([&] { return group->IsIdle(); }));
            group.reset();
        }
        MQFixture::TearDown();
    }
    // The output is "orders" in all these groups, so their alarms are looked up under that name.
    // An empty group name gives a group that takes a single destination.
    void Make(const std::string& groupName) {
        group = std::make_unique<CMQLoadbalanceGroup>(services, "orders", groupName);
    }
    // A failed ASSERT in this helper ends only the helper; the calling test goes on.
    void PutAll(const std::vector<std::string>& bodies) {
        CFrameworkLock lock;  // all queued before the worker hands out the first
        for (const std::string& body : bodies)
            ASSERT_TRUE(group->Put(std::make_unique<mq::CMQMessage>(MakeMessage(body))));
    }
    // The bodies in the order the backend recorded them. The record belongs to the backend, not to
    // the group, so it also holds what an earlier group of the same test sent.
    std::vector<std::string> Bodies() {
        std::vector<std::string> bodies;
        for (const auto& sent : backend.Sent()) bodies.push_back(sent.body);
        return bodies;
    }

    std::unique_ptr<CMQLoadbalanceGroup> group;
    // Members are destroyed in reverse order, so this would go before the group that may still
    // notify it. TearDown therefore resets the group explicitly.
    StoppedRecorder owner;
};

// The choice between TCP and OS depends on the host being four dotted numbers: a port does not
// change it, and "10.1.2" with its three parts counts as a name. Each name is also parsed back,
// and the port must survive the round trip.
TEST(MQDestinationFormat, DottedAddressesGoByTcpAndNamesByTheSystem) {
    struct Case {
        const char* address;
        const char* formatName;
    } cases[] = {
        {"10.1.2.3", "DIRECT=TCP:10.1.2.3\\Private$\\orders"},
        {"127.0.0.1:5673", "DIRECT=TCP:127.0.0.1:5673\\Private$\\orders"},
        {"server1", "DIRECT=OS:server1\\Private$\\orders"},
        {"10.1.2", "DIRECT=OS:10.1.2\\Private$\\orders"},
        {"broker.example.com:5672", "DIRECT=OS:broker.example.com:5672\\Private$\\orders"},
    };
    for (const Case& c : cases) {
        const std::string formatName = mq::CMQDestination::MakeFormatName("orders", c.address);
        EXPECT_EQ(formatName, c.formatName);
        std::string address;
        std::string queue;
        ASSERT_TRUE(mq::ParseFormatName(formatName, address, queue)) << formatName;
        EXPECT_EQ(address, c.address);
        EXPECT_EQ(queue, "orders");
    }
    std::string address;
    std::string queue;
    // Each entry breaks another part: nothing at all, no host or queue, no Private$ part, an empty
    // queue, no DIRECT prefix, and a protocol that is neither TCP nor OS.
    for (const char* bad : {"", "DIRECT=TCP:", "DIRECT=TCP:host\\orders", "DIRECT=OS:host\\Private$\\", "PUBLIC=1234",
                            "DIRECT=HTTP:host\\Private$\\q"})
        EXPECT_FALSE(mq::ParseFormatName(bad, address, queue)) << bad;
}

// The lowest counter is chosen and then goes up by one; on a tie the first destination wins. With
// 5/0, b rises 0, 1, 2 and stays below 5, so it takes all three. With 5/5, a wins the tie and
// becomes 6, b follows with 5, and at 6/6 it is a again. With -1/-1, a wraps to 0 and stays far
// below b.
TEST_F(GroupTest, AfterEveryThousandSelectionsTheQueuesMessageCountsDecide) {
    // (counts of a and b at the refresh) -> where the messages after it go.
    struct Case {
        int64_t a;
        int64_t b;
        std::vector<std::string> after;
    } cases[] = {
        {5, 0, {kB, kB, kB}},
        {5, 5, {kA, kB, kA}},
        // An unreadable count is the largest counter ...
        {-1, 5, {kB, kB, kB}},
        // ... and when every counter is at it, the first wins and wraps to 0.
        {-1, -1, {kA, kA, kA}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.a) + "/" + std::to_string(c.b));
        backend.SetMessageCount(kA, c.a);
        backend.SetMessageCount(kB, c.b);
        Make("pair");
        group->AddDestination("a", "10.0.0.1");
        group->AddDestination("b", "10.0.0.2");
        // The backend's record grows over all cases, so each case reads it from its own starting
        // point.
        const size_t before = backend.SentCount();
        // One thousand selections bring the group to its refresh; the last three show what the new
        // counters decide.
        std::vector<std::string> bodies(1003, "m");
        PutAll(bodies);
        ASSERT_TRUE(WaitUntil([&] { return backend.SentCount() == before + 1003; }));
        const std::vector<mq_test::CFakeBackend::CSent> sent = backend.Sent();
        // Until the refresh the two take turns.
        size_t toA = 0;
        for (size_t i = before; i < before + 1000; ++i) toA += sent[i].formatName == kA ? 1 : 0;
        EXPECT_EQ(toA, 500u);
        std::vector<std::string> after;
        for (size_t i = before + 1000; i < before + 1003; ++i) after.push_back(sent[i].formatName);
        EXPECT_EQ(after, c.after);
        // The last send can be recorded before the group has finished with it, so the group must
        // be idle before it is destroyed.
        ASSERT_TRUE(WaitUntil([&] { return group->IsIdle(); }));
        group.reset();
    }
}

TEST_F(GroupTest, AGroupWithoutDestinationsKeepsItsMessagesAndRetriesEveryThreeSeconds) {
    Make("pool");
    PutAll({"m1", "m2"});
    ASSERT_TRUE(WaitUntil([&] { return group->IsRetryArmed(); }));
    EXPECT_TRUE(mq::CMQAlarms::GetInstance().IsMissingConfigurationRaised("orders"));
    EXPECT_EQ(group->GetQueuedCount(), 2u);

    Advance(2999);
    EXPECT_TRUE(group->IsRetryArmed());
    Advance(1);
    // Still nowhere to send: armed again, nothing lost.
    ASSERT_TRUE(WaitUntil([&] { return group->IsRetryArmed(); }));
    // This second try leaves the queue's order alone. The first turned m1, m2 into m2, m1; another
    // move to the end would have restored m1, m2, and the order checked below would fail.
    EXPECT_EQ(group->GetQueuedCount(), 2u);
    EXPECT_EQ(backend.SentCount(), 0u);

    group->AddDestination("a", "10.0.0.1");
    Advance(3000);
    ASSERT_TRUE(WaitUntil([&] { return backend.SentCount() == 2; }));
    // m1 went back behind m2 when it found no destination.
    EXPECT_EQ(Bodies(), (std::vector<std::string>{"m2", "m1"}));
    EXPECT_FALSE(mq::CMQAlarms::GetInstance().IsMissingConfigurationRaised("orders"));
    // The group may count a send later than the backend records it. Waiting for its own count
    // makes sure m3 meets a group that has finished.
    ASSERT_TRUE(WaitUntil([&] { return group->GetSentCount() == 2; }));
    // Idle again: the next message goes at once, without a timer.
    PutAll({"m3"});
    ASSERT_TRUE(WaitUntil([&] { return backend.SentCount() == 3; }));
}

// One failure ends the round: m1 fails and goes behind m2, and m2 is not tried before the retry.
// That is why both are still queued and nothing is sent at 2999 ms.
TEST_F(GroupTest, AFailedSendPutsTheMessageBackAtTheEndAndRetriesAfterThreeSeconds) {
    Make("");
    group->AddDestination("a", "10.0.0.1");
    backend.FailSends(1);
    PutAll({"m1", "m2"});
    ASSERT_TRUE(WaitUntil([&] { return group->IsRetryArmed(); }));
    EXPECT_TRUE(mq::CMQAlarms::GetInstance().IsSendFailedRaised("orders", "a", "10.0.0.1"));
    EXPECT_EQ(group->GetQueuedCount(), 2u);
    // The failed send closed the queue.
    EXPECT_EQ(backend.Closed(), std::vector<std::string>{kA});

    Advance(2999);
    EXPECT_EQ(backend.SentCount(), 0u);
    Advance(1);
    ASSERT_TRUE(WaitUntil([&] { return backend.SentCount() == 2; }));
    // Order is not kept: the failed message went behind the other.
    EXPECT_EQ(Bodies(), (std::vector<std::string>{"m2", "m1"}));
    EXPECT_FALSE(mq::CMQAlarms::GetInstance().IsSendFailedRaised("orders", "a", "10.0.0.1"));
}

TEST_F(GroupTest, AQueueThatCannotBeOpenedRaisesItsAlarmUntilItOpens) {
    Make("");
    group->AddDestination("a", "10.0.0.1");
    // The refusal is set after the destination was added and still takes effect: the queue is
    // opened when a message needs it.
    backend.RefuseOpen(kA, true);
    PutAll({"m1"});
    ASSERT_TRUE(WaitUntil([&] { return group->IsRetryArmed(); }));
    EXPECT_TRUE(mq::CMQAlarms::GetInstance().IsQueueNotOpenedRaised("orders", "a", "10.0.0.1"));
    backend.RefuseOpen(kA, false);
    Advance(3000);
    ASSERT_TRUE(WaitUntil([&] { return backend.SentCount() == 1; }));
    EXPECT_FALSE(mq::CMQAlarms::GetInstance().IsQueueNotOpenedRaised("orders", "a", "10.0.0.1"));
}

TEST_F(GroupTest, ADestinationRemovedDuringItsSendGoesAfterTheSend) {
    Make("pool");
    group->AddDestination("a", "10.0.0.1");
    backend.HoldSends(true);
    PutAll({"m1"});
    // The removal must fall inside the send. Without this wait it could come first, and m1 would
    // find no destination.
    ASSERT_TRUE(backend.WaitForSendsStarted(1));
    EXPECT_TRUE(group->RemoveDestination("a", "10.0.0.1"));
    // The destination leaves the group's list at once, even though its send still runs, so a
    // second removal finds nothing.
    EXPECT_FALSE(group->RemoveDestination("a", "10.0.0.1"));
    EXPECT_EQ(group->GetDestinationCount(), 0u);
    // Still open: the store thread uses it.
    EXPECT_EQ(backend.OpenCount(), 1u);
    backend.HoldSends(false);
    ASSERT_TRUE(WaitUntil([&] { return backend.SentCount() == 1 && backend.OpenCount() == 0; }));
    EXPECT_EQ(Bodies(), std::vector<std::string>{"m1"});
    ASSERT_TRUE(WaitUntil([&] { return group->GetSentCount() == 1; }));

    // The next message finds no destination.
    PutAll({"m2"});
    ASSERT_TRUE(WaitUntil([&] { return group->IsRetryArmed(); }));
    EXPECT_TRUE(mq::CMQAlarms::GetInstance().IsMissingConfigurationRaised("orders"));
    EXPECT_EQ(group->GetQueuedCount(), 1u);
}

TEST_F(GroupTest, AGroupWithoutANameTakesOneDestination) {
    Make("");
    group->AddDestination("a", "10.0.0.1");
    group->AddDestination("b", "10.0.0.2");
    EXPECT_EQ(group->GetDestinationCount(), 1u);
    EXPECT_EQ(group->GetDestinationKey(), "a@10.0.0.1");
    // With a name the group is a pool: it no longer has a single destination's key, and b, turned
    // away before, can now be added.
    group->SetGroupName("pool");
    EXPECT_EQ(group->GetDestinationKey(), "");
    group->AddDestination("b", "10.0.0.2");
    EXPECT_EQ(group->GetDestinationCount(), 2u);
}

TEST_F(GroupTest, StopFinishesTheQueueThenTellsTheOwnerOnce) {
    Make("");
    group->AddDestination("a", "10.0.0.1");
    backend.HoldSends(true);
    PutAll({"m1", "m2", "m3"});
    ASSERT_TRUE(backend.WaitForSendsStarted(1));
    // At this point m1 is held in its send and m2 and m3 are queued. All three still go out, while
    // the later Put is refused.
    group->Stop(&owner);
    EXPECT_FALSE(group->Put(std::make_unique<mq::CMQMessage>(MakeMessage("late"))));
    backend.HoldSends(false);
    ASSERT_TRUE(WaitUntil([&] { return owner.Stopped().size() == 1; }));
    EXPECT_EQ(owner.Stopped()[0], group.get());
    EXPECT_EQ(Bodies(), (std::vector<std::string>{"m1", "m2", "m3"}));
}

TEST_F(GroupTest, AStoppedGroupThatCannotSendGivesUpWhenToldAndStops) {
    Make("");
    group->AddDestination("a", "10.0.0.1");
    backend.RefuseOpen(kA, true);
    PutAll({"m1", "m2"});
    ASSERT_TRUE(WaitUntil([&] { return group->IsRetryArmed(); }));
    group->Stop(&owner);
    Advance(3000);
    ASSERT_TRUE(WaitUntil([&] { return group->IsRetryArmed(); }));
    // Stop alone does not discard messages: with two still queued the group keeps retrying and its
    // owner hears nothing.
    EXPECT_TRUE(owner.Stopped().empty());
    EXPECT_GE(group->GiveUp(), 1u);
    Advance(3000);
    ASSERT_TRUE(WaitUntil([&] { return owner.Stopped().size() == 1; }));
    EXPECT_EQ(group->GetQueuedCount(), 0u);
    EXPECT_EQ(backend.SentCount(), 0u);
}

TEST_F(GroupTest, FlushDiscardsTheQueuedMessages) {
    Make("pool");
    PutAll({"m1", "m2", "m3"});
    ASSERT_TRUE(WaitUntil([&] { return group->IsRetryArmed(); }));
    group->Flush();
    EXPECT_EQ(group->GetQueuedCount(), 0u);
    group->AddDestination("a", "10.0.0.1");
    // The timer armed before the flush is still pending. Running it out on the empty queue lets m4
    // go at once instead of waiting for a retry.
    Advance(3000);
    PutAll({"m4"});
    ASSERT_TRUE(WaitUntil([&] { return backend.SentCount() == 1; }));
    EXPECT_EQ(Bodies(), std::vector<std::string>{"m4"});
}

// The alarms as the monitoring service sees them.
class AlarmObserver {
public:
    // The observer is set for the whole process, so the destructor must take it away before this
    // object is gone.
    AlarmObserver() { CStatusMessageInterface::SetObserver(&Observe, this); }
    ~AlarmObserver() { CStatusMessageInterface::SetObserver(nullptr, nullptr); }
    std::vector<CStatusMessage> messages;

private:
    static void Observe(const CStatusMessage& message, void* context) {
        static_cast<AlarmObserver*>(context)->messages.push_back(message);
    }
};

TEST(MQAlarms, EachKeyPostsOnlyWhenItsStateChanges) {
    mq::CMQAlarms& alarms = mq::CMQAlarms::GetInstance();
    // The alarms are one shared instance. A state left by another test would keep the first call
    // below from posting.
    alarms.Reset();
    AlarmObserver observer;
    alarms.SendFailed(true, "orders", "q1", "10.0.0.1");
    alarms.SendFailed(true, "orders", "q1", "10.0.0.1");
    alarms.SendFailed(true, "ORDERS", "Q1", "10.0.0.1");  // the same key
    alarms.SendFailed(false, "orders", "q1", "10.0.0.1");
    alarms.DuplicateConfiguration(true, "orders", "q1@10.0.0.1");
    alarms.DuplicateConfiguration(false, "orders", "q1@10.0.0.1");
    alarms.MissingConfiguration(false, "other");  // a new key posts its first state
    // Seven calls give five posts: the repeated raise and the one in capitals change nothing. An
    // ASSERT, because the lines below index into the list.
    ASSERT_EQ(observer.messages.size(), 5u);

    const CStatusMessage& raised = observer.messages[0];
    EXPECT_EQ(raised.GetStatusNumber(), 1482);
    EXPECT_EQ(raised.GetStatusType(), stError);
    EXPECT_EQ(raised.GetText(1602), "orders");
    EXPECT_EQ(raised.GetText(1489), "q1");
    EXPECT_EQ(raised.GetText(1441), "10.0.0.1");
    EXPECT_EQ(raised.GetText(1490), "Unable to send message");
    EXPECT_EQ(observer.messages[1].GetStatusType(), stOk);
    EXPECT_EQ(observer.messages[2].GetText(1490),
              "Duplicate configuration for MQ q1@10.0.0.1 destination for this process");
    EXPECT_EQ(observer.messages[3].GetText(1490), "Duplicate configuration resolved");
    EXPECT_EQ(observer.messages[3].GetStatusType(), stOk);
    EXPECT_EQ(observer.messages[4].GetText(1490), "Missing configuration for MQ destination for this process");
    alarms.Reset();
}

}  // namespace

namespace {

// Unlike a stopped group that still holds messages, this one was flushed first, so the pending
// retry ends it without GiveUp.
TEST_F(GroupTest, AStoppedGroupWithoutDestinationsOrMessagesStopsAtItsNextRetry) {
    Make("pool");
    PutAll({"m1"});
    ASSERT_TRUE(WaitUntil([&] { return group->IsRetryArmed(); }));
    group->Flush();
    group->Stop(&owner);
    Advance(3000);
    // Nothing left to wait for: it does not arm its retry again.
    ASSERT_TRUE(WaitUntil([&] { return owner.Stopped().size() == 1; }));
    EXPECT_FALSE(group->IsRetryArmed());
}

}  // namespace
