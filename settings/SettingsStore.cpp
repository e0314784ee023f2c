#include "settings/SettingsStore.h"

#include "TalmoVersion.h"
#include "platform/registry/Registry.h"
#include "platform/text/Wipe.h"
#include "protocol/crypto/StoredSecrets.h"

namespace settings {

namespace reg = platform::registry;
using platform::text::WipeString;
using Tav::Ng::Synchronization::CFrameworkLock;

std::string AppKeyPath(const std::string& subKey) {
    std::string path = std::string("Software\\") + TALMO_COMPANY_NAME + "\\" + TALMO_PRODUCT_NAME;
    if (!subKey.empty()) path += "\\" + subKey;
    return path;
}

namespace {

// A user name names one key right below the application's key: one that
// would reach another key (a backslash) or none (too long) has none.
bool IsAccountKeyName(const std::string& user) {
    return !user.empty() && user.size() <= 255 && user.find('\\') == std::string::npos &&
           user.find('\0') == std::string::npos;
}

}  // namespace

// One per-account value: its section and name, the member and what a
// missing value reads as. A text without a default stays as it is when the
// value is missing.
struct CSettingsQuennix::CValue {
    enum class EKind { Flag, Number, Text };
    const char* section;
    const char* name;
    EKind kind;
    bool CSettingsQuennix::*flag;
    int32_t CSettingsQuennix::*number;
    std::string CSettingsQuennix::*text;
    int32_t numberDefault;  // also a flag's default
    bool textHasDefault;
};

const CSettingsQuennix::CValue* CSettingsQuennix::Values(size_t& count) {
    using K = CValue::EKind;
    using S = CSettingsQuennix;
    static const CValue kValues[] = {
        {"Connection", "ProxyAuthentication", K::Flag, &S::m_proxyAuthentication, nullptr, nullptr, 0, false},
        {"Connection", "ProxyUsername", K::Text, nullptr, nullptr, &S::m_proxyUsername, 0, true},
        {"Connection", "NextTimeConnectViaZup", K::Flag, &S::m_nextTimeConnectViaZup, nullptr, nullptr, 0, false},
        {"VoiceMail", "Enabled", K::Flag, &S::m_voiceMailEnabled, nullptr, nullptr, 0, false},
        {"VoiceMail", "Delay", K::Number, nullptr, &S::m_voiceMailDelay, nullptr, 25, false},
        {"VoiceMail", "NotifyBySms", K::Flag, &S::m_notifyBySms, nullptr, nullptr, 0, false},
        {"VoiceMail", "NotifyNumbers", K::Text, nullptr, nullptr, &S::m_notifyNumbers, 0, true},
        {"VoiceMail", "RemotePlayback", K::Flag, &S::m_remotePlayback, nullptr, nullptr, 0, false},
        {"VoiceMail", "RemotePlaybackNumbers", K::Text, nullptr, nullptr, &S::m_remotePlaybackNumbers, 0, true},
        {"VoiceMail", "UseCustomWelcomeMessage", K::Flag, &S::m_useCustomWelcomeMessage, nullptr, nullptr, 0, false},
        {"CallerId", "CallerIdForSMS", K::Text, nullptr, nullptr, &S::m_callerIdForSms, 0, false},
        {"CallerId", "CallerIdForCalls", K::Text, nullptr, nullptr, &S::m_callerId, 0, true},
        {"DisplayPicture", "MyDisplayPicture", K::Text, nullptr, nullptr, &S::m_myDisplayPicture, 0, false},
        {"GroupStatus", "ExpandedGroups", K::Text, nullptr, nullptr, &S::m_expandedGroups, 0, false},
        {"Revision", "ChatHistoryStyleSheet", K::Number, nullptr, &S::m_chatHistoryStyleSheet, nullptr, 1, false},
        {"View", "ShowMostUsedContactList", K::Flag, &S::m_showMostUsedContactList, nullptr, nullptr, 1, false},
        {"View", "ShowYourOutlookContacts", K::Flag, &S::m_showYourOutlookContacts, nullptr, nullptr, 0, false},
        {"Advanced", "MaxMostUsedContactListItems", K::Number, nullptr, &S::m_maxMostUsedContactListItems, nullptr, 10,
         false},
        {"Misc", "CashedBestWanNumber", K::Number, nullptr, &S::m_cashedBestWanNumber, nullptr, -1, false},
    };
    count = sizeof kValues / sizeof kValues[0];
    return kValues;
}

CSettingsQuennix& CSettingsQuennix::GetInstance() {
    static CSettingsQuennix instance;
    return instance;
}

CSettingsQuennix::CSettingsQuennix() { ResetSessionData(); }

CSettingsQuennix::~CSettingsQuennix() {
    CFrameworkLock lock;
    WipeString(m_proxyPassword);
}

void CSettingsQuennix::ResetSessionData() {
    CFrameworkLock lock;
    ResetLocked();
}

void CSettingsQuennix::ResetLocked() {
    m_user.clear();
    m_proxyAuthentication = false;
    m_proxyUsername.clear();
    WipeString(m_proxyPassword);
    m_nextTimeConnectViaZup = false;
    m_voiceMailEnabled = false;
    m_voiceMailDelay = 25;
    m_notifyBySms = false;
    m_notifyNumbers.clear();
    m_remotePlayback = false;
    m_remotePlaybackNumbers.clear();
    m_useCustomWelcomeMessage = false;
    m_callerIdForSms.clear();
    m_callerId.clear();
    m_maxMostUsedContactListItems = 10;
    m_myDisplayPicture.clear();
    m_chatHistoryStyleSheet = 1;
    m_showMostUsedContactList = true;
    m_showYourOutlookContacts = false;
    m_cashedBestWanNumber = -1;
}

bool CSettingsQuennix::GetProxyCredentials(std::string& user, std::string& password) const {
    CFrameworkLock lock;
    WipeString(password);
    user.clear();
    if (!m_proxyAuthentication) return false;
    user = m_proxyUsername;
    password = m_proxyPassword;
    return true;
}

bool CSettingsQuennix::IsModified() const {
    CFrameworkLock lock;
    return m_modified;
}

void CSettingsQuennix::Load(const std::string& user) {
    if (user.empty()) return;
    CFrameworkLock lock;
    m_user = user;
    reg::Key account;
    if (IsAccountKeyName(user) &&
        reg::Key::Create(reg::Hive::CurrentUser, AppKeyPath(user), account) == reg::Error::Ok) {
        account.DeleteTree("CallSettings");
        // The caller ID for SMS once had another name: moved over once.
        reg::Key callerId;
        std::string older;
        if (account.OpenSubKey("CallerId", callerId) == reg::Error::Ok &&
            callerId.QueryString("CallerIdForSMS", older) == reg::Error::NotFound &&
            callerId.QueryString("LastSelectedCallerId", older) == reg::Error::Ok &&
            callerId.SetString("CallerIdForSMS", older) == reg::Error::Ok)
            callerId.DeleteValue("LastSelectedCallerId");
        size_t count = 0;
        const CValue* values = Values(count);
        for (size_t i = 0; i < count; ++i) {
            const CValue& v = values[i];
            reg::Key section;
            if (account.OpenSubKey(v.section, section) != reg::Error::Ok) continue;
            uint32_t number = static_cast<uint32_t>(v.numberDefault);
            std::string text;
            switch (v.kind) {
                case CValue::EKind::Flag:
                    section.QueryDword(v.name, number);
                    this->*v.flag = number != 0;
                    break;
                case CValue::EKind::Number:
                    section.QueryDword(v.name, number);
                    this->*v.number = static_cast<int32_t>(number);
                    break;
                case CValue::EKind::Text:
                    if (section.QueryString(v.name, text) == reg::Error::Ok)
                        this->*v.text = text;
                    else if (v.textHasDefault)
                        (this->*v.text).clear();
                    break;
            }
        }
        reg::Key connection;
        std::string stored;
        if (account.OpenSubKey("Connection", connection) == reg::Error::Ok &&
            connection.QueryBinary("ProxyPassword", stored) == reg::Error::Ok) {
            // Only the key-pair form is read; an empty value is no password.
            std::string password;
            CStoredSecrets secrets;
            if (stored.empty()) {
                WipeString(m_proxyPassword);
            } else if (stored.size() >= CStoredSecrets::kMinKeyPairFormLength && secrets.IsReady() &&
                       secrets.Read(stored, EOldPassPhrase::Proxy, password) == EStoredSecretRead::Read) {
                WipeString(m_proxyPassword);
                m_proxyPassword = password;
            }
            WipeString(password);
            WipeString(stored);
        }
    }
    m_modified = false;
}

void CSettingsQuennix::Save() {
    CFrameworkLock lock;
    if (m_user.empty() || !m_modified) return;
    reg::Key account;
    // Changes that could not be written stay for the next save.
    if (!IsAccountKeyName(m_user) ||
        reg::Key::Create(reg::Hive::CurrentUser, AppKeyPath(m_user), account) != reg::Error::Ok)
        return;
    bool written = true;
    size_t count = 0;
    const CValue* values = Values(count);
    for (size_t i = 0; i < count; ++i) {
        const CValue& v = values[i];
        reg::Key section;
        reg::Error result = account.CreateSubKey(v.section, section);
        if (result == reg::Error::Ok) {
            switch (v.kind) {
                case CValue::EKind::Flag:
                    result = section.SetDword(v.name, this->*v.flag ? 1 : 0);
                    break;
                case CValue::EKind::Number:
                    result = section.SetDword(v.name, static_cast<uint32_t>(this->*v.number));
                    break;
                case CValue::EKind::Text:
                    result = section.SetString(v.name, this->*v.text);
                    break;
            }
        }
        written = written && result == reg::Error::Ok;
    }
    reg::Key connection;
    std::string stored;
    CStoredSecrets secrets;
    written = written && account.CreateSubKey("Connection", connection) == reg::Error::Ok &&
              (m_proxyPassword.empty() || secrets.Protect(m_proxyPassword, stored)) &&
              connection.SetBinary("ProxyPassword", stored) == reg::Error::Ok;
    WipeString(stored);
    if (written) m_modified = false;
}

void CSettingsQuennix::Store(const std::string& name, const std::string& value) {
    reg::Key key;
    if (reg::Key::Create(reg::Hive::CurrentUser, AppKeyPath("Zup"), key) == reg::Error::Ok) key.SetString(name, value);
}

bool CSettingsQuennix::Load(const std::string& name, std::string& value) {
    reg::Key key;
    std::string read;
    if (reg::Key::Open(reg::Hive::CurrentUser, AppKeyPath("Zup"), key) != reg::Error::Ok ||
        key.QueryString(name, read) != reg::Error::Ok)
        return false;
    value = read;
    return true;
}

}  // namespace settings
