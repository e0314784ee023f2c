#pragma once
// Dump names of the enumerations that the client-server messages share with
// the signalling message. The user-server and verification-server messages
// install these, so fields of one type dump alike whichever message was
// built last.
#include <cstdint>

#include "protocol/signaling/VoipCommonTypes.h"
#include "protocol/signaling/VoipSignalingMessageV2.h"

namespace MessageNames {

const char* PhoneNrType(CVoipSignalingMessageV2::EPhoneNrType value);
const char* ConnectionMethod(CVoipSignalingMessageV2::EConnectionMethod value);
const char* Gender(CVoipSignalingMessageV2::EGender value);
// These three name no value: "Unknown" for every one.
const char* Process(CVoipSignalingMessageV2::EProcess value);
const char* ForwardCondition(CVoipSignalingMessageV2::EForwardCondition value);
const char* VerifyType(CVoipSignalingMessageV2::EVerifyType value);
const char* Country(CVoipCommonTypes::ECountry value);
const char* Language(CVoipCommonTypes::ELanguage value);
const char* Platform(CVoipCommonTypes::EPlatform value);

// The device platforms of the location and GSM-proxy messages (two
// enumeration types, one set of names): -1 "Error", 1 "Windows" to 10
// "WindowsRT", any other value "Unknown".
const char* DevicePlatform(int32_t value);

}  // namespace MessageNames
