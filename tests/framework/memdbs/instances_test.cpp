// The system's tables, each with its key class and mode, and the uses that
// are particular to their owners. The owners' own entry types live with their
// subsystems; small stand-ins of the same shape take their place here.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "framework/memdbs/MemDbs.h"
#include "framework/memdbs/MemDbsTimerQueue.h"

// Stand-ins with external linkage, so that the instantiations below are kept.
namespace instances {

using Text80 = CMemDbsString<80, 0>;
using Text20 = CMemDbsString<20, 0>;
using Text512 = CMemDbsString<512, 0>;

struct ThreeWords {
    uint32_t a = 0, b = 0, c = 0;
};
struct NamedNumber {
    std::string text;
    int32_t number = 0;
};
struct CachedStatus {
    std::string field;
    std::string text;
};

}  // namespace instances

using namespace instances;

// Every operation of every table shape of the system compiles and links.
template class CMemDbs<CMemDbsUInt, void*>;
template class CMemDbs<CMemDbsCombi<CMemDbsUInt64, CMemDbsPtr>, void*>;
template class CMemDbs<CMemDbsPtr, ThreeWords>;
template class CMemDbs<CMemDbsMW<3>, ThreeWords>;
template class CMemDbs<CMemDbsMW<4>, CMemDbsTimerQueue::CTimerData>;
template class CMemDbs<CMemDbsUInt64, uint32_t>;
template class CMemDbs<CMemDbsMW<2>, uint8_t>;
template class CMemDbs<CMemDbsCombi<Text80, CMemDbsCombi<Text80, CMemDbsInt>>, NamedNumber>;
template class CMemDbs<Text80, void*>;
template class CMemDbs<Text20, uint32_t>;
template class CMemDbs<CMemDbsCombi<Text80, Text20>, uint32_t>;
template class CMemDbs<CMemDbsCombi<Text80, CMemDbsInt>, NamedNumber>;
template class CMemDbs<CMemDbsPtr, uint32_t>;
template class CMemDbs<CMemDbsCombi<CMemDbsPtr, CMemDbsPtr>, ThreeWords>;
template class CMemDbs<CMemDbsCombi<CMemDbsPtr, CMemDbsMW<2>>, uint32_t>;
template class CMemDbs<CMemDbsDWORD, ThreeWords>;
template class CMemDbs<CMemDbsCombi<CMemDbsMW<5>, CMemDbsCombi<Text80, Text512>>, CachedStatus>;
template class CMemDbs<CMemDbsCombi<CMemDbsUInt64, CMemDbsInt64>, ThreeWords>;
template class CMemDbs<CMemDbsCombi<CMemDbsUInt64, CMemDbsUInt64>, ThreeWords>;
template class CMemDbs<CMemDbsCombi<CMemDbsUInt64, CMemDbsInt>, NamedNumber>;
template class CMemDbs<CMemDbsInt, NamedNumber>;
template class CMemDbs<CMemDbsInt, int32_t>;
template class CMemDbs<CMemDbsSZ<255>, int32_t>;
template class CMemDbs<CMemDbsString<110, 0>, std::string>;
template class CMemDbs<CMemDbsCombi<CMemDbsPtr, CMemDbsUInt>, std::string>;
template class CMemDbs<CMemDbsCombi<CMemDbsString<40, 0>, CMemDbsUInt>, uint32_t>;

namespace {

// The framework's object references: id 1 is reserved with null, ids are
// handed out from 2, and emptying removes the smallest id first.
TEST(TableInstances, SystemReferences) {
    CMemDbs<CMemDbsUInt, void*> references(1);
    ASSERT_TRUE(references.Add(1, nullptr));
    int objects[3];
    for (unsigned id = 2; id < 5; ++id) ASSERT_TRUE(references.Add(id, &objects[id - 2]));
    void* object = nullptr;
    ASSERT_TRUE(references.Lookup(3, object));
    EXPECT_EQ(object, &objects[1]);
    std::vector<unsigned> removed;
    unsigned id = 0;
    while (references.GetFirst(id, object)) {
        removed.push_back(id);
        ASSERT_TRUE(references.Remove(id));
    }
    EXPECT_EQ(removed, (std::vector<unsigned>{1, 2, 3, 4}));
}

// Registering a user for a connection name visits every configured entry of
// that name, letter case aside.
TEST(TableInstances, ConfiguredConnectionsOfOneName) {
    using Key = CMemDbsCombiData<Text80, CMemDbsCombi<Text80, CMemDbsInt>>;
    CMemDbs<CMemDbsCombi<Text80, CMemDbsCombi<Text80, CMemDbsInt>>, NamedNumber> connections(1);
    const Key entries[] = {
        {"Server", {"links", 1}}, {"server", {"backup", 7}}, {"SERVER", {"", 0}}, {"Server2", {"a", 0}},
        {"Serve", {"z", 9}},      {"server", {"", -5}},      {"alpha", {"b", 3}},
    };
    for (const Key& key : entries) ASSERT_TRUE(connections.Add(key, {key.m_b.m_a, key.m_b.m_b}));
    EXPECT_EQ(connections.GetCount(), 7);

    std::vector<std::string> visited;
    const std::string name = "sErVeR";
    Key key(name, {"", INT_MIN});
    NamedNumber* entry = nullptr;
    for (bool found = connections.GetNextOrEqualRef(key, entry); found && Text80().Compare(key.m_a, name) == 0;
         found = connections.GetNextRef(key, entry)) {
        visited.push_back(entry->text + "/" + std::to_string(entry->number));
        entry->number += 100;  // changed in place
    }
    EXPECT_EQ(visited, (std::vector<std::string>{"/-5", "/0", "backup/7", "links/1"}));
    NamedNumber value;
    ASSERT_TRUE(connections.Lookup({"SERVER", {"LINKS", 1}}, value));
    EXPECT_EQ(value.number, 101);
}

// The machine-address pairs form a multiset: a machine's pairs are visited
// from (machine name, empty text) and removed with their address entries.
TEST(TableInstances, MachineAddressPairs) {
    CMemDbs<Text20, uint32_t> addresses(1);
    CMemDbs<CMemDbsCombi<Text80, Text20>, uint32_t> pairs(2);
    const std::pair<std::string, std::string> machines[] = {
        {"host-a", "10.0.0.1"}, {"host-b", "10.0.0.2"}, {"HOST-A", "10.0.0.3"}, {"host-a", "10.0.0.1"}};
    for (const auto& [machine, address] : machines) {
        ASSERT_TRUE(pairs.Add({machine, address}, 0));
        ASSERT_TRUE(addresses.Add(address, 1));
    }
    EXPECT_EQ(pairs.GetCount(), 4);
    EXPECT_EQ(addresses.GetCount(), 3);

    // Withdraw host-a: collect its pairs, then remove them and their addresses.
    std::vector<std::string> withdrawn;
    CMemDbsCombiData<Text80, Text20> key("host-a", "");
    uint32_t value = 0;
    for (bool found = pairs.GetNextOrEqual(key, value); found && Text80().Compare(key.m_a, "host-a") == 0;
         found = pairs.GetNext(key, value))
        withdrawn.push_back(key.m_b);
    EXPECT_EQ(withdrawn, (std::vector<std::string>{"10.0.0.1", "10.0.0.3"}));  // each pair once
    for (const std::string& address : withdrawn) {
        while (pairs.Remove({"host-a", address})) {
        }
        EXPECT_TRUE(addresses.Remove(address));
    }
    EXPECT_EQ(pairs.GetCount(), 1);
    EXPECT_EQ(addresses.GetCount(), 1);
}

// Find or create by reference: exactly one entry per key, changed in place.
TEST(TableInstances, FindOrCreateByReference) {
    CMemDbs<CMemDbsCombi<CMemDbsPtr, CMemDbsPtr>, ThreeWords> resources(1);
    int a, b;
    const CMemDbsCombiData<CMemDbsPtr, CMemDbsPtr> keys[] = {{&a, &b}, {&b, &a}, {&a, &b}, {&a, &b}, {&b, &a}};
    for (const auto& key : keys) {
        ThreeWords* entry = nullptr;
        if (!resources.LookupRef(key, entry)) {
            ASSERT_TRUE(resources.Add(key, ThreeWords{}));
            ASSERT_TRUE(resources.LookupRef(key, entry));
        }
        ++entry->a;
    }
    EXPECT_EQ(resources.GetCount(), 2);
    ThreeWords entry;
    ASSERT_TRUE(resources.Lookup({&a, &b}, entry));
    EXPECT_EQ(entry.a, 3u);
    // Walked in insertion order.
    CMemDbsCombiData<CMemDbsPtr, CMemDbsPtr> key;
    ASSERT_TRUE(resources.GetHead(key, entry));
    EXPECT_EQ(key.m_a, &a);
    ASSERT_TRUE(resources.GetNextInOrder(key, entry));
    EXPECT_EQ(key.m_a, &b);
    EXPECT_EQ(entry.a, 2u);
}

// The speaker buffers ask for the greatest key not above a value.
TEST(TableInstances, GreatestKeyNotAbove) {
    CMemDbs<CMemDbsUInt64, uint32_t> buffers(1);
    for (uint64_t stamp : {100ull, 200ull, 0x100000000ull}) ASSERT_TRUE(buffers.Add(stamp, uint32_t(stamp >> 2)));
    uint64_t key = 0xFFFFFFFFull;
    uint32_t value = 0;
    ASSERT_TRUE(buffers.GetPrevOrEqual(key, value));
    EXPECT_EQ(key, 200u);
    key = 99;
    EXPECT_FALSE(buffers.GetPrevOrEqual(key, value));
}

// A duplicate-key table built through a thin wrapper whose constructor passes
// the mode and whose Add stores 0.
class CPointerMultiset : public CMemDbs<CMemDbsPtr, uint32_t> {
public:
    CPointerMultiset() : CMemDbs(kDuplicate) {}
    bool Add(void* key) { return CMemDbs::Add(key, 0); }
};

TEST(TableInstances, ThinWrapperWithDuplicates) {
    CPointerMultiset set;
    int object;
    ASSERT_TRUE(set.Add(&object));
    ASSERT_TRUE(set.Add(&object));
    EXPECT_EQ(set.GetCount(), 2);
    EXPECT_TRUE(set.Remove(&object));
    EXPECT_TRUE(set.Remove(&object));
    EXPECT_FALSE(set.Remove(&object));
}

// The wave-out mixer registry: names walked in key order from the empty text;
// reference-counted mixers written back with Add.
TEST(TableInstances, MixerRegistry) {
    CMemDbs<CMemDbsSZ<255>, int32_t> names(1);
    ASSERT_TRUE(names.Add("Speakers (USB)", 2));
    ASSERT_TRUE(names.Add("headphones", 1));
    ASSERT_TRUE(names.Add("HDMI", 0));
    std::vector<int32_t> devices;
    char name[255] = "";
    int32_t device = 0;
    for (bool found = names.GetNextOrEqual(name, device); found; found = names.GetNext(name, device))
        devices.push_back(device);
    EXPECT_EQ(devices, (std::vector<int32_t>{0, 1, 2}));

    struct Mixer {
        int32_t references = 0;
        void* mixer = nullptr;
    };
    CMemDbs<CMemDbsInt, Mixer> mixers(1);
    for (int i = 0; i < 3; ++i) {
        Mixer entry;
        mixers.Lookup(5, entry);
        ++entry.references;
        ASSERT_TRUE(mixers.Add(5, entry));
    }
    Mixer entry;
    ASSERT_TRUE(mixers.Lookup(5, entry));
    EXPECT_EQ(entry.references, 3);
    EXPECT_EQ(mixers.GetCount(), 1);
}

// The status-message cache, allocated by its owner, holds strings in its key
// and in its entries.
TEST(TableInstances, StatusMessageCache) {
    using Cache = CMemDbs<CMemDbsCombi<CMemDbsMW<5>, CMemDbsCombi<Text80, Text512>>, CachedStatus>;
    auto* cache = new Cache(1);
    const std::string longText(500, 'x');
    ASSERT_TRUE(cache->Add({{{1, 2, 3, 4, 5}}, {"field", longText}}, {"field", "first"}));
    ASSERT_TRUE(cache->Add({{{1, 2, 3, 4, 5}}, {"FIELD", longText}}, {"field", "second"}));  // same key
    ASSERT_TRUE(cache->Add({{{1, 2, 3, 4, 6}}, {"field", longText}}, {"other", "third"}));
    EXPECT_EQ(cache->GetCount(), 2);
    CachedStatus* status = nullptr;
    ASSERT_TRUE(cache->LookupRef({{{1, 2, 3, 4, 5}}, {"Field", longText}}, status));
    EXPECT_EQ(status->text, "second");
    delete cache;
}

}  // namespace
