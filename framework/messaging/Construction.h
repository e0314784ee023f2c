#pragma once
// How the members of a message find their owners while the objects are
// constructed: every IE, array element and field attaches itself to the
// innermost IE or element under construction whose object contains it.
// The stack of construction frames below records what is under
// construction; a nested message built on the heap gets a frame of its own.
// The IEs of the message under construction are listed in its frame until
// the message builds its IE table from them.
#include <cstddef>
#include <vector>

namespace Tav::Ng::Messaging {

class CIEMessageMethods;
class CMemberList;
class CMessage;

class CConstructionStack {
public:
    // Every member of every message asks for it while constructed: kept
    // inline. It is never destroyed: messages held by other singletons are
    // destroyed at exit too, in no fixed order, and still ask for it.
    static CConstructionStack& GetInstance() {
        static CConstructionStack* const s_stack = new CConstructionStack;
        return *s_stack;
    }

    // A new frame with no message and one empty owner slot.
    void PushFrame();
    // Removes the top frame (the bottom frame always stays).
    void PopFrame();

    // Makes `message` the top frame's message under construction, with no
    // IEs yet; a message it replaces keeps the IEs listed so far.
    void SetMessage(CMessage* message);
    CMessage* GetMessage() const { return m_frames[m_top].message; }
    // Lists an IE of the top frame's message, if it has one (a message in
    // a frame has not built its table yet).
    void AddMessageIE(CIEMessageMethods* ie) {
        Frame& frame = m_frames[m_top];
        if (frame.message != nullptr) frame.ies.push_back(ie);
    }
    // The IEs listed for `message` while it is the message of some frame;
    // null when it is none's.
    const std::vector<CIEMessageMethods*>* FindMessageIEs(const CMessage* message) const;

    // The top owner slot of the top frame. (The owner slots of all frames
    // lie in one stack; the top frame's are those from m_ownerBase on.)
    void SetTopOwner(CMemberList* owner) { m_owners.back() = owner; }
    CMemberList* GetTopOwner() const { return m_owners.back(); }
    void PushOwner() { m_owners.push_back(nullptr); }
    void PopOwner() {
        if (HasEnclosingOwner()) {
            m_owners.pop_back();
        } else {
            m_owners.back() = nullptr;
        }
    }
    // True when the top frame holds more than one owner slot.
    bool HasEnclosingOwner() const { return m_owners.size() > m_ownerBase + 1; }
    // Pops owner slots of the top frame until one remains and empties it.
    void Clear();

    // A member list or message that goes away leaves no reference behind.
    void Forget(const CMemberList* owner) {
        for (CMemberList*& slot : m_owners) {
            if (slot == owner) slot = nullptr;
        }
    }
    void Forget(const CMessage* message);

    size_t GetFrameCount() const { return m_top + 1; }
    size_t GetOwnerCount() const { return m_owners.size() - m_ownerBase; }

private:
    CConstructionStack();
    // The frame's message leaves it: a message whose table is not built
    // yet keeps the IEs listed for it.
    void ReleaseMessage(size_t frame);

    struct Frame {
        CMessage* message = nullptr;
        size_t ownerBase = 0;                 // its first owner slot
        std::vector<CIEMessageMethods*> ies;  // the message's IEs, in order
    };
    std::vector<Frame> m_frames;  // frames above m_top are kept for reuse
    size_t m_top = 0;
    size_t m_ownerBase = 0;  // the top frame's first owner slot
    std::vector<CMemberList*> m_owners;
};

// Pushes a construction frame for the objects built during its life time
// (array elements and nested messages made at run time) and pops it again.
class CConstructionFrame {
public:
    CConstructionFrame() { CConstructionStack::GetInstance().PushFrame(); }
    ~CConstructionFrame() { CConstructionStack::GetInstance().PopFrame(); }
    CConstructionFrame(const CConstructionFrame&) = delete;
    CConstructionFrame& operator=(const CConstructionFrame&) = delete;
};

}  // namespace Tav::Ng::Messaging
