// The display-picture exchanges over real peer-to-peer sessions and their
// file transfer, between alice's and bob's exchanges in one process, on a
// host that relays the sessions' messages the way the connection server
// does: what reaches alice's picture cache, what bob serves to whom, and
// that every exchange ends.
#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "account/profile/DisplayPictureSessions.h"
#include "p2p/P2PSession.h"
#include "platform/gdi/ImageCodec.h"
#include "protocol/signaling/VoipSignalingMessageV2.h"
#include "tests/support/Home.h"

namespace {

namespace fs = std::filesystem;
using Msg = CVoipSignalingMessageV2;

// Call ids 0-9 are alice's, 10-19 bob's; what a session sends waits in a
// queue until the test relays it, named by its sender.
class CRelayHost final : public IP2PSessionHost {
public:
    bool AllocateCallId(CP2PReference* owner, int32_t& callId) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        callId = m_nextId++;
        owner->SetCallId(callId);
        return true;
    }
    void ReleaseCallId(int32_t) override {}
    bool SendToPeer(Msg& message, int32_t callId) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        Msg relayed = message;
        relayed.UsernameV1Present = true;
        relayed.UsernameV1.Username = callId < 10 ? "alice" : "bob";
        m_queue.push_back(relayed);
        return true;
    }
    std::string GetUserName() override { return "alice"; }
    void OnSessionEnded(std::unique_ptr<CP2PSession> session) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_ended.push_back(std::move(session));
    }
    // Relays until nothing is left; a session request becomes bob's inbound
    // session, which bob's exchanges take.
    void Relay(account::CDisplayPictureSessions& bob) {
        for (;;) {
            Msg message;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                if (m_queue.empty()) return;
                message = m_queue.front();
                m_queue.pop_front();
            }
            if (message.HeaderV2.MessageType == 301) {
                m_nextId = 10;
                auto inbound = std::make_unique<CP2PSession>(0, 0);
                ASSERT_TRUE(inbound->AcceptInbound(message, 2000));
                const int32_t id = inbound->GetCallId();
                static_cast<void>(inbound.release());  // its slot owns it
                m_nextId = 0;
                bob.TakeSession(id);
                continue;
            }
            const int32_t target = static_cast<int32_t>(message.CallIdV1.CallId);
            CP2PSession::WithSession(target, [&](CP2PSession& session) { session.OnMessage(message); });
        }
    }
    std::vector<int32_t> EndCauses() {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::vector<int32_t> causes;
        for (const auto& session : m_ended) {
            int32_t kind = 0, cause = 0;
            session->GetEndInfo(kind, cause);
            causes.push_back(cause);
        }
        return causes;
    }

private:
    std::mutex m_mutex;
    int32_t m_nextId = 0;
    std::deque<Msg> m_queue;
    std::vector<std::unique_ptr<CP2PSession>> m_ended;
};

std::string PaddedPng(int side, size_t size) {
    std::vector<uint32_t> pixels(size_t(side) * size_t(side), 0xFF336699);
    platform::gdi::HBITMAP bitmap = platform::gdi::CreateBitmapFromPixels(side, side, pixels.data());
    std::string bytes;
    EXPECT_TRUE(platform::gdi::EncodeImage(bitmap, platform::gdi::ImageFormat::Png, &bytes));
    platform::gdi::DeleteObject(bitmap);
    // Bytes after the end of a PNG are not read by its decoder.
    if (bytes.size() < size) bytes.resize(size, '\0');
    return bytes;
}

class DisplayPictureSessions : public ::testing::Test {
protected:
    void SetUp() override { previous = CP2PSession::SetHost(&host); }
    void TearDown() override { CP2PSession::SetHost(previous); }

    // alice's exchanges: her cache; bob's: his own picture.
    std::unique_ptr<account::CDisplayPictureSessions> Alice() {
        account::CDisplayPictureSessions::TEnvironment environment;
        environment.cacheFolder = [this] { return cache.string(); };
        environment.isContact = [](const std::string& user) { return user == "bob"; };
        return std::make_unique<account::CDisplayPictureSessions>(std::move(environment));
    }
    std::unique_ptr<account::CDisplayPictureSessions> Bob(bool picturesOn, bool aliceIsContact) {
        account::CDisplayPictureSessions::TEnvironment environment;
        environment.ownPicturePath = [this] { return own.string(); };
        environment.picturesOn = [picturesOn] { return picturesOn; };
        environment.isContact = [aliceIsContact](const std::string& user) { return aliceIsContact && user == "alice"; };
        return std::make_unique<account::CDisplayPictureSessions>(std::move(environment));
    }

    testsupport::ScopedTalmoHome home{"talmo-picture-sessions"};
    testsupport::TemporaryFolder folder;
    fs::path cache = folder.Path() / "Display Pictures";
    fs::path own = folder.Path() / "mine.png";
    CRelayHost host;
    IP2PSessionHost* previous = nullptr;
};

TEST_F(DisplayPictureSessions, WhatBobServesAndWhatAlicesCacheKeeps) {
    struct TCase {
        const char* what;
        std::string picture;
        bool picturesOn, aliceIsContact, kept;
        int32_t endCause;  // of alice's session
    };
    const TCase cases[] = {
        {"a PNG of 51,199 bytes", PaddedPng(96, 51199), true, true, true, 1},
        {"a PNG of 51,200 bytes", PaddedPng(96, 51200), true, true, false, 1},
        {"a PNG larger than 1024 pixels", PaddedPng(1100, 0), true, true, false, 1},
        {"no PNG", std::string(2000, 'x'), true, true, false, 1},
        {"alice is not bob's contact", PaddedPng(96, 0), true, false, false, 1},
        {"bob's pictures are off", PaddedPng(96, 0), false, true, false, 24},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(cache);
        std::ofstream(own, std::ios::binary) << c.picture;
        auto alice = Alice();
        auto bob = Bob(c.picturesOn, c.aliceIsContact);
        ASSERT_TRUE(alice->Fetch("bob"));
        host.Relay(*bob);
        const fs::path stored = cache / "bob.png";
        EXPECT_EQ(fs::exists(stored), c.kept);
        if (c.kept) {
            std::ifstream in(stored, std::ios::binary);
            EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), c.picture);
        }
        EXPECT_EQ(alice->CountRunning(), 0u);
        EXPECT_EQ(bob->CountRunning(), 0u);
        EXPECT_EQ(bob->CountServed(), c.picturesOn ? 1u : 0u);
        ASSERT_FALSE(host.EndCauses().empty());
        EXPECT_EQ(host.EndCauses().back(), c.endCause);
    }
}

// The contact list and a changed picture may both ask for bob's picture:
// one fetch at a time, and a new one once it has ended.
TEST_F(DisplayPictureSessions, ASecondFetchWhileOneRunsStartsNoSecondSession) {
    std::ofstream(own, std::ios::binary) << PaddedPng(96, 0);
    auto alice = Alice();
    auto bob = Bob(true, true);
    ASSERT_TRUE(alice->Fetch("bob"));
    ASSERT_TRUE(alice->Fetch("bob"));
    EXPECT_EQ(alice->CountRunning(), 1u);
    host.Relay(*bob);
    EXPECT_TRUE(fs::exists(cache / "bob.png"));
    EXPECT_EQ(bob->CountServed(), 1u);
    EXPECT_EQ(alice->CountRunning(), 0u);

    ASSERT_TRUE(alice->Fetch("bob"));
    EXPECT_EQ(alice->CountRunning(), 1u);
    host.Relay(*bob);
    EXPECT_EQ(bob->CountServed(), 2u);
    EXPECT_EQ(alice->CountRunning(), 0u);
}

}  // namespace
