#include "framework/services/mail/MailProxyMessage.h"

namespace Tav::Ng::Mail {

const char* CMailProxyMessage::MessageTypeName(EMessageType type) {
    switch (type) {
        case SendMail:
            return "SendMail";
    }
    return "Unknown";
}

CMailProxyMessage::IEMessageType::IEMessageType() {
    Type.SetName("Type");
    Tav::Ng::Messaging::CEnumFieldSpecificFeatures<EMessageType>::RegisterNameFunction(&MessageTypeName);
}

}  // namespace Tav::Ng::Mail
