// The readers of proxy replies on replies cut anywhere: a decision, once
// made, stays whatever follows.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "framework/connections/ProxyReply.h"

namespace {

using namespace ProxyReply;

struct Case {
    const char* what;
    TResult (*read)(std::string_view);
    std::string bytes;
    EOutcome outcome;
    size_t length;
    uint8_t code;
};

TResult Http(std::string_view got) { return ReadHttpConnect(got, 64, nullptr); }

class ProxyReplies : public ::testing::TestWithParam<Case> {};

TEST_P(ProxyReplies, AreReadTheSameHoweverTheyAreCut) {
    const Case& c = GetParam();
    const TResult whole = c.read(c.bytes);
    EXPECT_EQ(whole.outcome, c.outcome);
    EXPECT_EQ(whole.length, c.length);
    EXPECT_EQ(whole.code, c.code);
    bool decided = false;
    for (size_t n = 0; n <= c.bytes.size(); ++n) {
        const TResult part = c.read(std::string_view(c.bytes).substr(0, n));
        if (part.outcome == incomplete) {
            EXPECT_FALSE(decided) << "undecided again after " << n << " bytes";
            continue;
        }
        decided = true;
        EXPECT_EQ(part.outcome, whole.outcome) << n;
        EXPECT_EQ(part.length, whole.length) << n;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Replies, ProxyReplies,
    ::testing::Values(
        Case{"Socks4Granted", ReadSocks4, std::string("\x00\x5a\x00\x50\x7f\x00\x00\x01+more", 13), accepted, 8, 0x5A},
        Case{"Socks4Rejected", ReadSocks4, std::string("\x00\x5b\x00\x00\x00\x00\x00\x00", 8), refused, 8, 0x5B},
        Case{"Socks5NoAuthentication", ReadSocks5Method, std::string("\x05\x00", 2), accepted, 2, 0},
        Case{"Socks5UserAndPassword", ReadSocks5Method, "\x05\x02", accepted, 2, 2},
        Case{"Socks5NoMethod", ReadSocks5Method, "\x05\xff", refused, 2, 0xFF},
        Case{"Socks5NotSocks", ReadSocks5Method, "HTTP/1.0", malformed, 0, 0},
        Case{"Socks5AuthAccepted", ReadSocks5Auth, std::string("\x01\x00", 2), accepted, 2, 0},
        Case{"Socks5AuthRefused", ReadSocks5Auth, "\x01\x01", refused, 2, 1},
        Case{"Socks5ConnectIpv4", ReadSocks5Connect, std::string("\x05\x00\x00\x01\x7f\x00\x00\x01\x00\x50", 10),
             accepted, 10, 0},
        Case{"Socks5ConnectName", ReadSocks5Connect, std::string("\x05\x00\x00\x03\x04host\x00\x50", 11), accepted, 11,
             0},
        Case{"Socks5ConnectIpv6", ReadSocks5Connect, std::string("\x05\x00\x00\x04", 4) + std::string(18, '\0'),
             accepted, 22, 0},
        Case{"Socks5ConnectRefused", ReadSocks5Connect, "\x05\x05", refused, 2, 5},
        Case{"Socks5ConnectUnknownAddressType", ReadSocks5Connect, std::string("\x05\x00\x00\x07\x00", 5), malformed, 0,
             0},
        Case{"HttpEstablished", Http, "HTTP/1.1 200 Connection established\r\n\r\nbytes", accepted, 39, 0},
        Case{"HttpStatusWithoutText", Http, "HTTP/1.0 200\r\n\r\n", accepted, 16, 0},
        Case{"HttpRefused", Http, "HTTP/1.0 403 Forbidden\r\n\r\n", refused, 26, 0},
        Case{"HttpNot200", Http, "HTTP/1.0 2000 x\r\n\r\n", refused, 19, 0},
        // A head beyond the limit is refused whether its end comes in the
        // same read or never.
        Case{"HttpHeadTooLong", Http, "HTTP/1.0 200 " + std::string(60, 'x') + "\r\n\r\n", malformed, 0, 0}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.what); });

}  // namespace
