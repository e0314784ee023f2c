// The phone-to-phone, location, SMS and GSM-proxy messages: wire form with
// every IE and dump names; the GSM-proxy password never shows.
#include <gtest/gtest.h>

#include <string>

#include "EveryIEVectors.h"
#include "MessageBytes.h"
#include "protocol/messages/GsmProxyMessage.h"
#include "protocol/messages/LocationMessage.h"
#include "protocol/messages/Phone2PhoneMessage.h"
#include "protocol/messages/SmsMessage.h"

namespace {

using namespace msgtest;

TEST(Phone2PhoneMessage, EveryIERoundTrip) {
    ExpectRoundTrip<CPhone2PhoneMessage>(Phone2PhoneEveryIE(), R"(MessageType:
  MessageType= mtBSideConnected (9)
TotalChargeForCall:
  i64Charge= 250
  _uiCallDuration= 65
ChargeInfoA:
  ui64SetupCharge= 1
  ui64Tariff= 2
  uiTariffInterval= 60
ChargeInfoB:
  ui64SetupCharge= 3
  ui64Tariff= 4
  uiTariffInterval= 30
ANumber:
  sNumber= "+3120"
BNumber:
  sNumber= "+4930"
EndCause:
  eValue= ServiceNotAllowdForThisLabel (9)
IECallId:
  Id= 12
CEndLocation:
  eValue= LocalNetworkSS (11))");

    // Nothing requires a message type.
    ExpectRoundTrip<CPhone2PhoneMessage>(Ie("EndCause", {I32(0)}), "EndCause:\n  eValue= Unknown (0)");
}

TEST(LocationMessage, EveryIERoundTrip) {
    ExpectRoundTrip<CLocationMessage>(LocationEveryIE(), R"(Details:
  Platform= Android (3)
  Result= locationProviderTemporarlyUnavailable (3)
  ConnectionProtocol= ZUP (1)
  Latitude= 52.370216
  Longitude= -4.895168
  UserName= "alice"
  DeviceId= "dev-1"
  ClientVersion= "4.2.1234"
  OperatorCode= 20416
  SimCountryCode= 204
  SSID= "home-wifi")");
}

TEST(LocationMessage, EmptyDetailsAre65Bytes) {
    CLocationMessage message;
    message.m_cDetails.SetPresent(true);
    const Bytes bytes = Encoded(message);
    ASSERT_EQ(bytes.size(), 12u + 65u);
    EXPECT_EQ(ToHex(Bytes(bytes.begin() + 8, bytes.begin() + 12)), "00 00 00 41");
}

TEST(SmsMessage, EveryIERoundTrip) {
    ExpectRoundTrip<CSmsMessage>(SmsEveryIE(), R"(MessageType:
  eMessageType= SmsResponse (2)
ANumber:
  sNumber= "+3161"
BNumber:
  sNumber= "+4917"
Text:
  sText= "Hi"
Guid:
  sGuid= "0f8fad5b-d9cb-469f-a165-70867728950e"
Result:
  eResult= BalanceTooLow (15)
  sOptionalError= "low"
CharacterCount:
  uiCharacterCount= 2)");
    ExpectRoundTrip<CSmsMessage>(Ie("Result", {I32(0), Str("")}),
                                 "Result:\n  eResult= Unknown (0)\n  sOptionalError= \"\"");

    CSmsMessage text;
    text.m_cText.SetPresent(true);
    text.m_cText.m_sText = "Hi";
    EXPECT_EQ(ToHex(Encoded(text)), ToHex(RecordOf("Text", Hex("01 00 00 00 03 48 69 00"))));
}

TEST(SmsMessage, MalformedTextFailsTheDecode) {
    const Bytes inputs[] = {
        RecordOf("Text", Hex("01 00 00 00 04 48 69 00")),  // runs past its IE
        RecordOf("Text", Hex("01 00 00 00 02 48 69")),     // no final 0
    };
    for (const Bytes& input : inputs) {
        CSmsMessage message;
        EXPECT_FALSE(message.Decode(input.data(), static_cast<uint32_t>(input.size()))) << ToHex(input);
    }
}

TEST(GsmProxyMessage, EveryIERoundTripHidesThePassword) {
    ExpectRoundTrip<GsmProxyMessage>(GsmProxyEveryIE(), R"(MessageType:
  eMessageType= GeoCallRequest (1)
ResponseError:
  eResponseResult= AllGeoNumbersInUseForThisCaller (36)
UserInformation:
  UserName= "alice"
  Password (secret)= *****
GeoRequestInformation:
  OriginatingNumber= "+3161"
  TargetDestinationNumber= "+4930"
  ImsiCountryCode= 204
  OriginatingIpAddress= 192.0.2.33
GeoRequestIsoCountryInformation:
  IsoCountryCode= 528
GeoRequestCurrentProviderInfo:
  ImsiCountryCode= 204
  OperatorNumber= 16
GeoResponseInformation:
  GeoNumberToUse= "+3185"
DeviceAndAppInfo:
  Platform= Error (-1)
  Manufacturer= "maker"
  DeviceDescription= "phone"
  ApplicationDescription= "app"
  ApplicationVersion= "1.0")");

    GsmProxyMessage message;
    message.m_cUserInformation.SetPresent(true);
    message.m_cUserInformation.m_password = "gsm-secret";
    EXPECT_TRUE(message.m_cUserInformation.m_password.IsSecret());
    EXPECT_EQ(message.Dump().find("gsm-secret"), std::string::npos);
}

TEST(GsmProxyMessage, NamesOfValuesOutsideTheTables) {
    ExpectRoundTrip<GsmProxyMessage>(Cat({Ie("MessageType", {I32(3)}), Ie("ResponseError", {I32(30)})}),
                                     "MessageType:\n  eMessageType= unknown (3)\nResponseError:\n  eResponseResult= "
                                     "unknown (30)");
}

// The two platform enumerations share their names.
TEST(DevicePlatforms, SameNamesInLocationAndGsmProxy) {
    struct SCase {
        int32_t value;
        const char* name;
    };
    for (const SCase& c : {SCase{-1, "Error (-1)"}, SCase{0, "Unknown (0)"}, SCase{7, "Quennix-Mac (7)"},
                           SCase{10, "WindowsRT (10)"}, SCase{11, "Unknown (11)"}}) {
        const Bytes details = Ie("Details", {I32(c.value), I32(0), I32(0), Decimal(0, 0), Decimal(0, 0), Str(""),
                                             Str(""), Str(""), I32(0), I32(0), Str("")});
        CLocationMessage location;
        ASSERT_TRUE(location.Decode(details.data(), static_cast<uint32_t>(details.size())));
        EXPECT_NE(location.Dump().find(std::string("Platform= ") + c.name + "\n"), std::string::npos) << c.value;
        EXPECT_EQ(ToHex(Bytes(details.begin() + 13, details.begin() + 17)), ToHex(I32(c.value)));

        const Bytes device = Ie("DeviceAndAppInfo", {I32(c.value), Str(""), Str(""), Str(""), Str("")});
        GsmProxyMessage gsm;
        ASSERT_TRUE(gsm.Decode(device.data(), static_cast<uint32_t>(device.size())));
        EXPECT_NE(gsm.Dump().find(std::string("Platform= ") + c.name + "\n"), std::string::npos) << c.value;
    }
}

}  // namespace
