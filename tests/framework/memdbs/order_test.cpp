// Walks in key order between changes of every kind, against a std::map. A
// table keeps the key order it listed in a walk across later changes and
// merges them in at the next walk (or drops the list after too many), so the
// walks here come after a few changes, after many, stop half way, start and
// stop at the first record, and go on while the table changes under them.
// Seeded: every run takes the same steps.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

#include "framework/memdbs/MemDbs.h"
#include "tests/framework/memdbs/KeyModel.h"
#include "tests/framework/memdbs/MemDbsTestPeer.h"

namespace {

// With `lends` the run also changes values through the addresses that
// LookupRef and GetNextRef hand out.
template <class KC, class V = uint64_t>
class OrderRun {
public:
    using Traits = keymodel::Traits<KC>;
    using Model = typename Traits::Model;
    using Out = typename Traits::Out;
    using Table = CMemDbs<KC, V>;
    struct Less {
        bool operator()(const Model& a, const Model& b) const { return keymodel::Order<KC>::Cmp(a, b) < 0; }
    };
    using Map = std::map<Model, V, Less>;

    OrderRun(int32_t mode, uint64_t seed, bool lends = false)
        : m_mode(mode), m_rng(seed), m_table(mode), m_bLends(lends) {}

    void Run(int rounds) {
        static const int kChanges[] = {0, 1, 2, 3, 9, 20, 45, 120};
        for (int round = 0; round < rounds && !::testing::Test::HasFailure(); ++round) {
            SCOPED_TRACE(round);
            const int changes = kChanges[m_rng() % 8];
            for (int i = 0; i < changes; ++i) Change();
            switch (m_rng() % 6) {
                case 0:
                case 1:
                    Walk(m_model.size() + 1, 0);
                    break;
                case 2:
                    Walk(m_rng() % 12, 0);
                    break;
                case 3:
                    Walk(1, 0);
                    break;
                case 4:
                    // A change after the first record, then on.
                    Walk(m_model.size() + 1, 1);
                    break;
                default:
                    Walk(m_model.size() + 1, 2 + static_cast<int>(m_rng() % 6));
                    break;
            }
        }
        Walk(m_model.size() + 1, 0);
        EXPECT_EQ(CMemDbsTestPeer<Table>::Check(m_table), "");
    }

    // Adds records of integer keys below `keySpace`, so that the walks
    // after it step along a long list before the changes shrink the table.
    void Fill(size_t records, uint32_t keySpace) {
        static_assert(std::is_integral_v<Model>);
        while (m_model.size() < records) Insert(static_cast<Model>(m_rng() % keySpace));
    }

private:
    // Any present key, or a new one.
    Model PickKey() {
        if (!m_model.empty() && m_rng() % 3 != 0)
            return std::next(m_model.begin(), static_cast<long>(m_rng() % m_model.size()))->first;
        return keymodel::Gen<KC>::Make(m_rng);
    }

    void Change() {
        const Model key = PickKey();
        const int op = static_cast<int>(m_rng() % 10);
        if (op < 5) {
            Insert(key);
        } else if (op < 8) {
            Remove(key);
        } else if (op < 9) {
            // The block of the removed record is the next one taken.
            Remove(key);
            Insert(keymodel::Gen<KC>::Make(m_rng));
        } else if (m_bLends && m_rng() % 2 == 0) {
            const V value = NewValue();
            const auto at = m_model.find(key);
            V* stored = nullptr;
            ASSERT_EQ(m_table.LookupRef(Traits::Arg(key), stored), at != m_model.end());
            if (at == m_model.end()) return;
            at->second = value;
            *stored = value;
        } else {
            const V value = NewValue();
            const auto at = m_model.find(key);
            if (at != m_model.end()) at->second = value;
            EXPECT_EQ(m_table.SetValue(Traits::Arg(key), value), at != m_model.end());
        }
    }

    V NewValue() { return static_cast<V>(++m_lastValue); }

    void Insert(const Model& key) {
        const V value = NewValue();
        const auto at = m_model.find(key);
        bool expected = true;
        if (at == m_model.end()) {
            m_model.emplace(key, value);
        } else {
            expected = m_mode == Table::kReplace;
            if (expected) at->second = value;
        }
        EXPECT_EQ(m_table.Insert(Traits::Arg(key), value, static_cast<int32_t>(m_rng() % 4)), expected);
    }

    void Remove(const Model& key) { EXPECT_EQ(m_table.Remove(Traits::Arg(key)), m_model.erase(key) == 1); }

    // GetFirst, then GetNext until `most` records are handed out or the
    // table ends; with `changeEvery` a change after every so many records.
    void Walk(size_t most, int changeEvery) {
        Out out;
        V value = 0;
        bool found = m_table.GetFirst(out.Ref(), value);
        auto expected = m_model.begin();
        for (size_t handed = 0;; ++handed) {
            ASSERT_EQ(found, expected != m_model.end()) << "record " << handed;
            if (!found) return;
            ASSERT_TRUE(keymodel::Same(out.Get(), expected->first)) << "record " << handed;
            ASSERT_EQ(value, expected->second) << "record " << handed;
            if (handed + 1 >= most) return;
            const Model last = expected->first;
            if (changeEvery > 0 && handed % static_cast<size_t>(changeEvery) == 0) Change();
            expected = m_model.upper_bound(last);
            if (m_bLends && m_rng() % 4 == 0) {
                // Handed out by address and changed through it.
                V* stored = nullptr;
                found = m_table.GetNextRef(out.Ref(), stored);
                if (found) {
                    value = *stored;
                    if (m_rng() % 2 == 0 && expected != m_model.end()) {
                        ASSERT_EQ(value, expected->second) << "record " << handed + 1;
                        value = expected->second = *stored = NewValue();
                    }
                }
            } else {
                found = m_table.GetNext(out.Ref(), value);
            }
        }
    }

    int32_t m_mode;
    Rng m_rng;
    Table m_table;
    Map m_model;
    bool m_bLends;
    uint64_t m_lastValue = 0;
};

template <class KC>
class OrderTest : public ::testing::Test {};

using OrderKeyClasses = ::testing::Types<CMemDbsUInt, CMemDbsInt64, CMemDbsPtr, CMemDbsMW<2>, CMemDbsString<20, 0>,
                                         CMemDbsSZ<16>, CMemDbsCombi<CMemDbsString<40, 0>, CMemDbsUInt>>;
TYPED_TEST_SUITE(OrderTest, OrderKeyClasses);

TYPED_TEST(OrderTest, WalksAfterChangesMatchTheModel) {
    for (int32_t mode : {0, 1}) {
        SCOPED_TRACE(testing::Message() << "mode " << mode);
        OrderRun<TypeParam>(mode, 5 + static_cast<uint64_t>(mode)).Run(200);
    }
}

// Small keys with small values, which the walk reads from its list: values
// changed by SetValue and by a replacing Insert, and in the lending runs
// through the addresses handed out, show in every walk after the change
// and in the walk under way.
TEST(OrderSmallValuesTest, WalksAfterChangesMatchTheModel) {
    for (int32_t mode : {0, 1}) {
        for (bool lends : {false, true}) {
            SCOPED_TRACE(testing::Message() << "mode " << mode << (lends ? ", lending" : ""));
            const uint64_t seed = 31 + static_cast<uint64_t>(mode) * 2 + (lends ? 1 : 0);
            OrderRun<CMemDbsUInt, uint32_t> run(mode, seed, lends);
            run.Fill(1500, 1u << 20);
            run.Run(300);
            OrderRun<CMemDbsInt, uint16_t> small(mode, seed + 100, lends);
            small.Fill(300, 5000);
            small.Run(100);
        }
    }
}

// A value changed after the walk that listed the order, by each way a value
// changes: the walks after it, and the rest of a walk under way, hand out
// the new value.
TEST(OrderSmallValuesTest, AChangedValueShowsInTheWalks) {
    using Table = CMemDbs<CMemDbsUInt, uint32_t>;
    struct Case {
        const char* name;
        void (*change)(Table&, unsigned key, uint32_t value);
    };
    const Case cases[] = {
        {"SetValue", [](Table& t, unsigned k, uint32_t v) { ASSERT_TRUE(t.SetValue(k, v)); }},
        {"a replacing Insert", [](Table& t, unsigned k, uint32_t v) { ASSERT_TRUE(t.Insert(k, v, Table::kAtTail)); }},
        {"through LookupRef",
         [](Table& t, unsigned k, uint32_t v) {
             uint32_t* stored = nullptr;
             ASSERT_TRUE(t.LookupRef(k, stored));
             *stored = v;
         }},
        {"through GetNextOrEqualRef",
         [](Table& t, unsigned k, uint32_t v) {
             uint32_t* stored = nullptr;
             unsigned key = k;
             ASSERT_TRUE(t.GetNextOrEqualRef(key, stored));
             *stored = v;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Table table(1);
        std::map<unsigned, uint32_t> model;
        for (unsigned k = 1; k <= 200; ++k) {
            ASSERT_TRUE(table.Add(k * 10, k));
            model[k * 10] = k;
        }
        // Walks the table, changing `at` to `value` once the walk reached
        // `after` (0: before it starts).
        const auto walk = [&](unsigned after, unsigned at, uint32_t value) {
            unsigned key = 0;
            uint32_t got = 0;
            if (after == 0 && at != 0) {
                c.change(table, at, value);
                model[at] = value;
            }
            auto expected = model.begin();
            for (bool more = table.GetFirst(key, got); more; more = table.GetNext(key, got), ++expected) {
                ASSERT_NE(expected, model.end());
                ASSERT_EQ(key, expected->first);
                ASSERT_EQ(got, expected->second) << "key " << key;
                if (key == after) {
                    c.change(table, at, value);
                    model[at] = value;
                }
            }
            EXPECT_EQ(expected, model.end());
        };
        walk(0, 0, 0);
        walk(0, 0, 0);
        walk(0, 500, 9000);
        walk(0, 0, 0);
        walk(700, 1500, 9001);
        walk(0, 0, 0);
        walk(1990, 2000, 9002);
        walk(0, 0, 0);
    }
}

// A record removed after the walk that listed the order, and another key
// added in its block: the next walk shows the new key in its place and not
// the old one.
TEST(OrderListTest, ReusedBlockTakesItsNewPlace) {
    CMemDbs<CMemDbsUInt, uint32_t> table(0);
    for (uint32_t k = 1; k <= 100; ++k) ASSERT_TRUE(table.Add(k * 10, k));
    unsigned key = 0;
    uint32_t value = 0;
    int walked = 0;
    for (bool more = table.GetFirst(key, value); more; more = table.GetNext(key, value)) ++walked;
    ASSERT_EQ(walked, 100);

    ASSERT_TRUE(table.Remove(500));
    ASSERT_TRUE(table.Add(5, 7));
    ASSERT_TRUE(table.Add(2000, 8));
    std::vector<unsigned> keys;
    for (bool more = table.GetFirst(key, value); more; more = table.GetNext(key, value)) keys.push_back(key);
    ASSERT_EQ(keys.size(), 101u);
    EXPECT_EQ(keys.front(), 5u);
    EXPECT_EQ(keys.back(), 2000u);
    for (size_t i = 1; i < keys.size(); ++i) EXPECT_LT(keys[i - 1], keys[i]);
    EXPECT_EQ(std::count(keys.begin(), keys.end(), 500u), 0);
}

// Removals after the walk that listed the order, of neighbours and of the
// ends of the list (a removed record's place goes to a neighbour until the
// next walk merges), then additions in the gaps: every walk after them shows
// exactly the records present, and so does the one after the last record
// but one is removed.
TEST(OrderListTest, RemovedNeighboursAndEndsLeaveTheirPlaces) {
    struct Case {
        const char* name;
        std::vector<unsigned> removed;
        std::vector<unsigned> added;
    };
    const std::vector<unsigned> all = {10, 20, 30, 40, 50, 60, 70, 80, 90, 100};
    const Case cases[] = {
        {"a run of neighbours", {30, 40, 50}, {45}},
        {"a run from its far end", {50, 40, 30}, {}},
        {"the last records", {100, 90}, {95, 200}},
        {"the first records", {10, 20}, {5}},
        {"every record", all, {}},
        {"every record, then new ones", all, {1, 55, 999}},
        {"every record from the end, then one", {100, 90, 80, 70, 60, 50, 40, 30, 20, 10}, {35}},
        {"all but one", {10, 20, 30, 40, 60, 70, 80, 90, 100}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CMemDbs<CMemDbsUInt, uint32_t> table(0);
        std::set<unsigned> model;
        const auto walk = [&table] {
            std::vector<unsigned> keys;
            unsigned key = 0;
            uint32_t value = 0;
            for (bool more = table.GetFirst(key, value); more; more = table.GetNext(key, value)) {
                EXPECT_EQ(value, key);
                keys.push_back(key);
            }
            return keys;
        };
        for (unsigned k : all) {
            ASSERT_TRUE(table.Add(k, k));
            model.insert(k);
        }
        ASSERT_EQ(walk(), all);
        for (unsigned k : c.removed) {
            ASSERT_TRUE(table.Remove(k));
            model.erase(k);
        }
        for (unsigned k : c.added) {
            ASSERT_TRUE(table.Add(k, k));
            model.insert(k);
        }
        const std::vector<unsigned> expected(model.begin(), model.end());
        EXPECT_EQ(walk(), expected);
        EXPECT_EQ(walk(), expected);
        if (!model.empty()) {
            ASSERT_TRUE(table.Remove(*model.begin()));
            model.erase(model.begin());
            EXPECT_EQ(walk(), std::vector<unsigned>(model.begin(), model.end()));
        }
        EXPECT_EQ(CMemDbsTestPeer<decltype(table)>::Check(table), "");
    }
}

}  // namespace
