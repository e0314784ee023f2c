// The management message handler on a recording sender: registrations and
// their answers, the older key layout, masked secrets, the initial
// configuration (only from above, applied only when stored), changes
// flushed to every subscriber but their sender, port publishing.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "framework/configuration/ConfigurationStore.h"
#include "framework/configuration/Framework.h"
#include "framework/configuration/FrameworkTestOverrides.h"
#include "framework/configuration/NetworkStorage.h"
#include "framework/configuration/PushService.h"
#include "framework/core/sync/Synchronization.h"
#include "framework/management/ManagementMsgHandler.h"

namespace {

namespace cfg = Tav::Ng::Configuration;
using cfg::CConfigurationValue;
using cfg::CManagementMsgHandler;
using M = cfg::CManagementServiceMessage;
using Tav::Ng::Synchronization::CFrameworkLock;

CConfigurationValue Int(int32_t v) {
    CConfigurationValue value;
    value.SetInteger(v);
    return value;
}
// Only marks the value as encrypted and leaves the text as it is, so a caller passing true
// supplies the cipher text itself, as "c1pher" in the secrets test.
CConfigurationValue Str(const std::string& text, bool encrypted = false) {
    CConfigurationValue value(text);
    value.SetEncrypted(encrypted);
    return value;
}

// The frames the handler sent, per connection, as (key, value name, data) rows.
struct Sent {
    uint32_t connection;
    int32_t type;
    int32_t version;
    // Integer rows come first and string rows after them, whatever order the message was filled
    // in. Tests that index into this list depend on that.
    std::vector<std::pair<std::string, std::string>> items;  // key, data ("#n" for integers, "-" deleted)
    std::vector<std::string> registered;
};

// Stands in for the network side of the handler. Frames are decoded with the message class and
// kept as readable rows, so the handler tests compare contents, while the byte layout is pinned in
// the message tests. The handler is told that each send succeeded, so no test here goes through a
// failed send.
class RecordingSender final : public cfg::IManagementSender {
public:
    bool SendFrame(uint32_t connection, const uint8_t* data, uint32_t length) override {
        M message;
        // EXPECT rather than ASSERT: this method returns a bool, and an ASSERT can only be used
        // where the function returns void. After a failed decode the frame is still recorded, with
        // whatever was read.
        EXPECT_TRUE(message.Decode(data, length));
        Sent sent{connection, message.m_messageType.m_messageType.GetRaw(), message.GetVersion(), {}, {}};
        for (int32_t i = 0; i < message.m_intDataElement.GetCount(); ++i) {
            const auto& e = message.m_intDataElement[i];
            // Key and value name share one string, split by a bar. An insert of 5 into value
            // "port" of key "\\a" becomes {"\\a|port", "#5"}; the "#" keeps it apart from the text
            // "5". For a delete the data is dropped, since only the operation counts.
            sent.items.emplace_back(e.m_key.Get() + "|" + e.m_valueName.Get(),
                                    e.m_operation == M::eO_DELETE ? "-" : "#" + std::to_string(e.m_data.Get()));
        }
        for (int32_t i = 0; i < message.m_stringDataElement.GetCount(); ++i) {
            const auto& e = message.m_stringDataElement[i];
            sent.items.emplace_back(e.m_key.Get() + "|" + e.m_valueName.Get(),
                                    e.m_operation == M::eO_DELETE ? "-" : e.m_data.Get());
        }
        for (int32_t i = 0; i < message.m_registerElement.GetCount(); ++i)
            sent.registered.push_back(message.m_registerElement[i].m_key.Get());
        frames.push_back(sent);
        return true;
    }
    // Hands out copies in the order they were sent, so index 0 is normally the registration answer
    // and index 1 the first change. A result taken earlier does not grow when more frames are
    // sent; tests call this again after each step.
    std::vector<Sent> To(uint32_t connection) const {
        std::vector<Sent> out;
        for (const Sent& s : frames)
            if (s.connection == connection) out.push_back(s);
        return out;
    }
    std::vector<Sent> frames;
};

// A physical store that keeps every write for the test to complete.
class HeldStore final : public cfg::CPhysicalStore {
public:
    // One write or delete whose outcome is still open. The request is owned here until CompleteAll
    // moves it back to the store, together with the unchanged last flag.
    struct Held {
        cfg::StoreRequestPtr request;
        bool last;
    };
    int LoadConfiguration(cfg::CConfigurationStore*, cfg::StoreRequestPtr) override { return 0; }
    int WriteValue(const std::string&, const std::string&, const CConfigurationValue&, cfg::CConfigurationStore*,
                   cfg::StoreRequestPtr request, bool last) override {
        held.push_back({std::move(request), last});
        // Tells the caller that the outcome comes later through OnResult. Until then the new value
        // must not be visible, which the tests check with Has.
        return cfg::kStorePending;
    }
    int DeleteValue(const std::string&, const std::string&, cfg::CConfigurationStore*, cfg::StoreRequestPtr request,
                    bool last) override {
        // Deletes go into the same list as writes, so CompleteAll reports them in the order they
        // were requested.
        held.push_back({std::move(request), last});
        return cfg::kStorePending;
    }
    int Commit(cfg::CConfigurationStore*, cfg::StoreRequestPtr) override { return 0; }
    int Rollback(cfg::CConfigurationStore*, cfg::StoreRequestPtr) override { return 0; }
    // Completes every held write as the store's worker would.
    void CompleteAll(cfg::CConfigurationStore& store, bool success) {
        std::vector<Held> writes;
        // The list is emptied before any result is reported, because OnResult can make the handler
        // start its next batch, which calls WriteValue and appends to held. Looping over held
        // itself would then use invalid iterators after a reallocation. It also means that one
        // call finishes one round: writes started by it wait for the next call.
        writes.swap(held);
        for (Held& write : writes) store.OnResult(std::move(write.request), success, "", write.last);
    }
    std::vector<Held> held;
};

// Values written into the management service.
class LinkChannel final : public cfg::IManagementChannel {
public:
    bool Start() override { return true; }
    void Stop() override {}
    // No announcement goes through this channel in either direction; the tests are only interested
    // in the values queued below.
    bool SendUpwards(const cfg::CAnnouncement&) override { return false; }
    bool SendDownwards(const cfg::CAnnouncement&) override { return false; }
    bool SendTo(uintptr_t, const cfg::CAnnouncement&) override { return true; }
    // The result callback and its context are ignored, so nobody is ever told that the value
    // arrived. Publications are kept as text, which is how a port list such as "20002;20003" can
    // be compared directly.
    void QueueValueOnManagementService(const std::string& key, const std::string& valueName,
                                       const CConfigurationValue& value, cfg::IManagementValueResult*, void*) override {
        written.emplace_back(key + "|" + valueName, value.GetText());
    }
    // Repeated writes of one value are all kept, oldest first. A test that wants the final state
    // has to reduce them itself, as the port test does with a map.
    std::vector<std::pair<std::string, std::string>> written;
};

// Keeps each outcome in order, so a test can tell one failure from two and notice a report that
// should not have come.
class ResultHook final : public cfg::IInitialConfigurationResult {
public:
    void OnInitialConfigurationResult(bool ok) override { results.push_back(ok); }
    std::vector<bool> results;
};

// Fixture around one real store, push service, network storage and handler, with only the outer
// edges replaced. Set-up is in Make and not in SetUp because the store kind differs per test. Each
// test has to call Make first: TearDown puts back the globals that Make saved, and without Make it
// would write default ones over them.
class HandlerTest : public ::testing::Test {
protected:
    void Make(cfg::EConfigurationStoreKind kind, cfg::CPhysicalStore* physical = nullptr) {
        // Hooks and overrides are global to the process, so the current ones are saved before
        // being replaced by fresh ones. Otherwise a setting from this test would leak into the
        // next.
        m_saved = cfg::FrameworkHooks();
        m_savedOverrides = cfg::FrameworkTestOverrides();
        cfg::FrameworkHooks() = cfg::CFrameworkHooks();
        cfg::FrameworkTestOverrides() = cfg::CFrameworkTestOverrides();
        cfg::FrameworkTestOverrides().storeKind = kind;
        cfg::FrameworkTestOverrides().computerName = "PC1";
        cfg::FrameworkTestOverrides().applicationName = "App";
        cfg::FrameworkTestOverrides().instanceText = "1";
        cfg::FrameworkHooks().management = &m_channel;
        // The function captures this fixture, so it must not stay installed after the test;
        // TearDown takes it out by restoring the saved overrides. Only the status number is kept.
        cfg::FrameworkTestOverrides().postStatus = [this](uint32_t number, uint32_t, const std::string&) {
            m_statuses.push_back(number);
        };
        // The base says which part of the key tree the store holds: the machine for cskRegistry,
        // one instance for cskMemoryInstance, everything for the other kinds. The names are given
        // in lower case here, although the overrides say "PC1" and "App".
        if (kind == cfg::cskRegistry) {
            m_store.SetMachineBase("pc1");
        } else if (kind == cfg::cskMemoryInstance) {
            m_store.SetInstanceBase("pc1", "app", "1");
        } else {
            m_store.SetRootBase();
        }
        // A null physical store is the normal case in these tests: changes then show in the store
        // as soon as Receive returns. With a HeldStore they wait for CompleteAll.
        m_store.SetPhysicalStore(physical);
        m_push = std::make_unique<cfg::CPushService>(m_store);
        m_storage = std::make_unique<cfg::CNetworkStorage>(m_store);
        CFrameworkLock lock;
        // Created last, since it works on the store, the push service and the storage built above,
        // and under the framework lock, as are the other handler calls that change its state.
        m_handler = std::make_unique<CManagementMsgHandler>(m_sender, m_store, *m_push, *m_storage);
        m_handler->SetResultHook(&m_results);
    }
    // Takes things down in the reverse order of Make: the handler uses the storage and the push
    // service, and both of those use the store. The globals are restored last, while the lock is
    // still held, so the handler still finds its hooks while it is being destroyed.
    void TearDown() override {
        CFrameworkLock lock;
        m_handler.reset();
        m_storage.reset();
        m_push.reset();
        cfg::FrameworkHooks() = m_saved;
        cfg::FrameworkTestOverrides() = m_savedOverrides;
    }
    // Plays the arrival of a frame: the message is encoded and the bytes after the header are
    // given to the handler. Takes the lock itself, as Accept and Has do, while tests that call the
    // handler or the store directly open a scope with their own lock.
    void Receive(uint32_t connection, M& message) {
        CFrameworkLock lock;
        // A failure here leaves only this helper, not the test, which then goes on with nothing
        // delivered.
        ASSERT_TRUE(message.Encode());
        // The encode buffer belongs to the class and not to the message, so any message the
        // handler encodes while answering would overwrite the frame it is still reading. Hence the
        // copy. GetEncodedSize does not count the header, so the header size is added at both ends
        // of the range.
        const std::vector<uint8_t> bytes(M::GetEncodeBuffer() + message.GetHeaderSize(),
                                         M::GetEncodeBuffer() + message.GetHeaderSize() + message.GetEncodedSize());
        m_handler->OnMessage(bytes.data(), static_cast<uint32_t>(bytes.size()), connection);
    }
    // A registration for each key (empty value names), from a peer of `version`.
    void Register(uint32_t connection, const std::vector<std::string>& keys, int32_t version = 2) {
        M message;
        message.SetType(M::eMT_REGISTER_FOR_CONFIGURATION);
        for (const std::string& key : keys) message.AddRegister(key, "", false);
        // Version 0 means that no version is set at all, and the receiver then reads 0. That is
        // how the handler recognises a peer using the older key layout.
        if (version != 0) message.SetVersion(version);
        Receive(connection, message);
    }
    // The role decides what the peer may do and see. In these tests role 1 gets masked secrets and
    // no later changes, role 2 gets both in full, and role 0 may not deliver an initial
    // configuration.
    void Accept(uint32_t connection, int32_t role) {
        CFrameworkLock lock;
        m_handler->OnAccepted(connection, "peer" + std::to_string(connection), "peer" + std::to_string(connection),
                              role);
    }
    bool Has(const std::string& key, const std::string& name, CConfigurationValue* out = nullptr) {
        CFrameworkLock lock;
        CConfigurationValue value;
        const bool found = m_store.GetValue(key, name, value);
        // Written whether or not the value was found, so the return value has to be checked before
        // the output is used.
        if (out) *out = value;
        return found;
    }

    cfg::CFrameworkHooks m_saved;

    cfg::CFrameworkTestOverrides m_savedOverrides;
    cfg::CConfigurationStore m_store;
    std::unique_ptr<cfg::CPushService> m_push;
    std::unique_ptr<cfg::CNetworkStorage> m_storage;
    RecordingSender m_sender;
    LinkChannel m_channel;
    ResultHook m_results;
    std::vector<uint32_t> m_statuses;
    // Declared last, so it is destroyed before the members it works on, even if TearDown has not
    // released it.
    std::unique_ptr<CManagementMsgHandler> m_handler;
};

TEST(OlderKeyLayout, TranslatesBothWays) {
    const struct {
        const char* older;
        const char* current;
    } incoming[] = {
        {"app\\1\\x", "\\machines\\PC1\\app\\1\\application\\x"},
        {"app\\connections\\tcp", "\\machines\\PC1\\app\\system\\connections\\tcp"},
        {"app\\1", "\\machines\\PC1\\app\\1\\application"},
        {"app\\1\\storage\\log", "\\machines\\PC1\\app\\1\\system\\storage\\log"},
        {"app\\rdc", "\\machines\\PC1\\app\\system\\rdc"},
    };
    // The segment after the application name decides. A number is an instance, so "app\\1\\x" goes
    // below "application"; "connections" is not, so "app\\connections\\tcp" goes below "system".
    // Under an instance, "storage" also leads to "system". The machine name is inserted as given,
    // here in upper case.
    for (const auto& c : incoming) EXPECT_EQ(cfg::KeyFromOlderLayout(c.older, "PC1"), c.current) << c.older;
    const struct {
        const char* current;
        const char* older;
    } outgoing[] = {
        {"\\machines\\pc1\\app\\1\\application\\x", "app\\1\\x"},
        {"\\applications\\a", "\\applications\\a"},
        {"\\machines\\pc1\\app\\1\\application\\storage\\y", "app\\1\\application\\storage\\y"},
        {"\\machines\\pc1\\app\\system\\connections\\tcp", "app\\connections\\tcp"},
        {"\\machines\\other\\app", "\\machines\\other\\app"},
    };
    // Going out, "application" is normally dropped, but kept before "storage": the short form
    // "app\\1\\storage\\y" would be read back as "system\\storage\\y", a different key. Keys of
    // another machine, or outside the machines tree, have no older form and pass through
    // unchanged.
    for (const auto& c : outgoing) EXPECT_EQ(cfg::KeyToOlderLayout(c.current, "pc1"), c.older) << c.current;
}

TEST_F(HandlerTest, OlderPeerRegistersInItsLayoutAndIsAnsweredInIt) {
    Make(cfg::cskMemory);
    {
        CFrameworkLock lock;
        // Puts the value straight into the store in the current layout, without a message, so
        // nothing is flushed and the answer to the registration is the first frame sent.
        m_store.InsertLoaded("\\machines\\pc1\\app\\1\\application\\x", "port", Int(20001));
    }
    Accept(7, 0);
    Register(7, {"app\\1\\x"}, 0);
    const auto sent = m_sender.To(7);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].type, M::eMT_CONFIGURATION);
    // The answer carries version 2 even though the peer sent none; only the keys are adapted to
    // the older layout.
    EXPECT_EQ(sent[0].version, 2);
    ASSERT_EQ(sent[0].items.size(), 1u);
    EXPECT_EQ(sent[0].items[0].first, "app\\1\\x|port");
    EXPECT_EQ(sent[0].items[0].second, "#20001");
    // Compares the whole list, so the status must be posted exactly once for this peer, and no
    // other status with it.
    EXPECT_EQ(m_statuses, std::vector<uint32_t>{CManagementMsgHandler::kOlderLayoutStatus});
}

TEST_F(HandlerTest, SecretsAreMaskedForRoleOneAndItGetsNoLaterChanges) {
    Make(cfg::cskMemory);
    {
        CFrameworkLock lock;
        m_store.InsertLoaded("\\svc", "password", Str("c1pher", true));
        m_store.InsertLoaded("\\svc", "name", Str("plain"));
    }
    Accept(1, 1);  // a tool on the role-1 port
    Accept(2, 2);  // a managed process
    Register(1, {"\\svc"});
    Register(2, {"\\svc"});
    const auto tool = m_sender.To(1);
    ASSERT_EQ(tool.size(), 1u);
    // "name" comes before "password" although it was inserted second, so the answer does not
    // follow the order of insertion. The check by index on the process's answer relies on this.
    EXPECT_EQ(tool[0].items, (std::vector<std::pair<std::string, std::string>>{{"\\svc|name", "plain"},
                                                                               {"\\svc|password", "******"}}));
    const auto process = m_sender.To(2);
    ASSERT_EQ(process.size(), 1u);
    EXPECT_EQ(process[0].items[1].second, "c1pher");  // still cipher text, flagged encrypted

    // A change from a third peer reaches the process, not the tool.
    Accept(3, 3);
    M change;
    change.SetType(M::eMT_CONFIGURATION);
    change.AddString(M::eO_INSERT, "\\svc", "name", "changed", false, false);
    change.SetVersion(2);
    Receive(3, change);
    // Still just the registration answer: registering does not subscribe a role-1 peer to changes.
    EXPECT_EQ(m_sender.To(1).size(), 1u);
    ASSERT_EQ(m_sender.To(2).size(), 2u);
    EXPECT_EQ(m_sender.To(2)[1].items[0].second, "changed");
    EXPECT_TRUE(m_sender.To(3).empty());  // not echoed to its sender
}

TEST_F(HandlerTest, ChangeIsAppliedAndFlushedToOthersButNotBack) {
    Make(cfg::cskMemory);
    Accept(1, 2);
    Accept(2, 2);
    Register(1, {"\\a"});
    // With the closing backslash the registration still covers values directly in "\\a", which is
    // where the change below lands.
    Register(2, {"\\a\\"});  // the tree of the key, as processes register their base
    M change;
    change.SetType(M::eMT_CONFIGURATION);
    // Sent in mixed case but found, and flushed, as "\\a" and "port": keys and value names are
    // matched without regard to case. This is also why the next line counts as the same pair.
    change.AddInt(M::eO_INSERT, "\\A", "Port", 5);
    change.AddInt(M::eO_INSERT, "\\a", "port", 6);  // the same pair again: the first counts
    change.AddInt(M::eO_DELETE, "\\a", "absent", 0);
    Receive(1, change);
    CConfigurationValue value;
    ASSERT_TRUE(Has("\\a", "port", &value));
    EXPECT_EQ(value.GetInteger(), 5);
    // The store was empty when peer 1 registered, so a registration is answered even when there is
    // nothing to report. Peer 1 subscribed to the key as well, but as the sender of the change it
    // gets no copy.
    EXPECT_EQ(m_sender.To(1).size(), 1u);  // only its registration answer
    ASSERT_EQ(m_sender.To(2).size(), 2u);
    // Three elements went in and one row comes out: the second insert of the pair is dropped, and
    // deleting a value that does not exist is no change.
    EXPECT_EQ(m_sender.To(2)[1].items, (std::vector<std::pair<std::string, std::string>>{{"\\a|port", "#5"}}));

    // The same insert again changes nothing and sends nothing.
    M same;
    same.SetType(M::eMT_CONFIGURATION);
    same.AddInt(M::eO_INSERT, "\\a", "port", 5);
    Receive(1, same);
    EXPECT_EQ(m_sender.To(2).size(), 2u);
}

TEST_F(HandlerTest, InitialConfigurationComesOnlyFromAboveAndReplacesTheTree) {
    Make(cfg::cskMemoryInstance);
    {
        CFrameworkLock lock;
        m_store.InsertLoaded("\\old", "gone", Int(1));
        m_store.InsertLoaded("\\kept", "same", Int(2));
    }
    Accept(5, 0);  // a peer below: may not configure this process
    M initial;
    initial.SetType(M::eMT_CONFIGURATION);
    initial.AddInt(M::eO_INSERT, "\\kept", "same", 2);
    initial.AddString(M::eO_INSERT, "\\new", "text", "hello", false, false);
    // The very same message is used for both peers, so the sender alone makes the difference. From
    // peer 5 it leaves state and store untouched, and the single result checked at the end shows
    // that it was not reported as a failure either.
    Receive(5, initial);
    EXPECT_EQ(m_handler->GetState(), 0);
    EXPECT_TRUE(Has("\\old", "gone"));

    {
        CFrameworkLock lock;
        m_handler->OnConnected(9, "up", "up", CManagementMsgHandler::UpwardRole(cfg::cskMemoryInstance));
    }
    const auto announced = m_sender.To(9);
    // Connecting upwards is enough to make the handler register by itself: for its own instance
    // tree, with the closing backslash, and for three shared keys.
    ASSERT_EQ(announced.size(), 1u);
    EXPECT_EQ(announced[0].type, M::eMT_REGISTER_FOR_CONFIGURATION);
    EXPECT_EQ(announced[0].registered, (std::vector<std::string>{"\\machines\\pc1\\app\\1\\", "\\tav.ng.framework",
                                                                 "\\applications", "\\tooling"}));
    Receive(9, initial);
    EXPECT_EQ(m_handler->GetState(), 1);
    // The initial configuration is the complete truth and not an addition: "\\old" is not in the
    // message, so it is removed, while "\\kept" is listed with its present value and stays.
    EXPECT_FALSE(Has("\\old", "gone"));
    EXPECT_TRUE(Has("\\kept", "same"));
    EXPECT_TRUE(Has("\\new", "text"));
    EXPECT_EQ(m_results.results, std::vector<bool>{true});
}

TEST_F(HandlerTest, KeptBatchesFinishAndTheStateFollowsTheirOutcome) {
    HeldStore held;
    Make(cfg::cskRegistry, &held);
    {
        CFrameworkLock lock;
        m_handler->OnConnected(9, "up", "up", 3);
    }
    M initial;
    initial.SetType(M::eMT_CONFIGURATION);
    initial.AddInt(M::eO_INSERT, "\\machines\\pc1\\app\\1\\x", "v", 1);
    Receive(9, initial);
    ASSERT_EQ(held.held.size(), 1u);
    EXPECT_EQ(m_handler->GetPendingStorageCount(), 1u);
    // The write is with the physical store but not confirmed, so readers must not see the value
    // yet.
    EXPECT_FALSE(Has("\\machines\\pc1\\app\\1\\x", "v"));

    // A change that comes meanwhile waits for the initial configuration.
    M change;
    change.SetType(M::eMT_CONFIGURATION);
    change.AddInt(M::eO_INSERT, "\\machines\\pc1\\app\\1\\x", "v", 2);
    Receive(9, change);

    // The write fails: nothing applied, still waiting for a configuration.
    {
        CFrameworkLock lock;
        // Reporting the failure ends the first batch and starts the waiting frame within the same
        // call. Its write lands in the emptied held list, ready for the second CompleteAll.
        held.CompleteAll(m_store, false);
    }
    EXPECT_EQ(m_handler->GetState(), 0);
    EXPECT_FALSE(Has("\\machines\\pc1\\app\\1\\x", "v"));
    // One result per attempt: this one is for the first frame, and the second failure below adds
    // another.
    EXPECT_EQ(m_results.results, std::vector<bool>{false});
    // The waiting frame was taken as the next initial configuration; it fails too.
    {
        CFrameworkLock lock;
        held.CompleteAll(m_store, false);
    }
    EXPECT_EQ(m_handler->GetState(), 0);
    EXPECT_EQ(m_results.results, (std::vector<bool>{false, false}));
}

TEST_F(HandlerTest, KeptBatchIsAppliedWhenTheStoreFinishesIt) {
    HeldStore held;
    Make(cfg::cskRegistry, &held);
    {
        CFrameworkLock lock;
        m_handler->OnConnected(9, "up", "up", 3);
    }
    M initial;
    initial.SetType(M::eMT_CONFIGURATION);
    initial.AddInt(M::eO_INSERT, "\\machines\\pc1\\app\\1\\x", "v", 1);
    Receive(9, initial);
    M change;
    change.SetType(M::eMT_CONFIGURATION);
    change.AddInt(M::eO_INSERT, "\\machines\\pc1\\app\\1\\x", "v", 2);
    Receive(9, change);
    {
        CFrameworkLock lock;
        // Completes only the write of the initial batch. The change was waiting, and its write is
        // issued during this call, so it needs a round of its own.
        held.CompleteAll(m_store, true);  // the initial batch; the change follows it
    }
    EXPECT_EQ(m_handler->GetState(), 1);
    EXPECT_EQ(m_results.results, std::vector<bool>{true});
    {
        CFrameworkLock lock;
        held.CompleteAll(m_store, true);  // the change
    }
    CConfigurationValue value;
    ASSERT_TRUE(Has("\\machines\\pc1\\app\\1\\x", "v", &value));
    // The change overwrites the 1 of the initial configuration with 2. Had the two batches not
    // been kept in order, the 1 could have been left behind.
    EXPECT_EQ(value.GetInteger(), 2);
    EXPECT_EQ(m_handler->GetPendingStorageCount(), 0u);
}

TEST_F(HandlerTest, ServerPortsArePublishedPerInstance) {
    Make(cfg::cskMemoryInstance);  // a kind that publishes nothing
    // The kind is switched after Make, so the store keeps its instance base and has no physical
    // store, while the handler now acts as a cskRegistry one. The values are thus applied without
    // a CompleteAll.
    cfg::FrameworkTestOverrides().storeKind = cfg::cskRegistry;
    {
        CFrameworkLock lock;
        m_handler->OnConnected(9, "up", "up", 3);
    }
    M initial;
    initial.SetType(M::eMT_CONFIGURATION);
    initial.AddInt(M::eO_INSERT, "\\machines\\pc1\\app\\1\\system\\connections\\tcp\\server\\a", "portnr", 20001);
    initial.AddInt(M::eO_INSERT, "\\machines\\pc1\\app\\2\\system\\connections\\tcp\\server\\a", "portnr", 20002);
    initial.AddInt(M::eO_INSERT, "\\machines\\pc1\\app\\2\\system\\connections\\tcp\\server\\b", "portnr", 20003);
    initial.AddInt(M::eO_INSERT, "\\machines\\other\\app\\3\\system\\connections\\tcp\\server\\a", "portnr", 1);
    Receive(9, initial);
    ASSERT_FALSE(m_channel.written.empty());
    // The last publication of each instance holds its own ports only.
    std::map<std::string, std::string> last;
    // Later entries overwrite earlier ones, so the test does not depend on how often the handler
    // publishes, only on what stands at the end.
    for (const auto& [key, value] : m_channel.written) last[key] = value;
    // Instance 2 has two servers, so its ports are joined with a semicolon. Port 1 belongs to
    // machine "other" and is published nowhere.
    EXPECT_EQ(last, (std::map<std::string, std::string>{{"\\tooling\\machines\\pc1\\app\\1|ports", "20001"},
                                                        {"\\tooling\\machines\\pc1\\app\\2|ports", "20002;20003"}}));
}

TEST_F(HandlerTest, SendingUpAndDownByStoreKind) {
    Make(cfg::cskRegistry);
    M message;
    message.SetType(M::eMT_REGISTER_FOR_CONFIGURATION);
    // Held to the end of the test, because from here on the handler is called directly and not
    // through the helpers.
    CFrameworkLock lock;
    EXPECT_FALSE(m_handler->SendUpwards(message));  // no role-3 connection
    m_handler->OnAccepted(4, "p", "p", 0);
    EXPECT_TRUE(m_handler->SendDownwards(message));
    cfg::FrameworkTestOverrides().storeKind = cfg::cskDatabase2;
    // The call that failed above now succeeds with no connection added that could carry it
    // upwards: the store kind alone changes the result. The kind is therefore looked up at each
    // call and not remembered from Make.
    EXPECT_TRUE(m_handler->SendUpwards(message));
    cfg::FrameworkTestOverrides().storeKind = cfg::cskMemoryInstance;
    EXPECT_TRUE(m_handler->SendDownwards(message));
}

TEST_F(HandlerTest, UndecodableAndUnknownFramesAreDropped) {
    Make(cfg::cskMemory);
    Accept(1, 2);
    const uint8_t garbage[] = {1, 2, 3};
    {
        CFrameworkLock lock;
        // Bypasses Receive, which can only deliver well-formed frames. Three bytes are not even
        // enough for the 12-byte start of one IE record.
        m_handler->OnMessage(garbage, sizeof garbage, 1);
    }
    M unknown;
    // 1 lies between declared types but is not one itself. The frame decodes without error, so it
    // is the handler that has to ignore it.
    unknown.SetType(static_cast<M::EMessageType>(1));
    Receive(1, unknown);
    EXPECT_TRUE(m_sender.frames.empty());
    // A closed peer's queued changes are not sent anywhere.
    Register(1, {"\\a"});
    {
        CFrameworkLock lock;
        m_handler->OnClosed(1, "gone");
    }
    // Closing removes the peer itself and with it any place its registration for "\\a" could still
    // send to.
    EXPECT_FALSE(m_handler->HasConnection(1));
}

}  // namespace
