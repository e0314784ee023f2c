#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "protocol/signaling/VoipCommonTypes.h"
#include "protocol/signaling/VoipSignalingMessageV2.h"

namespace {

struct TextCase {
    const char* (*text)(int32_t);
    int32_t value;
    const char* expected;
};

class EnumerationTextTest : public testing::TestWithParam<TextCase> {};

TEST_P(EnumerationTextTest, GivesTheNameOrUnknown) {
    EXPECT_STREQ(GetParam().text(GetParam().value), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, EnumerationTextTest,
    testing::Values(TextCase{GetPhoneNrTypeText, 0, "Unspecified"}, TextCase{GetPhoneNrTypeText, 3, "Mobile"},
                    TextCase{GetPhoneNrTypeText, 5, "Fax"}, TextCase{GetPhoneNrTypeText, 6, "Unknown"},
                    TextCase{GetPhoneNrTypeText, -1, "Unknown"}, TextCase{GetConnectionMethodText, 0, "Unknown"},
                    TextCase{GetConnectionMethodText, 1, "Udp"}, TextCase{GetConnectionMethodText, 6, "Ssl"},
                    TextCase{GetConnectionMethodText, 7, "Unknown"}, TextCase{GetPlatformText, 0, "Unknown"},
                    TextCase{GetPlatformText, 1, "WindowsDesktop"}, TextCase{GetPlatformText, 7, "Quennix-Mac"},
                    TextCase{GetPlatformText, 11, "HTML"}, TextCase{GetPlatformText, 12, "Unknown"},
                    TextCase{GetGenderText, 2, "Female"}, TextCase{GetGenderText, 3, "Unknown"},
                    TextCase{GetTimeUnitText, 1, "NanoSeconds"}, TextCase{GetTimeUnitText, 3, "Seconds"},
                    TextCase{GetTimeUnitText, 6, "Unknown"}, TextCase{GetConnectionTypeText, 0, "Don't Care"},
                    TextCase{GetConnectionTypeText, 2, "3G"}, TextCase{GetConnectionTypeText, 4, "BlackBerryMds"},
                    TextCase{GetConnectionTypeText, 7, "Unknown"}, TextCase{GetCountryText, -13, "Vpn"},
                    TextCase{GetCountryText, 276, "Germany"}, TextCase{GetCountryText, 1, "Unknown"},
                    TextCase{GetLanguageText, 0x6465, "German"}, TextCase{GetLanguageText, 0x7878, "Unknown"},
                    TextCase{GetProcessText, 1, "Unknown"}, TextCase{GetVerifyTypeText, 1, "Unknown"},
                    TextCase{GetForwardConditionText, 0, "Unknown"}));

TEST(IntervalText, ShowsAmountUnitNameAndNumber) {
    EXPECT_EQ(FormatIntervalText(30, timeUnitSeconds), "30 Seconds (3)");
    EXPECT_EQ(FormatIntervalText(30, timeUnitSeconds, true), "30");
    EXPECT_EQ(FormatIntervalText(5, 9), "5 Unknown (9)");
}

struct BalanceCase {
    int64_t amount;
    const char* expected;
};

class FormatBalanceAmountTest : public testing::TestWithParam<BalanceCase> {};

TEST_P(FormatBalanceAmountTest, ShowsTheNegatedAmountCutAfterTheHundredths) {
    CVoipSignalingMessageV2::IEBalanceV4 balance;
    balance.Amount = GetParam().amount;
    EXPECT_EQ(FormatBalanceAmount(balance, true), GetParam().expected);
    EXPECT_EQ(FormatBalanceAmount(balance, false), "");
}

INSTANTIATE_TEST_SUITE_P(Table, FormatBalanceAmountTest,
                         testing::Values(BalanceCase{0, "0.00"}, BalanceCase{-100000, "1.00"},
                                         BalanceCase{-1000, "0.01"}, BalanceCase{1000, "-0.01"},
                                         BalanceCase{-1234567, "12.34"}, BalanceCase{1234567, "-12.34"},
                                         BalanceCase{-999, "0.00"},
                                         // Below one cent the digits are 0: no minus sign.
                                         BalanceCase{999, "0.00"}, BalanceCase{1, "0.00"},
                                         // Below one unit the sign is kept.
                                         BalanceCase{50000, "-0.50"}, BalanceCase{-50000, "0.50"},
                                         // Beyond 2^31 units and at both ends of the 64-bit range.
                                         BalanceCase{-300000000000000, "3000000000.00"},
                                         BalanceCase{300000000000000, "-3000000000.00"},
                                         BalanceCase{std::numeric_limits<int64_t>::min(), "92233720368547.75"},
                                         BalanceCase{std::numeric_limits<int64_t>::max(), "-92233720368547.75"}));

}  // namespace
