#pragma once
// An array of structured elements, travelling as one IE (a message's IE
// record or an IE's nested member) named after the element class:
//
//   4-byte element count N, then N times: 4-byte element length L and L
//   bytes of the element's member list.
//
// The array is present when it holds elements. Element objects are pooled:
// clearing keeps them for the next decode or Add.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include "framework/messaging/Coding.h"
#include "framework/messaging/Construction.h"
#include "framework/messaging/IE.h"
#include "framework/messaging/Wire.h"

namespace Tav::Ng::Messaging {

// Where the pooled elements of an array live: blocks of elements, each
// block one allocation; elements never move. New elements fill the room
// left in the last block, then a new block; a decode that meets several new
// elements makes them together. The elements of the first block are found
// by their index, those of later blocks through a table: an array made by
// one decode needs no table.
template <class T>
class CElementBlocks {
    static_assert(alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__, "elements are aligned as new aligns");

public:
    CElementBlocks() = default;
    CElementBlocks(const CElementBlocks&) = delete;
    CElementBlocks& operator=(const CElementBlocks&) = delete;
    ~CElementBlocks() {
        if (m_first != nullptr) DestroyBlocks();
    }

    // Elements made.
    size_t size() const { return m_firstCount + m_later.size(); }
    T& operator[](size_t index) const {
        return index < m_firstCount ? *m_first->Element(index) : *m_later[index - m_firstCount];
    }
    // Calls `function` with every element.
    template <class Function>
    void ForEach(Function function) const {
        if (m_firstCount != 0) {
            T* element = m_first->Element(0);
            for (T* const end = element + m_firstCount; element != end; ++element) function(*element);
        }
        for (T* element : m_later) function(*element);
    }
    // Calls `function` with the first `count` elements in order while it
    // returns true; false when it returned false.
    template <class Function>
    bool ForEachWhile(size_t count, Function function) const {
        if (count <= m_firstCount) [[likely]] {
            // All in the first block.
            if (count == 0) return true;
            T* element = m_first->Element(0);
            for (T* const end = element + count; element != end; ++element) {
                if (!function(*element)) return false;
            }
            return true;
        }
        for (CBlock* block = m_first; count != 0; block = block->next) {
            const size_t n = std::min(count, block->count);
            T* element = block->Element(0);
            for (T* const end = element + n; element != end; ++element) {
                if (!function(*element)) return false;
            }
            count -= n;
        }
        return true;
    }

    // Makes `count` elements after the others, each by `make` (which
    // constructs one at the address given and returns it).
    template <class Make>
    void Add(size_t count, Make make) {
        while (count != 0) {
            if (m_last == nullptr || m_last->count == m_last->capacity) AddBlock(count);
            CBlock* block = m_last;
            const size_t n = std::min(count, block->capacity - block->count);
            const bool first = block == m_first;
            if (!first && m_later.capacity() - m_later.size() < n) {
                m_later.reserve(std::max(m_later.size() + n, 2 * m_later.capacity()));
            }
            // Counted once the elements are made; if one throws, those made
            // before it are counted (and destroyed with the block).
            size_t made = 0;
            try {
                for (unsigned char* slot = block->Slot(block->count); made < n; ++made, slot += sizeof(T)) {
                    T* element = make(slot);
                    if (!first) m_later.push_back(element);
                }
            } catch (...) {
                Count(block, made);
                throw;
            }
            Count(block, made);
            count -= n;
        }
    }

private:
    struct CBlock {
        static constexpr size_t kHeaderSize =
            (sizeof(void*) + 2 * sizeof(size_t) + alignof(T) - 1) / alignof(T) * alignof(T);
        unsigned char* Slot(size_t index) {
            return reinterpret_cast<unsigned char*>(this) + kHeaderSize + index * sizeof(T);
        }
        T* Element(size_t index) { return std::launder(reinterpret_cast<T*>(Slot(index))); }

        CBlock* next;
        size_t count;  // elements constructed, from the first slot on
        size_t capacity;
    };
    void Count(CBlock* block, size_t made) {
        block->count += made;
        if (block == m_first) m_firstCount += made;
    }
    // A block with room for `count` elements at least, and for as many as
    // there are (from 4 up to 1,024), so that adding one by one makes few
    // blocks.
    void AddBlock(size_t count) {
        const size_t capacity = std::max(count, std::clamp<size_t>(size(), 4, 1024));
        CBlock* block = new (::operator new(CBlock::kHeaderSize + capacity * sizeof(T))) CBlock{nullptr, 0, capacity};
        if (m_last == nullptr) {
            m_first = block;
        } else {
            m_last->next = block;
        }
        m_last = block;
    }

    // Out of line: the destructors of messages with arrays stay small.
    [[gnu::noinline]] void DestroyBlocks() {
        while (m_first != nullptr) {
            CBlock* block = m_first;
            m_first = block->next;
            for (size_t i = 0; i < block->count; ++i) block->Element(i)->~T();
            block->~CBlock();
            ::operator delete(block);
        }
    }

    CBlock* m_first = nullptr;
    CBlock* m_last = nullptr;  // where new elements go while it has room
    size_t m_firstCount = 0;   // the first block's elements
    std::vector<T*> m_later;   // the other blocks' elements, in order
};

template <class T>
class CIEArray {
    static_assert(std::is_base_of_v<CIEArrayElement, T>, "IE array elements derive from CIEArrayElement");

public:
    class CPrivate final : public CIEMessageMethods {
    public:
        // The owner is the prototype: the array's name and hash are the
        // element class's. What is built after the array in the same IE
        // meets the prototype's member list as the innermost owner, as it
        // would meet any finished member's.
        CPrivate() : CIEMessageMethods(&Prototype()) {
            CConstructionStack::GetInstance().SetTopOwner(&Prototype().GetMemberList());
        }
        CPrivate(const CPrivate&) = delete;
        CPrivate& operator=(const CPrivate&) = delete;

        bool IsEqual(const CIEMessageMethods& other) const override {
            const CPrivate& o = static_cast<const CPrivate&>(other);
            if (m_count != o.m_count) return false;
            for (int32_t i = 0; i < m_count; ++i) {
                if (!m_pool[i].GetMemberList().IsEqual(o.m_pool[i].GetMemberList())) return false;
            }
            return true;
        }
        bool IsPresent() const override { return m_count != 0; }
        void Clear() override {
            m_pool.ForEach([](T& element) { element.Clear(); });
            m_count = 0;
        }
        uint32_t Encode(uint8_t* output, uint32_t room) override {
            if (room < 4) return kCodingFailed;
            Wire::Put32(output, static_cast<uint32_t>(m_count));
            uint32_t n = 4;
            const bool written = m_pool.ForEachWhile(static_cast<size_t>(m_count), [&](T& element) {
                if (room - n < 4) return false;
                const uint32_t k = element.GetMemberList().Encode(output + n + 4, room - n - 4);
                if (k == kCodingFailed) return false;
                Wire::Put32(output + n, k);
                n += k + 4;
                return true;
            });
            return written ? n : kCodingFailed;
        }
        // The count afterwards is the number of elements decoded completely,
        // also when the decode fails part way.
        bool Decode(const uint8_t* input, uint32_t length) override {
            CCodingContext& context = GetCodingContext();
            m_count = 0;
            if (length < 4) {
                context.ReportError("CIEArray::CPrivate::Decode - Number of elements over IE boundary. uiIELength %u",
                                    length);
                return false;
            }
            const uint32_t announced = Wire::Get32(input);
            if ((length - 4) / 4 < announced) {
                context.ReportError(
                    "CIEArray::CPrivate::Decode - Number of elements too high. m_uiNumberOfFilledElements %u,  "
                    "remaining number of bytes %u",
                    announced, length - 4);
                return false;
            }
            uint32_t position = 4;
            size_t made = m_pool.size();
            for (uint32_t i = 0; i < announced; ++i) {
                if (length - position < 4) {
                    context.ReportError(
                        "CIEArray::CPrivate::Decode - Element length over IE boundary. uiIELength %u, "
                        "uiBufferPosition %u",
                        length, position);
                    return false;
                }
                const uint32_t elementLength = Wire::Get32(input + position);
                if (elementLength > length - position - 4) {
                    context.ReportError(
                        "CIEArray::CPrivate::Decode - Element contents over IE boundary. uiIELength %u, "
                        "uiBufferPosition of contents %u, uiCurrentArrayElementLength %u",
                        length, position + 4, elementLength);
                    return false;
                }
                if (i == made) {
                    // The elements announced, as many as the bytes can hold.
                    MakeElements(std::min<uint32_t>(announced - i, kBlockLimit));
                    made = m_pool.size();
                }
                if (!m_pool[i].GetMemberList().Decode(input + position + 4, elementLength)) return false;
                m_count = static_cast<int32_t>(i + 1);
                position += elementLength + 4;
            }
            return true;
        }
        // Appends the other's elements.
        void Copy(const CIEMessageMethods& other) override {
            const CPrivate& o = static_cast<const CPrivate&>(other);
            const int32_t count = o.m_count;
            for (int32_t i = 0; i < count; ++i) Append(o.m_pool[i]);
        }
        void Dump(int indent, std::string& text, bool secretScope) const override {
            const int step = GetCodingContext().m_dumpIndentStep;
            AppendIndent(indent, text);
            text += GetName();
            AppendFormat(text, " (array[%u])", static_cast<unsigned>(m_count));
            if (m_count == 0) {
                text += '\n';
                return;
            }
            text += ":\n";
            const bool secret = secretScope || IsCredentialName(GetName());
            for (int32_t i = 0; i < m_count; ++i) {
                AppendIndent(indent + step, text);
                AppendFormat(text, "Element[%u]:\n", static_cast<unsigned>(i));
                m_pool[i].GetMemberList().Dump(indent + 2 * step, text, secret);
            }
        }
        void Definition(std::string& text) const override {
            text += "A'";
            text += DefinitionName(GetName());
            AppendFormat(text, "',%llu,", static_cast<unsigned long long>(GetHash()));
            Prototype().GetMemberList().Definition(text);
            text += '.';
        }

        void Append(const T& element) {
            if (static_cast<size_t>(m_count) < m_pool.size()) {
                m_pool[m_count] = element;
            } else {
                CConstructionFrame frame;
                m_pool.Add(1, [&element](void* slot) { return new (slot) T(element); });
            }
            ++m_count;
        }
        void Assign(const CPrivate& other) {
            if (this == &other) return;
            m_count = 0;
            for (int32_t i = 0; i < other.m_count; ++i) Append(other.m_pool[i]);
        }

        // The element that describes the definition of every array of T:
        // made once, by the first array, and never destroyed (arrays of
        // messages destroyed at exit name it as their owner).
        static T& Prototype() {
            static T* const s_prototype = [] {
                CConstructionFrame frame;
                return new T();
            }();
            return *s_prototype;
        }

        // Out of line: the decode loop stays small for the usual decode,
        // which meets elements made before.
        [[gnu::noinline]] void MakeElements(size_t count) {
            CConstructionFrame frame;
            m_pool.Add(count, [](void* slot) { return new (slot) T(); });
        }

        // Elements a decode makes at a time at most.
        static constexpr uint32_t kBlockLimit = 1024;
        CElementBlocks<T> m_pool;
        int32_t m_count = 0;
    };

    CIEArray() = default;
    // A copy attaches itself like a new array and holds copies of the
    // other's elements.
    CIEArray(const CIEArray& other) { m_private.Assign(other.m_private); }
    CIEArray& operator=(const CIEArray& other) {
        m_private.Assign(other.m_private);
        return *this;
    }

    // Appends a copy of `element` (reusing a pooled element).
    void Add(const T& element) { m_private.Append(element); }
    int32_t GetCount() const { return m_private.m_count; }
    T& operator[](int32_t index) { return m_private.m_pool[CheckedIndex(index)]; }
    const T& operator[](int32_t index) const { return m_private.m_pool[CheckedIndex(index)]; }
    // Elements held in the pool (at least the count).
    size_t GetPoolSize() const { return m_private.m_pool.size(); }
    // The element that describes the array's definition; never sent.
    const T& GetPrototype() const { return CPrivate::Prototype(); }
    bool IsPresent() const { return m_private.IsPresent(); }
    void Clear() { m_private.Clear(); }

    CIEMessageMethods& GetMessageMethods() { return m_private; }
    const CIEMessageMethods& GetMessageMethods() const { return m_private; }

private:
    size_t CheckedIndex(int32_t index) const {
        // Only elements below the count are in use.
        if (index < 0 || index >= m_private.m_count) throw std::out_of_range("IE array index out of range");
        return static_cast<size_t>(index);
    }

    CPrivate m_private;
};

}  // namespace Tav::Ng::Messaging
