#include "protocol/crypto/AesCm.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <cstring>
#include <vector>

namespace {

constexpr uint32_t kHalfSequence = 32768;
constexpr uint64_t kReplayWindow = 64;

void PutBigEndian32(uint8_t* at, uint32_t value) {
    at[0] = static_cast<uint8_t>(value >> 24);
    at[1] = static_cast<uint8_t>(value >> 16);
    at[2] = static_cast<uint8_t>(value >> 8);
    at[3] = static_cast<uint8_t>(value);
}

}  // namespace

void CAesCm::TContextFree::operator()(evp_cipher_ctx_st* context) const { EVP_CIPHER_CTX_free(context); }

CAesCm::CAesCm() = default;
CAesCm::~CAesCm() { Release(); }

int CAesCm::SetKey(const uint8_t* key, bool reset) {
    if (reset) {
        m_sendFirst = m_receiveFirst = true;
        m_sendRollOver = m_receiveRollOver = 0;
        m_lastSendSequence = m_lastReceiveSequence = 0;
        m_anyTaken = false;
        m_highestTaken = m_takenWindow = 0;
    }
    m_cipher.reset(EVP_CIPHER_CTX_new());
    if (!m_cipher || EVP_EncryptInit_ex(m_cipher.get(), EVP_aes_128_ctr(), nullptr, key, nullptr) != 1) {
        m_cipher.reset();
        return -1;
    }
    return 0;
}

void CAesCm::Release() { m_cipher.reset(); }

uint32_t CAesCm::NextSendIndex(uint16_t sequence) {
    if (m_sendFirst) {
        m_sendFirst = false;
    } else if (sequence < m_lastSendSequence && static_cast<uint32_t>(m_lastSendSequence - sequence) >= kHalfSequence) {
        ++m_sendRollOver;
    }
    m_lastSendSequence = sequence;
    return m_sendRollOver;
}

uint32_t CAesCm::NextReceiveIndex(uint16_t sequence) {
    if (m_receiveFirst) {
        m_receiveFirst = false;
        m_lastReceiveSequence = sequence;
        return m_receiveRollOver;
    }
    const uint32_t last = m_lastReceiveSequence;
    const uint32_t number = sequence;
    uint32_t guess = m_receiveRollOver;
    if (last < kHalfSequence) {
        // Far ahead of the last number: sent before the last wrap.
        if (number > last && number - last > kHalfSequence && m_receiveRollOver > 0) guess = m_receiveRollOver - 1;
    } else if (last - kHalfSequence > number) {
        guess = m_receiveRollOver + 1;
    }
    if (guess == m_receiveRollOver + 1) {
        m_receiveRollOver = guess;
        m_lastReceiveSequence = sequence;
    } else if (guess == m_receiveRollOver && number > last) {
        m_lastReceiveSequence = sequence;
    }
    return guess;
}

int CAesCm::Transform(uint8_t* buffer, size_t length, const uint8_t* counterBlock) {
    if (!m_cipher || EVP_EncryptInit_ex(m_cipher.get(), nullptr, nullptr, nullptr, counterBlock) != 1) return -1;
    std::vector<uint8_t> out(length + 16);
    int written = 0;
    if (EVP_EncryptUpdate(m_cipher.get(), out.data(), &written, buffer, static_cast<int>(length)) != 1) return -1;
    std::memcpy(buffer, out.data(), length);
    return 0;
}

int CAesCm::Apply(uint8_t* buffer, size_t length, uint32_t rollOver, uint16_t sequence, uint32_t ssrc,
                  const uint8_t* salt) {
    uint8_t block[16] = {};
    PutBigEndian32(block + 4, ssrc);
    PutBigEndian32(block + 10, (rollOver << 16) | sequence);
    if (salt)
        for (size_t i = 0; i < kSaltSize; ++i) block[i] ^= salt[i];
    return Transform(buffer, length, block);
}

int CAesCm::Encrypt(uint8_t* buffer, size_t length, uint16_t sequence, uint32_t ssrc, const uint8_t* salt) {
    return Apply(buffer, length, m_sendRollOver, sequence, ssrc, salt);
}

int CAesCm::Decrypt(uint8_t* buffer, size_t length, uint16_t sequence, uint32_t ssrc, const uint8_t* salt) {
    return Apply(buffer, length, m_receiveRollOver, sequence, ssrc, salt);
}

int CAesCm::DecryptAt(uint8_t* buffer, size_t length, uint32_t rollOver, uint16_t sequence, uint32_t ssrc,
                      const uint8_t* salt) {
    return Apply(buffer, length, rollOver, sequence, ssrc, salt);
}

bool CAesCm::IsReplay(uint64_t index) const {
    if (!m_anyTaken || index > m_highestTaken) return false;
    const uint64_t behind = m_highestTaken - index;
    return behind >= kReplayWindow || (m_takenWindow >> behind) & 1u;
}

void CAesCm::TakeIndex(uint64_t index) {
    if (!m_anyTaken) {
        m_anyTaken = true;
        m_highestTaken = index;
        m_takenWindow = 1;
        return;
    }
    if (index > m_highestTaken) {
        const uint64_t ahead = index - m_highestTaken;
        m_takenWindow = ahead >= kReplayWindow ? 0 : m_takenWindow << ahead;
        m_takenWindow |= 1;
        m_highestTaken = index;
        return;
    }
    m_takenWindow |= uint64_t{1} << (m_highestTaken - index);
}

// ---- session ---------------------------------------------------------------------

int CAesCmSession::DeriveKeys(const uint8_t* masterKey, const uint8_t* masterSalt, uint64_t index, uint8_t* key,
                              uint8_t* salt) {
    CAesCm deriver;
    const int status = deriver.SetKey(masterKey, true);
    if (status < 0) return status;
    uint8_t block[16] = {};
    std::memcpy(block, masterSalt, CAesCm::kSaltSize);
    for (int i = 0; i < 6; ++i) block[13 - i] ^= static_cast<uint8_t>(index >> (8 * i));
    uint8_t stream[16] = {};
    if (deriver.Transform(stream, sizeof stream, block) < 0) return -1;
    std::memcpy(key, stream, CAesCm::kKeySize);
    block[7] ^= 2;
    std::memset(stream, 0, sizeof stream);
    if (deriver.Transform(stream, sizeof stream, block) < 0) return -1;
    std::memcpy(salt, stream, CAesCm::kSaltSize);
    OPENSSL_cleanse(stream, sizeof stream);
    OPENSSL_cleanse(block, sizeof block);
    return 0;
}

int CAesCmSession::Setup(const uint8_t* masterKey, const uint8_t* masterSalt, uint32_t derivationRate) {
    Release();
    std::memcpy(m_masterKey.data(), masterKey, m_masterKey.size());
    std::memcpy(m_masterSalt.data(), masterSalt, m_masterSalt.size());
    m_derivationRate = derivationRate;
    int status = DeriveKeys(masterKey, masterSalt, 0, m_sendKey.data(), m_sendSalt.data());
    if (status < 0) return status;
    m_receiveKey = m_sendKey;
    m_receiveSalt = m_sendSalt;
    m_lastSendDerivation = m_lastReceiveDerivation = 0;
    if ((status = m_send.SetKey(m_sendKey.data(), true)) < 0) return status;
    if ((status = m_receive.SetKey(m_receiveKey.data(), true)) < 0) return status;
    m_setUp = true;
    return 0;
}

void CAesCmSession::Release() {
    m_send.Release();
    m_receive.Release();
    for (auto* key : {&m_masterKey, &m_sendKey, &m_receiveKey}) OPENSSL_cleanse(key->data(), key->size());
    for (auto* salt : {&m_masterSalt, &m_sendSalt, &m_receiveSalt}) OPENSSL_cleanse(salt->data(), salt->size());
    m_setUp = false;
}

int CAesCmSession::Protect(uint8_t* payload, size_t length, uint16_t sequence, uint32_t ssrc) {
    if (!m_setUp) return -1;
    const uint32_t rollOver = m_send.NextSendIndex(sequence);
    const uint32_t index = ((rollOver << 16) | sequence) >> (m_derivationRate & 31);
    if ((m_derivationRate != 0 || m_reserved != 0) && index != m_lastSendDerivation) {
        m_lastSendDerivation = index;
        if (DeriveKeys(m_masterKey.data(), m_masterSalt.data(), index, m_sendKey.data(), m_sendSalt.data()) < 0 ||
            m_send.SetKey(m_sendKey.data(), false) < 0)
            return -1;
    }
    return m_send.Encrypt(payload, length, sequence, ssrc, m_sendSalt.data());
}

int CAesCmSession::Unprotect(uint8_t* payload, size_t length, uint16_t sequence, uint32_t ssrc) {
    if (!m_setUp) return -1;
    CAesCm& receive = m_receive;
    const uint32_t rollOver = receive.NextReceiveIndex(sequence);
    const uint64_t index = (static_cast<uint64_t>(rollOver) << 16) | sequence;
    if (receive.IsReplay(index)) return -1;
    receive.TakeIndex(index);
    const uint32_t derivation = static_cast<uint32_t>(index) >> (m_derivationRate & 31);
    if ((m_derivationRate != 0 || m_reserved != 0) && derivation != m_lastReceiveDerivation) {
        m_lastReceiveDerivation = derivation;
        if (DeriveKeys(m_masterKey.data(), m_masterSalt.data(), derivation, m_receiveKey.data(), m_receiveSalt.data()) <
                0 ||
            receive.SetKey(m_receiveKey.data(), false) < 0)
            return -1;
    }
    return receive.DecryptAt(payload, length, rollOver, sequence, ssrc, m_receiveSalt.data());
}
