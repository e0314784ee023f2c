// The web gateway's message: what a request carries, what a reply may carry
// beyond what is read, and a type the client does not know.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "account/WebGatewayMessage.h"

namespace {

// A copy of the encoded bytes of `message`.
std::string Encoded(CWebGatewayMsg& message) {
    EXPECT_TRUE(message.Encode()) << message.GetErrorText();
    return std::string(reinterpret_cast<const char*>(CWebGatewayMsg::GetEncodeBuffer()), message.GetEncodedSize());
}

bool Decode(CWebGatewayMsg& message, const std::string& bytes) {
    return message.Decode(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<uint32_t>(bytes.size()));
}

TEST(WebGatewayMessage, ARequestCarriesTypeAddressProductAndTheUserWhenKnown) {
    for (const std::string user : {"", "alice"}) {
        SCOPED_TRACE(user);
        CWebGatewayMsg request;
        request.BuildRequest(CWebGatewayMsg::WebRequestSize, "https://a.example/x?y=1", user, "Talmo", "1.2.3.4");
        const std::string bytes = Encoded(request);
        // A string is its length (counting the closing zero), its characters and the zero.
        const std::string url = "https://a.example/x?y=1";
        const std::string field = std::string("\0\0\0", 3) + static_cast<char>(url.size() + 1) + url + '\0';
        EXPECT_NE(bytes.find(field), std::string::npos);

        CWebGatewayMsg received;
        ASSERT_TRUE(Decode(received, bytes)) << received.GetErrorText();
        EXPECT_TRUE(received.m_messageType.IsPresent());
        EXPECT_EQ(received.m_messageType.m_value, CWebGatewayMsg::WebRequestSize);
        EXPECT_EQ(static_cast<std::string>(received.m_url.m_value), url);
        EXPECT_EQ(static_cast<std::string>(received.m_label.m_value), "Talmo");
        EXPECT_EQ(static_cast<std::string>(received.m_version.m_value), "1.2.3.4");
        EXPECT_EQ(received.m_username.IsPresent(), !user.empty());
        EXPECT_EQ(static_cast<std::string>(received.m_username.m_value), user);
        EXPECT_FALSE(received.m_httpResultCode.IsPresent());
        EXPECT_FALSE(received.m_textLine.IsPresent());
        EXPECT_FALSE(received.m_binaryData.IsPresent());
        EXPECT_FALSE(received.m_size.IsPresent());
        EXPECT_EQ(received.m_keyValuePairs.GetCount(), 0);
        // Built again, nothing of the earlier request stays.
        request.BuildRequest(CWebGatewayMsg::WebRequestText, "http://b/", "", "Talmo", "1");
        EXPECT_FALSE(request.m_username.IsPresent());
    }
}

TEST(WebGatewayMessage, RepliesDecodeWithWhatTheyCarryBeyondTheirTypeAndUnknownTypes) {
    CWebGatewayMsg reply;
    reply.Clear();
    reply.m_messageType.m_value = CWebGatewayMsg::WebRequestText;
    reply.m_messageType.SetPresent(true);
    reply.m_textLine.m_line = "a line";
    reply.m_textLine.SetPresent(true);
    reply.m_httpResultCode.m_value = 200;
    reply.m_httpResultCode.SetPresent(true);
    CWebGatewayMsg::CKeyValuePair pair;
    pair.m_sKey = "k";
    pair.m_sValue = "v";
    reply.m_keyValuePairs.Add(pair);
    const uint8_t bytes[] = {1, 2, 3};
    reply.m_binaryData.m_value.SetData(bytes, sizeof bytes);
    reply.m_binaryData.SetPresent(true);
    CWebGatewayMsg received;
    ASSERT_TRUE(Decode(received, Encoded(reply))) << received.GetErrorText();
    EXPECT_EQ(static_cast<std::string>(received.m_textLine.m_line), "a line");
    EXPECT_EQ(received.m_keyValuePairs.GetCount(), 1);
    EXPECT_EQ(received.m_binaryData.m_value.GetLength(), 3u);

    reply.m_messageType.m_value = static_cast<CWebGatewayMsg::EMessageType>(4);
    ASSERT_TRUE(Decode(received, Encoded(reply))) << received.GetErrorText();
    EXPECT_EQ(static_cast<int32_t>(received.m_messageType.m_value), 4);
    EXPECT_NE(received.Dump().find("Unknown (4)"), std::string::npos) << received.Dump();
    reply.m_messageType.m_value = CWebGatewayMsg::WebRequestData;
    EXPECT_NE(reply.Dump().find("WebRequestData (2)"), std::string::npos) << reply.Dump();

    // Cut short: the message says why.
    const std::string whole = Encoded(reply);
    EXPECT_FALSE(Decode(received, whole.substr(0, whole.size() - 2)));
    EXPECT_FALSE(received.GetErrorText().empty());
}

}  // namespace
