// The framework DNS client against real servers on loopback: dnsmasq for the
// answers (checked against dig), silent and scripted servers for time-outs,
// fail-over, reply matching and TCP framing. Time-outs run on fake timers.
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "dns_test_support.h"
#include "framework/connections/dns/Dns.h"
#include "framework/connections/dns/DnsMessage.h"
#include "framework/connections/dns/DnsTransports.h"
#include "framework/core/sync/Synchronization.h"

namespace {

using namespace dns_test;
using namespace Tav::Ng::Dns;
using Strings = std::vector<std::string>;
using Bytes = std::vector<uint8_t>;

// Records one request's callback.
class Recorder final : public IDns {
public:
    // Tests read ok, code and answers directly once done.Wait() has returned, so every field has
    // to be stored before Set. Set runs after the inner block has given up m_lock, so a woken test
    // that calls Sorted or Error does not block on this thread.
    void OnDnsResult(uint32_t request, void* context, const std::vector<std::string>& answers) override {
        {
            std::lock_guard<std::mutex> guard(m_lock);
            ++calls;
            id = request;
            // The parameters hide the fields of the same name. Without this-> the assignment would
            // store the parameter in itself and the field would keep its old value.
            this->context = context;
            this->answers = answers;
            ok = true;
        }
        done.Set();
    }
    // The counterpart of OnDnsResult: answers stays as it was, and ok goes to false so that a test
    // can tell which of the two callbacks came last.
    void OnDnsError(uint32_t request, void* context, const std::string& text, int code) override {
        {
            std::lock_guard<std::mutex> guard(m_lock);
            ++calls;
            id = request;
            this->context = context;
            error = text;
            this->code = code;
            ok = false;
        }
        done.Set();
    }
    // Returns a sorted copy, so a comparison does not depend on the order in which the server
    // lists its records. The expected list has to be in ascending order as well.
    Strings Sorted() {
        std::lock_guard<std::mutex> guard(m_lock);
        Strings sorted = answers;
        std::sort(sorted.begin(), sorted.end());
        return sorted;
    }
    std::string Error() {
        std::lock_guard<std::mutex> guard(m_lock);
        return error;
    }

    // Guards the fields below, which the callbacks write and the tests read, possibly on different
    // threads.
    std::mutex m_lock;
    Signal done;
    // Counts both kinds of callback together, so that a request reported twice, or once as result
    // and once as error, shows up as 2.
    int calls = 0;
    uint32_t id = 0;
    void* context = nullptr;
    Strings answers;
    std::string error;
    int code = 0;
    // Also false before any callback has come. A false value therefore means an error only after
    // done has been seen set.
    bool ok = false;
};

const std::vector<std::string> kRecords = {
    "--address=/host.test/10.1.2.3",
    "--host-record=multi.test,10.0.0.1",
    "--host-record=multi.test,10.0.0.2",
    "--host-record=target.test,10.9.8.7",
    "--cname=alias.test,target.test",
    "--mx-host=mail.test,mx1.test,10",
    "--mx-host=mail.test,mx2.test,20",
    "--txt-record=txt.test,v=spf1 -all,second,with \"quotes\" and \\",
    "--txt-record=txt.test,other record",
    // Longer than a UDP reply of 512 octets: TCP carries it whole.
    "--txt-record=long.test," + std::string(200, 'a') + "," + std::string(200, 'b') + "," + std::string(200, 'c'),
};

// A reply to `query`: the header with QR set and `answers` records, each a
// pointer to the question followed by the given type and data.
Bytes MakeReply(const Bytes& query, uint16_t type, const std::vector<Bytes>& answers) {
    // Starting from a copy of the query keeps its id, its question and the low bits of octet 2,
    // which the client compares or ignores. The query must hold at least the 12-octet header and
    // end with the question, because the records are appended straight behind it.
    Bytes reply = query;
    reply[2] |= 0x80;
    // Recursion available with response code 0. Tests that want an error overwrite this octet
    // afterwards, for example with 0x83 for a name that does not exist.
    reply[3] = 0x80;
    reply[6] = 0;
    // Only the low octet of the answer count is filled, so at most 255 answers can be announced.
    reply[7] = static_cast<uint8_t>(answers.size());
    for (const Bytes& data : answers) {
        // C0 0C is a compression pointer to offset 12, where the question name starts behind the
        // header. Then come the type, class 1 (IN), a time to live of 0x100 = 256 seconds and the
        // data length, high octet first. An address gives the length octets 0 and 4.
        const Bytes head = {
            0xC0, 0x0C, static_cast<uint8_t>(type >> 8),        static_cast<uint8_t>(type),       0, 1, 0, 0,
            1,    0,    static_cast<uint8_t>(data.size() >> 8), static_cast<uint8_t>(data.size())};
        reply.insert(reply.end(), head.begin(), head.end());
        reply.insert(reply.end(), data.begin(), data.end());
    }
    return reply;
}

// Type 1 is an A record. Its data is the four octets in written order, so {10, 20, 30, 40} is read
// back as 10.20.30.40.
Bytes AddressReply(const Bytes& query, std::initializer_list<uint8_t> address) {
    return MakeReply(query, 1, {Bytes(address)});
}

// Asks `server` for the address of host.test over UDP; the query as the
// server got it (empty when none came).
SilentUdpServer::Datagram AskForHost(SilentUdpServer& server, Recorder& recorder) {
    // The request id is dropped here, so the caller cannot release the request. It has to send a
    // reply that ends it, or TearDown will find it still counted.
    uint32_t request = 0;
    QueryServer(false, qtAddress, "host.test", server.GetServer(), &recorder, nullptr, request);
    SilentUdpServer::Datagram query{};
    // Callers check for empty data before they build a reply, since MakeReply indexes into the
    // query without looking at its size.
    if (!server.Receive(query)) query.data.clear();
    return query;
}

class DnsClient : public ::testing::Test {
protected:
    // Each test has to leave no request behind: it either waits for the callback or calls Release.
    // A request left open would also keep a pointer to a Recorder that went out of scope with the
    // test body.
    void TearDown() override { EXPECT_EQ(GetRequestCount(), 0u); }

    // As a member it exists before the test body starts and is destroyed only after TearDown, so
    // the request count is checked while the fake timers are still in place.
    FakeTimers timers;
};

class DnsClientWithServer : public DnsClient {
protected:
    // One dnsmasq serves a whole suite. AnswersAsDig derives from this fixture and shares the
    // static pointer. That works because googletest tears one suite down before it sets up the
    // next, and each start follows a delete.
    static void SetUpTestSuite() { server = new Dnsmasq(kRecords); }
    static void TearDownTestSuite() {
        delete server;
        server = nullptr;
    }
    // A fatal failure in SetUp makes googletest skip the test body, so a server that did not start
    // is reported with its log and not as a row of time-outs.
    void SetUp() override { ASSERT_TRUE(server->IsRunning()) << server->GetLog(); }

    static Dnsmasq* server;
};
Dnsmasq* DnsClientWithServer::server = nullptr;

// ------------------------------------------------------- answers as dig's

struct TypeCase {
    const char* name;
    EQueryType type;
    const char* digName;
    const char* digType;
};

// The bool of the parameter chooses the transport: true asks over TCP, false over UDP.
class AnswersAsDig : public DnsClientWithServer, public ::testing::WithParamInterface<std::tuple<TypeCase, bool>> {};

// Asks the same server twice, once through dig and once through the client, and compares the two
// lists. The expected answers are thus not written down here, and kRecords can change without
// touching this test.
TEST_P(AnswersAsDig, EveryQueryType) {
    const auto& [c, useTcp] = GetParam();
    Strings expected = DigAnswers(server->GetPort(), c.digName, c.digType, useTcp);
    if (std::string(c.digType) == "A") {
        // The client passes over canonical names; dig shows them.
        expected.erase(std::remove_if(expected.begin(), expected.end(),
                                      [](const std::string& s) {
                                          // An address consists of digits and dots only; anything
                                          // with another character is taken for a name. For
                                          // alias.test this removes the line with target.test and
                                          // keeps 10.9.8.7.
                                          return s.find_first_not_of("0123456789.") != std::string::npos;
                                      }),
                       expected.end());
    }
    // Without this check a dig that found nothing would agree with a client that found nothing.
    ASSERT_FALSE(expected.empty()) << "dig found nothing for " << c.digName;

    Recorder recorder;
    uint32_t request = 0;
    // Only the address of this variable matters. It has to come back unchanged in the callback,
    // which is how a caller recognises its own request.
    int context = 0;
    QueryServer(useTcp, c.type, c.name, server->GetServer(), &recorder, &context, request);
    EXPECT_NE(request, 0u);
    ASSERT_TRUE(recorder.done.Wait());
    ASSERT_TRUE(recorder.ok) << recorder.Error();
    EXPECT_EQ(recorder.Sorted(), expected);
    EXPECT_EQ(recorder.id, request);
    EXPECT_EQ(recorder.context, &context);
    EXPECT_EQ(recorder.calls, 1);
}

// Seven cases, each run over UDP and over TCP, make fourteen tests. long.test is the one whose
// answer outgrows a plain UDP reply.
const TypeCase kTypeCases[] = {
    {"host.test", qtAddress, "host.test", "A"},
    {"multi.test", qtAddress, "multi.test", "A"},
    {"alias.test", qtAddress, "alias.test", "A"},
    {"mail.test", qtMailExchange, "mail.test", "MX"},
    {"10.9.8.7", qtReverse, "7.8.9.10.in-addr.arpa", "PTR"},
    {"txt.test", qtText, "txt.test", "TXT"},
    {"long.test", qtText, "long.test", "TXT"},
};

INSTANTIATE_TEST_SUITE_P(Dnsmasq, AnswersAsDig, ::testing::Combine(::testing::ValuesIn(kTypeCases), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<AnswersAsDig::ParamType>& info) {
                             std::string name = std::get<0>(info.param).name;
                             for (char& ch : name)
                                 if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return name + (std::get<1>(info.param) ? "_tcp" : "_udp");
                         });

TEST_F(DnsClientWithServer, SystemServersAreUsedByQuery) {
    CDnsSettings settings = SafeSettings();
    // Query takes no server argument, unlike QueryServer, so the answer can only come from dnsmasq
    // if the list in the settings is used.
    settings.systemServers = {server->GetServer()};
    ScopedSettings scoped(settings);
    Recorder recorder;
    uint32_t request = 0;
    Query(false, qtAddress, "host.test", &recorder, nullptr, request);
    ASSERT_TRUE(recorder.done.Wait());
    ASSERT_TRUE(recorder.ok) << recorder.Error();
    EXPECT_EQ(recorder.answers, (Strings{"10.1.2.3"}));
}

TEST_F(DnsClientWithServer, NameWithTrailingDotMatchesItsReply) {
    Recorder recorder;
    uint32_t request = 0;
    // The question name decoded from a reply has its outer dots removed. The name asked for must
    // be compared in the same form, otherwise host.test. would not match the host.test in the
    // reply and the request would wait on.
    QueryServer(false, qtAddress, "host.test.", server->GetServer(), &recorder, nullptr, request);
    ASSERT_TRUE(recorder.done.Wait());
    ASSERT_TRUE(recorder.ok) << recorder.Error();
    EXPECT_EQ(recorder.answers, (Strings{"10.1.2.3"}));
}

TEST_F(DnsClientWithServer, NoSuchNameSaysSo) {
    for (bool useTcp : {false, true}) {
        // A fresh Recorder for each transport, because done stays set after the first callback and
        // would let the second wait return at once.
        Recorder recorder;
        uint32_t request = 0;
        QueryServer(useTcp, qtAddress, "missing.test", server->GetServer(), &recorder, nullptr, request);
        ASSERT_TRUE(recorder.done.Wait());
        EXPECT_FALSE(recorder.ok);
        EXPECT_EQ(recorder.Error(), "The name does not exist");
        EXPECT_EQ(recorder.code, -1);
    }
}

// A reply that answers nothing says why: refused, failed, empty or unreadable.
TEST_F(DnsClient, ErrorTextsSayWhatHappened) {
    // Each make function damages a sound reply in place. That reply is 43 octets long: 12 of
    // header, 15 of question and 16 of answer record.
    struct Case {
        const char* text;
        void (*make)(Bytes& reply);
    };
    // Octet 3 holds the response code in its low four bits and octet 7 the low part of the answer
    // count. The length 27 cuts the reply right behind the question: 12 for the header, 11 for the
    // encoded name host.test and 4 for type and class.
    const std::vector<Case> cases = {
        {"The server refused the query", [](Bytes& r) { r[3] = 0x85, r[7] = 0, r.resize(27); }},
        {"The server failed to answer", [](Bytes& r) { r[3] = 0x82, r[7] = 0, r.resize(27); }},
        {"The name does not exist", [](Bytes& r) { r[3] = 0x83, r[7] = 0, r.resize(27); }},
        {"The server's reply holds no answer", [](Bytes& r) { r[7] = 0, r.resize(27); }},
        {"The server answered with error 9", [](Bytes& r) { r[3] = 0x89, r[7] = 0, r.resize(27); }},
        // One answer announced, its data cut short.
        {"Result could not be decoded", [](Bytes& r) { r.resize(r.size() - 2); }},
    };
    SilentUdpServer server;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Recorder recorder;
        // The query has to be received before the reply can be made, because the reply needs its
        // id and has to go to the port it came from.
        const SilentUdpServer::Datagram query = AskForHost(server, recorder);
        ASSERT_FALSE(query.data.empty());
        Bytes reply = AddressReply(query.data, {1, 2, 3, 4});
        c.make(reply);
        server.SendTo(query.fromPort, reply);
        ASSERT_TRUE(recorder.done.Wait());
        EXPECT_FALSE(recorder.ok);
        EXPECT_EQ(recorder.Error(), c.text);
    }
}

// A reverse lookup of a text that is no address asks nothing (it used to ask
// for 0.0.0.0.in-addr.arpa).
TEST_F(DnsClient, ReverseLookupOfNoAddressIsRefused) {
    SilentUdpServer server;
    for (const char* name : {"host.test", "10.1", "1.2.3.4.5", "256.1.1.1", ""}) {
        SCOPED_TRACE(name);
        Recorder recorder;
        uint32_t request = 0;
        QueryServer(false, qtReverse, name, server.GetServer(), &recorder, nullptr, request);
        ASSERT_TRUE(recorder.done.Wait());
        EXPECT_FALSE(recorder.ok);
        EXPECT_EQ(recorder.Error(), "Not an IPv4 address: a reverse lookup needs one");
    }
    // One look at the end covers all the names, since a query sent for any of them would be
    // waiting in the server's socket. The 100 ms are real time, not fake.
    SilentUdpServer::Datagram datagram;
    EXPECT_FALSE(server.Receive(datagram, 100));
}

TEST_F(DnsClientWithServer, TextAskedOverUdpGoesOverTcp) {
    // The UDP side of this server never answers; only TCP can.
    SilentUdpServer udpSide;
    Bytes seen;
    // This handler plays a TCP server that answers a single query. The request is made with useTcp
    // false, so an answer shows that the client chose TCP by itself for a text query.
    TcpServer tcpSide([&seen](int socket) {
        Bytes query = ReadTcpMessage(socket);
        seen = query;
        // Type 16 is TXT, whose data is a length octet followed by the text: 2, then ok.
        Bytes reply = MakeReply(query, 16, {Bytes{2, 'o', 'k'}});
        // DNS over TCP puts the message length in two octets, high one first, before the message.
        // This reply has 26 octets of header and question and 15 of record, so the prefix is 0 and
        // 41.
        Bytes framed = {static_cast<uint8_t>(reply.size() >> 8), static_cast<uint8_t>(reply.size())};
        framed.insert(framed.end(), reply.begin(), reply.end());
        WriteAll(socket, framed.data(), framed.size());
    });
    Recorder recorder;
    uint32_t request = 0;
    QueryServer(false, qtText, "txt.test", tcpSide.GetServer(), &recorder, nullptr, request);
    ASSERT_TRUE(recorder.done.Wait());
    ASSERT_TRUE(recorder.ok) << recorder.Error();
    EXPECT_EQ(recorder.answers, (Strings{"ok"}));
}

// ----------------------------------------------------------------- localhost

TEST_F(DnsClient, LocalhostAnswersItselfAfterTenMilliseconds) {
    SilentUdpServer silent;
    CDnsSettings settings = SafeSettings();
    // The silent server stands in the settings to show that it is not asked: its socket must still
    // be empty after the answer has come.
    settings.systemServers = {silent.GetServer()};
    ScopedSettings scoped(settings);

    Recorder recorder;
    uint32_t request = 0;
    Query(false, qtAddress, "localhost", &recorder, nullptr, request);
    // 9 ms and then 1 ms pin the delay to exactly 10 ms. IsSet is used and not Wait, because the
    // callback is expected to have run by the time Advance returns.
    timers.Advance(9);
    EXPECT_FALSE(recorder.done.IsSet());
    timers.Advance(1);
    ASSERT_TRUE(recorder.done.IsSet());
    EXPECT_EQ(recorder.answers, (Strings{"127.0.0.1"}));
    SilentUdpServer::Datagram datagram;
    EXPECT_FALSE(silent.Receive(datagram, 100));

    // Any other spelling or type asks the servers.
    for (auto [name, type] : {std::pair{"LOCALHOST", qtAddress}, std::pair{"localhost", qtMailExchange}}) {
        // A new Recorder is needed, as the first one is already set, and its request must end
        // before it leaves the scope.
        Recorder other;
        uint32_t id = 0;
        Query(false, type, name, &other, nullptr, id);
        ASSERT_TRUE(silent.Receive(datagram)) << name;
        // No one will answer this request. Releasing it here keeps it from calling a Recorder that
        // is gone and from failing the count in TearDown.
        Release(id);
    }
}

// ------------------------------------------------------------------ time-outs

TEST_F(DnsClient, SilentUdpServersAreAskedInTurnThenTimeOut) {
    SilentUdpServer first, second;
    CDnsSettings settings = SafeSettings();
    // The order of the list is the order of asking. On the fake clock the first server is asked at
    // 0, the second at 3000, and the request ends with an error at 6000.
    settings.systemServers = {first.GetServer(), second.GetServer()};
    ScopedSettings scoped(settings);

    Recorder recorder;
    uint32_t request = 0;
    Query(false, qtAddress, "host.test", &recorder, nullptr, request);
    SilentUdpServer::Datagram datagram;
    ASSERT_TRUE(first.Receive(datagram));
    // Real waiting time with the fake clock standing still: the second server must not be asked
    // until the first one's 3000 ms are over.
    EXPECT_FALSE(second.Receive(datagram, 50));
    // One millisecond short of the limit and then the last one, so that a time-out that is too
    // early and one that is too late both fail the test.
    timers.Advance(2999);
    EXPECT_FALSE(second.Receive(datagram, 50));
    timers.Advance(1);
    ASSERT_TRUE(second.Receive(datagram));
    timers.Advance(2999);
    EXPECT_FALSE(recorder.done.IsSet());
    timers.Advance(1);
    ASSERT_TRUE(recorder.done.IsSet());
    EXPECT_EQ(recorder.Error(), "Timeout");
    EXPECT_EQ(recorder.code, -1);
    // A request that has ended must not leave a timer armed.
    EXPECT_EQ(timers.GetCount(), 0u);
}

TEST_F(DnsClientWithServer, UdpFailsOverToTheSecondServer) {
    SilentUdpServer silent;
    CDnsSettings settings = SafeSettings();
    settings.systemServers = {silent.GetServer(), server->GetServer()};
    ScopedSettings scoped(settings);

    Recorder recorder;
    uint32_t request = 0;
    Query(false, qtAddress, "host.test", &recorder, nullptr, request);
    SilentUdpServer::Datagram datagram;
    ASSERT_TRUE(silent.Receive(datagram));
    // dnsmasq would answer within moments if it were asked too soon. No result during this real
    // 100 ms shows that the client is still waiting for the silent server.
    EXPECT_FALSE(recorder.done.Wait(100));
    timers.Advance(3000);
    ASSERT_TRUE(recorder.done.Wait());
    ASSERT_TRUE(recorder.ok) << recorder.Error();
    EXPECT_EQ(recorder.answers, (Strings{"10.1.2.3"}));
}

TEST_F(DnsClientWithServer, TcpFailsOverFromAClosedPort) {
    Recorder recorder;
    uint32_t request = 0;
    CDnsSettings settings = SafeSettings();
    settings.systemServers = {kClosedServer, server->GetServer()};
    ScopedSettings scoped(settings);
    // The clock is not moved anywhere in this test. The failed connection itself, and not a
    // time-out, has to send the request on to the next server.
    Query(true, qtMailExchange, "mail.test", &recorder, nullptr, request);
    ASSERT_TRUE(recorder.done.Wait());
    ASSERT_TRUE(recorder.ok) << recorder.Error();
    EXPECT_EQ(recorder.Sorted(), (Strings{"mx1.test", "mx2.test"}));
}

// Lists in which no server can be reached, each with its own text. The same empty list reads
// differently by transport: UDP reports a time-out, TCP says that no servers were found. An
// address that cannot be used is named in the text when it is the second one, but not when it is
// the first.
TEST_F(DnsClient, ServerListsThatEndAtOnce) {
    struct Case {
        bool useTcp;
        std::vector<std::string> servers;
        const char* text;
    } cases[] = {
        {false, {}, "Timeout"},  // as soon as the socket is open
        {true, {}, "No dns servers found"},
        {true, {"not-an-address"}, "Could not start connection to dns server [WSAConnectError]"},
        {true, {kClosedServer, "bad"}, "Could not start connection to dns server:bad [WSAConnectError]"},
        {true, {kClosedServer, kClosedServer}, "No response received"},
    };
    for (const Case& c : cases) {
        CDnsSettings settings = SafeSettings();
        settings.systemServers = c.servers;
        ScopedSettings scoped(settings);
        Recorder recorder;
        uint32_t request = 0;
        Query(c.useTcp, qtAddress, "host.test", &recorder, nullptr, request);
        ASSERT_TRUE(recorder.done.Wait()) << c.text;
        EXPECT_EQ(recorder.Error(), c.text);
        // The fake clock still stands at its start, so no time-out was waited for on the way to
        // the error.
        EXPECT_EQ(timers.Now(), 0u);
    }
}

// Over TCP a time-out is final. Only a connection that could not be made leads on to the next
// server, whereas UDP asks the next one after a time-out as well.
TEST_F(DnsClient, TcpServerThatNeverAnswersTimesOutWithoutAskingTheNext) {
    TcpServer silent;  // accepts in the kernel, never reads or writes
    // The counter and its mutex are declared before the server whose handler uses them, so they
    // are destroyed after it.
    int nextConnections = 0;
    std::mutex lock;
    TcpServer next([&](int) {
        std::lock_guard<std::mutex> guard(lock);
        ++nextConnections;
    });
    CDnsSettings settings = SafeSettings();
    settings.systemServers = {silent.GetServer(), next.GetServer()};
    ScopedSettings scoped(settings);

    Recorder recorder;
    uint32_t request = 0;
    Query(true, qtAddress, "host.test", &recorder, nullptr, request);
    // The timer is armed once the connection stands.
    for (int i = 0; i < 500 && timers.GetCount() == 0; ++i) recorder.done.Wait(10);
    // The loop gives the connection up to 500 waits of 10 ms, five seconds of real time. If no
    // timer were armed by then, Advance would have nothing to fire and the checks below would
    // mislead.
    ASSERT_EQ(timers.GetCount(), 1u);
    timers.Advance(2999);
    EXPECT_FALSE(recorder.done.IsSet());
    timers.Advance(1);
    ASSERT_TRUE(recorder.done.IsSet());
    EXPECT_EQ(recorder.Error(), "DNS timeout");
    // Clearing the signal makes a second callback visible. The wait also gives a wrongly started
    // connection to the next server time to arrive before it is counted.
    recorder.done.Reset();
    EXPECT_FALSE(recorder.done.Wait(100));
    std::lock_guard<std::mutex> guard(lock);
    EXPECT_EQ(nextConnections, 0);
}

// ------------------------------------------------------ TCP length prefix

TEST(DnsTcpReply, ReassemblesHoweverTheChunksAreCut) {
    Bytes reply(300);
    // Changing values show a piece that is lost, doubled or out of place. They wrap at 256, so
    // octet 37 holds 259 - 256 = 3.
    for (size_t i = 0; i < reply.size(); ++i) reply[i] = static_cast<uint8_t>(i * 7);
    // The length prefix, high octet first: 0x012C is 300.
    Bytes framed = {0x01, 0x2C};
    framed.insert(framed.end(), reply.begin(), reply.end());
    framed.push_back(0xEE);  // beyond the reply: dropped

    // The stream has 303 octets. Size 1 splits the prefix, 2 ends exactly on it and 3 mixes it
    // with the first octet of the reply. With 1 and 2 the reply is complete at octet 302, so the
    // surplus one is not fed; with 3, 299 and 303 it arrives in the last chunk.
    for (size_t chunk : {size_t{1}, size_t{2}, size_t{3}, size_t{299}, framed.size()}) {
        Tav::Ng::Dns::_Private::CDnsTcpReply assembly;
        bool complete = false;
        size_t at = 0;
        // Feed returns true with the chunk that completes the reply, and nothing may be fed after
        // that. The last chunk is shortened so that it does not read beyond the buffer.
        while (at < framed.size() && !complete) {
            const size_t take = std::min(chunk, framed.size() - at);
            complete = assembly.Feed(framed.data() + at, take);
            at += take;
        }
        ASSERT_TRUE(complete) << chunk;
        EXPECT_EQ(assembly.GetReply(), reply) << chunk;
    }

    // An empty reply is complete with its prefix.
    Tav::Ng::Dns::_Private::CDnsTcpReply empty;
    const uint8_t zero[] = {0};
    // Half a prefix says nothing about the length yet, so even an empty reply needs both octets
    // before it counts as complete.
    EXPECT_FALSE(empty.Feed(zero, 1));
    EXPECT_TRUE(empty.Feed(zero, 1));
    EXPECT_TRUE(empty.GetReply().empty());
}

TEST_F(DnsClient, ReplySentOneOctetAtATimeOverTcp) {
    TcpServer trickle([](int socket) {
        Bytes query = ReadTcpMessage(socket);
        Bytes reply = AddressReply(query, {10, 20, 30, 40});
        Bytes framed = {static_cast<uint8_t>(reply.size() >> 8), static_cast<uint8_t>(reply.size())};
        framed.insert(framed.end(), reply.begin(), reply.end());
        int on = 1;
        // TCP_NODELAY keeps the kernel from gathering small writes into one segment. Together with
        // the pause it makes the 45 octets, prefix included, likely to reach the client in many
        // separate reads.
        setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        for (uint8_t octet : framed) {
            WriteAll(socket, &octet, 1);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    Recorder recorder;
    uint32_t request = 0;
    QueryServer(true, qtAddress, "host.test", trickle.GetServer(), &recorder, nullptr, request);
    ASSERT_TRUE(recorder.done.Wait());
    ASSERT_TRUE(recorder.ok) << recorder.Error();
    EXPECT_EQ(recorder.answers, (Strings{"10.20.30.40"}));
}

// ------------------------------------------------------------ reply matching

// Datagrams that are not the reply are passed over: the request goes on
// waiting and takes the real reply that follows.
TEST_F(DnsClient, UdpReplyOnlyFromTheServerAskedWithTheQueryAndItsId) {
    SilentUdpServer server;
    SilentUdpServer stranger;
    // Another loopback address, the server's port.
    SilentUdpServer impostor("127.0.0.2", server.GetPort());
    // A port of 0 would mean that the impostor has no usable socket, and its case would pass
    // without testing anything.
    ASSERT_NE(impostor.GetPort(), 0);
    struct Case {
        const char* what;
        SilentUdpServer* from;
        void (*spoil)(Bytes& reply);
    };
    // Offsets for host.test: the name takes octets 12 to 22, with its first letter at 13, the type
    // 23 and 24, the class 25 and 26. Octet 5 is the low part of the question count, and the top
    // bit of octet 2 marks a reply. The name has to match letter for letter, so capitals are
    // refused too.
    const std::vector<Case> cases = {
        {"from another port", &stranger, [](Bytes&) {}},
        {"from another address", &impostor, [](Bytes&) {}},
        {"with another id", &server, [](Bytes& r) { r[1] ^= 0x01; }},
        {"a runt", &server, [](Bytes& r) { r.resize(1); }},
        {"with only a header", &server, [](Bytes& r) { r.resize(12); }},
        {"with another name", &server, [](Bytes& r) { r[13] = 'x'; }},
        {"with the name in capitals", &server, [](Bytes& r) { r[13] = 'H'; }},
        {"with another type", &server, [](Bytes& r) { r[12 + 12] = 28; }},  // AAAA for "host.test"
        {"with another class", &server, [](Bytes& r) { r[12 + 14] = 3; }},
        {"with two questions", &server, [](Bytes& r) { r[5] = 2; }},
        {"that is a query", &server, [](Bytes& r) { r[2] &= 0x7F; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Recorder recorder;
        const SilentUdpServer::Datagram query = AskForHost(server, recorder);
        ASSERT_FALSE(query.data.empty());
        Bytes spoiled = AddressReply(query.data, {6, 6, 6, 6});
        c.spoil(spoiled);
        c.from->SendTo(query.fromPort, spoiled);
        // What reaches the socket after the spoiled datagram settles the
        // request; the spoiled one, had it been taken, would have come first.
        server.SendTo(query.fromPort, AddressReply(query.data, {1, 2, 3, 4}));
        ASSERT_TRUE(recorder.done.Wait());
        ASSERT_TRUE(recorder.ok) << recorder.Error();
        EXPECT_EQ(recorder.answers, (Strings{"1.2.3.4"}));
    }
}

// Sixteen requests are asked one after the other and the ids and source ports compared. The limits
// leave room for chance: one id may repeat, ports may repeat up to half the time, and fewer than
// three ids may follow directly on the one before.
TEST_F(DnsClient, QueryIdsAndSourcePortsAreRandom) {
    SilentUdpServer server;
    std::set<uint16_t> ids, ports;
    std::vector<uint16_t> idOrder;
    for (int i = 0; i < 16; ++i) {
        Recorder recorder;
        uint32_t request = 0;
        QueryServer(false, qtAddress, "host.test", server.GetServer(), &recorder, nullptr, request);
        SilentUdpServer::Datagram query;
        ASSERT_TRUE(server.Receive(query));
        // The id is the first two octets of the query, high one first: 0x12 and 0x34 give 0x1234.
        const uint16_t id = static_cast<uint16_t>(query.data[0] << 8 | query.data[1]);
        ids.insert(id);
        idOrder.push_back(id);
        ports.insert(query.fromPort);
        // The server does not answer, so the request has to be released before its Recorder goes
        // out of scope.
        Release(request);
    }
    EXPECT_GE(ids.size(), 15u);
    EXPECT_GE(ports.size(), 8u);
    // Counts neighbours that differ by one, as a running counter would produce. The cast lets
    // 65535 be followed by 0.
    int consecutive = 0;
    for (size_t i = 1; i < idOrder.size(); ++i)
        if (static_cast<uint16_t>(idOrder[i - 1] + 1) == idOrder[i]) ++consecutive;
    EXPECT_LT(consecutive, 3);
}

// Over TCP the server asked is the only peer: its reply to something else
// ends the request.
TEST_F(DnsClient, TcpReplyToAnotherQuestion) {
    struct Case {
        bool useTcp;
        bool changeId;
        const char* text;
    } cases[] = {
        {true, false, "The queries do not match"},
        {true, true, "The queries do not match"},
    };
    for (const Case& c : cases) {
        // Changes either the id or the question name but not both, so each comparison is tested
        // alone. It is declared before the server whose handler refers to it and is therefore
        // destroyed after that server.
        auto answer = [&c](const Bytes& query) {
            Bytes reply = AddressReply(query, {1, 1, 1, 1});
            if (c.changeId)
                reply[0] ^= 0x10;
            else
                reply[13] = 'x';  // first letter of the question's name
            return reply;
        };
        SilentUdpServer udp;
        TcpServer tcp([&answer](int socket) {
            Bytes reply = answer(ReadTcpMessage(socket));
            Bytes framed = {static_cast<uint8_t>(reply.size() >> 8), static_cast<uint8_t>(reply.size())};
            framed.insert(framed.end(), reply.begin(), reply.end());
            WriteAll(socket, framed.data(), framed.size());
        });
        Recorder recorder;
        uint32_t request = 0;
        QueryServer(c.useTcp, qtAddress, "host.test", c.useTcp ? tcp.GetServer() : udp.GetServer(), &recorder, nullptr,
                    request);
        if (!c.useTcp) {
            SilentUdpServer::Datagram query;
            ASSERT_TRUE(udp.Receive(query));
            udp.SendTo(query.fromPort, answer(query.data));
        }
        ASSERT_TRUE(recorder.done.Wait()) << c.text;
        EXPECT_EQ(recorder.Error(), c.text);
    }
}

// -------------------------------------------------------------- life cycle

TEST_F(DnsClient, ReleaseRightAfterQueryEndsItWithoutCallback) {
    SilentUdpServer server;
    Recorder recorder;
    uint32_t request = 0;
    QueryServer(false, qtAddress, "host.test", server.GetServer(), &recorder, nullptr, request);
    ASSERT_NE(request, 0u);
    EXPECT_EQ(GetRequestCount(), 1u);
    // Release sets the variable it is given to 0, so the id has to be copied first for the second
    // release and for the lookup at the end.
    const uint32_t id = request;
    Release(request);
    EXPECT_EQ(request, 0u);
    EXPECT_EQ(GetRequestCount(), 0u);
    EXPECT_EQ(timers.GetCount(), 0u);
    // Far beyond the 3000 ms of a UDP time-out. If a timer had survived the release, it would fire
    // here and call the Recorder.
    timers.Advance(10000);
    EXPECT_FALSE(recorder.done.Wait(100));

    // Releasing the id again finds nothing and only clears the variable.
    uint32_t again = id;
    Release(again);
    EXPECT_EQ(again, 0u);
    EXPECT_EQ(GetRequestCount(), 0u);
    EXPECT_EQ(CTav::CSystemReferences::GetInstance().Find(id), nullptr);
}

TEST_F(DnsClient, ReleaseOfATcpRequestWithAFailurePending) {
    // The failure thread reports under the framework lock; holding it from
    // the query to the release leaves it nobody to report to.
    Recorder recorder;
    {
        // The lock has to be given up before the wait below. Only then can the failure thread go
        // on, find the request released and show that it stays silent.
        Tav::Ng::Synchronization::CFrameworkLock lock;
        uint32_t request = 0;
        QueryServer(true, qtAddress, "host.test", "not-an-address", &recorder, nullptr, request);
        Release(request);
    }
    EXPECT_FALSE(recorder.done.Wait(200));
}

TEST_F(DnsClient, NameThatCannotBeEncoded) {
    Recorder recorder;
    uint32_t request = 0;
    // A label may have at most 63 octets, so one of 64 cannot be put into a query. The failure is
    // reported through the callback like any other, and nothing needs to listen at the given
    // address.
    QueryServer(false, qtAddress, std::string(64, 'a') + ".test", kClosedServer, &recorder, nullptr, request);
    ASSERT_TRUE(recorder.done.Wait());
    EXPECT_EQ(recorder.Error(), "The name could not be encoded");
}

TEST_F(DnsClient, IdsAreDistinctAndNeverZero) {
    SilentUdpServer server;
    std::set<uint32_t> ids;
    std::vector<uint32_t> requests(20);
    Recorder recorder;
    // All twenty requests are open at the same time, so the ids must differ among live requests
    // and not merely from one to the next.
    for (uint32_t& request : requests) {
        QueryServer(false, qtAddress, "host.test", server.GetServer(), &recorder, nullptr, request);
        // 0 stands for no request, as Release shows by writing it back. The test asks for at least
        // 2, so 1 must not be handed out either.
        EXPECT_GE(request, 2u);
        ids.insert(request);
    }
    EXPECT_EQ(ids.size(), requests.size());
    // The shared Recorder and the server are still alive here, which they must be until the last
    // request has been released.
    for (uint32_t& request : requests) Release(request);
}

}  // namespace
