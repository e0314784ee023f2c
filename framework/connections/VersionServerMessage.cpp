#include "framework/connections/VersionServerMessage.h"

namespace Tav::Ng::VersionServer {

const char* VersionResponseName(CResponse::EResponse response) {
    switch (response) {
        case CResponse::VersionNotConfigured:
            return "Version not configured";
        case CResponse::VersionLessThanRequiredVersion:
            return "version < required";
        case CResponse::VersionOlderThanCurrent:
            return "version >= required and version < current";
        case CResponse::VersionIsCurrent:
            return "version >= required and version = current";
        case CResponse::VersionNewerThanCurrent:
            return "version >= required and version > current";
    }
    return "unknown";
}

}  // namespace Tav::Ng::VersionServer

namespace Tav::Ng::VersionServer::_Private {

namespace {

const char* MessageTypeName(CVersionServerMessage::EMessageType type) {
    switch (type) {
        case CVersionServerMessage::mtVersionRequest:
            return "mtVersionRequest";
        case CVersionServerMessage::mtVersionResponse:
            return "mtVersionResponse";
    }
    return "unknown";
}

}  // namespace

CVersionServerMessage::CIEMessageType::CIEMessageType() {
    m_messageType.SetName("MessageType");
    Tav::Ng::Messaging::CEnumFieldSpecificFeatures<EMessageType>::RegisterNameFunction(&MessageTypeName);
}

CVersionServerMessage::CVersionInfo::CVersionInfo() {
    m_applicationName.SetName("ApplicationName ");
    m_specifier.SetName("Specifier       ");
    m_hostname.SetName("Hostname        ");
    m_majorVersion.SetName("MajorVersion    ");
    m_minorVersion.SetName("MinorVersion    ");
    m_buildVersion.SetName("BuildVersion    ");
    m_frameworkVersion.SetName("FrameworkVersion");
    m_appLanguage.SetName("AppLanguage     ");
    m_osType.SetName("OsType          ");
    m_osSpecificInfo.SetName("OsSpecificInfo  ");
    m_appSpecificInfo.SetName("AppSpecificInfo ");
}

CVersionServerMessage::CVersionResponse::CVersionResponse() {
    m_response.SetName("Response");
    Tav::Ng::Messaging::CEnumFieldSpecificFeatures<CResponse::EResponse>::RegisterNameFunction(&VersionResponseName);
}

CVersionServerMessage& CVersionServerMessage::GetInstance() {
    static CVersionServerMessage instance;
    return instance;
}

}  // namespace Tav::Ng::VersionServer::_Private
