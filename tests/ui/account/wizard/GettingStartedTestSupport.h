/*
 * Stands in for the kernel and the program around the wizard, so a test can drive every outcome by
 * hand. Requests are appended to public vectors, while the answers come from public fields that
 * the test sets beforehand. Connection states travel the other way: a window registers through
 * WatchConnection, and SendState then delivers each state to it. FakeHost owns one FakeCalls and
 * uses that path to report the start and end of a logon; how the logon turns out is left to the
 * test.
 */
#pragma once
// What the getting-started wizard's tests share: a host whose calls are
// recorded and answered by the test, and the golden pictures' folder.
#include <cstdint>
#include <string>
#include <vector>

#include "kernel/session/KernelTypes.h"
#include "ui/account/wizard/GettingStartedHost.h"

namespace gstest {

inline constexpr const char* kGolden = "tests/ui/account/wizard/golden";

// The calls of the kernel as the test plays them.
class FakeCalls : public ui::mainwindow::ICallHost {
public:
    struct Started {
        std::string destination;
        platform::win::HWND owner;
        uint32_t message;
    };
    bool StartOutgoing(const ui::mainwindow::TOutgoingCall& call, platform::win::HWND owner, uint32_t message,
                       int32_t& callId, std::string& errorText) override {
        // A set startError refuses the call before anything is recorded, so started and active
        // stay as they were and callId is not written.
        if (!startError.empty()) {
            errorText = startError;
            return false;
        }
        started.push_back({call.destination, owner, message});
        // nextId does not advance by itself: with the default, two calls started in a row both get
        // id 5 unless the test changes it.
        callId = nextId;
        active.push_back(callId);
        return true;
    }
    bool StartIncoming(const CVoipSignalingMessageV2&, bool, int32_t, bool, const ui::mainwindow::TCallMedia&,
                       platform::win::HWND, uint32_t, int32_t&) override {
        return false;
    }
    bool IsLoggedOn() override { return loggedOn; }
    std::string GetLoggedOnUserName() override { return "tester"; }
    int32_t GetActiveCallIds(std::vector<int32_t>* ids) override {
        // The count is returned even when the caller passes null for the list.
        if (ids != nullptr) *ids = active;
        return static_cast<int32_t>(active.size());
    }
    int32_t GetFirstConnectedCallId() override { return -1; }
    int32_t CountConnectedCalls() override { return 0; }
    int32_t CountRingingIncomingCalls() override { return 0; }
    int32_t CountHeldCalls() override { return 0; }
    int32_t GetLastHeldCallId() override { return -1; }
    bool IsCallActive(int32_t id) override {
        for (int32_t a : active)
            if (a == id) return true;
        return false;
    }
    bool IsCallBeingSetUp(int32_t, int32_t& direction) override {
        // The call id is ignored and direction is written even when the answer is false. With
        // setupDirection 1, whichever id is asked about counts as being set up.
        direction = setupDirection;
        return setupDirection != 0;
    }
    bool IsCallRinging(int32_t, int32_t&) override { return false; }
    bool GetCallGroupId(int32_t, int32_t&) override { return false; }
    int32_t GetCallType(int32_t) override { return 1; }
    int32_t GetCallDirection(int32_t) override { return 2; }
    bool GetCallEndCause(int32_t, int32_t&) override { return false; }
    std::string GetCallDisplayName(int32_t) override { return {}; }
    void AnswerCall(int32_t) override {}
    // Only records the request; the id stays in active until DeleteCall, so ending and cleaning up
    // remain separate steps. Ending call 5 may leave "5 Call ended by user".
    void EndCall(int32_t id, const std::string& text, int32_t) override {
        ended.push_back(std::to_string(id) + " " + text);
    }
    void SetCallHold(int32_t, bool, bool) override {}
    void SendDtmf(int32_t, char) override {}
    void SetCallName(int32_t, const std::string&) override {}
    int32_t DeleteCall(int32_t id) override {
        deleted.push_back(id);
        // Removes every entry with this id, including duplicates left by a reused nextId.
        std::erase(active, id);
        return -1;
    }
    void WatchConnection(platform::win::HWND window, uint32_t message, bool on) override {
        // Switching off clears the watcher whichever window asks; later states are then dropped by
        // SendState.
        watcher = on ? window : nullptr;
        watchMessage = message;
    }
    // Tells the watching window a connection state.
    void SendState(int32_t state) const {
        if (watcher != nullptr)
            platform::win::SendMessage(watcher, watchMessage, static_cast<platform::win::WPARAM>(state), 0);
    }

    bool loggedOn = false;
    std::string startError;
    int32_t nextId = 5;
    int32_t setupDirection = 0;
    std::vector<int32_t> active;
    std::vector<Started> started;
    std::vector<std::string> ended;
    std::vector<int32_t> deleted;
    platform::win::HWND watcher = nullptr;
    uint32_t watchMessage = 0;
};

class FakeHost : public ui::account::IGettingStartedHost {
public:
    ui::mainwindow::ICallHost& Calls() override { return calls; }
    void Connect() override {
        ++connects;
        // Reaches only a window already watching, and goes no further than connecting: the test
        // must send csLOGGED_ON or csNULL itself.
        calls.SendState(csCONNECTING);
    }
    void Disconnect(int32_t reasonCode, const std::string& reasonText) override {
        disconnects.push_back(std::to_string(reasonCode) + " " + reasonText);
        // With stopsAtOnce false the logon seems to go on after the request, which lets a test
        // hold the wizard's close open.
        if (stopsAtOnce) calls.SendState(csNULL);
    }
    ui::account::TWizardDevices GetDevices() override { return devices; }
    // Leaves devices unchanged, so GetDevices keeps giving the test's initial choice after a save.
    void SaveDevices(const ui::account::TWizardDevices& chosen) override { saved.push_back(chosen); }
    std::string GetBandwidthHost() override { return "127.0.0.1"; }
    int32_t GetBandwidthPort() override { return bandwidthPort; }
    int32_t GetConnectionMethod() override { return 1; }
    CTavAsyncSocket* GetSocketEngine() override { return socket; }
    std::string GetDataFolder() override { return dataFolder; }
    bool TakeLogonFailure(TLogonFailure& failure) override {
        if (failures.empty()) return false;
        // Hands out the oldest failure once; when there is none, the caller's struct is left
        // untouched.
        failure = failures.front();
        failures.erase(failures.begin());
        return true;
    }

    FakeCalls calls;
    int connects = 0;
    bool stopsAtOnce = true;
    std::vector<std::string> disconnects;
    ui::account::TWizardDevices devices;
    std::vector<ui::account::TWizardDevices> saved;
    int32_t bandwidthPort = 1;
    // Borrowed from the test, which must keep the socket alive while the wizard uses it.
    CTavAsyncSocket* socket = nullptr;
    std::string dataFolder;
    // The main window's messages of failed logons, in the order they come.
    std::vector<TLogonFailure> failures;
};

}  // namespace gstest
