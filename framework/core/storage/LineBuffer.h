#pragma once
// The buffer in which one log or trace line travels from the caller to its
// writer: 1024 bytes inside the buffer, a heap block for longer lines.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class CMemDbsAllocator;

namespace Tav::Ng::Storage {

class CLineBuffer {
public:
    static constexpr uint32_t kInlineSize = 1024;

    CLineBuffer() = default;
    ~CLineBuffer() { Free(); }
    CLineBuffer(const CLineBuffer&) = delete;
    CLineBuffer& operator=(const CLineBuffer&) = delete;

    // Sizes the buffer: above 1024 bytes a heap block of exactly `size`
    // bytes, else the inline bytes. The first byte is set to 0.
    void Init(uint32_t size);
    // Drops the content and any heap block, then as Init.
    void Resize(uint32_t size);
    char* Data() { return m_onHeap ? m_heap : m_inline; }
    const char* Data() const { return m_onHeap ? m_heap : m_inline; }
    uint32_t Size() const { return m_size; }
    bool IsOnHeap() const { return m_onHeap; }
    // Releases the heap block (before the buffer goes back to its pool).
    void Free();

private:
    char m_inline[kInlineSize];
    bool m_onHeap = false;
    char* m_heap = nullptr;
    uint32_t m_size = 0;
};

// Where line buffers come from. The pool has no lock of its own; its owner
// serialises every call.
class ILineBufferPool {
public:
    virtual ~ILineBufferPool() = default;
    // An element, constructed and not yet sized; never null.
    virtual CLineBuffer* Alloc() = 0;
    // Gives back an element that Alloc returned (its heap block released).
    virtual void Free(CLineBuffer* buffer) = 0;
};

// The framework's pool of line buffers: pages of the in-memory tables' page
// allocator, carved into one element per buffer. Up to `kKeep` returned
// elements wait for reuse before their blocks go back to the allocator, which
// keeps just one empty page: lines come and go in bursts of a writer's batch,
// and pages would otherwise be given back and taken again all the time.
// Where the allocator cannot run (a system whose page size is not 4096
// bytes), the heap pool below stands in.
class CPagedLineBufferPool final : public ILineBufferPool {
public:
    static constexpr size_t kKeep = 2048;

    CPagedLineBufferPool();
    ~CPagedLineBufferPool() override;
    CPagedLineBufferPool(const CPagedLineBufferPool&) = delete;
    CPagedLineBufferPool& operator=(const CPagedLineBufferPool&) = delete;

    CLineBuffer* Alloc() override;
    void Free(CLineBuffer* buffer) override;

    bool IsPaged() const { return m_paged; }

private:
    std::unique_ptr<CMemDbsAllocator> m_allocator;
    bool m_paged = false;
    std::vector<CLineBuffer*> m_kept;
    std::unique_ptr<ILineBufferPool> m_fallback;
};

// A pool that keeps up to `kKeep` returned elements for reuse and gives
// further ones back to the heap.
class CLineBufferPool final : public ILineBufferPool {
public:
    static constexpr size_t kKeep = 4096;

    CLineBufferPool() = default;
    ~CLineBufferPool() override;
    CLineBufferPool(const CLineBufferPool&) = delete;
    CLineBufferPool& operator=(const CLineBufferPool&) = delete;

    CLineBuffer* Alloc() override;
    void Free(CLineBuffer* buffer) override;

    size_t GetKeptCount() const { return m_free.size(); }
    size_t GetInUseCount() const { return m_inUse; }

private:
    std::vector<CLineBuffer*> m_free;
    size_t m_inUse = 0;
};

}  // namespace Tav::Ng::Storage
