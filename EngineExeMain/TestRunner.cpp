// The Catch2 implementation of the executable and its session.

#define CATCH_CONFIG_RUNNER
#include <catch2/catch.hpp>

#include "TestRunner.h"

int RunBuiltInTests(int argc, const char** argv)
{
    Catch::Session session;
    return session.run(argc, argv);
}
