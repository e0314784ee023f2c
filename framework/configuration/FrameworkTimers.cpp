#include "framework/configuration/FrameworkTimers.h"

#include "framework/core/sync/Synchronization.h"
#include "framework/core/timers/TimersImplementation.h"

namespace Tav::Ng::Configuration {

using Synchronization::CFrameworkLock;

CFrameworkTimers& CFrameworkTimers::GetInstance() {
    static CFrameworkTimers instance(TimersV2::_Private::TimersImplementation::GetInstance());
    return instance;
}

CFrameworkTimers::CFrameworkTimers(TimersV2::Timers& service) : m_service(service) {}

CFrameworkTimers::~CFrameworkTimers() {
    CFrameworkLock lock;
    for (const auto& [key, armed] : m_armed) m_service.StopTimer(armed.handle);
    m_armed.clear();
    m_bySerial.clear();
}

bool CFrameworkTimers::StartOneShot(ITimerClient* client, uintptr_t id, uint32_t ms) {
    if (client == nullptr) return false;
    CFrameworkLock lock;
    const Key key(client, id);
    if (const auto found = m_armed.find(key); found != m_armed.end()) {
        m_service.StopTimer(found->second.handle);
        m_bySerial.erase(found->second.serial);
        m_armed.erase(found);
    }
    CArmed armed;
    armed.serial = m_nextSerial++;
    m_service.StartOneShotTimer(ms, this, static_cast<uintptr_t>(armed.serial), armed.handle);
    if (armed.handle == nullptr) return false;
    m_armed.emplace(key, armed);
    m_bySerial.emplace(armed.serial, key);
    return true;
}

void CFrameworkTimers::Stop(ITimerClient* client, uintptr_t id) {
    CFrameworkLock lock;
    const auto found = m_armed.find(Key(client, id));
    if (found == m_armed.end()) return;
    m_service.StopTimer(found->second.handle);
    m_bySerial.erase(found->second.serial);
    m_armed.erase(found);
}

void CFrameworkTimers::OnTimer(TimersV2::TimerHandle, uintptr_t serial) {
    CFrameworkLock lock;
    const auto found = m_bySerial.find(static_cast<uint64_t>(serial));
    if (found == m_bySerial.end()) return;  // stopped or re-armed meanwhile
    const Key key = found->second;
    m_bySerial.erase(found);
    m_armed.erase(key);
    ++m_fired;
    key.first->OnTimer(key.second);
}

size_t CFrameworkTimers::GetArmedCount() const {
    CFrameworkLock lock;
    return m_armed.size();
}

uint64_t CFrameworkTimers::GetFiredCount() const {
    CFrameworkLock lock;
    return m_fired;
}

}  // namespace Tav::Ng::Configuration
