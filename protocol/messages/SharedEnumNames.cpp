#include "protocol/messages/SharedEnumNames.h"

#include "protocol/messages/MessageModel.h"

namespace MessageNames {

const char* PhoneNrType(CVoipSignalingMessageV2::EPhoneNrType value) { return GetPhoneNrTypeText(value); }
const char* ConnectionMethod(CVoipSignalingMessageV2::EConnectionMethod value) {
    return GetConnectionMethodText(value);
}
const char* Gender(CVoipSignalingMessageV2::EGender value) { return GetGenderText(value); }
const char* Process(CVoipSignalingMessageV2::EProcess value) { return GetProcessText(value); }
const char* ForwardCondition(CVoipSignalingMessageV2::EForwardCondition value) {
    return GetForwardConditionText(value);
}
const char* VerifyType(CVoipSignalingMessageV2::EVerifyType value) { return GetVerifyTypeText(value); }
// The country and language names are fixed texts: a dump may hold several.
const char* Country(CVoipCommonTypes::ECountry value) { return GetCountryText(value); }
const char* Language(CVoipCommonTypes::ELanguage value) { return GetLanguageText(value); }
const char* Platform(CVoipCommonTypes::EPlatform value) { return GetPlatformText(value); }

namespace {
constexpr SValueName kDevicePlatforms[] = {
    {-1, "Error"},        {1, "Windows"},       {2, "iOS"},           {3, "Android"},
    {4, "Symbian"},       {5, "BlackBerry"},    {6, "WindowsPhone7"}, {7, "Quennix-Mac"},
    {8, "WindowsMobile"}, {9, "WindowsPhone8"}, {10, "WindowsRT"},
};
}  // namespace

const char* DevicePlatform(int32_t value) { return Find(kDevicePlatforms, value, "Unknown"); }

}  // namespace MessageNames
