// The web configuration's reply lines: every key, the malformed values, and
// what counts as a change of the whole record.
#include <gtest/gtest.h>

#include <climits>
#include <functional>

#include "kernel/session/WebConfig.h"
#include "platform/time/Clock.h"

namespace {

using S = CWebConfigSettings;

struct LineCase {
    const char* line;
    std::function<void(S&)> expect;  // applied to a fresh record
};

// One line per key, each with a value that differs from the default.
const LineCase kKeyCases[] = {
    {"WEBCONFIGINTERVAL=3600000", [](S& s) { s.m_iWebConfigInterval = 3600000; }},
    {"MSNIMPORTMODEV3=2", [](S& s) { s.m_iMsnImportMode = 2; }},
    {"MSNIMPORTDELAY= 7", [](S& s) { s.m_iMsnImportDelay = 7; }},
    {"MSNIMPORTTIMEOUT=-40", [](S& s) { s.m_iMsnImportTimeout = -40; }},
    {"MSNIMPORTINTERVAL=+9s", [](S& s) { s.m_iMsnImportInterval = 9; }},
    {"AUTOADDPSTNCONTACTS=OFF", [](S& s) { s.m_bAutoAddPstnContacts = false; }},
    {"AUTOADDPSTNCONTACTSTIMEOUT=11", [](S& s) { s.m_iAutoAddPstnContactsTimeout = 11; }},
    {"SKYPEIMPORTMODEV2=3", [](S& s) { s.m_iSkypeImportMode = 3; }},
    {"SKYPEIMPORTDELAY=12", [](S& s) { s.m_iSkypeImportDelay = 12; }},
    {"SKYPEIMPORTTIMEOUT=13", [](S& s) { s.m_iSkypeImportTimeout = 13; }},
    {"OUTLOOKIMPORTMODEV2=4", [](S& s) { s.m_iOutlookImportMode = 4; }},
    {"OUTLOOKIMPORTDELAY=14", [](S& s) { s.m_iOutlookImportDelay = 14; }},
    {"OUTLOOKIMPORTTIMEOUT=15", [](S& s) { s.m_iOutlookImportTimeout = 15; }},
    {"CHANGEBANNERONCALL=YES", [](S& s) { s.m_bChangeBannerOnCall = true; }},
    {"ALLOWCUSTOMCALLERID=NO", [](S& s) { s.m_bAllowCustomCallerId = false; }},
    {"ALLOWFREETRIALSMS=TRUE", [](S& s) { s.m_bAllowFreeTrialSms = true; }},
    {"SHOWONLINECONTACTS=1", [](S& s) { s.m_bShowOnlineContacts = true; }},
    {"SHOWONLINECONTACTSINTERVAL=16", [](S& s) { s.m_iShowOnlineContactsInterval = 16; }},
    {"LOWBALANCEMESSAGECENTS=17", [](S& s) { s.m_iLowBalanceMessageCents = 17; }},
    {"WANTESTINGENABLED=0", [](S& s) { s.m_bWanTestingEnabled = false; }},
    {"REQUESTCHARGEINFO=false", [](S& s) { s.m_bRequestChargeInfo = false; }},
    {"ALLOWDISPLAYPICTURETHROUGHCS=", [](S& s) { s.m_bAllowDisplayPictureThroughCs = false; }},
    {"SHOWCREDITS=NO", [](S& s) { s.m_bShowCredits = false; }},
    {"SHOWFREEDAYS=N", [](S& s) { s.m_bShowFreeDays = false; }},
    {"SHOWBUYBUTTON=0", [](S& s) { s.m_bShowBuyButton = false; }},
    {"DISPLAYPICTURES=OFF", [](S& s) { s.m_bDisplayPictures = false; }},
    {"VERIFICATIONTIMEOUT=18", [](S& s) { s.m_iVerificationTimeout = 18; }},
    {"VERIFICATIONAFTERCONNECT=ON", [](S& s) { s.m_bVerificationAfterConnect = true; }},
    {"HEARTBEATINTERVAL=901", [](S& s) { s.m_iHeartbeatInterval = 901; }},
    {"MAILHEARTBEATFAIL=YES", [](S& s) { s.m_bMailHeartbeatFail = true; }},
    {"BONUSENABLED=YES", [](S& s) { s.m_bBonusEnabled = true; }},
    {"TELLAFRIENDTEXT=Hi<br>there",
     [](S& s) {
         s.m_bTellAFriendTextPresent = true;
         s.m_csTellAFriendText = "Hi\r\nthere";
     }},
    {"IEPLUGINENABLED=NO", [](S& s) { s.m_bIePluginEnabled = false; }},
    {"NEWSLETTEREMAIL= news@example.org ", [](S& s) { s.m_csNewsletterEmail = " news@example.org "; }},
    {"SILENTWIZARD=NO", [](S& s) { s.m_bSilentWizard = false; }},
    {"VELTOTEST=YES", [](S& s) { s.m_bVeltoTest = true; }},
    {"PHONEVERIFY_OLDSTYLE=YES", [](S& s) { s.m_bPhoneVerifyOldStyle = true; }},
    {"WANTESTRESULTENABLED=YES", [](S& s) { s.m_bWanTestResultEnabled = true; }},
    {"GEOACCESSNUMBER=31,123", [](S& s) { s.m_GeoAccessNumbers.emplace(31, "+123"); }},
    {"VERIFICATIONLANGUAGE=NL", [](S& s) { s.m_VerificationLanguages = {"nl"}; }},
    {"DEFAULTVERIFICATIONLANGUAGE=De",
     [](S& s) {
         s.m_bDefaultVerificationLanguagePresent = true;
         s.m_csDefaultVerificationLanguage = "De";
     }},
    {"FORCEZUP=YES", [](S& s) { s.m_bForceZup = true; }},
    {"USEDTMFSIGNALING=NO", [](S& s) { s.m_bUseDtmfSignaling = false; }},
    {"ZUPCOUNTRY=528", [](S& s) { s.m_ZupCountries = {528}; }},
    // The upload account is dropped: none of it reaches the record.
    {"ftpuploadaddress=ftp://upload.example", [](S&) {}},
    {"ftpuploadusername=uploader", [](S&) {}},
    {"ftpuploadpassword=sEcReT", [](S&) {}},
};

TEST(WebConfigParse, EveryKeySetsItsOwnFieldAndNoOther) {
    ASSERT_EQ(std::size(kKeyCases), 47u);
    for (const LineCase& c : kKeyCases) {
        S parsed, expected;
        CWebConfig::ParseLine(parsed, c.line);
        c.expect(expected);
        EXPECT_TRUE(parsed == expected) << c.line;
        if (std::string(c.line).rfind("ftpupload", 0) != 0) {
            EXPECT_FALSE(parsed == S()) << c.line;
        }
    }
}

TEST(WebConfigParse, MalformedAndEdgeValues) {
    const LineCase cases[] = {
        // Keys match in any case; values do not.
        {"showcredits=NO", [](S& s) { s.m_bShowCredits = false; }},
        {"ShowCredits=yes", [](S& s) { s.m_bShowCredits = false; }},
        {"CHANGEBANNERONCALL= YES", [](S&) {}},
        {"HEARTBEATINTERVAL=abc", [](S& s) { s.m_iHeartbeatInterval = 0; }},
        // Numbers beyond 32 bits are held at the end of the range.
        {"HEARTBEATINTERVAL=99999999999", [](S& s) { s.m_iHeartbeatInterval = INT32_MAX; }},
        {"MSNIMPORTDELAY=-99999999999", [](S& s) { s.m_iMsnImportDelay = INT32_MIN; }},
        {"TELLAFRIENDTEXT=", [](S&) {}},
        {"TELLAFRIENDTEXT=<BR/>a<Br>b<bR/>",
         [](S& s) {
             s.m_bTellAFriendTextPresent = true;
             s.m_csTellAFriendText = "\r\na\r\nb\r\n";
         }},
        {"GEOACCESSNUMBER=31,", [](S&) {}},
        {"GEOACCESSNUMBER=0,123", [](S&) {}},
        {"GEOACCESSNUMBER=31", [](S&) {}},
        {"GEOACCESSNUMBER=32,+4420,9", [](S& s) { s.m_GeoAccessNumbers.emplace(32, "+4420,9"); }},
        {"ZUPCOUNTRY=", [](S& s) { s.m_ZupCountries = {0}; }},
        {"ZUPCOUNTRY=12a", [](S&) {}},
        {"ZUPCOUNTRY=-12", [](S&) {}},
        {"SHOWCREDITS", [](S&) {}},
        {"UNKNOWN=YES", [](S&) {}},
        {"", [](S&) {}},
    };
    for (const LineCase& c : cases) {
        S parsed, expected;
        CWebConfig::ParseLine(parsed, c.line);
        c.expect(expected);
        EXPECT_TRUE(parsed == expected) << c.line;
    }
}

TEST(WebConfigParse, ListsKeepTheirOwnRules) {
    S s;
    for (const char* line : {"VERIFICATIONLANGUAGE=NL", "VERIFICATIONLANGUAGE=nl", "VERIFICATIONLANGUAGE=En",
                             "ZUPCOUNTRY=4", "ZUPCOUNTRY=4", "GEOACCESSNUMBER=31,1", "GEOACCESSNUMBER=31,2"})
        CWebConfig::ParseLine(s, line);
    EXPECT_EQ(s.m_VerificationLanguages, (std::vector<std::string>{"nl", "en"}));
    EXPECT_EQ(s.m_ZupCountries, (std::vector<int32_t>{4, 4}));
    ASSERT_EQ(s.m_GeoAccessNumbers.count(31), 2u);
    EXPECT_EQ(s.m_GeoAccessNumbers.find(31)->second, "+1");  // arrival order
}

TEST(WebConfigParse, RecordsCompareTablesWithoutRegardToOrder) {
    S a, b;
    for (const char* line :
         {"GEOACCESSNUMBER=31,1", "GEOACCESSNUMBER=32,2", "VERIFICATIONLANGUAGE=nl", "VERIFICATIONLANGUAGE=de"})
        CWebConfig::ParseLine(a, line);
    for (const char* line :
         {"GEOACCESSNUMBER=32,2", "GEOACCESSNUMBER=31,1", "VERIFICATIONLANGUAGE=de", "VERIFICATIONLANGUAGE=nl"})
        CWebConfig::ParseLine(b, line);
    EXPECT_TRUE(a == b);
    S c = b;
    CWebConfig::ParseLine(c, "GEOACCESSNUMBER=31,3");
    EXPECT_FALSE(a == c);
    S d = a;
    d.m_GeoAccessNumbers.find(31)->second = "+9";
    EXPECT_FALSE(a == d);
    // The Zup countries keep their order.
    S e, f;
    CWebConfig::ParseLine(e, "ZUPCOUNTRY=1");
    CWebConfig::ParseLine(e, "ZUPCOUNTRY=2");
    CWebConfig::ParseLine(f, "ZUPCOUNTRY=2");
    CWebConfig::ParseLine(f, "ZUPCOUNTRY=1");
    EXPECT_FALSE(e == f);
}

}  // namespace
