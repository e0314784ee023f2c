// The portal layer without network: its message on the wire (byte tables,
// dumps), the dispatch of received kinds, instance selection, sessions
// (start, answers, refusal, move to another instance, the peer allow-list)
// and the signalling replays. Each peer link is a recording link object;
// the test plays the peers by feeding their encoded messages to the portal.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "framework/connections/SystemReferences.h"
#include "framework/core/sync/Synchronization.h"
#include "framework/services/portal/Portal.h"
#include "framework/services/portal/PortalMessage.h"
#include "framework/services/portal/PortalSignaling.h"
#include "framework/services/portal/PortalV2.h"
#include "tests/framework/messaging/messaging_test_support.h"
#include "tests/framework/services/service_support.h"
#include "tests/framework/services/wire_support.h"

// This file's names, apart from those of the files compiled in its batch.
namespace portal_test {

namespace {

namespace pv2 = Tav::Ng::PortalV2;
namespace priv = Tav::Ng::PortalV2::_Private;
using Msg = priv::CPortalMsg;
using messaging_test::Hex;
using services_test::CTextMsg;
using services_test::Encode;
using services_test::HexOf;
using services_test::Record;
using services_test::StringField;
using services_test::TextOf;
using Tav::Ng::Synchronization::CFrameworkLock;
using Bytes = std::vector<uint8_t>;

// The first 8 bytes of the MD5 digest of each IE name (md5sum).
constexpr const char* kMessageType = "20b67ff6d86442b2";
constexpr const char* kMessageTypeV2 = "58405c554ccad83a";
constexpr const char* kPortalVersion = "7f797e153e7869f5";
constexpr const char* kProcessInfo = "72b048930550a0e1";
constexpr const char* kState = "46a2a41cc6e55204";
constexpr const char* kQuery = "66c1b4c7f3dc385b";
constexpr const char* kEndPointMsg = "ebf0dfc31ac8672d";
constexpr const char* kReason = "fffcb4d1e12c96b2";
constexpr const char* kNotTheLastResponse = "4d3b30ff6ecc9c3d";
constexpr const char* kInstanceSpecifier = "cc41141ddeed7f87";

class PortalMessage : public ::testing::Test {
protected:
    CFrameworkLock m_lock;
    Msg m_message;
};

TEST_F(PortalMessage, KindsOnTheWire) {
    struct Row {
        const char* name;
        void (*build)(Msg&);
        std::string wire;
    };
    const Row rows[] = {
        {"identification of an up side with its portal name",
         [](Msg& m) {
             m.m_messageType.m_value = Msg::CIEMessageType::Identification;
             m.m_messageType.SetPresent(true);
             m.m_portalVersion.m_version = 4;
             m.m_portalVersion.m_language = Msg::CIEPortalVersion::Cpp;
             m.m_portalVersion.SetPresent(true);
             auto& p = m.m_processInfo;
             p.m_name = "talmo";
             p.m_instanceNumber = 2;
             p.m_distribution = 1;
             p.m_version = "1.00";
             p.m_distributionSize = 3;
             p.m_instanceString = "2";
             p.m_computerName = "PC";
             p.m_priority = -1;
             p.SetPresent(true);
             m.m_state.m_value = Msg::CIEState::Up;
             m.m_state.SetPresent(true);
             m.m_instanceSpecifier.m_text = "mail";
             m.m_instanceSpecifier.SetPresent(true);
         },
         Record(kMessageType, "01 00000001") + Record(kPortalVersion, "01 00000004 00000001") +
             Record(kProcessInfo, "01" + StringField("talmo") + "00000002 00000001" + StringField("1.00") + "00000003" +
                                      StringField("2") + StringField("PC") + "FFFFFFFF") +
             Record(kState, "01 00000001") + Record(kInstanceSpecifier, "01" + StringField("mail"))},
        {"session start: Reserved 1, the id, created by the sender, the payload",
         [](Msg& m) {
             m.m_messageType.m_value = Msg::CIEMessageType::MessageFromClient;
             m.m_messageType.SetPresent(true);
             m.m_messageTypeV2.m_value = Msg::CIEMessageTypeV2::StartSession;
             m.m_messageTypeV2.SetPresent(true);
             m.m_query.m_id = 0x0102030405060708ull;
             m.m_query.m_idCreatedBySender = true;
             m.m_query.SetPresent(true);
             const uint8_t bytes[] = {0xAA, 0xBB};
             m.m_endPointMsg.m_data.SetData(bytes, 2);
             m.m_endPointMsg.SetPresent(true);
         },
         Record(kMessageType, "01 00000004") + Record(kMessageTypeV2, "01 00000003") +
             Record(kQuery, "01 00000001 0102030405060708 01") + Record(kEndPointMsg, "01 00000002 AABB")},
        {"refusal of a side that is down",
         [](Msg& m) {
             m.m_messageType.m_value = Msg::CIEMessageType::SessionFailedAtServer;
             m.m_messageType.SetPresent(true);
             m.m_state.m_value = Msg::CIEState::Down;
             m.m_state.SetPresent(true);
             m.m_query.m_id = 5;
             m.m_query.SetPresent(true);
             m.m_reason.m_text = "instance is down";
             m.m_reason.SetPresent(true);
         },
         Record(kMessageType, "01 00000005") + Record(kState, "01 00000002") +
             Record(kQuery, "01 00000001 0000000000000005 00") +
             Record(kReason, "01" + StringField("instance is down"))},
        {"an answer with more to follow",
         [](Msg& m) {
             m.m_messageType.m_value = Msg::CIEMessageType::MessageFromServer;
             m.m_messageType.SetPresent(true);
             m.m_notTheLastResponse.SetPresent(true);
         },
         Record(kMessageType, "01 00000006") + Record(kNotTheLastResponse, "01")},
    };
    for (const Row& row : rows) {
        m_message.Clear();
        row.build(m_message);
        const Bytes bytes = Encode(m_message);
        EXPECT_EQ(HexOf(bytes), HexOf(Hex(row.wire))) << row.name;
        Msg back;
        ASSERT_TRUE(back.DecodeRaw(bytes.data(), static_cast<uint32_t>(bytes.size()))) << row.name;
        EXPECT_EQ(back.Dump(), m_message.Dump()) << row.name;
    }
}

TEST_F(PortalMessage, DumpsNamesPaddedFieldsUnknownKindsAndTheBareReservedNumber) {
    EXPECT_EQ(m_message.m_query.m_reserved.GetRaw(), 1);  // set when built
    m_message.m_messageType.m_value = static_cast<Msg::CIEMessageType::EMessageType>(7);
    m_message.m_messageType.SetPresent(true);
    m_message.m_processInfo.m_distributionSize = 2;
    m_message.m_processInfo.SetPresent(true);
    m_message.m_query.SetPresent(true);
    m_message.m_portalVersion.m_language = Msg::CIEPortalVersion::CSharp;
    m_message.m_portalVersion.SetPresent(true);
    m_message.m_state.m_value = Msg::CIEState::RequestDown;
    m_message.m_state.SetPresent(true);
    const std::string dump = m_message.Dump();
    EXPECT_NE(dump.find("Unknown (7)"), std::string::npos) << dump;
    EXPECT_NE(dump.find("C# (2)"), std::string::npos) << dump;
    EXPECT_NE(dump.find("RequestDown (3)"), std::string::npos) << dump;
    EXPECT_NE(dump.find("Name            "), std::string::npos) << dump;
    EXPECT_NE(dump.find("DistributionSize"), std::string::npos) << dump;
    // Name and DistributionSize line up: same column for what follows.
    const size_t name = dump.find("Name            ");
    const size_t size = dump.find("DistributionSize");
    const size_t nameLine = dump.rfind('\n', name);
    const size_t sizeLine = dump.rfind('\n', size);
    EXPECT_EQ(dump.find(' ', name + 16) - nameLine, dump.find(' ', size + 16) - sizeLine) << dump;
    // Reserved has no names: its number alone.
    const size_t reserved = dump.find("Reserved");
    ASSERT_NE(reserved, std::string::npos);
    const std::string line = dump.substr(reserved, dump.find('\n', reserved) - reserved);
    EXPECT_NE(line.find("= 1"), std::string::npos) << line;
    EXPECT_EQ(line.find("("), std::string::npos) << line;
    // Cleared, Reserved is 1 again.
    m_message.m_query.m_reserved = static_cast<Msg::CIEQuery::EReserved>(9);
    m_message.Clear();
    EXPECT_EQ(m_message.m_query.m_reserved.GetRaw(), 1);
    EXPECT_FALSE(m_message.m_query.IsPresent());
}

// ---------------------------------------------------------------- portals over recording links

class CRecordingLink final : public priv::Connection::CBase {
public:
    CRecordingLink(uint32_t link, std::vector<Bytes>& sent) : CBase(link), m_sent(sent) {}
    bool Send(const void* data, uint32_t length) override {
        const auto* bytes = static_cast<const uint8_t*>(data);
        m_sent.emplace_back(bytes, bytes + length);
        return true;
    }

private:
    std::vector<Bytes>& m_sent;
};

using CUser = services_test::CSessionRecorder;

class CAcceptor final : public pv2::IAcceptor {
public:
    void OnSessionStart(uint32_t, uintptr_t context, uint32_t session, const Tav::Ng::Messaging::CBinaryField& payload,
                        pv2::ISession*& callback, uint32_t& userValue) override {
        started.push_back(TextOf(payload));
        sessions.push_back(session);
        contexts.push_back(context);
        callback = &user;
        userValue = 42;
    }
    std::vector<std::string> started;
    std::vector<uint32_t> sessions;
    std::vector<uintptr_t> contexts;
    CUser user;
};

struct Peer {
    priv::CInstance* instance = nullptr;
    std::vector<Bytes> sent;  // what this side sent to the peer
};

class PortalTest : public ::testing::Test {
protected:
    void SetUp() override {
        CFrameworkLock lock;
        settings.name = "portal";
        settings.acceptor = &acceptor;
        settings.acceptorContext = 77;
        settings.sessionPeers = {"10.0.0.1"};
        portal = std::make_unique<priv::CPortal>(settings, priv::CurrentServices());
        portal->m_localUp = true;
    }
    void TearDown() override {
        CFrameworkLock lock;
        portal.reset();
    }

    Peer& Connect(const std::string& address = "10.0.0.1:4000") {
        CFrameworkLock lock;
        peers.push_back(std::make_unique<Peer>());
        Peer& peer = *peers.back();
        peer.instance = portal->AddInstance(std::make_unique<CRecordingLink>(nextLink++, peer.sent), address, 4000);
        return peer;
    }
    void Receive(Peer& peer, Msg& message) {
        CFrameworkLock lock;
        const Bytes bytes = Encode(message);
        portal->OnMessage(peer.instance, bytes.data(), static_cast<uint32_t>(bytes.size()));
    }
    // The peer identifies itself: distribution, size, priority, up or not.
    void Identify(Peer& peer, int32_t distribution, int32_t size, int32_t priority, bool up, int32_t generation = 4,
                  const char* name = "peer") {
        CFrameworkLock lock;
        Msg m;
        m.m_messageType.m_value = Msg::CIEMessageType::Identification;
        m.m_messageType.SetPresent(true);
        m.m_processInfo.m_name = name;
        m.m_processInfo.m_instanceNumber = static_cast<int32_t>(peers.size());
        m.m_processInfo.m_distribution = distribution;
        m.m_processInfo.m_distributionSize = size;
        m.m_processInfo.m_priority = priority;
        m.m_processInfo.SetPresent(true);
        if (generation > 1) {
            m.m_portalVersion.m_version = generation;
            m.m_portalVersion.SetPresent(true);
        }
        if (up) {
            m.m_state.m_value = Msg::CIEState::Up;
            m.m_state.SetPresent(true);
        }
        Receive(peer, m);
    }
    void State(Peer& peer, Msg::CIEState::EState state) {
        CFrameworkLock lock;
        Msg m;
        m.m_messageType.m_value = Msg::CIEMessageType::StateChange;
        m.m_messageType.SetPresent(true);
        m.m_state.m_value = state;
        m.m_state.SetPresent(true);
        Receive(peer, m);
    }
    static std::unique_ptr<Msg> Decoded(const Bytes& bytes) {
        auto m = std::make_unique<Msg>();
        EXPECT_TRUE(m->DecodeRaw(bytes.data(), static_cast<uint32_t>(bytes.size())));
        return m;
    }

    pv2::TPortalSettings settings;
    CAcceptor acceptor;
    std::unique_ptr<priv::CPortal> portal;
    std::vector<std::unique_ptr<Peer>> peers;
    uint32_t nextLink = 9000;
};

TEST_F(PortalTest, ANewLinkIsToldWhoThisSideIsAndAnIdentificationMakesTheInstanceKnown) {
    CFrameworkLock lock;
    Peer& peer = Connect();
    ASSERT_EQ(peer.sent.size(), 1u);
    const auto hello = Decoded(peer.sent[0]);
    EXPECT_EQ(hello->m_messageType.m_value.GetRaw(), Msg::CIEMessageType::Identification);
    EXPECT_EQ(hello->m_portalVersion.m_version.Get(), 4);
    EXPECT_EQ(hello->m_portalVersion.m_language.GetRaw(), 1);
    EXPECT_EQ(hello->m_processInfo.m_distributionSize.Get(), 1);  // nothing configured: the defaults
    EXPECT_EQ(hello->m_processInfo.m_distribution.Get(), 0);
    EXPECT_EQ(hello->m_instanceSpecifier.m_text.Get(), "portal");
    EXPECT_EQ(hello->m_state.m_value.GetRaw(), Msg::CIEState::Up);
    EXPECT_EQ(portal->m_pending.size(), 1u);

    // MessageTypeV2 1 does not decide: MessageType does.
    Msg m;
    m.m_messageType.m_value = Msg::CIEMessageType::Identification;
    m.m_messageType.SetPresent(true);
    m.m_messageTypeV2.m_value = Msg::CIEMessageTypeV2::Identification;
    m.m_messageTypeV2.SetPresent(true);
    m.m_processInfo.m_name = "mailproxy";
    m.m_processInfo.m_instanceNumber = 3;
    m.m_processInfo.m_distributionSize = 1;
    m.m_processInfo.m_computerName = "HOST";
    m.m_processInfo.m_priority = 6;
    m.m_processInfo.SetPresent(true);
    Receive(peer, m);
    EXPECT_TRUE(peer.instance->m_identified);
    EXPECT_TRUE(portal->m_pending.empty());
    EXPECT_EQ(peer.instance->m_peer.instance, "3");  // no InstanceString: the number
    EXPECT_EQ(peer.instance->m_peerGeneration, 1);   // no PortalVersion
    EXPECT_FALSE(peer.instance->m_up);

    // StateChange with MessageTypeV2 2 is a state change; generation 1 gets an AckDown.
    Msg up;
    up.m_messageType.m_value = Msg::CIEMessageType::StateChange;
    up.m_messageType.SetPresent(true);
    up.m_messageTypeV2.m_value = Msg::CIEMessageTypeV2::StateChange;
    up.m_messageTypeV2.SetPresent(true);
    up.m_state.m_value = Msg::CIEState::Up;
    up.m_state.SetPresent(true);
    Receive(peer, up);
    EXPECT_TRUE(peer.instance->m_up);
    EXPECT_TRUE(portal->m_up);
    peer.sent.clear();
    State(peer, Msg::CIEState::RequestDown);
    EXPECT_FALSE(peer.instance->m_up);
    ASSERT_EQ(peer.sent.size(), 1u);
    EXPECT_EQ(Decoded(peer.sent[0])->m_state.m_value.GetRaw(), Msg::CIEState::AckDown);
    // Down again from a peer that is not up: nothing.
    State(peer, Msg::CIEState::Down);
    EXPECT_EQ(peer.sent.size(), 1u);
}

TEST_F(PortalTest, ARepeatedIdentificationMovesTheInstanceAndDropsTheEmptiedDistribution) {
    CFrameworkLock lock;
    Peer& a = Connect();
    Peer& b = Connect();
    Identify(a, 0, 2, 0, true);
    Identify(b, 0, 2, 0, true);
    Identify(a, 1, 2, 0, true);
    ASSERT_EQ(portal->m_distributions.size(), 2u);
    EXPECT_EQ(a.instance->m_distribution->Number(), 1u);
    EXPECT_EQ(portal->m_distributions.at(0)->Instances(), std::vector<priv::CInstance*>{b.instance});
    Identify(b, 1, 2, 0, true);  // distribution 0 emptied: gone
    ASSERT_EQ(portal->m_distributions.size(), 1u);
    EXPECT_EQ(portal->m_distributions.begin()->first, 1u);
    EXPECT_EQ(portal->m_distributions.at(1)->Instances().size(), 2u);
    EXPECT_TRUE(portal->m_pending.empty());
}

TEST_F(PortalTest, AnUpPeerOfGenerationFourGetsNoAckDown) {
    CFrameworkLock lock;
    Peer& peer = Connect();
    Identify(peer, 0, 1, 0, true);
    EXPECT_TRUE(peer.instance->m_up);
    peer.sent.clear();
    State(peer, Msg::CIEState::Down);
    EXPECT_FALSE(peer.instance->m_up);
    EXPECT_TRUE(peer.sent.empty());
}

TEST_F(PortalTest, SelectionTakesTheHighestPriorityRoundRobin) {
    CFrameworkLock lock;
    struct Row {
        const char* name;
        std::vector<int32_t> priorities;  // all up
        std::vector<int> downAfter;       // peers that then go down
        uint32_t upWithHighest;
        std::vector<int> candidates;  // peers selection alternates between
    };
    const Row rows[] = {
        {"5, 5, 3: the two of priority 5", {5, 5, 3}, {}, 2, {0, 1}},
        {"both of priority 5 down: the 3", {5, 5, 3}, {0, 1}, 1, {2}},
        {"one alone", {0}, {}, 1, {0}},
        {"all down: none", {4, 4}, {0, 1}, 0, {}},
    };
    for (const Row& row : rows) {
        portal = std::make_unique<priv::CPortal>(settings, priv::CurrentServices());
        peers.clear();
        for (int32_t priority : row.priorities) Identify(Connect(), 0, 1, priority, true);
        for (int index : row.downAfter) State(*peers[index], Msg::CIEState::Down);
        priv::CDistribution* distribution = portal->SelectDistribution(nullptr, false);
        ASSERT_NE(distribution, nullptr) << row.name;
        EXPECT_EQ(distribution->UpCountWithHighestPriority(), row.upWithHighest) << row.name;
        std::map<priv::CInstance*, int> chosen;
        for (int i = 0; i < 6; ++i) {
            priv::CInstance* instance = distribution->SelectInstance();
            if (row.candidates.empty()) {
                EXPECT_EQ(instance, nullptr) << row.name;
                continue;
            }
            ++chosen[instance];
        }
        if (row.candidates.empty()) continue;
        ASSERT_EQ(chosen.size(), row.candidates.size()) << row.name;
        for (int index : row.candidates)
            EXPECT_EQ(chosen[peers[index]->instance], 6 / static_cast<int>(row.candidates.size())) << row.name;
    }
}

TEST_F(PortalTest, AnInstanceWhoseLinkClosedIsNeverSelected) {
    CFrameworkLock lock;
    Peer& a = Connect();
    Peer& b = Connect();
    Identify(a, 0, 1, 5, true);
    Identify(b, 0, 1, 5, true);
    priv::CDistribution* distribution = portal->SelectDistribution(nullptr, true);
    ASSERT_NE(distribution, nullptr);
    portal->OnClosed(a.instance);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(distribution->SelectInstance(), b.instance);
}

TEST_F(PortalTest, DistributionsAreTakenRoundRobinAmongTheKnownKeys) {
    CFrameworkLock lock;
    struct Row {
        const char* name;
        int32_t size;
        std::vector<int32_t> known;
    };
    const Row rows[] = {
        {"size 3, 0 and 2 known: never key 1", 3, {0, 2}},
        {"size 0: nothing", 0, {0}},
    };
    for (const Row& row : rows) {
        portal = std::make_unique<priv::CPortal>(settings, priv::CurrentServices());
        peers.clear();
        for (int32_t number : row.known) Identify(Connect(), number, row.size, 0, true);
        std::map<uint32_t, int> chosen;
        for (int i = 0; i < 8; ++i) {
            priv::CDistribution* distribution = portal->SelectDistribution(nullptr, true);
            if (row.size == 0) {
                EXPECT_EQ(distribution, nullptr) << row.name;
                continue;
            }
            ASSERT_NE(distribution, nullptr) << row.name;
            ++chosen[distribution->Number()];
        }
        if (row.size == 0) continue;
        EXPECT_EQ(chosen.size(), 2u) << row.name;
        EXPECT_EQ(chosen.count(1), 0u) << row.name;
        EXPECT_GE(chosen[0], 2) << row.name;
        EXPECT_GE(chosen[2], 2) << row.name;
    }
}

// What the configuration says this side is, changed while links are up:
// every link is told again (the list runs SendIdentifications when changes
// were applied), and peers that cannot follow are reported.
class IdentificationTest : public PortalTest {
protected:
    void SetUp() override {
        PortalTest::SetUp();
        CFrameworkLock lock;
        pv2::TPortalServices services;
        services.store = &configuration.Store();
        services.pushService = &configuration.Push();
        services.identity.application = "talmo";
        portal = std::make_unique<priv::CPortal>(settings, priv::ResolveServices(services));
        m_previous = CStatusMessageInterface::SetObserver(&Observe, this);
    }
    void TearDown() override {
        CStatusMessageInterface::SetObserver(m_previous, nullptr);
        PortalTest::TearDown();
    }
    static void Observe(const CStatusMessage& message, void* context) {
        auto* self = static_cast<IdentificationTest*>(context);
        self->reports.push_back(std::to_string(message.GetStatusNumber()) + "/" +
                                std::to_string(message.GetStatusType()) + " " + message.GetText(1003) + "|" +
                                message.GetText(1559) + "|" + message.GetText(1045) + "|" + message.GetText(1043));
    }

    services_test::CConfiguration configuration;
    std::vector<std::string> reports;
    CStatusMessageInterface::Observer m_previous = nullptr;
};

TEST_F(IdentificationTest, ChangesAreSentAgainAndPeersThatCannotFollowAreReported) {
    Peer& pending = Connect("10.0.0.7:1");
    Peer& old = Connect();
    Peer& current = Connect();
    {
        CFrameworkLock lock;
        Identify(old, 0, 1, 0, true, 2, "old");
        Identify(current, 0, 1, 0, true, 4, "new");
    }
    EXPECT_TRUE(reports.empty());  // the first identification of a link reports nothing
    configuration.Set("\\applications\\talmo\\system\\Distribution", "DistributionSize", "2");
    configuration.Set("Distribution", "Priority", "7");
    for (Peer* peer : {&pending, &old, &current}) peer->sent.clear();
    {
        CFrameworkLock lock;
        portal->SendIdentifications();
    }
    const std::string text = "The distributionsize changed, the other party ";
    EXPECT_EQ(reports, (std::vector<std::string>{
                           "1388/3 10.0.0.7:1|||" + text + "might not support this and needs to be restarted",
                           "1388/3 |old|3|" + text + "does not support this and needs to be restarted"}));
    for (Peer* peer : {&pending, &old, &current}) {
        ASSERT_EQ(peer->sent.size(), 1u);
        const auto hello = Decoded(peer->sent[0]);
        EXPECT_EQ(hello->m_processInfo.m_distributionSize.Get(), 2);
        EXPECT_EQ(hello->m_processInfo.m_priority.Get(), 7);
        EXPECT_EQ(hello->m_processInfo.m_name.Get(), "talmo");
    }

    // Distribution 3 of 2: only an identified peer of generation 4 or more
    // hears of it; a new link gets nothing.
    reports.clear();
    configuration.Set("Distribution", "Distribution", "3");
    for (Peer* peer : {&pending, &old, &current}) peer->sent.clear();
    {
        CFrameworkLock lock;
        portal->SendIdentifications();
    }
    EXPECT_EQ(reports.size(), 2u);
    EXPECT_TRUE(pending.sent.empty());
    EXPECT_TRUE(old.sent.empty());
    ASSERT_EQ(current.sent.size(), 1u);
    EXPECT_EQ(Decoded(current.sent[0])->m_processInfo.m_distribution.Get(), 3);
    Peer& late = Connect("10.0.0.8:1");
    EXPECT_TRUE(late.sent.empty());
}

// ---------------------------------------------------------------- sessions

class SessionTest : public PortalTest {
protected:
    uint32_t Start(const std::string& text, uint32_t value = 1) {
        CFrameworkLock lock;
        CTextMsg payload(text);
        auto* session = portal->StartSession(payload, &user, value);
        EXPECT_NE(session, nullptr);
        return session ? session->handle : 0;
    }
    // The last start a peer received: its id and payload text.
    static std::pair<uint64_t, std::string> LastStart(Peer& peer) {
        const auto started = Decoded(peer.sent.back());
        EXPECT_EQ(started->m_messageTypeV2.m_value.GetRaw(), Msg::CIEMessageTypeV2::StartSession);
        EXPECT_EQ(started->m_messageType.m_value.GetRaw(), Msg::CIEMessageType::MessageFromClient);
        EXPECT_TRUE(started->m_query.m_idCreatedBySender.Get());
        return {started->m_query.m_id.Get(), TextOf(started->m_endPointMsg.m_data)};
    }
    void Answer(Peer& peer, uint64_t id, int kindV2, int kind, const char* text, bool more = false,
                const char* reason = nullptr, bool stateDown = false) {
        CFrameworkLock lock;
        Msg m;
        if (kindV2 != 0) {
            m.m_messageTypeV2.m_value = static_cast<Msg::CIEMessageTypeV2::EMessageType>(kindV2);
            m.m_messageTypeV2.SetPresent(true);
        }
        if (kind != 0) {
            m.m_messageType.m_value = static_cast<Msg::CIEMessageType::EMessageType>(kind);
            m.m_messageType.SetPresent(true);
        }
        m.m_query.m_id = id;
        m.m_query.m_idCreatedBySender = false;
        m.m_query.SetPresent(true);
        if (text != nullptr) {
            CTextMsg payload(text);
            m.m_endPointMsg.m_data.SetFromMessage(payload);
            m.m_endPointMsg.SetPresent(true);
        }
        if (more) m.m_notTheLastResponse.SetPresent(true);
        if (reason != nullptr) {
            m.m_reason.m_text = reason;
            m.m_reason.SetPresent(true);
        }
        if (stateDown) {
            m.m_state.m_value = Msg::CIEState::Down;
            m.m_state.SetPresent(true);
        }
        Receive(peer, m);
    }
    pv2::TSessionStatistics& Stats() REQUIRES(TAV_FRAMEWORK_MUTEX) { return portal->m_statistics; }

    CUser user;
};

TEST_F(SessionTest, AClientSessionHearsItsAnswersUntilTheLastOne) {
    CFrameworkLock lock;
    Peer& a = Connect();
    Identify(a, 0, 1, 0, true);
    const uint32_t handle = Start("question", 5);
    const auto [id, text] = LastStart(a);
    EXPECT_EQ(text, "question");
    EXPECT_EQ(Stats().clientNow, 1u);
    Answer(a, id, Msg::CIEMessageTypeV2::SessionMessage, 0, "first half");
    Answer(a, id, Msg::CIEMessageTypeV2::SessionMessage, 0, nullptr);  // without EndPointMsg: ignored
    Answer(a, id, 0, Msg::CIEMessageType::MessageFromServer, "second half", true);
    Answer(a, id + 1000, Msg::CIEMessageTypeV2::SessionMessage, 0, "someone else's");
    Answer(a, id, 0, Msg::CIEMessageType::MessageFromServer, "the end");
    EXPECT_EQ(user.heard,
              (std::vector<std::string>{"message 5 first half", "message 5 second half", "stopped 5 the end"}));
    EXPECT_EQ(Stats().clientNow, 0u);
    EXPECT_EQ(Stats().clientEnded, 1u);
    EXPECT_EQ(CTav::GetSystemReference(handle), nullptr);

    // Ids count on: the next session has the next one.
    Start("again");
    EXPECT_EQ(LastStart(a).first, id + 1);
    Answer(a, id + 1, Msg::CIEMessageTypeV2::FailSession, 0, nullptr, false, "broken");
    EXPECT_EQ(user.heard.back(), "failed 1 broken");
}

TEST_F(SessionTest, AStartIsRefusedWithoutAnUpInstance) {
    CFrameworkLock lock;
    CTextMsg payload("x");
    EXPECT_EQ(portal->StartSession(payload, &user, 0), nullptr);  // no distribution
    Peer& a = Connect();
    Identify(a, 0, 1, 0, false);
    EXPECT_EQ(portal->StartSession(payload, &user, 0), nullptr);  // not up
    EXPECT_EQ(Stats().clientNow, 0u);
    EXPECT_EQ(Stats().clientEnded, 0u);
}

TEST_F(SessionTest, ARefusalWithStateDownMovesTheSessionToAnotherInstance) {
    CFrameworkLock lock;
    Peer& a = Connect();
    Peer& b = Connect();
    Identify(a, 0, 1, 9, true);
    Identify(b, 0, 1, 1, true);
    const uint32_t handle = Start("payload bytes", 3);
    const auto [id, text] = LastStart(a);  // the higher priority
    const auto first = Decoded(a.sent.back());
    const Bytes firstPayload(first->m_endPointMsg.m_data.GetData(),
                             first->m_endPointMsg.m_data.GetData() + first->m_endPointMsg.m_data.GetLength());
    // a went down, but its Down arrives after this side's start: it refuses.
    State(a, Msg::CIEState::Down);
    Answer(a, id, 0, Msg::CIEMessageType::SessionFailedAtServer, nullptr, false, "instance is down", true);
    EXPECT_TRUE(user.heard.empty());
    ASSERT_FALSE(b.sent.empty());
    const auto [movedId, movedText] = LastStart(b);
    EXPECT_EQ(movedId, id);
    EXPECT_EQ(movedText, "payload bytes");
    const auto moved = Decoded(b.sent.back());
    EXPECT_EQ(Bytes(moved->m_endPointMsg.m_data.GetData(),
                    moved->m_endPointMsg.m_data.GetData() + moved->m_endPointMsg.m_data.GetLength()),
              firstPayload);
    EXPECT_EQ(CTav::GetSystemReference(handle) != nullptr, true);
    Answer(b, id, Msg::CIEMessageTypeV2::StopSession, 0, "done");
    EXPECT_EQ(user.heard, (std::vector<std::string>{"stopped 3 done"}));
    EXPECT_EQ(Stats().clientNow, 0u);
}

TEST_F(SessionTest, ARefusalWithoutStateDownFailsTheSession) {
    CFrameworkLock lock;
    Peer& a = Connect();
    Peer& b = Connect();
    Identify(a, 0, 1, 9, true);
    Identify(b, 0, 1, 1, true);
    Start("x", 8);
    const uint64_t id = LastStart(a).first;
    const size_t toB = b.sent.size();
    Answer(a, id, 0, Msg::CIEMessageType::SessionFailedAtServer, nullptr, false, "session peer not allowed");
    EXPECT_EQ(user.heard, (std::vector<std::string>{"failed 8 session peer not allowed"}));
    EXPECT_EQ(b.sent.size(), toB);
}

TEST_F(SessionTest, AServedSessionReachesTheAcceptorAndEndsWithTheServersAnswer) {
    CFrameworkLock lock;
    Peer& a = Connect();
    Identify(a, 0, 1, 0, true);
    Msg start;
    start.m_messageType.m_value = Msg::CIEMessageType::MessageFromClient;
    start.m_messageType.SetPresent(true);
    start.m_messageTypeV2.m_value = Msg::CIEMessageTypeV2::StartSession;
    start.m_messageTypeV2.SetPresent(true);
    start.m_query.m_id = 77;
    start.m_query.m_idCreatedBySender = true;
    start.m_query.SetPresent(true);
    CTextMsg payload("serve me");
    start.m_endPointMsg.m_data.SetFromMessage(payload);
    start.m_endPointMsg.SetPresent(true);
    Receive(a, start);
    ASSERT_EQ(acceptor.started, (std::vector<std::string>{"serve me"}));
    EXPECT_EQ(acceptor.contexts[0], 77u);
    EXPECT_EQ(Stats().serverNow, 1u);
    const uint32_t session = acceptor.sessions[0];

    // A message from the client, then this side's answers.
    Msg more;
    more.m_messageTypeV2.m_value = Msg::CIEMessageTypeV2::SessionMessage;
    more.m_messageTypeV2.SetPresent(true);
    more.m_query.m_id = 77;
    more.m_query.m_idCreatedBySender = true;
    more.m_query.SetPresent(true);
    CTextMsg second("and this");
    more.m_endPointMsg.m_data.SetFromMessage(second);
    more.m_endPointMsg.SetPresent(true);
    Receive(a, more);
    EXPECT_EQ(acceptor.user.heard, (std::vector<std::string>{"message 42 and this"}));

    a.sent.clear();
    CTextMsg part("part");
    EXPECT_TRUE(pv2::CPortalV2::GetInstance().SendSessionMessage(session, part));
    CTextMsg last("last");
    EXPECT_TRUE(pv2::CPortalV2::GetInstance().StopSession(session, &last));
    EXPECT_FALSE(pv2::CPortalV2::GetInstance().StopSession(session, &last));  // ended
    ASSERT_EQ(a.sent.size(), 2u);
    const auto first = Decoded(a.sent[0]);
    EXPECT_EQ(first->m_messageTypeV2.m_value.GetRaw(), Msg::CIEMessageTypeV2::SessionMessage);
    EXPECT_EQ(first->m_query.m_id.Get(), 77u);
    EXPECT_FALSE(first->m_query.m_idCreatedBySender.Get());
    EXPECT_EQ(TextOf(first->m_endPointMsg.m_data), "part");
    const auto stop = Decoded(a.sent[1]);
    EXPECT_EQ(stop->m_messageTypeV2.m_value.GetRaw(), Msg::CIEMessageTypeV2::StopSession);
    EXPECT_EQ(TextOf(stop->m_endPointMsg.m_data), "last");
    EXPECT_EQ(Stats().serverNow, 0u);
    EXPECT_EQ(Stats().serverEnded, 1u);
}

TEST_F(SessionTest, AStartFromAPeerNotAllowedOrWhileDownIsRefused) {
    CFrameworkLock lock;
    struct Row {
        const char* name;
        const char* address;
        bool down;
        const char* reason;
        bool stateDown;
    };
    const Row rows[] = {
        {"a peer not in the list", "10.9.9.9:4000", false, "session peer not allowed", false},
        {"an allowed peer while this side is down", "10.0.0.1:4001", true, "instance is down", true},
    };
    for (const Row& row : rows) {
        portal = std::make_unique<priv::CPortal>(settings, priv::CurrentServices());
        portal->m_localUp = true;
        peers.clear();
        acceptor.started.clear();
        Peer& peer = Connect(row.address);
        Identify(peer, 0, 1, 0, true);
        if (row.down) portal->GoDown();
        peer.sent.clear();
        Msg start;
        start.m_messageTypeV2.m_value = Msg::CIEMessageTypeV2::StartSession;
        start.m_messageTypeV2.SetPresent(true);
        start.m_query.m_id = 5;
        start.m_query.m_idCreatedBySender = true;
        start.m_query.SetPresent(true);
        Receive(peer, start);
        // A notification for the client starts a session the same way.
        start.m_messageTypeV2.SetPresent(false);
        start.m_messageType.m_value = Msg::CIEMessageType::NotificationForClient;
        start.m_messageType.SetPresent(true);
        Receive(peer, start);
        EXPECT_TRUE(acceptor.started.empty()) << row.name;
        EXPECT_EQ(portal->m_statistics.serverNow, 0u) << row.name;
        ASSERT_EQ(peer.sent.size(), 2u) << row.name;
        for (const Bytes& sent : peer.sent) {
            const auto refusal = Decoded(sent);
            EXPECT_EQ(refusal->m_messageType.m_value.GetRaw(), Msg::CIEMessageType::SessionFailedAtServer) << row.name;
            EXPECT_EQ(refusal->m_query.m_id.Get(), 5u) << row.name;
            EXPECT_FALSE(refusal->m_query.m_idCreatedBySender.Get()) << row.name;
            EXPECT_EQ(refusal->m_reason.m_text.Get(), row.reason) << row.name;
            EXPECT_EQ(refusal->m_state.IsPresent(), row.stateDown) << row.name;
        }
    }
}

// Without an acceptor nobody holds a served session's handle: it goes when
// its client ends it, or with the link.
TEST_F(SessionTest, AServedSessionOfAPortalWithoutAcceptorGoesWhenItEnds) {
    CFrameworkLock lock;
    settings.acceptor = nullptr;
    portal = std::make_unique<priv::CPortal>(settings, priv::CurrentServices());
    portal->m_localUp = true;
    peers.clear();
    Peer& a = Connect();
    Identify(a, 0, 1, 0, true);
    for (uint64_t id : {1u, 2u}) {
        Msg start;
        start.m_messageType.m_value = Msg::CIEMessageType::MessageFromClient;
        start.m_messageType.SetPresent(true);
        start.m_query.m_id = id;
        start.m_query.m_idCreatedBySender = true;
        start.m_query.SetPresent(true);
        Receive(a, start);  // no session yet: a start
    }
    EXPECT_EQ(Stats().serverNow, 2u);
    Msg last;
    last.m_messageType.m_value = Msg::CIEMessageType::MessageFromClient;
    last.m_messageType.SetPresent(true);
    last.m_query.m_id = 1;
    last.m_query.m_idCreatedBySender = true;
    last.m_query.SetPresent(true);
    Receive(a, last);  // the session exists: its last message
    EXPECT_EQ(Stats().serverNow, 1u);
    EXPECT_EQ(Stats().serverEnded, 1u);
    portal->OnClosed(a.instance);
    EXPECT_EQ(Stats().serverNow, 0u);
    EXPECT_EQ(Stats().serverEnded, 2u);
}

TEST_F(SessionTest, AClosedLinkFailsItsSessionsAndCloseSessionForgetsOne) {
    CFrameworkLock lock;
    Peer& a = Connect();
    Identify(a, 0, 1, 0, true);
    Start("one", 1);
    const uint32_t second = Start("two", 2);
    pv2::CPortalV2::GetInstance().CloseSession(second);
    pv2::CPortalV2::GetInstance().CloseSession(second);  // unknown now: nothing
    EXPECT_EQ(Stats().clientNow, 1u);
    portal->OnClosed(a.instance);
    EXPECT_EQ(user.heard, (std::vector<std::string>{"failed 1 Connection closed"}));
    EXPECT_EQ(Stats().clientNow, 0u);
    EXPECT_FALSE(portal->m_up);
}

// ---------------------------------------------------------------- signalling

using CListener = services_test::CSignalRecorder;

TEST_F(PortalTest, SubscriptionsReplayTheStateAndFollowItsChanges) {
    CFrameworkLock lock;
    Peer& a = Connect();
    Peer& b = Connect();
    Identify(b, 2, 3, 0, false);
    Identify(a, 1, 3, 0, true);
    pv2::CSignaling& signaling = pv2::CPortalV2::GetInstance().GetSignaling();
    CListener distributions, portals, instances, other;
    pv2::TSignalingSubscription* s1 = nullptr;
    pv2::TSignalingSubscription* s2 = nullptr;
    pv2::TSignalingSubscription* s3 = nullptr;
    pv2::TSignalingSubscription* s4 = nullptr;
    signaling.SubscribeDistributions(portal->handle, &distributions, 1, s1);
    signaling.SubscribePortal(portal->handle, &portals, 2, s2);
    signaling.SubscribeInstances(&instances, 3, s3);
    signaling.SubscribePortal(portal->handle + 1000000, &other, 4, s4);  // another portal: hears nothing
    EXPECT_EQ(distributions.heard, (std::vector<std::string>{"distribution up 1", "distribution down 2"}));
    EXPECT_EQ(portals.heard, (std::vector<std::string>{"portal down"}));
    // Portals of the list only; this one is made apart from it.
    EXPECT_TRUE(instances.heard.empty());

    State(b, Msg::CIEState::Up);
    Identify(b, 2, 3, 0, true, 4, "again");
    EXPECT_EQ(distributions.heard.back(), "distribution up 2");
    EXPECT_EQ(portals.heard.back(), "portal up");
    EXPECT_EQ(instances.heard, (std::vector<std::string>{"identified again 2"}));
    signaling.Unsubscribe(s2);
    State(b, Msg::CIEState::Down);
    EXPECT_EQ(distributions.heard.back(), "distribution down 2");
    EXPECT_EQ(portals.heard.back(), "portal up");  // unsubscribed
    EXPECT_TRUE(other.heard.empty());
    signaling.Unsubscribe(s1);
    signaling.Unsubscribe(s3);
    signaling.Unsubscribe(s4);
}

}  // namespace

}  // namespace portal_test
