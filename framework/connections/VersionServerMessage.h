#pragma once
// The version-server message: a request that describes the application and
// the server's verdict. One object per process serves every encode and
// decode of the version-server client (GetInstance).
#include <cstdint>

#include "framework/core/messaging/Messaging.h"

namespace Tav::Ng::VersionServer {

class CResponse {
public:
    enum EResponse : int32_t {
        VersionNotConfigured = 1,
        VersionLessThanRequiredVersion = 2,
        VersionOlderThanCurrent = 3,
        VersionIsCurrent = 4,
        VersionNewerThanCurrent = 5,
    };
};

// The display name of a response value; "unknown" for any other value.
const char* VersionResponseName(CResponse::EResponse response);

}  // namespace Tav::Ng::VersionServer

namespace Tav::Ng::VersionServer::_Private {

class CVersionServerMessage : public Tav::Ng::Messaging::CMessage {
public:
    enum EMessageType : int32_t { mtVersionRequest = 1, mtVersionResponse = 2 };

    class CIEMessageType : public Tav::Ng::Messaging::CIE {
    public:
        TAV_NG_IE(CIEMessageType, "MessageType")
        CIEMessageType();
        Tav::Ng::Messaging::CEnumField<EMessageType> m_messageType;
    };

    // Field names are kept padded to 16 characters, as they show in dumps.
    class CVersionInfo : public Tav::Ng::Messaging::CIE {
    public:
        TAV_NG_IE(CVersionInfo, "VersionInfo")
        CVersionInfo();
        Tav::Ng::Messaging::CStringField m_applicationName;
        Tav::Ng::Messaging::CStringField m_specifier;
        Tav::Ng::Messaging::CStringField m_hostname;
        Tav::Ng::Messaging::CIntField m_majorVersion;
        Tav::Ng::Messaging::CIntField m_minorVersion;
        Tav::Ng::Messaging::CIntField m_buildVersion;
        Tav::Ng::Messaging::CIntField m_frameworkVersion;
        Tav::Ng::Messaging::CStringField m_appLanguage;
        Tav::Ng::Messaging::CStringField m_osType;
        Tav::Ng::Messaging::CStringField m_osSpecificInfo;
        Tav::Ng::Messaging::CStringField m_appSpecificInfo;
    };

    class CVersionResponse : public Tav::Ng::Messaging::CIE {
    public:
        TAV_NG_IE(CVersionResponse, "VersionResponse")
        CVersionResponse();
        Tav::Ng::Messaging::CEnumField<CResponse::EResponse> m_response;
    };

    CVersionServerMessage() { BuildIETable(); }

    // The process's one message, built at the first call and destroyed at
    // exit. The version-server client uses it only under the framework lock.
    static CVersionServerMessage& GetInstance();

    CIEMessageType m_messageType;
    CVersionInfo m_versionInfo;
    CVersionResponse m_versionResponse;
};

}  // namespace Tav::Ng::VersionServer::_Private
