#include <catch2/catch.hpp>

#include "core/SharedLibrary.h"

#include <cmath>
#include <string>

TEST_CASE("SharedLibrary opens a library on first use and binds its C functions by name", "[core]")
{
    SharedLibrary library("libm.so.6");
    CHECK(library.Error().empty());
    REQUIRE(library.Open());
    CHECK(library.Open());

    double (*hypotenuse)(double, double) = nullptr;
    REQUIRE(library.Bind("hypot", hypotenuse));
    CHECK(hypotenuse(3.0, 4.0) == Approx(5.0));
    CHECK(library.Error().empty());

    // A missing function fails alone and is named; the library stays usable.
    double (*missing)(double) = &std::sqrt;
    CHECK_FALSE(library.Bind("qx_no_such_function", missing));
    CHECK(missing == nullptr);
    CHECK(library.Error().find("'qx_no_such_function'") != std::string::npos);
    CHECK(library.Error().find("'libm.so.6'") != std::string::npos);
    double (*cosine)(double) = nullptr;
    REQUIRE(library.Bind("cos", cosine));
    CHECK(cosine(0.0) == Approx(1.0));
}

TEST_CASE("SharedLibrary that cannot be opened fails every call with the reason", "[core]")
{
    SharedLibrary library("libqx-no-such-library.so.0");
    CHECK_FALSE(library.Open());
    const std::string reason = library.Error();
    CHECK(reason.find("cannot open the shared library 'libqx-no-such-library.so.0'") != std::string::npos);
    // The loader's own words follow.
    CHECK(reason.size() > std::string("cannot open the shared library 'libqx-no-such-library.so.0': ").size());

    // A second attempt gives the first result without trying again.
    CHECK_FALSE(library.Open());
    CHECK(library.Error() == reason);

    int (*function)() = nullptr;
    CHECK_FALSE(library.Bind("anything", function));
    CHECK(function == nullptr);

    // Binding before any Open says the library is not open.
    SharedLibrary unopened("libm.so.6");
    CHECK_FALSE(unopened.Bind("cos", function));
    CHECK(unopened.Error().find("is not open") != std::string::npos);
}

namespace
{
// The functions a path takes from libm, or from a library that is not there.
struct MathApi
{
    MathApi()
        : library("libm.so.6")
    {
        ok = library.Open() && library.Bind("hypot", hypotenuse);
    }
    SharedLibrary library;
    bool ok = false;
    double (*hypotenuse)(double, double) = nullptr;
};

struct MissingApi
{
    MissingApi()
        : library("libqx-no-such-library.so.0")
    {
        ++made;
        ok = library.Open();
    }
    SharedLibrary library;
    bool ok = false;
    static inline int made = 0;
};
} // namespace

TEST_CASE("GetLibraryApi makes one instance and gives null with the reason when it cannot be used", "[core]")
{
    std::string reason;
    const MathApi* math = GetLibraryApi<MathApi>(reason);
    REQUIRE(math != nullptr);
    CHECK(reason.empty());
    CHECK(math->hypotenuse(6.0, 8.0) == Approx(10.0));
    CHECK(GetLibraryApi<MathApi>(reason) == math);

    CHECK(GetLibraryApi<MissingApi>(reason) == nullptr);
    CHECK(reason.find("'libqx-no-such-library.so.0'") != std::string::npos);
    std::string again;
    CHECK(GetLibraryApi<MissingApi>(again) == nullptr);
    CHECK(again == reason);
    // The failed instance is not made again at each call.
    CHECK(MissingApi::made == 1);
}
