#pragma once
// Enumerations that signalling messages, contacts, controls and the
// client-server messages share, with their texts.
//
// Every value is a plain integer code held in 32 bits. No carrier checks a
// value against its enumeration: a value outside the named ones is encoded,
// decoded, copied and stored unchanged, and only its text falls back to
// "Unknown".
#include <cstdint>
#include <string>

struct CVoipCommonTypes {
    // ISO 3166-1 numeric country code (276 Germany, 840 United States), 0 for
    // no country, and negative pseudo-codes that mark classes of accounts.
    // GetCountryName (protocol/signaling/names/CountryNames.h) names them.
    enum ECountry : int32_t {
        cntNone = 0,
        cntArmAcLikeCarrier = -14,
        cntVpn = -13,
        cntSmsSpammers = -12,
        cntFraud = -10,
        cntAbusive = -6,
    };

    // ISO 639-1 two-letter code in lower case, packed as first letter * 256 +
    // second letter ("en" is 0x656E); 0 for no language. GetLanguageName
    // (protocol/signaling/names/LanguageNames.h) names them.
    enum ELanguage : int32_t {
        lngNone = 0,
    };

    // The platform of a client program.
    enum EPlatform : int32_t {
        pltNone = 0,
        pltWindowsDesktop = 1,
        pltIOS = 2,
        pltAndroid = 3,
        pltSymbian = 4,
        pltBlackBerry = 5,
        pltWP7 = 6,
        pltQuennixMac = 7,
        pltWindowsMobile = 8,
        pltWindowsPhone8 = 9,
        pltWindowsRT = 10,
        pltHTML = 11,
    };
};

// The unit of an interval (HeartbeatIntervalV1, IntervalV1).
enum ETimeUnit : int32_t {
    timeUnitUnspecified = 0,
    timeUnitNanoSeconds = 1,
    timeUnitMilliseconds = 2,
    timeUnitSeconds = 3,
    timeUnitMinutes = 4,
    timeUnitHours = 5,
};

// The kind of network a mobile client uses (ConnectionTypeV1, ConnectionTypeV2).
enum EConnectionType : int32_t {
    connTypeDontCare = 0,
    connTypeWiFi = 1,
    connType3G = 2,
    connTypeBlackBerryBis = 3,
    connTypeBlackBerryMds = 4,
};

// Texts of the values. Each returns a static text and "Unknown" for a value
// that has no name.
const char* GetPhoneNrTypeText(int32_t value);
const char* GetConnectionMethodText(int32_t value);
const char* GetPlatformText(int32_t value);
const char* GetGenderText(int32_t value);
const char* GetTimeUnitText(int32_t value);
const char* GetConnectionTypeText(int32_t value);
const char* GetCountryText(int32_t value);   // GetCountryName(value, "Unknown")
const char* GetLanguageText(int32_t value);  // GetLanguageName(value, "Unknown")
// The system gives these no names: "Unknown" for every value.
const char* GetProcessText(int32_t value);
const char* GetVerifyTypeText(int32_t value);
const char* GetForwardConditionText(int32_t value);

// An interval as text: "%d %s (%d)" (amount, unit name, unit number), so 30
// seconds reads "30 Seconds (3)"; with amountOnly just "%d".
std::string FormatIntervalText(int32_t amount, int32_t unit, bool amountOnly = false);
