// The transport against a scripted proxy: reports and their order, proxy
// choice, the sessions, silence on a fake clock, Cancel, and bad input.
#include <gtest/gtest.h>

#include "ProxySupport.h"

using namespace zuptest;
using namespace Zup::Zl1;

namespace {

bool Contains(const std::vector<std::string>& lines, const std::string& part) {
    for (const std::string& line : lines)
        if (line.find(part) != std::string::npos) return true;
    return false;
}

}  // namespace

TEST_F(ZupTest, HelloNamesTheProductAndWelcomeMakesItUp) {
    ScriptedProxy proxy;
    StartUp(proxy);
    const std::vector<TMessage> got = proxy.Received(0);
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got[0].m_type, typeHello);
    EXPECT_EQ(got[0].m_product, "Talmo");
    EXPECT_EQ(got[0].m_major, 4);
    EXPECT_EQ(got[0].m_minor, 1);
    EXPECT_EQ(got[0].m_build, 462);
    EXPECT_GE(reports.lastDelay, 0);
    EXPECT_TRUE(zup->IsUp());
    // Pings go every period once up, and the proxy's pongs keep the link.
    // An echo on a connection-server session after each pong shows that the
    // client has read the pong before the clock moves on.
    CsReceiver receiver;
    std::string error;
    ASSERT_TRUE(Locked([&] { return zup->GetConnectionServerSession().Start(nullptr, &receiver, error); }));
    for (size_t i = 1; i <= 5; ++i) {
        Advance(Zup::CZup::kPingMs);
        ASSERT_TRUE(proxy.WaitFor(0, typePing, i)) << i;
        const uint8_t byte = static_cast<uint8_t>('0' + i);
        ASSERT_TRUE(Locked([&] {
            return Zup::ConnectionServerSession::CConnectionServerSession::CPrivate::SendBytes(
                zup->GetConnectionServerSession(), &byte, 1);
        }));
        ASSERT_TRUE(receiver.WaitCount(i));
    }
    EXPECT_EQ(reports.Get(), std::vector<std::string>{"up"});
}

TEST_F(ZupTest, ProxyChoiceTriesTheEmergencyAddressFirst) {
    ScriptedProxy enforced;
    ScriptedProxy emergency;
    UseProxy(enforced);
    zup->SetEmergencyZupProxyAddress(emergency.Address(), "backup");
    zup->Start();
    ASSERT_TRUE(reports.WaitCount(1));
    EXPECT_EQ(reports.Get()[0], "up");
    EXPECT_EQ(enforced.Connections(), 0);
    ASSERT_EQ(emergency.Connections(), 1);
    EXPECT_EQ(emergency.Received(0)[0].m_service, "backup");
}

TEST_F(ZupTest, AProxyThatFailsGivesWayToTheNext) {
    ScriptedProxy good;
    ScriptedProxy untrusted("untrusted");
    // A closed port, then a proxy whose certificate the CA did not sign, then
    // a good one; entries that are not addresses are skipped.
    const uint16_t closed = [] {
        ScriptedProxy gone;
        return gone.Port();
    }();
    storage.Store("EnforcedProxies", "127.0.0.1:" + std::to_string(closed) + "; 127.0.0.1:99999 ;" +
                                         untrusted.Address() + ";" + good.Address());
    zup->Start();
    ASSERT_TRUE(reports.WaitCount(1));
    EXPECT_EQ(reports.Get()[0], "up");
    const std::vector<std::string> logs = reports.Logs();
    EXPECT_TRUE(Contains(logs, "not usable: 127.0.0.1:99999"));
    EXPECT_TRUE(Contains(logs, "Could not connect to proxy 127.0.0.1:" + std::to_string(closed)));
    EXPECT_TRUE(Contains(logs, "TLS handshake with proxy " + untrusted.Address() + " failed"));
    EXPECT_TRUE(untrusted.Received(0).empty());  // nothing crossed the refused link
}

TEST_F(ZupTest, FailedWhenNoProxyIsKnownOrNoneAnswers) {
    zup->Start();
    ASSERT_TRUE(reports.WaitCount(1));
    EXPECT_EQ(reports.Get()[0], "failed: No Zup proxy address");

    ScriptedProxy untrusted("untrusted");
    UseProxy(untrusted);
    zup->Start();
    ASSERT_TRUE(reports.WaitCount(2));
    EXPECT_NE(reports.Get()[1].find("failed: TLS handshake with proxy"), std::string::npos) << reports.Get()[1];
    EXPECT_FALSE(zup->IsUp());
}

TEST_F(ZupTest, ADeadProxyEndsInDownAfterThreeSilentPeriods) {
    // Welcomes, then never says another word.
    ScriptedProxy proxy("good", [](ScriptedProxy::Connection& c, const TMessage& m) {
        if (m.m_type == typeHello) c.Send(Make(typeWelcome, 0));
    });
    StartUp(proxy);
    // The first period heard the WELCOME; three pings then go unanswered.
    for (int i = 0; i < 3; ++i) Advance(Zup::CZup::kPingMs);
    ASSERT_TRUE(proxy.WaitFor(0, typePing, 3));
    EXPECT_EQ(reports.Get(), std::vector<std::string>{"up"});
    Advance(Zup::CZup::kPingMs);
    ASSERT_TRUE(reports.WaitCount(2));
    EXPECT_EQ(reports.Get(), (std::vector<std::string>{"up", "down"}));
    EXPECT_TRUE(Contains(reports.Logs(), "did not answer"));
    EXPECT_FALSE(zup->IsUp());
}

TEST_F(ZupTest, AProxyThatNeverWelcomesEndsInFailed) {
    ScriptedProxy proxy("good", [](ScriptedProxy::Connection&, const TMessage&) {});
    UseProxy(proxy);
    zup->Start();
    ASSERT_TRUE(proxy.WaitFor(0, typeHello));
    // The first period heard the TLS handshake; three more hear nothing.
    for (int i = 0; i < 3; ++i) Advance(Zup::CZup::kPingMs);
    EXPECT_TRUE(reports.Get().empty());
    Advance(Zup::CZup::kPingMs);
    ASSERT_TRUE(reports.WaitCount(1));
    EXPECT_EQ(reports.Get(), std::vector<std::string>{"failed: Proxy " + proxy.Address() + " did not answer"});
    EXPECT_EQ(proxy.Received(0).size(), 1u);  // HELLO only: no pings before WELCOME
}

TEST_F(ZupTest, StopRequestAndWanBecomeTheirReportsAndStopReportsDown) {
    ScriptedProxy proxy("good", [](ScriptedProxy::Connection& c, const TMessage& m) {
        if (m.m_type != typeHello) return;
        c.Send(Make(typeWelcome, 0));
        c.Send(Make(typeWan, 0, 3));
        c.Send(Make(typeStopRequest, 0, 1));
    });
    StartUp(proxy);
    ASSERT_TRUE(reports.WaitCount(3));
    zup->Stop();
    ASSERT_TRUE(reports.WaitCount(4));
    EXPECT_EQ(reports.Get(), (std::vector<std::string>{"up", "wan 3", "stop", "down"}));
    ASSERT_TRUE(proxy.WaitClosed(0));
}

// Cancels the transport from inside its Up report, as the application does
// when it restarts the transport.
class CancellingReports final : public Zup::IZup {
public:
    Zup::CZup* zup = nullptr;
    Reports* inner = nullptr;
    bool cancelled = false;
    void OnZupUp(int delay) override {
        inner->OnZupUp(delay);
        if (!cancelled) {
            cancelled = true;
            zup->Cancel();
        }
    }
    void OnZupDown() override { inner->OnZupDown(); }
    void OnZupFailed(const std::string& reason) override { inner->OnZupFailed(reason); }
    void OnZupProxyWantsToStop() override { inner->OnZupProxyWantsToStop(); }
    void OnZupNewPreferredWan(int wan) override { inner->OnZupNewPreferredWan(wan); }
    void OnZupLog(const std::string& text) override { inner->OnZupLog(text); }
};

TEST_F(ZupTest, CancelSilencesEveryLaterReportOfTheAttempt) {
    // The first connection sends its WELCOME with a WAN and a stop request
    // right behind it, then closes: after the Up report the attempt is
    // cancelled, so none of the rest (nor the Down of the close) is heard.
    ScriptedProxy proxy("good", [](ScriptedProxy::Connection& c, const TMessage& m) {
        if (m.m_type != typeHello) return;
        c.Send(Make(typeWelcome, 0));
        if (c.Index() == 0) {
            c.Send(Make(typeWan, 0, 7));
            c.Send(Make(typeStopRequest, 0, 1));
            c.Close();
        }
    });
    CancellingReports cancelling;
    struct ExitFirst {
        Zup::CZup& zup;
        ~ExitFirst() { zup.Exit(); }  // the reports object goes before the fixture's transport
    } exitFirst{*zup};
    cancelling.zup = zup.get();
    cancelling.inner = &reports;
    ASSERT_TRUE(zup->Init(Framework(), 4, 1, 462, "Talmo", &cancelling, &storage));
    UseProxy(proxy);
    zup->Start();
    ASSERT_TRUE(reports.WaitCount(1));
    ASSERT_TRUE(proxy.WaitClosed(0));
    // A new attempt is the barrier: its Up comes after anything the first
    // one could still have said.
    zup->Start();
    ASSERT_TRUE(reports.WaitCount(2));
    EXPECT_EQ(reports.Get(), (std::vector<std::string>{"up", "up"}));
    EXPECT_TRUE(zup->IsUp());
}

TEST_F(ZupTest, CancelBeforeTheLinkIsUpSilencesIt) {
    ScriptedProxy proxy("good", [](ScriptedProxy::Connection& c, const TMessage& m) {
        if (m.m_type == typeHello && c.Index() == 1) c.Send(Make(typeWelcome, 0));
    });
    UseProxy(proxy);
    zup->Start();
    ASSERT_TRUE(proxy.WaitFor(0, typeHello));
    zup->Cancel();
    ASSERT_TRUE(proxy.WaitClosed(0));
    // The cancelled attempt's silent periods would have failed it.
    for (int i = 0; i < 3; ++i) Advance(Zup::CZup::kPingMs);
    zup->Start();
    ASSERT_TRUE(reports.WaitCount(1));
    EXPECT_EQ(reports.Get(), std::vector<std::string>{"up"});
}

TEST_F(ZupTest, ConnectionServerSessionCarriesEnvelopesBothWays) {
    ScriptedProxy proxy;
    CsReceiver receiver;
    auto& cs = zup->GetConnectionServerSession();
    std::string error;
    // Not up yet: no session, and a send is refused.
    EXPECT_FALSE(cs.Start(nullptr, &receiver, error));
    EXPECT_EQ(error, "Zup transport is not up");
    const uint8_t early[] = {'x'};
    EXPECT_FALSE(Zup::ConnectionServerSession::CConnectionServerSession::CPrivate::SendBytes(cs, early, 1));

    StartUp(proxy);
    const std::string server = "cs.example";
    ASSERT_TRUE(Locked([&] { return cs.Start(&server, &receiver, error); })) << error;
    // Sent at once, before the proxy confirmed the session: queued, then
    // sent in order.
    for (const std::string text : {"one", "two"}) {
        ASSERT_TRUE(Locked([&] {
            return Zup::ConnectionServerSession::CConnectionServerSession::CPrivate::SendBytes(
                cs, reinterpret_cast<const uint8_t*>(text.data()), text.size());
        }));
    }
    ASSERT_TRUE(receiver.WaitCount(2));
    EXPECT_EQ(receiver.Get(), (std::vector<std::string>{"data one", "data two"}));
    const std::vector<TMessage> got = proxy.Received(0);
    ASSERT_GE(got.size(), 4u);
    EXPECT_EQ(got[1].m_type, typeOpen);
    EXPECT_EQ(got[1].m_kind, kindConnectionServer);
    EXPECT_EQ(got[1].m_text, "cs.example");
    EXPECT_EQ(got[2].m_type, typeData);
    EXPECT_EQ(got[2].m_channel, got[1].m_channel);

    // After Cancel nothing more is delivered, and the proxy hears CLOSE.
    Locked([&] { cs.Cancel(); });
    EXPECT_FALSE(cs.IsActive());
    ASSERT_TRUE(proxy.WaitFor(0, typeClose));
}

TEST_F(ZupTest, ConnectionServerSessionReportsTheProxysEnd) {
    // The first session is refused, the second is closed after its open.
    ScriptedProxy proxy("good", [](ScriptedProxy::Connection& c, const TMessage& m) {
        if (m.m_type == typeOpen && m.m_channel == 1) {
            TMessage fail = Make(typeOpenFail, 1, 30);
            fail.m_text = "no server";
            c.Send(fail);
            return;
        }
        if (m.m_type == typeOpen) {
            c.Send(Make(typeOpenOk, m.m_channel));
            c.Send(Make(typeStopRequest, m.m_channel, 4));
            c.Send(Make(typeClose, m.m_channel, 2));
            return;
        }
        ScriptedProxy::Answer(c, m);
    });
    StartUp(proxy);
    CsReceiver receiver;
    auto& cs = zup->GetConnectionServerSession();
    std::string error;
    ASSERT_TRUE(Locked([&] { return cs.Start(nullptr, &receiver, error); }));
    ASSERT_TRUE(receiver.WaitCount(1));
    ASSERT_TRUE(Locked([&] { return cs.Start(nullptr, &receiver, error); }));
    ASSERT_TRUE(receiver.WaitCount(3));
    EXPECT_EQ(receiver.Get(), (std::vector<std::string>{"failed 30", "stop request 4", "stopped 2"}));
    EXPECT_FALSE(cs.IsActive());
    EXPECT_EQ(reports.Get(), std::vector<std::string>{"up"});  // the link stays
}

TEST_F(ZupTest, RtpSessionNumbersWhatItSendsAndDeliversTheEcho) {
    ScriptedProxy proxy;
    StartUp(proxy);
    RtpReceiver receiver;
    Zup::Rtp::Session::CRtpSession* session = nullptr;
    std::string error;
    EXPECT_FALSE(zup->GetRtp().SessionStart(0, "not an address", 4000, 8, 160, 160, &receiver, session, error));
    EXPECT_EQ(session, nullptr);
    ASSERT_TRUE(zup->GetRtp().SessionStart(0, "127.0.0.1", 4000, 8, 160, 160, &receiver, session, error)) << error;
    ASSERT_NE(session, nullptr);
    for (uint8_t i = 0; i < 3; ++i) {
        const std::vector<uint8_t> payload(160, i);
        ASSERT_TRUE(Locked([&] { return session->Send(payload.data(), static_cast<uint32_t>(payload.size())); }));
    }
    ASSERT_TRUE(receiver.Wait([&] { return receiver.packets.size() == 3; }));
    for (uint8_t i = 0; i < 3; ++i) {
        EXPECT_EQ(receiver.packets[i].sequence, i);
        EXPECT_EQ(receiver.packets[i].timestamp, 160u * i);
        EXPECT_EQ(receiver.packets[i].payload, std::vector<uint8_t>(160, i));
    }
    const TMessage open = proxy.Received(0)[1];
    EXPECT_EQ(open.m_kind, kindRtp);
    EXPECT_EQ(open.m_port, 4000);
    EXPECT_EQ(open.m_payloadType, 8);
    EXPECT_EQ(open.m_timestampStep, 160);
    Locked([&] { session->Cancel(); });
    ASSERT_TRUE(proxy.WaitFor(0, typeClose));
    EXPECT_TRUE(receiver.closed.empty());  // no report after Cancel
}

TEST_F(ZupTest, LinkEndClosesRtpSessionsWithTheirReport) {
    ScriptedProxy proxy;
    StartUp(proxy);
    RtpReceiver receiver;
    Zup::Rtp::Session::CRtpSession* session = nullptr;
    std::string error;
    ASSERT_TRUE(zup->GetRtp().SessionStart(0, "127.0.0.1", 4000, 8, 160, 160, &receiver, session, error));
    zup->Cancel();
    ASSERT_TRUE(receiver.Wait([&] { return receiver.closed.size() == 1; }));
    EXPECT_EQ(reports.Get(), std::vector<std::string>{"up"});
}

// TCP sessions to the proxy's well-known servers: sends before the proxy
// opens the session wait for it; the server's messages, its stop request
// and its end (code 7) arrive in order; a refusal, a cancel (no report) and
// the link's end each end their session once.
class TcpReceiver final : public Zup::ZupTcpServerSession::IZupTcpServerSession {
public:
    using TSession = Zup::ZupTcpServerSession::CZupTcpServerSession;
    void OnData(TSession*, void* context, const uint8_t* data, uint32_t length) override {
        Add(context, "data " + std::string(reinterpret_cast<const char*>(data), length));
    }
    void OnStopped(TSession*, void* context, bool error, const std::string& text) override {
        Add(context, error ? "stopped with error: " + text : "stopped");
    }
    void OnConnectFailed(TSession*, void* context, int code, const std::string& text) override {
        Add(context, "failed " + std::to_string(code) + " " + text);
    }
    void OnStopRequest(TSession*, void* context) override { Add(context, "stop request"); }
    std::vector<std::string> WaitCount(size_t count) {
        std::unique_lock<std::mutex> guard(m_lock);
        m_changed.wait_for(guard, std::chrono::seconds(15), [&] { return m_events.size() >= count; });
        return m_events;
    }

private:
    void Add(void* context, const std::string& what) {
        std::lock_guard<std::mutex> guard(m_lock);
        m_events.push_back(static_cast<const char*>(context) + (": " + what));
        m_changed.notify_all();
    }
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<std::string> m_events;
};

TEST_F(ZupTest, TcpSessionsCarryMessagesAndEndOnce) {
    ScriptedProxy proxy("good", [](ScriptedProxy::Connection& c, const TMessage& m) {
        if (m.m_type == typeOpen && m.m_text == "refused") {
            TMessage fail = Make(typeOpenFail, m.m_channel, 3);
            fail.m_text = "unknown server";
            return c.Send(fail);
        }
        const std::string body(m.m_body.begin(), m.m_body.end());
        if (m.m_type == typeData && body == "stop") c.Send(Make(typeStopRequest, m.m_channel, 0));
        ScriptedProxy::Answer(c, m);
        if (m.m_type == typeData && body == "end") c.Send(Make(typeClose, m.m_channel, 7));
    });
    StartUp(proxy);
    auto& sessions = zup->GetTcpServerSession();
    TcpReceiver receiver;
    std::string error;
    char a[] = "a", b[] = "b", c[] = "c", d[] = "d";
    TcpReceiver::TSession* session = nullptr;
    const auto send = [&](const std::string& text) {
        return sessions.Send(session, reinterpret_cast<const uint8_t*>(text.data()), static_cast<uint32_t>(text.size()),
                             0);
    };
    // Started and sent to before the proxy could answer: the message waits.
    ASSERT_TRUE(Locked([&] { return sessions.Start(a, "ZupWebGateway", &receiver, session, error) && send("one"); }));
    ASSERT_TRUE(Locked([&] { return send("stop") && send("end"); }));
    EXPECT_EQ(receiver.WaitCount(5),
              (std::vector<std::string>{"a: data one", "a: stop request", "a: data stop", "a: data end",
                                        "a: stopped with error: The server ended the session (code 7)"}));
    EXPECT_FALSE(Locked([&] { return send("gone"); }));
    const std::vector<TMessage> got = proxy.Received(0);
    ASSERT_GE(got.size(), 3u);
    EXPECT_EQ(got[1].m_kind, kindTcp);
    EXPECT_EQ(got[1].m_text, "ZupWebGateway");
    EXPECT_EQ(got[2].m_type, typeData);

    ASSERT_TRUE(Locked([&] { return sessions.Start(b, "refused", &receiver, session, error); }));
    EXPECT_EQ(receiver.WaitCount(6).back(), "b: failed -1 Server refuses connection");
    ASSERT_TRUE(Locked([&] { return sessions.Start(c, "ZupWebGateway", &receiver, session, error); }));
    Locked([&] { sessions.Cancel(session); });
    ASSERT_TRUE(Locked([&] { return sessions.Start(d, "ZupWebGateway", &receiver, session, error); }));
    ASSERT_TRUE(proxy.WaitFor(0, typeOpen, 4));
    zup->Stop();
    EXPECT_EQ(receiver.WaitCount(7).back(), "d: stopped with error: The link to the Zup proxy ended");
    EXPECT_EQ(receiver.WaitCount(7).size(), 7u);  // nothing for the cancelled one
    EXPECT_FALSE(sessions.Start(a, "ZupWebGateway", &receiver, session, error));
    EXPECT_EQ(error, "No free sessions available");
}

// A proxy that breaks ZL1 once the client has opened a connection-server
// session and an RTP session: the link ends with its report, the sessions
// with theirs, and nothing is left behind (the sanitizers check).
TEST_F(ZupTest, BadInputFromTheProxyEndsTheLink) {
    struct Bad {
        const char* name;
        std::function<void(ScriptedProxy::Connection&)> send;
        const char* log;
    };
    const uint32_t oversize = kMaxMessage + 1;
    const Bad cases[] = {
        {"oversized record",
         [&](ScriptedProxy::Connection& c) {
             c.SendRaw({static_cast<uint8_t>(oversize >> 24), static_cast<uint8_t>(oversize >> 16),
                        static_cast<uint8_t>(oversize >> 8), static_cast<uint8_t>(oversize), 3});
         },
         "broken or oversized record"},
        {"malformed message",
         [](ScriptedProxy::Connection& c) {
             c.SendRaw({0, 0, 0, 2, 3, 99, 0});
         },
         "malformed message"},
        {"data on a channel never opened",
         [](ScriptedProxy::Connection& c) { c.Send(MakeData(77, reinterpret_cast<const uint8_t*>("x"), 1)); },
         "broke the protocol"},
        {"a second welcome", [](ScriptedProxy::Connection& c) { c.Send(Make(typeWelcome, 0)); }, "broke the protocol"},
        {"an open from the proxy",
         [](ScriptedProxy::Connection& c) {
             TMessage open = Make(typeOpen, 9);
             open.m_kind = kindConnectionServer;
             c.Send(open);
         },
         "broke the protocol"},
        {"rtp data too short for its numbers",
         [](ScriptedProxy::Connection& c) { c.Send(MakeData(2, reinterpret_cast<const uint8_t*>("abc"), 3)); },
         "broke the protocol"},
        {"close in the middle of a record",
         [](ScriptedProxy::Connection& c) {
             c.SendRaw({0, 0, 0, 9, 3, 8, 0});
             c.Close();
         },
         "closed the link"},
    };
    for (const Bad& bad : cases) {
        SCOPED_TRACE(bad.name);
        TearDown();
        SetUp();
        ScriptedProxy proxy("good", [&](ScriptedProxy::Connection& c, const TMessage& m) {
            ScriptedProxy::Answer(c, m);
            if (m.m_type == typeOpen && m.m_kind == kindRtp) bad.send(c);
        });
        StartUp(proxy);
        CsReceiver cs;
        RtpReceiver rtp;
        Zup::Rtp::Session::CRtpSession* session = nullptr;
        std::string error;
        ASSERT_TRUE(Locked([&] { return zup->GetConnectionServerSession().Start(nullptr, &cs, error); })) << error;
        ASSERT_TRUE(zup->GetRtp().SessionStart(0, "127.0.0.1", 4000, 8, 160, 160, &rtp, session, error));
        ASSERT_TRUE(reports.WaitCount(2));
        EXPECT_EQ(reports.Get(), (std::vector<std::string>{"up", "down"}));
        EXPECT_TRUE(Contains(reports.Logs(), bad.log)) << testing::PrintToString(reports.Logs());
        ASSERT_TRUE(rtp.Wait([&] { return rtp.closed.size() == 1; }));
        EXPECT_FALSE(zup->GetConnectionServerSession().IsActive());
        EXPECT_FALSE(zup->IsUp());
        ASSERT_TRUE(proxy.WaitClosed(0));
    }
}

class TraceLines final : public Zup::IZupTrace {
public:
    void Trace(const std::string& text) override {
        std::lock_guard<std::mutex> guard(m_lock);
        lines.push_back(text);
    }
    void Indent() override {}
    void Outdent() override {}
    void Resume() override {}
    void Suspend(bool& wasEnabled) override { wasEnabled = false; }
    std::vector<std::string> Lines() {
        std::lock_guard<std::mutex> guard(m_lock);
        return lines;
    }

private:
    std::mutex m_lock;
    std::vector<std::string> lines;
};

TEST_F(ZupTest, WhatIsNotOfferedSaysSoInTheTrace) {
    TraceLines trace;
    zup->SetTrace(&trace);
    // A send without a connection-server session.
    const uint8_t byte = 1;
    EXPECT_FALSE(Locked([&] {
        return Zup::ConnectionServerSession::CConnectionServerSession::CPrivate::SendBytes(
            zup->GetConnectionServerSession(), &byte, 1);
    }));
    EXPECT_TRUE(Contains(trace.Lines(), "Tried to write data but there is no session active"));
    // Tunnelled TCP sessions: refused, so web requests go direct.
    Zup::ZupTcpServerSession::CZupTcpServerSession* session = nullptr;
    std::string error;
    EXPECT_FALSE(zup->GetTcpServerSession().Start(nullptr, "webconfig", nullptr, session, error));
    EXPECT_EQ(error, "No free sessions available");
    EXPECT_EQ(session, nullptr);
    EXPECT_FALSE(zup->GetTcpServerSession().Send(nullptr, &byte, 1, 0));
    // The browser's proxy: a trace line and nothing else.
    zup->GetBrowserProxy().Start();
    zup->GetBrowserProxy().Stop();
    EXPECT_TRUE(Contains(trace.Lines(), "no local browser proxy"));
    zup->SetTrace(nullptr);
}

// A proxy that floods pings without reading: the client keeps one pong
// waiting to go out at most, so it does not answer ping for ping; a proxy
// that then reads nothing at all ends the link once what waits to go out
// passes the link's limit, and the log says why.
TEST_F(ZupTest, AProxyThatFloodsPingsAndNeverReadsEndsTheLink) {
    constexpr uint32_t kPings = 100000;
    std::atomic<int> data{0};
    ScriptedProxy proxy("good", [&](ScriptedProxy::Connection& c, const TMessage& m) {
        if (m.m_type != typeData) return ScriptedProxy::Answer(c, m);
        c.Send(m);
        if (++data == 1) {
            // Pings before the echo, nothing read meanwhile.
            for (uint32_t i = 1; i <= kPings; ++i) c.Send(Make(typePing, kLinkChannel, i));
            c.Send(m);
        } else {
            c.HoldUnread();
        }
    });
    proxy.ShrinkReceiveBuffers();
    StartUp(proxy);
    CsReceiver receiver;
    std::string error;
    ASSERT_TRUE(Locked([&] { return zup->GetConnectionServerSession().Start(nullptr, &receiver, error); }));
    const auto send = [&](const std::vector<uint8_t>& bytes) {
        return Locked([&] {
            return Zup::ConnectionServerSession::CConnectionServerSession::CPrivate::SendBytes(
                zup->GetConnectionServerSession(), bytes.data(), bytes.size());
        });
    };
    // The echo after the pings: the client has read them all; the proxy
    // reads what the client sent meanwhile up to the next data.
    ASSERT_TRUE(send({'1'}));
    ASSERT_TRUE(receiver.WaitCount(2));
    ASSERT_TRUE(send({'2'}));
    ASSERT_TRUE(proxy.WaitFor(0, typeData, 2));
    size_t pongs = 0;
    for (const TMessage& m : proxy.Received(0)) pongs += m.m_type == typePong;
    // What the sockets between the two take is answered (the system grows a
    // loopback send buffer as it fills, to a size of its own choosing: a
    // third to over half of the pings here); the rest were never answered.
    EXPECT_LT(pongs, kPings);
    EXPECT_EQ(reports.Get(), std::vector<std::string>{"up"});

    // The proxy reads no more and the client goes on sending: the link ends
    // once its queue is full.
    const std::vector<uint8_t> chunk(16384, 'x');
    size_t sent = 0;
    while (sent < 8 * CTlsLink::kMaxSendQueue && send(chunk)) sent += chunk.size();
    EXPECT_LT(sent, 2 * CTlsLink::kMaxSendQueue);
    ASSERT_TRUE(reports.WaitCount(2));
    EXPECT_EQ(reports.Get(), (std::vector<std::string>{"up", "down"}));
    EXPECT_TRUE(Contains(reports.Logs(), "does not read what is sent")) << testing::PrintToString(reports.Logs());
}
