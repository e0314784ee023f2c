#pragma once
// How the members of a message find their owners while the objects are
// constructed: every IE, array element and field attaches itself to the
// innermost IE or element under construction whose object contains it.
// The stack of construction frames below records what is under
// construction; a nested message built on the heap gets a frame of its own.
#include <cstddef>
#include <vector>

namespace Tav::Ng::Messaging {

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

    void SetMessage(CMessage* message) { m_frames[m_top].message = message; }
    CMessage* GetMessage() const { return m_frames[m_top].message; }

    // The top owner slot of the top frame.
    void SetTopOwner(CMemberList* owner) { m_frames[m_top].owners.back() = owner; }
    CMemberList* GetTopOwner() const { return m_frames[m_top].owners.back(); }
    void PushOwner() { m_frames[m_top].owners.push_back(nullptr); }
    void PopOwner();
    // True when the top frame holds more than one owner slot.
    bool HasEnclosingOwner() const { return m_frames[m_top].owners.size() > 1; }
    // Pops owner slots of the top frame until one remains and empties it.
    void Clear();

    // A member list or message that goes away leaves no reference behind.
    void Forget(const CMemberList* owner);
    void Forget(const CMessage* message);

    size_t GetFrameCount() const { return m_top + 1; }
    size_t GetOwnerCount() const { return m_frames[m_top].owners.size(); }

private:
    CConstructionStack();

    struct Frame {
        CMessage* message = nullptr;
        std::vector<CMemberList*> owners;
    };
    std::vector<Frame> m_frames;  // frames above m_top are kept for reuse
    size_t m_top = 0;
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
