/*
 * Maps message types to their names and gives that mapping to the enum field's features when a
 * type element is constructed.
 */
#include "framework/services/rdc/RdcMessage.h"

namespace Tav::Ng::Rdc {

const char* CRdcNgMessage::MessageTypeName(EMessageType type) {
    switch (type) {
        case mtSetup:
            return "mtSetup";
        case mtQuery:
            return "mtQuery";
        case mtResponse:
            return "mtResponse";
        case mtClose:
            return "mtClose";
    }
    // Reached for numbers outside the enum, such as 7.
    return "Unknown";
}

CRdcNgMessage::CMessageType::CMessageType() {
    eMessageType.SetName("eMessageType");
    Tav::Ng::Messaging::CEnumFieldSpecificFeatures<EMessageType>::RegisterNameFunction(&MessageTypeName);
}

}  // namespace Tav::Ng::Rdc
