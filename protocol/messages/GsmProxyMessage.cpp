#include "protocol/messages/GsmProxyMessage.h"

#include "protocol/messages/SharedEnumNames.h"

namespace {

using GsmProxy = GsmProxyMessage;
using MessageNames::Find;
using MessageNames::Register;
using MessageNames::SValueName;

// Values without a name read in lower case here.
constexpr SValueName kGsmProxyMessageTypes[] = {{1, "GeoCallRequest"}, {2, "GeoCallResponse"}};
const char* GsmProxyMessageTypeName(GsmProxy::CMessageType::EMessageType value) {
    return Find(kGsmProxyMessageTypes, value, "unknown");
}

// 8 to 19, 30 and 37 to 49 have no name.
constexpr SValueName kResponseErrors[] = {
    {1, "DecodeError"},
    {2, "UnsupportedMessageType"},
    {3, "MissingMessageType"},
    {4, "MissingIE"},
    {5, "NoQueryServerAvailable"},
    {6, "EncodeErrorToQs"},
    {7, "DecodeErrorFromQs"},
    {20, "LowBalance"},
    {21, "NotFree"},
    {22, "Blocked"},
    {23, "InvalidNumber"},
    {24, "ConditionRed"},
    {25, "MaxFreeCallsReached"},
    {26, "DestinationNotSupported"},
    {27, "LoginFailed"},
    {28, "MaxTariffReached"},
    {29, "QueryServerTimeout"},
    {31, "GeoCallServerNotAvailable"},
    {32, "NoGeoNumberForThisArea"},
    {33, "GeoCallServerRespTimeout"},
    {34, "GeoNumberNotRecognized"},
    {35, "ServiceNotAllowdForThisLabel"},
    {36, "AllGeoNumbersInUseForThisCaller"},
    {50, "Unspecified"},
};
const char* ResponseErrorName(GsmProxy::CResponseError::EResponseError value) {
    return Find(kResponseErrors, value, "unknown");
}

const char* GsmProxyPlatformName(GsmProxy::CDeviceAndAppInfo::EPlatform value) {
    return MessageNames::DevicePlatform(value);
}

}  // namespace

GsmProxy::CMessageType::CMessageType() {
    m_eMessageType.SetName("eMessageType");
    Register(&GsmProxyMessageTypeName);
}

GsmProxy::CResponseError::CResponseError() {
    m_eResponseResult.SetName("eResponseResult");
    Register(&ResponseErrorName);
}

GsmProxy::CUserInformation::CUserInformation() {
    m_userName.SetName("UserName");
    m_password.SetName("Password");
    // The user's password never goes into dumps.
    m_password.MakeSecret();
}

GsmProxy::CGeoRequestInformation::CGeoRequestInformation() {
    m_originatingNumber.SetName("OriginatingNumber");
    m_targetDestinationNumber.SetName("TargetDestinationNumber");
    m_imsiCountryCode.SetName("ImsiCountryCode");
    m_originatingIpAddress.SetName("OriginatingIpAddress");
}

GsmProxy::CGeoRequestIsoCountryInformation::CGeoRequestIsoCountryInformation() {
    m_isoCountryCode.SetName("IsoCountryCode");
}

GsmProxy::CGeoRequestCurrentProviderInfo::CGeoRequestCurrentProviderInfo() {
    m_imsiCountryCode.SetName("ImsiCountryCode");
    m_operatorNumber.SetName("OperatorNumber");
}

GsmProxy::CGeoResponseInformation::CGeoResponseInformation() { m_geoNumberToUse.SetName("GeoNumberToUse"); }

GsmProxy::CDeviceAndAppInfo::CDeviceAndAppInfo() {
    m_platform.SetName("Platform");
    m_manufacturer.SetName("Manufacturer");
    m_deviceDescription.SetName("DeviceDescription");
    m_applicationDescription.SetName("ApplicationDescription");
    m_applicationVersion.SetName("ApplicationVersion");
    Register(&GsmProxyPlatformName);
}
