#pragma once
// CMemDbs: the framework's in-memory table.
//
// Records of (key, value) are found through a digital trie over the digits
// that the key class cuts from a key (2 bits per level), and are chained into
// a second list in insertion order that a caller walks and inserts into at a
// current position. A record is lifted to the first slot on its key's digit
// path that it does not have to share; where two keys share further digits
// the slot holds a chain of one-child nodes down to the level where they
// differ.
//
// Modes, fixed at construction:
//   0  unique keys; inserting an existing key fails,
//   1  unique keys; inserting an existing key replaces its value,
//   2  duplicate keys, told apart by a hidden 32-bit sequence number. The
//      records of one key are numbered 0, 1, ... densely; a key with two or
//      more records has a sequence node in the key's slot below which the
//      records hang by the 16 digits of their numbers.
//
// The table does no locking: its owner serialises every call. Nodes and
// records come from two page pools owned by the table.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>
#include <vector>

#include "framework/memdbs/MemDbsAllocator.h"
#include "framework/memdbs/MemDbsKey.h"

template <class TKeyClass, class TValue>
class CMemDbs {
public:
    using KeyClass = TKeyClass;
    using DupKeyClass = CMemDbsDup<TKeyClass>;
    using KeyType = typename TKeyClass::KeyType;
    using ArgType = typename TKeyClass::ArgType;
    using RefType = typename TKeyClass::RefType;
    using StoreType = typename TKeyClass::StoreType;
    using ValueType = TValue;

    // Modes.
    static constexpr int32_t kUnique = 0;
    static constexpr int32_t kReplace = 1;
    static constexpr int32_t kDuplicate = 2;
    // Where Insert links a new record into the insertion order.
    static constexpr int32_t kAtHead = 0;
    static constexpr int32_t kAtTail = 1;
    static constexpr int32_t kBeforeCurrent = 2;  // after the cursor's predecessor
    static constexpr int32_t kAfterCurrent = 3;   // before the cursor's successor

    // A mode other than 1 or 2 makes a table of mode 0.
    explicit CMemDbs(int32_t mode);
    ~CMemDbs();
    CMemDbs(const CMemDbs&) = delete;
    CMemDbs& operator=(const CMemDbs&) = delete;

    // Adds a record. False when the key exists in mode 0, when the key is one
    // that no record can hold, when `where` is not 0 to 3, and when another
    // key with the very same digits is present (string keys that agree in all
    // the characters their digits cover). In mode 1 an existing key gets the
    // new value and the call returns true without touching the order or the
    // cursor.
    bool Insert(ArgType key, const TValue& value, int32_t where);
    bool Add(ArgType key, const TValue& value) { return Insert(key, value, kAtTail); }
    // Removes the key's record; in mode 2 its record number 0.
    bool Remove(ArgType key);
    // Mode 2: removes record number `sequence` of the key; the key's
    // highest-numbered record takes that number.
    bool RemoveDuplicate(ArgType key, uint32_t sequence);
    void RemoveAll();

    bool Lookup(ArgType key, TValue& value);
    // The address of the stored value, valid until the record is removed.
    bool LookupRef(ArgType key, TValue*& value);
    // Overwrites the value of an existing record; the cursor stays.
    bool SetValue(ArgType key, const TValue& value);

    // The record with the smallest key.
    bool GetFirst(RefType key, TValue& value);
    bool GetFirstRef(RefType key, TValue*& value);
    // The record with the smallest key greater than (or equal to) the given
    // one, whose key overwrites the argument. In mode 2 GetNext skips every
    // record of the given key and GetNextOrEqual returns record number 0.
    bool GetNext(RefType key, TValue& value) {
        if (QuickStep(key)) {
            HandOutStep(*m_pWalkAt, key, value);
            return true;
        }
        return GetNextAfterQuick(key, value);
    }
    bool GetNextRef(RefType key, TValue*& value) {
        if (QuickStep(key)) {
            HandOutStepRef(*m_pWalkAt, key, value);
            return true;
        }
        return GetNextRefAfterQuick(key, value);
    }
    bool GetNextOrEqual(RefType key, TValue& value);
    bool GetNextOrEqualRef(RefType key, TValue*& value);
    // The record with the greatest key less than or equal to the given one.
    bool GetPrevOrEqual(RefType key, TValue& value);

    // The first record of the insertion order; it becomes the current record.
    bool GetHead(RefType key, TValue& value);
    // The record at the cursor's successor; the cursor moves past it.
    bool GetNextInOrder(RefType key, TValue& value);

    void GetMemoryStatistics(CMemDbsAllocator::CStatistics& nodes, CMemDbsAllocator::CStatistics& records) const;
    int32_t GetCount() const { return m_nCount; }

private:
    template <class>
    friend class CMemDbsTestPeer;

    static constexpr uint32_t kMaxFanout = 4;
    // Key classes with fixed 2-bit digits offer them without tables or
    // virtual calls (not in mode 2, whose key object adds sequence digits).
    static constexpr bool kHasPlainDigits = requires { TKeyClass::kPlainDigits; };
    static constexpr uint32_t kSequenceFlag = 0x80000000u;
    static constexpr uint32_t kCountMask = 0x7FFFFFFFu;
    static constexpr uint32_t kNone = DupKeyClass::kNoSequence;

    // A trie node: bits 0 to 30 of the header count the occupied slots, bit
    // 31 marks a sequence node. A linked node never has header 0.
    struct Node {
        uint32_t m_dwHeader;
        void* m_apSlots[kMaxFanout];
    };

    struct Payload {
        Payload(ArgType key, const TValue& value) : m_key(key), m_value(value) {}
        StoreType m_key;
        TValue m_value;
    };

    // A record. Its first word is always 0. A slot holds a record's address
    // plus 1 (blocks are 8-byte aligned), so that a walk tells a record from
    // a node without reading the block it points to.
    struct Record {
        uint32_t m_dwTag;
        uint32_t m_dwSequence;  // mode 2; else see the ordered walk
        Record* m_pPrev;
        Record* m_pNext;
        alignas(Payload) unsigned char m_payload[sizeof(Payload)];

        Payload& P() { return *std::launder(reinterpret_cast<Payload*>(m_payload)); }
    };
    static_assert(std::is_standard_layout_v<Record>);
    static_assert(offsetof(Record, m_dwTag) == 0 && offsetof(Node, m_dwHeader) == 0);
    static_assert(alignof(Record) <= 8 && alignof(Node) <= 8, "pool blocks are 8-byte aligned");

    // An entry of the walk's key-order list. Small plain keys and values
    // are copied into it beside the record's address, so that a walk reads
    // the list alone, front to back, instead of records scattered over the
    // pool in the order they came. The record stays what counts: the copies
    // of values are not read while m_bValuesInRecords, set once a value's
    // address was handed out (the caller may write through it at any time)
    // and while a value changed since the copies were taken.
    static constexpr bool kCopies = kHasPlainDigits && std::is_trivially_copyable_v<StoreType> &&
                                    std::is_trivially_copyable_v<TValue> && sizeof(StoreType) + sizeof(TValue) <= 8;
    struct Copy {
        StoreType m_key;
        TValue m_value;
    };
    struct NoCopy {};
    struct Entry {
        Record* m_pRecord;
        [[no_unique_address]] std::conditional_t<kCopies, Copy, NoCopy> m_copy;
    };
    static Entry MakeEntry(Record* r) {
        if constexpr (kCopies) {
            return {r, {r->P().m_key, r->P().m_value}};
        } else {
            return {r, {}};
        }
    }
    static const StoreType& EntryKey(const Entry& e) {
        if constexpr (kCopies) {
            return e.m_copy.m_key;
        } else {
            return e.m_pRecord->P().m_key;
        }
    }
    bool ReadsCopies() const { return kCopies && !m_bValuesInRecords; }
    // Called where a value changes in its record.
    void NoteValueChanged() {
        if constexpr (kCopies) m_bValuesInRecords = true;
    }
    // Called where a value's address leaves the table.
    void NoteValueLent() {
        if constexpr (kCopies) m_bValuesLent = m_bValuesInRecords = true;
    }
    // Takes the values into the list again after a change, before a walk
    // steps along it.
    void RefreshCopies() {
        if constexpr (kCopies) {
            if (!m_bValuesInRecords || m_bValuesLent) return;
            for (Entry& e : m_order) e.m_copy.m_value = e.m_pRecord->P().m_value;
            m_bValuesInRecords = false;
        }
    }

    struct PathEntry {
        Node* m_pNode;
        uint32_t m_dwDigit;
        int32_t m_nLevel;
    };

    enum class SlotKind { Free, Present, Collision };
    struct InsertSlot {
        SlotKind m_kind;
        Node* m_pNode;
        uint32_t m_dwSlot;
        Record* m_pRecord;
    };

    static bool IsRecord(const void* p) { return (reinterpret_cast<uintptr_t>(p) & 1u) != 0; }
    static Record* AsRecord(const void* p) { return reinterpret_cast<Record*>(reinterpret_cast<uintptr_t>(p) - 1u); }
    static void* SlotOf(Record* r) { return reinterpret_cast<void*>(reinterpret_cast<uintptr_t>(r) + 1u); }
    static uint32_t Count(const Node* node) { return node->m_dwHeader & kCountMask; }
    // Only mode 2 has sequence nodes: the other modes do not read the
    // header of a node they pass.
    bool IsSequenceNode(const Node* node) const { return m_pDup != nullptr && (node->m_dwHeader & kSequenceFlag) != 0; }

    void SetSearch(uint32_t sequence) {
        if (m_pDup) m_pDup->m_dwSearchSequence = sequence;
    }
    uint32_t Digit(ArgType key, int32_t level) {
        if constexpr (kHasPlainDigits) {
            if (m_bPlainDigits) return KeyClass::PlainDigit(key, level);
        }
        return m_pKey->GetDigit(key, level);
    }
    uint32_t StoredDigit(Record* r, int32_t level) {
        if constexpr (kHasPlainDigits) {
            if (m_bPlainDigits) return KeyClass::PlainStoredDigit(r->P().m_key, level);
        }
        return m_pKey->GetStoredDigit(r->P().m_key, level);
    }
    void ResetDigitScan() {
        if constexpr (kHasPlainDigits) {
            if (m_bPlainDigits) return;
        }
        m_pKey->ResetDigitScan();
    }
    // Outside mode 2 the key object is a KeyClass itself, so its own
    // functions are called directly.
    bool IsValid(ArgType key) { return m_pDup ? m_pDup->IsValidKey(key) : m_pKey->KeyClass::IsValidKey(key); }
    int CompareRecord(Record* r, ArgType key) {
        if (m_pDup) return m_pDup->CompareWithSequence(r->P().m_key, r->m_dwSequence, key);
        return m_pKey->KeyClass::Compare(r->P().m_key, key);
    }
    int CompareKeyOnly(Record* r, ArgType key) { return m_pKey->KeyClass::Compare(r->P().m_key, key); }
    // The cursor: the current record (its neighbours are read when the
    // cursor is used: every change to the insertion order sets the cursor
    // anew), or else the gap between two records. During a walk's quick
    // steps the current record is the one at the walk's place.
    void SetCurrent(Record* r) {
        m_pCurrent = r;
        m_bCursorAtWalk = false;
    }
    void SetGap(Record* prev, Record* next) {
        m_pCurrent = nullptr;
        m_bCursorAtWalk = false;
        m_pCursorPrev = prev;
        m_pCursorNext = next;
    }
    // Called before the walk's place moves other than by a quick step.
    void PinCursor() {
        if (m_bCursorAtWalk) SetCurrent(m_pWalkAt->m_pRecord);
    }
    Record* CursorPrev() const {
        const Record* current = m_bCursorAtWalk ? m_pWalkAt->m_pRecord : m_pCurrent;
        return current ? current->m_pPrev : m_pCursorPrev;
    }
    Record* CursorNext() const {
        const Record* current = m_bCursorAtWalk ? m_pWalkAt->m_pRecord : m_pCurrent;
        return current ? current->m_pNext : m_pCursorNext;
    }
    void StoreKey(RefType key, Record* r) {
        if (m_pDup) {
            m_pDup->StoreKey(key, r->P().m_key);
        } else {
            m_pKey->KeyClass::StoreKey(key, r->P().m_key);
        }
    }
    bool HandOut(Record* r, RefType key, TValue& value) {
        if (!r) return false;
        StoreKey(key, r);
        value = r->P().m_value;
        SetCurrent(r);
        return true;
    }
    bool HandOutRef(Record* r, RefType key, TValue*& value) {
        if (!r) return false;
        StoreKey(key, r);
        NoteValueLent();
        value = &r->P().m_value;
        SetCurrent(r);
        return true;
    }

    // Asks for every cache line of a block at once: a removal reads the
    // header and the other slots of the nodes its walk passes, and the
    // record's links, a little after the walk has read one slot of each.
    template <class T>
    static void TouchSoon(const T* block) {
        __builtin_prefetch(block);
        __builtin_prefetch(reinterpret_cast<const char*>(block) + sizeof(T) - 1);
    }

    Node* NewNode(uint32_t header) {
        Node* node = static_cast<Node*>(m_nodePool.Alloc());
        node->m_dwHeader = header;
        for (uint32_t i = 0; i < kMaxFanout; ++i) node->m_apSlots[i] = nullptr;
        return node;
    }
    // Frees a node of the given level, which leaves the jump table too.
    void FreeNode(Node* node, int32_t level) {
        if (level == m_nJumpLevel && m_nJumpLevel > 0) m_jump[m_dwJumpIndex] = nullptr;
        m_nodePool.Free(node);
    }

    // The jump table of a large table with plain digits, outside mode 2:
    // entry p is the node of level J (m_nJumpLevel) whose path from the root
    // takes the J digits of p, null when that path reaches no such node.
    // Finds, inserts and removes start there instead of at the root. Nodes
    // never move, so an entry changes only when its node is made or freed;
    // the table is sized to the record count, J = 0 when there is none.
    bool JumpActive() const {
        if constexpr (kHasPlainDigits) return m_nJumpLevel > 0;
        return false;
    }
    static constexpr bool kHasPlainPrefix = requires(ArgType key) { TKeyClass::PlainPrefix(key, 1); };
    uint32_t JumpIndex(ArgType key) const {
        uint32_t index = 0;
        if constexpr (kHasPlainPrefix) {
            if (m_nJumpLevel > 0) index = KeyClass::PlainPrefix(key, m_nJumpLevel);
        } else if constexpr (kHasPlainDigits) {
            for (int32_t level = 0; level < m_nJumpLevel; ++level) index = index * 4 + KeyClass::PlainDigit(key, level);
        }
        return index;
    }
    // The key's node of level J (m_dwJumpIndex set to its entry), or null.
    Node* JumpNode(ArgType key) {
        if (!JumpActive()) return nullptr;
        m_dwJumpIndex = JumpIndex(key);
        return m_jump[m_dwJumpIndex];
    }
    // After a change of the record count: a new size when the count has
    // left the range the table was made for.
    void ResizeJump() {
        if constexpr (kHasPlainDigits) {
            if (m_bPlainDigits && (m_nCount >= m_nJumpGrowAt || m_nCount < m_nJumpShrinkAt)) BuildJump();
        }
    }
    void BuildJump();
    void FillJump(Node* node, int32_t level, uint32_t index);

    // The lowest record at or below `p`; `note` hears of every node passed
    // and the slot taken in it.
    template <class Note>
    static Record* DescendLowest(void* p, Note note) {
        while (!IsRecord(p)) {
            Node* node = static_cast<Node*>(p);
            uint32_t i = 0;
            while (node->m_apSlots[i] == nullptr) ++i;
            note(node, i);
            p = node->m_apSlots[i];
        }
        return AsRecord(p);
    }
    static Record* LowestRecord(void* p);
    static Record* HighestRecord(void* p);
    // The first level in [from, to) where the new key's digit differs from
    // the stored record's, -1 when there is none; the new key's digits are
    // kept in m_digits unless the key class finds the level from the bits.
    int32_t FirstDifference(ArgType key, Record* stored, int32_t from, int32_t to);
    static constexpr bool kHasFastDifference = requires(const StoreType& stored, ArgType key) {
        TKeyClass::PlainFirstDifference(stored, key, 0, 0);
    };
    // The new key's digit of a level that FirstDifference passed.
    uint32_t NewKeyDigit(ArgType key, int32_t level) {
        if constexpr (kHasFastDifference) {
            if (m_bPlainDigits) return KeyClass::PlainDigit(key, level);
        }
        return m_digits[static_cast<size_t>(level)];
    }
    // Replaces the content of `slot` (a record or a sequence node of another
    // key) by a chain of new nodes from level `start` down to `diff`, whose
    // last node holds the old content and the free slot for the new key.
    InsertSlot Split(ArgType key, void*& slot, void* old, Record* stored, int32_t start, int32_t diff, uint32_t flag);
    InsertSlot FindInsertSlot(ArgType key);
    // Walks to the key's record, noting the path; null when absent.
    Record* Walk(ArgType key, int32_t& depth, bool fromRoot = false);
    // The key's record without noting the path (not in mode 2).
    Record* Find(ArgType key);
    // Takes the record at the end of the noted path out of the trie.
    void Detach(int32_t depth);
    // Whether Detach of the record at the end of the noted path (outside
    // mode 2) frees the path's first node: the record's removal leaves one
    // other record below that node and no node with another child between.
    bool LiftLeavesStart(int32_t depth) const;
    Record* RemoveLeaf(ArgType key);
    // The record nearest to the key above it (upward) or below it, or the
    // key's own record with orEqual; null when there is none.
    Record* Seek(ArgType key, bool orEqual, bool upward);
    // The key's record (in mode 2 its record number 0), null when none.
    Record* FindRecord(ArgType key);
    Record* SeekGreater(ArgType key, bool orEqual) { return Seek(key, orEqual, true); }
    Record* SeekLess(ArgType key, bool orEqual) { return Seek(key, orEqual, false); }
    Record* GetFirstLeaf() { return Count(m_pRoot) == 0 ? nullptr : LowestRecord(m_pRoot); }

    // The ordered walk (GetFirst, then GetNext with the key handed out),
    // outside mode 2. The walk keeps the path to the record it handed out
    // last, so that GetNext takes the next slot along it instead of seeking
    // from the root, and notes the records it hands out: a walk that gets
    // to the end leaves the table's records listed in key order, and the
    // walks that follow step along the list. The list outlives changes to
    // the table: records added since it was made and records of it removed
    // since are noted beside it (a record's sequence field, unused outside
    // mode 2, holds its place among the added ones plus 1), and the next
    // walk that goes past its first record merges them in. Too many changes
    // drop the list; the walk after them notes it anew.
    Record* StartWalk();
    // With `known` false the key is not the walk's and the caller seeks;
    // else the record after it, null after the last.
    Record* ContinueWalk(ArgType key, bool& known);
    // The lowest record at or below `p`, noting the path to it.
    Record* DescendLowest(void* p);
    // The record of GetNext: the walk's next one, else found by a seek.
    Record* NextAfter(ArgType key) {
        if (m_pWalkAt != nullptr && IsWalkKey(m_pWalkAt->m_pRecord, key)) {
            Entry* const next = m_pWalkAt + 1;
            Entry* const end = m_order.data() + m_order.size();
            if (next == end) return nullptr;
            m_pWalkAt = next;
            if (static_cast<size_t>(end - next) > kWalkAhead) __builtin_prefetch(next[kWalkAhead].m_pRecord);
            if constexpr (kPrefetchesKeys) {
                if (static_cast<size_t>(end - next) > kKeyAhead)
                    KeyClass::PrefetchStored(next[kKeyAhead].m_pRecord->P().m_key);
            }
            return next->m_pRecord;
        }
        return NextAfterSlow(key);
    }
    // GetNext's common step, taken before anything else when the key is
    // the one handed out last and the list goes on well beyond it: moves
    // the walk's place to the next entry, whose record is then handed out.
    bool QuickStep(ArgType key) {
        Entry* const at = m_pWalkAt;
        if (!(at < m_pWalkQuick) || !m_pKey->KeyClass::IsValidKey(key) || !IsQuickWalkKey(*at, key)) return false;
        m_pWalkAt = at + 1;
        // Read before it is written: a store at every step made the walk
        // of small copied records twice as slow.
        if (!m_bCursorAtWalk) m_bCursorAtWalk = true;
        // The records lie in the pool in the order they came; the list
        // says which ones the walk takes next. Keys held outside the record
        // (long texts) are fetched once their record is at hand.
        if (!ReadsCopies()) __builtin_prefetch(at[1 + kWalkAhead].m_pRecord);
        if constexpr (kPrefetchesKeys) KeyClass::PrefetchStored(at[1 + kKeyAhead].m_pRecord->P().m_key);
        return true;
    }
    // Hands out the record of a quick step (never in mode 2), which is
    // current already.
    void HandOutStep(const Entry& e, RefType key, TValue& value) {
        m_pKey->KeyClass::StoreKey(key, EntryKey(e));
        if constexpr (kCopies) {
            if (ReadsCopies()) {
                value = e.m_copy.m_value;
                return;
            }
        }
        value = e.m_pRecord->P().m_value;
    }
    void HandOutStepRef(const Entry& e, RefType key, TValue*& value) {
        m_pKey->KeyClass::StoreKey(key, EntryKey(e));
        NoteValueLent();
        value = &e.m_pRecord->P().m_value;
    }
    static constexpr bool kPrefetchesKeys = requires(const StoreType& k) { KeyClass::PrefetchStored(k); };
    // Sets the walk's place to entry `at` of the list.
    void SetWalkPlace(size_t at) {
        PinCursor();
        m_pWalkAt = m_order.data() + at;
        const size_t size = m_order.size();
        m_pWalkQuick = m_order.data() + (size > kWalkAhead + 1 ? size - kWalkAhead - 1 : 0);
    }
    Record* NextAfterSlow(ArgType key);
    // GetNext when the quick step was not taken.
    bool GetNextAfterQuick(RefType key, TValue& value);
    bool GetNextRefAfterQuick(RefType key, TValue*& value);
    bool IsWalkKey(Record* r, ArgType key) {
        if constexpr (kHasPlainDigits) {
            if (m_bPlainDigits) return KeyClass::PlainEqual(r->P().m_key, key);
        }
        return CompareKeyOnly(r, key) == 0;
    }
    // The same outside mode 2, where the quick steps are taken.
    bool IsQuickWalkKey(const Entry& e, ArgType key) {
        if constexpr (kHasPlainDigits) return KeyClass::PlainEqual(EntryKey(e), key);
        return CompareKeyOnly(e.m_pRecord, key) == 0;
    }
    // Called on every change to the trie: ends the walk in progress.
    void EndWalk() {
        PinCursor();
        m_bNoting = false;
        m_pWalkRecord = nullptr;
        m_nWalkDepth = 0;
        m_pWalkAt = nullptr;
        m_pWalkQuick = nullptr;
        m_pFirstUnmerged = nullptr;
        m_pStem = nullptr;
    }
    // Whether two stored keys can be ordered without the trie, which the
    // merge of added records needs.
    static constexpr bool kKeepsOrder = MemDbsStoredKeys::kComparable<TKeyClass>;
    bool StoredLess(const StoreType& a, const StoreType& b) {
        if constexpr (kKeepsOrder) return MemDbsStoredKeys::Compare(*m_pKey, a, b) < 0;
        return false;
    }
    bool StoredLess(Record* a, Record* b) { return StoredLess(a->P().m_key, b->P().m_key); }
    size_t PendingLimit() const { return 32 + m_order.size() / 64; }
    void NoteAdded(Record* r);
    void NoteRemoved(Record* r);
    void DropOrder();
    // Brings the list up to date with the changes noted beside it, moving
    // only the entries between the first and the last change and shifting
    // those after them once.
    void MergeOrder();
    // The smallest place p <= hi in the list such that the records from p
    // to hi all come after `r`.
    size_t PlaceBefore(Record* r, size_t hi);
    // The deepest node below which every record hangs, reached from the
    // root through nodes of one child; Find starts there (its final compare
    // makes up for the digits it skips). Found again after each change.
    void FindStem();

    void Link(Record* r, int32_t where);
    void Unlink(Record* r);
    void Destroy(Record* r) {
        r->P().~Payload();
        m_recordPool.Free(r);
    }
    // Unlinks, destroys and frees a record that left the trie.
    void Discard(Record* r);

    KeyClass* m_pKey = nullptr;
    DupKeyClass* m_pDup = nullptr;  // the key object in mode 2
    bool m_bPlainDigits = false;
    int32_t m_nMode = kUnique;
    CMemDbsAllocator m_nodePool;
    CMemDbsAllocator m_recordPool;
    Node* m_pRoot = nullptr;
    int32_t m_nLevels = 0;     // with the sequence digits in mode 2
    int32_t m_nKeyLevels = 0;  // without them
    std::vector<uint32_t> m_fanout;
    Record* m_pHead = nullptr;
    Record* m_pTail = nullptr;
    Record* m_pCurrent = nullptr;
    bool m_bCursorAtWalk = false;
    Record* m_pCursorPrev = nullptr;  // the gap, when no record is current
    Record* m_pCursorNext = nullptr;
    int32_t m_nCount = 0;
    std::vector<PathEntry> m_path;
    std::vector<uint32_t> m_digits;
    // The walk: the path from the root to m_pWalkRecord; the records
    // handed out since GetFirst while m_bNoting, all of them in key order
    // while m_bOrderListed (but for the changes in m_added and m_removed),
    // and the walk's place in that list while it has no changes pending.
    // The entries of a removed record are taken by its neighbour in the
    // list, so that every entry is a live record and the list stays in key
    // order (each record's entries stand together) until the merge drops
    // the places noted in m_removed.
    static constexpr size_t kWalkAhead = 16;
    static constexpr size_t kKeyAhead = 6;
    std::vector<PathEntry> m_walk;
    int32_t m_nWalkDepth = 0;
    Record* m_pWalkRecord = nullptr;
    std::vector<Entry> m_order;
    std::vector<Record*> m_added;   // not in m_order yet
    std::vector<size_t> m_removed;  // places in m_order to drop, some more than once
    // The merge's working lists, kept between merges while they are small.
    std::vector<size_t> m_mergePlaces;
    std::vector<Entry> m_mergeMiddle;
    bool m_bNoting = false;
    bool m_bOrderListed = false;
    bool m_bValuesInRecords = false;
    bool m_bValuesLent = false;
    // The entry of the record handed out last, null when the walk has no
    // place in the list; before m_pWalkQuick a step needs no check for the
    // list's end (null when m_pWalkAt is).
    Entry* m_pWalkAt = nullptr;
    Entry* m_pWalkQuick = nullptr;
    // The first record, handed out by GetFirst while changes were pending.
    Record* m_pFirstUnmerged = nullptr;
    Node* m_pStem = nullptr;  // null: to be found
    std::vector<Node*> m_jump;
    int32_t m_nJumpLevel = 0;
    uint32_t m_dwJumpIndex = 0;  // the entry of the key walked last
    int32_t m_nJumpGrowAt = INT32_MAX;
    int32_t m_nJumpShrinkAt = 0;
    bool m_bWalkFromJump = false;  // m_path starts at a node of the jump table
    int32_t m_nStemLevel = 0;
};

// ---------------------------------------------------------------------------

template <class K, class V>
CMemDbs<K, V>::CMemDbs(int32_t mode) {
    m_nMode = (mode == kReplace || mode == kDuplicate) ? mode : kUnique;
    if (m_nMode == kDuplicate) {
        m_pDup = new DupKeyClass();
        m_pKey = m_pDup;
    } else {
        m_pKey = new KeyClass();
    }
    m_recordPool.Init(static_cast<uint32_t>(sizeof(Record)) + m_pKey->GetStoreSize(), false, true);
    m_pKey->Setup();
    m_bPlainDigits = kHasPlainDigits && m_pDup == nullptr;
    m_nLevels = m_pKey->GetLevelCount();
    m_nKeyLevels = m_pDup ? m_pDup->GetKeyLevelCount() : m_nLevels;
    m_fanout.resize(static_cast<size_t>(m_nLevels));
    for (int32_t i = 0; i < m_nLevels; ++i) {
        const uint32_t fanout = m_pKey->GetFanout(i);
        if (fanout == 0 || fanout > kMaxFanout) {
            std::fprintf(stderr, "CMemDbs: a key class with digits wider than 2 bits\n");
            std::abort();
        }
        m_fanout[static_cast<size_t>(i)] = fanout;
    }
    m_nodePool.Init(static_cast<uint32_t>(sizeof(Node)), true, true);
    m_pRoot = new Node{};
    m_path.resize(static_cast<size_t>(m_nLevels) + 1);
    m_walk.resize(static_cast<size_t>(m_nLevels) + 1);
    m_digits.resize(static_cast<size_t>(m_nLevels) + 1);
    if (m_bPlainDigits) BuildJump();
}

template <class K, class V>
void CMemDbs<K, V>::BuildJump() {
    // About four records or more per entry: the nodes of level J are then
    // mostly there. Small tables go without.
    constexpr int32_t kMinLevel = 3;
    constexpr int32_t kMaxLevel = 8;
    const auto entries = [](int32_t level) { return int64_t{1} << (2 * level); };
    int32_t level = 0;
    while (level < kMaxLevel && level + 1 < m_nLevels && entries(level + 1) * 4 <= m_nCount) ++level;
    if (level < kMinLevel) level = 0;
    m_nJumpLevel = level;
    m_nJumpGrowAt = static_cast<int32_t>(std::min<int64_t>(entries(std::max(level, kMinLevel - 1) + 1) * 4, INT32_MAX));
    if (level >= kMaxLevel || level + 1 >= m_nLevels) m_nJumpGrowAt = INT32_MAX;
    m_nJumpShrinkAt = level > 0 ? static_cast<int32_t>(entries(level)) : 0;
    if (level == 0) {
        std::vector<Node*>().swap(m_jump);
        return;
    }
    m_jump.assign(static_cast<size_t>(entries(level)), nullptr);
    FillJump(m_pRoot, 0, 0);
}

template <class K, class V>
void CMemDbs<K, V>::FillJump(Node* node, int32_t level, uint32_t index) {
    if (level == m_nJumpLevel) {
        m_jump[index] = node;
        return;
    }
    for (uint32_t d = 0; d < kMaxFanout; ++d) {
        void* p = node->m_apSlots[d];
        if (p != nullptr && !IsRecord(p)) FillJump(static_cast<Node*>(p), level + 1, index * 4 + d);
    }
}

template <class K, class V>
CMemDbs<K, V>::~CMemDbs() {
    RemoveAll();
    delete m_pRoot;
    delete m_pKey;
}

template <class K, class V>
typename CMemDbs<K, V>::Record* CMemDbs<K, V>::LowestRecord(void* p) {
    return DescendLowest(p, [](Node*, uint32_t) {});
}

template <class K, class V>
typename CMemDbs<K, V>::Record* CMemDbs<K, V>::HighestRecord(void* p) {
    while (!IsRecord(p)) {
        Node* node = static_cast<Node*>(p);
        uint32_t i = kMaxFanout - 1;
        while (node->m_apSlots[i] == nullptr) --i;
        p = node->m_apSlots[i];
    }
    return AsRecord(p);
}

template <class K, class V>
int32_t CMemDbs<K, V>::FirstDifference(ArgType key, Record* stored, int32_t from, int32_t to) {
    if constexpr (kHasFastDifference) {
        if (m_bPlainDigits) return K::PlainFirstDifference(stored->P().m_key, key, from, to);
    }
    for (int32_t level = from; level < to; ++level) {
        const uint32_t d = Digit(key, level);
        m_digits[static_cast<size_t>(level)] = d;
        if (d != StoredDigit(stored, level)) return level;
    }
    return -1;
}

template <class K, class V>
typename CMemDbs<K, V>::InsertSlot CMemDbs<K, V>::Split(ArgType key, void*& slot, void* old, Record* stored,
                                                        int32_t start, int32_t diff, uint32_t flag) {
    Node* node = NewNode(flag | (diff == start ? 2u : 1u));
    slot = node;
    if (start == m_nJumpLevel && JumpActive()) m_jump[JumpIndex(key)] = node;
    for (int32_t level = start; level < diff; ++level) {
        Node* next = NewNode(level + 1 == diff ? 2u : 1u);
        node->m_apSlots[NewKeyDigit(key, level)] = next;
        node = next;
        if (level + 1 == m_nJumpLevel && JumpActive()) m_jump[JumpIndex(key)] = node;
    }
    node->m_apSlots[StoredDigit(stored, diff)] = old;
    return {SlotKind::Free, node, NewKeyDigit(key, diff), nullptr};
}

template <class K, class V>
typename CMemDbs<K, V>::InsertSlot CMemDbs<K, V>::FindInsertSlot(ArgType key) {
    EndWalk();
    ResetDigitScan();
    Node* node = m_pRoot;
    int32_t level = 0;
    if (Node* jump = JumpNode(key)) {
        node = jump;
        level = m_nJumpLevel;
    }
    for (;;) {
        const uint32_t d = Digit(key, level);
        TouchSoon(node);
        void*& slot = node->m_apSlots[d];
        if (slot == nullptr) {
            ++node->m_dwHeader;
            return {SlotKind::Free, node, d, nullptr};
        }
        if (!IsRecord(slot)) {
            Node* child = static_cast<Node*>(slot);
            if (IsSequenceNode(child)) {
                if (m_pDup->m_dwSearchSequence == kNone) {
                    Record* top = HighestRecord(child);
                    if (CompareKeyOnly(top, key) == 0) {
                        // Another record of this key: it gets the next number.
                        m_pDup->m_dwSearchSequence = top->m_dwSequence + 1;
                    } else {
                        // The group of another key on the same path: split
                        // where the two keys part.
                        const int32_t diff = FirstDifference(key, top, level + 1, m_nKeyLevels);
                        if (diff < 0) return {SlotKind::Collision, nullptr, 0, nullptr};
                        return Split(key, slot, child, top, level + 1, diff, 0);
                    }
                }
                node = child;
                level = m_nKeyLevels;
                continue;
            }
            node = child;
            ++level;
            continue;
        }

        // The slot holds a record: find the level where the keys part.
        Record* r = AsRecord(slot);
        int32_t start = level + 1;
        int32_t end = m_nLevels;
        uint32_t flag = 0;
        if (m_pDup) {
            if (level >= m_nKeyLevels) {
                m_pDup->m_dwCompareSequence = r->m_dwSequence;
            } else if (m_pDup->m_dwSearchSequence != kNone) {
                m_pDup->m_dwCompareSequence = r->m_dwSequence;
                start = m_nKeyLevels;
                flag = kSequenceFlag;
            } else if (CompareKeyOnly(r, key) == 0) {
                // A second record of a key that had one: numbers 0 and 1.
                m_pDup->m_dwCompareSequence = r->m_dwSequence;
                m_pDup->m_dwSearchSequence = r->m_dwSequence + 1;
                start = m_nKeyLevels;
                flag = kSequenceFlag;
            } else {
                end = m_nKeyLevels;
            }
        }
        const int32_t diff = FirstDifference(key, r, start, end);
        if (diff < 0) {
            if (CompareRecord(r, key) == 0) return {SlotKind::Present, nullptr, 0, r};
            // Another key with the same digits (a long text): refused.
            return {SlotKind::Collision, nullptr, 0, nullptr};
        }
        return Split(key, slot, slot, r, start, diff, flag);
    }
}

template <class K, class V>
typename CMemDbs<K, V>::Record* CMemDbs<K, V>::Walk(ArgType key, int32_t& depth, bool fromRoot) {
    ResetDigitScan();
    Node* node = m_pRoot;
    int32_t level = 0;
    depth = 0;
    Node* const jump = JumpNode(key);
    m_bWalkFromJump = jump != nullptr && !fromRoot;
    if (m_bWalkFromJump) {
        node = jump;
        level = m_nJumpLevel;
    }
    for (;;) {
        const uint32_t d = Digit(key, level);
        m_path[static_cast<size_t>(depth)] = {node, d, level};
        TouchSoon(node);
        void* p = node->m_apSlots[d];
        if (p == nullptr) return nullptr;
        if (IsRecord(p)) {
            Record* r = AsRecord(p);
            TouchSoon(r);
            return CompareRecord(r, key) == 0 ? r : nullptr;
        }
        Node* child = static_cast<Node*>(p);
        level = IsSequenceNode(child) ? m_nKeyLevels : level + 1;
        node = child;
        ++depth;
    }
}

template <class K, class V>
typename CMemDbs<K, V>::Record* CMemDbs<K, V>::Find(ArgType key) {
    if constexpr (kHasPlainDigits) {
        if (m_bPlainDigits) {
            if (m_pStem == nullptr) FindStem();
            const Node* start = m_pStem;
            int32_t from = m_nStemLevel;
            if (m_nStemLevel < m_nJumpLevel) {
                if (const Node* jump = m_jump[JumpIndex(key)]) {
                    start = jump;
                    from = m_nJumpLevel;
                }
            }
            const void* p = start->m_apSlots[K::PlainDigit(key, from)];
            for (int32_t level = from + 1; p != nullptr && !IsRecord(p); ++level)
                p = static_cast<const Node*>(p)->m_apSlots[K::PlainDigit(key, level)];
            if (p == nullptr) return nullptr;
            Record* r = AsRecord(p);
            return K::PlainEqual(r->P().m_key, key) ? r : nullptr;
        }
    }
    ResetDigitScan();
    const Node* node = m_pRoot;
    for (int32_t level = 0;; ++level) {
        void* p = node->m_apSlots[Digit(key, level)];
        if (p == nullptr) return nullptr;
        if (IsRecord(p)) {
            Record* r = AsRecord(p);
            return CompareRecord(r, key) == 0 ? r : nullptr;
        }
        node = static_cast<const Node*>(p);
    }
}

template <class K, class V>
void CMemDbs<K, V>::FindStem() {
    Node* node = m_pRoot;
    int32_t level = 0;
    while (Count(node) == 1) {
        void* only = nullptr;
        for (uint32_t i = 0; i < kMaxFanout && !only; ++i) only = node->m_apSlots[i];
        if (IsRecord(only) || (static_cast<Node*>(only)->m_dwHeader & kSequenceFlag)) break;
        node = static_cast<Node*>(only);
        ++level;
    }
    m_pStem = node;
    m_nStemLevel = level;
}

template <class K, class V>
void CMemDbs<K, V>::Detach(int32_t depth) {
    EndWalk();
    Node* parent = m_path[static_cast<size_t>(depth)].m_pNode;
    parent->m_apSlots[m_path[static_cast<size_t>(depth)].m_dwDigit] = nullptr;
    --parent->m_dwHeader;
    // A node left without children goes too (only a sequence node whose
    // records hung directly in its slots can get there).
    while (depth > 0 && Count(parent) == 0) {
        FreeNode(parent, m_path[static_cast<size_t>(depth)].m_nLevel);
        --depth;
        parent = m_path[static_cast<size_t>(depth)].m_pNode;
        parent->m_apSlots[m_path[static_cast<size_t>(depth)].m_dwDigit] = nullptr;
        --parent->m_dwHeader;
    }
    if (depth == 0 || parent->m_dwHeader != 1) return;
    void* remaining = nullptr;
    for (uint32_t i = 0; i < kMaxFanout && !remaining; ++i) remaining = parent->m_apSlots[i];
    if (!IsRecord(remaining)) return;
    // Lift the remaining record to the first ancestor that has other children.
    FreeNode(parent, m_path[static_cast<size_t>(depth)].m_nLevel);
    int32_t j = depth - 1;
    while (j > 0 && Count(m_path[static_cast<size_t>(j)].m_pNode) == 1) {
        FreeNode(m_path[static_cast<size_t>(j)].m_pNode, m_path[static_cast<size_t>(j)].m_nLevel);
        --j;
    }
    m_path[static_cast<size_t>(j)].m_pNode->m_apSlots[m_path[static_cast<size_t>(j)].m_dwDigit] = remaining;
}

template <class K, class V>
bool CMemDbs<K, V>::LiftLeavesStart(int32_t depth) const {
    const Node* parent = m_path[static_cast<size_t>(depth)].m_pNode;
    if (Count(parent) != 2) return false;
    // The parent's other child must be a record, to be lifted.
    const uint32_t gone = m_path[static_cast<size_t>(depth)].m_dwDigit;
    for (uint32_t i = 0; i < kMaxFanout; ++i) {
        if (i != gone && parent->m_apSlots[i] != nullptr && !IsRecord(parent->m_apSlots[i])) return false;
    }
    for (int32_t j = depth - 1; j >= 0; --j) {
        if (Count(m_path[static_cast<size_t>(j)].m_pNode) != 1) return false;
    }
    return true;
}

template <class K, class V>
typename CMemDbs<K, V>::Record* CMemDbs<K, V>::RemoveLeaf(ArgType key) {
    int32_t depth = 0;
    Record* r = Walk(key, depth);
    // A lift past the node where the walk started needs the path from the
    // root.
    if (r && m_bWalkFromJump && LiftLeavesStart(depth)) r = Walk(key, depth, true);
    if (r) Detach(depth);
    return r;
}

template <class K, class V>
typename CMemDbs<K, V>::Record* CMemDbs<K, V>::Seek(ArgType key, bool orEqual, bool upward) {
    // Whether a record that compares `c` to the sought key is on the sought side.
    const auto beyond = [upward](int c) { return upward ? c > 0 : c < 0; };
    ResetDigitScan();
    Node* node = m_pRoot;
    int32_t level = 0;
    int32_t depth = 0;
    for (;;) {
        const uint32_t d = Digit(key, level);
        m_path[static_cast<size_t>(depth)] = {node, d, level};
        void* p = node->m_apSlots[d];
        if (p == nullptr) break;
        if (IsRecord(p)) {
            Record* r = AsRecord(p);
            const int c = CompareRecord(r, key);
            if (beyond(c) || (orEqual && c == 0)) return r;
            break;
        }
        Node* child = static_cast<Node*>(p);
        if (IsSequenceNode(child)) {
            // The records below are all of one key; when it is another key,
            // they all come after the sought key or all before it.
            Record* nearest = upward ? LowestRecord(child) : HighestRecord(child);
            const int c = CompareKeyOnly(nearest, key);
            if (beyond(c)) return nearest;
            if (c != 0) break;
            level = m_nKeyLevels;
        } else {
            ++level;
        }
        node = child;
        ++depth;
    }
    // Back up the path to the first slot beside it on the sought side.
    for (; depth >= 0; --depth) {
        const PathEntry& at = m_path[static_cast<size_t>(depth)];
        if (upward) {
            const uint32_t fanout = m_fanout[static_cast<size_t>(at.m_nLevel)];
            for (uint32_t i = at.m_dwDigit + 1; i < fanout; ++i) {
                if (at.m_pNode->m_apSlots[i]) return LowestRecord(at.m_pNode->m_apSlots[i]);
            }
        } else {
            for (uint32_t i = at.m_dwDigit; i-- > 0;) {
                if (at.m_pNode->m_apSlots[i]) return HighestRecord(at.m_pNode->m_apSlots[i]);
            }
        }
    }
    return nullptr;
}

template <class K, class V>
void CMemDbs<K, V>::Link(Record* r, int32_t where) {
    Record* after = nullptr;  // the record the new one follows; null: at the head
    switch (where) {
        case kAtHead:
            after = nullptr;
            break;
        case kAtTail:
            after = m_pTail;
            break;
        case kBeforeCurrent:
            after = CursorPrev();
            break;
        default:
            after = CursorNext() ? CursorNext()->m_pPrev : m_pTail;
            break;
    }
    r->m_pPrev = after;
    r->m_pNext = after ? after->m_pNext : m_pHead;
    if (r->m_pNext)
        r->m_pNext->m_pPrev = r;
    else
        m_pTail = r;
    if (after)
        after->m_pNext = r;
    else
        m_pHead = r;
}

template <class K, class V>
void CMemDbs<K, V>::Unlink(Record* r) {
    if (r->m_pPrev)
        r->m_pPrev->m_pNext = r->m_pNext;
    else
        m_pHead = r->m_pNext;
    if (r->m_pNext)
        r->m_pNext->m_pPrev = r->m_pPrev;
    else
        m_pTail = r->m_pPrev;
}

template <class K, class V>
void CMemDbs<K, V>::Discard(Record* r) {
    if (!m_pDup) NoteRemoved(r);
    Unlink(r);
    SetGap(r->m_pPrev, r->m_pNext);
    Destroy(r);
    --m_nCount;
    ResizeJump();
}

template <class K, class V>
bool CMemDbs<K, V>::Insert(ArgType key, const V& value, int32_t where) {
    if (where < kAtHead || where > kAfterCurrent) return false;
    if (!IsValid(key)) return false;
    // The record is built first, so that a copy that throws leaves the table
    // as it was.
    Record* r = static_cast<Record*>(m_recordPool.Alloc());
    try {
        new (r->m_payload) Payload(key, value);
    } catch (...) {
        m_recordPool.Free(r);
        throw;
    }
    r->m_dwTag = 0;
    unsigned char* const extra = reinterpret_cast<unsigned char*>(r) + sizeof(Record);
    if (m_pDup)
        m_pDup->AttachStore(r->P().m_key, extra);
    else
        m_pKey->KeyClass::AttachStore(r->P().m_key, extra);

    SetSearch(kNone);
    const InsertSlot at = FindInsertSlot(key);
    if (at.m_kind != SlotKind::Free) {
        bool replaced = false;
        if (at.m_kind == SlotKind::Present && m_nMode == kReplace) {
            at.m_pRecord->P().m_value = value;
            NoteValueChanged();
            replaced = true;
        }
        Destroy(r);
        return replaced;
    }
    at.m_pNode->m_apSlots[at.m_dwSlot] = SlotOf(r);
    r->m_dwSequence = (m_pDup && m_pDup->m_dwSearchSequence != kNone) ? m_pDup->m_dwSearchSequence : 0;
    Link(r, where);
    SetCurrent(r);
    ++m_nCount;
    ResizeJump();
    if (!m_pDup) NoteAdded(r);
    return true;
}

template <class K, class V>
bool CMemDbs<K, V>::Remove(ArgType key) {
    if (m_pDup) return RemoveDuplicate(key, 0);
    if (!IsValid(key)) return false;
    Record* r = RemoveLeaf(key);
    if (!r) return false;
    Discard(r);
    return true;
}

template <class K, class V>
bool CMemDbs<K, V>::RemoveDuplicate(ArgType key, uint32_t sequence) {
    if (!m_pDup || sequence == kNone || !m_pKey->IsValidKey(key)) return false;
    SetSearch(sequence);
    Record* r = RemoveLeaf(key);
    if (!r) return false;
    // The key's highest-numbered record takes the freed number.
    SetSearch(kNone);
    Record* m = SeekLess(key, false);
    if (m && m->m_dwSequence > sequence && CompareKeyOnly(m, key) == 0) {
        SetSearch(m->m_dwSequence);
        RemoveLeaf(key);
        SetSearch(m->m_dwSequence == 1 ? kNone : sequence);
        const InsertSlot at = FindInsertSlot(key);
        at.m_pNode->m_apSlots[at.m_dwSlot] = SlotOf(m);
        m->m_dwSequence = sequence;
    }
    Discard(r);
    return true;
}

template <class K, class V>
void CMemDbs<K, V>::RemoveAll() {
    EndWalk();
    if (m_nCount <= 0) return;
    DropOrder();
    std::vector<Entry>().swap(m_order);
    for (Record* r = m_pHead; r;) {
        Record* next = r->m_pNext;
        r->P().~Payload();
        r = next;
    }
    m_nodePool.FreeAll();
    m_recordPool.FreeAll();
    *m_pRoot = Node{};
    m_pHead = m_pTail = nullptr;
    SetGap(nullptr, nullptr);
    m_nCount = 0;
    if (m_bPlainDigits) BuildJump();
}

template <class K, class V>
typename CMemDbs<K, V>::Record* CMemDbs<K, V>::FindRecord(ArgType key) {
    if (!IsValid(key)) return nullptr;
    SetSearch(0);
    int32_t depth = 0;
    return m_pDup ? Walk(key, depth) : Find(key);
}

template <class K, class V>
bool CMemDbs<K, V>::Lookup(ArgType key, V& value) {
    Record* r = FindRecord(key);
    if (!r) return false;
    value = r->P().m_value;
    SetCurrent(r);
    return true;
}

template <class K, class V>
bool CMemDbs<K, V>::LookupRef(ArgType key, V*& value) {
    Record* r = FindRecord(key);
    if (!r) return false;
    NoteValueLent();
    value = &r->P().m_value;
    SetCurrent(r);
    return true;
}

template <class K, class V>
bool CMemDbs<K, V>::SetValue(ArgType key, const V& value) {
    Record* r = FindRecord(key);
    if (!r) return false;
    r->P().m_value = value;
    NoteValueChanged();
    return true;
}

template <class K, class V>
typename CMemDbs<K, V>::Record* CMemDbs<K, V>::DescendLowest(void* p) {
    m_pWalkRecord = DescendLowest(p, [this](Node* node, uint32_t slot) {
        m_walk[static_cast<size_t>(m_nWalkDepth++)] = {node, slot, 0};
    });
    return m_pWalkRecord;
}

template <class K, class V>
typename CMemDbs<K, V>::Record* CMemDbs<K, V>::StartWalk() {
    if (m_pDup) return GetFirstLeaf();
    PinCursor();
    if (m_bOrderListed) {
        if (m_added.empty() && m_removed.empty()) {
            if (m_order.empty()) return nullptr;
            RefreshCopies();
            SetWalkPlace(0);
            return m_order[0].m_pRecord;
        }
        // The merge waits until the walk goes on: a caller that only wants
        // the first record does not pay for it.
        m_pFirstUnmerged = GetFirstLeaf();
        return m_pFirstUnmerged;
    }
    m_nWalkDepth = 0;
    m_pWalkRecord = nullptr;
    m_pWalkAt = m_pWalkQuick = nullptr;
    m_order.clear();
    if constexpr (kCopies) m_bValuesInRecords = m_bValuesLent;
    if (Count(m_pRoot) == 0) {
        // Nothing to list: the empty list stands, and takes the changes.
        m_bOrderListed = true;
        return nullptr;
    }
    Record* first = DescendLowest(m_pRoot);
    m_order.push_back(MakeEntry(first));
    m_bNoting = true;
    return first;
}

template <class K, class V>
typename CMemDbs<K, V>::Record* CMemDbs<K, V>::ContinueWalk(ArgType key, bool& known) {
    known = false;
    PinCursor();
    if (m_pFirstUnmerged != nullptr) {
        Record* first = m_pFirstUnmerged;
        m_pFirstUnmerged = nullptr;
        if (!IsWalkKey(first, key)) return nullptr;
        MergeOrder();
        if (!m_bOrderListed || m_order.empty() || m_order[0].m_pRecord != first) return nullptr;
        known = true;
        RefreshCopies();
        SetWalkPlace(0);
        if (m_order.size() == 1) return nullptr;
        SetWalkPlace(1);
        return m_order[1].m_pRecord;
    }
    if (m_pWalkRecord == nullptr) return nullptr;
    if (!IsWalkKey(m_pWalkRecord, key)) {
        // Another key: the caller seeks, and the walk is over.
        m_pWalkRecord = nullptr;
        m_bNoting = false;
        return nullptr;
    }
    known = true;
    // The next occupied slot right of the path, lowest record first.
    while (m_nWalkDepth > 0) {
        PathEntry& at = m_walk[static_cast<size_t>(m_nWalkDepth - 1)];
        for (uint32_t i = at.m_dwDigit + 1; i < kMaxFanout; ++i) {
            void* p = at.m_pNode->m_apSlots[i];
            if (p != nullptr) {
                at.m_dwDigit = i;
                Record* next = DescendLowest(p);
                if (m_bNoting) m_order.push_back(MakeEntry(next));
                return next;
            }
        }
        --m_nWalkDepth;
    }
    // Past the last record: a walk noted from the first is the whole order.
    m_pWalkRecord = nullptr;
    if (m_bNoting) {
        m_bNoting = false;
        m_bOrderListed = true;
        SetWalkPlace(m_order.size() - 1);
    }
    return nullptr;
}

template <class K, class V>
void CMemDbs<K, V>::NoteAdded(Record* r) {
    if (!m_bOrderListed) return;
    if (!kKeepsOrder || m_added.size() + m_removed.size() >= PendingLimit()) return DropOrder();
    m_added.push_back(r);
    r->m_dwSequence = static_cast<uint32_t>(m_added.size());
}

template <class K, class V>
void CMemDbs<K, V>::NoteRemoved(Record* r) {
    if (!m_bOrderListed) return;
    if (r->m_dwSequence != 0) {
        // Added since the list was made: it leaves the added ones.
        const size_t at = r->m_dwSequence - 1;
        Record* last = m_added.back();
        m_added[at] = last;
        last->m_dwSequence = static_cast<uint32_t>(at + 1);
        m_added.pop_back();
        r->m_dwSequence = 0;
        return;
    }
    if (!kKeepsOrder || m_added.size() + m_removed.size() >= PendingLimit()) return DropOrder();
    const auto begin = m_order.begin();
    const auto end = m_order.end();
    const auto first =
        std::partition_point(begin, end, [this, r](const Entry& x) { return StoredLess(EntryKey(x), r->P().m_key); });
    auto last = first;
    while (last != end && last->m_pRecord == r) ++last;
    // The record's entries go to the neighbour after them, else to the one
    // before; a list of this record alone is dropped.
    if (first == last || (last == end && first == begin)) return DropOrder();
    const Entry heir = last != end ? *last : *(first - 1);
    for (auto at = first; at != last; ++at) {
        m_removed.push_back(static_cast<size_t>(at - begin));
        *at = heir;
    }
}

template <class K, class V>
void CMemDbs<K, V>::DropOrder() {
    for (Record* r : m_added) r->m_dwSequence = 0;
    m_added.clear();
    m_removed.clear();
    m_order.clear();
    m_bOrderListed = false;
}

template <class K, class V>
size_t CMemDbs<K, V>::PlaceBefore(Record* r, size_t hi) {
    // Gallop down from hi, then halve the interval found.
    size_t lo = hi;
    size_t step = 1;
    while (step <= hi && StoredLess(r->P().m_key, EntryKey(m_order[hi - step]))) {
        lo = hi - step;
        step *= 2;
    }
    size_t first = step <= hi ? hi - step + 1 : 0;
    while (first < lo) {
        const size_t mid = first + (lo - first) / 2;
        if (StoredLess(r->P().m_key, EntryKey(m_order[mid])))
            lo = mid;
        else
            first = mid + 1;
    }
    return lo;
}

template <class K, class V>
void CMemDbs<K, V>::MergeOrder() {
    if (m_added.empty() && m_removed.empty()) return;
    std::sort(m_removed.begin(), m_removed.end());
    m_removed.erase(std::unique(m_removed.begin(), m_removed.end()), m_removed.end());
    std::sort(m_added.begin(), m_added.end(), [this](Record* a, Record* b) { return StoredLess(a, b); });
    // Each added record goes in front of its place; the places rise with
    // the keys, and every entry of the list is a live record to compare.
    std::vector<size_t>& places = m_mergePlaces;
    places.resize(m_added.size());
    size_t hi = m_order.size();
    for (size_t j = m_added.size(); j-- > 0;) {
        m_added[j]->m_dwSequence = 0;
        places[j] = PlaceBefore(m_added[j], hi);
        hi = places[j];
    }
    const size_t n = m_order.size();
    size_t lo = n;
    size_t end = 0;
    if (!places.empty()) {
        lo = places.front();
        end = places.back();
    }
    if (!m_removed.empty()) {
        lo = std::min(lo, m_removed.front());
        end = std::max(end, m_removed.back() + 1);
    }
    // The entries from lo to end are written anew from a copy; those after
    // them move by the count of added records less the dropped places.
    std::vector<Entry>& middle = m_mergeMiddle;
    middle.assign(m_order.begin() + static_cast<ptrdiff_t>(lo), m_order.begin() + static_cast<ptrdiff_t>(end));
    const size_t grown = n + m_added.size() - m_removed.size();
    if (grown > n) {
        m_order.resize(grown);
        std::memmove(m_order.data() + end + (grown - n), m_order.data() + end, (n - end) * sizeof(Entry));
    }
    size_t w = lo;
    size_t a = 0;
    size_t d = 0;
    for (size_t i = lo; i < end; ++i) {
        while (a < places.size() && places[a] == i) m_order[w++] = MakeEntry(m_added[a++]);
        if (d < m_removed.size() && m_removed[d] == i) {
            ++d;
            continue;
        }
        m_order[w++] = middle[i - lo];
    }
    while (a < places.size()) m_order[w++] = MakeEntry(m_added[a++]);
    if (grown < n) {
        std::memmove(m_order.data() + w, m_order.data() + end, (n - end) * sizeof(Entry));
        m_order.resize(grown);
    }
    m_added.clear();
    m_removed.clear();
    constexpr size_t kKeptEntries = 4096;
    if (places.capacity() > kKeptEntries) std::vector<size_t>().swap(places);
    if (middle.capacity() > kKeptEntries) std::vector<Entry>().swap(middle);
}

template <class K, class V>
typename CMemDbs<K, V>::Record* CMemDbs<K, V>::NextAfterSlow(ArgType key) {
    bool known = false;
    Record* next = ContinueWalk(key, known);
    if (known) return next;
    SetSearch(kNone);
    return SeekGreater(key, false);
}

template <class K, class V>
bool CMemDbs<K, V>::GetFirst(RefType key, V& value) {
    return HandOut(StartWalk(), key, value);
}

template <class K, class V>
bool CMemDbs<K, V>::GetFirstRef(RefType key, V*& value) {
    return HandOutRef(StartWalk(), key, value);
}

template <class K, class V>
bool CMemDbs<K, V>::GetNextAfterQuick(RefType key, V& value) {
    if (!IsValid(key)) return false;
    return HandOut(NextAfter(key), key, value);
}

template <class K, class V>
bool CMemDbs<K, V>::GetNextRefAfterQuick(RefType key, V*& value) {
    if (!IsValid(key)) return false;
    return HandOutRef(NextAfter(key), key, value);
}

template <class K, class V>
bool CMemDbs<K, V>::GetNextOrEqual(RefType key, V& value) {
    if (!IsValid(key)) return false;
    SetSearch(0);
    return HandOut(SeekGreater(key, true), key, value);
}

template <class K, class V>
bool CMemDbs<K, V>::GetNextOrEqualRef(RefType key, V*& value) {
    if (!IsValid(key)) return false;
    SetSearch(0);
    return HandOutRef(SeekGreater(key, true), key, value);
}

template <class K, class V>
bool CMemDbs<K, V>::GetPrevOrEqual(RefType key, V& value) {
    if (!IsValid(key)) return false;
    SetSearch(0);
    return HandOut(SeekLess(key, true), key, value);
}

template <class K, class V>
bool CMemDbs<K, V>::GetHead(RefType key, V& value) {
    if (!m_pHead) return false;
    return HandOut(m_pHead, key, value);
}

template <class K, class V>
bool CMemDbs<K, V>::GetNextInOrder(RefType key, V& value) {
    Record* r = CursorNext();
    if (!r) return false;
    m_pKey->StoreKey(key, r->P().m_key);
    value = r->P().m_value;
    SetGap(r, r->m_pNext);
    return true;
}

template <class K, class V>
void CMemDbs<K, V>::GetMemoryStatistics(CMemDbsAllocator::CStatistics& nodes,
                                        CMemDbsAllocator::CStatistics& records) const {
    m_nodePool.GetStatistics(nodes);
    m_recordPool.GetStatistics(records);
}
