// systemd-logind over sd-bus. The bus is used under one lock: the event
// thread waits on the bus without it, then reads what came under it; the
// callers' inhibitor requests run under it too and wake the event thread,
// since a call may have read signals meant for it.
#include <poll.h>
#include <sys/eventfd.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <fcntl.h>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>

#include "platform/power/PowerManager.h"
#include "platform/sync/Sync.h"

namespace platform::power {

namespace {

constexpr const char* kService = "org.freedesktop.login1";
constexpr const char* kPath = "/org/freedesktop/login1";
constexpr const char* kManager = "org.freedesktop.login1.Manager";

class CLogindPowerManager final : public IPowerManager {
public:
    CLogindPowerManager(sd_bus* bus, std::string who) : m_bus(bus), m_who(std::move(who)) {}
    ~CLogindPowerManager() override {
        Stop();
        ReleaseSleepDelay();
        ReleaseSleepBlock();
        const platform::MutexLock lock(m_busLock);
        sd_bus_slot_unref(m_slot);
        sd_bus_flush_close_unref(m_bus);
    }

    bool Start() {
        m_wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (m_wake < 0) return false;
        {
            const platform::MutexLock lock(m_busLock);
            if (sd_bus_match_signal(m_bus, &m_slot, kService, kPath, kManager, "PrepareForSleep", &OnPrepareForSleep,
                                    this) < 0)
                return false;
        }
        m_thread = std::thread([this] { Run(); });
        return true;
    }

    void SetTarget(win::HWND target) override { m_target.store(target); }

    bool TakeSleepDelay() override { return Take(m_delay, "delay", "Signing off before the computer sleeps"); }
    void ReleaseSleepDelay() override { Release(m_delay); }
    bool HasSleepDelay() const override { return m_delay.load() >= 0; }
    bool TakeSleepBlock(const std::string& why) override { return Take(m_block, "block", why); }
    void ReleaseSleepBlock() override { Release(m_block); }
    bool HasSleepBlock() const override { return m_block.load() >= 0; }

private:
    static int OnPrepareForSleep(sd_bus_message* message, void* self, sd_bus_error*) {
        int sleeping = 0;
        if (sd_bus_message_read(message, "b", &sleeping) < 0) return 0;
        auto* manager = static_cast<CLogindPowerManager*>(self);
        if (const win::HWND target = manager->m_target.load())
            win::PostMessage(target, WM_POWERBROADCAST, sleeping ? PBT_APMSUSPEND : PBT_APMRESUMESUSPEND, 0);
        return 0;
    }

    bool Take(std::atomic<int>& held, const char* mode, const std::string& why) {
        if (held.load() >= 0) return true;
        sd_bus_message* reply = nullptr;
        sd_bus_error error = SD_BUS_ERROR_NULL;
        int fd = -1;
        {
            const platform::MutexLock lock(m_busLock);
            if (sd_bus_call_method(m_bus, kService, kPath, kManager, "Inhibit", &error, &reply, "ssss", "sleep",
                                   m_who.c_str(), why.c_str(), mode) >= 0) {
                int lent = -1;
                if (sd_bus_message_read(reply, "h", &lent) >= 0) fd = fcntl(lent, F_DUPFD_CLOEXEC, 3);
            }
        }
        sd_bus_message_unref(reply);
        sd_bus_error_free(&error);
        Wake();  // the call may have read a signal on the way
        if (fd < 0) return false;
        held.store(fd);
        return true;
    }

    static void Release(std::atomic<int>& held) {
        const int fd = held.exchange(-1);
        if (fd >= 0) close(fd);  // the inhibitor ends with its last descriptor
    }

    void Wake() const {
        const uint64_t one = 1;
        if (m_wake >= 0) (void)!write(m_wake, &one, sizeof one);
    }

    void Stop() {
        if (!m_thread.joinable()) return;
        m_stopping.store(true);
        Wake();
        m_thread.join();
        close(m_wake);
        m_wake = -1;
    }

    void Run() {
        while (!m_stopping.load()) {
            pollfd fds[2] = {{-1, 0, 0}, {m_wake, POLLIN, 0}};
            {
                const platform::MutexLock lock(m_busLock);
                while (sd_bus_process(m_bus, nullptr) > 0) {
                }
                fds[0].fd = sd_bus_get_fd(m_bus);
                fds[0].events = static_cast<short>(sd_bus_get_events(m_bus));
            }
            if (fds[0].fd < 0) return;
            if (poll(fds, 2, -1) < 0) continue;
            if (fds[1].revents & POLLIN) {
                uint64_t count = 0;
                (void)!read(m_wake, &count, sizeof count);
            }
        }
    }

    platform::Mutex m_busLock;
    sd_bus* const m_bus PT_GUARDED_BY(m_busLock);
    sd_bus_slot* m_slot GUARDED_BY(m_busLock) = nullptr;
    const std::string m_who;
    std::atomic<win::HWND> m_target{nullptr};
    std::atomic<int> m_delay{-1};
    std::atomic<int> m_block{-1};
    std::atomic<bool> m_stopping{false};
    int m_wake = -1;
    std::thread m_thread;
};

}  // namespace

std::unique_ptr<IPowerManager> OpenLogindPowerManager(const std::string& who) {
    sd_bus* bus = nullptr;
    if (sd_bus_open_system(&bus) < 0) return nullptr;
    // Only when logind is there: its name has an owner on the bus.
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* reply = nullptr;
    const int asked = sd_bus_call_method(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                         "NameHasOwner", &error, &reply, "s", kService);
    int owned = 0;
    if (asked >= 0) sd_bus_message_read(reply, "b", &owned);
    sd_bus_message_unref(reply);
    sd_bus_error_free(&error);
    if (asked < 0 || !owned) {
        sd_bus_flush_close_unref(bus);
        return nullptr;
    }
    auto manager = std::make_unique<CLogindPowerManager>(bus, who);
    if (!manager->Start()) return nullptr;
    return manager;
}

}  // namespace platform::power
