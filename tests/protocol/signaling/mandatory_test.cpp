// The elements each message type requires, by process, direction and result.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "SignalingTestUtil.h"

namespace {

using namespace sigtest;

// Presence index by element name; lists as <name>List.
int FlagIndex(const std::string& name) {
    static const std::map<std::string, int> indices = [] {
        std::map<std::string, int> m;
#define SIGTEST_NAME_INDEX(kind, index, tag, Name, Type) \
    m.emplace(std::string(#Name) + (std::string(#kind) == "L" ? "List" : ""), index);
        TALMO_SIGNALING_ELEMENTS(SIGTEST_NAME_INDEX)
#undef SIGTEST_NAME_INDEX
        return m;
    }();
    return indices.at(name);
}

struct MandatoryCase {
    int type;
    int process;
    bool encoding;
    std::vector<const char*> present;
    bool accepted;
    std::optional<int> result = std::nullopt;  // ResultV1 present with this code
    bool peer = false;
};

std::string Describe(const MandatoryCase& c) {
    std::ostringstream s;
    s << "type " << c.type << " process " << c.process << (c.encoding ? " encoding" : " decoding");
    if (c.result) s << " result " << *c.result;
    if (c.peer) s << " peer";
    s << " with";
    for (const char* e : c.present) s << ' ' << e;
    return s.str();
}

void PrintTo(const MandatoryCase& c, std::ostream* os) { *os << Describe(c); }

class MandatoryElementsTest : public testing::TestWithParam<MandatoryCase> {};

TEST_P(MandatoryElementsTest, AcceptsExactlyWhatTheTypeRequires) {
    const MandatoryCase& c = GetParam();
    Msg m;
    m.HeaderV2Present = true;
    m.HeaderV2.MessageType = c.type;
    m.HeaderV2.PeerFlag = c.peer;
    if (c.result) {
        m.ResultV1Present = true;
        m.ResultV1.ResultCode = *c.result;
    }
    for (const char* name : c.present) m.Flag(FlagIndex(name)) = true;
    const int flagsBefore = m.CountFlags();

    EXPECT_EQ(m.CheckMandatoryIEs(c.encoding, static_cast<Msg::EProcess>(c.process)), c.accepted) << Describe(c);
    EXPECT_EQ(m.ErrorCode, c.accepted ? 0u : uint32_t{Msg::ErrMandatoryMissing}) << Describe(c);
    EXPECT_EQ(m.CountFlags(), flagsBefore);
}

using V = std::vector<const char*>;
const V kLogon{"PasswordV1", "UserstatusV2", "ProcessVersionV1", "LogonMediaInfoV1"};
const V kCallSetup{"DestinationV1", "SourceV3", "MediaInfoV2"};

const MandatoryCase kCases[] = {
    // Processes 0, 15 and 16 need the header alone.
    {301, 0, true, {}, true},
    {301, 15, false, {}, true},
    {301, 16, false, {}, true},
    {1, 0, true, {}, true},
    // Types without a row need the header alone.
    {2, 1, true, {}, true},
    {310, 2, false, {}, true},
    {10000, 2, false, {}, true},
    {0, 1, true, {}, true},
    {806, 2, false, {}, true},
    // 1: logon.
    {1, 1, true, kLogon, true},
    {1, 1, true, {"PasswordV1", "UserstatusV2", "ProcessVersionV1"}, false},
    {1, 2, false, {"PasswordV1", "UserstatusV1", "ProcessVersionV1"}, true},
    {1, 1, true, {"UserstatusV2", "ProcessVersionV1", "LogonMediaInfoV1"}, false},
    {1, 1, true, {"PasswordV1", "ProcessVersionV1", "LogonMediaInfoV1"}, false},
    {1, 1, true, {"PasswordV1", "UserstatusV1", "LogonMediaInfoV1"}, false},
    // 3: registration.
    {3, 10, true, {"PasswordV1", "ProductInfoV1"}, true},
    {3, 1, true, {"PasswordV1", "ProductInfoV1"}, false},
    {3, 1, true, {"PasswordV1", "ProductInfoV1", "ProcessVersionV1"}, false},
    {3, 1, true, {"PasswordV1", "ProductInfoV1", "ProcessVersionV1", "LogonMediaInfoV1"}, true},
    {3, 2, false, {"PasswordV1", "ProductInfoV1", "ProcessVersionV1"}, true},
    {3, 10, true, {"PasswordV1"}, false},
    // Single requirements and alternatives.
    {5, 1, true, {"UserInfoV2"}, true},
    {409, 1, true, {"UsernameV1"}, true},
    {5, 1, true, {}, false},
    {6, 2, false, {"UserInfoV2"}, true},
    {6, 2, false, {"UserInfoV2List"}, false},
    {111, 2, false, {}, false},
    {7, 1, true, {"UsernameV1"}, true},
    {412, 1, true, {"UsernameV1List"}, false},
    {8, 1, true, {"SearchInfoV3"}, true},
    {8, 1, true, {"SearchInfoV1"}, true},
    {8, 1, true, {}, false},
    {9, 1, true, {"UserInfoV2"}, false},
    {9, 1, true, {"UserInfoV2", "ForwardInfoV1"}, true},
    {9, 2, false, {"UserInfoV2"}, true},
    {10, 1, true, {"UsernameV1"}, false},
    {10, 1, true, {"UsernameV1", "UserInfoV2"}, true},
    {11, 1, true, {"PasswordV1"}, true},
    {16, 2, false, {"UserstatusV1"}, true},
    {402, 1, true, {}, false},
    {21, 1, true, {"EmailAddressV2"}, true},
    {21, 1, true, {}, false},
    {22, 1, true, {"MailRequestV1"}, true},
    {23, 2, false, {"UserInfoV2List"}, true},
    {23, 2, false, {"UsernameV1List"}, true},
    {23, 2, false, {}, false},
    {24, 1, true, {"ContactGroupV1"}, true},
    {26, 1, true, {"ContactGroupV1List"}, false},
    {29, 1, true, {"UsernameV1", "DisplayNameV1"}, true},
    {29, 1, true, {"UsernameV1"}, false},
    {30, 1, true, {"PhoneNrInfoV1"}, true},
    {37, 1, true, {}, false},
    {31, 1, true, {"UsernameV1", "ContactGroupNrV1", "ContactTypeV1"}, true},
    {31, 1, true, {"UsernameV1", "ContactGroupNrV1"}, false},
    {33, 1, true, {"GuidV1"}, true},
    {33, 1, true, {}, false},
    // 101 and 103: the answer's details only with result 1.
    {101, 2, false, {}, true, 2},
    {101, 2, false, {}, false},
    {101, 2, false, {}, false, 1},
    {101, 2, false, {"ZelInfoV1", "UserInfoV2", "HeartbeatIntervalV1"}, true, 1},
    {103, 2, false, {"ZelInfoV1", "UserInfoV2"}, false, 1},
    {105, 2, false, {"UsernameV1"}, true, 4},
    {105, 2, false, {"UsernameV1"}, false},
    {410, 2, false, {}, false, 1},
    {106, 2, false, {"UserInfoV2"}, true, 0},
    {112, 2, false, {}, false, 0},
    {107, 2, false, {"UserInfoV2List"}, true},
    {107, 2, false, {}, false},
    {108, 2, false, {}, true, 3},
    {201, 2, false, {}, false},
    {508, 2, false, {}, true, 1},
    {109, 2, false, {}, true, 5},
    {109, 2, false, {}, false, 1},
    {406, 2, false, {"UserInfoV2"}, true, 1},
    {110, 2, false, {"UsernameV1", "UserstatusV2"}, true},
    {110, 2, false, {"UsernameV1"}, false},
    {114, 2, false, {}, true, 2},
    {117, 2, false, {}, false, 1},
    {114, 2, false, {"PasswordV1"}, true, 1},
    {115, 2, false, {"BalanceV3"}, true},
    {115, 2, false, {}, true, 1},
    {115, 2, false, {}, false},
    {116, 2, false, {"UserstatusV1"}, true, 1},
    {116, 2, false, {"UserstatusV1"}, false},
    {120, 2, false, {}, false, 1},
    {120, 2, false, {"EmailAddressV1"}, true, 1},
    {121, 2, false, {}, true, 9},
    {121, 2, false, {"MailRequestV1"}, true, 1},
    {123, 2, false, {"ContactGroupV1"}, true, 1},
    {125, 2, false, {"ContactGroupV1"}, false},
    {126, 2, false, {"ContactGroupV1List"}, true},
    {128, 2, false, {"UsernameV1", "DisplayNameV1"}, true, 1},
    {128, 2, false, {"UsernameV1"}, false, 1},
    {129, 2, false, {"PhoneNrInfoV1"}, true, 1},
    {136, 2, false, {}, false, 1},
    {130, 2, false, {"UsernameV1", "ContactGroupNrV1", "ContactTypeV1"}, true, 1},
    {132, 2, false, {"GuidV1"}, true, 1},
    {132, 2, false, {"GuidV1"}, false},
    {203, 1, true, {"CryptoKeyV1"}, true},
    {203, 1, true, {"TickCountV1"}, false},
    // 301: call setup.
    {301, 1, true, {"DestinationV1", "SourceV3", "MediaInfoV2", "CallIdV1", "DateTimeV1"}, true},
    {301, 1, true, {"DestinationV1", "SourceV2", "MediaInfoV2", "CallIdV1", "DateTimeV1"}, true},
    {301, 1, true, {"DestinationV1", "SourceV1", "MediaInfoV2", "CallIdV1", "DateTimeV1"}, false},
    {301, 1, true, {"DestinationV1", "SourceV3", "MediaInfoV2", "CallIdV1"}, false},
    {301, 1, true, {"DestinationV1", "SourceV3", "MediaInfoV2", "DateTimeV1"}, false},
    {301,
     1,
     true,
     {"DestinationV1", "SourceV3", "MediaInfoV2", "CallIdV1", "UsernameV1", "CryptoKeyV1"},
     true,
     std::nullopt,
     true},
    {301, 1, true, {"DestinationV1", "SourceV3", "MediaInfoV2", "CallIdV1", "DateTimeV1"}, false, std::nullopt, true},
    {301, 3, true, kCallSetup, true},
    {301, 3, true, {"SourceV3", "MediaInfoV2"}, false},
    {301, 3, true, {"DestinationV1", "SourceV3"}, false},
    {301,
     12,
     true,
     {"DestinationV1", "SourceV3", "MediaInfoV2", "UsernameV1", "CryptoKeyV1"},
     true,
     std::nullopt,
     true},
    {301, 12, true, kCallSetup, false, std::nullopt, true},
    {301, 2, false, kCallSetup, false},
    {301, 2, false, {"DestinationV1", "SourceV3", "MediaInfoV2", "CallIdV1"}, true},
    {301,
     6,
     false,
     {"DestinationV1", "SourceV3", "MediaInfoV2", "CallIdV1", "DateTimeV1", "ProductInfoV1", "ZelInfoV1",
      "PublicAddressV1"},
     true},
    {301,
     6,
     false,
     {"DestinationV1", "SourceV3", "MediaInfoV2", "CallIdV1", "DateTimeV1", "ProductInfoV1", "ZelInfoV1"},
     false},
    // 302: call setup answer.
    {302, 1, true, {"CallIdV1"}, true, 31},
    {302, 2, false, {"CallIdV1"}, false, 31},
    {302, 2, false, {"CallIdV1", "StartForwardInfoV1"}, true, 31},
    {302, 7, false, {"CallIdV1", "StartForwardInfoV1"}, true, 31},
    {302, 4, false, {"CallIdV1", "ForwardInfoV1"}, false, 31},
    {302, 4, false, {"CallIdV1", "ForwardInfoV1", "UserstatusV1"}, true, 31},
    {302, 6, false, {"CallIdV1", "UserstatusV2"}, false, 31},
    {302, 1, true, {"CallIdV1"}, false, 1},
    {302, 4, true, {"CallIdV1", "MediaInfoV2"}, true, 1},
    {302, 1, true, {"CallIdV1"}, true, 5},
    {302, 1, true, {"CallIdV1"}, false},
    {302, 1, true, {}, false, 5},
    // 303 to 309.
    {303, 1, true, {"CallIdV1"}, true},
    {304, 2, false, {}, false},
    {309, 1, true, {"CallIdV1", "MediaInfoV2"}, true},
    {305, 7, false, {"EndCauseV1"}, true},
    {305, 1, true, {"EndCauseV1"}, false},
    {305, 1, true, {"EndCauseV1", "CallIdV1"}, true},
    {305, 7, false, {"CallIdV1"}, false},
    // The 400s, 500s, 600s and 900s.
    {401, 2, false, {"PasswordV1", "UserstatusV1", "ProductInfoV1", "ProcessVersionV1"}, true},
    {401, 2, false, {"PasswordV1", "UserstatusV1", "ProductInfoV1"}, false},
    {404, 2, false, {"SessionInfoV1"}, true},
    {408, 2, false, {}, false},
    {507, 2, false, {"VoipInPhoneNrV1"}, true},
    {502, 2, false, {}, true, 3},
    {502, 2, false, {"PasswordV1", "ProductInfoV1", "ZelInfoV1"}, false, 1},
    {502, 2, false, {"PasswordV1", "ProductInfoV1", "ZelInfoV1", "UserInfoV2"}, true, 1},
    {505, 2, false, {"ZelInfoV1"}, true},
    {602, 2, false, {"QueuedMessageV1"}, true},
    {602, 2, false, {}, false},
    {603, 1, true, {"QueuedMessageV2"}, true, 1},
    {603, 1, true, {"QueuedMessageV2"}, false},
    {903, 2, false, {"SubscriptionMutationV1"}, true},
    {903, 2, false, {}, false},
    {904, 2, false, {"ZelInfoV1", "CallDurationV1", "SubscriptionIdentifier"}, true},
    {904, 2, false, {"ZelInfoV1", "CallDurationV1"}, false},
};

INSTANTIATE_TEST_SUITE_P(Table, MandatoryElementsTest, testing::ValuesIn(kCases));

TEST(MandatoryElements, MissingHeaderIsRefusedForEveryProcess) {
    for (const int process : {0, 1, 2, 15, 16}) {
        Msg m;
        m.HeaderV2.MessageType = 2;
        EXPECT_FALSE(m.CheckMandatoryIEs(false, static_cast<Msg::EProcess>(process))) << process;
        EXPECT_EQ(m.ErrorCode, Msg::ErrMandatoryMissing);
    }
}

TEST(MandatoryElements, DecodeAppliesTheProcess) {
    const Bytes input = MessageBytes(301, {});
    Msg m;
    EXPECT_TRUE(m.Decode(Msg::procConnectionServer, input.data(), input.size(), true));
    EXPECT_FALSE(m.Decode(Msg::procCallRouter, input.data(), input.size(), true));
    EXPECT_EQ(m.ErrorCode, Msg::ErrMandatoryMissing);
}

}  // namespace
