#pragma once
// CLocationMessage: one "Details" IE describing a device and its location,
// nested in the envelope's "LocationMessage" IE. The client only carries it.
#include <cstdint>

#include "protocol/messages/MessageModel.h"

class CLocationMessage : public NgMessaging::CMessage {
public:
    class CDetails : public NgMessaging::CIE {
    public:
        TAV_NG_IE(CDetails, "Details")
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
        enum EResult : int32_t {
            locationSuccess = 0,
            locationNoProvider = 1,
            locationProviderDisabled = 2,
            locationProviderTemporarlyUnavailable = 3,
            locationProviderOutOfService = 4,
            locationNotImplemented = 5,
        };
        enum EConnectionType : int32_t { TCP = 0, ZUP = 1 };
        CDetails();
        NgMessaging::CEnumField<EPlatform> m_platform;
        NgMessaging::CEnumField<EResult> m_result;
        NgMessaging::CEnumField<EConnectionType> m_connectionProtocol;
        NgMessaging::CDecimalField m_latitude;
        NgMessaging::CDecimalField m_longitude;
        NgMessaging::CStringField m_userName;
        NgMessaging::CStringField m_deviceId;
        NgMessaging::CStringField m_clientVersion;
        NgMessaging::CIntField m_operatorCode;
        NgMessaging::CIntField m_simCountryCode;
        NgMessaging::CStringField m_ssid;
    };

    CLocationMessage() { BuildIETable(); }

    CDetails m_cDetails;
};
