// What the table's own layout could get wrong: the jump table into the trie
// while the table grows and shrinks (nodes of its level made and freed, lifts
// past its nodes, a new size at each step of the record count), values that
// stay where they are across growth, the cursor that a walk leaves behind,
// and the pieces in which short texts are compared and copied.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "framework/memdbs/MemDbs.h"
#include "tests/framework/memdbs/MemDbsTestPeer.h"

namespace {

using LayoutTable = CMemDbs<CMemDbsUInt, uint32_t>;
using LayoutPeer = CMemDbsTestPeer<LayoutTable>;

// Keys of the kinds that stress the jump table: spread over the whole range,
// all under one top digit path (one entry, deep nodes below it), and in
// small clusters whose members differ only in their lowest digits (chains of
// one-child nodes that form and lift back at every level).
std::vector<unsigned> LayoutKeys(int kind, size_t n, std::mt19937& rng) {
    std::vector<unsigned> keys;
    std::map<unsigned, bool> seen;
    while (keys.size() < n) {
        unsigned k = static_cast<unsigned>(rng());
        if (kind == 1) k = 0x5A000000u | (k & 0x00FFFFFFu);
        if (kind == 2) k = (k & 0xFFFF0000u) | (k & 3u);
        if (seen.emplace(k, true).second) keys.push_back(k);
    }
    return keys;
}

TEST(TableLayout, JumpTableFollowsGrowthAndShrinkage) {
    // 256, 1024 and 4096 records are where the jump table takes a new size.
    const std::vector<size_t> checkpoints = {255, 256, 257, 1023, 1024, 1025, 4095, 4096, 5000};
    for (int kind : {0, 1, 2}) {
        SCOPED_TRACE(kind);
        std::mt19937 rng(static_cast<unsigned>(100 + kind));
        const std::vector<unsigned> keys = LayoutKeys(kind, 5000, rng);
        LayoutTable table(1);
        std::vector<uint32_t*> values;
        size_t next = 0;
        for (size_t i = 0; i < keys.size(); ++i) {
            ASSERT_TRUE(table.Add(keys[i], keys[i] ^ 0xFFu));
            uint32_t* ref = nullptr;
            ASSERT_TRUE(table.LookupRef(keys[i], ref));
            values.push_back(ref);
            if (next < checkpoints.size() && i + 1 == checkpoints[next]) {
                ++next;
                ASSERT_EQ(LayoutPeer::Check(table), "") << "after " << i + 1 << " inserts";
            }
        }
        EXPECT_GT(LayoutPeer::JumpLevel(table), 0);
        // The values stayed where they were first found.
        for (size_t i = 0; i < keys.size(); ++i) {
            uint32_t* ref = nullptr;
            ASSERT_TRUE(table.LookupRef(keys[i], ref));
            ASSERT_EQ(ref, values[i]);
            ASSERT_EQ(*ref, keys[i] ^ 0xFFu);
        }

        // Removing in key order empties whole digit paths one after the
        // other: each removed key is gone and the next one still found.
        std::vector<unsigned> order = keys;
        std::sort(order.begin(), order.end());
        for (size_t i = 0; i < order.size(); ++i) {
            ASSERT_TRUE(table.Remove(order[i]));
            uint32_t value = 0;
            ASSERT_FALSE(table.Lookup(order[i], value));
            if (i + 1 < order.size()) {
                ASSERT_TRUE(table.Lookup(order[i + 1], value));
            }
            if (i % 499 == 0 || table.GetCount() == 1023 || table.GetCount() == 255) {
                ASSERT_EQ(LayoutPeer::Check(table), "") << "with " << table.GetCount() << " records";
            }
        }
        EXPECT_EQ(LayoutPeer::JumpLevel(table), 0);
        EXPECT_EQ(LayoutPeer::Check(table), "");
    }
}

TEST(TableLayout, RemovalsAndInsertsBetweenSizesKeepTheJumpTable) {
    std::mt19937 rng(7);
    const std::vector<unsigned> keys = LayoutKeys(0, 3000, rng);
    LayoutTable table(0);
    std::map<unsigned, uint32_t> model;
    for (int step = 0; step < 30000; ++step) {
        const unsigned k = keys[rng() % keys.size()];
        // Grows to about 2000 records, then shrinks and grows again.
        const bool grow = (step / 7500) % 2 == 0 ? rng() % 3 != 0 : rng() % 3 == 0;
        if (grow) {
            ASSERT_EQ(table.Add(k, k + 1), model.emplace(k, k + 1).second);
        } else {
            ASSERT_EQ(table.Remove(k), model.erase(k) == 1);
        }
        if (step % 1500 == 0) {
            ASSERT_EQ(LayoutPeer::Check(table), "") << "at step " << step;
            for (const auto& [key, value] : model) {
                uint32_t found = 0;
                ASSERT_TRUE(table.Lookup(key, found));
                ASSERT_EQ(found, value);
            }
        }
    }
    EXPECT_EQ(LayoutPeer::Check(table), "");
    table.RemoveAll();
    EXPECT_EQ(LayoutPeer::JumpLevel(table), 0);
    EXPECT_EQ(LayoutPeer::Check(table), "");
    ASSERT_TRUE(table.Add(5, 6));
    uint32_t value = 0;
    EXPECT_TRUE(table.Lookup(5, value));
}

// A removal below a node of the jump table whose last record must be lifted
// past that node, or must stay below it. The table holds a few hundred
// records under the top digit 0, so that the jump table (level 3) is in use,
// and the cases' keys under the top digit 3.
TEST(TableLayout, LiftsPastAndBelowTheJumpTablesNodes) {
    struct Case {
        const char* what;
        std::vector<unsigned> keys;
        unsigned removed;
        bool liftedToRoot;
    };
    const std::vector<Case> cases = {
        {"two records in the jump node", {0xC0000000u, 0xC1000000u}, 0xC0000000u, true},
        {"a record and a node in the jump node", {0xC0000000u, 0xC1000000u, 0xC1000001u}, 0xC0000000u, false},
        {"a chain through the jump node", {0xC0000010u, 0xC0000011u}, 0xC0000011u, true},
        {"a chain that parts above the jump node", {0xC0000010u, 0xC0000011u, 0xD0000000u}, 0xC0000010u, false},
        {"a chain that parts below the jump node", {0xC0000010u, 0xC0000011u, 0xC0100000u}, 0xC0000011u, false},
        {"a record beside the chain in the jump node", {0xC0000010u, 0xC0000011u, 0xC1000000u}, 0xC0000010u, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LayoutTable table(1);
        std::mt19937 rng(5);
        for (int i = 0; i < 300; ++i) {
            const unsigned k = static_cast<unsigned>(rng()) & 0x3FFFFFFFu;
            table.Add(k, k);
        }
        for (unsigned k : c.keys) ASSERT_TRUE(table.Add(k, k));
        ASSERT_EQ(LayoutPeer::JumpLevel(table), 3);
        ASSERT_TRUE(table.Remove(c.removed));
        EXPECT_EQ(LayoutPeer::Check(table), "");
        EXPECT_EQ(LayoutPeer::RootHoldsRecord(table, 3), c.liftedToRoot);
        for (unsigned k : c.keys) {
            uint32_t value = 0;
            EXPECT_EQ(table.Lookup(k, value), k != c.removed) << std::hex << k;
        }
    }
}

// Text keys: the jump table's digits come from the first characters, which
// most keys here share in part ("ab..." and "Ab..." are one key).
TEST(TableLayout, JumpTableOverTextKeys) {
    using TextTable = CMemDbs<CMemDbsString<20, 0>, uint32_t>;
    std::mt19937 rng(11);
    std::map<std::string, uint32_t> model;  // by lower-case text
    TextTable table(0);
    for (int step = 0; step < 12000; ++step) {
        std::string text = (rng() % 2) ? "ab" : "Q";
        const size_t length = 1 + rng() % 6;
        for (size_t i = 0; i < length; ++i) text += static_cast<char>('a' + rng() % 4);
        std::string lower = text;
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (rng() % 2) text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
        if (step < 8000 || rng() % 4 == 0) {
            ASSERT_EQ(table.Add(text, static_cast<uint32_t>(step)), model.emplace(lower, step).second);
        } else {
            ASSERT_EQ(table.Remove(text), model.erase(lower) == 1);
        }
        if (step % 2000 == 1999) {
            ASSERT_EQ(CMemDbsTestPeer<TextTable>::Check(table), "") << "at step " << step;
            std::string key;
            uint32_t value = 0;
            auto expected = model.begin();
            for (bool more = table.GetFirst(key, value); more; more = table.GetNext(key, value), ++expected) {
                ASSERT_NE(expected, model.end());
                ASSERT_EQ(value, expected->second);
            }
            ASSERT_EQ(expected, model.end());
        }
    }
    EXPECT_GT(CMemDbsTestPeer<TextTable>::JumpLevel(table), 0);
}

// The insertion order's values, from the head.
std::vector<uint32_t> InsertionValues(LayoutTable& table) {
    std::vector<uint32_t> values;
    unsigned key = 0;
    uint32_t value = 0;
    for (bool found = table.GetHead(key, value); found; found = table.GetNextInOrder(key, value))
        values.push_back(value);
    return values;
}

// After a walk's quick steps the record handed out last is current: inserts
// at the cursor and GetNextInOrder go from it.
TEST(TableLayout, WalkLeavesTheCursorAtItsRecord) {
    struct Case {
        int32_t where;
        std::vector<uint32_t> around;  // the insertion order from 40 to 60
    };
    const Case cases[] = {
        {LayoutTable::kBeforeCurrent, {40, 999, 50, 60}},
        {LayoutTable::kAfterCurrent, {40, 50, 999, 60}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        LayoutTable table(0);
        for (uint32_t k = 1; k <= 100; ++k) ASSERT_TRUE(table.Add(k * 10, k * 10));
        unsigned key = 0;
        uint32_t value = 0;
        // The first walk lists the order; the second steps along the list.
        for (bool more = table.GetFirst(key, value); more; more = table.GetNext(key, value)) {
        }
        for (bool more = table.GetFirst(key, value); more && key != 50; more = table.GetNext(key, value)) {
        }
        ASSERT_EQ(key, 50u);
        ASSERT_TRUE(table.Insert(55, 999, c.where));
        const std::vector<uint32_t> order = InsertionValues(table);
        const auto at = std::find(order.begin(), order.end(), 40u);
        ASSERT_NE(at, order.end());
        EXPECT_EQ(std::vector<uint32_t>(at, at + 4), c.around);
        EXPECT_EQ(LayoutPeer::Check(table), "");
    }

    LayoutTable table(0);
    for (uint32_t k = 1; k <= 100; ++k) ASSERT_TRUE(table.Add(k * 10, k * 10));
    unsigned key = 0;
    uint32_t value = 0;
    for (int pass = 0; pass < 2; ++pass) {
        for (bool more = table.GetFirst(key, value); more && (pass == 0 || key != 300);
             more = table.GetNext(key, value)) {
        }
    }
    ASSERT_EQ(key, 300u);
    ASSERT_TRUE(table.GetNextInOrder(key, value));
    EXPECT_EQ(value, 310u);
    // A walk that runs to its end leaves the last record current.
    for (bool more = table.GetFirst(key, value); more; more = table.GetNext(key, value)) {
    }
    EXPECT_FALSE(table.GetNextInOrder(key, value));
    ASSERT_TRUE(table.Insert(5, 5, LayoutTable::kBeforeCurrent));
    const std::vector<uint32_t> order = InsertionValues(table);
    ASSERT_EQ(order.size(), 101u);
    EXPECT_EQ(order[99], 5u);
    EXPECT_EQ(order[100], 1000u);
}

// Every length up to and beyond the short-text limit, with one byte changed
// at every place: the compare sees it, and a copy reproduces the text.
TEST(TableLayout, ShortTextPiecesCoverEveryByte) {
    for (size_t n = 0; n <= 40; ++n) {
        std::string a(n, 'x');
        for (size_t i = 0; i < n; ++i) a[i] = static_cast<char>('a' + (i * 7) % 26);
        std::string copy(n, '\0');
        MemDbsText::CopyBytes(copy.data(), a.data(), n);
        ASSERT_EQ(copy, a) << n;
        ASSERT_TRUE(MemDbsText::SameBytes(a.data(), copy.data(), n)) << n;
        for (size_t i = 0; i < n; ++i) {
            std::string b = a;
            b[i] = static_cast<char>(b[i] ^ 0x20);
            ASSERT_FALSE(MemDbsText::SameBytes(a.data(), b.data(), n)) << n << " at " << i;
        }
    }
}

}  // namespace
