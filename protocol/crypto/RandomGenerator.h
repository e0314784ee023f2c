#pragma once
// The process's generator of random bytes: OpenSSL's Hash_DRBG over SHA-256
// in place of its default CTR_DRBG over AES-256 (both deterministic random
// bit generators of NIST SP 800-90A, of 256-bit strength, seeded alike from
// the system). The Hash_DRBG stands on the digests the program uses anyway
// (message identifiers are MD5 digests); the CTR_DRBG makes OpenSSL build
// its whole table of ciphers, which an idle client needs for nothing else.

namespace protocol_crypto {

// Chooses the generator; it counts only before the process's first random
// bytes (false after, or when OpenSSL refuses).
bool UseHashRandomGenerator();

}  // namespace protocol_crypto
