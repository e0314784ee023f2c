// Product names, build numbers and the service's web addresses.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "TalmoVersion.h"
#include "protocol/crypto/ProductInfo.h"

namespace {

// Compares the product names with the build's constants, and the addresses mainly with each other
// and with GetProductDomain, so that no host name is fixed here. The cached product name is shared
// by the whole process, so the test that replaces it puts it back. The remaining tests cover the
// formatted addresses, the random refresh delay, the fixed numbers and calls from several threads.
TEST(ProductInfo, NamesComeFromTheBuild) {
    EXPECT_EQ(GetCompanyName(), TALMO_COMPANY_NAME);
    EXPECT_EQ(GetProductName(), TALMO_PRODUCT_NAME);
    EXPECT_EQ(GetProductName(true), TALMO_PRODUCT_NAME);
    EXPECT_FALSE(GetProductDomain().empty());
}

TEST(ProductInfo, CachedProductNameCanBeReplacedButNotEmptied) {
    EXPECT_EQ(GetCachedProductName(), TALMO_PRODUCT_NAME);
    ASSERT_TRUE(SetCachedProductName("X"));
    EXPECT_EQ(GetCachedProductName(), "X");
    // The replacement affects the cached name only, not the name from the build.
    EXPECT_EQ(GetProductName(), TALMO_PRODUCT_NAME);
    EXPECT_FALSE(SetCachedProductName(""));
    EXPECT_EQ(GetCachedProductName(), "X");
    // Put back for whatever runs later in this process, including a repeat of this test, which
    // begins by expecting the build's name.
    ASSERT_TRUE(SetCachedProductName(TALMO_PRODUCT_NAME));
}

TEST(ProductInfo, AddressesAreSchemeHostAndDomainWithoutTrailingSlash) {
    const std::string domain = GetProductDomain();
    struct Case {
        std::string address;
        const char* scheme;
    } cases[] = {
        {GetClientUrl(), "http://"},
        {GetCommonUrl(), "http://"},
        {GetWebsiteUrl(), "http://"},
        {GetProductDomainWithPrefix(), "http://"},
    };
    for (const Case& c : cases) {
        // rfind from position 0 can match only at the very start, which makes it a "starts with"
        // check.
        EXPECT_EQ(c.address.rfind(c.scheme, 0), 0u) << c.address;
        // The extra character is the dot: for a domain of 10 characters the last 11 are compared,
        // so a host name has to stand before it.
        EXPECT_EQ(c.address.substr(c.address.size() - domain.size() - 1), "." + domain) << c.address;
        // The search starts behind the scheme, whose own slashes would match otherwise. With no
        // slash at the end, callers can append "/help" directly.
        EXPECT_EQ(c.address.find('/', std::string(c.scheme).size()), std::string::npos) << c.address;
    }
    EXPECT_EQ(GetErrorsPageUrl(), GetWebsiteUrl() + "/errors/default.php");
    EXPECT_EQ(GetAutoLogonUrl().rfind("https://", 0), 0u);
    EXPECT_NE(GetAutoLogonUrl().find("." + domain + "/myaccount/autologon.php"), std::string::npos);
}

TEST(ProductInfo, FormattingVariantsAppendTheFormattedText) {
    EXPECT_EQ(FormatWebsiteUrl("/help"), GetWebsiteUrl() + "/help");
    EXPECT_EQ(FormatCommonUrl("/report?id=%d&t=%s", 42, "x"), GetCommonUrl() + "/report?id=42&t=x");
    EXPECT_EQ(FormatAutoLogonUrl("?username=%s&guid=%s&actionid=4", "u", "g"),
              GetAutoLogonUrl() + "?username=u&guid=g&actionid=4");
    // Long enough to show that the formatted text is not cut off at a small buffer size.
    const std::string longText(1000, 'a');
    EXPECT_EQ(FormatWebsiteUrl("/%s", longText.c_str()), GetWebsiteUrl() + "/" + longText);
}

TEST(ProductInfo, RefreshDelayIsWholeSecondsBetweenOneHourAndADay) {
    uint32_t low = UINT32_MAX, high = 0;
    for (int n = 0; n < 5000; ++n) {
        const uint32_t delay = GetRandomRefreshDelayMs();
        EXPECT_EQ(delay % 1000, 0u);
        EXPECT_GE(delay, 3600u * 1000u);
        EXPECT_LT(delay, 86400u * 1000u);
        low = std::min(low, delay);
        high = std::max(high, delay);
    }
    // Spread over the range, not stuck in a corner of it.
    EXPECT_LT(low, 20000u * 1000u);
    // If the delays are spread evenly, about 16400 of 82800 seconds lie beyond either mark,
    // roughly one in five, so 5000 draws practically can't miss.
    EXPECT_GT(high, 70000u * 1000u);
}

TEST(ProductInfo, BuildNumbers) {
    // The second round shows that asking again gives the same numbers.
    for (int n = 0; n < 2; ++n) {
        EXPECT_EQ(GetLabelId(), 100);
        EXPECT_EQ(GetBrandId(), 645);
        EXPECT_EQ(GetZelProductNumber(), 175);
    }
}

TEST(ProductInfo, FirstUseFromManyThreadsAtOnce) {
    std::vector<std::thread> threads;
    // Sized before the threads start, so each writes to its own element without a lock and the
    // vector never moves. The results are read only after every join.
    std::vector<std::string> seen(8);
    for (size_t t = 0; t < seen.size(); ++t)
        threads.emplace_back([&seen, t] { seen[t] = GetCommonUrl() + GetClientUrl() + GetCachedProductName(); });
    for (std::thread& t : threads) t.join();
    for (const std::string& s : seen) EXPECT_EQ(s, seen[0]);
}

}  // namespace
