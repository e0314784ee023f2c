#pragma once
// Between the in-process message layer (Window.cpp) and the link to the
// user's other programs (InterProcess.cpp). Not for use outside platform/win.
#include <cstdint>
#include <memory>

#include "platform/win/Window.h"

namespace platform::win::detail {

enum class Delivery : uint32_t { Post = 1, Notify = 2, Send = 3 };

// The process a handle belongs to (0 for null and HWND_BROADCAST).
uint32_t ProcessOfHandle(HWND hwnd);
uint32_t CurrentProcessId();

// Delivery in this process only; HWND_BROADCAST reaches this process's
// windows. False when the target does not exist; `result` receives the
// window procedure's answer for Send.
bool DeliverLocal(Delivery kind, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);

// Delivery to a window of another process (InterProcess.cpp). WM_COPYDATA
// is sent only (its record is copied across); registered messages cross
// as plain numbers; nothing else crosses. A send waits for its answer
// without limit, or at most `answerTimeoutMs` when that is not negative;
// `timedOut` then tells whether the limit ended the wait.
bool DeliverRemote(Delivery kind, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result,
                   int answerTimeoutMs = -1, bool* timedOut = nullptr);
// Delivers to every window of every other listening process of the user.
void BroadcastRemote(Delivery kind, UINT message, WPARAM wParam, LPARAM lParam);

// The display side of windows (WindowDisplay.cpp): made before the back
// end hears of a new window, forgotten after it hears of its end.
void MakeDisplayState(HWND hwnd);
void ForgetDisplayState(HWND hwnd);
// Destroys the children of a window that is being destroyed, first.
void DestroyChildWindows(HWND hwnd);
// DefWindowProc's handling of the display messages.
LRESULT DefDisplayProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
IWindowBackEnd* CurrentBackEnd();
// Whether windows' pictures are read (SetHeadlessPicturesRead): when not,
// no paint is asked for.
bool HeadlessPicturesRead();
// An input message taken from a queue: the key state that GetKeyState
// reports follows it.
void OnInputRetrieved(UINT message, WPARAM wParam);
// The window with the keyboard focus when it is in the top-level window of
// `hwnd`; null otherwise.
HWND FocusWithin(HWND hwnd);

// A reply that another thread (or process) completes, waited for on the
// creating thread, which meanwhile handles the messages sent to it.
struct Reply;
class ReplyWaiter {
public:
    ReplyWaiter();
    ~ReplyWaiter();
    ReplyWaiter(const ReplyWaiter&) = delete;
    ReplyWaiter& operator=(const ReplyWaiter&) = delete;
    // From any thread, once.
    void Complete(LRESULT result);
    // On the creating thread.
    LRESULT Wait();

private:
    std::shared_ptr<Reply> m_reply;
};

}  // namespace platform::win::detail
