#pragma once
// What the main window does for VoipAPI's host callbacks: copies of the own
// record and the contacts, the four audio device names, and the
// user-interface actions 0 to 36 (pages, keys, the dial text, DTMF, the own
// status, the direct-call and SMS hand-overs). Everything here runs on the
// GUI thread: VoipAPI's thread hands each callback over and waits.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "contacts/Contact.h"

class CContactTable;

namespace ui::mainwindow {

class CVoipApiActions {
public:
    struct TWindow {
        // Work that VoipAPI's commands leave to the window's own message
        // loop (pages, focus, keys): run after the callback has answered.
        std::function<void(std::function<void()> work)> later;
        std::function<void()> showMainWindow;
        std::function<void()> minimize;
        std::function<void(int page)> showPage;
        std::function<int()> currentPage;
        // A key typed in the main window (a virtual key or a character).
        std::function<void(int key)> typeKey;
        // A dial-pad key for the connected call (DTMF and its tone).
        std::function<void(char key)> padKey;
        std::function<std::string()> dialText;
        std::function<void(const std::string&)> setDialText;
        std::function<bool(int32_t callId)> isCallConnected;
        // The own status: logged on, the kernel's status change (true when
        // taken), signing in and out.
        std::function<bool()> isLoggedOn;
        std::function<bool(int status)> setStatus;
        std::function<void()> signIn;
        std::function<void()> signOut;
        std::function<void()> signOutAndForgetPassword;
        std::function<void(bool on)> idleCheck;
        // The direct-call page's destination and call-back number.
        std::function<void(const std::string&)> directCallTo;
        std::function<void(const std::string&)> directCallFrom;
        // The window's own one-shot timers for the deferred page, window,
        // number-entry and direct-call work (used in place of `later` when set).
        std::function<void(int page)> showPageByTimer;
        std::function<void()> showMainWindowByTimer;
        std::function<void()> clearDialTextByTimer;
        std::function<void(const std::string&)> directCallToByTimer;
        // The own record (user name, status, numbers).
        std::function<CContact()> ownContact;
        // The stored SMS sender ("" when none); storing reports a change.
        std::function<std::string()> smsCallerId;
        std::function<bool(const std::string&)> setSmsCallerId;
        // Sends the SMS to the numbers (separated by ","); true when every
        // recipient's message went out.
        std::function<bool(const std::string& numbers, const std::string& callerId, const std::string& text)> sendSms;
        std::function<CContactTable*()> contacts;
        // The four device names, by VoipAPI's code / 2: 0 OutputSP, 1
        // InputSP, 2 Output, 3 Input; storing saves and returns true when
        // the name changed.
        std::function<std::string(int which)> audioDevice;
        std::function<bool(int which, const std::string& name)> setAudioDevice;
        // The running calls switch to the stored devices.
        std::function<void()> audioDevicesChanged;
    };

    explicit CVoipApiActions(TWindow window);

    // Action 0 to 36; false where the action fails or is unknown.
    bool Execute(int action, const std::string& data, std::string& reply);
    // Kind 0 the own record, 1 every contact but those waiting for approval,
    // 2 the contact whose first number is `text`.
    bool GetContacts(int kind, std::vector<CContact>& contacts, const std::string& text);
    // Even codes read a device name, odd codes set it.
    bool AudioDevice(int code, std::string& name);

    // The hand-overs, as kept.
    const std::string& DirectCallTo() const { return m_directCallTo; }
    const std::string& DirectCallFrom() const { return m_directCallFrom; }
    const std::string& SmsText() const { return m_smsText; }
    const std::string& SmsCallerId() const { return m_smsCallerId; }

private:
    bool ShowPageLater(int page);
    void KeyLater(int key);
    bool Dtmf(const std::string& data);
    bool OwnStatus(const std::string& data, std::string& reply);
    std::string FlaggedOwnNumbers();
    void SetSmsSender(const std::string& data);
    bool SendSms(const std::string& numbers);
    bool Hand(int action, const std::string& data, std::string& reply);

    TWindow m_window;
    std::string m_directCallTo;
    std::string m_directCallFrom;
    std::string m_smsText;
    std::string m_smsCallerId;
};

}  // namespace ui::mainwindow
