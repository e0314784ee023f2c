#pragma once
// Windows and window messages, headless.
//
// A window is an object of a class derived from CWindow; its window procedure
// is the virtual WindowProc. A window belongs to the thread that created it:
// every message to it runs on that thread. Each thread that uses this layer
// has one message queue with, in the order GetMessage and PeekMessage take
// them:
//   1. messages sent from other threads (SendMessage, SendNotifyMessage),
//      handed to the window procedure inside GetMessage/PeekMessage;
//   2. posted messages (PostMessage, PostThreadMessage), in order;
//   3. input from the display back end (PostInputMessage);
//   4. WM_QUIT, once PostQuitMessage was called and 2 and 3 are empty;
//   5. WM_PAINT for windows marked with InvalidateWindow;
//   6. WM_TIMER for a due timer (made when taken, so one id never has two
//      pending).
// A thread waiting in SendMessage for another thread's answer handles the
// messages sent to it meanwhile, so threads that send to each other finish.
//
// A queue of a CMessageThread belongs to no thread for good: its serving
// thread, finding nothing to do for the idle period (nothing queued, no
// WM_QUIT, no timer armed, back in its own loop rather than a nested one or
// a SendMessage wait), parks the queue and ends. Its windows, handles and
// whatever comes for it stay; the first message, paint request or timer
// that arrives starts a new serving thread, which takes the queue over and
// goes on in order. There is at most one serving thread at any moment. Such
// a queue has an id of its own, above every thread id of the system:
// GetCurrentThreadId on its serving thread, GetWindowThreadProcessId for its
// windows and PostThreadMessage all use it.
//
// Handles carry the process, a slot number and a generation: a handle of a
// destroyed window never reaches the window that later reuses its slot, and
// every call with such a handle fails the way the system's does (FALSE / 0).
// Handles of windows in other processes of the same user are reached through
// InterProcess.h.
//
// Heap payloads in lParam: the MessagePayload forms of PostMessage,
// SendNotifyMessage, SendMessage and PostThreadMessage carry the pointer with
// its deleter. The handler that wants to keep the object takes it with
// TakeMessagePayload<T>(lParam); whatever is never delivered or not taken is
// freed by the layer (a window destroyed first, a queue that ends, a message
// not dispatched).
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace platform::win {

using UINT = uint32_t;
using DWORD = uint32_t;
using BOOL = int;
using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;
using UINT_PTR = uintptr_t;
using ULONG_PTR = uintptr_t;

// An opaque window handle; never dereferenced.
struct HWND__;
using HWND = HWND__*;

inline HWND HwndFromValue(uint64_t value) { return reinterpret_cast<HWND>(static_cast<uintptr_t>(value)); }
inline uint64_t HwndValue(HWND hwnd) { return reinterpret_cast<uintptr_t>(hwnd); }

// Every top-level window of every program of the user.
inline const HWND HWND_BROADCAST = HwndFromValue(0xFFFF);

inline constexpr UINT WM_NULL = 0x0000;
inline constexpr UINT WM_CREATE = 0x0001;
inline constexpr UINT WM_DESTROY = 0x0002;
inline constexpr UINT WM_PAINT = 0x000F;
inline constexpr UINT WM_CLOSE = 0x0010;
inline constexpr UINT WM_QUIT = 0x0012;
inline constexpr UINT WM_COPYDATA = 0x004A;
inline constexpr UINT WM_NCDESTROY = 0x0082;
inline constexpr UINT WM_TIMER = 0x0113;
inline constexpr UINT WM_USER = 0x0400;  // WM_USER..0x7FFF: a window class's own messages
inline constexpr UINT WM_APP = 0x8000;   // WM_APP..0xBFFF: a program's own messages
// 0xC000..0xFFFF: registered messages (WindowMessages.h).

inline constexpr UINT PM_NOREMOVE = 0x0000;
inline constexpr UINT PM_REMOVE = 0x0001;

// The shortest and longest timer interval; others are clamped to these.
inline constexpr UINT USER_TIMER_MINIMUM = 10;
inline constexpr UINT USER_TIMER_MAXIMUM = 0x7FFFFFFF;

// WM_COPYDATA's record (lParam). The data is valid during the call only.
struct COPYDATASTRUCT {
    ULONG_PTR dwData = 0;
    DWORD cbData = 0;
    void* lpData = nullptr;
};

// A heap object handed over with a message, with what frees it.
class MessagePayload {
public:
    MessagePayload() = default;
    template <typename T>
    explicit MessagePayload(std::unique_ptr<T> object)
        : m_object(object.release()), m_delete(&Delete<T>), m_type(TypeTag<T>()) {}
    MessagePayload(MessagePayload&& other) noexcept { *this = std::move(other); }
    MessagePayload& operator=(MessagePayload&& other) noexcept {
        if (this != &other) {
            Reset();
            m_object = other.m_object;
            m_delete = other.m_delete;
            m_type = other.m_type;
            other.m_object = nullptr;
        }
        return *this;
    }
    MessagePayload(const MessagePayload&) = delete;
    MessagePayload& operator=(const MessagePayload&) = delete;
    ~MessagePayload() { Reset(); }

    explicit operator bool() const { return m_object != nullptr; }
    LPARAM AsLParam() const { return reinterpret_cast<LPARAM>(m_object); }
    // The object when it is a T (nullptr otherwise, or when empty); the
    // payload is empty afterwards in the first case only.
    template <typename T>
    std::unique_ptr<T> Take() {
        if (m_object == nullptr || m_type != TypeTag<T>()) return nullptr;
        T* object = static_cast<T*>(m_object);
        m_object = nullptr;
        return std::unique_ptr<T>(object);
    }
    // Untyped form of Take for the layer: the object if its type is `type`.
    void* Release(const void* type) {
        if (m_object == nullptr || m_type != type) return nullptr;
        void* object = m_object;
        m_object = nullptr;
        return object;
    }
    void Reset() {
        if (m_object != nullptr) m_delete(m_object);
        m_object = nullptr;
    }

    template <typename T>
    static const void* TypeTag() {
        static const char tag = 0;
        return &tag;
    }

private:
    template <typename T>
    static void Delete(void* object) {
        delete static_cast<T*>(object);
    }

    void* m_object = nullptr;
    void (*m_delete)(void*) = nullptr;
    const void* m_type = nullptr;
};

template <typename T>
MessagePayload MakePayload(std::unique_ptr<T> object) {
    return MessagePayload(std::move(object));
}

// A retrieved message. Its payload, when it has one, is freed with the MSG
// unless the handler took it during DispatchMessage.
struct MSG {
    HWND hwnd = nullptr;
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    DWORD time = 0;
    mutable MessagePayload payload;
};

namespace detail {
void* ClaimPayload(LPARAM lParam, const void* type);
}

// In a handler: takes over the payload that came with the message being
// handled on this thread (matched by its lParam), when it is a T. nullptr
// when there is none (also when it was taken already).
template <typename T>
std::unique_ptr<T> TakeMessagePayload(LPARAM lParam) {
    return std::unique_ptr<T>(static_cast<T*>(detail::ClaimPayload(lParam, MessagePayload::TypeTag<T>())));
}

// A window. Create it on the thread that is to run it; destroy it there too
// (DestroyWindow, or the destructor, which drops it quietly: a window that
// must see WM_DESTROY is destroyed with DestroyWindow first).
class CWindow {
public:
    CWindow() = default;
    virtual ~CWindow();
    CWindow(const CWindow&) = delete;
    CWindow& operator=(const CWindow&) = delete;

    // Makes the window on the calling thread and sends it WM_CREATE; false
    // when it exists already, no handle is free, or WM_CREATE returned -1.
    bool Create();
    // Sends WM_DESTROY and WM_NCDESTROY, drops what is queued for the
    // window and its timers. Only on the window's thread; false elsewhere
    // or when there is no window.
    bool DestroyWindow();

    HWND GetSafeHwnd() const { return m_hWnd; }

    UINT_PTR SetTimer(UINT_PTR id, UINT elapse);
    BOOL KillTimer(UINT_PTR id);

    // The window procedure; the base hands everything to DefWindowProc.
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    // Called after WM_NCDESTROY, the last message the window sees.
    virtual void PostNcDestroy() {}

    HWND m_hWnd = nullptr;
};

// The defaults: WM_CLOSE destroys the window; the right button released,
// the menu key and Shift+F10 send the window WM_CONTEXTMENU (wParam the
// window, lParam the screen point, or -1, -1 from the keyboard), which a
// child hands on to its parent; everything else returns 0.
LRESULT DefWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// The object of a live window of the calling thread; null for anything
// else (a window of another thread included).
CWindow* GetWindowObject(HWND hwnd);

// IsWindow and GetWindowThreadProcessId know the windows of this process
// only (a handle of another process gives FALSE / 0).
BOOL IsWindow(HWND hwnd);
BOOL DestroyWindow(HWND hwnd);
// The id of the window's thread (0 when the handle is not a live window of
// this process); `processId` receives its process.
DWORD GetWindowThreadProcessId(HWND hwnd, DWORD* processId);
DWORD GetCurrentThreadId();

// Posting: FALSE when the target does not exist (or, for WM_COPYDATA, which
// must be sent). hwnd null posts a thread message to the calling thread;
// HWND_BROADCAST posts to every top-level window of the user's programs.
BOOL PostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
BOOL PostMessage(HWND hwnd, UINT message, WPARAM wParam, MessagePayload payload);
BOOL PostThreadMessage(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam);
BOOL PostThreadMessage(DWORD threadId, UINT message, WPARAM wParam, MessagePayload payload);

// Runs the window procedure on the window's thread and returns its result;
// 0 when the window does not exist or is destroyed before it answers.
LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wParam, MessagePayload payload);

// As SendMessage, but the wait for a window of another program ends after
// `timeoutMs`: FALSE when the window does not exist or did not answer in
// time (`timedOut`, when given, tells the second case). A window of this
// process is waited for as SendMessage does.
BOOL SendMessageTimeout(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT timeoutMs, LRESULT* result,
                        bool* timedOut = nullptr);
// On the window's own thread: runs the window procedure at once. From
// another thread: queues the message with the sent messages and returns
// without waiting. FALSE when the window does not exist.
BOOL SendNotifyMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
BOOL SendNotifyMessage(HWND hwnd, UINT message, WPARAM wParam, MessagePayload payload);

// Waits for a message (handling sent messages meanwhile). 0 for WM_QUIT,
// -1 when `hwnd` is not a window of this thread, else non-zero. A filter
// of 0, 0 takes every message number.
BOOL GetMessage(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax);
// As GetMessage without waiting; FALSE when nothing is there.
BOOL PeekMessage(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeFlags);
// Hands the message to its window's procedure (on the window's thread);
// thread messages (hwnd null) go nowhere. Returns the procedure's result.
LRESULT DispatchMessage(const MSG* msg);
// Makes the calling thread's next empty GetMessage return WM_QUIT.
void PostQuitMessage(int exitCode);
// Waits until the calling thread's queue has something to take.
BOOL WaitMessage();

// Window timers: WM_TIMER with wParam = id to the window (a timer of the
// same window and id is re-armed). hwnd null: a thread timer with a new id,
// delivered as a thread message. Returns the id, 0 when the window does not
// exist. The clock is the process-wide tick source (platform/time); a
// GetMessage that waits for a timer sleeps as long as that source says is
// left, so code on a fake source takes its timers with PeekMessage.
UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapse, void* timerProc = nullptr);
BOOL KillTimer(HWND hwnd, UINT_PTR id);

// A nested message loop, run by a dialog from inside a handler. It runs
// until End (from a handler on its thread or from any other thread), or
// until WM_QUIT, which it leaves queued for the outer loop (returning -1).
class IModalLoopHook {
public:
    // On entering, before the first wait (e.g. release a lock held by the
    // caller), and on leaving (take it again).
    virtual void OnEnterModalLoop() = 0;
    virtual void OnLeaveModalLoop() = 0;

protected:
    ~IModalLoopHook() = default;
};

// Sees each message the loop takes before it is dispatched (a dialog's
// keyboard navigation); true: handled, not dispatched.
class IModalLoopFilter {
public:
    virtual bool PreTranslate(MSG* msg) = 0;

protected:
    ~IModalLoopFilter() = default;
};

class ModalLoop {
public:
    ModalLoop();
    ~ModalLoop();
    ModalLoop(const ModalLoop&) = delete;
    ModalLoop& operator=(const ModalLoop&) = delete;

    int Run(IModalLoopHook* hook = nullptr, IModalLoopFilter* filter = nullptr);
    void End(int result);
    bool IsRunning() const;

private:
    struct State;
    std::shared_ptr<State> m_state;
};

// A message queue with a serving thread that exists only while the queue
// has something to do (see the top of this file). Start runs the setup on
// the first serving thread (windows made there belong to the queue) and
// returns once it returned; from then on the queue is served until WM_QUIT
// reaches its loop, the dispatch says to end or the setup returned false;
// the teardown then runs on the serving thread and the queue ends (its
// windows die, waiting senders get 0, payloads are freed). Every serving
// thread carries the name given here.
class CMessageThread {
public:
    struct Service {
        std::function<bool()> setup;             // false: ends at once
        std::function<bool(MSG& msg)> dispatch;  // null: DispatchMessage; false ends the loop
        std::function<void()> teardown;          // may be null
    };

    explicit CMessageThread(std::string name);
    ~CMessageThread();  // Stop
    CMessageThread(const CMessageThread&) = delete;
    CMessageThread& operator=(const CMessageThread&) = delete;

    // False when it runs already or no thread could start.
    bool Start(Service service);
    // Posts WM_QUIT (which wakes a parked queue) and waits for the
    // teardown and the end of the serving thread; not on that thread.
    void Stop();
    // The queue's id (0 when not started): PostThreadMessage reaches it.
    DWORD QueueId() const;

    struct Server;

private:
    const std::string m_name;
    std::shared_ptr<Server> m_server;
};

// How long a CMessageThread's serving thread waits with nothing to do
// before it parks its queue and ends (process-wide; 3000 ms unless set).
void SetMessageThreadIdleEnd(uint32_t milliseconds);
uint32_t GetMessageThreadIdleEnd();

// Whether `id` is one of the ids CMessageThread queues get: never an id the
// system gives a thread.
bool IsMessageQueueId(DWORD id);

// The display back end. The headless one (the default) has no display: it
// learns of nothing and delivers nothing. A display back end learns of each
// window and feeds input and paint requests with the functions below.
class IWindowBackEnd {
public:
    virtual ~IWindowBackEnd() = default;
    virtual void OnWindowCreated(HWND hwnd) = 0;
    virtual void OnWindowDestroyed(HWND hwnd) = 0;
};
// Installs a back end (nullptr: headless); it must outlive its use.
// Returns the back end installed before.
IWindowBackEnd* SetWindowBackEnd(IWindowBackEnd* backEnd);
// Queues an input message for the window's thread (after posted messages).
BOOL PostInputMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// The same for a key from the display: it goes to the window that has the
// keyboard focus when the message is taken (in `hwnd`'s top-level window
// and on its thread), as a click taken before it may have moved the focus;
// to `hwnd` when no such window has it.
BOOL PostKeyboardMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// Asks for one WM_PAINT to the window when its queue is otherwise idle.
BOOL InvalidateWindow(HWND hwnd);
// Withdraws a WM_PAINT asked for and not yet taken (the window is painting).
BOOL ValidateWindow(HWND hwnd);

}  // namespace platform::win
