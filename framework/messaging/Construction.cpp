#include "framework/messaging/Construction.h"

#include "framework/messaging/Message.h"

namespace Tav::Ng::Messaging {

CConstructionStack::CConstructionStack() : m_frames(1), m_owners(1, nullptr) {}

void CConstructionStack::PushFrame() {
    ++m_top;
    if (m_top == m_frames.size()) m_frames.emplace_back();
    Frame& frame = m_frames[m_top];
    frame.message = nullptr;
    frame.ownerBase = m_owners.size();
    frame.ies.clear();
    m_ownerBase = frame.ownerBase;
    m_owners.push_back(nullptr);
}

void CConstructionStack::PopFrame() {
    if (m_top == 0) return;
    ReleaseMessage(m_top);
    m_owners.resize(m_frames[m_top].ownerBase);
    --m_top;
    m_ownerBase = m_frames[m_top].ownerBase;
}

void CConstructionStack::ReleaseMessage(size_t frame) {
    Frame& f = m_frames[frame];
    if (f.message != nullptr) f.message->KeepConstructedIEs(f.ies);
    f.message = nullptr;
    f.ies.clear();
}

void CConstructionStack::SetMessage(CMessage* message) {
    ReleaseMessage(m_top);
    m_frames[m_top].message = message;
}

const std::vector<CIEMessageMethods*>* CConstructionStack::FindMessageIEs(const CMessage* message) const {
    for (size_t f = m_top + 1; f-- > 0;) {
        if (m_frames[f].message == message) return &m_frames[f].ies;
    }
    return nullptr;
}

void CConstructionStack::Clear() {
    m_owners.resize(m_ownerBase + 1);
    m_owners.back() = nullptr;
}

void CConstructionStack::Forget(const CMessage* message) {
    for (size_t f = 0; f <= m_top; ++f) {
        if (m_frames[f].message == message) {
            m_frames[f].message = nullptr;
            m_frames[f].ies.clear();
        }
    }
}

}  // namespace Tav::Ng::Messaging
