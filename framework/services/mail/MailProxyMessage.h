#pragma once
// CMailProxyMessage: what the mail service and a mail proxy exchange in the
// end-point payload of a portal session. It is an information-element
// message (framework/messaging): every IE is optional.
//
//   IE                  fields
//   "MessageType"       Type (EMessageType, 4 bytes)
//   "Result"            bSuccess (bool), sDescription (string)
//   "ZelProductNumber"  the sender's product number (32-bit signed)
//   "MailHeader"        From, To, Cc, Bcc, Subject (strings)
//   "MailBody"          Html (bool: the body is HTML), Body (string)
//
// The request carries MessageType, ZelProductNumber, MailHeader and
// MailBody; the proxy's final answer carries Result.
#include <cstdint>

#include "framework/messaging/Messaging.h"

namespace Tav::Ng::Mail {

class CMailProxyMessage : public Tav::Ng::Messaging::CMessage {
public:
    enum EMessageType : int32_t {
        SendMail = 1,
    };

    // "SendMail", "Unknown" for any other value.
    static const char* MessageTypeName(EMessageType type);

    class IEMessageType : public Tav::Ng::Messaging::CIE {
    public:
        TAV_NG_IE(IEMessageType, "MessageType")
        IEMessageType();
        Tav::Ng::Messaging::CEnumField<EMessageType> Type;
    };
    class IEResult : public Tav::Ng::Messaging::CIE {
    public:
        TAV_NG_IE(IEResult, "Result")
        IEResult() {
            bSuccess.SetName("bSuccess    ");
            sDescription.SetName("sDescription");
        }
        Tav::Ng::Messaging::CBoolField bSuccess;
        Tav::Ng::Messaging::CStringField sDescription;
    };
    class IEZelProductNumber : public Tav::Ng::Messaging::CIE {
    public:
        TAV_NG_IE(IEZelProductNumber, "ZelProductNumber")
        Tav::Ng::Messaging::CIntField Value;
    };
    class IEMailHeader : public Tav::Ng::Messaging::CIE {
    public:
        TAV_NG_IE(IEMailHeader, "MailHeader")
        IEMailHeader() {
            From.SetName("From   ");
            To.SetName("To     ");
            Cc.SetName("Cc     ");
            Bcc.SetName("Bcc    ");
            Subject.SetName("Subject");
        }
        Tav::Ng::Messaging::CStringField From;
        Tav::Ng::Messaging::CStringField To;
        Tav::Ng::Messaging::CStringField Cc;
        Tav::Ng::Messaging::CStringField Bcc;
        Tav::Ng::Messaging::CStringField Subject;
    };
    class IEMailBody : public Tav::Ng::Messaging::CIE {
    public:
        TAV_NG_IE(IEMailBody, "MailBody")
        IEMailBody() {
            Html.SetName("Html");
            Body.SetName("Body");
        }
        Tav::Ng::Messaging::CBoolField Html;
        Tav::Ng::Messaging::CStringField Body;
    };

    CMailProxyMessage() { BuildIETable(); }

    IEMessageType m_messageType;
    IEResult m_result;
    IEZelProductNumber m_zelProductNumber;
    IEMailHeader m_mailHeader;
    IEMailBody m_mailBody;
};

}  // namespace Tav::Ng::Mail
