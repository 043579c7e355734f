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
