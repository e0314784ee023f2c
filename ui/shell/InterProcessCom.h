#pragma once
// A two-way message channel between two processes of the user, by name.
//
// Of the two processes that open a channel N, the first takes side A (a
// lock file "<N> mtx A.lock" in the runtime folder), the second side B
// ("<N> mtx B.lock"); a third can't open it. Side A listens on a Unix-domain
// socket in the runtime folder named after N, side B connects to it;
// either end refuses a peer of another user. A worker thread of the channel
// waits for the peer, delivers its messages to the callback and sends what
// was queued. When the peer closes or its process ends the channel waits for
// the next peer of that side.
//
// The callback runs on the worker thread, never with the channel's lock
// held (it may call Send):
//   0  the peer is present: the channel is connected
//   1  the peer is gone
//   2  a message: its bytes and length, valid during the call
#include <cstdint>
#include <deque>
#include <string>
#include <thread>
#include <vector>

#include "platform/sync/Sync.h"
#include "platform/sync/ThreadAnnotations.h"
#include "ui/shell/SingleInstance.h"

namespace ui::shell {

class CInterProcessCom {
public:
    enum EEvent : int32_t { kPeerPresent = 0, kPeerGone = 1, kMessage = 2 };
    enum EState : int32_t { kClosed = 0, kWaiting = 1, kConnected = 2, kSendingQueued = 3 };
    using Callback = void (*)(void* userData, int32_t event, const void* data, uint32_t length);

    // Starts the worker thread.
    CInterProcessCom();
    // Closes the channel and stops the worker.
    ~CInterProcessCom();
    CInterProcessCom(const CInterProcessCom&) = delete;
    CInterProcessCom& operator=(const CInterProcessCom&) = delete;

    // Opens the channel `name` for messages of at most `poolSize` bytes.
    // False when already open, when both sides are taken, or when the
    // runtime folder or the socket can't be used.
    bool Open(const std::string& name, uint32_t poolSize, Callback callback, void* userData);
    // Queues a copy of the message for the peer; false when not connected
    // or longer than the pool size.
    bool Send(const void* data, uint32_t length);
    void Close();

    EState GetState() const;
    // 'A' or 'B' while open, else 0.
    char GetSide() const;

private:
    void Run();
    void DropPeer() REQUIRES(m_mutex);
    void CloseLocked() REQUIRES(m_mutex);
    void Wake();

    mutable platform::Mutex m_mutex;
    EState m_state GUARDED_BY(m_mutex) = kClosed;
    char m_side GUARDED_BY(m_mutex) = 0;
    uint32_t m_poolSize GUARDED_BY(m_mutex) = 0;
    Callback m_callback GUARDED_BY(m_mutex) = nullptr;
    void* m_userData GUARDED_BY(m_mutex) = nullptr;
    std::string m_socketPath GUARDED_BY(m_mutex);
    int m_listenFd GUARDED_BY(m_mutex) = -1;
    int m_peerFd GUARDED_BY(m_mutex) = -1;
    std::deque<std::vector<char>> m_queue GUARDED_BY(m_mutex);  // whole frames: length, then bytes
    size_t m_sent GUARDED_BY(m_mutex) = 0;                      // bytes of the first frame sent
    std::vector<char> m_partial GUARDED_BY(m_mutex);            // bytes of the peer's message being read
    uint64_t m_generation GUARDED_BY(m_mutex) = 0;              // counts Opens and Closes
    bool m_stop GUARDED_BY(m_mutex) = false;
    CInstanceLock m_role GUARDED_BY(m_mutex);
    int m_wake[2] = {-1, -1};
    std::thread m_worker;
};

}  // namespace ui::shell
