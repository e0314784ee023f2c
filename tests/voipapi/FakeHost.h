/*
 * Answers the API's callbacks from values that a test sets beforehand, and keeps what the
 * callbacks were given for the test to check afterwards. Host() passes the object's address as the
 * context and the static callbacks turn it back into the object, so a FakeHost must outlive the
 * API that holds the result. Each callback locks the mutex for its whole run. A test that reads
 * the fields directly does so without the lock, which works only while the callbacks run on its
 * own thread; Approvals() and SetContacts() take the lock for the other case.
 */
#pragma once
// Tests' host for VoipAPI: the six callbacks and the two of approval and
// confirmation over plain fields, recording what they were asked.
#include <atomic>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "voipapi/VoipApi.h"

namespace voipapi_test {

// Fills only the first number slot and marks it as mobile even when the number is empty.
inline CContact MakeContact(const std::string& name, int type, int status, const std::string& firstNumber = "") {
    CContact contact;
    contact.m_UserName = name;
    contact.m_ContactType = static_cast<CVoipSignalingTypes::EContactType>(type);
    contact.m_Status = status;
    contact.m_Numbers[0] = firstNumber;
    contact.m_NumberTypes[0] = CVoipSignalingTypes::pntMobile;
    return contact;
}

struct FakeHost {
    std::mutex mutex;
    CContact own = MakeContact("alice", 1, 3);
    bool ownOk = true;
    std::vector<CContact> contacts;
    std::vector<VoipApiCallRecord> history;
    bool historyOk = true;
    // The index is half the AudioDevice code: codes 4 and 5 read and write devices[2], which is
    // AUDIO_OUT.
    std::string devices[4];  // AUDIO_OUT_SP, AUDIO_IN_SP, AUDIO_OUT, AUDIO_IN
    bool startCallOk = true;
    // StartCall does not count it up, so two calls started in one test both get 7.
    int nextCallId = 7;
    bool actionOk = true;
    std::string actionOut;
    bool approve = true;
    bool confirm = true;

    // What was asked.
    std::vector<std::string> calls;  // "<type> <destination> <direct>"
    std::vector<std::pair<int, int>> posted;
    std::vector<std::pair<int, std::string>> actions;
    std::vector<std::pair<int, std::string>> deviceSets;
    std::vector<VoipApiClientIdentity> approvals;
    std::vector<std::pair<EVoipApiConfirm, std::string>> confirmations;
    int getContactCalls[3] = {0, 0, 0};

    VoipApiHost Host() {
        VoipApiHost host;
        host.hostContext = this;
        host.GetContacts = &GetContacts;
        host.GetCallHistory = &GetCallHistory;
        host.AudioDevice = &AudioDevice;
        host.StartCall = &StartCall;
        host.PostCallCommand = &PostCallCommand;
        host.DoAction = &DoAction;
        host.ApproveClient = &ApproveClient;
        host.ConfirmAction = &ConfirmAction;
        return host;
    }

    // For a test thread that has no other order with the host's callers
    // (the caller is another process's message).
    std::vector<VoipApiClientIdentity> Approvals() {
        const std::lock_guard<std::mutex> lock(mutex);
        return approvals;
    }
    void SetContacts(std::vector<CContact> list) {
        const std::lock_guard<std::mutex> lock(mutex);
        contacts = std::move(list);
    }

    static FakeHost& Of(void* context) { return *static_cast<FakeHost*>(context); }

    // Code 0 gives the own record, code 1 the whole list, and another code the first contact whose
    // first number (not user name) equals `name`. An empty list is a failure for code 1, while a
    // number without a match succeeds with `out` empty.
    static bool GetContacts(void* context, int code, std::vector<CContact>& out, const std::string& name, int) {
        FakeHost& host = Of(context);
        const std::lock_guard<std::mutex> lock(host.mutex);
        out.clear();
        // The range check keeps other codes from counting outside the three-element array.
        if (code >= 0 && code <= 2) ++host.getContactCalls[code];
        if (code == 0) {
            if (host.ownOk) out.push_back(host.own);
            return host.ownOk;
        }
        if (code == 1) {
            out = host.contacts;
            return !out.empty();
        }
        for (const CContact& contact : host.contacts)
            if (contact.m_Numbers[0] == name) {
                out.push_back(contact);
                break;
            }
        return true;
    }
    static bool GetCallHistory(void* context, std::vector<VoipApiCallRecord>& out) {
        FakeHost& host = Of(context);
        const std::lock_guard<std::mutex> lock(host.mutex);
        out = host.history;
        return host.historyOk;
    }
    // Even codes read and odd codes write. A code outside 0 to 7 succeeds and leaves `name` as it
    // was.
    static bool AudioDevice(void* context, int code, std::string& name) {
        FakeHost& host = Of(context);
        const std::lock_guard<std::mutex> lock(host.mutex);
        if (code < 0 || code > 7) return true;
        std::string& stored = host.devices[code / 2];
        if (code % 2 == 0) {
            name = stored;
        } else {
            // Blanks at both ends are cut: " Mic \r\n" is stored as "Mic". A name of blanks alone
            // finds no first character and becomes empty, because substr from npos would throw.
            const size_t first = name.find_first_not_of(" \t\r\n");
            name = first == std::string::npos ? std::string()
                                              : name.substr(first, name.find_last_not_of(" \t\r\n") - first + 1);
            stored = name;
            host.deviceSets.emplace_back(code, name);
        }
        return true;
    }
    static bool StartCall(void* context, int type, const std::string& destination, int& callId, int, int direct,
                          const std::string&, int) {
        FakeHost& host = Of(context);
        const std::lock_guard<std::mutex> lock(host.mutex);
        // Recorded before the result is decided, so `calls` also holds the starts that fail; an
        // unchanged size means that the host was not asked at all.
        host.calls.push_back(std::to_string(type) + " " + destination + " " + std::to_string(direct));
        callId = -1;
        if (!host.startCallOk) return false;
        callId = host.nextCallId;
        return true;
    }
    static bool PostCallCommand(void* context, int callId, int code) {
        FakeHost& host = Of(context);
        const std::lock_guard<std::mutex> lock(host.mutex);
        host.posted.emplace_back(callId, code);
        return true;
    }
    // A refused action is recorded and gets actionOut too; only the result tells it from an
    // accepted one.
    static bool DoAction(void* context, int code, const std::string& input, std::string& out) {
        FakeHost& host = Of(context);
        const std::lock_guard<std::mutex> lock(host.mutex);
        host.actions.emplace_back(code, input);
        out = host.actionOut;
        return host.actionOk;
    }
    static bool ApproveClient(void* context, const VoipApiClientIdentity& client) {
        FakeHost& host = Of(context);
        const std::lock_guard<std::mutex> lock(host.mutex);
        host.approvals.push_back(client);
        return host.approve;
    }
    // The question is recorded whatever the answer, so a test can check refused confirmations as
    // well.
    static bool ConfirmAction(void* context, const VoipApiClientIdentity&, EVoipApiConfirm what,
                              const std::string& detail) {
        FakeHost& host = Of(context);
        const std::lock_guard<std::mutex> lock(host.mutex);
        host.confirmations.emplace_back(what, detail);
        return host.confirm;
    }
};

}  // namespace voipapi_test
