/*
 * Lets two peers prove to each other that they hold the same secret without sending it. Each side
 * opens with a hello carrying a random challenge, answers the peer's hello with a keyed hash over
 * both challenges, and accepts the peer once the response to its own challenge verifies. Begin
 * must succeed before frames are passed in, and any unexpected frame ends the session for good.
 */
#include "framework/management/PeerAuthentication.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <cstring>

namespace Tav::Ng::Configuration {

namespace {

constexpr uint8_t kMagic[4] = {'T', 'M', 'A', '1'};
constexpr uint8_t kHello = 1;
constexpr uint8_t kResponse = 2;
// Each side hashes under its own role's label and checks under the other's, so a response sent
// back to its sender does not verify, and two sides with the same role never agree.
constexpr const char* kInitiatorLabel = "talmo-management initiator";
constexpr const char* kAcceptorLabel = "talmo-management acceptor";

// Layout: four magic bytes, one kind byte, then the body. No length is stored, so the receiver
// derives it: a frame of n bytes has a body of n - 5.
std::vector<uint8_t> Frame(uint8_t kind, const uint8_t* body, size_t length) {
    std::vector<uint8_t> frame(kMagic, kMagic + 4);
    frame.push_back(kind);
    frame.insert(frame.end(), body, body + length);
    return frame;
}

class CSharedSecretSession final : public IPeerAuthenticationSession {
public:
    CSharedSecretSession(const std::string& secret, bool initiator) : m_secret(secret), m_initiator(initiator) {}

    std::vector<std::vector<uint8_t>> Begin() override {
        // RAND_bytes returns 1 only on success. An empty secret or a failed draw sends no hello
        // and makes every later frame fail.
        if (m_secret.empty() || RAND_bytes(m_challenge, sizeof m_challenge) != 1) {
            m_failed = true;
            return {};
        }
        m_begun = true;
        return {Frame(kHello, m_challenge, sizeof m_challenge)};
    }

    EResult OnFrame(const uint8_t* data, uint32_t length, std::vector<std::vector<uint8_t>>& out) override {
        // The length test must come first, because the comparison and the kind byte read the first
        // five bytes.
        if (m_failed || !m_begun || length < 5 || std::memcmp(data, kMagic, 4) != 0) return Fail();
        const uint8_t kind = data[4];
        const uint8_t* body = data + 5;
        const uint32_t bodyLength = length - 5;
        // A second hello falls through to the failure at the end, so the peer's challenge cannot
        // change once it is answered.
        if (kind == kHello && !m_haveChallenge && bodyLength == CSharedSecretAuthentication::kChallengeSize) {
            std::memcpy(m_peerChallenge, body, bodyLength);
            m_haveChallenge = true;
            uint8_t mac[CSharedSecretAuthentication::kResponseSize];
            if (!Mac(m_initiator ? kInitiatorLabel : kAcceptorLabel, m_peerChallenge, m_challenge, mac)) return Fail();
            out.push_back(Frame(kResponse, mac, sizeof mac));
            return eContinue;
        }
        if (kind == kResponse && m_haveChallenge && bodyLength == CSharedSecretAuthentication::kResponseSize) {
            uint8_t expected[CSharedSecretAuthentication::kResponseSize];
            // The challenge order mirrors the responder's: it hashes the challenge it received
            // first and its own second, which seen from here is ours, then the peer's.
            if (!Mac(m_initiator ? kAcceptorLabel : kInitiatorLabel, m_challenge, m_peerChallenge, expected))
                return Fail();
            // Compares in constant time, so the duration does not reveal how many leading bytes
            // matched.
            if (CRYPTO_memcmp(expected, body, sizeof expected) != 0) return Fail();
            return eAuthenticated;
        }
        return Fail();
    }

private:
    EResult Fail() {
        m_failed = true;
        return eFailed;
    }
    // HMAC-SHA256(secret, label || first || second).
    bool Mac(const char* label, const uint8_t* first, const uint8_t* second, uint8_t* mac) const {
        std::vector<uint8_t> input(label, label + std::strlen(label));
        input.insert(input.end(), first, first + CSharedSecretAuthentication::kChallengeSize);
        // Both challenges have a fixed size, so the joined input can be split in only one way for
        // a given label.
        input.insert(input.end(), second, second + CSharedSecretAuthentication::kChallengeSize);
        unsigned int macLength = 0;
        return HMAC(EVP_sha256(), m_secret.data(), static_cast<int>(m_secret.size()), input.data(), input.size(), mac,
                    &macLength) != nullptr &&
               macLength == CSharedSecretAuthentication::kResponseSize;
    }

    std::string m_secret;
    bool m_initiator;
    bool m_begun = false;
    bool m_failed = false;
    bool m_haveChallenge = false;
    uint8_t m_challenge[CSharedSecretAuthentication::kChallengeSize] = {};
    uint8_t m_peerChallenge[CSharedSecretAuthentication::kChallengeSize] = {};
};

}  // namespace

// A session's state is never reset, so each connection needs a new one.
std::unique_ptr<IPeerAuthenticationSession> CSharedSecretAuthentication::NewSession(bool initiator) {
    return std::make_unique<CSharedSecretSession>(m_secret, initiator);
}

}  // namespace Tav::Ng::Configuration
