#include "platform/win/DescriptorWatch.h"

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <memory>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/sync/Sync.h"

namespace platform::win {

namespace {

struct Watch {
    DescriptorWatchId id = 0;
    int fd = -1;
    std::function<void()> onReady;
};

class CWatcher {
public:
    CWatcher() : m_wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

    DescriptorWatchId Add(int fd, std::function<void()> onReady) {
        if (m_wake < 0 || fd < 0) return 0;
        auto watch = std::make_shared<Watch>();
        watch->fd = fd;
        watch->onReady = std::move(onReady);
        MutexLock lock(m_mutex);
        watch->id = ++m_lastId;
        m_watches.emplace(watch->id, watch);
        if (m_running) {
            Wake();
            return watch->id;
        }
        if (!StartThread()) {
            m_watches.erase(watch->id);
            return 0;
        }
        m_running = true;
        return watch->id;
    }

    void Remove(DescriptorWatchId id) {
        std::shared_ptr<Watch> removed;  // let go outside the lock
        MutexLock lock(m_mutex);
        const auto it = m_watches.find(id);
        if (it == m_watches.end()) return;
        removed = std::move(it->second);
        m_watches.erase(it);
        Wake();
    }

    size_t GetCount() {
        MutexLock lock(m_mutex);
        return m_watches.size();
    }

    bool IsRunning() {
        MutexLock lock(m_mutex);
        return m_running;
    }

private:
    // Every signal blocked but those a fault raises: they are for the
    // threads that wait for them on purpose.
    bool StartThread() REQUIRES(m_mutex) {
        sigset_t all, old;
        sigfillset(&all);
        for (int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGABRT, SIGSYS}) sigdelset(&all, fault);
        pthread_sigmask(SIG_BLOCK, &all, &old);
        bool started = true;
        try {
            m_thread = std::thread([this] { Run(); });  // a thread that ended is detached
        } catch (const std::system_error&) {
            started = false;
        }
        pthread_sigmask(SIG_SETMASK, &old, nullptr);
        return started;
    }

    void Wake() REQUIRES(m_mutex) {
        const uint64_t one = 1;
        while (::write(m_wake, &one, sizeof one) < 0 && errno == EINTR) {
        }
    }

    // The watches of this round, or none when the thread is to end (decided
    // under the lock that Add takes, so that no watch is left unserved).
    bool TakeRound(std::vector<std::shared_ptr<Watch>>& round) {
        MutexLock lock(m_mutex);
        if (m_watches.empty()) {
            // Nobody waits for it: it only returns from here.
            m_running = false;
            m_thread.detach();
            return false;
        }
        for (const auto& entry : m_watches) round.push_back(entry.second);
        return true;
    }

    bool IsWatched(DescriptorWatchId id) {
        MutexLock lock(m_mutex);
        return m_watches.count(id) != 0;
    }

    void Run() {
        ::pthread_setname_np(::pthread_self(), "DescriptorWatch");
        for (;;) {
            std::vector<std::shared_ptr<Watch>> round;
            if (!TakeRound(round)) return;
            std::vector<pollfd> fds;
            fds.push_back({m_wake, POLLIN, 0});
            for (const auto& watch : round) fds.push_back({watch->fd, POLLIN, 0});
            if (::poll(fds.data(), fds.size(), -1) < 0) continue;  // EINTR; ENOMEM: try again
            if (fds[0].revents != 0) {
                uint64_t count = 0;
                while (::read(m_wake, &count, sizeof count) > 0) {
                }
            }
            for (size_t i = 0; i < round.size(); ++i) {
                // A descriptor closed under its watch never becomes ready:
                // the watch goes, or the thread would spin on it.
                if ((fds[i + 1].revents & POLLNVAL) != 0) {
                    Remove(round[i]->id);
                    continue;
                }
                // A handler may have removed a watch that is ready too.
                if (fds[i + 1].revents != 0 && IsWatched(round[i]->id)) round[i]->onReady();
            }
        }
    }

    const int m_wake;
    Mutex m_mutex;
    std::map<DescriptorWatchId, std::shared_ptr<Watch>> m_watches GUARDED_BY(m_mutex);
    DescriptorWatchId m_lastId GUARDED_BY(m_mutex) = 0;
    bool m_running GUARDED_BY(m_mutex) = false;
    std::thread m_thread GUARDED_BY(m_mutex);
};

// Never destroyed: its thread may run until the process ends.
CWatcher& GetWatcher() {
    static CWatcher* const watcher = new CWatcher;
    return *watcher;
}

}  // namespace

DescriptorWatchId AddDescriptorWatch(int fd, std::function<void()> onReady) {
    return GetWatcher().Add(fd, std::move(onReady));
}

void RemoveDescriptorWatch(DescriptorWatchId id) { GetWatcher().Remove(id); }

size_t GetDescriptorWatchCount() { return GetWatcher().GetCount(); }

bool IsDescriptorWatchThreadRunning() { return GetWatcher().IsRunning(); }

}  // namespace platform::win
