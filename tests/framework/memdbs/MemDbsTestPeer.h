/*
 * Recurses through a table's trie from the root with a Checker, which counts nodes and records and
 * follows the digit path to each record. Faults are collected as lines of text, so one call can
 * report several. Check then sets the counts against the table's own count, its linked list, the
 * bytes in use in both pools and the jump table. The remaining entry points answer narrower
 * questions about single slots, records or sizes.
 */
#pragma once
// Looks inside a table for the tests: checks the shape of its trie and its
// insertion-order list against what the table and its pools report.
#include <sstream>
#include <string>
#include <vector>

#include "framework/memdbs/MemDbs.h"

template <class Table>
class CMemDbsTestPeer {
public:
    using Node = typename Table::Node;
    using Record = typename Table::Record;

    // The root is left out of nodes and nodeCounts, so an empty table gives 0 nodes and 0 records.
    struct Shape {
        int nodes = 0;
        int records = 0;
        std::vector<uint32_t> nodeCounts;  // count of every node, depth-first
    };

    // An empty string when the table is sound, else what is wrong.
    static std::string Check(Table& table) {
        Checker checker(table);
        // The root is exempt from the rule that no node is empty, since an empty table still has
        // one.
        checker.Visit(table.m_pRoot, 0, true);
        std::ostringstream errors;
        errors << checker.errors.str();
        if (checker.records != table.m_nCount)
            errors << "trie holds " << checker.records << " records, count is " << table.m_nCount << "\n";

        int listed = 0;
        Record* prev = nullptr;
        for (Record* r = table.m_pHead; r; r = r->m_pNext) {
            if (r->m_pPrev != prev) errors << "broken back link in the insertion order\n";
            prev = r;
            // Ends the walk if the links form a cycle. With a count of 3 it stops at the fifth
            // record, and the wrong length is then reported below.
            if (++listed > table.m_nCount + 1) break;
        }
        // In an empty table prev is still null here, so the tail has to be null too.
        if (prev != table.m_pTail) errors << "tail is not the last record\n";
        if (listed != table.m_nCount) errors << "insertion order holds " << listed << " records\n";

        CMemDbsAllocator::CStatistics nodes, records;
        table.GetMemoryStatistics(nodes, records);
        // The root is not among checker.nodes, so the sums agree only if the root takes no block
        // from the node pool. Widening first keeps the product from wrapping at 32 bits.
        const uint64_t nodeBytes = uint64_t(checker.nodes) * table.m_nodePool.GetElementSize();
        const uint64_t recordBytes = uint64_t(checker.records) * table.m_recordPool.GetElementSize();
        if (nodes.m_dwBytesInUse != nodeBytes)
            errors << "node pool has " << nodes.m_dwBytesInUse << " bytes in use, trie has " << nodeBytes << "\n";
        if (records.m_dwBytesInUse != recordBytes)
            errors << "record pool has " << records.m_dwBytesInUse << " bytes in use, trie has " << recordBytes << "\n";
        CheckJump(table, errors);
        return errors.str();
    }

    // The level of the table's jump table, 0 when it has none.
    static int32_t JumpLevel(const Table& table) { return table.m_nJumpLevel; }

    static Shape GetShape(Table& table) {
        // Faults found during this walk are dropped with the checker; only Check reports them.
        Checker checker(table);
        checker.Visit(table.m_pRoot, 0, true);
        return {checker.nodes, checker.records, checker.counts};
    }

    // True when slot `digit` of the root holds a record directly.
    static bool RootHoldsRecord(Table& table, uint32_t digit) {
        void* p = table.m_pRoot->m_apSlots[digit];
        return p && Table::IsRecord(p);
    }

    // Returns the number stored in the record that was found, not the one asked for, so the caller
    // can compare the two. All bits set means that no record was found.
    static uint32_t RecordSequence(Table& table, typename Table::ArgType key, uint32_t sequence) {
        table.SetSearch(sequence);
        int32_t depth = 0;
        Record* r = table.Walk(key, depth);
        return r ? r->m_dwSequence : 0xFFFFFFFFu;
    }

    static uint32_t NodeBytes(Table& table) { return table.m_nodePool.GetElementSize(); }

private:
    // Every entry of the jump table names the node of its level on its
    // digit path, and is null where the trie has no such node.
    static void CheckJump(Table& table, std::ostringstream& errors) {
        const int32_t level = table.m_nJumpLevel;
        if (level == 0) {
            if (!table.m_jump.empty()) errors << "jump table without a level\n";
            return;
        }
        // One entry for each path of level digits at two bits a digit, so level 3 gives 64.
        // Entries that Collect never reaches stay null, which is what the table must hold there.
        std::vector<Node*> expected(size_t{1} << (2 * level), nullptr);
        Collect(table.m_pRoot, 0, 0, level, expected);
        // The sizes must agree before the loop below may index both vectors with the same i.
        if (table.m_jump.size() != expected.size()) {
            errors << "jump table of " << table.m_jump.size() << " entries at level " << level << "\n";
            return;
        }
        int wrong = 0;
        for (size_t i = 0; i < expected.size(); ++i) wrong += table.m_jump[i] != expected[i];
        if (wrong != 0) errors << wrong << " wrong entries in the jump table\n";
    }
    // Builds the index by reading the digit path as a base-4 number, first digit highest: digits
    // 2, 1, 3 give (2 * 4 + 1) * 4 + 3 = 39. A record met above the jump level ends its branch, so
    // the entries under it stay null.
    static void Collect(Node* node, int32_t level, size_t index, int32_t jumpLevel, std::vector<Node*>& out) {
        if (level == jumpLevel) {
            out[index] = node;
            return;
        }
        for (uint32_t d = 0; d < Table::kMaxFanout; ++d) {
            void* p = node->m_apSlots[d];
            if (p != nullptr && !Table::IsRecord(p))
                Collect(static_cast<Node*>(p), level + 1, index * 4 + d, jumpLevel, out);
        }
    }

    // The level is stored with the digit because it can differ from the position in the path: the
    // step below a sequence node jumps ahead to the first sequence level.
    struct Step {
        int32_t level;
        uint32_t digit;
    };

    struct Checker {
        explicit Checker(Table& t) : table(t) {}
        Table& table;
        std::ostringstream errors;
        int nodes = 0;
        int records = 0;
        std::vector<uint32_t> counts;
        std::vector<Step> path;
        int sequenceDepth = 0;  // sequence nodes above the current position

        // Handles one node and recurses into its children; level selects the digit its slots
        // branch on.
        void Visit(Node* node, int32_t level, bool root) {
            uint32_t occupied = 0;
            for (void* slot : node->m_apSlots) occupied += slot != nullptr;
            // The header word carries flags beside the count, so the count has to be masked out.
            const uint32_t count = node->m_dwHeader & Table::kCountMask;
            if (count != occupied)
                errors << "node of level " << level << " counts " << count << " of " << occupied << "\n";
            if (!root) {
                ++nodes;
                counts.push_back(count);
                if (occupied == 0) errors << "empty node at level " << level << "\n";
            }
            // Returning here also keeps the index into m_fanout below in range.
            if (level >= table.m_nLevels) {
                errors << "node below the last level\n";
                return;
            }
            for (uint32_t d = 0; d < Table::kMaxFanout; ++d) {
                void* p = node->m_apSlots[d];
                if (!p) continue;
                // A level may branch fewer ways than a node has slots; the surplus slots must stay
                // null.
                if (d >= table.m_fanout[size_t(level)]) errors << "slot beyond the fan-out\n";
                // Pushed before the slot is followed and popped afterwards, so at each record the
                // path holds exactly the digits that lead to it.
                path.push_back({level, d});
                if (Table::IsRecord(p)) {
                    CheckRecord(Table::AsRecord(p));
                } else {
                    Node* child = static_cast<Node*>(p);
                    const bool sequence = (child->m_dwHeader & Table::kSequenceFlag) != 0;
                    if (sequence) {
                        if (!table.m_pDup) errors << "sequence node in a unique table\n";
                        if (level >= table.m_nKeyLevels) errors << "sequence node below the key levels\n";
                        ++sequenceDepth;
                        CheckGroup(child);
                        // Key digits not yet used are skipped, since the records below share one
                        // key. With 16 key levels, a sequence node hanging from level 5 is visited
                        // as level 16, not 6.
                        Visit(child, table.m_nKeyLevels, false);
                        --sequenceDepth;
                    } else {
                        Visit(child, level + 1, false);
                    }
                }
                path.pop_back();
            }
        }

        // Every record below a sequence node has the same key.
        void CheckGroup(Node* sequenceNode) {
            // The two ends coincide when only one record lies below, and such a record needs no
            // sequence digits to tell it apart.
            Record* lowest = Table::LowestRecord(sequenceNode);
            Record* highest = Table::HighestRecord(sequenceNode);
            if (lowest == highest) errors << "sequence node over a single record\n";
            if (table.m_pKey->Compare(lowest->P().m_key, ArgOf(highest->P().m_key)) != 0)
                errors << "sequence node over records of different keys\n";
        }

        // Turns a stored key into the form Compare takes as its argument. This general overload
        // passes the store through; the more specialised ones below win for strings and for
        // combined keys, where each half is converted in turn.
        template <class S>
        static const S& ArgOf(const S& store) {
            return store;
        }
        template <int N>
        static const char* ArgOf(const CMemDbsSZStore<N>& store) {
            return store.m_sz;
        }
        template <class A, class B>
        static CMemDbsCombiData<A, B> ArgOf(const CMemDbsCombiStore<A, B>& store) {
            return CMemDbsCombiData<A, B>(ArgOf(store.m_a), ArgOf(store.m_b));
        }

        void CheckRecord(Record* r) {
            ++records;
            if (r->m_dwTag != 0) errors << "record tag not 0\n";
            if (table.m_pDup) {
                if (sequenceDepth == 0 && r->m_dwSequence != 0)
                    errors << "lone record numbered " << r->m_dwSequence << "\n";
                // GetStoredDigit receives only the key and the level, so the record's number is
                // handed over here, before any digit is requested.
                table.m_pDup->m_dwCompareSequence = r->m_dwSequence;
            }
            // The record lies on its own digit path.
            table.m_pKey->ResetDigitScan();
            for (const Step& step : path) {
                if (table.m_pKey->GetStoredDigit(r->P().m_key, step.level) != step.digit) {
                    errors << "record off its digit path at level " << step.level << "\n";
                    // One report per record is enough; later digits are not looked at.
                    break;
                }
            }
        }
    };
};
