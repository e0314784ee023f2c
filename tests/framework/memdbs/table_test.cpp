/*
 * Runs the table through its public calls in three modes: 0 refuses an existing key, 1 replaces
 * its value in place, 2 keeps several numbered records per key. Each test builds its own tables,
 * so the tests do not depend on one another. Within a test the order of calls matters, because
 * lookups, inserts, removals and walks move the table's one cursor, and later inserts are placed
 * relative to it. Where the public calls cannot show the inner structure, the test peer reads node
 * counts, record numbers and root slots, and its Check returns an empty text when it finds nothing
 * wrong.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/memdbs/MemDbs.h"
#include "tests/framework/memdbs/MemDbsTestPeer.h"

namespace {

using UIntTable = CMemDbs<CMemDbsUInt, int>;

// The insertion order, read with GetHead and GetNextInOrder.
template <class Table>
std::vector<int> Order(Table& table) {
    // Reading the order moves the cursor, so a test that goes on to insert relative to the current
    // record first sets the cursor again with Lookup, Remove or GetHead. The keys are dropped: in
    // mode 2 several records of one key show up as separate values.
    std::vector<int> values;
    typename Table::KeyType key{};
    int value = 0;
    for (bool found = table.GetHead(key, value); found; found = table.GetNextInOrder(key, value))
        values.push_back(value);
    return values;
}

// The seeks run with key 0 and no earlier successful call, so they also cover a cursor that was
// never set. RemoveAll must accept a table that has nothing to free.
TEST(Table, EmptyTableFindsNothing) {
    for (int32_t mode : {0, 1, 2}) {
        UIntTable table(mode);
        unsigned key = 0;
        int value = 0;
        int* ref = nullptr;
        EXPECT_FALSE(table.GetFirst(key, value));
        EXPECT_FALSE(table.GetFirstRef(key, ref));
        EXPECT_FALSE(table.GetHead(key, value));
        EXPECT_FALSE(table.GetNextInOrder(key, value));
        EXPECT_FALSE(table.GetNext(key, value));
        EXPECT_FALSE(table.GetNextOrEqual(key, value));
        EXPECT_FALSE(table.GetPrevOrEqual(key, value));
        EXPECT_FALSE(table.Lookup(0, value));
        EXPECT_FALSE(table.SetValue(0, 1));
        EXPECT_FALSE(table.Remove(0));
        table.RemoveAll();
        EXPECT_EQ(table.GetCount(), 0);
    }
}

// A 32-bit key is read as 16 digits of two bits, highest first. 0x12345670 and 0x12345671 differ
// only in the last digit (00 against 01), so they share the longest path that two different keys
// can have.
TEST(Table, KeysSharingDigitsBuildAChainAndLiftBack) {
    using Peer = CMemDbsTestPeer<UIntTable>;
    UIntTable table(1);
    ASSERT_TRUE(table.Add(0x12345670, 1));
    // A lone record needs no nodes and sits in the root itself. The slot is 0 because the top two
    // bits of 0x12345670 are 00.
    EXPECT_TRUE(Peer::RootHoldsRecord(table, 0));
    ASSERT_TRUE(table.Add(0x12345671, 2));

    // 14 nodes with one child (levels 1 to 14), one with two (level 15).
    const Peer::Shape shape = Peer::GetShape(table);
    // The root is not counted: digit 0 picks a slot of the root, and the 15 digits left take one
    // node each.
    EXPECT_EQ(shape.nodes, 15);
    EXPECT_EQ(std::count(shape.nodeCounts.begin(), shape.nodeCounts.end(), 1u), 14);
    EXPECT_EQ(shape.nodeCounts.back(), 2u);
    CMemDbsAllocator::CStatistics nodes, records;
    table.GetMemoryStatistics(nodes, records);
    EXPECT_EQ(nodes.m_dwBytesInUse, 15 * Peer::NodeBytes(table));
    EXPECT_EQ(Peer::Check(table), "");

    // Removing one frees every node and lifts the other into the root.
    ASSERT_TRUE(table.Remove(0x12345670));
    table.GetMemoryStatistics(nodes, records);
    EXPECT_EQ(nodes.m_dwBytesInUse, 0u);
    EXPECT_TRUE(Peer::RootHoldsRecord(table, 0));
    int value = 0;
    EXPECT_TRUE(table.Lookup(0x12345671, value));
    EXPECT_EQ(value, 2);
    EXPECT_EQ(Peer::Check(table), "");
}

TEST(Table, ExistingKeyIsRefusedOrReplacedInPlace) {
    UIntTable unique(0);
    ASSERT_TRUE(unique.Add(1, 10));
    ASSERT_TRUE(unique.Add(2, 20));
    // Refused as a whole: neither the value nor the count changes, whatever place was asked for.
    EXPECT_FALSE(unique.Insert(1, 11, UIntTable::kAtTail));
    int value = 0;
    ASSERT_TRUE(unique.Lookup(1, value));
    EXPECT_EQ(value, 10);
    EXPECT_EQ(unique.GetCount(), 2);

    UIntTable replacing(1);
    ASSERT_TRUE(replacing.Add(1, 10));
    ASSERT_TRUE(replacing.Add(2, 20));
    ASSERT_TRUE(replacing.Add(3, 30));
    // The cursor stays where Add of 3 left it.
    EXPECT_TRUE(replacing.Insert(1, 11, UIntTable::kAtTail));
    EXPECT_EQ(replacing.GetCount(), 3);
    // The replaced record keeps its place in the insertion order. Had kAtTail been applied to it,
    // the order would read 20, 30, 11.
    EXPECT_EQ(Order(replacing), (std::vector<int>{11, 20, 30}));
    ASSERT_TRUE(replacing.Lookup(2, value));  // 2 current
    EXPECT_TRUE(replacing.Insert(3, 31, UIntTable::kAtTail));
    ASSERT_TRUE(replacing.Insert(4, 40, UIntTable::kBeforeCurrent));  // still before 2
    // 40 stands before 20, which shows that replacing the value of 3 did not make 3 current;
    // otherwise 40 would stand between 20 and 31.
    EXPECT_EQ(Order(replacing), (std::vector<int>{11, 40, 20, 31}));
}

// The records of one key are numbered from 0 without gaps. A removal keeps that rule by giving the
// freed number to the highest-numbered record, so Lookup, which hands out number 0, does not
// follow the insertion order after a removal.
TEST(Table, DuplicateKeysAreNumberedAndRenumbered) {
    using Peer = CMemDbsTestPeer<UIntTable>;
    UIntTable table(2);
    ASSERT_TRUE(table.Add(7, 1));
    ASSERT_TRUE(table.Add(7, 2));
    ASSERT_TRUE(table.Add(7, 3));
    EXPECT_EQ(Peer::RecordSequence(table, 7, 0), 0u);
    EXPECT_EQ(Peer::RecordSequence(table, 7, 1), 1u);
    EXPECT_EQ(Peer::RecordSequence(table, 7, 2), 2u);
    int value = 0;
    ASSERT_TRUE(table.Lookup(7, value));
    EXPECT_EQ(value, 1);

    // Remove deletes number 0; number 2 becomes number 0.
    ASSERT_TRUE(table.Remove(7));
    ASSERT_TRUE(table.Lookup(7, value));
    EXPECT_EQ(value, 3);
    EXPECT_EQ(Peer::Check(table), "");
    ASSERT_TRUE(table.Remove(7));
    // Number 0 held the value 3 and number 1 the value 2; with number 0 removed, the record with 2
    // takes its number.
    ASSERT_TRUE(table.Lookup(7, value));
    EXPECT_EQ(value, 2);
    EXPECT_EQ(Peer::Check(table), "");
    ASSERT_TRUE(table.Remove(7));
    EXPECT_FALSE(table.Lookup(7, value));
    EXPECT_FALSE(table.Remove(7));
    EXPECT_EQ(table.GetCount(), 0);

    // A middle number: the highest moves down into it.
    for (int v = 0; v < 5; ++v) ASSERT_TRUE(table.Add(9, v));
    // Numbers 0 to 4 hold the values 0 to 4. Value 4 moves into number 1, leaving 0, 4, 2, 3 under
    // the numbers 0 to 3, which is why number 4 is not found next.
    ASSERT_TRUE(table.RemoveDuplicate(9, 1));
    EXPECT_FALSE(table.RemoveDuplicate(9, 4));
    EXPECT_EQ(Peer::Check(table), "");
    ASSERT_TRUE(table.RemoveDuplicate(9, 3));  // the highest: nothing moves
    ASSERT_TRUE(table.RemoveDuplicate(9, 1));  // holds the value 4 now; 2 moves down
    EXPECT_EQ(Order(table), (std::vector<int>{0, 2}));
    ASSERT_TRUE(table.RemoveDuplicate(9, 0));
    ASSERT_TRUE(table.Lookup(9, value));
    EXPECT_EQ(value, 2);
    EXPECT_EQ(Peer::Check(table), "");

    UIntTable unique(1);
    ASSERT_TRUE(unique.Add(9, 1));
    // Outside mode 2 the call is refused even for number 0 of a key that is present.
    EXPECT_FALSE(unique.RemoveDuplicate(9, 0));
}

TEST(Table, DuplicateModeVisitsEachKeyOnceInKeyOrder) {
    UIntTable table(2);
    // The value encodes the key and the count before the insert, so it tells the records of a key
    // apart: key 5 gets 50, 52 and 55, key 1 gets 11 and 14, key 3 gets 33.
    for (unsigned key : {5u, 1u, 5u, 3u, 1u, 5u})
        ASSERT_TRUE(table.Add(key, static_cast<int>(key * 10 + table.GetCount())));
    std::vector<unsigned> keys;
    std::vector<int> values;
    unsigned key = 0;
    int value = 0;
    for (bool found = table.GetFirst(key, value); found; found = table.GetNext(key, value)) {
        keys.push_back(key);
        values.push_back(value);
    }
    EXPECT_EQ(keys, (std::vector<unsigned>{1, 3, 5}));
    EXPECT_EQ(values, (std::vector<int>{11, 33, 50}));  // each key's record number 0

    // The key is both input and output: it says where the seek starts and is overwritten with the
    // key found, so it is set again before each seek.
    key = 3;
    ASSERT_TRUE(table.GetNextOrEqual(key, value));
    EXPECT_EQ(key, 3u);
    key = 4;
    ASSERT_TRUE(table.GetPrevOrEqual(key, value));
    EXPECT_EQ(key, 3u);
}

// A key with several records hangs them below one node in the slot where it
// parts from the other keys; a seek for another key that meets that node must
// not hand out one of its records unless they are on the right side.
TEST(Table, DuplicateModeSeeksPastAnotherKeysRecords) {
    UIntTable table(2);
    ASSERT_TRUE(table.Add(0, 1));
    ASSERT_TRUE(table.Add(0, 2));
    ASSERT_TRUE(table.Add(0, 3));
    // 5 and 0 share their top digit, so the seek for 5 enters the root slot below which the three
    // records of key 0 hang. Key 0 is smaller, so the upward seeks must come back empty.
    unsigned key = 5;
    int value = 0;
    EXPECT_FALSE(table.GetNextOrEqual(key, value));
    key = 5;
    EXPECT_FALSE(table.GetNext(key, value));
    key = 5;
    ASSERT_TRUE(table.GetPrevOrEqual(key, value));
    EXPECT_EQ(key, 0u);
    EXPECT_EQ(value, 3);  // the smaller key's highest-numbered record

    ASSERT_TRUE(table.Add(0x30000000, 4));
    ASSERT_TRUE(table.Add(0x30000000, 5));
    // Here the keys part at the second digit: 0 for key 0, 2 for the key sought and 3 for
    // 0x30000000. The sought slot is empty, with a key's records on either side of it.
    key = 0x20000000;
    ASSERT_TRUE(table.GetNextOrEqual(key, value));
    EXPECT_EQ(key, 0x30000000u);
    // Going up hands out the found key's record number 0, going down its highest number.
    EXPECT_EQ(value, 4);
    key = 0x20000000;
    ASSERT_TRUE(table.GetPrevOrEqual(key, value));
    EXPECT_EQ(key, 0u);
    // One above 0x30000000 and on the same path until the last digit, so the seek meets that key's
    // records and must reject them as too small.
    key = 0x30000001;
    EXPECT_FALSE(table.GetNextOrEqual(key, value));
}

TEST(Table, GetNextFindsTheNextGreaterKey) {
    UIntTable table(1);
    for (unsigned key : {10u, 20u, 30u, 0xFFFFFFFFu}) ASSERT_TRUE(table.Add(key, static_cast<int>(key)));
    // Each row gives a start key and, for GetNext, GetNextOrEqual and GetPrevOrEqual in turn,
    // whether a key is found and which. Where nothing is found, the key in the row is a filler and
    // is not compared.
    struct Case {
        unsigned from;
        bool next;
        unsigned nextKey;
        bool orEqual;
        unsigned orEqualKey;
        bool prev;
        unsigned prevKey;
    };
    const Case cases[] = {
        {0, true, 10, true, 10, false, 0},
        {10, true, 20, true, 10, true, 10},
        {15, true, 20, true, 20, true, 10},
        {31, true, 0xFFFFFFFF, true, 0xFFFFFFFF, true, 30},
        {0xFFFFFFFF, false, 0, true, 0xFFFFFFFF, true, 0xFFFFFFFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from);
        int value = 0;
        unsigned key = c.from;
        // From 0xFFFFFFFF, the greatest key there is, GetNext must fail and not wrap round to 10.
        EXPECT_EQ(table.GetNext(key, value), c.next);
        if (c.next) {
            EXPECT_EQ(key, c.nextKey);
        }
        key = c.from;
        EXPECT_EQ(table.GetNextOrEqual(key, value), c.orEqual);
        if (c.orEqual) {
            EXPECT_EQ(key, c.orEqualKey);
        }
        key = c.from;
        EXPECT_EQ(table.GetPrevOrEqual(key, value), c.prev);
        if (c.prev) {
            EXPECT_EQ(key, c.prevKey);
        }
    }
}

TEST(Table, InsertionOrderFollowsWhereAndTheCursor) {
    UIntTable table(1);
    // Nothing current: "before current" is the head, "after current" the tail.
    ASSERT_TRUE(table.Insert(50, 1, UIntTable::kAtTail));
    // RemoveAll also forgets the cursor, so the insert after it starts with nothing current.
    table.RemoveAll();
    ASSERT_TRUE(table.Insert(50, 1, UIntTable::kBeforeCurrent));
    ASSERT_TRUE(table.Remove(50));  // the cursor is the empty gap
    ASSERT_TRUE(table.Insert(40, 2, UIntTable::kBeforeCurrent));
    table.RemoveAll();
    ASSERT_TRUE(table.Add(1, 1));
    ASSERT_TRUE(table.Add(2, 2));
    table.RemoveAll();
    ASSERT_TRUE(table.Insert(9, 9, UIntTable::kAfterCurrent));
    EXPECT_EQ(Order(table), (std::vector<int>{9}));

    table.RemoveAll();
    ASSERT_TRUE(table.Add(30, 30));
    ASSERT_TRUE(table.Add(10, 10));
    ASSERT_TRUE(table.Insert(20, 20, UIntTable::kAtHead));
    EXPECT_EQ(Order(table), (std::vector<int>{20, 30, 10}));

    int value = 0;
    ASSERT_TRUE(table.Lookup(30, value));  // 30 current
    ASSERT_TRUE(table.Insert(1, 1, UIntTable::kBeforeCurrent));
    // The new record is current now: after it, before 30.
    ASSERT_TRUE(table.Insert(2, 2, UIntTable::kAfterCurrent));
    EXPECT_EQ(Order(table), (std::vector<int>{20, 1, 2, 30, 10}));

    // Removing a record leaves the cursor in its gap.
    ASSERT_TRUE(table.Remove(2));
    // The gap lies between 1 and 30. Inserting before or after a gap lands in the same place, so 3
    // and, once 3 is removed, 4 both end up there.
    ASSERT_TRUE(table.Insert(3, 3, UIntTable::kBeforeCurrent));
    ASSERT_TRUE(table.Remove(3));
    ASSERT_TRUE(table.Insert(4, 4, UIntTable::kAfterCurrent));
    EXPECT_EQ(Order(table), (std::vector<int>{20, 1, 4, 30, 10}));

    // GetHead and GetNextInOrder leave the cursor after the record handed out.
    unsigned key = 0;
    ASSERT_TRUE(table.GetHead(key, value));
    ASSERT_TRUE(table.GetNextInOrder(key, value));
    EXPECT_EQ(value, 1);
    // The cursor is past 1, so "before current" puts 5 behind 1. After a Lookup of 1 the same call
    // would put it in front.
    ASSERT_TRUE(table.Insert(5, 5, UIntTable::kBeforeCurrent));
    EXPECT_EQ(Order(table), (std::vector<int>{20, 1, 5, 4, 30, 10}));

    // Key 6 is not in the table, so only the place can cause the refusal: 0 to 3 are the valid
    // ones, and 4 and -1 lie just outside.
    EXPECT_FALSE(table.Insert(6, 6, 4));
    EXPECT_FALSE(table.Insert(6, 6, -1));
    EXPECT_EQ(table.GetCount(), 6);
}

TEST(Table, InsertionOrderIsIndependentOfKeyOrder) {
    UIntTable table(0);
    // Key order would be 0, 6, 7, 0x80000000, 0xFFFFFFFF, so a walk that followed the trie could
    // not return this sequence.
    const unsigned keys[] = {0xFFFFFFFF, 0, 0x80000000, 7, 6};
    for (unsigned key : keys) ASSERT_TRUE(table.Add(key, static_cast<int>(key & 0xFF)));
    unsigned key = 0;
    int value = 0;
    std::vector<unsigned> seen;
    for (bool found = table.GetHead(key, value); found; found = table.GetNextInOrder(key, value)) seen.push_back(key);
    EXPECT_EQ(seen, std::vector<unsigned>(std::begin(keys), std::end(keys)));
}

TEST(Table, ValuesAreChangedInPlaceThroughReferences) {
    CMemDbs<CMemDbsString<80, 0>, std::string> table(1);
    ASSERT_TRUE(table.Add("Alpha", "a"));
    std::string* stored = nullptr;
    ASSERT_TRUE(table.LookupRef("ALPHA", stored));
    *stored += " changed";
    std::string value;
    ASSERT_TRUE(table.Lookup("alpha", value));
    EXPECT_EQ(value, "a changed");
    std::string key;
    ASSERT_TRUE(table.GetFirstRef(key, stored));
    EXPECT_EQ(key, "Alpha");  // the key as it was first inserted
    EXPECT_TRUE(table.SetValue("alPHA", "b"));
    // The pointer was taken before SetValue and still reads the stored value: the change is made
    // in the record itself, under a different spelling of the key.
    EXPECT_EQ(*stored, "b");
}

// Two texts that agree in every character that their digits cover take the
// same path; the second is refused and neither value is lost or handed out
// for the other.
TEST(Table, LongTextsThatAgreeInTheirDigitsDoNotCollide) {
    // Twenty characters use up the digits of CMemDbsString<20, 0>, so whatever follows them does
    // not affect the path.
    const std::string base(20, 'k');
    for (int32_t mode : {0, 1, 2}) {
        SCOPED_TRACE(mode);
        CMemDbs<CMemDbsString<20, 0>, int> table(mode);
        ASSERT_TRUE(table.Add(base + "-one", 1));
        // Mode 1 must not take this for a replacement, nor mode 2 for a duplicate: the path is the
        // same but the texts differ.
        EXPECT_FALSE(table.Add(base + "-two", 2));
        EXPECT_EQ(table.GetCount(), 1);
        int value = 0;
        EXPECT_FALSE(table.Lookup(base + "-two", value));
        EXPECT_FALSE(table.SetValue(base + "-two", 3));
        EXPECT_FALSE(table.Remove(base + "-two"));
        ASSERT_TRUE(table.Lookup(base + "-ONE", value));
        EXPECT_EQ(value, 1);
        // A text that parts from them within the digits is a key of its own.
        const std::string shorter(19, 'k');
        ASSERT_TRUE(table.Add(shorter, 4));
        ASSERT_TRUE(table.Lookup(shorter, value));
        EXPECT_EQ(value, 4);
        // Ordered walks compare whole texts.
        std::string key = base + "-a";
        ASSERT_TRUE(table.GetNextOrEqual(key, value));
        EXPECT_EQ(key, base + "-one");
        // The 19-character key sorts before both long texts, so nothing follows "-two", and the
        // nearest key below it is "-one".
        key = base + "-two";
        EXPECT_FALSE(table.GetNextOrEqual(key, value));
        ASSERT_TRUE(table.GetPrevOrEqual(key, value));
        EXPECT_EQ(key, base + "-one");
        EXPECT_EQ(CMemDbsTestPeer<decltype(table)>::Check(table), "");
    }

    // In a pair key the second part still tells such texts apart.
    CMemDbs<CMemDbsCombi<CMemDbsString<20, 0>, CMemDbsInt>, int> pairs(1);
    ASSERT_TRUE(pairs.Add({base + "-one", 1}, 1));
    ASSERT_TRUE(pairs.Add({base + "-two", 2}, 2));
    // This pair has the same path as {"-one", 1}, text digits and number alike, so it is refused
    // although mode 1 replaces existing keys.
    EXPECT_FALSE(pairs.Add({base + "-two", 1}, 3));
    int value = 0;
    ASSERT_TRUE(pairs.Lookup({base + "-two", 2}, value));
    EXPECT_EQ(value, 2);
    EXPECT_FALSE(pairs.Lookup({base + "-two", 1}, value));
}

TEST(Table, CharacterKeysTooLongForTheirBufferAreRefused) {
    CMemDbs<CMemDbsSZ<255>, int> table(1);
    // The size of 255 includes the terminating zero, which leaves 254 characters for the text.
    const std::string longest(254, 'q');
    const std::string tooLong(255, 'q');
    ASSERT_TRUE(table.Add(longest.c_str(), 1));
    EXPECT_FALSE(table.Add(tooLong.c_str(), 2));
    EXPECT_FALSE(table.Add(nullptr, 3));
    int value = 0;
    // A key cut to the buffer's length would match the 254 characters stored above; the lookup
    // must fail instead.
    EXPECT_FALSE(table.Lookup(tooLong.c_str(), value));
    ASSERT_TRUE(table.Lookup(longest.c_str(), value));
    EXPECT_EQ(value, 1);
    char key[255] = "";
    ASSERT_TRUE(table.GetFirst(key, value));
    EXPECT_EQ(std::string(key), longest);

    // Walked in key order from the empty text; letters of the code page fold.
    table.RemoveAll();
    // The two bytes are the UTF-8 form of the letter. A hex escape runs on while hex digits
    // follow, and it ends here only because "r" is not one; a word going on with a to f would need
    // a split literal.
    ASSERT_TRUE(table.Add("\xC3\xA4rger", 1));
    ASSERT_TRUE(table.Add("Zeta", 2));
    ASSERT_TRUE(table.Add("alpha", 3));
    EXPECT_TRUE(table.Add("\xC3\x84RGER", 4));  // replaces "ärger"
    std::vector<int> values;
    key[0] = 0;
    for (bool found = table.GetNextOrEqual(key, value); found; found = table.GetNext(key, value))
        values.push_back(value);
    // The folded letter sorts after "Zeta" and not beside "alpha"; its value is 4 because the
    // upper-case spelling replaced the first one.
    EXPECT_EQ(values, (std::vector<int>{3, 2, 4}));
}

TEST(Table, WideKeysKeepTheirHighBits) {
    CMemDbs<CMemDbsPtr, int> pointers(1);
    // The addresses are only compared as keys and not dereferenced. Cut to 32 bits both would be
    // 0x1000, and in mode 1 the second Add would replace the first and leave one record.
    void* const a = reinterpret_cast<void*>(uintptr_t{0x00007F0000001000});
    void* const b = reinterpret_cast<void*>(uintptr_t{0x0000550000001000});  // same low 32 bits
    ASSERT_TRUE(pointers.Add(a, 1));
    ASSERT_TRUE(pointers.Add(b, 2));
    EXPECT_EQ(pointers.GetCount(), 2);
    int value = 0;
    ASSERT_TRUE(pointers.Lookup(a, value));
    EXPECT_EQ(value, 1);
    void* key = nullptr;
    ASSERT_TRUE(pointers.GetFirst(key, value));
    EXPECT_EQ(key, b);

    CMemDbs<CMemDbsDWORD, int> dwords(0);
    // Relies on unsigned long having 64 bits. Cut to 32 bits this key would be 1, and mode 0 would
    // refuse the next Add.
    ASSERT_TRUE(dwords.Add(0x100000001ul, 1));
    ASSERT_TRUE(dwords.Add(0x1ul, 2));
    unsigned long wide = 0x2ul;
    ASSERT_TRUE(dwords.GetNext(wide, value));
    EXPECT_EQ(wide, 0x100000001ul);
}

// 5000 records spread over 700 keys give each key 7 or 8 duplicates. The 40-character values
// usually own heap memory of their own, so RemoveAll has to destroy the records as well as release
// their blocks.
TEST(Table, RemoveAllReleasesRecordsAndStaysUsable) {
    CMemDbs<CMemDbsString<40, 0>, std::string> table(2);
    for (int i = 0; i < 5000; ++i)
        ASSERT_TRUE(table.Add("key " + std::to_string(i % 700), std::string(40, static_cast<char>('a' + i % 26))));
    CMemDbsAllocator::CStatistics nodes, records;
    table.GetMemoryStatistics(nodes, records);
    EXPECT_GT(nodes.m_dwBytesInUse, 0u);
    EXPECT_GT(records.m_dwBytesHeld, 65536u);
    table.RemoveAll();
    table.GetMemoryStatistics(nodes, records);
    // Bytes held, not just bytes in use, drop to zero: the blocks are given back and not kept for
    // reuse.
    EXPECT_EQ(nodes.m_dwBytesHeld, 0u);
    EXPECT_EQ(records.m_dwBytesHeld, 0u);
    EXPECT_EQ(table.GetCount(), 0);
    ASSERT_TRUE(table.Add("again", "x"));
    std::string value;
    EXPECT_TRUE(table.Lookup("AGAIN", value));
}

}  // namespace
