// A framework process that speaks the management protocol, for the tests:
// its configuration (store kind, computer, application, instance, framework
// parameters, values to start with) comes from the command line; it starts
// the configuration with the configuration-server connection as its
// management channel, prints "ready" with the ports it listens on and then
// answers commands on stdin:
//   dump        every value of its store, one "value key|name|data" line each, then "end"
//   pending     "pending N": accepted connections still to prove themselves
//   advance MS  (with --fake-time) moves its timers' time on; "advanced" once
//               the timers that came due have run
//   quit        stops and ends
//
//   talmo_management_peer --kind N --computer C --app A --instance I [--fake-time 1]
//                         [--param name=value]... [--value key|name|int:N|str:T|enc:T]...
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "framework/configuration/Configuration.h"
#include "framework/configuration/ConfigurationStore.h"
#include "framework/configuration/Framework.h"
#include "framework/configuration/FrameworkTestOverrides.h"
#include "framework/core/sync/Synchronization.h"
#include "framework/core/threads/ThreadPool.h"
#include "framework/management/ConfigurationServerConnection.h"

namespace {

namespace cfg = Tav::Ng::Configuration;
using Tav::Ng::Synchronization::CFrameworkLock;

// One-shot timers on a thread of their own; they fire with the framework
// lock held, as the framework's do. On fake time the clock moves only
// through Advance.
class ThreadTimers final : public cfg::ITimerService {
public:
    ThreadTimers() : m_start(std::chrono::steady_clock::now()), m_thread([this] { Run(); }) {}
    ~ThreadTimers() override {
        {
            std::lock_guard<std::mutex> guard(m_mutex);
            m_stop = true;
        }
        m_changed.notify_all();
        m_thread.join();
    }
    bool StartOneShot(cfg::ITimerClient* client, uintptr_t id, uint32_t ms) override {
        {
            std::lock_guard<std::mutex> guard(m_mutex);
            m_armed[{client, id}] = NowLocked() + std::chrono::milliseconds(ms);
        }
        m_changed.notify_all();
        return true;
    }
    void Stop(cfg::ITimerClient* client, uintptr_t id) override {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_armed.erase({client, id});
    }
    void UseFakeTime() {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_fake = true;
    }
    // Moves the fake time on and returns once nothing is due any more.
    void Advance(uint32_t ms) {
        std::unique_lock<std::mutex> guard(m_mutex);
        m_offset += std::chrono::milliseconds(ms);
        m_changed.notify_all();
        m_changed.wait(guard, [&] {
            if (m_firing) return false;
            const auto now = NowLocked();
            return std::none_of(m_armed.begin(), m_armed.end(), [&](const auto& armed) { return armed.second <= now; });
        });
    }

private:
    std::chrono::steady_clock::time_point NowLocked() const {
        return m_fake ? m_start + m_offset : std::chrono::steady_clock::now();
    }
    void Run() {
        std::unique_lock<std::mutex> guard(m_mutex);
        while (!m_stop) {
            const auto now = NowLocked();
            auto due = m_armed.end();
            for (auto it = m_armed.begin(); it != m_armed.end(); ++it)
                if (it->second <= now && (due == m_armed.end() || it->second < due->second)) due = it;
            if (due != m_armed.end()) {
                const auto key = due->first;
                m_armed.erase(due);
                m_firing = true;
                guard.unlock();
                {
                    CFrameworkLock lock;
                    key.first->OnTimer(key.second);
                }
                guard.lock();
                m_firing = false;
                m_changed.notify_all();
                continue;
            }
            m_changed.wait_for(guard, std::chrono::milliseconds(50));
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::map<std::pair<cfg::ITimerClient*, uintptr_t>, std::chrono::steady_clock::time_point> m_armed;
    const std::chrono::steady_clock::time_point m_start;
    std::chrono::milliseconds m_offset{0};
    bool m_fake = false;
    bool m_firing = false;
    bool m_stop = false;
    std::thread m_thread;
};

std::string Describe(const cfg::CConfigurationValue& value) {
    if (value.GetType() == cfg::CConfigurationValue::vtInteger) return "#" + std::to_string(value.GetInteger());
    return (value.IsEncrypted() ? "enc:" : "") + value.GetText();
}

}  // namespace

int main(int argc, char** argv) {
    std::map<std::string, std::string> parameters;
    std::vector<std::string> values;
    uint32_t kind = 1;
    bool fakeTime = false;
    cfg::CFrameworkHooks& hooks = cfg::FrameworkHooks();
    cfg::CFrameworkTestOverrides& overrides = cfg::FrameworkTestOverrides();
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        const std::string value = argv[i + 1];
        if (option == "--kind") {
            kind = static_cast<uint32_t>(std::atoi(value.c_str()));
        } else if (option == "--computer") {
            overrides.computerName = value;
        } else if (option == "--app") {
            overrides.applicationName = value;
        } else if (option == "--instance") {
            overrides.instanceText = value;
        } else if (option == "--param") {
            const size_t equals = value.find('=');
            parameters[value.substr(0, equals)] = equals == std::string::npos ? "" : value.substr(equals + 1);
        } else if (option == "--fake-time") {
            fakeTime = value == "1";
        } else if (option == "--value") {
            values.push_back(value);
        } else {
            std::cerr << "unknown option " << option << "\n";
            return 2;
        }
    }
    // Outlives the framework's singletons, which stop their timers at exit.
    static ThreadTimers timers;
    if (fakeTime) timers.UseFakeTime();
    overrides.storeKind = static_cast<cfg::EConfigurationStoreKind>(kind);
    overrides.timers = &timers;
    overrides.getParameter = [parameters](const std::string& name, const std::string& defaultText) {
        const auto found = parameters.find(name);
        return found == parameters.end() ? defaultText : found->second;
    };
    overrides.log = [](const std::string& line) { std::cerr << line << std::endl; };
    overrides.postStatus = [](uint32_t, uint32_t, const std::string&) {};
    cfg::CConfigurationServerConnection& connection = cfg::CConfigurationServerConnection::GetInstance();
    hooks.management = &connection;

    // As the framework's start does: the pool runs the registry store's worker.
    Tav::Ng::CThreadPool::GetInstance().Start();
    cfg::CConfiguration& configuration = cfg::CConfiguration::GetInstance();
    cfg::CConfigurationStore& store = cfg::CConfigurationStore::GetInstance();
    {
        CFrameworkLock lock;
        configuration.Init();
        for (const std::string& item : values) {
            const size_t first = item.find('|');
            const size_t second = item.find('|', first + 1);
            const std::string data = item.substr(second + 1);
            cfg::CConfigurationValue value;
            if (data.rfind("int:", 0) == 0) {
                value.SetInteger(std::atoi(data.c_str() + 4));
            } else {
                value.SetString(data.substr(4));
                value.SetEncrypted(data.rfind("enc:", 0) == 0);
            }
            store.InsertLoaded(item.substr(0, first), item.substr(first + 1, second - first - 1), value);
        }
    }
    const bool started = configuration.Start();
    if (!started) std::cout << "failed" << std::endl;
    if (started) std::cout << "ready";
    for (uint16_t tablePort : cfg::CConfigurationServerConnection::kPortTable) {
        if (!started) break;
        if (const uint16_t bound = connection.GetListenPort(tablePort)) std::cout << " " << tablePort << "=" << bound;
    }
    std::cout << std::endl;

    std::string command;
    while (started && std::getline(std::cin, command)) {
        if (command == "dump") {
            std::string lines;
            {
                CFrameworkLock lock;
                std::string key;
                std::string name;
                cfg::CConfigurationValue value;
                for (bool more = store.GetFirstEntry(key, name, value); more;
                     more = store.GetNextEntry(key, name, value))
                    lines += "value " + key + "|" + name + "|" + Describe(value) + "\n";
            }
            std::cout << lines << "end" << std::endl;
        } else if (command == "pending") {
            std::cout << "pending " << connection.GetPendingCount() << std::endl;
        } else if (command.rfind("advance ", 0) == 0) {
            timers.Advance(static_cast<uint32_t>(std::atol(command.c_str() + 8)));
            std::cout << "advanced" << std::endl;
        } else if (command == "quit") {
            break;
        }
    }
    {
        CFrameworkLock lock;
        configuration.Stop();
    }
    hooks.management = nullptr;
    // As the framework's shut-down does: the pool's workers end before exit.
    Tav::Ng::CThreadPool::GetInstance().Shutdown();
    return started ? 0 : 1;
}
