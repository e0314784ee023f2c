#pragma once
// The media payload cipher: AES-128 in counter mode with session keys
// derived from a master key, as the SRTP default transform does it (AES-CM
// and its key derivation), on the payload only: no authentication key, no
// tag. One key serves both directions, so nothing here proves who sent a
// packet; a call uses it only when the service asks for it. The receive side
// drops a packet whose index it has already taken (a replay).
//
// Packet index: (roll-over count << 16) | sequence number, 32 bits. Counter
// block (big-endian): 4 zero bytes, the SSRC, 2 zero bytes, the index, 2
// zero bytes; bytes 0 to 13 XOR-ed with the 14-byte session salt.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

struct evp_cipher_ctx_st;

// One direction: its key schedule, its sequence numbers and roll-over count.
class CAesCm {
public:
    static constexpr size_t kKeySize = 16;
    static constexpr size_t kSaltSize = 14;

    CAesCm();
    ~CAesCm();
    CAesCm(const CAesCm&) = delete;
    CAesCm& operator=(const CAesCm&) = delete;

    // 0, or a negative status when the cipher could not be set up. With
    // `reset` the sequence state starts again.
    int SetKey(const uint8_t* key, bool reset);
    void Release();

    // The roll-over count of a packet with this sequence number. Outgoing
    // numbers only grow; an incoming one is placed by the estimate of RFC
    // 3711 (a late packet from before a wrap keeps the count it was sent
    // with).
    uint32_t NextSendIndex(uint16_t sequence);
    uint32_t NextReceiveIndex(uint16_t sequence);
    // Transform `length` bytes in place; 0, or negative when not keyed.
    int Encrypt(uint8_t* buffer, size_t length, uint16_t sequence, uint32_t ssrc, const uint8_t* salt);
    int Decrypt(uint8_t* buffer, size_t length, uint16_t sequence, uint32_t ssrc, const uint8_t* salt);
    // Decrypt with the roll-over count the estimate gave the packet.
    int DecryptAt(uint8_t* buffer, size_t length, uint32_t rollOver, uint16_t sequence, uint32_t ssrc,
                  const uint8_t* salt);
    // The keystream for one counter block onwards (key derivation).
    int Transform(uint8_t* buffer, size_t length, const uint8_t* counterBlock);

    // Receive side: whether the packet index was taken before (or is older
    // than the window of the last 64), and taking it.
    bool IsReplay(uint64_t index) const;
    void TakeIndex(uint64_t index);

private:
    struct TContextFree {
        void operator()(evp_cipher_ctx_st* context) const;
    };
    int Apply(uint8_t* buffer, size_t length, uint32_t rollOver, uint16_t sequence, uint32_t ssrc, const uint8_t* salt);

    std::unique_ptr<evp_cipher_ctx_st, TContextFree> m_cipher;
    bool m_sendFirst = true;
    bool m_receiveFirst = true;
    uint32_t m_sendRollOver = 0;
    uint32_t m_receiveRollOver = 0;
    uint16_t m_lastSendSequence = 0;
    uint16_t m_lastReceiveSequence = 0;
    bool m_anyTaken = false;
    uint64_t m_highestTaken = 0;
    uint64_t m_takenWindow = 0;  // bit n: index m_highestTaken - n was taken
};

// Both directions of a call's media, keyed from one master key and salt.
class CAesCmSession {
public:
    CAesCmSession() = default;
    ~CAesCmSession() { Release(); }
    CAesCmSession(const CAesCmSession&) = delete;
    CAesCmSession& operator=(const CAesCmSession&) = delete;

    // 0, or the first negative status of a key set-up.
    int Setup(const uint8_t* masterKey, const uint8_t* masterSalt, uint32_t derivationRate);
    // Releases both directions and wipes the keys.
    void Release();
    bool IsSetUp() const { return m_setUp; }
    // 0: the payload is transformed in place.
    int Protect(uint8_t* payload, size_t length, uint16_t sequence, uint32_t ssrc);
    // 0: decrypted in place; negative: a replayed packet (dropped, left as it is) or not set up.
    int Unprotect(uint8_t* payload, size_t length, uint16_t sequence, uint32_t ssrc);

    // The session key and salt of derivation index `index` (RFC 3711 4.3, labels 0 and 2).
    static int DeriveKeys(const uint8_t* masterKey, const uint8_t* masterSalt, uint64_t index, uint8_t* key,
                          uint8_t* salt);

private:
    using TKey = std::array<uint8_t, CAesCm::kKeySize>;
    using TSalt = std::array<uint8_t, CAesCm::kSaltSize>;

    uint32_t m_derivationRate = 0;
    uint32_t m_reserved = 0;
    TKey m_masterKey{};
    TSalt m_masterSalt{};
    TKey m_sendKey{};
    TSalt m_sendSalt{};
    TKey m_receiveKey{};
    TSalt m_receiveSalt{};
    uint32_t m_lastSendDerivation = 0;
    uint32_t m_lastReceiveDerivation = 0;
    CAesCm m_send;
    CAesCm m_receive;
    bool m_setUp = false;
};
