#include "protocol/crypto/RandomGenerator.h"

#include <openssl/rand.h>

namespace protocol_crypto {

bool UseHashRandomGenerator() { return RAND_set_DRBG_type(nullptr, "HASH-DRBG", nullptr, nullptr, "SHA256") == 1; }

}  // namespace protocol_crypto
