/*
 * Hands out line buffers and takes them back, keeping a limited number for reuse. The paged pool
 * builds its buffers in blocks from the page allocator, and when that allocator's Init fails it
 * passes each call to a heap pool instead. A returned buffer first drops its heap block, then
 * waits in the kept list or, when that is full, is destroyed.
 */
#include "framework/core/storage/LineBuffer.h"

#include <new>

#include "framework/memdbs/MemDbsAllocator.h"

namespace Tav::Ng::Storage {

// The buffer must hold no heap block here, because m_heap is overwritten without a release; Resize
// therefore calls Free first. Size 1024 still fits inline, 1025 goes to the heap.
void CLineBuffer::Init(uint32_t size) {
    if (size > kInlineSize) {
        m_heap = new char[size];
        m_onHeap = true;
    }
    m_size = size;
    Data()[0] = '\0';
}

void CLineBuffer::Resize(uint32_t size) {
    Free();
    Init(size);
}

// May be called repeatedly, since deleting null does nothing. m_size keeps its old value until the
// next Init.
void CLineBuffer::Free() {
    delete[] m_heap;
    m_heap = nullptr;
    m_onHeap = false;
}

CPagedLineBufferPool::CPagedLineBufferPool() : m_allocator(std::make_unique<CMemDbsAllocator>()) {
    m_paged = m_allocator->Init(sizeof(CLineBuffer), false, true);
    if (m_paged) m_kept.reserve(kKeep);
    if (!m_paged) m_fallback = std::make_unique<CLineBufferPool>();
}

CPagedLineBufferPool::~CPagedLineBufferPool() {
    // These elements were built by placement new, so their destructors are run by hand before
    // FreeAll takes the memory away.
    for (CLineBuffer* buffer : m_kept) buffer->~CLineBuffer();
    if (m_paged) m_allocator->FreeAll();
}

CLineBuffer* CPagedLineBufferPool::Alloc() {
    if (!m_paged) return m_fallback->Alloc();
    if (!m_kept.empty()) {
        CLineBuffer* buffer = m_kept.back();
        m_kept.pop_back();
        return buffer;
    }
    return new (m_allocator->Alloc()) CLineBuffer;
}

void CPagedLineBufferPool::Free(CLineBuffer* buffer) {
    if (buffer == nullptr) return;
    if (!m_paged) {
        m_fallback->Free(buffer);
        return;
    }
    buffer->Free();
    if (m_kept.size() < kKeep) {
        m_kept.push_back(buffer);
        return;
    }
    buffer->~CLineBuffer();
    m_allocator->Free(buffer);
}

CLineBufferPool::~CLineBufferPool() {
    for (CLineBuffer* buffer : m_free) delete buffer;
}

CLineBuffer* CLineBufferPool::Alloc() {
    ++m_inUse;
    if (m_free.empty()) return new CLineBuffer;
    CLineBuffer* buffer = m_free.back();
    m_free.pop_back();
    return buffer;
}

void CLineBufferPool::Free(CLineBuffer* buffer) {
    if (buffer == nullptr) return;
    --m_inUse;
    buffer->Free();
    if (m_free.size() < kKeep) {
        m_free.push_back(buffer);
        return;
    }
    delete buffer;
}

}  // namespace Tav::Ng::Storage
