// A secret is overwritten where it lies before its text is emptied.
#include <gtest/gtest.h>

#include <string>

#include "platform/text/Wipe.h"

TEST(WipeString, OverwritesTheSecretInItsBufferAndEmptiesIt) {
    std::string secret(40, 'x');  // long enough to live outside the string object
    const char* bytes = secret.data();
    platform::text::WipeString(secret);
    EXPECT_TRUE(secret.empty());
    ASSERT_EQ(secret.data(), bytes);  // emptied, its buffer kept
    EXPECT_EQ(std::string(bytes, 40), std::string(40, '\0'));

    std::string none;
    platform::text::WipeString(none);
    EXPECT_TRUE(none.empty());
}
