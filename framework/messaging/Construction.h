#pragma once
// How the members of a message find their owners while the objects are
// constructed: every IE, array element and field attaches itself to the
// innermost IE or element under construction whose object contains it.
// The stack of construction frames below records what is under
// construction; a nested message built on the heap gets a frame of its own.
// The IEs of the message under construction are listed in its frame until
// the message builds its IE table from them.
#include <cstddef>
#include <memory>
#include <span>
#include <vector>

namespace Tav::Ng::Messaging {

class CIEMessageMethods;
class CMemberList;
class CMessage;

class CConstructionStack {
public:
    // The IEs listed for a message under construction, in order.
    class CIEList {
    public:
        void push_back(CIEMessageMethods* ie) {
            if (m_size == m_capacity) [[unlikely]]
                Grow();
            m_data[m_size++] = ie;
        }
        void clear() { m_size = 0; }
        std::span<CIEMessageMethods* const> Items() const { return {m_data.get(), m_size}; }

    private:
        void Grow();
        std::unique_ptr<CIEMessageMethods*[]> m_data;
        size_t m_size = 0;
        size_t m_capacity = 0;
    };

    // Every member of every message asks for it while constructed: a
    // constant-initialised object, ready before any static constructor runs
    // and never destroyed (messages held by other singletons are destroyed
    // at exit too, in no fixed order, and still ask for it).
    static CConstructionStack& GetInstance();

    // A new frame with no message and one empty owner slot.
    void PushFrame();
    // Removes the top frame (the bottom frame always stays).
    void PopFrame();

    // Makes `message` the top frame's message under construction, with no
    // IEs yet; a message it replaces keeps the IEs listed so far.
    void SetMessage(CMessage* message);
    CMessage* GetMessage() const { return m_topFrame->message; }
    // Lists an IE of the top frame's message, if it has one (a message in
    // a frame has not built its table yet).
    void AddMessageIE(CIEMessageMethods* ie) {
        Frame& frame = *m_topFrame;
        if (frame.message != nullptr) frame.ies.push_back(ie);
    }
    // The IEs listed for `message` while it is the message of some frame;
    // null when it is none's.
    const CIEList* FindMessageIEs(const CMessage* message) const;

    // The top owner slot of the top frame. (The owner slots of all frames
    // lie in one stack; the top frame's are those from m_frameSlot on.)
    void SetTopOwner(CMemberList* owner) { *m_topSlot = owner; }
    CMemberList* GetTopOwner() const { return *m_topSlot; }
    void PushOwner() {
        if (m_topSlot + 1 == m_slotsEnd) [[unlikely]]
            GrowSlots();
        *++m_topSlot = nullptr;
    }
    void PopOwner() {
        if (HasEnclosingOwner()) {
            --m_topSlot;
        } else {
            *m_topSlot = nullptr;
        }
    }
    // True when the top frame holds more than one owner slot.
    bool HasEnclosingOwner() const { return m_topSlot != m_frameSlot; }
    // Pops owner slots of the top frame until one remains and empties it.
    void Clear() {
        m_topSlot = m_frameSlot;
        *m_topSlot = nullptr;
    }

    // A member list or message that goes away leaves no reference behind.
    void Forget(const CMemberList* owner) {
        if (m_topSlot != m_inlineSlots) [[unlikely]] {
            ForgetInEverySlot(owner);
        } else if (m_inlineSlots[0] == owner) {
            // At rest: one slot.
            m_inlineSlots[0] = nullptr;
        }
    }
    void Forget(const CMessage* message);

    size_t GetFrameCount() const { return m_top + 1; }
    size_t GetOwnerCount() const { return static_cast<size_t>(m_topSlot - m_frameSlot) + 1; }

private:
    friend union CConstructionStackStorage;
    struct Frame {
        CMessage* message = nullptr;
        size_t ownerBase = 0;  // its first owner slot
        CIEList ies;           // the message's IEs
    };
    constexpr CConstructionStack() = default;
    // The frame's message leaves it: a message whose table is not built
    // yet keeps the IEs listed for it.
    void ReleaseMessage(Frame& frame);
    void ForgetInEverySlot(const CMemberList* owner);
    // Doubles the room for owner slots (moving them to the heap).
    void GrowSlots();
    Frame& FrameAt(size_t index) { return index == 0 ? m_bottomFrame : m_upperFrames[index - 1]; }
    const Frame& FrameAt(size_t index) const { return index == 0 ? m_bottomFrame : m_upperFrames[index - 1]; }

    Frame m_bottomFrame;
    std::vector<Frame> m_upperFrames;  // frames 1 on; those above m_top are kept for reuse
    size_t m_top = 0;
    Frame* m_topFrame = &m_bottomFrame;
    // The owner slots: a few in the object, more on the heap.
    static constexpr size_t kInlineSlots = 16;
    CMemberList* m_inlineSlots[kInlineSlots] = {};
    std::unique_ptr<CMemberList*[]> m_heapSlots;
    CMemberList** m_slots = m_inlineSlots;
    CMemberList** m_slotsEnd = m_inlineSlots + kInlineSlots;
    CMemberList** m_topSlot = m_inlineSlots;    // the top frame's top slot
    CMemberList** m_frameSlot = m_inlineSlots;  // the top frame's first slot
};

// The storage of the one construction stack, which is never destroyed.
union CConstructionStackStorage {
    constexpr CConstructionStackStorage() : stack() {}
    ~CConstructionStackStorage() {}
    CConstructionStackStorage(const CConstructionStackStorage&) = delete;
    CConstructionStackStorage& operator=(const CConstructionStackStorage&) = delete;
    CConstructionStack stack;
};
extern CConstructionStackStorage g_constructionStack;

inline CConstructionStack& CConstructionStack::GetInstance() { return g_constructionStack.stack; }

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
