// The connection error's texts and names.
#include <gtest/gtest.h>

#include "framework/connections/tcp/ConnectionError.h"

namespace {

using Tav::Ng::Connections::CConnectionError;

TEST(ConnectionError, TextsAndNames) {
    struct Case {
        uint32_t code;
        int32_t systemCode;
        const char* text;
        const char* name;
    };
    const Case cases[] = {
        {0, 0, "No Error", "NoError"},
        {13, 10048, "Binding of socket failed with error 10048", "BindFailed"},
        {16, 5, "Invalid handle used", "InvalidHandle"},
        {30, 0, "No more Accepts posted. Watermark dropped to 0: 0", "No more Accepts posted"},
        {31, 0, "Closed by watchdog: 0", "End by watchdog"},
        {37, 500, "The maximum of 500 outstanding messages or message size is reached",
         "FlowControlMaxQueuedMessagesReached"},
        {39, 77, "Tcp write queue overrun or too slow", "Tcp write queue overrun or too slow"},
        {40, 0, "Ssl layer error []", "Ssl error"},
        {41, 7, "Unknown Error 41 with code 7", "UnknownError"},
        {0xFFFFFFFFu, 2, "Unknown Error -1 with code 2", "UnknownError"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        CConnectionError error;
        error.Set(c.code, c.systemCode);
        EXPECT_EQ(error.GetText(), c.text);
        EXPECT_STREQ(CConnectionError::GetErrorName(c.code), c.name);
    }
}

TEST(ConnectionError, DefaultIsNoErrorAndTlsTextIsKept) {
    CConnectionError error;
    EXPECT_EQ(error.GetCode(), 0u);
    EXPECT_EQ(error.GetText(), "No Error");
    error.Set(CConnectionError::SslError, 0);
    error.SetErrorText("certificate expired");
    EXPECT_EQ(error.GetText(), "Ssl layer error [certificate expired]");
    error.Set(CConnectionError::BindFailed, 98);
    EXPECT_STREQ(error.GetErrorText(), "certificate expired");  // Set leaves the text alone
}

}  // namespace
