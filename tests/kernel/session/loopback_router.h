#pragma once
// The kernel's router as in the program: a real call router, its timers on
// a fake clock, whose server route goes over UDP on loopback to a plain
// socket that plays the connection server. That side holds the session key
// the router enciphers with, so a test reads back every message the kernel
// sent, in the order it went out, deciphered and decoded.
#include <memory>
#include <vector>

#include "protocol/messages/EnvelopeRoute.h"
#include "tests/kernel/session/kernel_test_support.h"
#include "tests/p2p/PeerSupport.h"
#include "tests/p2p/RouterFixture.h"

namespace kernel_test {

class LoopbackRouter {
public:
    struct Sent {
        Msg message;
        bool encrypted = false;
    };

    LoopbackRouter() : m_ready(m_keys.Make()) { m_router.SetServerRouteSeam(&m_session); }
    ~LoopbackRouter() {
        ClearSlots();
        m_router.Shutdown();
        m_timers.Stop();
    }
    LoopbackRouter(const LoopbackRouter&) = delete;
    LoopbackRouter& operator=(const LoopbackRouter&) = delete;

    CCallRouter* Route() { return &m_router; }
    // The real router behind it, for what a test reads or sets on it.
    CCallRouter& Router() { return m_router; }
    // For a kernel on this router that is not started itself: the router
    // reports to it.
    bool StartFor(CKernel& kernel) { return kernel.StartRouter() && KernelStarted(); }
    // Once the kernel has started the router: the server's address and the
    // agreed key, as after a connect answer.
    bool KernelStarted() {
        m_router.SetConnectionMethod(CCallRouter::methodUdp);
        if (!m_ready || !m_router.SetConnectionServerAddress(m_server.Address(), kUser, "", "")) return false;
        m_router.SetEncryption(&m_keys.a);
        return true;
    }
    // Without the key the router refuses every enciphered send.
    void SetKeyAgreed(bool agreed) { m_router.SetEncryption(agreed ? &m_keys.a : nullptr); }
    CSignalingEncryption* GetEncryption() { return m_router.GetEncryption(); }
    void SetEncryption(CSignalingEncryption* cipher) { m_router.SetEncryption(cipher); }
    // The server's side of a key the kernel agreed itself.
    void DecipherWith(CSignalingEncryption* cipher) { m_decipher = cipher; }

    // The server route of method 2 instead: the connection-server session,
    // played by a seam that reads each envelope's message as the server would.
    void UseSessionRoute() { m_router.SetConnectionMethod(CCallRouter::methodZup); }
    // Whether the router's server is this one's (the kernel may have given
    // it another).
    bool ServerIsOurs() {
        sockaddr_in address{};
        const sockaddr_in ours = m_server.Address();
        return m_router.GetServerAddress(address) && address.sin_addr.s_addr == ours.sin_addr.s_addr &&
               address.sin_port == ours.sin_port;
    }

    // An object of `kind` in the next free slot of the router; its call id
    // is the one the router gave it (GetCallId).
    FakeSlot& AddSlot(int32_t kind) {
        auto slot = std::make_unique<FakeSlot>(kind);
        int32_t callId = -1;
        EXPECT_TRUE(m_router.AllocateCallId(slot.get(), callId));
        return Keep(std::move(slot));
    }
    // One the way an inbound peer-to-peer call takes it: with the server's
    // call id and the peer's client identifier and call id.
    FakeSlot& AddPeerSlot(int32_t kind, int32_t serverCallId, const CVoipSignalingTypes::IEClientIdentifierV1& peer,
                          uint16_t peerCallId) {
        auto slot = std::make_unique<FakeSlot>(kind);
        TMediaRecord offer, answer;
        offer.Value2 = static_cast<uint16_t>(0x40 | peerCallId);
        int32_t callId = -1;
        EXPECT_NE(m_router.StartInboundP2P(offer, peer, serverCallId, callId, answer, 0, 0, 0, 0, slot.get()),
                  CCallRouter::p2pNoCallId);
        return Keep(std::move(slot));
    }
    // Every slot this router was given, released.
    void ClearSlots() {
        for (const auto& slot : m_slots) m_router.ReleaseCallId(slot->GetCallId());
        m_slots.clear();
    }

    // Every message sent to the server so far: those over the
    // connection-server session, then those over UDP, each in order. A marker
    // the router sends after them on the same route arrives after all of
    // them.
    const std::vector<Sent>& SentSoFar() {
        std::vector<std::vector<uint8_t>> arrived;
        arrived.swap(m_session.m_messages);  // the seam took them at once
        for (std::vector<uint8_t>& bytes : ReceiveUntilMarker()) arrived.push_back(std::move(bytes));
        for (std::vector<uint8_t>& bytes : arrived) m_sent.push_back(Decode(std::move(bytes)));
        return m_sent;
    }
    // What reached the server since the last read, as it arrived (for frames
    // that are no signalling message).
    std::vector<std::vector<uint8_t>> RawSoFar() { return ReceiveUntilMarker(); }

private:
    // Keeps the message of each envelope as it arrived (read once the
    // server's key is known).
    class SessionRoute final : public CCallRouter::IServerRouteSeam {
    public:
        bool SendEnvelope(const uint8_t* data, size_t length) override {
            CQuennixAndConnectionServerMessage envelope;
            std::vector<uint8_t> signaling;
            EXPECT_EQ(EnvelopeRoute::UnwrapDelivery(envelope, data, static_cast<uint32_t>(length), nullptr, signaling),
                      EnvelopeRoute::EUnwrapResult::SignalingMessage);
            if (!signaling.empty()) m_messages.push_back(std::move(signaling));
            return true;
        }
        bool SendRaw(const uint8_t*, size_t) override { return true; }
        std::vector<std::vector<uint8_t>> m_messages;
    };

    // The marker goes over UDP to this server whatever the route is now.
    std::vector<std::vector<uint8_t>> ReceiveUntilMarker() {
        static const std::vector<uint8_t> kMarker = {0x00, 'e', 'n', 'd'};
        const int32_t method = m_router.GetConnectionMethod();
        m_router.SetConnectionMethod(CCallRouter::methodUdp);
        if (!ServerIsOurs()) m_router.SetConnectionServerAddress(m_server.Address(), kUser, "", "");
        TP2PRoute route;
        EXPECT_TRUE(m_router.SendMessage(kMarker.data(), static_cast<uint32_t>(kMarker.size()), false, route,
                                         CCallRouter::kServerRawId));
        m_router.SetConnectionMethod(method);
        std::vector<std::vector<uint8_t>> out;
        for (;;) {
            std::vector<uint8_t> bytes = m_server.ReceiveSkippingTests();
            if (bytes.empty()) {
                ADD_FAILURE() << "the server heard no marker";
                break;
            }
            if (bytes == kMarker) break;
            out.push_back(std::move(bytes));
        }
        return out;
    }
    FakeSlot& Keep(std::unique_ptr<FakeSlot> slot) {
        m_slots.push_back(std::move(slot));
        return *m_slots.back();
    }
    Sent Decode(std::vector<uint8_t> bytes) {
        Sent sent;
        sent.encrypted = (bytes[0] & EnvelopeRoute::kFlagEncrypted) != 0;
        if (sent.encrypted) {
            EXPECT_TRUE(m_decipher->Decrypt(bytes.data() + 1, static_cast<uint32_t>(bytes.size() - 1), true, 0));
        }
        bytes[0] &= static_cast<uint8_t>(~EnvelopeRoute::kFlagEncrypted);
        EXPECT_TRUE(
            sent.message.Decode(Msg::procConnectionServer, bytes.data(), static_cast<uint32_t>(bytes.size()), true));
        return sent;
    }
    CCallRouter::TOptions Options() {
        CCallRouter::TOptions options;
        options.m_timers = &m_timers;
        options.m_stunPort = m_stun.Port();  // a STUN server that never answers
        return options;
    }

    p2ptest::KeyedPair m_keys;
    bool m_ready;
    Tav::Ng::CFakeTimerClock m_clock;
    Tav::CTimerService m_timers{Tav::Ng::Synchronization::CSynchronization::GetFrameworkMutex(), m_clock};
    p2ptest::PlainUdp m_server;
    p2ptest::PlainUdp m_stun;
    SessionRoute m_session;
    CCallRouter m_router{Options()};
    std::vector<Sent> m_sent;
    std::vector<std::unique_ptr<FakeSlot>> m_slots;
    CSignalingEncryption* m_decipher = &m_keys.b;
};

using LoopbackKernelFixture = KernelOn<LoopbackRouter>;

}  // namespace kernel_test
