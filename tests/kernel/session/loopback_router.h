#pragma once
// The kernel's router as in the program: a real call router, its timers on
// a fake clock, whose server route goes over UDP on loopback to a plain
// socket that plays the connection server. That side holds the session key
// the router enciphers with, so a test reads back every message the kernel
// sent, in the order it went out, deciphered and decoded.
#include <memory>
#include <vector>

#include "kernel/session/KernelRouterAdapter.h"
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

    LoopbackRouter() : m_ready(m_keys.Make()) {}
    ~LoopbackRouter() {
        m_router.Shutdown();
        m_timers.Stop();
    }
    LoopbackRouter(const LoopbackRouter&) = delete;
    LoopbackRouter& operator=(const LoopbackRouter&) = delete;

    IKernelRouter* Route() { return &m_adapter; }
    // For a kernel that is not started itself: the router reports to it.
    bool StartFor(CKernel& kernel) { return m_adapter.Init("talmo.test", &kernel) && KernelStarted(); }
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

    // Every message sent to the server so far, in order. A marker the router
    // sends after them on the same route arrives after all of them.
    const std::vector<Sent>& SentSoFar() {
        static const std::vector<uint8_t> kMarker = {0x00, 'e', 'n', 'd'};
        TP2PRoute route;
        EXPECT_TRUE(m_router.SendMessage(kMarker.data(), static_cast<uint32_t>(kMarker.size()), false, route,
                                         CCallRouter::kServerRawId));
        for (;;) {
            std::vector<uint8_t> bytes = m_server.ReceiveSkippingTests();
            if (bytes.empty()) {
                ADD_FAILURE() << "the server heard no marker";
                break;
            }
            if (bytes == kMarker) break;
            m_sent.push_back(Decode(std::move(bytes)));
        }
        return m_sent;
    }

private:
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
    CCallRouter m_router{Options()};
    CKernelRouterAdapter m_adapter{m_router};
    std::vector<Sent> m_sent;
    CSignalingEncryption* m_decipher = &m_keys.b;
};

using LoopbackKernelFixture = KernelOn<LoopbackRouter>;

}  // namespace kernel_test
