// The IE names of every client-server message, in wire order, and their
// 8-byte identities checked against the md5sum tool.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "MessageBytes.h"
#include "protocol/messages/QuennixAndConnectionServerMessage.h"
#include "protocol/messages/UserServerMessageNG.h"
#include "protocol/messages/VerificationServerV2Message.h"

namespace {

using namespace msgtest;
using NgMessaging::CMessage;

struct SMessageTable {
    const char* message;
    std::function<std::unique_ptr<CMessage>()> create;
    std::vector<std::string> names;
};

template <class M>
std::unique_ptr<CMessage> Make() {
    return std::make_unique<M>();
}

const std::vector<SMessageTable>& Tables() {
    static const std::vector<SMessageTable> tables = {
        {"CQuennixAndConnectionServerMessage",
         Make<CQuennixAndConnectionServerMessage>,
         {"VoipSignalingMessage", "UserNotificationClientMessage", "UserAccountMessage", "CallControlMessage",
          "P2PSessionMessage", "PortalMessage", "ChatMessage", "ChargeMessage", "AckRequest", "AckResponse",
          "PELBVersion", "CPhone2PhoneMessage", "LocationMessage", "SmsMessage", "LocalAccessMessage",
          "ResourceSessionID", "ConnectionServerMessage", "OverruleClientPublicIpAddress"}},
        {"CUserNotificationClientMessage",
         Make<CUserNotificationClientMessage>,
         {"MessageType", "UserName", "SessionID", "NotificationID", "ResourceSessionID", "Result"}},
        {"CUserServerMessageNG",
         Make<CUserServerMessageNG>,
         {"MessageType",
          "Result",
          "ZelProductNumber",
          "ZelCustomerNumber",
          "Brand",
          "Product",
          "UserName",
          "Password",
          "EmailAddress",
          "PhoneNumber",
          "VoipInPhoneNumber",
          "PhoneNumberType",
          "IpAddress",
          "IpAddressV2",
          "VerificationCode",
          "Country",
          "VerificationType",
          "Error",
          "VoipSignalingMessage",
          "IsoCountryCode",
          "VerifyType",
          "ProcessVersion",
          "ConnectionMethod",
          "Platform",
          "UserStatus",
          "SessionInfo",
          "AccountStatus",
          "AccountDisableReason",
          "Initials",
          "Remark",
          "Payload",
          "Pincode",
          "Duration",
          "BandwidthStatsElement",
          "ClientSession",
          "Balance",
          "UsernameDetails",
          "PhoneNrs",
          "AddressDetails",
          "PersonalInfo",
          "PhoneNrInfo",
          "CallerId",
          "Creation",
          "GetPassword",
          "ForwardInfo"}},
        {"CVerificationServerV2Message",
         Make<CVerificationServerV2Message>,
         {"MessageType",
          "VerificationStatus",
          "UserName",
          "Password",
          "PhoneNumber",
          "EmailAddress",
          "Guid",
          "ZelInfo",
          "ProductInfo",
          "Label",
          "VerificationTime",
          "VerificationCode",
          "Country",
          "Language",
          "Result",
          "EndCause",
          "VerificationInfo",
          "AllowedVerificationTypesForPayments",
          "ProcessVersion",
          "Platform",
          "ParseInfo",
          "AlreadyVerified"}},
        {"CUserAccountMessage",
         Make<CUserAccountMessage>,
         {"MessageType",
          "PasswordNonce",
          "AutoLoginInfo",
          "AutoLoginProperties",
          "UserInfo",
          "UserResponse",
          "ClientStatus",
          "VersionInformation",
          "ZelProductInformation",
          "UsedLabelName",
          "BalanceInformation",
          "SubscriptionInformation",
          "Country",
          "Result",
          "Error",
          "AuthenticationToken",
          "Url",
          "UserName",
          "VerificationType",
          "VerificationCode",
          "DeviceIdentifier",
          "PushToken",
          "ConnectionType",
          "Contact",
          "RegisteredContact",
          "InvitationInformation",
          "DeviceModelInformation",
          "DevicePlatformInformation",
          "AliveResponseRequest",
          "ReconnectRequest",
          "QuennixContact",
          "LabelInfo",
          "VoipInNr",
          "QueryId",
          "PhoneNrInfo",
          "PhoneNumber",
          "Options",
          "IPhoneInAppPurchaseProduct",
          "InAppPurchaseProduct",
          "ClientReference",
          "PaymentId",
          "PaymentData",
          "EmailAddress",
          "PurchaseStateData",
          "NotificationConfirmation",
          "CallIsActive",
          "DontSendContacts",
          "Feedback",
          "ProviderInfo",
          "SIPProviderName",
          "SIPProviderNameArrayElement",
          "SIPProviderDetails",
          "ThirdPartySIPProviderProcedureResult",
          "OwnIp",
          "ProductInfo"}},
        {"CPelbPortalMessage",
         Make<Tav::Pelb::Portal::_Private::CPelbPortalMessage>,
         {"MessageType", "FailDescription", "SessionId", "PayLoad"}},
        {"CChatMessage",
         Make<CChatMessage>,
         {"MessageType", "Outbound", "Result", "Error", "Source", "Destination", "UniqueReference",
          "UniqueReferenceList", "UtcTimestamp", "Data", "QueuedInfo"}},
        {"CCallControlMessage",
         Make<CCallControlMessage>,
         {"SimpleCallControlMessage", "AdditionalCallControlVoipBearerMessage", "AdditionalTavVoipSignalingMessage"}},
        {"CSimpleCallControlMessage",
         Make<CSimpleCallControlMessage>,
         {"MessageType", "ANumber", "ANumberPresentationNotAllowed", "BNumber", "EndCause"}},
        {"CAdditionalCallControlVoipBearerMessage",
         Make<CAdditionalCallControlVoipBearerMessage>,
         {"PayLoadInfo", "MediaAddress", "Rfc2833PayloadType", "Rfc2833Disabled", "T38", "UseHttpsConnection",
          "HttpsProxyAddress", "Encryption", "StunInfo", "IceCandidate", "Dtls"}},
        {"CAdditionalTavVoipSignalingMessage",
         Make<CAdditionalTavVoipSignalingMessage>,
         {"MessageType", "Dtmf", "DtmfGenerationBSideOnly", "TotalChargeForCall", "TotalChargeUnknown", "ChargeInfo",
          "EndCause", "Reference", "UniqueCallReference", "CurrencyDetails", "VoipStatReference",
          "VoiceQualityStatistics", "UDPZUPStatistics"}},
        {"CPhone2PhoneMessage",
         Make<CPhone2PhoneMessage>,
         {"MessageType", "TotalChargeForCall", "ChargeInfoA", "ChargeInfoB", "ANumber", "BNumber", "EndCause",
          "IECallId", "CEndLocation"}},
        {"CLocationMessage", Make<CLocationMessage>, {"Details"}},
        {"CSmsMessage",
         Make<CSmsMessage>,
         {"MessageType", "ANumber", "BNumber", "Text", "Guid", "Result", "CharacterCount"}},
        {"GsmProxyMessage",
         Make<GsmProxyMessage>,
         {"MessageType", "ResponseError", "UserInformation", "GeoRequestInformation", "GeoRequestIsoCountryInformation",
          "GeoRequestCurrentProviderInfo", "GeoResponseInformation", "DeviceAndAppInfo"}},
    };
    return tables;
}

// The first 16 hex digits of `md5sum` of each name, computed by the tool.
std::map<std::string, std::string> Md5sumIds(const std::vector<std::string>& names) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("talmo-ie-names-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    std::string command = "cd '" + folder.string() + "' && md5sum";
    for (size_t i = 0; i < names.size(); ++i) {
        const std::string file = "n" + std::to_string(i);
        std::ofstream(folder / file, std::ios::binary) << names[i];
        command += " " + file;
    }
    std::map<std::string, std::string> ids;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, pipe) != nullptr) {
            // "<32 hex digits>  n<index>"
            const std::string text(line);
            const size_t space = text.find(' ');
            const size_t index = std::stoul(text.substr(text.find('n', space) + 1));
            ids[names.at(index)] = text.substr(0, 16);
        }
        ::pclose(pipe);
    }
    std::filesystem::remove_all(folder);
    return ids;
}

std::string HexId(uint64_t id) {
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(id));
    return text;
}

TEST(IENames, EveryMessageHasItsIEsInWireOrder) {
    for (const SMessageTable& table : Tables()) {
        const std::unique_ptr<CMessage> message = table.create();
        EXPECT_EQ(IENames(*message), table.names) << table.message;
    }
}

TEST(IENames, EveryIdIsTheStartOfTheNamesMd5sum) {
    std::vector<std::string> names;
    for (const SMessageTable& table : Tables()) names.insert(names.end(), table.names.begin(), table.names.end());
    const std::map<std::string, std::string> ids = Md5sumIds(names);
    ASSERT_FALSE(ids.empty()) << "md5sum did not run";
    for (const SMessageTable& table : Tables()) {
        const std::unique_ptr<CMessage> message = table.create();
        for (size_t i = 0; i < message->GetIECount(); ++i) {
            const NgMessaging::CIEMessageMethods& ie = message->GetIE(i);
            const auto found = ids.find(ie.GetName());
            ASSERT_NE(found, ids.end()) << table.message << " " << ie.GetName();
            EXPECT_EQ(HexId(ie.GetHash()), found->second) << table.message << " " << ie.GetName();
        }
    }
}

// Ids given as examples of the wire format.
TEST(IENames, KnownIds) {
    CQuennixAndConnectionServerMessage envelope;
    EXPECT_EQ(envelope.GetIE(0).GetHash(), 0x1e37418c49376380u);  // VoipSignalingMessage
    EXPECT_EQ(envelope.GetIE(8).GetHash(), 0x667a64e3e9b7b594u);  // AckRequest
    CUserServerMessageNG userServer;
    EXPECT_EQ(userServer.GetIE(0).GetHash(), 0x20b67ff6d86442b2u);  // MessageType
    CVerificationServerV2Message verification;
    EXPECT_EQ(verification.GetIE(16).GetHash(), 0x763a9a29800af7deu);  // VerificationInfo
}

TEST(IENames, NestedIEsOfAutoLoginProperties) {
    CUserAccountMessage message;
    EXPECT_STREQ(message.m_cAutoLoginProperties.m_cMaxLoginCount.GetName(), "MaxLoginCount");
    EXPECT_STREQ(message.m_cAutoLoginProperties.m_cExpirationTime.GetName(), "ExpirationTime");
}

}  // namespace
