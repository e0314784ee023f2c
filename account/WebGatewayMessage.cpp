#include "account/WebGatewayMessage.h"

namespace Messaging = Tav::Ng::Messaging;

const char* CWebGatewayMsg::Name(EMessageType value) {
    switch (value) {
        case WebRequestText:
            return "WebRequestText";
        case WebRequestData:
            return "WebRequestData";
        case WebRequestSize:
            return "WebRequestSize";
    }
    return "Unknown";
}

CWebGatewayMsg::CIEMessageType::CIEMessageType() {
    m_value.SetName("Value");
    Messaging::CEnumFieldSpecificFeatures<EMessageType>::RegisterNameFunction(&CWebGatewayMsg::Name);
}

CWebGatewayMsg::CIEURL::CIEURL() { m_value.SetName("Value"); }
CWebGatewayMsg::CIETextLine::CIETextLine() { m_line.SetName("Line"); }
CWebGatewayMsg::CIEBinaryData::CIEBinaryData() { m_value.SetName("Value"); }
CWebGatewayMsg::CIESize::CIESize() { m_value.SetName("Value"); }

CWebGatewayMsg::CKeyValuePair::CKeyValuePair() {
    m_sKey.SetName("sKey  ");
    m_sValue.SetName("sValue");
}

CWebGatewayMsg::CWebGatewayMsg() { BuildIETable(); }

void CWebGatewayMsg::Clear() {
    Messaging::CMessage::Clear();
    // Nothing of an earlier message travels in a later one.
    m_messageType.m_value = static_cast<EMessageType>(0);
    m_url.m_value = "";
    m_httpResultCode.m_value = 0;
    m_textLine.m_line = "";
    m_binaryData.m_value.SetData(nullptr, 0);
    m_size.m_value = 0;
    m_username.m_value = "";
    m_label.m_value = "";
    m_version.m_value = "";
}

void CWebGatewayMsg::BuildRequest(EMessageType type, const std::string& url, const std::string& user,
                                  const std::string& label, const std::string& version) {
    Clear();
    m_messageType.m_value = type;
    m_messageType.SetPresent(true);
    m_url.m_value = url;
    m_url.SetPresent(true);
    if (!user.empty()) {
        m_username.m_value = user;
        m_username.SetPresent(true);
    }
    m_label.m_value = label;
    m_label.SetPresent(true);
    m_version.m_value = version;
    m_version.SetPresent(true);
}
