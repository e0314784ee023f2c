#include "protocol/messages/LocationMessage.h"

#include "protocol/messages/SharedEnumNames.h"

namespace {

using Details = CLocationMessage::CDetails;
using MessageNames::Find;
using MessageNames::Register;
using MessageNames::SValueName;

const char* LocationPlatformName(Details::EPlatform value) { return MessageNames::DevicePlatform(value); }

constexpr SValueName kLocationResults[] = {
    {0, "locationSuccess"},
    {1, "locationNoProvider"},
    {2, "locationProviderDisabled"},
    {3, "locationProviderTemporarlyUnavailable"},
    {4, "locationProviderOutOfService"},
    {5, "locationNotImplemented"},
};
const char* LocationResultName(Details::EResult value) { return Find(kLocationResults, value, "Unknown"); }

constexpr SValueName kLocationConnectionTypes[] = {{0, "TCP"}, {1, "ZUP"}};
const char* LocationConnectionTypeName(Details::EConnectionType value) {
    return Find(kLocationConnectionTypes, value, "Unknown");
}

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
    Register(&LocationPlatformName);
    Register(&LocationResultName);
    Register(&LocationConnectionTypeName);
}
