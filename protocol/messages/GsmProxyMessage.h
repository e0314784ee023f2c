#pragma once
// GsmProxyMessage: a geo-call request and its response, nested in the
// envelope's "LocalAccessMessage" IE. The client only carries it; the user's
// password never shows in dumps.
#include <cstdint>

#include "protocol/messages/MessageModel.h"

class GsmProxyMessage : public NgMessaging::CMessage {
public:
    class CMessageType : public NgMessaging::CIE {
    public:
        TAV_NG_IE(CMessageType, "MessageType")
        enum EMessageType : int32_t { GeoCallRequest = 1, GeoCallResponse = 2 };
        CMessageType();
        NgMessaging::CEnumField<EMessageType> m_eMessageType;
    };

    class CResponseError : public NgMessaging::CIE {
    public:
        TAV_NG_IE(CResponseError, "ResponseError")
        enum EResponseError : int32_t {
            DecodeError = 1,
            UnsupportedMessageType = 2,
            MissingMessageType = 3,
            MissingIE = 4,
            NoQueryServerAvailable = 5,
            EncodeErrorToQs = 6,
            DecodeErrorFromQs = 7,
            LowBalance = 20,
            NotFree = 21,
            Blocked = 22,
            InvalidNumber = 23,
            ConditionRed = 24,
            MaxFreeCallsReached = 25,
            DestinationNotSupported = 26,
            LoginFailed = 27,
            MaxTariffReached = 28,
            QueryServerTimeout = 29,
            GeoCallServerNotAvailable = 31,
            NoGeoNumberForThisArea = 32,
            GeoCallServerRespTimeout = 33,
            GeoNumberNotRecognized = 34,
            ServiceNotAllowdForThisLabel = 35,
            AllGeoNumbersInUseForThisCaller = 36,
            Unspecified = 50,
        };
        CResponseError();
        NgMessaging::CEnumField<EResponseError> m_eResponseResult;
    };

    class CUserInformation : public NgMessaging::CIE {
    public:
        TAV_NG_IE(CUserInformation, "UserInformation")
        CUserInformation();
        NgMessaging::CStringField m_userName;
        NgMessaging::CStringField m_password;  // secret
    };

    class CGeoRequestInformation : public NgMessaging::CIE {
    public:
        TAV_NG_IE(CGeoRequestInformation, "GeoRequestInformation")
        CGeoRequestInformation();
        NgMessaging::CStringField m_originatingNumber;
        NgMessaging::CStringField m_targetDestinationNumber;
        NgMessaging::CIntField m_imsiCountryCode;
        NgMessaging::CIPAddressField m_originatingIpAddress;
    };

    class CGeoRequestIsoCountryInformation : public NgMessaging::CIE {
    public:
        TAV_NG_IE(CGeoRequestIsoCountryInformation, "GeoRequestIsoCountryInformation")
        CGeoRequestIsoCountryInformation();
        NgMessaging::CIntField m_isoCountryCode;
    };

    class CGeoRequestCurrentProviderInfo : public NgMessaging::CIE {
    public:
        TAV_NG_IE(CGeoRequestCurrentProviderInfo, "GeoRequestCurrentProviderInfo")
        CGeoRequestCurrentProviderInfo();
        NgMessaging::CIntField m_imsiCountryCode;
        NgMessaging::CIntField m_operatorNumber;
    };

    class CGeoResponseInformation : public NgMessaging::CIE {
    public:
        TAV_NG_IE(CGeoResponseInformation, "GeoResponseInformation")
        CGeoResponseInformation();
        NgMessaging::CStringField m_geoNumberToUse;
    };

    class CDeviceAndAppInfo : public NgMessaging::CIE {
    public:
        TAV_NG_IE(CDeviceAndAppInfo, "DeviceAndAppInfo")
        // The values and names of CLocationMessage::CDetails::EPlatform.
        enum EPlatform : int32_t {
            Error = -1,
            Windows = 1,
            iOS = 2,
            Android = 3,
            Symbian = 4,
            BlackBerry = 5,
            WindowsPhone7 = 6,
            QuennixMac = 7,
            WindowsMobile = 8,
            WindowsPhone8 = 9,
            WindowsRT = 10,
        };
        CDeviceAndAppInfo();
        NgMessaging::CEnumField<EPlatform> m_platform;
        NgMessaging::CStringField m_manufacturer;
        NgMessaging::CStringField m_deviceDescription;
        NgMessaging::CStringField m_applicationDescription;
        NgMessaging::CStringField m_applicationVersion;
    };

    GsmProxyMessage() { BuildIETable(); }

    CMessageType m_cMessageType;
    CResponseError m_cResponseError;
    CUserInformation m_cUserInformation;
    CGeoRequestInformation m_cGeoRequestInformation;
    CGeoRequestIsoCountryInformation m_cGeoRequestIsoCountryInformation;
    CGeoRequestCurrentProviderInfo m_cGeoRequestCurrentProviderInfo;
    CGeoResponseInformation m_cGeoResponseInformation;
    CDeviceAndAppInfo m_cDeviceAndAppInfo;
};
