// The push service: value and set subscriptions, the key walk, batches and
// their notices, subscriptions that end during a batch, announcements and
// status subscriptions.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "ConfigFixture.h"
#include "framework/configuration/FrameworkTestOverrides.h"
#include "framework/configuration/PushService.h"

namespace config_test {
namespace {

using cfg::CConfigurationBindings;
using cfg::CConfigurationStore;
using cfg::CConfigurationValue;
using cfg::CPushService;
using Tav::Ng::Synchronization::CFrameworkLock;

// Drives a push service with subscriptions and changes and compares the notices with expected
// text. Recorder and StatusRecorder turn the notices they get into lines, and PushTest holds the
// store, the service, the listeners and the shared log. The table cases are lists of Steps run in
// order on one fixture, where Apply changes the store and then passes the change to the service
// with its batch flags. The PushAnnouncements tests call the service directly and look at the
// messages that a PushChannel collects. Contexts are small numbers dressed as pointers; they are
// compared and printed but not followed.
void* Ctx(uintptr_t n) { return reinterpret_cast<void*>(n); }

// The element of the test sets: "host" is required, "port" defaults to 80.
class Endpoint : public CConfigurationBindings {
public:
    // Host is bound without a default, so an element without it is incomplete and counts as
    // absent. With host=h alone, the element shows as {host=h port=80}.
    Endpoint() {
        BindString(m_host, "host");
        BindInteger(m_port, "port", 80);
    }
    std::string m_host;
    int32_t m_port = 0;
};

std::string Show(const CConfigurationValue& value) {
    return value.GetType() == CConfigurationValue::vtInteger ? std::to_string(value.GetInteger()) : value.GetText();
}

// A null element is normal here: the old image is null when the element did not exist before the
// batch.
std::string Show(const CConfigurationBindings* element) {
    if (element == nullptr) return "null";
    // The elements come from Recorder::CreateElement, which makes only Endpoints, so the cast
    // finds its type.
    const auto* endpoint = dynamic_cast<const Endpoint*>(element);
    return "{host=" + endpoint->m_host + " port=" + std::to_string(endpoint->m_port) + "}";
}

// A listener of both kinds that writes what it hears into the test's log.
class Recorder final : public cfg::IPushService, public cfg::IPushServiceSet {
public:
    // Only references to the log and the service are kept, so both must outlive the use of the
    // recorder.
    Recorder(std::string name, std::vector<std::string>& log, CPushService& push)
        : m_name(std::move(name)), m_log(log), m_push(push) {}

    void OnValueChanged(void* context, std::string key, std::string valueName, CConfigurationValue value,
                        bool deleted) override {
        Log(context, "value " + key + " " + valueName + (deleted ? " deleted" : "=" + Show(value)));
        // The notice is logged first and the subscriptions end after it, so the log still shows
        // the notice that caused the end. The call covers value and set subscriptions of this
        // context.
        if (m_endOnNotice) m_push.UnregisterSet(context, false, "");
    }
    void OnChangesApplied(void* context) override { Log(context, "applied"); }
    // The service gets a bare pointer and gives it back through DestroyElement, which deletes it.
    // Creation is not logged, destruction is.
    CConfigurationBindings* CreateElement(void*, const std::string&) override { return new Endpoint; }
    void IPushServiceSetChange(void* context, const std::string& key, const CConfigurationBindings* oldElement,
                               const CConfigurationBindings* newElement) override {
        Log(context, "change " + key + " old=" + Show(oldElement) + " new=" + Show(newElement));
        // Both images are already turned into text at this point; ending the subscription leads to
        // DestroyElement for elements of this context, so they must not be used after it.
        if (m_endOnNotice) m_push.UnregisterSet(context, false, "");
    }
    void IPushServiceSetDelete(void* context, const std::string& key,
                               const CConfigurationBindings* oldElement) override {
        // A delete notice does not look at m_endOnNotice; only value and change notices end
        // subscriptions.
        Log(context, "delete " + key + " old=" + Show(oldElement));
    }
    void OnSetChangesApplied(void* context) override { Log(context, "setapplied"); }
    void DestroyElement(void* context, const std::string& key, CConfigurationBindings* element) override {
        Log(context, "destroy " + key);
        delete element;
    }

    // Ends every subscription of the context from inside its next notice.
    bool m_endOnNotice = false;

private:
    // Puts the listener's name in front and the context behind, as in "L1 value \a x=1 ctx=1". The
    // expected logs in the table use exactly this form.
    void Log(void* context, const std::string& what) {
        m_log.push_back(m_name + " " + what + " ctx=" + std::to_string(reinterpret_cast<uintptr_t>(context)));
    }

    std::string m_name;
    std::vector<std::string>& m_log;
    CPushService& m_push;
};

// Declared ahead because Step names PushTest, while the functions that make steps come after the
// class.
class PushTest;
using Step = std::function<void(PushTest&)>;

class PushTest : public ConfigTest {
public:
    // The first use of a name creates its listener, and later uses return the same one.
    // Subscriptions under one name therefore share one m_endOnNotice, and the pointer given to the
    // service stays valid while the map grows.
    Recorder& Listener(const std::string& name) {
        auto& slot = m_listeners[name];
        if (!slot) slot = std::make_unique<Recorder>(name, m_log, m_push);
        return *slot;
    }

    // A change as the management handler applies it: into the store first,
    // then to the push service with the value it replaced.
    void Apply(const std::string& key, const std::string& name, std::optional<CConfigurationValue> value, bool first,
               bool last) {
        // The lock covers the read of the old value, the change of the store and the notices, so
        // they form one unit.
        CFrameworkLock lock;
        CConfigurationValue old;
        // The old value has to be read before the store changes, or the service would be told the
        // new value as the old one.
        const bool hasOld = m_store.GetValue(key, name, old);
        if (value) {
            m_store.InsertLoaded(key, name, *value);
        } else {
            m_store.RemoveValue(key, name);
        }
        // For a deletion the old value also stands in for the new one. Deleting host=h passes "h"
        // twice with the deleted flag set; if nothing was stored, both are the empty value and
        // hasOld is false.
        m_push.ApplyChange(key, name, hasOld, old, value ? *value : old, !value, first, last);
    }

    void TearDown() override {
        // Ends the subscriptions while the listeners and the log still exist, because
        // DestroyElement writes to the log and m_log, declared last, is destroyed first. Only
        // contexts 0 to 9 are covered, so tests must keep to these numbers.
        for (uintptr_t context = 0; context < 10; ++context) m_push.UnregisterSet(Ctx(context), false, "");
        ConfigTest::TearDown();
    }

    CConfigurationStore m_store;
    // Built from m_store, so it has to be declared after it.
    CPushService m_push{m_store};
    std::map<std::string, std::unique_ptr<Recorder>> m_listeners;
    std::vector<std::string> m_log;
};

// ----------------------------------------------------------- the steps
Step Value(const char* listener, uintptr_t context, const char* key, const char* name) {
    // The step keeps the bare character pointers and runs later, so the arguments must be string
    // literals or live as long. The listener is looked up when the step runs, since the table is
    // shared and each test has its own fixture.
    return [=](PushTest& t) { t.m_push.Register(key, name, &t.Listener(listener), Ctx(context)); };
}
// Takes no value name: a set subscription covers the elements at its key and directly below it.
Step Set(const char* listener, uintptr_t context, const char* key) {
    return [=](PushTest& t) { t.m_push.RegisterSet(key, &t.Listener(listener), Ctx(context)); };
}
// Goes into the store past the push service, so it causes no notice. Cases use it for the state
// before the first batch.
Step Stored(const char* key, const char* name, CConfigurationValue value) {
    return [=](PushTest& t) {
        CFrameworkLock lock;
        t.m_store.InsertLoaded(key, name, value);
    };
}
Step Change(const char* key, const char* name, CConfigurationValue value, bool first, bool last) {
    // Listeners may be called, and may even end their subscriptions, before Apply returns.
    return [=](PushTest& t) { t.Apply(key, name, value, first, last); };
}
Step Deleted(const char* key, const char* name, bool first, bool last) {
    // An empty optional is how Apply is told to remove the value.
    return [=](PushTest& t) { t.Apply(key, name, std::nullopt, first, last); };
}
// An empty name ends a set subscription as well as a value subscription made for a whole key; the
// cases use it for both.
Step Unsubscribe(const char* key, const char* name, uintptr_t context) {
    return [=](PushTest& t) { t.m_push.Unregister(key, name, Ctx(context)); };
}
Step EndsItsSubscriptionsOnNotice(const char* listener) {
    // The flag stays set for the rest of the case and works on later notices of this listener,
    // whatever key they are for.
    return [=](PushTest& t) { t.Listener(listener).m_endOnNotice = true; };
}
Step ClearLog() {
    return [](PushTest& t) { t.m_log.clear(); };
}

// The last two arguments of a change mark the batch: kFirst, kNot opens one, kNot, kNot continues
// it, kNot, kLast closes it, and kFirst, kLast is a batch of one change.
constexpr bool kFirst = true, kLast = true, kNot = false;

// The name becomes part of the test's name, so it may hold only letters and digits and must be
// unique in the table. The log lists the lines in the order they must arrive.
struct Case {
    const char* name;
    std::vector<Step> steps;
    std::vector<std::string> log;
};

// Value listeners are told at once with each change, sets only when the batch closes. In
// ContextsCloseInAscendingOrder the values for contexts 5 and 4 come first, as their changes
// arrive. At the last change the set notices follow for contexts 2 and 3, then their setapplied
// lines, then applied for 4 and 5.
const std::vector<Case>& Cases() {
    // A set compares the element before the batch with the element after it. Port 80 to 81, host h
    // to i, port 81 to 82 in one batch give a single notice, from {host=h port=80} to {host=i
    // port=82}. Storing port 80 where the default was already 80 changes nothing, so only
    // setapplied is heard.
    static const std::vector<Case> cases = {
        {"AValueSubscriptionHearsItsValueOnly",
         {Value("L1", 1, "\\a\\b\\c", "x"), Change("\\a\\b\\c", "x", Int(1), kFirst, kLast),
          Change("\\a\\b\\c", "y", Int(2), kFirst, kLast), Change("\\a\\b", "x", Int(3), kFirst, kLast)},
         {"L1 value \\a\\b\\c x=1 ctx=1", "L1 applied ctx=1"}},

        {"TheKeyWalkGoesFromTheValueUpToTheRoot",
         {Stored("\\a\\b\\c", "host", Str("h")), Value("L1", 1, "\\a\\b\\c", "port"), Value("L2", 1, "\\a\\b\\c", ""),
          Value("L3", 1, "\\a\\b", ""), Value("L4", 1, "\\a", ""), Value("L5", 1, "\\", ""), Set("S1", 2, "\\a\\b"),
          Set("S2", 3, "\\a"), Change("\\a\\b\\c", "port", Int(5), kFirst, kLast)},
         {"L1 value \\a\\b\\c port=5 ctx=1", "L2 value \\a\\b\\c port=5 ctx=1", "L3 value \\a\\b\\c port=5 ctx=1",
          "L4 value \\a\\b\\c port=5 ctx=1", "L5 value \\a\\b\\c port=5 ctx=1",
          "S1 change \\a\\b\\c old={host=h port=80} new={host=h port=5} ctx=2", "S1 setapplied ctx=2",
          "L1 applied ctx=1", "L2 applied ctx=1", "L3 applied ctx=1", "L4 applied ctx=1", "L5 applied ctx=1"}},

        {"AValueListenerHearsAppliedOncePerBatch",
         {Value("L1", 0, "\\a", "x"), Value("L1", 0, "\\b", "y"), Change("\\a", "x", Int(1), kFirst, kNot),
          Change("\\b", "y", Int(2), kNot, kLast)},
         {"L1 value \\a x=1 ctx=0", "L1 value \\b y=2 ctx=0", "L1 applied ctx=0"}},

        {"ASecondRegistrationUnderTheSameContextIsIgnored",
         {Value("L1", 1, "\\k", "v"), Value("L2", 1, "\\k", "v"), Value("L3", 2, "\\k", "v"),
          Change("\\k", "v", Str("t"), kFirst, kLast)},
         {"L1 value \\k v=t ctx=1", "L3 value \\k v=t ctx=2", "L1 applied ctx=1", "L3 applied ctx=2"}},

        {"OneNoticePerElementAndBatch",
         {Set("S1", 1, "\\s"), Change("\\s\\e", "host", Str("h"), kFirst, kNot),
          Change("\\s\\e", "port", Int(81), kNot, kLast)},
         {"S1 change \\s\\e old=null new={host=h port=81} ctx=1", "S1 setapplied ctx=1"}},

        {"TheOldImageIsTheElementBeforeTheBatch",
         {Stored("\\s\\e", "host", Str("h")), Stored("\\s\\e", "port", Int(80)), Set("S1", 1, "\\s"),
          Change("\\s\\e", "port", Int(81), kFirst, kNot), Change("\\s\\e", "host", Str("i"), kNot, kNot),
          Change("\\s\\e", "port", Int(82), kNot, kLast)},
         {"S1 change \\s\\e old={host=h port=80} new={host=i port=82} ctx=1", "S1 setapplied ctx=1"}},

        {"ImagesStartAfreshInTheNextBatch",
         {Stored("\\s\\e", "host", Str("h")), Set("S1", 1, "\\s"), Change("\\s\\e", "port", Int(81), kFirst, kLast),
          Change("\\s\\e", "port", Int(82), kFirst, kLast)},
         {"S1 change \\s\\e old={host=h port=80} new={host=h port=81} ctx=1", "S1 setapplied ctx=1",
          "S1 change \\s\\e old={host=h port=81} new={host=h port=82} ctx=1", "S1 setapplied ctx=1"}},

        {"NoNoticeWhenTheElementDidNotChange",
         {Stored("\\s\\e", "host", Str("h")), Set("S1", 1, "\\s"), Change("\\s\\e", "port", Int(80), kFirst, kLast)},
         {"S1 setapplied ctx=1"}},

        {"AnElementThatBecomesIncompleteIsDeleted",
         {Stored("\\s\\e", "host", Str("h")), Set("S1", 1, "\\s"), Deleted("\\s\\e", "host", kFirst, kLast)},
         {"S1 delete \\s\\e old={host=h port=80} ctx=1", "S1 setapplied ctx=1"}},

        {"AnIncompleteElementStaysQuiet",
         {Stored("\\s\\e", "port", Int(81)), Set("S1", 1, "\\s"), Deleted("\\s\\e", "port", kFirst, kLast)},
         {"S1 setapplied ctx=1"}},

        {"ASetSeesItsOwnKeyAndItsDirectSubKeys",
         {Set("S1", 1, "\\s"), Change("\\s", "host", Str("own"), kFirst, kNot),
          Change("\\s\\e", "host", Str("child"), kNot, kNot), Change("\\s\\e\\deep", "host", Str("deep"), kNot, kLast)},
         {"S1 change \\s old=null new={host=own port=80} ctx=1",
          "S1 change \\s\\e old=null new={host=child port=80} ctx=1", "S1 setapplied ctx=1"}},

        {"TwoSetsUnderOneContextBothHearTheirChangesInTheSameBatch",
         {Set("S1", 1, "\\p"), Set("S2", 1, "\\q"), Change("\\p\\e", "host", Str("a"), kFirst, kNot),
          Change("\\q\\e", "host", Str("b"), kNot, kLast)},
         {"S1 change \\p\\e old=null new={host=a port=80} ctx=1",
          "S2 change \\q\\e old=null new={host=b port=80} ctx=1", "S1 setapplied ctx=1", "S2 setapplied ctx=1"}},

        {"ContextsCloseInAscendingOrder",
         {Set("S1", 3, "\\p"), Set("S2", 2, "\\q"), Value("L1", 5, "\\p\\e", "host"), Value("L2", 4, "\\q", ""),
          Change("\\p\\e", "host", Str("a"), kFirst, kNot), Change("\\q\\e", "host", Str("b"), kNot, kLast)},
         {"L1 value \\p\\e host=a ctx=5", "L2 value \\q\\e host=b ctx=4",
          "S2 change \\q\\e old=null new={host=b port=80} ctx=2",
          "S1 change \\p\\e old=null new={host=a port=80} ctx=3", "S2 setapplied ctx=2", "S1 setapplied ctx=3",
          "L2 applied ctx=4", "L1 applied ctx=5"}},

        {"ASubscriptionEndedDuringABatchHearsNothingMore",
         {Set("S1", 1, "\\s"), Value("L1", 2, "\\a", ""), Value("L2", 3, "\\a", ""),
          Change("\\s\\e", "host", Str("h"), kFirst, kNot), Change("\\a", "x", Int(1), kNot, kNot),
          Unsubscribe("\\s", "", 1), Unsubscribe("\\a", "", 2), Change("\\a", "y", Int(2), kNot, kLast)},
         {"L1 value \\a x=1 ctx=2", "L2 value \\a x=1 ctx=3", "S1 destroy \\s\\e ctx=1", "S1 destroy \\s\\e ctx=1",
          "L2 value \\a y=2 ctx=3", "L2 applied ctx=3"}},

        {"ASubscriberMayEndItsSubscriptionsFromANotice",
         {Value("L1", 1, "\\a", ""), Value("L1", 1, "\\b", ""), Value("L2", 2, "\\a", ""),
          EndsItsSubscriptionsOnNotice("L1"), Change("\\a", "x", Int(1), kFirst, kNot),
          Change("\\b", "x", Int(2), kNot, kLast)},
         {"L1 value \\a x=1 ctx=1", "L2 value \\a x=1 ctx=2", "L2 applied ctx=2"}},

        {"ASetListenerMayEndItsSubscriptionFromItsChangeNotice",
         {Set("S1", 1, "\\s"), Set("S1", 1, "\\t"), EndsItsSubscriptionsOnNotice("S1"), ClearLog(),
          Change("\\s\\a", "host", Str("a"), kFirst, kNot), Change("\\s\\b", "host", Str("b"), kNot, kNot),
          Change("\\t\\c", "host", Str("c"), kNot, kLast)},
         {"S1 change \\s\\a old=null new={host=a port=80} ctx=1", "S1 destroy \\s\\a ctx=1", "S1 destroy \\s\\a ctx=1",
          "S1 destroy \\s\\b ctx=1", "S1 destroy \\s\\b ctx=1", "S1 destroy \\t\\c ctx=1", "S1 destroy \\t\\c ctx=1"}},
    };
    // In the last case the notice for \s\a ends context 1, which also holds \t. Two destroy lines
    // follow for each of \s\a, \s\b and \t\c, as two elements were made for each key; \s\b and
    // \t\c get no change notice, and no setapplied comes.
    return cases;
}

class PushCases : public PushTest, public ::testing::WithParamInterface<Case> {
protected:
    void SetUp() override {
        PushTest::SetUp();
        // The table uses full keys that begin with a backslash, so the root serves as base.
        m_store.SetRootBase();
    }
};

TEST_P(PushCases, Notices) {
    // A step may depend on the ones before it: a Stored ahead of a Set is the state the set starts
    // from.
    for (const Step& step : GetParam().steps) step(*this);
    // Compares the whole log, so an extra line or a wrong order fails too. TearDown runs later, so
    // the destroy lines it causes do not count here.
    EXPECT_EQ(m_log, GetParam().log);
}

// The generator returns the case's name, so a failing case shows up by name instead of by index.
INSTANTIATE_TEST_SUITE_P(Table, PushCases, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// ------------------------------------------------------------- the rest

class PushChannel final : public cfg::IManagementChannel {
public:
    bool Start() override { return true; }
    void Stop() override {}
    // The message is recorded even when the answer is false. False tells the service that nobody
    // took it, and the service then keeps the pair pending.
    bool SendUpwards(const cfg::CAnnouncement& message) override {
        up.push_back(message);
        return upConnected;
    }
    bool SendDownwards(const cfg::CAnnouncement& message) override {
        down.push_back(message);
        return true;
    }
    // Keeps the connection beside the message, so that a test can check who was addressed.
    bool SendTo(uintptr_t connection, const cfg::CAnnouncement& message) override {
        to.emplace_back(connection, message);
        return true;
    }
    // Starts as false, so tests begin without anyone above; a test sets it to true to have
    // announcements accepted.
    bool upConnected = false;
    std::vector<cfg::CAnnouncement> up, down;
    std::vector<std::pair<uintptr_t, cfg::CAnnouncement>> to;
};

class PushAnnouncements : public PushTest {
protected:
    void SetUp() override {
        PushTest::SetUp();
        // Relative keys now resolve below \machines\pc1\app\0.
        m_store.SetInstanceBase("pc1", "app", "0");
        // The service finds the channel through this global hook, so it has to be set before a
        // test registers anything.
        cfg::FrameworkHooks().management = &m_channel;
    }
    std::vector<std::string> Pending() {
        std::vector<std::string> pending;
        std::string key, name;
        bool unregister = false;
        // The walk keeps its position in the service: the first call starts it and the next calls
        // go on until one returns false. The result is text such as "\shared\k|v|register".
        for (bool found = m_push.GetFirstPendingAnnouncement(key, name, unregister); found;
             found = m_push.GetNextPendingAnnouncement(key, name, unregister))
            pending.push_back(key + "|" + name + (unregister ? "|unregister" : "|register"));
        return pending;
    }
    PushChannel m_channel;
};

TEST_F(PushAnnouncements, KeysOutsideTheOwnTreesAreAnnouncedOrKeptPending) {
    Recorder& listener = Listener("L");
    m_push.Register("own", "v", &listener, Ctx(1));                    // below the base
    m_push.Register("\\tav.ng.framework\\x", "v", &listener, Ctx(1));  // registered for every process
    m_push.Register("\\Applications\\x", "v", &listener, Ctx(1));
    m_push.Register("\\tooling", "v", &listener, Ctx(1));
    EXPECT_TRUE(m_channel.up.empty());

    // Key and name are announced in lower case, so the second registration, spelled differently,
    // meets the same pair.
    m_push.Register("\\Shared\\K", "V", &listener, Ctx(1));
    m_push.Register("\\shared\\k", "v", &listener, Ctx(2));  // the pair exists: no second announcement
    ASSERT_EQ(m_channel.up.size(), 1u);
    EXPECT_EQ(m_channel.up[0].messageType, cfg::CAnnouncement::kRegisterForConfiguration);
    EXPECT_EQ(m_channel.up[0].elements, (std::vector<cfg::CRegisterEntry>{{"\\shared\\k", "v", false}}));
    EXPECT_EQ(Pending(), (std::vector<std::string>{"\\shared\\k|v|register"})) << "nobody was up to hear it";

    // The pair is held by contexts 1 and 2. Only when the second of them lets go does an
    // unregister message go up.
    m_push.Unregister("\\shared\\k", "v", Ctx(1));
    EXPECT_EQ(m_channel.up.size(), 1u) << "another context still holds the pair";
    m_push.Unregister("\\shared\\k", "v", Ctx(2));
    ASSERT_EQ(m_channel.up.size(), 2u);
    EXPECT_TRUE(m_channel.up[1].elements[0].unregister);
    // The channel still answers false here, yet nothing is left pending: the waiting register is
    // dropped together with the unregister.
    EXPECT_TRUE(Pending().empty()) << "a register and an unregister cancel each other";

    // From here on the channel accepts messages, so \other is announced without becoming pending.
    m_channel.upConnected = true;
    m_push.Register("\\other", "", &listener, Ctx(3));
    EXPECT_TRUE(Pending().empty());

    // Sends the announced pairs to one connection only. \other is the single one left; the four
    // keys registered first are held back here as well.
    m_push.SendRegistrations(77);
    ASSERT_EQ(m_channel.to.size(), 1u);
    EXPECT_EQ(m_channel.to[0].first, 77u);
    EXPECT_EQ(m_channel.to[0].second.elements, (std::vector<cfg::CRegisterEntry>{{"\\other", "", false}}));

    std::vector<std::string> pairs;
    cfg::CKeyPair pair;
    for (bool found = m_push.GetFirstRegistration(pair); found; found = m_push.GetNextRegistration(pair))
        pairs.push_back(pair.first + "|" + pair.second);
    // Unlike the announcements, this walk includes the four keys that were not sent, and \other
    // makes five. \shared\k is gone since its last context left.
    EXPECT_EQ(pairs.size(), 5u);
    EXPECT_EQ(pairs.front(), "\\applications\\x|v");
}

TEST_F(PushAnnouncements, TheRegistryKindIgnoresComponentsButNotTheBase) {
    // With this kind a plain Register adds nothing, while RegisterInBase still does; the pair
    // found below belongs to context 2.
    cfg::FrameworkTestOverrides().storeKind = cfg::cskRegistry;
    Recorder& listener = Listener("L");
    m_push.Register("k", "v", &listener, Ctx(1));
    m_push.RegisterInBase("k", "v", &listener, Ctx(2));
    cfg::CKeyPair pair;
    ASSERT_TRUE(m_push.GetFirstRegistration(pair));
    EXPECT_EQ(pair, cfg::CKeyPair("\\machines\\pc1\\app\\0\\k", "v"));
    EXPECT_FALSE(m_push.GetNextRegistration(pair));
    // Context 1 has not been unregistered, so an empty walk after this call shows that its
    // Register left no pair behind.
    m_push.UnregisterSetInBase(Ctx(2), false, "");
    EXPECT_FALSE(m_push.GetFirstRegistration(pair));
}

TEST_F(PushAnnouncements, UnregisterSetWithPurgeHandsThePairsToTheCache) {
    Recorder& listener = Listener("L");
    m_push.Register("\\a", "x", &listener, Ctx(1));
    m_push.Register("\\b", "y", &listener, Ctx(1));
    // Context 9 holds no pairs, so the tag "nothing" must stay without values, as checked further
    // down.
    m_push.UnregisterSet(Ctx(9), true, "nothing");  // registered nothing
    // Ends the subscriptions but keeps their two pairs under the tag "t", where later changes are
    // still collected.
    m_push.UnregisterSet(Ctx(1), true, "t");
    // Comes after the subscription has ended: the listener hears nothing, but the tagged pair \b,
    // y takes the value 2.
    Apply("\\b", "y", Int(2), kFirst, kLast);
    std::string key, name;
    CConfigurationValue value;
    // Starts as true so that the later check for false proves that the walk sets it.
    bool deleted = true;
    ASSERT_TRUE(m_push.GetFirstTaggedValue("t", key, name, value, deleted));
    EXPECT_EQ(key + "|" + name, "\\a|x");
    // \a, x was not changed after the purge, so the pair is listed with an empty value.
    EXPECT_EQ(value.GetType(), CConfigurationValue::vtNone);
    ASSERT_TRUE(m_push.GetNextTaggedValue(key, name, value, deleted));
    EXPECT_EQ(key + "|" + name + "|" + Show(value), "\\b|y|2");
    EXPECT_FALSE(deleted);
    EXPECT_FALSE(m_push.GetNextTaggedValue(key, name, value, deleted));
    EXPECT_FALSE(m_push.GetFirstTaggedValue("nothing", key, name, value, deleted));
    m_push.RemoveTaggedValues("t");
    EXPECT_FALSE(m_push.GetFirstTaggedValue("t", key, name, value, deleted));
    // Neither the purge nor the later change may reach the listener.
    EXPECT_TRUE(m_log.empty());
}

// Turns a notice into text of the form "1 key name=4", with the context in front.
class StatusRecorder final : public cfg::IPushServiceStatus {
public:
    void OnStatusChanged(void* context, std::string key, std::string valueName, CConfigurationValue value,
                         bool deleted) override {
        heard.push_back(std::to_string(reinterpret_cast<uintptr_t>(context)) + " " + key + " " + valueName + "=" +
                        Show(value) + (deleted ? " deleted" : ""));
    }
    std::vector<std::string> heard;
};

TEST_F(PushAnnouncements, StatusSubscriptions) {
    StatusRecorder status;
    m_push.RegisterStatus("Status\\Line\\", "Calls", &status, Ctx(1));
    // The same pair in other letter case under a second context: it hears the status too, but
    // causes no second message downwards.
    m_push.RegisterStatus("status\\line\\", "calls", &status, Ctx(2));
    m_push.RegisterStatus("status", "", &status, Ctx(3));
    // One message for the pair shared by contexts 1 and 2, and one for "status". The first is sent
    // in lower case and without the trailing backslash.
    ASSERT_EQ(m_channel.down.size(), 2u);
    EXPECT_EQ(m_channel.down[0].messageType, cfg::CAnnouncement::kRegisterForStatus);
    EXPECT_EQ(m_channel.down[0].elements, (std::vector<cfg::CRegisterEntry>{{"status\\line", "calls", false}}));

    // The subscription to "status" with an empty name also hears keys below it, so context 3 is
    // told too. The key in the notice is the full one below the base and keeps the trailing
    // backslash that the announcement dropped.
    m_push.DeliverStatus("Status\\Line\\", "Calls", Int(4), true, true);
    EXPECT_EQ(status.heard, (std::vector<std::string>{"1 \\machines\\pc1\\app\\0\\status\\line\\ calls=4",
                                                      "2 \\machines\\pc1\\app\\0\\status\\line\\ calls=4",
                                                      "3 \\machines\\pc1\\app\\0\\status\\line\\ calls=4"}));
    status.heard.clear();
    m_push.DeliverStatus("status\\x", "n", Int(5), true, true);
    EXPECT_EQ(status.heard, (std::vector<std::string>{"3 \\machines\\pc1\\app\\0\\status\\x n=5"}));

    // The third argument works as a plain text prefix: "status\l" picks "status\line" but not
    // "status", so one pair is sent.
    m_push.SendStatusRegistrations(5, cfg::cskRegistry, "status\\l", "");
    ASSERT_EQ(m_channel.to.size(), 1u);
    EXPECT_EQ(m_channel.to[0].second.elements.size(), 1u);
    // An empty prefix picks both pairs for this kind.
    m_push.SendStatusRegistrations(5, cfg::cskMemory, "", "");
    EXPECT_EQ(m_channel.to.back().second.elements.size(), 2u);
    m_push.SendStatusRegistrations(5, cfg::cskMemoryInstance, "", "");
    EXPECT_EQ(m_channel.to.size(), 2u) << "no pairs for this kind: nothing sent";

    // Context 2 still holds the pair, so nothing is sent until it leaves as well.
    m_push.UnregisterStatus("status\\line\\", "calls", Ctx(1));
    EXPECT_EQ(m_channel.down.size(), 2u);
    m_push.UnregisterStatus("status\\line\\", "calls", Ctx(2));
    ASSERT_EQ(m_channel.down.size(), 3u);
    EXPECT_EQ(m_channel.down[2].messageType, cfg::CAnnouncement::kUnregisterForStatus);
    // The recorder is a local variable, so its last subscription ends before the test returns.
    m_push.UnregisterStatus("status", "", Ctx(3));
}

TEST_F(PushTest, AChangeWithoutSubscriptionsOnlyReachesTheCache) {
    // Apply uses the full key \k, and the root is the base here as in the table cases.
    m_store.SetRootBase();
    // A complete batch of one change has to go through without any subscription and leave the log
    // empty.
    Apply("\\k", "v", Int(1), kFirst, kLast);
    EXPECT_TRUE(m_log.empty());
}

}  // namespace
}  // namespace config_test
