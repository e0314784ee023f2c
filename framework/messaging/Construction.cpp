#include "framework/messaging/Construction.h"

#include <algorithm>

#include "framework/messaging/Message.h"

namespace Tav::Ng::Messaging {

constinit CConstructionStackStorage g_constructionStack;

void CConstructionStack::CIEList::Grow() {
    const size_t capacity = m_capacity == 0 ? 32 : 2 * m_capacity;
    auto data = std::make_unique<CIEMessageMethods*[]>(capacity);
    std::copy(m_data.get(), m_data.get() + m_size, data.get());
    m_data = std::move(data);
    m_capacity = capacity;
}

void CConstructionStack::GrowSlots() {
    const size_t count = static_cast<size_t>(m_slotsEnd - m_slots);
    const size_t top = static_cast<size_t>(m_topSlot - m_slots);
    const size_t frame = static_cast<size_t>(m_frameSlot - m_slots);
    auto slots = std::make_unique<CMemberList*[]>(2 * count);
    std::copy(m_slots, m_slotsEnd, slots.get());
    m_heapSlots = std::move(slots);
    m_slots = m_heapSlots.get();
    m_slotsEnd = m_slots + 2 * count;
    m_topSlot = m_slots + top;
    m_frameSlot = m_slots + frame;
}

void CConstructionStack::ForgetInEverySlot(const CMemberList* owner) {
    for (CMemberList** slot = m_slots; slot <= m_topSlot; ++slot) {
        if (*slot == owner) *slot = nullptr;
    }
}

void CConstructionStack::PushFrame() {
    const size_t ownerBase = static_cast<size_t>(m_topSlot - m_slots) + 1;
    ++m_top;
    if (m_top > m_upperFrames.size()) m_upperFrames.emplace_back();
    Frame& frame = m_upperFrames[m_top - 1];
    frame.message = nullptr;
    frame.ownerBase = ownerBase;
    frame.ies.clear();
    m_topFrame = &frame;
    PushOwner();
    m_frameSlot = m_topSlot;
}

void CConstructionStack::PopFrame() {
    if (m_top == 0) return;
    ReleaseMessage(*m_topFrame);
    m_topSlot = m_slots + m_topFrame->ownerBase - 1;
    --m_top;
    m_topFrame = &FrameAt(m_top);
    m_frameSlot = m_slots + m_topFrame->ownerBase;
}

void CConstructionStack::ReleaseMessage(Frame& frame) {
    if (frame.message != nullptr) frame.message->KeepConstructedIEs(frame.ies.Items());
    frame.message = nullptr;
    frame.ies.clear();
}

void CConstructionStack::SetMessage(CMessage* message) {
    ReleaseMessage(*m_topFrame);
    m_topFrame->message = message;
}

const CConstructionStack::CIEList* CConstructionStack::FindMessageIEs(const CMessage* message) const {
    for (size_t f = m_top + 1; f-- > 0;) {
        const Frame& frame = FrameAt(f);
        if (frame.message == message) return &frame.ies;
    }
    return nullptr;
}

void CConstructionStack::Forget(const CMessage* message) {
    for (size_t f = 0; f <= m_top; ++f) {
        Frame& frame = FrameAt(f);
        if (frame.message == message) {
            frame.message = nullptr;
            frame.ies.clear();
        }
    }
}

}  // namespace Tav::Ng::Messaging
