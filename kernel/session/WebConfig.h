#pragma once
// CWebConfig: the server-side settings of the signed-on user, fetched as
// KEY=VALUE text lines from the client web site's "/config.aspx" page. The
// kernel starts a fetch in each connection sequence and hears the result
// through IWebConfig; the rest of the client reads single values through the
// accessors. Every accessor, the request and the completion hold the
// framework lock.
//
// The page is always asked over https with the server's certificate and name
// checked; the user name goes into the address percent-encoded. Upload
// account lines ("ftpupload...") are recognised and dropped: they are neither
// stored nor traced.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "framework/connections/dns/WebRequest.h"
#include "framework/core/sync/Synchronization.h"
#include "kernel/session/WebConfigListener.h"

// One whole configuration; a fresh record holds the defaults.
struct CWebConfigSettings {
    int32_t m_iWebConfigInterval = 43200000;
    int32_t m_iMsnImportMode = 1;
    int32_t m_iMsnImportDelay = 5;
    int32_t m_iMsnImportTimeout = 30000;
    int32_t m_iMsnImportInterval = 0;
    bool m_bAutoAddPstnContacts = true;
    int32_t m_iAutoAddPstnContactsTimeout = 30000;
    int32_t m_iSkypeImportMode = 1;
    int32_t m_iSkypeImportDelay = 5;
    int32_t m_iSkypeImportTimeout = 30000;
    int32_t m_iOutlookImportMode = 1;
    int32_t m_iOutlookImportDelay = 5;
    int32_t m_iOutlookImportTimeout = 30000;
    bool m_bChangeBannerOnCall = false;
    bool m_bAllowCustomCallerId = true;
    bool m_bAllowFreeTrialSms = false;
    bool m_bShowOnlineContacts = false;
    int32_t m_iShowOnlineContactsInterval = 600000;
    int32_t m_iLowBalanceMessageCents = 25;
    bool m_bWanTestingEnabled = true;
    bool m_bRequestChargeInfo = true;
    bool m_bAllowDisplayPictureThroughCs = true;
    bool m_bShowCredits = true;
    bool m_bShowFreeDays = true;
    bool m_bShowBuyButton = true;
    bool m_bDisplayPictures = true;
    int32_t m_iVerificationTimeout = 60000;
    bool m_bVerificationAfterConnect = false;
    int32_t m_iHeartbeatInterval = -1;
    bool m_bMailHeartbeatFail = false;
    bool m_bBonusEnabled = false;
    bool m_bTellAFriendTextPresent = false;
    std::string m_csTellAFriendText;
    bool m_bIePluginEnabled = true;
    std::string m_csNewsletterEmail;
    bool m_bSilentWizard = true;
    bool m_bVeltoTest = false;
    bool m_bPhoneVerifyOldStyle = false;
    bool m_bWanTestResultEnabled = false;
    // Country code (ISO 3166-1 numeric) to access numbers, several per
    // country in arrival order.
    std::multimap<int32_t, std::string> m_GeoAccessNumbers;
    // Lower case, without duplicates.
    std::vector<std::string> m_VerificationLanguages;
    bool m_bDefaultVerificationLanguagePresent = false;
    std::string m_csDefaultVerificationLanguage;
    bool m_bForceZup = false;
    bool m_bUseDtmfSignaling = true;
    // Arrival order, duplicates kept.
    std::vector<int32_t> m_ZupCountries;

    // Every field equal; the access numbers and the languages in any order.
    bool operator==(const CWebConfigSettings& other) const;
    bool operator!=(const CWebConfigSettings& other) const { return !(*this == other); }
};

// The name of a connection method as the service's pages take it: "UDP",
// "TCP", "ZUP" or "UNKNOWN".
const char* ConnectionTypeToString(int32_t kind);

class CWebConfig final : public Tav::IWebRequestText {
public:
    // What a fetch needs from around it; the program's own by default.
    struct TEnvironment {
        // The client web site; asked over https whatever scheme it names.
        std::string m_csSiteAddress;
        // The product version text ("4.01 build 462"), empty for none.
        std::string m_csProductVersion;
        // True while logged on, with the call router's connection method.
        bool (*m_pfnLoggedOnMethod)(int32_t& method) = nullptr;
        // Null: the program's requester at each request (SetProgramRequester),
        // else the request layer in use.
        Tav::Ng::Dns::IWebTextRequester* m_pRequester = nullptr;
    };

    // The requester of configurations whose environment names none (the
    // program's: through the web gateway while the client is connected over
    // Zup, else directly); returns the one it replaces.
    static Tav::Ng::Dns::IWebTextRequester* SetProgramRequester(Tav::Ng::Dns::IWebTextRequester* requester);

    // Created on first use and kept until the process ends, so that no
    // request thread finds it gone.
    static CWebConfig& GetInstance();
    static TEnvironment ProgramEnvironment();

    explicit CWebConfig(TEnvironment environment);
    ~CWebConfig();
    CWebConfig(const CWebConfig&) = delete;
    CWebConfig& operator=(const CWebConfig&) = delete;

    void SetCallback(IWebConfig* listener);
    // A listener that goes away: stops calling it when it is this
    // configuration's.
    void Forget(IWebConfig* listener);
    // Starts fetching the configuration of `userName`; false, and nothing is
    // reported, when the request cannot start.
    bool Request(const std::string& userName);
    // Cancels the request in flight and forgets the listener.
    void Shutdown();

    // The address Request asks for `userName`.
    std::string BuildAddress(const std::string& userName);
    // Parses one reply line into `record`; lines without a known key are ignored.
    static void ParseLine(CWebConfigSettings& record, const std::string& line);

    // ---- Accessors -------------------------------------------------------------
    void GetMsnImportSettings(int32_t& mode, int32_t& delay, int32_t& timeout, int32_t& interval);
    void GetSkypeImportSettings(int32_t& mode, int32_t& delay, int32_t& timeout);
    void GetOutlookImportSettings(int32_t& mode, int32_t& delay, int32_t& timeout);
    void GetAutoAddPstnContacts(bool& flag, int32_t& timeout);
    bool IsBannerChangedOnCall();
    bool IsCustomCallerIdAllowed();
    bool IsFreeTrialSmsAllowed();
    bool IsWanTestingEnabled();
    bool IsChargeInfoRequested();
    bool IsDisplayPictureThroughCsAllowed();
    bool GetShowOnlineContacts(int32_t& interval);
    int32_t GetLowBalanceMessageCents();
    // The generic readers of single fields.
    bool GetFlag(bool CWebConfigSettings::*field);
    int32_t GetInt(int32_t CWebConfigSettings::*field);
    bool IsZupForced() { return GetFlag(&CWebConfigSettings::m_bForceZup); }
    bool IsMailHeartbeatFailEnabled() { return GetFlag(&CWebConfigSettings::m_bMailHeartbeatFail); }
    bool UseDtmfSignaling() { return GetFlag(&CWebConfigSettings::m_bUseDtmfSignaling); }
    // What the main window shows and does by the service's word.
    bool GetShowCredits() { return GetFlag(&CWebConfigSettings::m_bShowCredits); }
    bool GetShowFreeDays() { return GetFlag(&CWebConfigSettings::m_bShowFreeDays); }
    bool GetShowBuyButton() { return GetFlag(&CWebConfigSettings::m_bShowBuyButton); }
    bool GetDisplayPictures() { return GetFlag(&CWebConfigSettings::m_bDisplayPictures); }
    bool GetVerificationAfterConnect() { return GetFlag(&CWebConfigSettings::m_bVerificationAfterConnect); }
    bool GetTellAFriendText(std::string& text);
    std::string GetNewsletterEmail();
    bool IsGeoAccessTableEmpty();
    // One of the country's access numbers, chosen by the tick count.
    bool GetGeoAccessNumber(int32_t country, std::string& number);
    bool IsZupCountry(int32_t country);
    // A copy of the whole current record.
    CWebConfigSettings GetSettings();

    // The reply callbacks of the web request layer.
    void OnTextLine(void* context, uintptr_t request, const std::string& line) override;
    void OnTextComplete(void* context, uintptr_t request) override;
    void OnError(void* context, uintptr_t request, const std::string& text) override;

private:
    void OnRequestFailed(uintptr_t request, const std::string& reason);
    // Forgets a finished request and its record.
    void EndRequest(uintptr_t request) REQUIRES(TAV_FRAMEWORK_MUTEX);

    const TEnvironment m_Environment;
    IWebConfig* m_pListener GUARDED_BY(TAV_FRAMEWORK_MUTEX) = nullptr;
    bool m_bLoadPending GUARDED_BY(TAV_FRAMEWORK_MUTEX) = false;
    std::string m_csUserName GUARDED_BY(TAV_FRAMEWORK_MUTEX);
    CWebConfigSettings m_Settings GUARDED_BY(TAV_FRAMEWORK_MUTEX);
    struct TPending {
        Tav::Ng::Dns::IWebTextRequester* m_pRequester = nullptr;
        std::unique_ptr<CWebConfigSettings> m_pRecord;
    };
    // The newest request (0 when none) and every request still running, by
    // handle.
    uintptr_t m_hRequest GUARDED_BY(TAV_FRAMEWORK_MUTEX) = 0;
    std::map<uintptr_t, TPending> m_Records GUARDED_BY(TAV_FRAMEWORK_MUTEX);
};
