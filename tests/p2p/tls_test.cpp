// The TLS server route against openssl s_server with certificates from a
// test CA made in a temporary folder.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "PeerSupport.h"
#include "RouterFixture.h"
#include "framework/core/logtrace/LogTrace.h"
#include "framework/core/storage/ApplicationIdentity.h"
#include "framework/core/storage/FileWriter.h"
#include "framework/core/storage/Storage.h"

using namespace p2ptest;

// Each test serves one certificate with Serve, or none at all, and then reads the outcome from the
// link reports in the recorder. The certificates differ from the good one in a single respect
// each, so a refusal can only come from that respect.
class TlsRoute : public RouterTest {
protected:
    void SetUp() override {
        if (!HaveCommand("openssl")) GTEST_SKIP() << "openssl is not installed";
        RouterTest::SetUp();
        dir = home.Path();
        const std::string d = dir.string();
        // A test CA, a server certificate for IP 127.0.0.1, one for another
        // address, and a self-signed one.
        ASSERT_TRUE(Shell("openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=TalmoTestCA -keyout " + d +
                          "/ca.key -out " + d + "/ca.pem"));
        // Both certificates are signed by the test CA, so "wrongname" fails on its address alone
        // and not on trust.
        for (const auto& [name, san] : {std::pair<std::string, std::string>{"good", "IP:127.0.0.1"},
                                        {"wrongname", "IP:127.0.0.2,DNS:elsewhere.test"}}) {
            ASSERT_TRUE(Shell("openssl req -newkey rsa:2048 -nodes -subj /CN=" + name + " -keyout " + d + "/" + name +
                              ".key -out " + d + "/" + name + ".csr"));
            // The temporary stream is closed at the end of this statement, so the extension file
            // is complete on disk before openssl reads it below.
            std::ofstream(dir / (name + ".ext")) << "subjectAltName=" << san << "\n";
            ASSERT_TRUE(Shell("openssl x509 -req -in " + d + "/" + name + ".csr -CA " + d + "/ca.pem -CAkey " + d +
                              "/ca.key -CAcreateserial -days 2 -extfile " + d + "/" + name + ".ext -out " + d + "/" +
                              name + ".pem"));
        }
        // This one carries the right address but is its own issuer, so the missing trust is the
        // only thing wrong with it.
        ASSERT_TRUE(
            Shell("openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=untrusted "
                  "-addext subjectAltName=IP:127.0.0.1 -keyout " +
                  d + "/untrusted.key -out " + d + "/untrusted.pem"));
        // One of the CA's for the right address that expired long ago.
        std::ofstream(dir / "ca.cnf") << "[ca]\ndefault_ca=d\n[d]\ndatabase=" << d << "/index.txt\nnew_certs_dir=" << d
                                      << "\nserial=" << d << "/serial\ndefault_md=sha256\npolicy=p\n"
                                      << "[p]\ncommonName=supplied\n[x]\nsubjectAltName=IP:127.0.0.1\n";
        // openssl ca keeps a database and a serial file and expects both to exist: the database
        // starts empty, the serial at 01.
        std::ofstream(dir / "index.txt");
        std::ofstream(dir / "serial") << "01\n";
        ASSERT_TRUE(Shell("openssl req -newkey rsa:2048 -nodes -subj /CN=expired -keyout " + d + "/expired.key -out " +
                          d + "/expired.csr"));
        ASSERT_TRUE(Shell("openssl ca -batch -notext -config " + d + "/ca.cnf -cert " + d + "/ca.pem -keyfile " + d +
                          "/ca.key -in " + d + "/expired.csr -out " + d +
                          "/expired.pem -extensions x "
                          "-startdate 20200101000000Z -enddate 20200102000000Z"));
        // The comma puts both assignments under the if. The value is copied because the setenv
        // below may invalidate the pointer getenv returned.
        if (const char* old = std::getenv("SSL_CERT_FILE")) oldCertFile = old, hadCertFile = true;
        // OpenSSL reads its default trusted certificates from the file this variable names, which
        // makes the test CA the trusted one. It has to be set before a test starts a connection.
        setenv("SSL_CERT_FILE", (dir / "ca.pem").c_str(), 1);
    }
    void TearDown() override {
        RouterTest::TearDown();
        server.Stop();
        // The variable belongs to the whole process, so it is put back for the tests that follow.
        // The flag tells a variable that was not set from one that was.
        if (hadCertFile)
            setenv("SSL_CERT_FILE", oldCertFile.c_str(), 1);
        else
            unsetenv("SSL_CERT_FILE");
    }
    // Starts s_server with the named certificate and a router that uses it.
    void Serve(const std::string& name) {
        // A new port is taken for each call, so a test that serves several certificates must read
        // serverPort after the call, not before it.
        serverPort = FreePort(SOCK_STREAM);
        ASSERT_TRUE(server.Start({"openssl", "s_server", "-quiet", "-accept", std::to_string(serverPort), "-cert",
                                  (dir / (name + ".pem")).string(), "-key", (dir / (name + ".key")).string()},
                                 dir / "server.out"));
        // The router must not connect before s_server listens, or the test would see a failed
        // connection instead of a verdict on the certificate.
        ASSERT_TRUE(WaitForListener(serverPort));
        // Method 1 is the one the route record shows as TLS; it is chosen before the address is
        // given.
        router->SetConnectionMethod(1);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(serverPort);
        // True here does not mean that the link is up: refused certificates pass this check too.
        // The outcome arrives later as a link report. A failed ASSERT in this helper leaves only
        // the helper, not the calling test.
        ASSERT_TRUE(router->SetConnectionServerAddress(address, "alice", "", ""));
    }

    TempHome home;
    fs::path dir;
    Child server;
    uint16_t serverPort = 0;
    std::string oldCertFile;
    bool hadCertFile = false;
};

TEST_F(TlsRoute, TrustedServerComesUpCarriesFramesAndReportsItsClose) {
    Serve("good");
    ASSERT_TRUE(recorder.Wait([&] { return recorder.links.size() == 1; }));
    EXPECT_EQ(recorder.links[0].m_kind, 0);
    // Result 0 is the link coming up; the failure tests below expect 1 in its place.
    EXPECT_EQ(recorder.links[0].m_result, 0);
    EXPECT_EQ(recorder.links[0].m_callId, 64);

    // The length is given because the text begins with a zero byte, at which a plain C string
    // would end: 1 + 14 = 15 bytes.
    const std::string text("\0hello-over-tls", 15);
    TP2PRoute route;
    ASSERT_TRUE(router->SendMessage(reinterpret_cast<const uint8_t*>(text.data()), static_cast<uint32_t>(text.size()),
                                    false, route, -1));
    // s_server writes what it receives: the keep-alive framing around it.
    std::string framed = {0, 0, 0, static_cast<char>(text.size()), 3};
    // The frame is a four-byte size with the high byte first, a byte 3, then the text. The size
    // counts the text alone: 0, 0, 0, 15, 3 and 15 bytes, 20 in all.
    framed += text;
    bool seen = false;
    // At most 500 rounds of 20 ms, about ten seconds. The output is read afresh each round and
    // searched, since the frame may arrive late or among other bytes.
    for (int i = 0; i < 500 && !seen; ++i) {
        seen = ReadAll(dir / "server.out").find(framed) != std::string::npos;
        if (!seen) std::this_thread::sleep_for(std::chrono::milliseconds(20));  // another process: bounded
    }
    EXPECT_TRUE(seen) << "s_server did not receive the frame";
    std::string routeText;
    uint32_t method = 0;
    router->GetRouteRecord(routeText, method);
    EXPECT_EQ(method, 1u);
    EXPECT_EQ(routeText, "TLS 127.0.0.1:" + std::to_string(serverPort));

    // Ending the server closes the connection from its side. That adds a second report with the
    // same kind and call id, now with result 8.
    server.Stop();
    ASSERT_TRUE(recorder.Wait([&] { return recorder.links.size() == 2; }));
    EXPECT_EQ(recorder.links[1].m_kind, 0);
    EXPECT_EQ(recorder.links[1].m_result, 8);
    EXPECT_EQ(recorder.links[1].m_detail, 1);
    EXPECT_EQ(recorder.links[1].m_callId, 64);
}

TEST_F(TlsRoute, UntrustedCertificateIsALinkFailure) {
    Serve("untrusted");
    ASSERT_TRUE(recorder.Wait([&] { return recorder.links.size() == 1; }));
    EXPECT_EQ(recorder.links[0].m_kind, 0);
    EXPECT_EQ(recorder.links[0].m_result, 1);
}

TEST_F(TlsRoute, CertificateForAnotherAddressIsALinkFailure) {
    Serve("wrongname");
    ASSERT_TRUE(recorder.Wait([&] { return recorder.links.size() == 1; }));
    EXPECT_EQ(recorder.links[0].m_result, 1);
    TP2PRoute route;
    const uint8_t message[] = {0x00, 1};
    // After the failed handshake there is no route, so sending reports failure.
    EXPECT_FALSE(router->SendMessage(message, 2, false, route, -1));
}

TEST_F(TlsRoute, NoServerIsALinkFailure) {
    router->SetConnectionMethod(1);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Nothing was started on this port, so the connection itself fails, before any certificate is
    // seen. The result is the same 1 as for a refused certificate.
    address.sin_port = htons(FreePort(SOCK_STREAM));
    ASSERT_TRUE(router->SetConnectionServerAddress(address, "alice", "", ""));
    ASSERT_TRUE(recorder.Wait([&] { return recorder.links.size() == 1; }));
    EXPECT_EQ(recorder.links[0].m_result, 1);
}

// A refused certificate names its reason in the link's report and in the
// log: not trusted, for another address, expired.
TEST_F(TlsRoute, RefusedCertificatesNameTheirReasonInTheReportAndTheLog) {
    const std::string folder = (dir / "logs").string();
    fs::create_directories(folder);
    Tav::Ng::Storage::CStorage& storage = Tav::Ng::Storage::CStorage::GetInstance();
    // The log needs its folder, its storage switched on and an identity before the facade starts;
    // the test later reads the file written there.
    storage.SetDirectory(Tav::Ng::Storage::IStorageInterface::eLog, folder);
    storage.SetLocalEnabled(Tav::Ng::Storage::IStorageInterface::eLog, true);
    Tav::Ng::Storage::SetApplicationIdentity({"Talmo", 1, "1.0"});
    Tav::Ng::LogTrace::CLog::GetInstance().SetEnabled(true, false);
    Tav::Ng::LogTrace::CLogTraceFacade::GetInstance().Start();
    // The reasons are OpenSSL's own texts for verification errors, so the test depends on that
    // library's wording.
    const struct {
        const char* certificate;
        const char* reason;
    } cases[] = {
        {"untrusted", "self-signed certificate"},
        {"wrongname", "IP address mismatch"},
        {"expired", "certificate has expired"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.certificate);
        // Reports pile up in the recorder over the three cases, so each case waits for one more
        // than it found.
        const size_t before = recorder.Locked<size_t>([&] { return recorder.links.size(); });
        Serve(c.certificate);
        ASSERT_TRUE(recorder.Wait([&] { return recorder.links.size() == before + 1; }));
        // The report is copied out, so the checks below do not refer into a list that can still
        // grow.
        const TRouterLinkReport report = recorder.Locked<TRouterLinkReport>([&] { return recorder.links.back(); });
        EXPECT_EQ(report.m_result, 1);
        EXPECT_EQ(report.m_text, "TLS handshake with the server 127.0.0.1:" + std::to_string(serverPort) +
                                     " failed (certificate refused: " + c.reason + ")");
        // The same child object runs the next case's server, so this one is ended first.
        server.Stop();
    }
    // The writer is stopped before the file is read, so that the search does not run against a log
    // still being written.
    Tav::Ng::Storage::CFileWriter::GetInstance().Stop();
    const std::string log = ReadAll(Tav::Ng::LogTrace::CLog::GetInstance().GetFilePath());
    storage.SetLocalEnabled(Tav::Ng::Storage::IStorageInterface::eLog, false);
    for (const auto& c : cases)
        EXPECT_NE(log.find(std::string("failed (certificate refused: ") + c.reason), std::string::npos) << c.reason;
}
