// The item operator message: its bytes on the wire, what a receiver
// accepts, skips and refuses, the dump, and the bound on the distribution
// number of a logon response.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/core/sync/Synchronization.h"
#include "framework/services/items/ItemOperatorMessage.h"
#include "tests/framework/messaging/messaging_test_support.h"
#include "tests/framework/services/wire_support.h"

namespace {

using messaging_test::Hex;
using services_test::Encode;
using services_test::Record;
using services_test::StringField;
using Tav::Ng::ItemOperations::CItemOperatorMessage;
using Tav::Ng::Synchronization::CFrameworkLock;
using Bytes = std::vector<uint8_t>;

// The first 8 bytes of the MD5 digest of each IE name (md5sum).
constexpr const char* kOperation = "2a78ed76450c3cb4";
constexpr const char* kProcessName = "4256695f566ce80c";
constexpr const char* kDistributionNr = "2f6fae45c06bb7a5";
constexpr const char* kQueryId = "2f8785ec112f013c";
constexpr const char* kItemId = "08ce3fca7657a003";
constexpr const char* kItemData = "a908c80840f0539d";
constexpr const char* kSubscribe = "b26917587d98330d";

class ItemOperatorMessage : public ::testing::Test {
protected:
    // The message encoding's shared state is used under the framework lock.
    CFrameworkLock m_lock;
    CItemOperatorMessage m_message;
};

TEST_F(ItemOperatorMessage, RequestsAndAnswersOnTheWire) {
    struct Row {
        const char* name;
        void (*build)(CItemOperatorMessage&);
        std::string wire;
    };
    const Row rows[] = {
        {"logon",
         [](CItemOperatorMessage& m) {
             m.m_operation.eOperation = CItemOperatorMessage::oLogon;
             m.m_operation.SetPresent(true);
             m.m_processName.sProcessName = "talmo";
             m.m_processName.SetPresent(true);
         },
         Record(kOperation, "01 00000001") + Record(kProcessName, "01 " + StringField("talmo"))},
        {"logon response",
         [](CItemOperatorMessage& m) {
             m.m_operation.eOperation = CItemOperatorMessage::oLogonResponse;
             m.m_operation.SetPresent(true);
             m.m_distributionNr.uiDistributionNr = 5;
             m.m_distributionNr.SetPresent(true);
         },
         Record(kOperation, "01 00000002") + Record(kDistributionNr, "01 00000005")},
        {"subscribe, periodic",
         [](CItemOperatorMessage& m) {
             m.m_operation.eOperation = CItemOperatorMessage::oSubscribe;
             m.m_operation.SetPresent(true);
             m.m_itemId.sItemId = "calls%";
             m.m_itemId.SetPresent(true);
             m.m_subscribe.eSubscribeType = CItemOperatorMessage::stPeriodic;
             m.m_subscribe.uiPeriod = 30;
             m.m_subscribe.SetPresent(true);
             m.m_queryId.uiQueryId = 0x01020304;
             m.m_queryId.SetPresent(true);
         },
         // Declaration order, not the order they were set in.
         Record(kOperation, "01 00000007") + Record(kQueryId, "01 01020304") +
             Record(kItemId, "01 " + StringField("calls%")) + Record(kSubscribe, "01 00000002 0000001E")},
        {"subscribe response",
         [](CItemOperatorMessage& m) {
             m.m_operation.eOperation = CItemOperatorMessage::oSubscribeResponse;
             m.m_operation.SetPresent(true);
             m.m_queryId.uiQueryId = 9;
             m.m_queryId.SetPresent(true);
             m.m_itemId.sItemId = "x";
             m.m_itemId.SetPresent(true);
             m.m_itemData.uiItemData = 0xFFFFFFFF;
             m.m_itemData.SetPresent(true);
         },
         Record(kOperation, "01 00000009") + Record(kQueryId, "01 00000009") + Record(kItemId, "01 00000002 7800") +
             Record(kItemData, "01 FFFFFFFF")},
        {"get response without a value",
         [](CItemOperatorMessage& m) {
             m.m_operation.eOperation = CItemOperatorMessage::oGetResponse;
             m.m_operation.SetPresent(true);
             m.m_queryId.uiQueryId = 77;
             m.m_queryId.SetPresent(true);
         },
         Record(kOperation, "01 00000006") + Record(kQueryId, "01 0000004D")},
    };
    for (const Row& row : rows) {
        m_message.Clear();
        row.build(m_message);
        const Bytes bytes = Encode(m_message);
        EXPECT_EQ(bytes, Hex(row.wire)) << row.name;
        // And back: the same IEs present, the same values.
        CItemOperatorMessage back;
        ASSERT_TRUE(back.Decode(bytes.data(), static_cast<uint32_t>(bytes.size()))) << row.name;
        EXPECT_EQ(back.m_operation.eOperation.GetRaw(), m_message.m_operation.eOperation.GetRaw());
        EXPECT_EQ(back.m_itemData.IsPresent(), m_message.m_itemData.IsPresent()) << row.name;
        EXPECT_EQ(back.m_itemId.sItemId.Get(), m_message.m_itemId.IsPresent() ? m_message.m_itemId.sItemId.Get() : "");
    }
}

TEST_F(ItemOperatorMessage, AReceiverSkipsUnknownIEsAndRefusesBrokenOnes) {
    struct Row {
        const char* name;
        std::string wire;
        bool accepted;
    };
    const Row rows[] = {
        {"an IE of another message is skipped",
         Record(kOperation, "01 00000006") + Record("0123456789abcdef", "01 02 03") + Record(kQueryId, "01 00000001"),
         true},
        {"an IE of a newer sender with more fields keeps what it knows", Record(kQueryId, "01 00000001 AABB"), true},
        {"an IE that ends before its field", Record(kQueryId, "01 0000"), false},
        {"an IE record longer than the message", Record(kQueryId, "01 00000001").substr(0, 30), false},
        {"a string without its zero byte", Record(kItemId, "01 00000002 7878"), false},
        {"a string length past its IE", Record(kItemId, "01 00000009 7800"), false},
        {"a record header cut short", std::string(kOperation) + "0000", false},
        {"nothing at all", "", true},
    };
    for (const Row& row : rows) {
        const Bytes bytes = Hex(row.wire);
        CItemOperatorMessage m;
        EXPECT_EQ(m.Decode(bytes.data(), static_cast<uint32_t>(bytes.size())), row.accepted) << row.name;
    }
    // The skipped IE did not disturb the ones around it.
    const Bytes mixed = Hex(Record(kOperation, "01 00000006") + Record("0123456789abcdef", "01 02 03") +
                            Record(kQueryId, "01 00000001"));
    ASSERT_TRUE(m_message.Decode(mixed.data(), static_cast<uint32_t>(mixed.size())));
    EXPECT_EQ(m_message.m_operation.eOperation.Get(), CItemOperatorMessage::oGetResponse);
    EXPECT_TRUE(m_message.m_queryId.IsPresent());
    EXPECT_EQ(m_message.m_queryId.uiQueryId.Get(), 1u);
    EXPECT_FALSE(m_message.m_itemData.IsPresent());  // a get response without a value is whole
}

TEST_F(ItemOperatorMessage, OperationsOutsideTheListTravelAndDumpAsUnknown) {
    for (int32_t value : {0, 10, -1}) {
        m_message.Clear();
        m_message.m_operation.eOperation = static_cast<CItemOperatorMessage::EOperation>(value);
        m_message.m_operation.SetPresent(true);
        const Bytes bytes = Encode(m_message);
        CItemOperatorMessage back;
        ASSERT_TRUE(back.Decode(bytes.data(), static_cast<uint32_t>(bytes.size())));
        EXPECT_EQ(back.m_operation.eOperation.GetRaw(), value);
        EXPECT_NE(back.Dump().find("Unknown (" + std::to_string(value) + ")"), std::string::npos) << back.Dump();
        EXPECT_FALSE(back.m_processName.IsPresent());
    }
    m_message.Clear();
    m_message.m_operation.eOperation = CItemOperatorMessage::oAccumulateAndGet;
    m_message.m_operation.SetPresent(true);
    m_message.m_subscribe.eSubscribeType = CItemOperatorMessage::stNoPeriod;
    m_message.m_subscribe.SetPresent(true);
    const std::string dump = m_message.Dump();
    EXPECT_NE(dump.find("oAccumulateAndGet (5)"), std::string::npos) << dump;
    // The subscription type has no names: its bare number.
    EXPECT_NE(dump.find("eSubscribeType"), std::string::npos) << dump;
    EXPECT_EQ(dump.find("stNoPeriod"), std::string::npos) << dump;
}

TEST_F(ItemOperatorMessage, ALogonResponsesDistributionNumberIsBounded) {
    uint32_t number = 99;
    EXPECT_FALSE(m_message.GetAcceptedDistributionNr(number));  // absent
    EXPECT_EQ(number, 99u);
    m_message.m_distributionNr.SetPresent(true);
    for (uint32_t n : {0u, 5u, CItemOperatorMessage::kMaxDistributionNr}) {
        m_message.m_distributionNr.uiDistributionNr = n;
        EXPECT_TRUE(m_message.GetAcceptedDistributionNr(number));
        EXPECT_EQ(number, n);
    }
    for (uint32_t n : {CItemOperatorMessage::kMaxDistributionNr + 1, 0xFFFFFFFFu}) {
        m_message.m_distributionNr.uiDistributionNr = n;
        EXPECT_FALSE(m_message.GetAcceptedDistributionNr(number)) << n;
    }
}

}  // namespace
