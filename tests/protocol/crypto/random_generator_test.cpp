// The process's random generator is the Hash_DRBG over SHA-256 when it is
// chosen before the first random bytes, and stays as it is when chosen after.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cstdlib>
#include <string>

#include "protocol/crypto/RandomGenerator.h"

namespace {

// The generator the process's public random bytes come from.
std::string PublicGeneratorName() {
    EVP_RAND_CTX* generator = RAND_get0_public(nullptr);
    return generator != nullptr ? EVP_RAND_get0_name(EVP_RAND_CTX_get0_rand(generator)) : "";
}

TEST(RandomGeneratorDeathTest, IsTheHashGeneratorWhenChosenBeforeTheFirstBytes) {
    // A process started afresh for the test: its first random bytes come
    // after the choice.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            const bool chosen = protocol_crypto::UseHashRandomGenerator();
            unsigned char bytes[32] = {};
            const bool drawn = RAND_bytes(bytes, sizeof bytes) == 1 && RAND_priv_bytes(bytes, sizeof bytes) == 1;
            const bool refusedLate = !protocol_crypto::UseHashRandomGenerator();
            const bool stillDrawn = RAND_bytes(bytes, sizeof bytes) == 1;
            std::_Exit(chosen && drawn && refusedLate && stillDrawn && PublicGeneratorName() == "HASH-DRBG" ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
