// The configuration cache and the network storage.
#include <gtest/gtest.h>

#include "ConfigFixture.h"
#include "framework/configuration/ConfigurationCache.h"
#include "framework/configuration/NetworkStorage.h"

namespace config_test {
namespace {

using cfg::CConfigurationCache;
using cfg::CConfigurationStore;
using cfg::CConfigurationValue;
using cfg::CNetworkStorage;

// Walks all pairs of a tag and writes each as key|name|type:value, with "|deleted" behind a
// deleted one: the integer 7 at \k and v gives "\k|v|1:7", an empty value "\k|v|0:". The order of
// the walk is kept, so comparing the list checks that too.
std::vector<std::string> Tagged(CConfigurationCache& cache, const std::string& tag) {
    std::vector<std::string> out;
    std::string key, name;
    CConfigurationValue value;
    bool deleted = false;
    // Only the first call names the tag. The cache itself remembers the walk, and the later calls
    // continue it.
    for (bool found = cache.GetFirstTaggedValue(tag, key, name, value, deleted); found;
         found = cache.GetNextTaggedValue(key, name, value, deleted)) {
        out.push_back(key + "|" + name + "|" + std::to_string(value.GetType()) + ":" +
                      (value.GetType() == 1 ? std::to_string(value.GetInteger()) : value.GetText()) +
                      (deleted ? "|deleted" : ""));
    }
    return out;
}

TEST(ConfigurationCache, TagsWatchPairsUntilRemoved) {
    CConfigurationCache cache;
    EXPECT_TRUE(Tagged(cache, "never").empty());

    cache.AddTaggedValue("t1", "\\k", "v");
    EXPECT_EQ(Tagged(cache, "t1"), (std::vector<std::string>{"\\k|v|0:"})) << "an empty value, not deleted";

    cache.AddTaggedValue("t2", "\\k", "v");
    // Added after \k but listed before it: the walk goes by key, not by the order of adding.
    cache.AddTaggedValue("t2", "\\a", "w");
    cache.UpdateValue("\\k", "v", Int(7), false);
    // No tag watches this pair, so it turns up in neither list.
    cache.UpdateValue("\\unwatched", "v", Int(1), false);
    EXPECT_EQ(Tagged(cache, "t1"), (std::vector<std::string>{"\\k|v|1:7"}));
    EXPECT_EQ(Tagged(cache, "t2"), (std::vector<std::string>{"\\a|w|0:", "\\k|v|1:7"}));

    cache.AddTaggedValue("t1", "\\k", "v");  // an existing entry stays
    EXPECT_EQ(Tagged(cache, "t1"), (std::vector<std::string>{"\\k|v|1:7"}));

    // A deletion keeps the value that came with it, and the entry stays listed with its deleted
    // mark as long as a tag watches it.
    cache.UpdateValue("\\k", "v", Str("gone"), true);
    EXPECT_EQ(Tagged(cache, "t1"), (std::vector<std::string>{"\\k|v|2:gone|deleted"}));

    cache.RemoveTaggedValues("t1");
    EXPECT_TRUE(Tagged(cache, "t1").empty());
    cache.UpdateValue("\\k", "v", Int(8), false);
    EXPECT_EQ(Tagged(cache, "t2"), (std::vector<std::string>{"\\a|w|0:", "\\k|v|1:8"})) << "t2 still watches it";

    // This was the last tag on the pair, so its entry goes as well. The update to 9 finds nothing
    // to change, and t3 starts again with an empty value.
    cache.RemoveTaggedValues("t2");
    cache.UpdateValue("\\k", "v", Int(9), false);
    cache.AddTaggedValue("t3", "\\k", "v");
    EXPECT_EQ(Tagged(cache, "t3"), (std::vector<std::string>{"\\k|v|0:"})) << "nobody watched it in between";

    // Removing the tag being walked ends the walk.
    std::string key, name;
    CConfigurationValue value;
    bool deleted;
    ASSERT_TRUE(cache.GetFirstTaggedValue("t3", key, name, value, deleted));
    cache.RemoveTaggedValues("t3");
    EXPECT_FALSE(cache.GetNextTaggedValue(key, name, value, deleted));
}

// A physical store that keeps every request for the test to complete.
class HeldStore final : public cfg::CPhysicalStore {
public:
    struct Request {
        // The kind of request, with key and name for writes and deletes; the tests compare this
        // text to check the order.
        std::string what;
        cfg::StoreRequestPtr request;
        bool last;
    };
    int LoadConfiguration(CConfigurationStore*, cfg::StoreRequestPtr r) override {
        return Keep("load", std::move(r), true);
    }
    int WriteValue(const std::string& key, const std::string& name, const CConfigurationValue&, CConfigurationStore*,
                   cfg::StoreRequestPtr r, bool last) override {
        return Keep("write " + key + " " + name, std::move(r), last);
    }
    int DeleteValue(const std::string& key, const std::string& name, CConfigurationStore*, cfg::StoreRequestPtr r,
                    bool last) override {
        return Keep("delete " + key + " " + name, std::move(r), last);
    }
    int Commit(CConfigurationStore*, cfg::StoreRequestPtr r) override { return Keep("commit", std::move(r), false); }
    int Rollback(CConfigurationStore*, cfg::StoreRequestPtr r) override {
        return Keep("rollback", std::move(r), false);
    }
    int Reconnect(CConfigurationStore*, cfg::StoreRequestPtr r) override {
        // The answer goes straight back and the request is not kept, so no OnResult follows for
        // it.
        if (reconnectAnswersAtOnce) return reconnectResult;
        return Keep("reconnect", std::move(r), true);
    }

    int Keep(const std::string& what, cfg::StoreRequestPtr request, bool last) {
        // A non-zero refuse is the answer itself. Nothing is held then, which stands for a store
        // that fails at the call and not later.
        if (refuse) return refuse;
        held.push_back({what, std::move(request), last});
        return cfg::kStorePending;
    }
    // Completes the oldest held request.
    std::string Complete(CConfigurationStore& store, bool success) {
        // Taken out of the list before OnResult, because the answer can bring new requests: the
        // last write of a batch leads to a commit, which Keep appends to the same list. A
        // reference into the vector would not survive that. The list must not be empty here.
        Request r = std::move(held.front());
        held.erase(held.begin());
        // The last mark given with the request comes back with its result; the storage needs it to
        // know when a batch is over.
        store.OnResult(std::move(r.request), success, success ? "" : "failed", r.last);
        return r.what;
    }

    std::vector<Request> held;
    int refuse = 0;
    bool reconnectAnswersAtOnce = false;
    int reconnectResult = 0;
};

class Listener final : public cfg::INetworkStorage {
public:
    void OnStorageResult(uint32_t client, bool success) override {
        // One text for each result, such as "42 ok" or "1 failed", so a single comparison checks
        // client, outcome and number of calls.
        heard.push_back(std::to_string(client) + (success ? " ok" : " failed"));
    }
    std::vector<std::string> heard;
};

class NetworkStorageTest : public ConfigTest {
protected:
    void SetUp() override {
        ConfigTest::SetUp();
        m_store.SetPhysicalStore(&m_physical);
        m_storage.SetListener(&m_listener);
    }
    std::vector<CNetworkStorage::CChange> Batch(int n) {
        std::vector<CNetworkStorage::CChange> changes;
        // The second change is a deletion, the others are writes: Batch(3) is write v0, delete v1,
        // write v2, while Batch(1) has a write only.
        for (int i = 0; i < n; ++i) changes.push_back({"\\k", "v" + std::to_string(i), Int(i), i == 1});
        return changes;
    }

    // The order matters: m_storage is built from m_store, and m_store keeps a pointer to
    // m_physical, so each has to be declared after what it refers to and is destroyed before it.
    HeldStore m_physical;
    CConfigurationStore m_store;
    CNetworkStorage m_storage{m_store};
    Listener m_listener;
};

TEST_F(NetworkStorageTest, ABatchIsWrittenInOrderAndCommittedOnce) {
    EXPECT_EQ(m_storage.WriteChanges(Batch(3), 42), cfg::kStorePending);
    ASSERT_EQ(m_physical.held.size(), 3u);
    EXPECT_EQ(m_physical.held[0].what, "write \\k v0");
    EXPECT_EQ(m_physical.held[1].what, "delete \\k v1");
    EXPECT_EQ(m_physical.held[2].what, "write \\k v2");
    EXPECT_FALSE(m_physical.held[0].last);
    EXPECT_FALSE(m_physical.held[1].last);
    EXPECT_TRUE(m_physical.held[2].last);
    // Consecutive sequence numbers, client reference in the low half.
    const auto id = [&](size_t i) { return *reinterpret_cast<uint64_t*>(m_physical.held[i].request->context); };
    EXPECT_EQ(id(0) & 0xFFFFFFFFu, 42u);
    EXPECT_EQ((id(1) >> 32), (id(0) >> 32) + 1);
    EXPECT_EQ((id(2) >> 32), (id(0) >> 32) + 2);

    m_physical.Complete(m_store, true);
    m_physical.Complete(m_store, true);
    // Two of three answers are in, so the client is still being waited for. The third carries the
    // last mark; it removes the client, tells the listener and sends the commit.
    EXPECT_EQ(m_storage.GetClientCount(), 1u);
    m_physical.Complete(m_store, true);
    EXPECT_EQ(m_storage.GetClientCount(), 0u);
    ASSERT_EQ(m_physical.held.size(), 1u);
    EXPECT_EQ(m_physical.held[0].what, "commit");
    EXPECT_EQ(m_listener.heard, (std::vector<std::string>{"42 ok"}));
    m_physical.Complete(m_store, true);  // the commit's answer goes to nobody
    EXPECT_TRUE(m_physical.held.empty());
    EXPECT_FALSE(m_storage.IsUnavailable());
}

TEST_F(NetworkStorageTest, AFailedWriteRefusesBatchesUntilTheStoreIsReconnected) {
    m_storage.WriteChanges(Batch(2), 1);
    // One failure is enough to make the storage unavailable, although the second request of the
    // batch is still held.
    m_physical.Complete(m_store, false);
    EXPECT_TRUE(m_storage.IsUnavailable());
    const size_t held = m_physical.held.size();
    EXPECT_EQ(m_storage.WriteChanges(Batch(1), 2), 1) << "refused while unavailable";
    EXPECT_EQ(m_physical.held.size(), held) << "and nothing written";

    // The last write worked, but the batch as a whole did not: no commit.
    m_physical.Complete(m_store, true);
    EXPECT_TRUE(m_physical.held.empty());
    EXPECT_EQ(m_listener.heard, (std::vector<std::string>{"1 failed"}));

    // The 10 s timer asks for a reconnect; a failed one starts it again.
    ASSERT_EQ(m_timers.Starts(), 1);
    // Fires the timer of the storage after checking that it is set to 10 seconds. The id is looked
    // up on each call, since a restarted timer may have another one; with no timer armed it
    // returns false and the caller's assertion fails.
    const auto fire = [&] {
        const std::optional<uintptr_t> id = m_timers.ArmedId(&m_storage);
        if (!id) return false;
        EXPECT_EQ(m_timers.Armed(&m_storage, *id), std::optional<uint32_t>(10000u));
        return m_timers.Fire(&m_storage, *id);
    };
    ASSERT_TRUE(fire());
    ASSERT_EQ(m_physical.held.size(), 1u);
    EXPECT_EQ(m_physical.held[0].what, "reconnect");
    m_physical.Complete(m_store, false);
    EXPECT_TRUE(m_storage.IsUnavailable());
    ASSERT_TRUE(fire());
    m_physical.Complete(m_store, true);
    EXPECT_FALSE(m_storage.IsUnavailable());
    EXPECT_EQ(m_storage.WriteChanges(Batch(1), 3), cfg::kStorePending);
    // Complete returns what it completed, so these two lines also show that the commit comes only
    // after the write's answer.
    EXPECT_EQ(m_physical.Complete(m_store, true), "write \\k v0");
    EXPECT_EQ(m_physical.Complete(m_store, true), "commit");
}

TEST_F(NetworkStorageTest, AStoreThatKeepsNothingCompletesNothingAndCommitsNothing) {
    m_physical.refuse = 0;
    cfg::CPhysicalStoreNone none;
    m_store.SetPhysicalStore(&none);
    // An answer of 0 means that no result will come. The client must not stay registered then, or
    // it would be waited for without end.
    EXPECT_EQ(m_storage.WriteChanges(Batch(3), 5), 0);
    EXPECT_EQ(m_storage.GetClientCount(), 0u);
    EXPECT_TRUE(m_listener.heard.empty());

    m_store.SetPhysicalStore(&m_physical);
    // Here the first write itself is refused with 1. That answer is passed on, the rest of the
    // batch is dropped and no client is left behind.
    m_physical.refuse = 1;
    EXPECT_EQ(m_storage.WriteChanges(Batch(3), 6), 1) << "a failing write stops the batch";
    EXPECT_EQ(m_storage.GetClientCount(), 0u);
}

TEST_F(NetworkStorageTest, AStoreWithNothingToReconnectIsAvailableAgainAtTheTimer) {
    // The reconnect will return 0 at the call instead of kStorePending, so no later result can
    // clear the unavailable state.
    m_physical.reconnectAnswersAtOnce = true;
    m_storage.WriteChanges(Batch(1), 1);
    m_physical.Complete(m_store, false);
    ASSERT_TRUE(m_storage.IsUnavailable());
    const std::optional<uintptr_t> id = m_timers.ArmedId(&m_storage);
    ASSERT_TRUE(id.has_value());
    // No Complete is needed after this: the immediate 0 alone has to make the storage available
    // again.
    const bool fired = m_timers.Fire(&m_storage, *id);
    ASSERT_TRUE(fired);
    EXPECT_FALSE(m_storage.IsUnavailable());
}

}  // namespace
}  // namespace config_test
