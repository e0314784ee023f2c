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
#include <string>
#include <type_traits>
#include <vector>

#include "framework/messaging/Coding.h"
#include "framework/messaging/Construction.h"
#include "framework/messaging/IE.h"
#include "framework/messaging/Wire.h"

namespace Tav::Ng::Messaging {

// Where the pooled elements of an array live: blocks of elements, each
// block one allocation; elements never move. A decode that meets several
// new elements makes them in one block.
template <class T>
class CElementBlocks {
    static_assert(alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__, "elements are aligned as new aligns");

public:
    CElementBlocks() = default;
    CElementBlocks(const CElementBlocks&) = delete;
    CElementBlocks& operator=(const CElementBlocks&) = delete;
    ~CElementBlocks() {
        while (m_first != nullptr) {
            CBlock* block = m_first;
            m_first = block->next;
            for (size_t i = 0; i < block->count; ++i) std::launder(reinterpret_cast<T*>(block->Slot(i)))->~T();
            block->~CBlock();
            ::operator delete(block);
        }
    }

    // Makes `count` elements in a new block, each by `make` (which
    // constructs one at the address given and returns it), and appends them
    // to `pool`.
    template <class Make>
    void Add(size_t count, std::vector<T*>& pool, Make make) {
        if (pool.capacity() - pool.size() < count) pool.reserve(std::max(pool.size() + count, 2 * pool.capacity()));
        CBlock* block = new (::operator new(CBlock::kHeaderSize + count * sizeof(T))) CBlock{m_first, 0};
        m_first = block;
        for (size_t i = 0; i < count; ++i) {
            T* element = make(block->Slot(i));
            ++block->count;
            pool.push_back(element);
        }
    }

private:
    struct CBlock {
        static constexpr size_t kHeaderSize = (sizeof(void*) + sizeof(size_t) + alignof(T) - 1) / alignof(T) * alignof(T);
        void* Slot(size_t index) { return reinterpret_cast<unsigned char*>(this) + kHeaderSize + index * sizeof(T); }

        CBlock* next;
        size_t count;  // elements constructed
    };
    CBlock* m_first = nullptr;
};

template <class T>
class CIEArray {
    static_assert(std::is_base_of_v<CIEArrayElement, T>, "IE array elements derive from CIEArrayElement");

public:
    class CPrivate final : public CIEMessageMethods {
    public:
        // The owner is the prototype: the array's name and hash are the
        // element class's.
        CPrivate() : CIEMessageMethods(&m_prototype) {}
        CPrivate(const CPrivate&) = delete;
        CPrivate& operator=(const CPrivate&) = delete;

        bool IsEqual(const CIEMessageMethods& other) const override {
            const CPrivate& o = static_cast<const CPrivate&>(other);
            if (m_count != o.m_count) return false;
            for (int32_t i = 0; i < m_count; ++i) {
                if (!m_pool[i]->GetMemberList().IsEqual(o.m_pool[i]->GetMemberList())) return false;
            }
            return true;
        }
        bool IsPresent() const override { return m_count != 0; }
        void Clear() override {
            for (auto& element : m_pool) element->Clear();
            m_count = 0;
        }
        uint32_t Encode(uint8_t* output, uint32_t room) override {
            if (room < 4) return kCodingFailed;
            Wire::Put32(output, static_cast<uint32_t>(m_count));
            uint32_t n = 4;
            for (int32_t i = 0; i < m_count; ++i) {
                if (room - n < 4) return kCodingFailed;
                const uint32_t k = m_pool[i]->GetMemberList().Encode(output + n + 4, room - n - 4);
                if (k == kCodingFailed) return kCodingFailed;
                Wire::Put32(output + n, k);
                n += k + 4;
            }
            return n;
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
                if (i == m_pool.size()) {
                    // The elements announced, as many as the bytes can hold.
                    CConstructionFrame frame;
                    m_blocks.Add(std::min<uint32_t>(announced - i, kBlockLimit), m_pool,
                                 [](void* slot) { return new (slot) T(); });
                }
                if (!m_pool[i]->GetMemberList().Decode(input + position + 4, elementLength)) return false;
                m_count = static_cast<int32_t>(i + 1);
                position += elementLength + 4;
            }
            return true;
        }
        // Appends the other's elements.
        void Copy(const CIEMessageMethods& other) override {
            const CPrivate& o = static_cast<const CPrivate&>(other);
            const int32_t count = o.m_count;
            for (int32_t i = 0; i < count; ++i) Append(*o.m_pool[i]);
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
                m_pool[i]->GetMemberList().Dump(indent + 2 * step, text, secret);
            }
        }
        void Definition(std::string& text) const override {
            text += "A'";
            text += DefinitionName(GetName());
            AppendFormat(text, "',%llu,", static_cast<unsigned long long>(GetHash()));
            m_prototype.GetMemberList().Definition(text);
            text += '.';
        }

        void Append(const T& element) {
            if (static_cast<size_t>(m_count) < m_pool.size()) {
                *m_pool[m_count] = element;
            } else {
                CConstructionFrame frame;
                m_blocks.Add(1, m_pool, [&element](void* slot) { return new (slot) T(element); });
            }
            ++m_count;
        }
        void Assign(const CPrivate& other) {
            if (this == &other) return;
            m_count = 0;
            for (int32_t i = 0; i < other.m_count; ++i) Append(*other.m_pool[i]);
        }

        // Elements a decode makes in one block at most.
        static constexpr uint32_t kBlockLimit = 1024;
        T m_prototype;
        CElementBlocks<T> m_blocks;
        std::vector<T*> m_pool;  // in m_blocks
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
    T& operator[](int32_t index) { return *m_private.m_pool.at(CheckedIndex(index)); }
    const T& operator[](int32_t index) const { return *m_private.m_pool.at(CheckedIndex(index)); }
    // Elements held in the pool (at least the count).
    size_t GetPoolSize() const { return m_private.m_pool.size(); }
    // The element that describes the array's definition; never sent.
    const T& GetPrototype() const { return m_private.m_prototype; }
    bool IsPresent() const { return m_private.IsPresent(); }
    void Clear() { m_private.Clear(); }

    CIEMessageMethods& GetMessageMethods() { return m_private; }
    const CIEMessageMethods& GetMessageMethods() const { return m_private; }

private:
    size_t CheckedIndex(int32_t index) const {
        // Only elements below the count are in use.
        return index >= 0 && index < m_private.m_count ? static_cast<size_t>(index) : m_private.m_pool.size();
    }

    CPrivate m_private;
};

}  // namespace Tav::Ng::Messaging
