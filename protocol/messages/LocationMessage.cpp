#include "protocol/messages/LocationMessage.h"

#include "protocol/messages/SharedEnumNames.h"

namespace {

using Details = CLocationMessage::CDetails;
using MessageNames::Find;
using MessageNames::Register;
using MessageNames::SValueName;

const char* PlatformName(Details::EPlatform value) { return MessageNames::DevicePlatform(value); }

constexpr SValueName kResults[] = {
    {0, "locationSuccess"},
    {1, "locationNoProvider"},
    {2, "locationProviderDisabled"},
    {3, "locationProviderTemporarlyUnavailable"},
    {4, "locationProviderOutOfService"},
    {5, "locationNotImplemented"},
};
const char* ResultName(Details::EResult value) { return Find(kResults, value, "Unknown"); }

constexpr SValueName kConnectionTypes[] = {{0, "TCP"}, {1, "ZUP"}};
const char* ConnectionTypeName(Details::EConnectionType value) { return Find(kConnectionTypes, value, "Unknown"); }

}  // namespace

Details::CDetails() {
    m_platform.SetName("Platform");
    m_result.SetName("Result");
    m_connectionProtocol.SetName("ConnectionProtocol");
    m_latitude.SetName("Latitude");
    m_longitude.SetName("Longitude");
    m_userName.SetName("UserName");
    m_deviceId.SetName("DeviceId");
    m_clientVersion.SetName("ClientVersion");
    m_operatorCode.SetName("OperatorCode");
    m_simCountryCode.SetName("SimCountryCode");
    m_ssid.SetName("SSID");
    Register(&PlatformName);
    Register(&ResultName);
    Register(&ConnectionTypeName);
}
