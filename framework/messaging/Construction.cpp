#include "framework/messaging/Construction.h"

namespace Tav::Ng::Messaging {

CConstructionStack::CConstructionStack() : m_frames(1) { m_frames[0].owners.assign(1, nullptr); }

void CConstructionStack::PushFrame() {
    ++m_top;
    if (m_top == m_frames.size()) m_frames.emplace_back();
    Frame& frame = m_frames[m_top];
    frame.message = nullptr;
    frame.owners.assign(1, nullptr);
}

void CConstructionStack::PopFrame() {
    if (m_top == 0) return;
    Frame& frame = m_frames[m_top];
    frame.message = nullptr;
    frame.owners.clear();
    --m_top;
}

void CConstructionStack::PopOwner() {
    auto& owners = m_frames[m_top].owners;
    if (owners.size() > 1) {
        owners.pop_back();
    } else {
        owners.back() = nullptr;
    }
}

void CConstructionStack::Clear() { m_frames[m_top].owners.assign(1, nullptr); }

void CConstructionStack::Forget(const CMemberList* owner) {
    for (size_t f = 0; f <= m_top; ++f) {
        for (CMemberList*& slot : m_frames[f].owners) {
            if (slot == owner) slot = nullptr;
        }
    }
}

void CConstructionStack::Forget(const CMessage* message) {
    for (size_t f = 0; f <= m_top; ++f) {
        if (m_frames[f].message == message) m_frames[f].message = nullptr;
    }
}

}  // namespace Tav::Ng::Messaging
