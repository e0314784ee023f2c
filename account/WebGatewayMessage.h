#pragma once
// CWebGatewayMsg: the one message exchanged with the web gateway, the Zup
// transport's service "ZupWebGateway" that fetches addresses for the client.
// An information-element message (framework/messaging); every IE optional.
//
//   IE               fields                       request   reply
//   "MessageType"    Value (EMessageType)         always    always
//   "URL"            Value                        always    -
//   "HttpResultCode" (unsigned int)               -         not read
//   "TextLine"       Line                         -         type 1: a line
//   "BinaryData"     Value (bytes)                -         type 2: a piece
//   "Size"           Value (unsigned int)         -         type 3: the size
//   "Username"       (string)                     when known
//   "Label"          (string): the product name   always
//   "Version"        (string): its version        always
//   "KeyValuePair"   array of sKey, sValue        -         not read
#include <cstdint>
#include <string>

#include "framework/messaging/IEArray.h"
#include "framework/messaging/Messaging.h"

class CWebGatewayMsg : public Tav::Ng::Messaging::CMessage {
public:
    enum EMessageType : int32_t { WebRequestText = 1, WebRequestData = 2, WebRequestSize = 3 };
    static const char* Name(EMessageType value);

    class CIEMessageType : public Tav::Ng::Messaging::CIE {
    public:
        TAV_NG_IE(CIEMessageType, "MessageType")
        CIEMessageType();
        Tav::Ng::Messaging::CEnumField<EMessageType> m_value;
    };
    class CIEURL : public Tav::Ng::Messaging::CIE {
    public:
        TAV_NG_IE(CIEURL, "URL")
        CIEURL();
        Tav::Ng::Messaging::CStringField m_value;
    };
    class CIEHttpResultCode : public Tav::Ng::Messaging::CIE {
    public:
        TAV_NG_IE(CIEHttpResultCode, "HttpResultCode")
        Tav::Ng::Messaging::CUnsignedIntField m_value;
    };
    class CIETextLine : public Tav::Ng::Messaging::CIE {
    public:
        TAV_NG_IE(CIETextLine, "TextLine")
        CIETextLine();
        Tav::Ng::Messaging::CStringField m_line;
    };
    class CIEBinaryData : public Tav::Ng::Messaging::CIE {
    public:
        TAV_NG_IE(CIEBinaryData, "BinaryData")
        CIEBinaryData();
        Tav::Ng::Messaging::CBinaryField m_value;
    };
    class CIESize : public Tav::Ng::Messaging::CIE {
    public:
        TAV_NG_IE(CIESize, "Size")
        CIESize();
        Tav::Ng::Messaging::CUnsignedIntField m_value;
    };
    class CIEUsername : public Tav::Ng::Messaging::CIE {
    public:
        TAV_NG_IE(CIEUsername, "Username")
        Tav::Ng::Messaging::CStringField m_value;
    };
    class CIELabel : public Tav::Ng::Messaging::CIE {
    public:
        TAV_NG_IE(CIELabel, "Label")
        Tav::Ng::Messaging::CStringField m_value;
    };
    class CIEVersion : public Tav::Ng::Messaging::CIE {
    public:
        TAV_NG_IE(CIEVersion, "Version")
        Tav::Ng::Messaging::CStringField m_value;
    };
    class CKeyValuePair : public Tav::Ng::Messaging::CIEArrayElement {
    public:
        TAV_NG_IE(CKeyValuePair, "KeyValuePair")
        CKeyValuePair();
        Tav::Ng::Messaging::CStringField m_sKey;
        Tav::Ng::Messaging::CStringField m_sValue;
    };

    CWebGatewayMsg();
    // Every IE absent and every value back to its start.
    void Clear() override;

    // A request: the type, the address, the user name when there is one,
    // the product's name and version.
    void BuildRequest(EMessageType type, const std::string& url, const std::string& user, const std::string& label,
                      const std::string& version);

    CIEMessageType m_messageType;
    CIEURL m_url;
    CIEHttpResultCode m_httpResultCode;
    CIETextLine m_textLine;
    CIEBinaryData m_binaryData;
    CIESize m_size;
    CIEUsername m_username;
    CIELabel m_label;
    CIEVersion m_version;
    Tav::Ng::Messaging::CIEArray<CKeyValuePair> m_keyValuePairs;
};
