#pragma once
// Shared pieces of the crypto library: error codes, owned OpenSSL keys and
// byte buffers that wipe themselves.
#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <cstdint>
#include <memory>
#include <vector>

// The error codes that CSignalingEncryption::GetLastError reports.
enum class ECryptoError : uint32_t {
    None = 0,
    NoProvider = 1,          // the object was not initialised
    AlreadyInitialised = 2,  // Init on an object that holds a key container
    KeyStore = 3,            // the key container's folder or files failed
    NoKey = 4,               // the key that the operation needs is not held
    BadBlob = 5,             // a key blob of the wrong form or size
    BufferTooSmall = 6,      // the result does not fit the caller's buffer
    BadData = 7,             // RSA decryption failed or gave a result of the wrong form
    Refused = 8,             // an offset or packet outside what the key stream can reach
    Library = 9,             // OpenSSL failed (out of memory, key generation)
    TooLong = 10,            // the text is too long for the key
};
const char* CryptoErrorName(ECryptoError error);

namespace protocol_crypto {

struct CPkeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
using PkeyPtr = std::unique_ptr<EVP_PKEY, CPkeyFree>;

// Bytes that hold key material or decrypted data: wiped when they go.
class CSecretBytes {
public:
    CSecretBytes() = default;
    explicit CSecretBytes(size_t size) : m_bytes(size) {}
    ~CSecretBytes() { Wipe(); }
    CSecretBytes(const CSecretBytes&) = delete;
    CSecretBytes& operator=(const CSecretBytes&) = delete;

    std::vector<uint8_t>& Bytes() { return m_bytes; }
    const std::vector<uint8_t>& Bytes() const { return m_bytes; }
    uint8_t* Data() { return m_bytes.data(); }
    size_t Size() const { return m_bytes.size(); }
    void Wipe() {
        if (!m_bytes.empty()) OPENSSL_cleanse(m_bytes.data(), m_bytes.size());
        m_bytes.clear();
    }

private:
    std::vector<uint8_t> m_bytes;
};

}  // namespace protocol_crypto
