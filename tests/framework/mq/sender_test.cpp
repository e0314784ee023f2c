// The configured sender: destinations read at the start and followed through
// the push service, duplicates, disabled destinations, "flushall", the
// shut-down, and messages handed to an output.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "framework/configuration/ConfigurationStore.h"
#include "framework/configuration/Framework.h"
#include "framework/configuration/FrameworkTestOverrides.h"
#include "framework/configuration/PushService.h"
#include "framework/core/sync/Synchronization.h"
#include "framework/mq/MQAlarms.h"
#include "framework/mq/MQSender.h"
#include "platform/thread/Thread.h"
#include "tests/framework/mq/mq_test_support.h"

namespace {

namespace cfg = Tav::Ng::Configuration;
namespace mq = Tav::Ng::Connections::MQ;
using mq::_Private::CMQLoadbalanceGroup;
using mq::_Private::CMQNamedConfiguration;
using mq::_Private::CMQSender;
using mq_test::MakeMessage;
using mq_test::WaitUntil;
using Tav::Ng::Synchronization::CFrameworkLock;

// One configured destination as a test writes it down; Configure turns it into values of the tree.
struct Destination {
    std::string name;
    std::string queue;
    std::string address;
    std::string group;  // empty: none
    // Without a value, no "disable" entry is written at all, which is different from writing 0.
    std::optional<int32_t> disable;
};

// Runs a real sender on a configuration store and push service of its own. Before Start a test
// fills the tree directly; afterwards the same helpers also announce each change to the sender
// through the push service.
class SenderTest : public mq_test::MQFixture {
protected:
    void SetUp() override {
        MQFixture::SetUp();
        sender = std::make_unique<CMQSender>(store, push, services);
        m_savedOverrides = cfg::FrameworkTestOverrides();
        cfg::FrameworkTestOverrides().storeKind = cfg::cskMemoryInstance;
    }
    // Undoes holds and refusals first, so that groups can still send what they have queued and
    // finish. The sender is stopped and destroyed before the base class shuts down the timers and
    // the pool it works with.
    void TearDown() override {
        backend.HoldSends(false);
        for (const std::string& format : m_refused) backend.RefuseOpen(format, false);
        // Tests that stop the sender themselves clear m_started, so that it is not stopped a
        // second time here.
        if (m_started) {
            {
                // The lock covers only the call to Stop. It is given up before time moves and
                // before the wait, during which other threads have to finish the groups.
                CFrameworkLock lock;
                sender->Stop();
            }
            Advance(3000);  // a group waiting for its retry finishes then
            sender->WaitUntilStopped();
            CFrameworkLock lock;
            sender->UnregisterConfiguration();
        }
        sender.reset();
        cfg::FrameworkTestOverrides() = m_savedOverrides;
        MQFixture::TearDown();
    }

    // The store is addressed by absolute keys, so the helpers pass their keys through here. It
    // takes the framework lock itself, and its callers call it before taking their own.
    std::string Absolute(const std::string& key) {
        std::string absolute = key;
        CFrameworkLock lock;
        store.MakeAbsoluteKey(absolute, cfg::CConfigurationStore::kScopeSystem);
        return absolute;
    }
    // One value into the tree (before the start) or as a change while running.
    void SetValue(const std::string& key, const std::string& name, const cfg::CConfigurationValue* value,
                  bool first = true, bool last = true) {
        const std::string absolute = Absolute(key);
        CFrameworkLock lock;
        cfg::CConfigurationValue old;
        // Read before the change, as the old value is gone from the store afterwards.
        const bool hasOld = store.GetValue(absolute, name, old);
        if (value != nullptr) {
            store.InsertLoaded(absolute, name, *value);
        } else {
            store.RemoveValue(absolute, name);
        }
        // Before the start there is nothing to notify, and the sender reads the tree by itself.
        // For a removal the old value is passed as the new one too, with the deletion flag set.
        if (m_started)
            push.ApplyChange(absolute, name, hasOld, old, value ? *value : old, value == nullptr, first, last);
    }
    void SetText(const std::string& key, const std::string& name, const std::string& text, bool first = true,
                 bool last = true) {
        const cfg::CConfigurationValue value(text);
        SetValue(key, name, &value, first, last);
    }
    void SetInteger(const std::string& key, const std::string& name, int32_t number) {
        cfg::CConfigurationValue value;
        value.SetInteger(number);
        SetValue(key, name, &value);
    }
    // A destination's values, as one batch.
    void Configure(const std::string& subKey, const Destination& d) {
        const std::string key = std::string(CMQSender::kKey) + "\\" + subKey;
        SetText(key, "name", d.name, true, false);
        SetText(key, "remotequeue", d.queue, false, false);
        if (!d.group.empty()) SetText(key, "loadbalancegroup", d.group, false, false);
        if (d.disable) {
            SetText(key, "remoteaddress", d.address, false, false);
            cfg::CConfigurationValue value;
            value.SetInteger(*d.disable);
            SetValue(key, "disable", &value, false, true);
        } else {
            SetText(key, "remoteaddress", d.address, false, true);
        }
    }
    // Removes the values one at a time, each as its own batch, so the sender sees the destination
    // become incomplete step by step. Values that were never written are skipped, so no removal is
    // announced for them.
    void Delete(const std::string& subKey) {
        const std::string key = std::string(CMQSender::kKey) + "\\" + subKey;
        for (const char* name : {"name", "remotequeue", "remoteaddress", "loadbalancegroup", "disable"}) {
            cfg::CConfigurationValue ignored;
            const std::string absolute = Absolute(key);
            bool present;
            {
                CFrameworkLock lock;
                present = store.GetValue(absolute, name, ignored);
            }
            if (present) SetValue(key, name, nullptr);
        }
    }
    void Start() {
        // Set before the call, so that TearDown stops the sender and later changes go through the
        // push service.
        m_started = true;
        sender->Start();
    }
    // Builds the format name the way the destination does, because the fake link compares whole
    // names. The name is remembered so that TearDown can lift the refusal.
    void Refuse(const std::string& queue, const std::string& address) {
        const std::string format = mq::CMQDestination::MakeFormatName(queue, address);
        backend.RefuseOpen(format, true);
        m_refused.push_back(format);
    }
    // Adds up the queues of all groups of the output. An unknown output counts as 0, so a result
    // of 0 alone does not prove that the output exists.
    size_t Queued(const std::string& output) {
        size_t queued = 0;
        CMQNamedConfiguration* named = sender->FindOutput(output);
        if (named != nullptr)
            for (CMQLoadbalanceGroup* group : named->GetGroups()) queued += group->GetQueuedCount();
        return queued;
    }

    cfg::CConfigurationStore store;
    cfg::CPushService push{store};
    std::unique_ptr<CMQSender> sender;
    bool m_started = false;
    std::vector<std::string> m_refused;
    cfg::CFrameworkTestOverrides m_savedOverrides;
};

// Output and group names are compared without regard to case. "Orders", "orders" and "ORDERS"
// become one output that keeps the first spelling, and "pool" and "Pool" become one group of two.
// With the single group for q1 that makes two groups. The disabled d4 and the incomplete d5 create
// no output.
TEST_F(SenderTest, TheStartReadsTheCompleteEnabledDestinationsIntoOutputsAndGroups) {
    Configure("d1", {"Orders", "q1", "10.0.0.1", "", std::nullopt});
    Configure("d2", {"orders", "q2", "10.0.0.2", "pool", std::nullopt});
    Configure("d3", {"ORDERS", "q3", "10.0.0.3", "Pool", std::nullopt});
    Configure("d4", {"other", "q4", "10.0.0.4", "", 1});
    SetText(std::string(CMQSender::kKey) + "\\d5", "name", "incomplete");
    Start();
    EXPECT_EQ(sender->GetOutputNames(), std::vector<std::string>{"Orders"});
    CMQNamedConfiguration* orders = sender->FindOutput("orders");
    ASSERT_NE(orders, nullptr);
    ASSERT_NE(orders->FindSingleGroup("q1@10.0.0.1"), nullptr);
    CMQLoadbalanceGroup* pool = orders->FindNamedGroup("POOL");
    ASSERT_NE(pool, nullptr);
    EXPECT_EQ(pool->GetDestinationCount(), 2u);
    EXPECT_EQ(orders->GetGroups().size(), 2u);
    EXPECT_FALSE(sender->IsFlushAll());
}

TEST_F(SenderTest, TheSameDestinationTwiceWithoutAGroupRaisesTheDuplicateAlarmUntilOneGoes) {
    Start();
    Configure("d1", {"orders", "q1", "10.0.0.1", "", std::nullopt});
    Configure("d2", {"orders", "q1", "10.0.0.1", "", std::nullopt});
    CMQNamedConfiguration* orders = sender->FindOutput("orders");
    ASSERT_NE(orders, nullptr);
    EXPECT_EQ(orders->GetGroups().size(), 1u);
    // The second entry creates no group of its own; it is only counted as a duplicate of the
    // first.
    EXPECT_EQ(orders->GetDuplicateCount(), 1u);
    EXPECT_TRUE(mq::CMQAlarms::GetInstance().IsDuplicateConfigurationRaised("orders", "q1@10.0.0.1"));

    // The output stays because d1 still uses it, so the pointer fetched above can be used again
    // after the deletion.
    Delete("d2");
    EXPECT_FALSE(mq::CMQAlarms::GetInstance().IsDuplicateConfigurationRaised("orders", "q1@10.0.0.1"));
    EXPECT_EQ(orders->GetDuplicateCount(), 0u);
    ASSERT_NE(orders->FindSingleGroup("q1@10.0.0.1"), nullptr);
    EXPECT_EQ(orders->GetGroups().size(), 1u);
}

TEST_F(SenderTest, DestinationsOfOneLoadBalanceGroupShareOneGroup) {
    Start();
    Configure("d1", {"orders", "q1", "10.0.0.1", "pool", std::nullopt});
    Configure("d2", {"orders", "q2", "10.0.0.2", "pool", std::nullopt});
    CMQNamedConfiguration* orders = sender->FindOutput("orders");
    ASSERT_NE(orders, nullptr);
    ASSERT_EQ(orders->GetGroups().size(), 1u);
    EXPECT_EQ(orders->FindNamedGroup("pool")->GetDestinationCount(), 2u);
    // One copy per group: the pool sends each message to one of its two.
    ASSERT_TRUE(sender->Send("orders", MakeMessage("m1")));
    ASSERT_TRUE(WaitUntil([&] { return backend.SentCount() == 1; }));
    // Send reports an output that does not exist by returning false.
    EXPECT_FALSE(sender->Send("unknown", MakeMessage("m2")));
}

// Switching a destination on takes effect within the change itself, so it is checked at once.
// Switching it off lets the group finish on its own, so that needs a wait.
TEST_F(SenderTest, DisableOneLeavesADestinationOutAndBackIn) {
    Start();
    Configure("d1", {"orders", "q1", "10.0.0.1", "", 1});
    EXPECT_EQ(sender->FindOutput("orders"), nullptr);
    SetInteger(std::string(CMQSender::kKey) + "\\d1", "disable", 0);
    CMQNamedConfiguration* orders = sender->FindOutput("orders");
    ASSERT_NE(orders, nullptr);
    CMQLoadbalanceGroup* group = orders->FindSingleGroup("q1@10.0.0.1");
    ASSERT_NE(group, nullptr);
    // Other values than 1 do not disable.
    SetInteger(std::string(CMQSender::kKey) + "\\d1", "disable", 2);
    // The same pointer shows that the value 2 did not take the output down and build it again.
    EXPECT_EQ(sender->FindOutput("orders"), orders);
    SetInteger(std::string(CMQSender::kKey) + "\\d1", "disable", 1);
    // The group finishes (its queue is empty) and the output goes with its last group.
    ASSERT_TRUE(WaitUntil([&] { return sender->FindOutput("orders") == nullptr; }));
}

TEST_F(SenderTest, ADestinationThatComesBackWhileItsOldGroupFinishesIsNoDuplicate) {
    Start();
    Configure("d1", {"orders", "q1", "10.0.0.1", "", std::nullopt});
    backend.HoldSends(true);
    ASSERT_TRUE(sender->Send("orders", MakeMessage("m1")));
    // Without this wait the old group might not have begun its send, and the test would not meet a
    // group that is still busy when its destination returns.
    ASSERT_TRUE(backend.WaitForSendsStarted(1));
    // Off and on again while the old group still sends its message.
    SetInteger(std::string(CMQSender::kKey) + "\\d1", "disable", 1);
    SetInteger(std::string(CMQSender::kKey) + "\\d1", "disable", 0);
    EXPECT_FALSE(mq::CMQAlarms::GetInstance().IsDuplicateConfigurationRaised("orders", "q1@10.0.0.1"));
    // Accepted while the first send is still held, so the destination that came back takes
    // messages before the old one is done.
    ASSERT_TRUE(sender->Send("orders", MakeMessage("m2")));
    backend.HoldSends(false);
    ASSERT_TRUE(WaitUntil([&] { return backend.SentCount() == 2; }));
    ASSERT_NE(sender->FindOutput("orders"), nullptr);
    EXPECT_EQ(sender->FindOutput("orders")->GetGroups().size(), 1u);
}

// The two single destinations get one copy each and the pool gets one for both of its members,
// which makes three. The output "audit" is not addressed, so q5 gets nothing.
TEST_F(SenderTest, EveryGroupOfAnOutputGetsACopy) {
    Start();
    Configure("d1", {"orders", "q1", "10.0.0.1", "", std::nullopt});
    Configure("d2", {"orders", "q2", "10.0.0.2", "", std::nullopt});
    Configure("d3", {"orders", "q3", "10.0.0.3", "pool", std::nullopt});
    Configure("d4", {"orders", "q4", "10.0.0.4", "pool", std::nullopt});
    Configure("d5", {"audit", "q5", "10.0.0.5", "", std::nullopt});
    mq::CMQMessage message = MakeMessage("m1");
    ASSERT_TRUE(sender->Send("ORDERS", message));
    ASSERT_TRUE(WaitUntil([&] { return backend.SentCount() == 3; }));
    std::vector<std::string> formats;
    for (const auto& sent : backend.Sent()) formats.push_back(sent.formatName);
    // Sorted because the groups send independently and their order is not fixed.
    std::sort(formats.begin(), formats.end());
    // From the pool only q3 appears, so the first message of a new group goes to the destination
    // configured first.
    EXPECT_EQ(formats, (std::vector<std::string>{mq::CMQDestination::MakeFormatName("q1", "10.0.0.1"),
                                                 mq::CMQDestination::MakeFormatName("q2", "10.0.0.2"),
                                                 mq::CMQDestination::MakeFormatName("q3", "10.0.0.3")}));
}

TEST_F(SenderTest, FlushAllDiscardsTheQueuedMessagesOncePerSetting) {
    // With the queue refused, no message can leave the group, so the queued count changes only
    // when messages are added or discarded.
    Refuse("q1", "10.0.0.1");
    Configure("d1", {"orders", "q1", "10.0.0.1", "", std::nullopt});
    Start();
    const std::string key = CMQSender::kKey;
    auto queueTwo = [&] {
        ASSERT_TRUE(sender->Send("orders", MakeMessage("a")));
        ASSERT_TRUE(sender->Send("orders", MakeMessage("b")));
        // Both back in the queue, the group waiting for its retry.
        ASSERT_TRUE(WaitUntil([&] {
            CMQLoadbalanceGroup* group = sender->FindOutput("orders")->GetGroups()[0];
            return group->IsRetryArmed() && group->IsIdle() && Queued("orders") == 2;
        }));
    };
    queueTwo();
    SetInteger(key, "flushall", 1);
    EXPECT_TRUE(sender->IsFlushAll());
    EXPECT_EQ(Queued("orders"), 0u);

    // Set again while set: nothing more is discarded.
    queueTwo();
    // Going from 1 to 5 is no new setting, as both count as set, so the two messages stay.
    SetInteger(key, "flushall", 5);
    EXPECT_EQ(Queued("orders"), 2u);
    // Back to 0 and to 1: discards again.
    SetInteger(key, "flushall", 0);
    EXPECT_FALSE(sender->IsFlushAll());
    SetInteger(key, "flushall", 1);
    EXPECT_EQ(Queued("orders"), 0u);
    // A text or a deletion clears it; text never sets it.
    SetText(key, "flushall", "1");
    EXPECT_FALSE(sender->IsFlushAll());
    SetText(key, "flushall", "2");
    EXPECT_FALSE(sender->IsFlushAll());
}

TEST_F(SenderTest, AFlushAllSetBeforeTheStartIsReadButFlushesNothing) {
    // Written before the start, so it goes into the tree without a push, and the sender has to
    // find it when it reads its configuration.
    SetInteger(CMQSender::kKey, "flushall", 1);
    Start();
    EXPECT_TRUE(sender->IsFlushAll());
}

// With no output there is nobody to report the end, so the wait must not depend on such a report.
TEST_F(SenderTest, StopWithoutOutputsLetsTheWaitReturnAtOnce) {
    Start();
    {
        CFrameworkLock lock;
        sender->Stop();
    }
    sender->WaitUntilStopped();
    CFrameworkLock lock;
    sender->UnregisterConfiguration();
    // The test has done the stop and the unregistration itself, so TearDown leaves both out.
    m_started = false;
}

TEST_F(SenderTest, StopSendsWhatIsQueuedThenEveryOutputReportsAndTheWaitReturns) {
    Configure("d1", {"orders", "q1", "10.0.0.1", "", std::nullopt});
    Configure("d2", {"audit", "q2", "10.0.0.2", "pool", std::nullopt});
    Start();
    // With sends held nothing can be committed, so all six messages, three for each of the two
    // outputs, are still outstanding when Stop comes.
    backend.HoldSends(true);
    for (const char* body : {"m1", "m2", "m3"}) {
        ASSERT_TRUE(sender->Send("orders", MakeMessage(body)));
        ASSERT_TRUE(sender->Send("audit", MakeMessage(body)));
    }
    ASSERT_TRUE(backend.WaitForSendsStarted(2));
    {
        CFrameworkLock lock;
        sender->Stop();
    }
    // New messages are turned away once Stop was called, even though the outputs are still at work
    // on the old ones.
    EXPECT_FALSE(sender->Send("orders", MakeMessage("late")));
    // The hold has to end before the wait: until then no output can finish, and this thread would
    // wait without end.
    backend.HoldSends(false);
    sender->WaitUntilStopped();
    // Counted without waiting, because the return of WaitUntilStopped means that the queued
    // messages have been sent.
    EXPECT_EQ(backend.SentCount(), 6u);
    EXPECT_TRUE(sender->GetOutputNames().empty());
    CFrameworkLock lock;
    sender->UnregisterConfiguration();
    m_started = false;
}

TEST_F(SenderTest, AShutDownThatCannotSendDiscardsAfterItsGraceAndEnds) {
    Refuse("q1", "10.0.0.1");
    Configure("d1", {"orders", "q1", "10.0.0.1", "", std::nullopt});
    Start();
    ASSERT_TRUE(sender->Send("orders", MakeMessage("m1")));
    // Makes sure the first attempt has already failed and the message is back with a group that
    // waits for its retry.
    ASSERT_TRUE(WaitUntil([&] { return sender->FindOutput("orders")->GetGroups()[0]->IsRetryArmed(); }));
    sender->SetShutdownGrace(50);
    {
        CFrameworkLock lock;
        sender->Stop();
    }
    // The retry comes while the shut-down waits.
    platform::Thread timeKeeper;
    std::atomic<bool> done{false};
    // WaitUntilStopped blocks this thread, so a second one has to move the fake clock on;
    // otherwise the retry would never come due. It advances the clock directly and does not wait
    // for the timers to settle.
    ASSERT_TRUE(timeKeeper.Start([&] {
        while (!done) {
            clock.Advance(3000);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }));
    sender->WaitUntilStopped();
    // Set only after the wait has returned, because the shut-down needs time to move until then.
    // The join must follow before the function ends, as the thread uses the local flag by
    // reference.
    done = true;
    timeKeeper.Join();
    // Nothing was sent because the queue could not be opened at any time; the message was
    // discarded, and the output is gone all the same.
    EXPECT_EQ(backend.SentCount(), 0u);
    EXPECT_TRUE(sender->GetOutputNames().empty());
    CFrameworkLock lock;
    sender->UnregisterConfiguration();
    m_started = false;
}

}  // namespace
