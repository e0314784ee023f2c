#include "framework/core/storage/LineBuffer.h"

namespace Tav::Ng::Storage {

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

void CLineBuffer::Free() {
    delete[] m_heap;
    m_heap = nullptr;
    m_onHeap = false;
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
