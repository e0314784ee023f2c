#include "platform/thread/Thread.h"

#include <pthread.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <atomic>
#include <cerrno>
#include <cstdint>

#include "platform/sync/Sync.h"

namespace platform {

namespace {
std::atomic<int> g_injectedFailures{0};

void* ThreadEntry(void* arg);
}  // namespace

struct Thread::State {
    std::function<void()> body;
    pthread_t handle{};
    bool started = false;
    bool joined = false;
    bool detached = false;
    std::atomic<uint64_t> nativeId{0};
    Event ended{Event::Reset::Manual};
};

namespace {
void* ThreadEntry(void* arg) {
    // The thread holds its own reference to the state, so a Thread object
    // that is moved or destroyed early cannot pull it away.
    auto* holder = static_cast<std::shared_ptr<Thread::State>*>(arg);
    std::shared_ptr<Thread::State> state = std::move(*holder);
    delete holder;
    state->nativeId.store(CurrentThreadId());
    state->body();
    state->body = nullptr;
    // The stack the system keeps for the next thread after this one ends
    // then holds only the pages its exit touches.
    ReleaseStackBelowCurrentFrame();
    state->ended.Set();
    return nullptr;
}
}  // namespace

Thread::Thread() = default;

Thread::~Thread() {
    if (m_state && m_state->started && !m_state->joined) Join();
}

Thread::Thread(Thread&& other) noexcept : m_state(std::move(other.m_state)) {}

Thread& Thread::operator=(Thread&& other) noexcept {
    if (this != &other) {
        if (m_state && m_state->started && !m_state->joined) Join();
        m_state = std::move(other.m_state);
    }
    return *this;
}

bool Thread::Start(std::function<void()> body, size_t stackSize) {
    if (m_state && m_state->started && !m_state->joined) return false;
    int expected = g_injectedFailures.load();
    while (expected > 0) {
        if (g_injectedFailures.compare_exchange_weak(expected, expected - 1)) return false;
    }
    auto state = std::make_shared<State>();
    state->body = std::move(body);
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0) return false;
    if (stackSize != 0) {
        const size_t minimum = static_cast<size_t>(PTHREAD_STACK_MIN);
        pthread_attr_setstacksize(&attr, stackSize < minimum ? minimum : stackSize);
    }
    auto* holder = new std::shared_ptr<State>(state);
    const int rc = pthread_create(&state->handle, &attr, &ThreadEntry, holder);
    pthread_attr_destroy(&attr);
    if (rc != 0) {
        delete holder;
        return false;
    }
    state->started = true;
    m_state = std::move(state);
    return true;
}

bool Thread::IsStarted() const { return m_state && m_state->started; }

bool Thread::HasEnded() const { return m_state && m_state->started && m_state->ended.IsSet(); }

bool Thread::Join(uint32_t timeoutMs) {
    if (!m_state || !m_state->started) return false;
    if (m_state->joined) return true;
    if (!m_state->ended.Wait(timeoutMs)) return false;
    if (!m_state->detached) pthread_join(m_state->handle, nullptr);
    m_state->joined = true;
    return true;
}

void Thread::Detach() {
    if (!m_state || !m_state->started || m_state->joined || m_state->detached) return;
    pthread_detach(m_state->handle);
    m_state->detached = true;
}

uint64_t Thread::NativeId() const { return m_state ? m_state->nativeId.load() : 0; }

ScopedThreadStartFailure::ScopedThreadStartFailure(int failures) { g_injectedFailures.store(failures); }

ScopedThreadStartFailure::~ScopedThreadStartFailure() { g_injectedFailures.store(0); }

void SetCurrentThreadName(const std::string& name) { pthread_setname_np(pthread_self(), name.substr(0, 15).c_str()); }

std::string GetCurrentThreadName() {
    char buffer[16] = {};
    pthread_getname_np(pthread_self(), buffer, sizeof buffer);
    return buffer;
}

bool SetCurrentThreadPriority(ThreadPriority priority) {
    sched_param param{};
    switch (priority) {
        case ThreadPriority::Idle:
            return pthread_setschedparam(pthread_self(), SCHED_IDLE, &param) == 0;
        case ThreadPriority::Lowest:
            pthread_setschedparam(pthread_self(), SCHED_OTHER, &param);
            return setpriority(PRIO_PROCESS, static_cast<id_t>(CurrentThreadId()), 10) == 0;
        case ThreadPriority::Normal:
            pthread_setschedparam(pthread_self(), SCHED_OTHER, &param);
            return setpriority(PRIO_PROCESS, static_cast<id_t>(CurrentThreadId()), 0) == 0;
        case ThreadPriority::Highest:
        case ThreadPriority::TimeCritical:
            // Raising a priority needs privileges a desktop user rarely has;
            // the caller goes on at normal priority when it is refused.
            return setpriority(PRIO_PROCESS, static_cast<id_t>(CurrentThreadId()),
                               priority == ThreadPriority::Highest ? -5 : -10) == 0;
    }
    return false;
}

__attribute__((noinline)) void ReleaseStackBelowCurrentFrame() {
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) != 0) return;
    void* lowest = nullptr;
    size_t size = 0;
    const bool known = pthread_attr_getstack(&attr, &lowest, &size) == 0;
    pthread_attr_destroy(&attr);
    if (!known) return;
    const auto page = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
    const auto frame = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
    const uintptr_t begin = (reinterpret_cast<uintptr_t>(lowest) + page - 1) & ~(page - 1);
    // The page of this frame and the one below it stay, for the calls this
    // function still makes. (Of the main thread's stack only the part in use
    // so far is mapped; the advice applies to that part.)
    const uintptr_t end = (frame & ~(page - 1)) - page;
    if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_DONTNEED);
}

uint32_t CurrentThreadId() { return static_cast<uint32_t>(::syscall(SYS_gettid)); }

}  // namespace platform
