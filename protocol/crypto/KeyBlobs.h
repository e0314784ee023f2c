#pragma once
// RSA keys and the two key blobs that travel in signalling messages and
// stored values, all numbers little-endian:
//
// PUBLICKEYBLOB (an RSA public key), 20 + n bytes for an n-byte modulus
//   0  u8  type 0x06     1  u8  version 2     2  u16 reserved 0
//   4  u32 key algorithm 0xA400 (RSA key exchange; 0x2400 RSA signature read too)
//   8  u32 magic "RSA1"  12 u32 modulus bits  16 u32 public exponent
//   20 modulus, least significant byte first
//
// SIMPLEBLOB (a session key encrypted under an RSA public key), 12 + n bytes
//   0  u8  type 0x01     1  u8  version 2     2  u16 reserved 0
//   4  u32 key algorithm 0x6801 (RC4)
//   8  u32 algorithm of the encrypting key 0xA400
//   12 the RSA PKCS #1 v1.5 encryption of the key, least significant byte first
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "protocol/crypto/CryptoTypes.h"

namespace protocol_crypto {

inline constexpr uint8_t kPublicKeyBlobType = 0x06;
inline constexpr uint8_t kSimpleBlobType = 0x01;
inline constexpr uint8_t kBlobVersion = 2;
inline constexpr uint32_t kAlgRsaKeyExchange = 0xA400;
inline constexpr uint32_t kAlgRsaSignature = 0x2400;
inline constexpr uint32_t kAlgRc4 = 0x6801;
inline constexpr uint32_t kRsa1Magic = 0x31415352;  // "RSA1"
inline constexpr size_t kSessionKeyBytes = 16;      // 128-bit RC4

// A new RSA key pair with public exponent 65537; null on failure.
PkeyPtr GenerateRsaKey(unsigned bits);
// Bytes of the key's modulus.
size_t ModulusBytes(const EVP_PKEY* key);

// The PUBLICKEYBLOB of the key's public part.
bool WritePublicKeyBlob(const EVP_PKEY* key, std::vector<uint8_t>& out);
// The public key of a PUBLICKEYBLOB; null when the blob is not one.
PkeyPtr ReadPublicKeyBlob(const uint8_t* blob, size_t length);

// RSA PKCS #1 v1.5 encryption under the key, with the result's bytes in
// little-endian order, and the decryption of such bytes with the private key.
bool RsaEncryptLittleEndian(EVP_PKEY* key, const uint8_t* data, size_t length, std::vector<uint8_t>& out);
bool RsaDecryptLittleEndian(EVP_PKEY* key, const uint8_t* data, size_t length, CSecretBytes& out);

// The SIMPLEBLOB of a 128-bit RC4 key under the peer's public key, and the
// key back from such a blob with the own private key.
bool WrapSessionKey(EVP_PKEY* peerKey, const uint8_t* sessionKey, std::vector<uint8_t>& blob);
ECryptoError UnwrapSessionKey(EVP_PKEY* ownKey, const uint8_t* blob, size_t length, CSecretBytes& sessionKey);

// PEM (PKCS #8) form of a private key and back.
bool PrivateKeyToPem(const EVP_PKEY* key, std::string& pem);
PkeyPtr PrivateKeyFromPem(const std::string& pem);

// Random bytes from OpenSSL's generator.
bool RandomBytes(uint8_t* out, size_t length);

}  // namespace protocol_crypto
