#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "platform/files/SharedLibrary.h"

namespace {

using platform::files::CLibraryFunctions;
using platform::files::LoadLibrary;

struct TMaths {
    decltype(&::cbrt) cubeRoot = nullptr;
    decltype(&::hypot) hypotenuse = nullptr;
};

// A library loaded at first use gives its functions; a missing library or
// function gives no table and an error that names the feature's library and
// what is missing.
TEST(SharedLibrary, LoadsTheFunctionsOrSaysWhatIsMissing) {
    const auto maths = LoadLibrary<TMaths>("libm.so.6", "The maths library", [](CLibraryFunctions& f, TMaths& t) {
        f("cbrt", t.cubeRoot)("hypot", t.hypotenuse);
    });
    ASSERT_NE(maths.functions, nullptr) << maths.error;
    EXPECT_TRUE(maths.error.empty());
    EXPECT_NEAR(maths.functions->cubeRoot(27), 3, 1e-9);
    EXPECT_NEAR(maths.functions->hypotenuse(3, 4), 5, 1e-9);

    const auto lacking = LoadLibrary<TMaths>("libm.so.6", "The maths library", [](CLibraryFunctions& f, TMaths& t) {
        f("cbrt", t.cubeRoot)("talmo_no_such_function", t.hypotenuse);
    });
    EXPECT_EQ(lacking.functions, nullptr);
    EXPECT_EQ(lacking.error, "The maths library cannot be used: libm.so.6 lacks talmo_no_such_function");

    const auto missing = LoadLibrary<TMaths>("libtalmo-no-such-library.so.1", "The maths library",
                                             [](CLibraryFunctions& f, TMaths& t) { f("cbrt", t.cubeRoot); });
    EXPECT_EQ(missing.functions, nullptr);
    EXPECT_EQ(missing.error.rfind("The maths library cannot be loaded: ", 0), 0u) << missing.error;
    EXPECT_NE(missing.error.find("libtalmo-no-such-library.so.1"), std::string::npos) << missing.error;
}

}  // namespace
