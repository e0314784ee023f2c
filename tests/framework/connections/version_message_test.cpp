// The version-server message: one process-wide object, its IEs on the wire
// and in the dump.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/connections/VersionServerMessage.h"

namespace {

using Tav::Ng::VersionServer::CResponse;
using Tav::Ng::VersionServer::VersionResponseName;
using Tav::Ng::VersionServer::_Private::CVersionServerMessage;

TEST(VersionServerMessage, GetInstanceGivesOneObject) {
    CVersionServerMessage& first = CVersionServerMessage::GetInstance();
    CVersionServerMessage& second = CVersionServerMessage::GetInstance();
    EXPECT_EQ(&first, &second);
    ASSERT_EQ(first.GetIECount(), 3u);
    EXPECT_STREQ(first.GetIE(0).GetName(), "MessageType");
    EXPECT_STREQ(first.GetIE(1).GetName(), "VersionInfo");
    EXPECT_STREQ(first.GetIE(2).GetName(), "VersionResponse");
}

TEST(VersionServerMessage, RequestAndVerdictSurviveTheWire) {
    CVersionServerMessage request;
    request.m_messageType.m_messageType = CVersionServerMessage::mtVersionRequest;
    request.m_messageType.SetPresent(true);
    request.m_versionInfo.m_applicationName = "TALMO";
    request.m_versionInfo.m_specifier = "0";
    request.m_versionInfo.m_frameworkVersion = 233;
    request.m_versionInfo.SetPresent(true);
    request.m_versionResponse.m_response = CResponse::VersionIsCurrent;
    request.m_versionResponse.SetPresent(true);
    ASSERT_TRUE(request.Encode());
    const std::vector<uint8_t> bytes(
        CVersionServerMessage::GetEncodeBuffer() + request.GetHeaderSize(),
        CVersionServerMessage::GetEncodeBuffer() + request.GetHeaderSize() + request.GetEncodedSize());

    CVersionServerMessage& shared = CVersionServerMessage::GetInstance();
    ASSERT_TRUE(shared.Decode(bytes.data(), static_cast<uint32_t>(bytes.size()))) << shared.GetErrorText();
    EXPECT_EQ(shared.m_versionInfo.m_applicationName.Get(), "TALMO");
    EXPECT_EQ(shared.m_versionInfo.m_frameworkVersion.Get(), 233);
    const std::string dump = shared.Dump();
    EXPECT_NE(dump.find("mtVersionRequest (1)"), std::string::npos) << dump;
    EXPECT_NE(dump.find("ApplicationName "), std::string::npos) << dump;
    EXPECT_NE(dump.find("version >= required and version = current (4)"), std::string::npos) << dump;
}

TEST(VersionServerMessage, ResponseNames) {
    EXPECT_STREQ(VersionResponseName(CResponse::VersionNotConfigured), "Version not configured");
    EXPECT_STREQ(VersionResponseName(CResponse::VersionLessThanRequiredVersion), "version < required");
    EXPECT_STREQ(VersionResponseName(static_cast<CResponse::EResponse>(9)), "unknown");
}

}  // namespace
