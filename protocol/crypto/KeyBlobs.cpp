#include "protocol/crypto/KeyBlobs.h"

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/param_build.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>

#include <algorithm>

#include "protocol/crypto/BlobBytes.h"

namespace protocol_crypto {
namespace {

struct CBnFree {
    void operator()(BIGNUM* bn) const { BN_free(bn); }
};
using BnPtr = std::unique_ptr<BIGNUM, CBnFree>;
struct CCtxFree {
    void operator()(EVP_PKEY_CTX* ctx) const { EVP_PKEY_CTX_free(ctx); }
};
using CtxPtr = std::unique_ptr<EVP_PKEY_CTX, CCtxFree>;
struct CBioFree {
    void operator()(BIO* bio) const { BIO_free(bio); }
};
using BioPtr = std::unique_ptr<BIO, CBioFree>;

constexpr uint32_t kMinModulusBits = 384;
constexpr uint32_t kMaxModulusBits = 16384;

bool IsRsa(const EVP_PKEY* key) { return key != nullptr && EVP_PKEY_is_a(key, "RSA") == 1; }

void WriteBlobHeader(CBlobWriter& w, uint8_t type, uint32_t algorithm) {
    w.U8(type);
    w.U8(kBlobVersion);
    w.U16(0);
    w.U32(algorithm);
}

// The header's type, version and reserved field; the algorithm is returned.
bool ReadBlobHeader(CBlobReader& r, uint8_t type, uint32_t& algorithm) {
    uint8_t t = 0, version = 0;
    uint16_t reserved = 0;
    return r.U8(t) && r.U8(version) && r.U16(reserved) && r.U32(algorithm) && t == type && version == kBlobVersion &&
           reserved == 0;
}

}  // namespace

PkeyPtr GenerateRsaKey(unsigned bits) {
    CtxPtr ctx(EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr));
    if (!ctx || EVP_PKEY_keygen_init(ctx.get()) != 1 ||
        EVP_PKEY_CTX_set_rsa_keygen_bits(ctx.get(), static_cast<int>(bits)) != 1)
        return nullptr;
    EVP_PKEY* key = nullptr;
    if (EVP_PKEY_generate(ctx.get(), &key) != 1) return nullptr;
    return PkeyPtr(key);
}

size_t ModulusBytes(const EVP_PKEY* key) {
    if (!IsRsa(key)) return 0;
    const int size = EVP_PKEY_get_size(key);
    return size > 0 ? static_cast<size_t>(size) : 0;
}

bool WritePublicKeyBlob(const EVP_PKEY* key, std::vector<uint8_t>& out) {
    if (!IsRsa(key)) return false;
    BIGNUM* n = nullptr;
    BIGNUM* e = nullptr;
    if (EVP_PKEY_get_bn_param(key, OSSL_PKEY_PARAM_RSA_N, &n) != 1) return false;
    BnPtr modulus(n);
    if (EVP_PKEY_get_bn_param(key, OSSL_PKEY_PARAM_RSA_E, &e) != 1) return false;
    BnPtr exponent(e);
    const int bits = EVP_PKEY_get_bits(key);
    if (bits <= 0 || BN_num_bits(exponent.get()) > 32) return false;
    const size_t modulusBytes = (static_cast<size_t>(bits) + 7) / 8;
    std::vector<uint8_t> little(modulusBytes);
    if (BN_bn2lebinpad(modulus.get(), little.data(), static_cast<int>(little.size())) < 0) return false;

    std::vector<uint8_t> blob;
    CBlobWriter w(blob);
    WriteBlobHeader(w, kPublicKeyBlobType, kAlgRsaKeyExchange);
    w.U32(kRsa1Magic);
    w.U32(static_cast<uint32_t>(bits));
    w.U32(static_cast<uint32_t>(BN_get_word(exponent.get())));
    w.Bytes(little.data(), little.size());
    out = std::move(blob);
    return true;
}

PkeyPtr ReadPublicKeyBlob(const uint8_t* blob, size_t length) {
    if (blob == nullptr) return nullptr;
    CBlobReader r(blob, length);
    uint32_t algorithm = 0, magic = 0, bits = 0, exponentWord = 0;
    if (!ReadBlobHeader(r, kPublicKeyBlobType, algorithm) || !r.U32(magic) || !r.U32(bits) || !r.U32(exponentWord))
        return nullptr;
    if ((algorithm != kAlgRsaKeyExchange && algorithm != kAlgRsaSignature) || magic != kRsa1Magic ||
        bits < kMinModulusBits || bits > kMaxModulusBits || bits % 8 != 0 || r.Remaining() != bits / 8)
        return nullptr;
    if (exponentWord < 3 || exponentWord % 2 == 0) return nullptr;
    std::vector<uint8_t> little;
    if (!r.Bytes(bits / 8, little)) return nullptr;
    BnPtr n(BN_lebin2bn(little.data(), static_cast<int>(little.size()), nullptr));
    BnPtr e(BN_new());
    if (!n || !e || BN_set_word(e.get(), exponentWord) != 1) return nullptr;
    // The top byte may be zero only for a modulus shorter than the stated size.
    if (static_cast<uint32_t>(BN_num_bits(n.get())) != bits || !BN_is_odd(n.get())) return nullptr;

    std::unique_ptr<OSSL_PARAM_BLD, decltype(&OSSL_PARAM_BLD_free)> build(OSSL_PARAM_BLD_new(), OSSL_PARAM_BLD_free);
    if (!build || OSSL_PARAM_BLD_push_BN(build.get(), OSSL_PKEY_PARAM_RSA_N, n.get()) != 1 ||
        OSSL_PARAM_BLD_push_BN(build.get(), OSSL_PKEY_PARAM_RSA_E, e.get()) != 1)
        return nullptr;
    std::unique_ptr<OSSL_PARAM, decltype(&OSSL_PARAM_free)> params(OSSL_PARAM_BLD_to_param(build.get()),
                                                                   OSSL_PARAM_free);
    CtxPtr ctx(EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr));
    EVP_PKEY* key = nullptr;
    if (!params || !ctx || EVP_PKEY_fromdata_init(ctx.get()) != 1 ||
        EVP_PKEY_fromdata(ctx.get(), &key, EVP_PKEY_PUBLIC_KEY, params.get()) != 1)
        return nullptr;
    return PkeyPtr(key);
}

bool RsaEncryptLittleEndian(EVP_PKEY* key, const uint8_t* data, size_t length, std::vector<uint8_t>& out) {
    if (!IsRsa(key)) return false;
    CtxPtr ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, key, nullptr));
    size_t size = 0;
    if (!ctx || EVP_PKEY_encrypt_init(ctx.get()) != 1 ||
        EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) != 1 ||
        EVP_PKEY_encrypt(ctx.get(), nullptr, &size, data, length) != 1)
        return false;
    std::vector<uint8_t> big(size);
    if (EVP_PKEY_encrypt(ctx.get(), big.data(), &size, data, length) != 1) return false;
    big.resize(size);
    std::reverse(big.begin(), big.end());
    out = std::move(big);
    return true;
}

bool RsaDecryptLittleEndian(EVP_PKEY* key, const uint8_t* data, size_t length, CSecretBytes& out) {
    if (!IsRsa(key) || data == nullptr || length != ModulusBytes(key)) return false;
    std::vector<uint8_t> big(data, data + length);
    std::reverse(big.begin(), big.end());
    CtxPtr ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, key, nullptr));
    size_t size = 0;
    if (!ctx || EVP_PKEY_decrypt_init(ctx.get()) != 1 ||
        EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) != 1 ||
        EVP_PKEY_decrypt(ctx.get(), nullptr, &size, big.data(), big.size()) != 1)
        return false;
    CSecretBytes plain(size);
    if (EVP_PKEY_decrypt(ctx.get(), plain.Data(), &size, big.data(), big.size()) != 1) return false;
    out.Wipe();
    out.Bytes().assign(plain.Bytes().begin(), plain.Bytes().begin() + static_cast<std::ptrdiff_t>(size));
    return true;
}

bool WrapSessionKey(EVP_PKEY* peerKey, const uint8_t* sessionKey, std::vector<uint8_t>& blob) {
    std::vector<uint8_t> encrypted;
    if (!RsaEncryptLittleEndian(peerKey, sessionKey, kSessionKeyBytes, encrypted)) return false;
    std::vector<uint8_t> bytes;
    CBlobWriter w(bytes);
    WriteBlobHeader(w, kSimpleBlobType, kAlgRc4);
    w.U32(kAlgRsaKeyExchange);
    w.Bytes(encrypted.data(), encrypted.size());
    blob = std::move(bytes);
    return true;
}

ECryptoError UnwrapSessionKey(EVP_PKEY* ownKey, const uint8_t* blob, size_t length, CSecretBytes& sessionKey) {
    if (!IsRsa(ownKey)) return ECryptoError::NoKey;
    if (blob == nullptr) return ECryptoError::BadBlob;
    CBlobReader r(blob, length);
    uint32_t algorithm = 0, wrapping = 0;
    if (!ReadBlobHeader(r, kSimpleBlobType, algorithm) || !r.U32(wrapping) || algorithm != kAlgRc4 ||
        wrapping != kAlgRsaKeyExchange || r.Remaining() != ModulusBytes(ownKey))
        return ECryptoError::BadBlob;
    CSecretBytes key;
    if (!RsaDecryptLittleEndian(ownKey, blob + (length - r.Remaining()), r.Remaining(), key) ||
        key.Size() != kSessionKeyBytes)
        return ECryptoError::BadData;
    sessionKey.Wipe();
    sessionKey.Bytes() = key.Bytes();
    return ECryptoError::None;
}

bool PrivateKeyToPem(const EVP_PKEY* key, std::string& pem) {
    // The secure memory BIO wipes what it held when it is freed.
    BioPtr bio(BIO_new(BIO_s_secmem()));
    if (!bio || PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr) != 1) return false;
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio.get(), &data);
    if (size <= 0) return false;
    pem.assign(data, static_cast<size_t>(size));
    return true;
}

PkeyPtr PrivateKeyFromPem(const std::string& pem) {
    BioPtr bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
    if (!bio) return nullptr;
    PkeyPtr key(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr));
    if (!key || !IsRsa(key.get())) return nullptr;
    return key;
}

bool RandomBytes(uint8_t* out, size_t length) { return RAND_bytes(out, static_cast<int>(length)) == 1; }

}  // namespace protocol_crypto
