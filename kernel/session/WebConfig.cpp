#include "kernel/session/WebConfig.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <climits>
#include <cstdlib>

#include "TalmoVersion.h"
#include "framework/core/logtrace/LogTrace.h"
#include "kernel/session/Kernel.h"
#include "kernel/session/KernelTypes.h"
#include "p2p/CallRouter.h"
#include "platform/text/Case.h"
#include "platform/text/Escape.h"
#include "platform/text/Url.h"
#include "platform/time/Clock.h"
#include "protocol/crypto/ProductInfo.h"

using Tav::Ng::Synchronization::CFrameworkLock;
using Settings = CWebConfigSettings;

namespace {

enum class EKind { Int, Bool, Text, TellAFriend, DefaultLanguage, Language, GeoAccessNumber, ZupCountry, Dropped };

struct TKey {
    const char* m_pszKey;
    EKind m_eKind;
    int32_t Settings::*m_pInt;
    bool Settings::*m_pBool;
    std::string Settings::*m_pText;
};

constexpr TKey Int(const char* key, int32_t Settings::*field) { return {key, EKind::Int, field, nullptr, nullptr}; }
constexpr TKey Bool(const char* key, bool Settings::*field) { return {key, EKind::Bool, nullptr, field, nullptr}; }
constexpr TKey Text(const char* key, std::string Settings::*field) {
    return {key, EKind::Text, nullptr, nullptr, field};
}
constexpr TKey Other(const char* key, EKind kind) { return {key, kind, nullptr, nullptr, nullptr}; }

// The keys in the order they are tried.
constexpr TKey kKeys[] = {
    Int("WEBCONFIGINTERVAL=", &Settings::m_iWebConfigInterval),
    Int("MSNIMPORTMODEV3=", &Settings::m_iMsnImportMode),
    Int("MSNIMPORTDELAY=", &Settings::m_iMsnImportDelay),
    Int("MSNIMPORTTIMEOUT=", &Settings::m_iMsnImportTimeout),
    Int("MSNIMPORTINTERVAL=", &Settings::m_iMsnImportInterval),
    Bool("AUTOADDPSTNCONTACTS=", &Settings::m_bAutoAddPstnContacts),
    Int("AUTOADDPSTNCONTACTSTIMEOUT=", &Settings::m_iAutoAddPstnContactsTimeout),
    Int("SKYPEIMPORTMODEV2=", &Settings::m_iSkypeImportMode),
    Int("SKYPEIMPORTDELAY=", &Settings::m_iSkypeImportDelay),
    Int("SKYPEIMPORTTIMEOUT=", &Settings::m_iSkypeImportTimeout),
    Int("OUTLOOKIMPORTMODEV2=", &Settings::m_iOutlookImportMode),
    Int("OUTLOOKIMPORTDELAY=", &Settings::m_iOutlookImportDelay),
    Int("OUTLOOKIMPORTTIMEOUT=", &Settings::m_iOutlookImportTimeout),
    Bool("CHANGEBANNERONCALL=", &Settings::m_bChangeBannerOnCall),
    Bool("ALLOWCUSTOMCALLERID=", &Settings::m_bAllowCustomCallerId),
    Bool("ALLOWFREETRIALSMS=", &Settings::m_bAllowFreeTrialSms),
    Bool("SHOWONLINECONTACTS=", &Settings::m_bShowOnlineContacts),
    Int("SHOWONLINECONTACTSINTERVAL=", &Settings::m_iShowOnlineContactsInterval),
    Int("LOWBALANCEMESSAGECENTS=", &Settings::m_iLowBalanceMessageCents),
    Bool("WANTESTINGENABLED=", &Settings::m_bWanTestingEnabled),
    Bool("REQUESTCHARGEINFO=", &Settings::m_bRequestChargeInfo),
    Bool("ALLOWDISPLAYPICTURETHROUGHCS=", &Settings::m_bAllowDisplayPictureThroughCs),
    Bool("SHOWCREDITS=", &Settings::m_bShowCredits),
    Bool("SHOWFREEDAYS=", &Settings::m_bShowFreeDays),
    Bool("SHOWBUYBUTTON=", &Settings::m_bShowBuyButton),
    Bool("DISPLAYPICTURES=", &Settings::m_bDisplayPictures),
    Int("VERIFICATIONTIMEOUT=", &Settings::m_iVerificationTimeout),
    Bool("VERIFICATIONAFTERCONNECT=", &Settings::m_bVerificationAfterConnect),
    Int("HEARTBEATINTERVAL=", &Settings::m_iHeartbeatInterval),
    Bool("MAILHEARTBEATFAIL=", &Settings::m_bMailHeartbeatFail),
    Bool("BONUSENABLED=", &Settings::m_bBonusEnabled),
    Other("TELLAFRIENDTEXT=", EKind::TellAFriend),
    Bool("IEPLUGINENABLED=", &Settings::m_bIePluginEnabled),
    Text("NEWSLETTEREMAIL=", &Settings::m_csNewsletterEmail),
    Bool("SILENTWIZARD=", &Settings::m_bSilentWizard),
    Bool("VELTOTEST=", &Settings::m_bVeltoTest),
    Bool("PHONEVERIFY_OLDSTYLE=", &Settings::m_bPhoneVerifyOldStyle),
    Bool("WANTESTRESULTENABLED=", &Settings::m_bWanTestResultEnabled),
    Other("GEOACCESSNUMBER=", EKind::GeoAccessNumber),
    Other("VERIFICATIONLANGUAGE=", EKind::Language),
    Other("DEFAULTVERIFICATIONLANGUAGE=", EKind::DefaultLanguage),
    Bool("FORCEZUP=", &Settings::m_bForceZup),
    Bool("USEDTMFSIGNALING=", &Settings::m_bUseDtmfSignaling),
    Other("ZUPCOUNTRY=", EKind::ZupCountry),
    // An upload account for the client's files: not used here, so its
    // address and credentials are dropped unread.
    Other("ftpuploadaddress=", EKind::Dropped),
    Other("ftpuploadusername=", EKind::Dropped),
    Other("ftpuploadpassword=", EKind::Dropped),
};

// The decimal number at the start of `text` (white space and a sign first),
// 0 when there is none; values beyond 32 bits are held at the nearest end.
int32_t LeadingNumber(const std::string& text) {
    const long long value = std::strtoll(text.c_str(), nullptr, 10);
    return static_cast<int32_t>(std::clamp<long long>(value, INT32_MIN, INT32_MAX));
}

bool IsTrue(const std::string& value) { return value == "YES" || value == "TRUE" || value == "1" || value == "ON"; }

void ReplaceAll(std::string& text, const std::string& what, const std::string& with) {
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
}

bool AllDigits(const std::string& text) {
    return std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c) != 0; });
}

std::string PercentEncode(const std::string& text) { return platform::text::PercentEncode(text); }

// The site's address with https in place of any scheme it names.
std::string SecureSite(const std::string& site) {
    const size_t scheme = site.find("://");
    return "https://" + (scheme == std::string::npos ? site : site.substr(scheme + 3));
}

bool ProgramLoggedOnMethod(int32_t& method) {
    if (!CKernel::GetInstance().IsLoggedOn()) return false;
    method = CCallRouter::GetInstance().GetConnectionMethod();
    return true;
}

void Trace(const std::string& text) { Tav::Ng::LogTrace::CLogTraceFacade::GetInstance().Trace(text); }

}  // namespace

const char* ConnectionTypeToString(int32_t kind) {
    switch (kind) {
        case 0:
            return "UDP";
        case 1:
            return "TCP";
        case 2:
            return "ZUP";
        default:
            return "UNKNOWN";
    }
}

bool CWebConfigSettings::operator==(const CWebConfigSettings& o) const {
    const bool plain =
        m_iWebConfigInterval == o.m_iWebConfigInterval && m_iMsnImportMode == o.m_iMsnImportMode &&
        m_iMsnImportDelay == o.m_iMsnImportDelay && m_iMsnImportTimeout == o.m_iMsnImportTimeout &&
        m_iMsnImportInterval == o.m_iMsnImportInterval && m_bAutoAddPstnContacts == o.m_bAutoAddPstnContacts &&
        m_iAutoAddPstnContactsTimeout == o.m_iAutoAddPstnContactsTimeout &&
        m_iSkypeImportMode == o.m_iSkypeImportMode && m_iSkypeImportDelay == o.m_iSkypeImportDelay &&
        m_iSkypeImportTimeout == o.m_iSkypeImportTimeout && m_iOutlookImportMode == o.m_iOutlookImportMode &&
        m_iOutlookImportDelay == o.m_iOutlookImportDelay && m_iOutlookImportTimeout == o.m_iOutlookImportTimeout &&
        m_bChangeBannerOnCall == o.m_bChangeBannerOnCall && m_bAllowCustomCallerId == o.m_bAllowCustomCallerId &&
        m_bAllowFreeTrialSms == o.m_bAllowFreeTrialSms && m_bShowOnlineContacts == o.m_bShowOnlineContacts &&
        m_iShowOnlineContactsInterval == o.m_iShowOnlineContactsInterval &&
        m_iLowBalanceMessageCents == o.m_iLowBalanceMessageCents && m_bWanTestingEnabled == o.m_bWanTestingEnabled &&
        m_bRequestChargeInfo == o.m_bRequestChargeInfo &&
        m_bAllowDisplayPictureThroughCs == o.m_bAllowDisplayPictureThroughCs && m_bShowCredits == o.m_bShowCredits &&
        m_bShowFreeDays == o.m_bShowFreeDays && m_bShowBuyButton == o.m_bShowBuyButton &&
        m_bDisplayPictures == o.m_bDisplayPictures && m_iVerificationTimeout == o.m_iVerificationTimeout &&
        m_bVerificationAfterConnect == o.m_bVerificationAfterConnect &&
        m_iHeartbeatInterval == o.m_iHeartbeatInterval && m_bMailHeartbeatFail == o.m_bMailHeartbeatFail &&
        m_bBonusEnabled == o.m_bBonusEnabled && m_bTellAFriendTextPresent == o.m_bTellAFriendTextPresent &&
        m_csTellAFriendText == o.m_csTellAFriendText && m_bIePluginEnabled == o.m_bIePluginEnabled &&
        m_csNewsletterEmail == o.m_csNewsletterEmail && m_bSilentWizard == o.m_bSilentWizard &&
        m_bVeltoTest == o.m_bVeltoTest && m_bPhoneVerifyOldStyle == o.m_bPhoneVerifyOldStyle &&
        m_bWanTestResultEnabled == o.m_bWanTestResultEnabled &&
        m_bDefaultVerificationLanguagePresent == o.m_bDefaultVerificationLanguagePresent &&
        m_csDefaultVerificationLanguage == o.m_csDefaultVerificationLanguage && m_bForceZup == o.m_bForceZup &&
        m_bUseDtmfSignaling == o.m_bUseDtmfSignaling && m_ZupCountries == o.m_ZupCountries;
    if (!plain || m_GeoAccessNumbers.size() != o.m_GeoAccessNumbers.size() ||
        m_VerificationLanguages.size() != o.m_VerificationLanguages.size())
        return false;
    for (const auto& entry : m_GeoAccessNumbers) {
        const auto range = o.m_GeoAccessNumbers.equal_range(entry.first);
        if (std::none_of(range.first, range.second, [&](const auto& other) { return other.second == entry.second; }))
            return false;
    }
    for (const std::string& language : m_VerificationLanguages) {
        if (std::find(o.m_VerificationLanguages.begin(), o.m_VerificationLanguages.end(), language) ==
            o.m_VerificationLanguages.end())
            return false;
    }
    return true;
}

namespace {
std::atomic<Tav::Ng::Dns::IWebTextRequester*> g_pProgramRequester{nullptr};
}  // namespace

CWebConfig& CWebConfig::GetInstance() {
    static CWebConfig* const config = new CWebConfig(ProgramEnvironment());
    return *config;
}

void CWebConfig::Forget(IWebConfig* listener) {
    CFrameworkLock lock;
    if (m_pListener == listener) m_pListener = nullptr;
}

Tav::Ng::Dns::IWebTextRequester* CWebConfig::SetProgramRequester(Tav::Ng::Dns::IWebTextRequester* requester) {
    return g_pProgramRequester.exchange(requester);
}

CWebConfig::TEnvironment CWebConfig::ProgramEnvironment() {
    TEnvironment environment;
    environment.m_csSiteAddress = GetClientUrl();
    char version[64];
    std::snprintf(version, sizeof version, "%d.%02d build %03d", TALMO_VERSION_MAJOR, TALMO_VERSION_MINOR,
                  TALMO_VERSION_PATCH);
    environment.m_csProductVersion = version;
    environment.m_pfnLoggedOnMethod = &ProgramLoggedOnMethod;
    return environment;
}

CWebConfig::CWebConfig(TEnvironment environment) : m_Environment(std::move(environment)) {}

CWebConfig::~CWebConfig() { Shutdown(); }

void CWebConfig::SetCallback(IWebConfig* listener) {
    CFrameworkLock lock;
    m_pListener = listener;
}

std::string CWebConfig::BuildAddress(const std::string& userName) {
    std::string address = SecureSite(m_Environment.m_csSiteAddress) + "/config.aspx?PUN=" + PercentEncode(userName);
    if (!m_Environment.m_csProductVersion.empty()) address += "&PV=" + PercentEncode(m_Environment.m_csProductVersion);
    int32_t method = -1;
    if (m_Environment.m_pfnLoggedOnMethod != nullptr && m_Environment.m_pfnLoggedOnMethod(method))
        address += std::string("&CM=") + ConnectionTypeToString(method);
    return address;
}

bool CWebConfig::Request(const std::string& userName) {
    CFrameworkLock lock;
    m_csUserName = userName;
    m_bLoadPending = true;
    const std::string address = BuildAddress(userName);
    TPending pending;
    pending.m_pRequester = m_Environment.m_pRequester;
    if (pending.m_pRequester == nullptr) pending.m_pRequester = g_pProgramRequester.load();
    if (pending.m_pRequester == nullptr) pending.m_pRequester = &Tav::Ng::Dns::GetWebTextRequester();
    pending.m_pRecord = std::make_unique<CWebConfigSettings>();
    uintptr_t request = 0;
    if (!pending.m_pRequester->RequestText(address, this, pending.m_pRecord.get(), request)) {
        Trace("CWebConfig::Request - the request did not start: " + platform::text::EscapeForDisplay(address));
        return false;
    }
    m_hRequest = request;
    m_Records[request] = std::move(pending);
    return true;
}

void CWebConfig::Shutdown() {
    CFrameworkLock lock;
    for (const auto& entry : m_Records) entry.second.m_pRequester->Cancel(entry.first);
    m_Records.clear();
    m_hRequest = 0;
    m_pListener = nullptr;
}

void CWebConfig::ParseLine(CWebConfigSettings& record, const std::string& line) {
    for (const TKey& key : kKeys) {
        const size_t length = std::char_traits<char>::length(key.m_pszKey);
        if (line.size() < length ||
            !platform::text::EqualsNoCase(std::string_view(line).substr(0, length), key.m_pszKey))
            continue;
        const std::string value = line.substr(length);
        switch (key.m_eKind) {
            case EKind::Int:
                record.*key.m_pInt = LeadingNumber(value);
                break;
            case EKind::Bool:
                record.*key.m_pBool = IsTrue(value);
                break;
            case EKind::Text:
                record.*key.m_pText = value;
                break;
            case EKind::TellAFriend: {
                std::string text = value;
                for (const char* tag : {"<BR/>", "<br/>", "<Br/>", "<bR/>", "<BR>", "<br>", "<Br>", "<bR>"})
                    ReplaceAll(text, tag, "\r\n");
                record.m_bTellAFriendTextPresent = !text.empty();
                record.m_csTellAFriendText = std::move(text);
                break;
            }
            case EKind::DefaultLanguage:
                record.m_bDefaultVerificationLanguagePresent = true;
                record.m_csDefaultVerificationLanguage = value;
                break;
            case EKind::Language: {
                const std::string lower = platform::text::FoldCase(value);
                auto& list = record.m_VerificationLanguages;
                if (std::find(list.begin(), list.end(), lower) == list.end()) list.push_back(lower);
                break;
            }
            case EKind::GeoAccessNumber: {
                const size_t comma = line.find(',');
                if (comma == std::string::npos) break;
                const int32_t country = LeadingNumber(value);
                std::string number = line.substr(comma + 1);
                if (country == 0 || number.empty()) break;
                if (number[0] != '+') number.insert(0, "+");
                record.m_GeoAccessNumbers.emplace(country, std::move(number));
                break;
            }
            case EKind::ZupCountry:
                if (AllDigits(value)) record.m_ZupCountries.push_back(LeadingNumber(value));
                break;
            case EKind::Dropped:
                break;
        }
        return;
    }
}

void CWebConfig::OnTextLine(void*, uintptr_t request, const std::string& line) {
    CFrameworkLock lock;
    auto found = m_Records.find(request);
    if (found != m_Records.end()) ParseLine(*found->second.m_pRecord, line);
}

void CWebConfig::OnTextComplete(void*, uintptr_t request) {
    CFrameworkLock lock;
    auto found = m_Records.find(request);
    if (found == m_Records.end()) return;
    enum { kNone, kLoaded, kChanged } report = kNone;
    if (*found->second.m_pRecord != m_Settings) {
        m_Settings = *found->second.m_pRecord;
        report = m_bLoadPending ? kLoaded : kChanged;
    } else if (m_bLoadPending) {
        report = kLoaded;
    }
    if (report == kLoaded) m_bLoadPending = false;
    EndRequest(request);
    if (report != kNone)
        Trace(report == kLoaded ? "CWebConfig - configuration loaded" : "CWebConfig - configuration changed");
    if (m_pListener == nullptr) return;
    if (report == kLoaded) m_pListener->OnWebConfigLoaded();
    if (report == kChanged) m_pListener->OnWebConfigChanged();
}

void CWebConfig::OnError(void*, uintptr_t request, const std::string& text) { OnRequestFailed(request, text); }

void CWebConfig::OnRequestFailed(uintptr_t request, const std::string& reason) {
    CFrameworkLock lock;
    if (m_Records.find(request) == m_Records.end()) return;
    EndRequest(request);
    Tav::Ng::LogTrace::CLogTraceFacade::GetInstance().Log("CWebConfig - the configuration could not be fetched: " +
                                                          platform::text::EscapeForDisplay(reason));
    if (m_pListener != nullptr) m_pListener->OnWebConfigFailed();
}

void CWebConfig::EndRequest(uintptr_t request) {
    m_Records.erase(request);
    // A newer request keeps its handle.
    if (m_hRequest == request) m_hRequest = 0;
}

// ---- Accessors ------------------------------------------------------------------

void CWebConfig::GetMsnImportSettings(int32_t& mode, int32_t& delay, int32_t& timeout, int32_t& interval) {
    CFrameworkLock lock;
    mode = m_Settings.m_iMsnImportMode;
    delay = m_Settings.m_iMsnImportDelay;
    timeout = m_Settings.m_iMsnImportTimeout;
    interval = m_Settings.m_iMsnImportInterval;
}

void CWebConfig::GetSkypeImportSettings(int32_t& mode, int32_t& delay, int32_t& timeout) {
    CFrameworkLock lock;
    mode = m_Settings.m_iSkypeImportMode;
    delay = m_Settings.m_iSkypeImportDelay;
    timeout = m_Settings.m_iSkypeImportTimeout;
}

void CWebConfig::GetOutlookImportSettings(int32_t& mode, int32_t& delay, int32_t& timeout) {
    CFrameworkLock lock;
    mode = m_Settings.m_iOutlookImportMode;
    delay = m_Settings.m_iOutlookImportDelay;
    timeout = m_Settings.m_iOutlookImportTimeout;
}

void CWebConfig::GetAutoAddPstnContacts(bool& flag, int32_t& timeout) {
    CFrameworkLock lock;
    flag = m_Settings.m_bAutoAddPstnContacts;
    timeout = m_Settings.m_iAutoAddPstnContactsTimeout;
}

bool CWebConfig::IsBannerChangedOnCall() { return GetFlag(&Settings::m_bChangeBannerOnCall); }
bool CWebConfig::IsCustomCallerIdAllowed() { return GetFlag(&Settings::m_bAllowCustomCallerId); }
bool CWebConfig::IsFreeTrialSmsAllowed() { return GetFlag(&Settings::m_bAllowFreeTrialSms); }
bool CWebConfig::IsWanTestingEnabled() { return GetFlag(&Settings::m_bWanTestingEnabled); }
bool CWebConfig::IsChargeInfoRequested() { return GetFlag(&Settings::m_bRequestChargeInfo); }
bool CWebConfig::IsDisplayPictureThroughCsAllowed() { return GetFlag(&Settings::m_bAllowDisplayPictureThroughCs); }

bool CWebConfig::GetShowOnlineContacts(int32_t& interval) {
    CFrameworkLock lock;
    interval = m_Settings.m_iShowOnlineContactsInterval;
    return m_Settings.m_bShowOnlineContacts;
}

int32_t CWebConfig::GetLowBalanceMessageCents() { return GetInt(&Settings::m_iLowBalanceMessageCents); }

bool CWebConfig::GetFlag(bool Settings::*field) {
    CFrameworkLock lock;
    return m_Settings.*field;
}

int32_t CWebConfig::GetInt(int32_t Settings::*field) {
    CFrameworkLock lock;
    return m_Settings.*field;
}

bool CWebConfig::GetTellAFriendText(std::string& text) {
    CFrameworkLock lock;
    if (!m_Settings.m_bTellAFriendTextPresent) return false;
    text = m_Settings.m_csTellAFriendText;
    return true;
}

std::string CWebConfig::GetNewsletterEmail() {
    CFrameworkLock lock;
    return m_Settings.m_csNewsletterEmail;
}

bool CWebConfig::IsGeoAccessTableEmpty() {
    CFrameworkLock lock;
    return m_Settings.m_GeoAccessNumbers.empty();
}

bool CWebConfig::GetGeoAccessNumber(int32_t country, std::string& number) {
    CFrameworkLock lock;
    number.clear();
    const auto [first, last] = m_Settings.m_GeoAccessNumbers.equal_range(country);
    const auto count = static_cast<uint32_t>(std::distance(first, last));
    if (count == 0) return false;
    number = std::next(first, platform::GetTickCount() % count)->second;
    return true;
}

bool CWebConfig::IsZupCountry(int32_t country) {
    CFrameworkLock lock;
    const auto& list = m_Settings.m_ZupCountries;
    return std::find(list.begin(), list.end(), country) != list.end();
}

CWebConfigSettings CWebConfig::GetSettings() {
    CFrameworkLock lock;
    return m_Settings;
}
