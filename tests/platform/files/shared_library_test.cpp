#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include <utility>

#include "platform/files/SharedLibrary.h"

namespace {

using platform::files::CLibraryFunctions;
using platform::files::LoadLibrary;
using platform::files::OpenLibraryTable;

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

bool Mapped(const std::string& name) {
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);)
        if (line.find(name) != std::string::npos) return true;
    return false;
}

struct TTiff {
    const char* (*version)() = nullptr;  // TIFFGetVersion
};

void TakeVersion(CLibraryFunctions& f, TTiff& t) { f("TIFFGetVersion", t.version); }

// A library opened for a while is mapped while its opening is held (moved
// on from owner to owner) and unmapped once it goes; one kept stays mapped.
// The TIFF library: nothing else here loads it.
TEST(SharedLibrary, AnOpeningHeldForAWhileUnmapsTheLibraryAsItGoes) {
    ASSERT_FALSE(Mapped("libtiff.so"));
    {
        auto tiff = OpenLibraryTable<TTiff>("libtiff.so.6", "The TIFF library", TakeVersion);
        ASSERT_NE(tiff.functions, nullptr) << tiff.error;
        platform::files::COpenLibrary holder;
        holder = std::move(tiff.library);
        EXPECT_EQ(tiff.library.Get(), nullptr);
        EXPECT_NE(std::string(tiff.functions->version()).find("LIBTIFF"), std::string::npos);
        EXPECT_TRUE(Mapped("libtiff.so"));
    }
    EXPECT_FALSE(Mapped("libtiff.so"));

    const auto lacking =
        OpenLibraryTable<TTiff>("libtiff.so.6", "The TIFF library",
                                [](CLibraryFunctions& f, TTiff& t) { f("talmo_no_such_function", t.version); });
    EXPECT_EQ(lacking.functions, nullptr);
    EXPECT_EQ(lacking.library.Get(), nullptr);
    EXPECT_FALSE(Mapped("libtiff.so"));

    const auto kept = LoadLibrary<TTiff>("libtiff.so.6", "The TIFF library", TakeVersion);
    ASSERT_NE(kept.functions, nullptr) << kept.error;
    EXPECT_TRUE(Mapped("libtiff.so"));
}

}  // namespace
