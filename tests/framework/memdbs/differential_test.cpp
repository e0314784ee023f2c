// Seeded random operations on a table against a model built from the
// standard containers: a std::list for the insertion order and its cursor,
// and a std::map from key to the key's records in sequence-number order (one
// record in the unique modes). Every key class and every mode.
#include <gtest/gtest.h>

#include <list>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "framework/memdbs/MemDbs.h"
#include "tests/framework/memdbs/KeyModel.h"
#include "tests/framework/memdbs/MemDbsTestPeer.h"

namespace {

// A value that owns heap memory, so that a value left behind or destroyed
// twice shows under AddressSanitizer.
struct Value {
    uint64_t id = 0;
    std::string text;
    bool operator==(const Value&) const = default;
};

// GoogleTest finds this by argument-dependent lookup and prints just the id in failure messages.
void PrintTo(const Value& v, std::ostream* os) { *os << "#" << v.id; }

// Even with a one-digit id the text has 29 characters, too long for the inline buffers of the
// common std::string implementations.
Value MakeValue(uint64_t id) { return {id, "value number " + std::to_string(id) + " with heap text"}; }

// Applies each random operation to the model and the table, then compares return value, key and
// value. The model has three parts that must move together: the list owns the records, the index
// holds iterators into it, and the cursor is a pair of neighbours. This works because std::list
// iterators survive insertions and the erasing of other elements. All choices come from one seeded
// generator, so a seed repeats its run.
template <class KC>
class Differential {
public:
    using Traits = keymodel::Traits<KC>;
    using Model = typename Traits::Model;
    using Out = typename Traits::Out;
    using Table = CMemDbs<KC, Value>;

    struct Record {
        Model key;
        Value value;
    };
    using List = std::list<Record>;
    using It = typename List::iterator;
    // FullCheck walks the map and the table side by side, so this order has to be the table's own
    // key order.
    struct Less {
        bool operator()(const Model& a, const Model& b) const { return keymodel::Order<KC>::Cmp(a, b) < 0; }
    };

    Differential(int32_t mode, uint64_t seed) : m_mode(mode), m_rng(seed), m_table(mode) {
        m_prev = m_next = m_list.end();
    }

    // Stops at the first failure, since model and table may disagree from then on. An ASSERT
    // inside Step only leaves that function, which is why the loop condition asks for failures.
    // The final checks cover the table as the steps left it and again after it is emptied.
    void Run(int steps) {
        for (int i = 0; i < steps && !::testing::Test::HasFailure(); ++i) {
            Step();
            ASSERT_EQ(m_table.GetCount(), static_cast<int32_t>(m_list.size())) << "after step " << i;
            // The check moves the cursor in table and model alike, so the steps after it start
            // from a known position.
            if (i % 128 == 0) FullCheck();
        }
        FullCheck();
        m_table.RemoveAll();
        Clear();
        FullCheck();
    }

private:
    // The ranges of op set the weights: 0 to 29 insert, 30 to 41 remove, and so on. RemoveAll
    // needs op 99 and a further one-in-eight draw, about once in 800 steps, so that tables have
    // time to grow.
    void Step() {
        const Model key = keymodel::Gen<KC>::Make(m_rng);
        const int op = static_cast<int>(m_rng() % 100);
        if (op < 30)
            Insert(key, static_cast<int32_t>(m_rng() % 4));
        else if (op < 42)
            Remove(key);
        else if (op < 50)
            RemoveDuplicate(key, static_cast<uint32_t>(m_rng() % 4));
        else if (op < 58)
            Lookup(key);
        else if (op < 62)
            LookupRef(key);
        else if (op < 66)
            SetValue(key);
        else if (op < 68)
            Seek(key, Kind::Next);
        else if (op < 71)
            // Walking on in key order from the record handed out last, with
            // changes to the table in between.
            Seek(m_walkKey.value_or(key), Kind::Next);
        else if (op < 76)
            Seek(key, Kind::NextOrEqual);
        else if (op < 81)
            Seek(key, Kind::PrevOrEqual);
        else if (op < 84)
            GetFirst();
        else if (op < 87)
            GetHead();
        else if (op < 99)
            GetNextInOrder();
        else if (m_rng() % 8 == 0)
            RemoveAll();
    }

    // No id is handed out twice in a run, so a stale value cannot pass for the current one.
    Value NewValue() { return MakeValue(++m_lastId); }

    // Stores the neighbours of the current record rather than the record. In a list A B C with B
    // current, m_prev is A and m_next is C. r must not be end().
    void SetCurrent(It r) {
        m_prev = r == m_list.begin() ? m_list.end() : std::prev(r);
        m_next = std::next(r);
    }

    // Leaves the cursor in the gap where the record stood, wherever it was before: erasing B from
    // A B C gives A and C. The neighbours are read first because erasing invalidates r. Callers
    // take r out of m_index beforehand, or the index would keep a dead iterator.
    void Erase(It r) {
        m_prev = r == m_list.begin() ? m_list.end() : std::prev(r);
        m_next = std::next(r);
        m_list.erase(r);
    }

    // m_walkKey stays, being a copy of a key and not an iterator; a later seek may start from it
    // although the record is gone.
    void Clear() {
        m_list.clear();
        m_index.clear();
        m_prev = m_next = m_list.end();
    }

    void Expect(It r, const Out& out, const Value& value) {
        EXPECT_TRUE(keymodel::Same(out.Get(), r->key));
        EXPECT_EQ(value, r->value);
    }

    void Insert(const Model& key, int32_t where) {
        const Value value = NewValue();
        auto group = m_index.find(key);
        // A key that is already present adds no record in the unique modes: where is ignored and
        // the cursor stays. Insert is expected to return true only if the value was replaced.
        if (m_mode != Table::kDuplicate && group != m_index.end()) {
            const bool replaced = m_mode == Table::kReplace;
            if (replaced) group->second.front()->value = value;
            EXPECT_EQ(m_table.Insert(Traits::Arg(key), value, where), replaced);
            return;
        }
        It before;
        // 0 is the head, 1 the tail, 2 before the current record and 3 after it. With B current in
        // A B C, 2 gives A X B C and 3 gives A B X C. Without a cursor, 2 falls back to the head
        // and 3 to the tail. In the gap left by a removal, both mean the same place.
        switch (where) {
            case 0:
                before = m_list.begin();
                break;
            case 1:
                before = m_list.end();
                break;
            case 2:
                before = m_prev == m_list.end() ? m_list.begin() : std::next(m_prev);
                break;
            default:
                before = m_next;
                break;
        }
        const It r = m_list.insert(before, Record{key, value});
        // The position in the vector is the record's sequence number, so a new duplicate takes the
        // next one: the third record of a key gets 2.
        m_index[key].push_back(r);
        SetCurrent(r);
        EXPECT_TRUE(m_table.Insert(Traits::Arg(key), value, where));
    }

    void Remove(const Model& key) {
        // Without a number given, the key's record 0 goes, and the highest-numbered one moves into
        // its place.
        if (m_mode == Table::kDuplicate) return RemoveDuplicate(key, 0);
        auto group = m_index.find(key);
        if (group == m_index.end()) {
            EXPECT_FALSE(m_table.Remove(Traits::Arg(key)));
            return;
        }
        // Copied out before the group is erased; the iterator stays good because it points into
        // m_list.
        const It r = group->second.front();
        m_index.erase(group);
        Erase(r);
        EXPECT_TRUE(m_table.Remove(Traits::Arg(key)));
    }

    void RemoveDuplicate(const Model& key, uint32_t sequence) {
        auto group = m_index.find(key);
        // The unique modes must refuse this call even when the key is present.
        if (m_mode != Table::kDuplicate || group == m_index.end() || sequence >= group->second.size()) {
            EXPECT_FALSE(m_table.RemoveDuplicate(Traits::Arg(key), sequence));
            return;
        }
        std::vector<It>& records = group->second;
        // Saved before its slot is overwritten. With records a, b, c numbered 0, 1, 2, removing 0
        // leaves c, b: c is now 0 and b keeps 1. Removing the last number just shortens the
        // vector.
        const It r = records[sequence];
        // The key's highest-numbered record takes the freed number.
        records[sequence] = records.back();
        records.pop_back();
        // An empty group must not stay, because the seeks take front() or back() of whatever group
        // they land on. The reference records is dead after this.
        if (records.empty()) m_index.erase(group);
        Erase(r);
        EXPECT_TRUE(m_table.RemoveDuplicate(Traits::Arg(key), sequence));
    }

    // Finds the key's record 0 and makes it current; a miss leaves the cursor where it was.
    void Lookup(const Model& key) {
        Value value;
        auto group = m_index.find(key);
        if (group == m_index.end()) {
            EXPECT_FALSE(m_table.Lookup(Traits::Arg(key), value));
            return;
        }
        const It r = group->second.front();
        SetCurrent(r);
        ASSERT_TRUE(m_table.Lookup(Traits::Arg(key), value));
        EXPECT_EQ(value, r->value);
    }

    // Also writes through the returned pointer, so later reads show whether it led to the stored
    // value and not to a copy.
    void LookupRef(const Model& key) {
        Value* stored = nullptr;
        auto group = m_index.find(key);
        if (group == m_index.end()) {
            EXPECT_FALSE(m_table.LookupRef(Traits::Arg(key), stored));
            return;
        }
        const It r = group->second.front();
        SetCurrent(r);
        ASSERT_TRUE(m_table.LookupRef(Traits::Arg(key), stored));
        ASSERT_NE(stored, nullptr);
        EXPECT_EQ(*stored, r->value);
        // Changed in place.
        r->value = NewValue();
        *stored = r->value;
    }

    // Unlike a lookup, this leaves the cursor alone. In duplicate mode it changes record 0 only.
    void SetValue(const Model& key) {
        const Value value = NewValue();
        auto group = m_index.find(key);
        if (group == m_index.end()) {
            EXPECT_FALSE(m_table.SetValue(Traits::Arg(key), value));
            return;
        }
        group->second.front()->value = value;
        EXPECT_TRUE(m_table.SetValue(Traits::Arg(key), value));
    }

    enum class Kind { Next, NextOrEqual, PrevOrEqual };

    // Works out the expected record from the map first, then asks the table. With keys 10, 20 and
    // 30, seeking 20 gives 30 for Next and 20 for the other two; seeking 25 gives 30, 30 and 20. A
    // group equal to end() means that nothing should be found.
    void Seek(const Model& key, Kind kind) {
        auto group = m_index.end();
        It expected{};
        switch (kind) {
            case Kind::Next:
                // Skips every record of the sought key, so Next moves on to a different key and
                // not to the next duplicate.
                group = m_index.upper_bound(key);
                if (group != m_index.end()) expected = group->second.front();
                break;
            case Kind::NextOrEqual:
                group = m_index.lower_bound(key);
                if (group != m_index.end()) expected = group->second.front();
                break;
            case Kind::PrevOrEqual:
                group = m_index.upper_bound(key);
                // No key is small enough. This covers the empty map too, where begin() equals
                // end().
                if (group == m_index.begin()) {
                    group = m_index.end();
                } else {
                    --group;
                    // The sought key's record number 0; a smaller key's
                    // highest-numbered record.
                    const bool equal = keymodel::Order<KC>::Cmp(group->first, key) == 0;
                    // If key 10 has records 0 to 2, seeking 10 yields record 0 but seeking 15
                    // yields record 2.
                    expected = equal ? group->second.front() : group->second.back();
                }
                break;
        }
        Out out;
        // The key goes in and out through the same object: the table reads the sought key from it
        // and writes the found one back.
        out.Set(key);
        Value value;
        bool found = false;
        switch (kind) {
            case Kind::Next:
                // A coin toss picks the copying or the pointer form, so both meet the same
                // expectations. The pointer is followed only after a hit.
                if (m_rng() % 2) {
                    found = m_table.GetNext(out.Ref(), value);
                } else {
                    Value* stored = nullptr;
                    found = m_table.GetNextRef(out.Ref(), stored);
                    if (found) value = *stored;
                }
                break;
            case Kind::NextOrEqual:
                if (m_rng() % 2) {
                    found = m_table.GetNextOrEqual(out.Ref(), value);
                } else {
                    Value* stored = nullptr;
                    found = m_table.GetNextOrEqualRef(out.Ref(), stored);
                    if (found) value = *stored;
                }
                break;
            case Kind::PrevOrEqual:
                found = m_table.GetPrevOrEqual(out.Ref(), value);
                break;
        }
        // A mismatch returns here, so the lines below can rely on group and expected being valid.
        ASSERT_EQ(found, group != m_index.end());
        if (!found) return;
        m_walkKey = group->first;
        Expect(expected, out, value);
        SetCurrent(expected);
    }

    // Takes the smallest key's record 0, whereas GetHead takes the oldest place in the insertion
    // order.
    void GetFirst() {
        Out out;
        Value value;
        if (m_index.empty()) {
            EXPECT_FALSE(m_table.GetFirst(out.Ref(), value));
            return;
        }
        const It r = m_index.begin()->second.front();
        SetCurrent(r);
        m_walkKey = m_index.begin()->first;
        ASSERT_TRUE(m_table.GetFirst(out.Ref(), value));
        Expect(r, out, value);
    }

    void GetHead() {
        Out out;
        Value value;
        if (m_list.empty()) {
            EXPECT_FALSE(m_table.GetHead(out.Ref(), value));
            return;
        }
        SetCurrent(m_list.begin());
        ASSERT_TRUE(m_table.GetHead(out.Ref(), value));
        Expect(m_list.begin(), out, value);
    }

    void GetNextInOrder() {
        Out out;
        Value value;
        if (m_next == m_list.end()) {
            EXPECT_FALSE(m_table.GetNextInOrder(out.Ref(), value));
            return;
        }
        const It r = m_next;
        // Moves the gap past r, where SetCurrent would put r between its neighbours. After B is
        // handed out from A B C, the cursor is B and C, so inserting with where 2 or 3 puts the
        // new record between them.
        m_prev = r;
        m_next = std::next(r);
        ASSERT_TRUE(m_table.GetNextInOrder(out.Ref(), value));
        Expect(r, out, value);
    }

    void RemoveAll() {
        m_table.RemoveAll();
        Clear();
    }

    // Walks the table in key order and in insertion order, and checks the
    // trie's shape and the pools.
    void FullCheck() {
        ASSERT_EQ(m_table.GetCount(), static_cast<int32_t>(m_list.size()));
        Out out;
        Value value;
        bool found = m_table.GetFirst(out.Ref(), value);
        // GetNext steps from key to key, so each key is expected once, with its record 0. The key
        // just handed out is still in out and serves as the start of the next step.
        for (auto& [key, records] : m_index) {
            ASSERT_TRUE(found);
            Expect(records.front(), out, value);
            // Follows the table's cursor, which each successful step moves to the record found.
            SetCurrent(records.front());
            found = m_table.GetNext(out.Ref(), value);
        }
        EXPECT_FALSE(found);

        found = m_table.GetHead(out.Ref(), value);
        for (It r = m_list.begin(); r != m_list.end(); ++r) {
            ASSERT_TRUE(found);
            Expect(r, out, value);
            // GetHead makes the head current; GetNextInOrder moves the
            // cursor past the record it hands out.
            if (r == m_list.begin()) {
                SetCurrent(r);
            } else {
                m_prev = r;
                m_next = std::next(r);
            }
            found = m_table.GetNextInOrder(out.Ref(), value);
        }
        EXPECT_FALSE(found);

        // In duplicate mode every record is found under its own number.
        if (m_mode == Table::kDuplicate) {
            for (auto& [key, records] : m_index) {
                // Shows that numbers stay gapless from 0 after removals have renumbered records.
                for (uint32_t s = 0; s < records.size(); ++s) {
                    EXPECT_EQ(CMemDbsTestPeer<Table>::RecordSequence(m_table, Traits::Arg(key), s), s);
                }
            }
        }

        const std::string problems = CMemDbsTestPeer<Table>::Check(m_table);
        EXPECT_EQ(problems, "");
        // Bytes in use count blocks and not pages, so they must fall to 0 even if a pool still
        // holds a page.
        if (m_list.empty()) {
            CMemDbsAllocator::CStatistics nodes, records;
            m_table.GetMemoryStatistics(nodes, records);
            EXPECT_EQ(nodes.m_dwBytesInUse, 0u);
            EXPECT_EQ(records.m_dwBytesInUse, 0u);
        }
    }

    int32_t m_mode;
    Rng m_rng;
    Table m_table;
    List m_list;
    // Each vector is indexed by sequence number and is never left empty.
    std::map<Model, std::vector<It>, Less> m_index;
    It m_prev, m_next;               // the cursor: end() stands for none
    std::optional<Model> m_walkKey;  // the key handed out last in key order
    uint64_t m_lastId = 0;
};

template <class KC>
class DifferentialTest : public ::testing::Test {};

using KeyClasses =
    ::testing::Types<CMemDbsUInt, CMemDbsInt, CMemDbsDWORD, CMemDbsUInt64, CMemDbsInt64, CMemDbsPtr, CMemDbsMW<2>,
                     CMemDbsMW<3>, CMemDbsMW<4>, CMemDbsMW<5>, CMemDbsString<20, 0>, CMemDbsString<20, 1>,
                     CMemDbsString<4, 0>, CMemDbsSZ<255>, CMemDbsSZ<6>, CMemDbsCombi<CMemDbsPtr, CMemDbsUInt>,
                     CMemDbsCombi<CMemDbsString<40, 0>, CMemDbsUInt>, CMemDbsCombi<CMemDbsUInt64, CMemDbsInt64>,
                     CMemDbsCombi<CMemDbsString<80, 0>, CMemDbsCombi<CMemDbsString<80, 0>, CMemDbsInt>>,
                     CMemDbsCombi<CMemDbsMW<5>, CMemDbsCombi<CMemDbsString<80, 0>, CMemDbsString<512, 0>>>>;
// Every test below runs for each of the 20 key classes. With three modes and three seeds, that
// makes 180 runs of up to 6000 steps.
TYPED_TEST_SUITE(DifferentialTest, KeyClasses);

TYPED_TEST(DifferentialTest, UniqueKeys) {
    for (uint64_t seed : {1u, 2u, 3u}) {
        SCOPED_TRACE(seed);
        // Each seed gets a fresh table and model, destroyed at the end of this statement. Once one
        // seed has failed, the runs after it in this test skip their steps, because HasFailure
        // covers the whole test.
        Differential<TypeParam>(0, seed).Run(6000);
    }
}

TYPED_TEST(DifferentialTest, ReplacingKeys) {
    for (uint64_t seed : {11u, 12u, 13u}) {
        SCOPED_TRACE(seed);
        Differential<TypeParam>(1, seed).Run(6000);
    }
}

// The only mode in which the model's vectors grow past one record and RemoveDuplicate can succeed.
TYPED_TEST(DifferentialTest, DuplicateKeys) {
    for (uint64_t seed : {21u, 22u, 23u}) {
        SCOPED_TRACE(seed);
        Differential<TypeParam>(2, seed).Run(6000);
    }
}

}  // namespace
