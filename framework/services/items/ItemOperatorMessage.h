#pragma once
// CItemOperatorMessage: the one message between an application's item
// operations and the item operators, servers that keep named items with a
// 32-bit unsigned value each. It is an information-element message
// (framework/messaging): every IE is optional, a message carries those
// marked present, one message travels per length-framed packet.
//
//   IE                fields
//   "Operation"       eOperation (EOperation, 4 bytes)
//   "ProcessName"     sProcessName (string)
//   "DistributionNr"  uiDistributionNr (32-bit unsigned)
//   "QueryId"         uiQueryId (32-bit unsigned)
//   "ItemId"          sItemId (string)
//   "ItemData"        uiItemData (32-bit unsigned)
//   "Subscribe"       eSubscribeType (ESubscribeType, 4 bytes), uiPeriod (32-bit unsigned)
//
// What is accepted is the message encoding's rule: unknown IEs are kept and
// skipped, an IE whose record or field would run past its length is
// refused, a string must carry its terminating zero byte. On top of that a
// logon response's distribution number is taken only up to
// kMaxDistributionNr (GetAcceptedDistributionNr): the receiver sizes its
// table of distributions by it.
#include <cstdint>

#include "framework/messaging/Messaging.h"

namespace Tav::Ng::ItemOperations {

class CItemOperatorMessage : public Tav::Ng::Messaging::CMessage {
public:
    enum EOperation : int32_t {
        oLogon = 1,          // to the operator, once per new connection: ProcessName
        oLogonResponse = 2,  // from the operator: DistributionNr
        oAccumulate = 3,     // requests, answered with oGetResponse
        oGet = 4,
        oAccumulateAndGet = 5,
        oGetResponse = 6,        // QueryId, ItemData when the item has a value
        oSubscribe = 7,          // ItemId, Subscribe, QueryId
        oUnSubscribe = 8,        // ItemId
        oSubscribeResponse = 9,  // QueryId, ItemId, ItemData; many per subscription
    };
    enum ESubscribeType : int32_t {
        stNoPeriod = 1,  // uiPeriod is 0
        stPeriodic = 2,  // uiPeriod holds the period (in the operator's unit)
    };

    // The largest distribution number a logon response may name.
    static constexpr uint32_t kMaxDistributionNr = 65535;

    class COperation : public Tav::Ng::Messaging::CIE {
    public:
        TAV_NG_IE(COperation, "Operation")
        COperation();
        Tav::Ng::Messaging::CEnumField<EOperation> eOperation;
    };
    class CProcessName : public Tav::Ng::Messaging::CIE {
    public:
        TAV_NG_IE(CProcessName, "ProcessName")
        CProcessName() { sProcessName.SetName("sProcessName"); }
        Tav::Ng::Messaging::CStringField sProcessName;
    };
    class CDistributionNr : public Tav::Ng::Messaging::CIE {
    public:
        TAV_NG_IE(CDistributionNr, "DistributionNr")
        CDistributionNr() { uiDistributionNr.SetName("uiDistributionNr"); }
        Tav::Ng::Messaging::CUnsignedIntField uiDistributionNr;
    };
    class CQueryId : public Tav::Ng::Messaging::CIE {
    public:
        TAV_NG_IE(CQueryId, "QueryId")
        CQueryId() { uiQueryId.SetName("uiQueryId"); }
        Tav::Ng::Messaging::CUnsignedIntField uiQueryId;
    };
    class CItemId : public Tav::Ng::Messaging::CIE {
    public:
        TAV_NG_IE(CItemId, "ItemId")
        CItemId() { sItemId.SetName("sItemId"); }
        Tav::Ng::Messaging::CStringField sItemId;
    };
    class CItemData : public Tav::Ng::Messaging::CIE {
    public:
        TAV_NG_IE(CItemData, "ItemData")
        CItemData() { uiItemData.SetName("uiItemData"); }
        Tav::Ng::Messaging::CUnsignedIntField uiItemData;
    };
    class CSubscribe : public Tav::Ng::Messaging::CIE {
    public:
        TAV_NG_IE(CSubscribe, "Subscribe")
        CSubscribe() {
            eSubscribeType.SetName("eSubscribeType");
            uiPeriod.SetName("uiPeriod");
        }
        Tav::Ng::Messaging::CEnumField<ESubscribeType> eSubscribeType;
        Tav::Ng::Messaging::CUnsignedIntField uiPeriod;
    };

    CItemOperatorMessage() { BuildIETable(); }

    // The operation's name ("oLogon" ...), "Unknown" for any other value.
    static const char* OperationName(EOperation operation);

    // The distribution number of a logon response: false when the IE is
    // absent or names a number above kMaxDistributionNr.
    bool GetAcceptedDistributionNr(uint32_t& distributionNr) const;

    COperation m_operation;
    CProcessName m_processName;
    CDistributionNr m_distributionNr;
    CQueryId m_queryId;
    CItemId m_itemId;
    CItemData m_itemData;
    CSubscribe m_subscribe;
};

}  // namespace Tav::Ng::ItemOperations
