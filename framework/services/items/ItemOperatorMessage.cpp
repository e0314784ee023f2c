/*
 * Gives operation codes their texts and decides whether a received distribution number may be
 * used. Constructing the Operation IE names its field and registers the name function for the
 * whole enum type, so the registration repeats, with the same function, for each message built.
 */
#include "framework/services/items/ItemOperatorMessage.h"

namespace Tav::Ng::ItemOperations {

const char* CItemOperatorMessage::OperationName(EOperation operation) {
    switch (operation) {
        case oLogon:
            return "oLogon";
        case oLogonResponse:
            return "oLogonResponse";
        case oAccumulate:
            return "oAccumulate";
        case oGet:
            return "oGet";
        case oAccumulateAndGet:
            return "oAccumulateAndGet";
        case oGetResponse:
            return "oGetResponse";
        case oSubscribe:
            return "oSubscribe";
        case oUnSubscribe:
            return "oUnSubscribe";
        case oSubscribeResponse:
            return "oSubscribeResponse";
    }
    return "Unknown";
}

CItemOperatorMessage::COperation::COperation() {
    eOperation.SetName("eOperation");
    Tav::Ng::Messaging::CEnumFieldSpecificFeatures<EOperation>::RegisterNameFunction(&OperationName);
}

bool CItemOperatorMessage::GetAcceptedDistributionNr(uint32_t& distributionNr) const {
    if (!m_distributionNr.IsPresent()) return false;
    const uint32_t number = m_distributionNr.uiDistributionNr;
    // The limit itself passes: 65535 is handed out, 65536 is not. On false the caller's variable
    // keeps its old value.
    if (number > kMaxDistributionNr) return false;
    distributionNr = number;
    return true;
}

}  // namespace Tav::Ng::ItemOperations
