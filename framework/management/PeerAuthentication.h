#pragma once
// Proof that the peer of a management connection is one of ours, before a
// single management message is taken from it or sent to it.
//
// A management port hands out and takes configuration, so the peer must
// prove itself first: either through TLS with a checked certificate (to be
// plugged in here as another IPeerAuthentication) or through a shared
// secret that both ends are configured with. The shared-secret check is a
// mutual challenge and response: each end sends a fresh random challenge,
// and answers the other's with HMAC-SHA256 over its own side's label and
// both challenges; the secret itself never travels.
//
//   hello:    "TMA1", 1, 16-byte challenge
//   response: "TMA1", 2, 32-byte HMAC-SHA256(secret, label || peer's challenge || own challenge)
//   label:    "talmo-management initiator" or "talmo-management acceptor" (the sender's side)
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Tav::Ng::Configuration {

// One connection's check.
class IPeerAuthenticationSession {
public:
    enum EResult { eContinue, eAuthenticated, eFailed };

    virtual ~IPeerAuthenticationSession() = default;
    // The frames to send when the connection is up.
    virtual std::vector<std::vector<uint8_t>> Begin() = 0;
    // One frame from the peer; frames to send in answer go to `out`.
    virtual EResult OnFrame(const uint8_t* data, uint32_t length, std::vector<std::vector<uint8_t>>& out) = 0;
};

class IPeerAuthentication {
public:
    virtual ~IPeerAuthentication() = default;
    // A check for a new connection; `initiator` for the end that connected.
    virtual std::unique_ptr<IPeerAuthenticationSession> NewSession(bool initiator) = 0;
};

class CSharedSecretAuthentication final : public IPeerAuthentication {
public:
    static constexpr size_t kChallengeSize = 16;
    static constexpr size_t kResponseSize = 32;

    // An empty secret is refused by every session.
    explicit CSharedSecretAuthentication(std::string secret) : m_secret(std::move(secret)) {}
    std::unique_ptr<IPeerAuthenticationSession> NewSession(bool initiator) override;

private:
    std::string m_secret;
};

}  // namespace Tav::Ng::Configuration
