#pragma once
// The settings of the account that is logged on, kept in the user's profile
// under "Software\<company>\<product>\<user name>\<section>", and the Zup
// transport's texts beside them under "Software\<company>\<product>\Zup".
//
// The session kernel loads them when a connection starts, saves them after
// the logon and when the connection falls back to idle, and resets them
// whenever it is idle; the windows read and change them through the
// accessors and save right after a change. Every member is guarded by the
// framework lock.
//
// The proxy password is kept in the stored secrets' key-pair form; a value in
// any other form is not read. Nothing here logs a password.
#include <cstdint>
#include <string>

#include "framework/core/sync/Synchronization.h"
#include "kernel/session/KernelServices.h"
#include "zup/Interfaces.h"

namespace settings {

// "Software\<company>\<product>" of the profile, or a key below it.
std::string AppKeyPath(const std::string& subKey = {});

class CSettingsQuennix final : public Zup::IZupStorage, public IKernelUserSettings {
public:
    static CSettingsQuennix& GetInstance();

    CSettingsQuennix();
    ~CSettingsQuennix() override;
    CSettingsQuennix(const CSettingsQuennix&) = delete;
    CSettingsQuennix& operator=(const CSettingsQuennix&) = delete;

    // Fills the members from the account's key (created when missing); an
    // empty user name changes nothing.
    void Load(const std::string& user);
    // Writes the members back when one changed. A save that cannot write
    // keeps its changes for the next one.
    void Save();
    // Every member back to its value of a new object, except the expanded
    // groups; the user name too.
    void ResetSessionData() override;

    // The session kernel's names for the same.
    void LoadUserSettings(const std::string& user) override { Load(user); }
    void SaveSettings() override { Save(); }

    // The Zup transport's texts (no lock: they touch only the profile).
    void Store(const std::string& name, const std::string& value) override;
    bool Load(const std::string& name, std::string& value) override;

    // Accessors: a setter stores a value that differs from the current one,
    // marks the settings changed and says whether it did.
    bool GetProxyAuthentication() const { return Get(&CSettingsQuennix::m_proxyAuthentication); }
    bool SetProxyAuthentication(bool v) { return Set(&CSettingsQuennix::m_proxyAuthentication, v); }
    std::string GetProxyUsername() const { return Get(&CSettingsQuennix::m_proxyUsername); }
    bool SetProxyUsername(const std::string& v) { return Set(&CSettingsQuennix::m_proxyUsername, v); }
    std::string GetProxyPassword() const { return Get(&CSettingsQuennix::m_proxyPassword); }
    bool SetProxyPassword(const std::string& v) { return Set(&CSettingsQuennix::m_proxyPassword, v); }
    bool GetNextTimeConnectViaZup() const { return Get(&CSettingsQuennix::m_nextTimeConnectViaZup); }
    bool SetNextTimeConnectViaZup(bool v) { return Set(&CSettingsQuennix::m_nextTimeConnectViaZup, v); }
    bool GetVoiceMailEnabled() const { return Get(&CSettingsQuennix::m_voiceMailEnabled); }
    bool SetVoiceMailEnabled(bool v) { return Set(&CSettingsQuennix::m_voiceMailEnabled, v); }
    int32_t GetVoiceMailDelay() const { return Get(&CSettingsQuennix::m_voiceMailDelay); }
    bool SetVoiceMailDelay(int32_t v) { return Set(&CSettingsQuennix::m_voiceMailDelay, v); }
    bool GetNotifyBySms() const { return Get(&CSettingsQuennix::m_notifyBySms); }
    bool SetNotifyBySms(bool v) { return Set(&CSettingsQuennix::m_notifyBySms, v); }
    std::string GetNotifyNumbers() const { return Get(&CSettingsQuennix::m_notifyNumbers); }
    bool SetNotifyNumbers(const std::string& v) { return Set(&CSettingsQuennix::m_notifyNumbers, v); }
    bool GetRemotePlayback() const { return Get(&CSettingsQuennix::m_remotePlayback); }
    bool SetRemotePlayback(bool v) { return Set(&CSettingsQuennix::m_remotePlayback, v); }
    std::string GetRemotePlaybackNumbers() const { return Get(&CSettingsQuennix::m_remotePlaybackNumbers); }
    bool SetRemotePlaybackNumbers(const std::string& v) { return Set(&CSettingsQuennix::m_remotePlaybackNumbers, v); }
    bool GetUseCustomWelcomeMessage() const { return Get(&CSettingsQuennix::m_useCustomWelcomeMessage); }
    bool SetUseCustomWelcomeMessage(bool v) { return Set(&CSettingsQuennix::m_useCustomWelcomeMessage, v); }
    std::string GetCallerIdForSms() const { return Get(&CSettingsQuennix::m_callerIdForSms); }
    bool SetCallerIdForSms(const std::string& v) { return Set(&CSettingsQuennix::m_callerIdForSms, v); }
    std::string GetCallerId() const { return Get(&CSettingsQuennix::m_callerId); }
    bool SetCallerId(const std::string& v) { return Set(&CSettingsQuennix::m_callerId, v); }
    int32_t GetMaxMostUsedContactListItems() const { return Get(&CSettingsQuennix::m_maxMostUsedContactListItems); }
    bool SetMaxMostUsedContactListItems(int32_t v) { return Set(&CSettingsQuennix::m_maxMostUsedContactListItems, v); }
    std::string GetMyDisplayPicture() const { return Get(&CSettingsQuennix::m_myDisplayPicture); }
    bool SetMyDisplayPicture(const std::string& v) { return Set(&CSettingsQuennix::m_myDisplayPicture, v); }
    std::string GetExpandedGroups() const { return Get(&CSettingsQuennix::m_expandedGroups); }
    bool SetExpandedGroups(const std::string& v) { return Set(&CSettingsQuennix::m_expandedGroups, v); }
    int32_t GetChatHistoryStyleSheet() const { return Get(&CSettingsQuennix::m_chatHistoryStyleSheet); }
    bool SetChatHistoryStyleSheet(int32_t v) { return Set(&CSettingsQuennix::m_chatHistoryStyleSheet, v); }
    bool GetShowMostUsedContactList() const { return Get(&CSettingsQuennix::m_showMostUsedContactList); }
    bool SetShowMostUsedContactList(bool v) { return Set(&CSettingsQuennix::m_showMostUsedContactList, v); }
    bool GetShowYourOutlookContacts() const { return Get(&CSettingsQuennix::m_showYourOutlookContacts); }
    bool SetShowYourOutlookContacts(bool v) { return Set(&CSettingsQuennix::m_showYourOutlookContacts, v); }
    bool SetCashedBestWanNumber(int32_t v) { return Set(&CSettingsQuennix::m_cashedBestWanNumber, v); }

    // The proxy's user name and password when proxy authentication is on;
    // false, and both empty, when it is off.
    bool GetProxyCredentials(std::string& user, std::string& password) const;

    // Whether a member changed since the last load or save.
    bool IsModified() const;

private:
    struct CValue;
    static const CValue* Values(size_t& count);

    template <class T>
    T Get(T CSettingsQuennix::*member) const {
        Tav::Ng::Synchronization::CFrameworkLock lock;
        return this->*member;
    }
    template <class T>
    bool Set(T CSettingsQuennix::*member, const T& value) {
        Tav::Ng::Synchronization::CFrameworkLock lock;
        if (this->*member == value) return false;
        this->*member = value;
        m_modified = true;
        return true;
    }

    void ResetLocked() REQUIRES(TAV_FRAMEWORK_MUTEX);

    std::string m_user GUARDED_BY(TAV_FRAMEWORK_MUTEX);
    bool m_proxyAuthentication GUARDED_BY(TAV_FRAMEWORK_MUTEX) = false;
    std::string m_proxyUsername GUARDED_BY(TAV_FRAMEWORK_MUTEX);
    std::string m_proxyPassword GUARDED_BY(TAV_FRAMEWORK_MUTEX);
    bool m_nextTimeConnectViaZup GUARDED_BY(TAV_FRAMEWORK_MUTEX) = false;
    bool m_voiceMailEnabled GUARDED_BY(TAV_FRAMEWORK_MUTEX) = false;
    int32_t m_voiceMailDelay GUARDED_BY(TAV_FRAMEWORK_MUTEX) = 25;
    bool m_notifyBySms GUARDED_BY(TAV_FRAMEWORK_MUTEX) = false;
    std::string m_notifyNumbers GUARDED_BY(TAV_FRAMEWORK_MUTEX);
    bool m_remotePlayback GUARDED_BY(TAV_FRAMEWORK_MUTEX) = false;
    std::string m_remotePlaybackNumbers GUARDED_BY(TAV_FRAMEWORK_MUTEX);
    bool m_useCustomWelcomeMessage GUARDED_BY(TAV_FRAMEWORK_MUTEX) = false;
    std::string m_callerIdForSms GUARDED_BY(TAV_FRAMEWORK_MUTEX);
    std::string m_callerId GUARDED_BY(TAV_FRAMEWORK_MUTEX);
    int32_t m_maxMostUsedContactListItems GUARDED_BY(TAV_FRAMEWORK_MUTEX) = 10;
    std::string m_myDisplayPicture GUARDED_BY(TAV_FRAMEWORK_MUTEX);
    std::string m_expandedGroups GUARDED_BY(TAV_FRAMEWORK_MUTEX);
    int32_t m_chatHistoryStyleSheet GUARDED_BY(TAV_FRAMEWORK_MUTEX) = 1;
    bool m_showMostUsedContactList GUARDED_BY(TAV_FRAMEWORK_MUTEX) = true;
    bool m_showYourOutlookContacts GUARDED_BY(TAV_FRAMEWORK_MUTEX) = false;
    int32_t m_cashedBestWanNumber GUARDED_BY(TAV_FRAMEWORK_MUTEX) = -1;
    bool m_modified GUARDED_BY(TAV_FRAMEWORK_MUTEX) = false;
};

}  // namespace settings
