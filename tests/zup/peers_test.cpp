// The transport against real peers: OpenSSL's s_server as a proxy (the HELLO
// it prints, a certificate it cannot vouch for) and chronyd for SNTP.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <sstream>

#include "ProxySupport.h"
#include "platform/bytes/Bytes.h"
#include "tests/zup/Peers.h"
#include "zup/Sntp.h"

using namespace zuptest;

using peertest::Child;
using peertest::Eventually;
using peertest::FreePort;
using peertest::ReadAll;
using peertest::WaitForListener;

class SServerProxy : public ZupTest {
protected:
    // s_server with the named certificate on a free port; its output (what
    // it received, with -quiet) in a file.
    void Serve(const std::string& certificate) {
        port = FreePort(SOCK_STREAM);
        output = dir.Path() / "s_server.out";
        ASSERT_TRUE(server.Start(
            {"openssl", "s_server", "-quiet", "-accept", "127.0.0.1:" + std::to_string(port), "-cert",
             Certificates::Get().Path(certificate + ".pem"), "-key", Certificates::Get().Path(certificate + ".key")},
            output));
        ASSERT_TRUE(WaitForListener(port));
        storage.Store("EnforcedProxies", "127.0.0.1:" + std::to_string(port));
    }
    TempDir dir;
    Child server;
    fs::path output;
    uint16_t port = 0;
};

TEST_F(SServerProxy, ShowsTheHelloAfterTheHandshake) {
    Serve("good");
    zup->Start();
    // The first record after the handshake: the keep-alive header of a data
    // record, then HELLO on channel 0 with the magic, version and product.
    std::vector<uint8_t> expected;
    TMessage hello = Zup::Zl1::Make(Zup::Zl1::typeHello, 0);
    hello.m_major = 4;
    hello.m_minor = 1;
    hello.m_build = 462;
    hello.m_product = "Talmo";
    ASSERT_TRUE(Zup::Zl1::AppendRecord(hello, expected));
    const std::string wanted(expected.begin(), expected.end());
    ASSERT_TRUE(Eventually([&] { return ReadAll(output).find(wanted) != std::string::npos; })) << ReadAll(output);
    EXPECT_TRUE(reports.Get().empty());  // s_server never welcomes
}

TEST_F(SServerProxy, AProxyWithAnUntrustedCertificateIsRefused) {
    Serve("untrusted");
    zup->Start();
    ASSERT_TRUE(reports.WaitCount(1));
    EXPECT_EQ(reports.Get()[0], "failed: TLS handshake with proxy 127.0.0.1:" + std::to_string(port) +
                                    " failed (certificate not trusted or not for this address)");
    EXPECT_EQ(ReadAll(output).find("ZL1"), std::string::npos);  // no HELLO crossed
}

// ------------------------------------------------------------------ SNTP

namespace {

std::vector<uint8_t> Answer(uint8_t first, uint8_t stratum, uint64_t originate, uint64_t receive, uint64_t transmit) {
    std::vector<uint8_t> a(48, 0);
    a[0] = first;
    a[1] = stratum;
    platform::bytes::StoreBe<uint64_t>(a.data() + 24, originate);
    platform::bytes::StoreBe<uint64_t>(a.data() + 32, receive);
    platform::bytes::StoreBe<uint64_t>(a.data() + 40, transmit);
    return a;
}

constexpr uint64_t kSecond = uint64_t{1} << 32;

}  // namespace

TEST(Sntp, AnswersAreReadOrRefused) {
    // Sent at T1 = 1000 s, received at T4 = 1000.1 s; the server's times
    // give the offset ((T2-T1) + (T3-T4)) / 2 and the delay (T4-T1) - (T3-T2).
    const uint64_t t1 = 1000 * kSecond;
    const uint64_t t4 = t1 + kSecond / 10;
    const uint64_t ms = kSecond / 1000;
    const struct {
        const char* name;
        std::vector<uint8_t> answer;
        bool ok;
        double offsetMs;
        double delayMs;
        const char* error;
    } cases[] = {
        {"server ahead by 2 s", Answer(0x24, 2, t1, t1 + 2 * kSecond + 40 * ms, t1 + 2 * kSecond + 50 * ms), true,
         2000 - 5, 90, ""},
        {"server behind by 1 s", Answer(0x1C, 8, t1, t1 - kSecond + 50 * ms, t1 - kSecond + 50 * ms), true,
         -1000 + 50 - 50, 100, ""},
        {"version 3 answer", Answer(0x1C, 3, t1, t1 + 50 * ms, t1 + 50 * ms), true, 0, 100, ""},
        {"client mode", Answer(0x23, 2, t1, t1, t1), false, 0, 0, "not from a server"},
        {"another request's answer", Answer(0x24, 2, t1 + 1, t1, t1), false, 0, 0, "not for this request"},
        {"kiss-o'-death", Answer(0x24, 0, t1, t1, t1), false, 0, 0, "kiss-o'-death"},
        {"not synchronised", Answer(0xE4, 2, t1, t1, t1), false, 0, 0, "not synchronised"},
        {"no transmit time", Answer(0x24, 2, t1, t1, 0), false, 0, 0, "not synchronised"},
        {"short", std::vector<uint8_t>(47, 0x24), false, 0, 0, "too short"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Zup::Sntp::TResult result;
        std::string error;
        ASSERT_EQ(Zup::Sntp::ReadAnswer(c.answer.data(), c.answer.size(), t1, t4, result, error), c.ok) << error;
        if (c.ok) {
            EXPECT_NEAR(result.m_offsetMs, c.offsetMs, 0.01);
            EXPECT_NEAR(result.m_delayMs, c.delayMs, 0.01);
        } else {
            EXPECT_NE(error.find(c.error), std::string::npos) << error;
        }
    }
}

TEST(Sntp, RequestIsAVersion4ClientPacketWithItsTransmitTime) {
    uint8_t packet[48];
    Zup::Sntp::BuildRequest(packet, 0x0102030405060708ull);
    EXPECT_EQ(packet[0], 0x23);
    for (int i = 1; i < 40; ++i) EXPECT_EQ(packet[i], 0) << i;
    EXPECT_EQ(platform::bytes::LoadBe<uint64_t>(packet + 40), 0x0102030405060708ull);
}

TEST(Sntp, ServerComesFromTheSettingsOrTheList) {
    MapStorage storage;
    std::string host;
    uint16_t port = 0;
    std::set<std::string> chosen;
    for (int i = 0; i < 200; ++i) {
        Zup::Sntp::GetServer(&storage, host, port);
        EXPECT_EQ(port, Zup::Sntp::kPort);
        chosen.insert(host);
    }
    for (const std::string& name : chosen)
        EXPECT_NE(std::find(std::begin(Zup::Sntp::kServers), std::end(Zup::Sntp::kServers), name),
                  std::end(Zup::Sntp::kServers));
    EXPECT_GT(chosen.size(), 3u);  // spread over the list
    storage.Store("SntpServer", "127.0.0.1");
    storage.Store("SntpPort", "12345");
    Zup::Sntp::GetServer(&storage, host, port);
    EXPECT_EQ(host, "127.0.0.1");
    EXPECT_EQ(port, 12345);
    storage.Store("SntpPort", "70000");  // not a port: the default stays
    Zup::Sntp::GetServer(&storage, host, port);
    EXPECT_EQ(port, Zup::Sntp::kPort);
}

TEST(Sntp, OffsetFromChronydIsNearZero) {
    if (!Shell("command -v chronyd") && !Shell("test -x /usr/sbin/chronyd"))
        GTEST_SKIP() << "chronyd is not installed (package chrony)";
    TempDir dir;
    const uint16_t port = FreePort(SOCK_DGRAM);
    const fs::path config = dir.Path() / "chrony.conf";
    // Its own configuration: loopback only, no command port, and its files in
    // the temporary folder. -x: the machine's clock is never touched.
    std::ofstream(config) << "port " << port << "\nbindaddress 127.0.0.1\nallow 127.0.0.1\nlocal stratum 8\n"
                          << "cmdport 0\npidfile " << (dir.Path() / "chronyd.pid").string() << "\ndriftfile "
                          << (dir.Path() / "drift").string() << "\n";
    const std::string chronyd = Shell("test -x /usr/sbin/chronyd") ? "/usr/sbin/chronyd" : "chronyd";
    std::vector<std::string> argv = {chronyd, "-x", "-d", "-f", config.string()};
    if (geteuid() == 0) {
        argv.insert(argv.end(), {"-u", "root"});
    } else {
        argv.push_back("-U");
    }
    Child server;
    ASSERT_TRUE(server.Start(argv, dir.Path() / "chronyd.out"));
    Zup::Sntp::TResult result;
    std::string error;
    const bool answered = Eventually([&] { return Zup::Sntp::Query("127.0.0.1", port, 200, result, error); });
    if (!answered && geteuid() != 0) GTEST_SKIP() << "chronyd does not serve unprivileged here: " << error;
    ASSERT_TRUE(answered) << error << "\n" << ReadAll(dir.Path() / "chronyd.out");
    // The server's clock is this machine's clock.
    EXPECT_LT(std::fabs(result.m_offsetMs), 5.0);
    EXPECT_GE(result.m_delayMs, -1.0);
    EXPECT_EQ(result.m_stratum, 8);
    EXPECT_EQ(result.m_server, "127.0.0.1");
}

TEST(Sntp, NoAnswerFromASilentPortIsAnError) {
    // A bound socket that never answers: the wait ends with the error.
    const int silent = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(silent, reinterpret_cast<sockaddr*>(&local), sizeof local);
    socklen_t size = sizeof local;
    getsockname(silent, reinterpret_cast<sockaddr*>(&local), &size);
    Zup::Sntp::TResult result;
    std::string error;
    EXPECT_FALSE(Zup::Sntp::Query("127.0.0.1", ntohs(local.sin_port), 50, result, error));
    EXPECT_EQ(error, "No SNTP answer from 127.0.0.1");
    close(silent);
}
