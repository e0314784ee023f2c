// Texts of the shared enumerations.
#include <cstdio>
#include <iterator>

#include "protocol/signaling/VoipCommonTypes.h"
#include "protocol/signaling/names/CountryNames.h"
#include "protocol/signaling/names/LanguageNames.h"

namespace {

constexpr const char* kUnknown = "Unknown";

template <size_t N>
const char* NameAt(const char* const (&names)[N], int32_t value) {
    if (value < 0 || static_cast<size_t>(value) >= N || names[value] == nullptr) return kUnknown;
    return names[value];
}

constexpr const char* kPhoneNrTypes[] = {"Unspecified", "Home", "Office", "Mobile", "Voip", "Fax"};
constexpr const char* kConnectionMethods[] = {nullptr, "Udp", "Tcp", "Sip", "H323", "Zup", "Ssl"};
constexpr const char* kPlatforms[] = {nullptr,         "WindowsDesktop", "iOS",       "Android",
                                      "Symbian",       "BlackBerry",     "WP7",       "Quennix-Mac",
                                      "WindowsMobile", "WindowsPhone8",  "WindowsRT", "HTML"};
constexpr const char* kGenders[] = {"Unspecified", "Male", "Female"};
constexpr const char* kTimeUnits[] = {"Unspecified", "NanoSeconds", "Milliseconds", "Seconds", "Minutes", "Hours"};
constexpr const char* kConnectionTypes[] = {"Don't Care", "WiFi", "3G", "BlackBerryBis", "BlackBerryMds"};

}  // namespace

const char* GetPhoneNrTypeText(int32_t value) { return NameAt(kPhoneNrTypes, value); }
const char* GetConnectionMethodText(int32_t value) { return NameAt(kConnectionMethods, value); }
const char* GetPlatformText(int32_t value) { return NameAt(kPlatforms, value); }
const char* GetGenderText(int32_t value) { return NameAt(kGenders, value); }
const char* GetTimeUnitText(int32_t value) { return NameAt(kTimeUnits, value); }
const char* GetConnectionTypeText(int32_t value) { return NameAt(kConnectionTypes, value); }
const char* GetCountryText(int32_t value) { return GetCountryName(value, kUnknown); }
const char* GetLanguageText(int32_t value) { return GetLanguageName(value, kUnknown); }
const char* GetProcessText(int32_t) { return kUnknown; }
const char* GetVerifyTypeText(int32_t) { return kUnknown; }
const char* GetForwardConditionText(int32_t) { return kUnknown; }

std::string FormatIntervalText(int32_t amount, int32_t unit, bool amountOnly) {
    char text[64];
    if (amountOnly)
        std::snprintf(text, sizeof text, "%d", amount);
    else
        std::snprintf(text, sizeof text, "%d %s (%d)", amount, GetTimeUnitText(unit), unit);
    return text;
}
