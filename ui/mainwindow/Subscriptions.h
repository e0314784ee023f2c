#pragma once
// The user's current subscriptions as the service reports their changes:
// each one with the time it runs out. An active change with time left
// enters or replaces its subscription; any other removes it. Expired ones
// are dropped on timer 54, which runs only while subscriptions are held.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>

#include "protocol/signaling/VoipSignalingMessageV2.h"

namespace ui::mainwindow {

class CQuennixDlg;

class CSubscriptions {
public:
    static constexpr uint32_t kTimer = 54;
    static constexpr uint32_t kPurgeMs = 10000;

    struct THost {
        // The current time, in seconds.
        std::function<int64_t()> now;
        std::function<void(uint32_t id, uint32_t milliseconds)> startTimer;
        std::function<void(uint32_t id)> stopTimer;
        std::function<void()> refreshStartPage;
    };
    struct TEntry {
        CVoipSignalingMessageV2::IESubscriptionMutationV1 value;
        int64_t expiry = 0;
    };

    explicit CSubscriptions(THost host);

    // A subscription change; null (signed off, start) forgets every one.
    void UpdateSubscriptions(const CVoipSignalingMessageV2* message);
    // Drops the subscriptions that ran out and arms the timer while any are left.
    void PurgeExpiredSubscriptions();
    // The window's timer; true when it was this one's.
    bool OnTimer(uint32_t id);

    const std::map<uint64_t, TEntry>& Entries() const { return m_entries; }

private:
    THost m_host;
    std::map<uint64_t, TEntry> m_entries;
};

// The window's subscriptions: its timer, the start page, the system clock.
std::unique_ptr<CSubscriptions> MakeSubscriptions(CQuennixDlg& window);

}  // namespace ui::mainwindow
